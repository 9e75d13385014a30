#include "app/trayicon.h"

#include <QFont>
#include <QPainter>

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
    p.drawRect(QRectF(2, 4, 28, 7));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(8, 1, 3, 6));
    p.drawRect(QRectF(21, 1, 3, 6));
    // The number fills the rest of the leaf.
    QFont f(QStringLiteral("Verdana"));
    f.setBold(true);
    f.setPixelSize(day < 10 ? 19 : 17);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRectF(1, 11, 30, 20), Qt::AlignCenter, QString::number(day));
    p.end();
    return pm;
}

} // namespace zf
