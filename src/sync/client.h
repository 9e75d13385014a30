#pragma once
// The exchange with the synchronisation server over Qt Network. Requests run asynchronously: the window
// goes on painting and taking input, and a second exchange never starts while one runs. The window only
// wires the signals and calls synchronise(), update() and resetSyncInformation().
#include "core/result.h"
#include "session/session.h"
#include "storage/settings.h"
#include "storage/store.h"
#include "sync/protocol.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>

#include <QNetworkReply>

class QNetworkAccessManager;

namespace zf {

// What one exchange did, for the command-line tool's totals.
struct ExchangeCounts {
    int sent = 0;         // entries in the commit
    int accepted = 0;     // of those, now with the server's revision
    int takenIn = 0;      // entries from elsewhere now in the list
    int conflicts = 0;    // changes the server refused
    bool restart = false; // the server holds less than this installation saw: every entry is pending again
    bool cut = false;     // more entries wait for the next commit
    bool more = false;    // the answer was full: more changes wait on the server
};

// Forgets what the server knows, under the store's lock on the file as it is: every entry becomes pending
// (revision 0), the revision marks become 0. For a new server, a changed access key, or a server that
// holds less than this installation has seen.
Status resetSyncState(Session& session);

// True when the account names another server or another calendar than before.
bool otherAccount(const Form3Settings& before, const Form3Settings& after);

class SyncClient : public QObject {
    Q_OBJECT
public:
    explicit SyncClient(Session& session, QObject* parent = nullptr);
    ~SyncClient() override;

    // The passwords in clear, as the secret store gave them.
    void setPasswords(const Passwords& p) { passwords_ = p; }
    const Passwords& passwords() const { return passwords_; }
    // Connect and read time-out of each request; the setting's value (60 s) unless set here.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    // The longest a whole exchange may take, redirects included, however steadily the answer trickles in.
    void setDeadlineMs(int ms) { deadlineMs_ = ms; }
    // The largest answer taken, after decompression; beyond it the exchange stops with an error.
    void setAnswerLimit(qint64 bytes) { answerLimit_ = bytes; }
    int timeoutMs() const;

    // Checks the account, commits the entries with revision 0 (in batches of 1000) or, with none or a
    // read-only login, updates. False when nothing was started (busy, or the account is incomplete).
    bool synchronise();
    // Fetches and merges what changed on the server since the local revision mark; repeats while an
    // answer held the most entries one answer may hold.
    bool update();
    // Synchronises and waits for the end while events go on (the tool, and the window while it closes):
    // whether the exchange completed; nullopt when nothing was started.
    std::optional<bool> synchroniseAndWait();
    // Every entry's revision and the mark back to 0, then the store is saved.
    Status resetSyncInformation();

    bool busy() const { return reply_ != nullptr; }
    SyncLight light() const { return light_; }
    // Set while the program ends: a connection failure then shows the tray balloon.
    void setClosing(bool closing) { closing_ = closing; }
    // The data-changed step marks the exchange as pending; a completed exchange clears it.
    bool pending() const { return pending_; }
    void setPending(bool p) { pending_ = p; }
    // The 60-second tick and the show sequence: the age of the last exchange.
    void refreshStatusText();

    // What the last exchange did, for the command-line tool.
    int lastSent() const { return counts_.sent; }
    bool lastOk() const { return lastOk_; }
    const ExchangeCounts& lastCounts() const { return counts_; }
    // False: a commit cut at 1000 entries says nothing (the tool goes on by itself).
    void setAnnounceCut(bool announce) { announceCut_ = announce; }

signals:
    // The status light and the text beside it. Never emitted while the access key is empty.
    void statusChanged(zf::SyncLight light, const QString& text);
    // A message box.
    void message(const QString& text);
    // A line for the status log under the side panel; `answerData` the data of an answer, which the status
    // log shows as well.
    void logLine(const QString& line);
    void answerData(const QString& data);
    // A text for the server log of the page "Debug".
    void serverLog(const QString& text);
    // The store was saved with server data: rebuild the day list, the task lists and the tasks.
    void dataMerged();
    // The account is incomplete or the answer unreadable: open the settings on the page "Synchronisation".
    void openSettingsRequested();
    // The tray balloon (a connection failure while the program ends).
    void trayBalloon(const QString& text);
    // The exchange ended, completed or failed.
    void finished(bool ok);

private:
    enum class Kind { Commit, Update };
    SyncAccount account() const;
    // The revision mark the requests carry.
    int revisionMark() const;
    void setLight(SyncLight l);
    void startUpdate();
    void send(Kind kind, const QUrl& url, const QByteArray& body);
    void request(const QUrl& url);
    // true: the answer was a redirect to the same server, and the request went there.
    bool followRedirect(QNetworkReply* r, int status);
    void onFinished();
    void completed();
    void failed();
    bool applyAnswer(const QString& data);
    // The answer's headers say that the server holds less than this installation has seen.
    bool serverIsBehind(QNetworkReply* r) const;
    void writeLog(const QString& fileName, const QString& text);
    QString masked(const QString& text) const;
    void warnPlainHttp(const SyncAccount& a);

    Session& session_;
    Passwords passwords_;
    int timeoutMs_ = -1;
    int deadlineMs_ = 5 * 60 * 1000;
    qint64 answerLimit_ = kStoreMaxBytes + (qint64(1) << 20);
    QTimer* deadline_ = nullptr;
    QByteArray answerBody_;
    bool tooLarge_ = false;
    bool overDeadline_ = false;
    QNetworkAccessManager* net_;
    QPointer<QNetworkReply> reply_;
    Kind kind_ = Kind::Update;
    QUrl refusedRedirect_;
    QUrl url_;
    QByteArray body_;
    int redirects_ = 0;
    QString requestText_;
    CommitBatch batch_;
    PendingStamps replaceable_;
    int pendingAtStart_ = 0;
    ExchangeCounts counts_;
    bool announceCut_ = true;
    bool lastOk_ = false;
    SyncLight light_ = SyncLight::NotSynced;
    bool closing_ = false;
    bool pending_ = false;
};

} // namespace zf
