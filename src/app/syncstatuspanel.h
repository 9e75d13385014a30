#pragma once
// The side panel's synchronisation status: the light with its text (shown only while a server is set) and
// the log of the exchanges (shown only while synchronisation is on).
#include "sync/protocol.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace zf {

class Session;
class SyncClient;

class SyncStatusPanel : public QWidget {
public:
    SyncStatusPanel(Session& session, QWidget* parent = nullptr);

    // Shows what the client reports from now on.
    void follow(SyncClient& client);
    // The log has lines only while synchronising; follows every settings change.
    void followSettings();
    void showLight(SyncLight light, const QString& text);
    // The light is shown for a server other than the own one too (a CalDAV calendar).
    void setOtherServer(bool set) { otherServer_ = set; }

    QLabel* light() const { return light_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QPlainTextEdit* log() const { return log_; }

private:
    void showOnlyWhatIsShown();

    Session& session_;
    QLabel* light_;
    QLabel* statusLabel_;
    QPlainTextEdit* log_;
    bool otherServer_ = false;
};

} // namespace zf
