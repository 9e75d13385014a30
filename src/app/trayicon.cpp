/*
 * Paints two small pictures in code, without image files. Both start from a transparent pixmap and
 * add shapes in layers, so the order of the drawing calls decides what covers what.
 */
#include "app/trayicon.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zf {

QPixmap trayIconPixmap(int dayOfMonth) {
    const int day = std::clamp(dayOfMonth, 1, 31);
    QPixmap pm(kTrayIconSize, kTrayIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The leaf, with a red binding strip on top and two rings.
    const QRectF leaf(1.5, 3.5, 29, 27);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(leaf, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    // The strip ends at y = 11, where the rectangle of the number begins.
    p.drawRect(QRectF(2, 4, 28, 7));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(8, 1, 3, 6));
    p.drawRect(QRectF(21, 1, 3, 6));
    // The number fills the rest of the leaf.
    QFont f(QStringLiteral("Verdana"));
    f.setBold(true);
    // Two digits need a smaller font to fit the same width.
    f.setPixelSize(day < 10 ? 19 : 17);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRectF(1, 11, 30, 20), Qt::AlignCenter, QString::number(day));
    p.end();
    return pm;
}

QPixmap weckerPicture(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The bell is laid out on a grid of 20 by 20 units; size 40 gives the factor 2, which also
    // widens the 1.2 pen to 2.4.
    p.scale(size / 20.0, size / 20.0);
    QPainterPath bell;
    bell.moveTo(4, 15);
    bell.cubicTo(5.5, 13, 5, 10, 5.5, 8);
    bell.cubicTo(6, 4.5, 8, 3, 10, 3);
    bell.cubicTo(12, 3, 14, 4.5, 14.5, 8);
    bell.cubicTo(15, 10, 14.5, 13, 16, 15);
    bell.closeSubpath();
    p.setPen(QPen(QColor(120, 80, 10), 1.2));
    p.setBrush(QColor(240, 190, 40));
    p.drawPath(bell);
    p.drawEllipse(QPointF(10, 16.5), 1.8, 1.8);
    p.drawEllipse(QPointF(10, 2.2), 1, 1);
    p.end();
    return pm;
}

} // namespace zf
