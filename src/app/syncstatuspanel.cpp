/*
 * Turns the session's settings and the sync client's signals into a small status display that
 * takes no space while it has nothing to show. Settings changes switch the log on and off, and
 * each reported status decides anew whether the light is shown before painting it. Both paths end
 * in showOnlyWhatIsShown(), which hides or shows the panel as a whole. Client reports arrive only
 * after follow() has been called.
 */
#include "app/syncstatuspanel.h"

#include "session/session.h"
#include "sync/client.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zf {

SyncStatusPanel::SyncStatusPanel(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    light_ = new QLabel(this);
    light_->setObjectName(QStringLiteral("SyncLED"));
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("PanelSyncStatusLabel"));
    row->addWidget(light_);
    row->addWidget(statusLabel_, 1);
    column->addLayout(row);
    light_->hide();
    statusLabel_->hide();
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("SyncStatus"));
    log_->setReadOnly(true);
    log_->setMaximumHeight(60);
    log_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(log_);
    showOnlyWhatIsShown();
    connect(&session_, &Session::settingsChanged, this, [this] { followSettings(); });
}

// Asks isHidden() and not isVisible(): a child of a hidden panel is never visible, so the panel
// could not come back. The status label needs no test, as it is switched together with the light.
void SyncStatusPanel::showOnlyWhatIsShown() {
    // An empty panel would still take the side panel's spacing.
    setVisible(!light_->isHidden() || !log_->isHidden());
}

// Call this once per client: a second call would connect the lambdas again and write each log line
// twice.
void SyncStatusPanel::follow(SyncClient& client) {
    connect(&client, &SyncClient::statusChanged, this,
            [this](SyncLight light, const QString& text) { showLight(light, text); });
    connect(&client, &SyncClient::logLine, this,
            [this](const QString& line) { log_->appendPlainText(line); });
    connect(&client, &SyncClient::answerData, this,
            [this](const QString& answer) { log_->appendPlainText(answer); });
}

void SyncStatusPanel::followSettings() {
    log_->setVisible(session_.settings().Form3.SynchronisationAktiv_Checked);
    showOnlyWhatIsShown();
}

void SyncStatusPanel::showLight(SyncLight light, const QString& text) {
    const bool shown = !session_.settings().Form3.ServerURL_Text.isEmpty() || otherServer_;
    light_->setVisible(shown);
    statusLabel_->setVisible(shown);
    showOnlyWhatIsShown();
    if (!shown) return;
    // Indexed by the numeric value of SyncLight, so the order must match that enum, and a new
    // light needs a colour here.
    static const QColor colours[] = {QColor(0xc0, 0x30, 0x30), QColor(0xf0, 0xb0, 0x20),
                                     QColor(0x30, 0xa0, 0x40)};
    // The dot follows the label's font: a text height of 16 gives 12 logical pixels, and at a
    // device pixel ratio of 2 the pixmap holds 24 x 24 real ones.
    const int size = statusLabel_->fontMetrics().height() * 3 / 4;
    const qreal dpr = devicePixelRatioF();
    QPixmap dot(QSize(size, size) * dpr);
    dot.setDevicePixelRatio(dpr);
    dot.fill(Qt::transparent);
    {
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(colours[static_cast<int>(light)]);
        // Half the pen's width is kept free on each side, so the outline is not cut off at the
        // pixmap's edge.
        p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    }
    light_->setPixmap(dot);
    light_->setToolTip(lightText(light));
    statusLabel_->setText(text);
}

} // namespace zf
