#include "sync/client.h"

#include "storage/textfile.h"

#include <algorithm>

#include <QDir>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace zf {

SyncClient::SyncClient(Session& session, QObject* parent)
    : QObject(parent), session_(session), net_(new QNetworkAccessManager(this)) {
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        if (!reply_) return;
        overDeadline_ = true;
        reply_->abort();
    });
}

// The reply is disconnected before abort() because aborting emits finished, which would run
// onFinished() on an object being destroyed.
SyncClient::~SyncClient() {
    if (reply_) {
        // Nobody is left to hear how it ended.
        reply_->disconnect(this);
        reply_->abort();
    }
}

std::optional<bool> SyncClient::synchroniseAndWait() {
    if (!synchronise()) return std::nullopt;
    QEventLoop loop;
    std::optional<bool> result;
    // The connection is removed before the locals it captures go.
    const auto c = connect(this, &SyncClient::finished, &loop, [&](bool ok) {
        result = ok; // clazy:exclude=lambda-in-connect
        loop.quit();
    });
    if (busy()) loop.exec();
    disconnect(c);
    return result.value_or(lastOk_);
}

// A positive timeoutMs_ overrides the setting; 0 or less means the setting counts.
int SyncClient::timeoutMs() const {
    return timeoutMs_ > 0 ? timeoutMs_ : session_.settings().Form3.SyncTimeout_Value;
}

// Built anew on each call, so changed settings or passwords take effect with the next request,
// even within a chain of updates. Host and access key are trimmed, user and passwords are taken as
// they are, and a password not set becomes empty.
SyncAccount SyncClient::account() const {
    const Form3Settings& s = session_.settings().Form3;
    SyncAccount a;
    a.host = s.SyncServer_Text.trimmed();
    a.useSSL = s.useSSL_Checked;
    a.accessKey = s.ServerURL_Text.trimmed();
    a.user = s.Benutzername_Text;
    a.accountPassword = passwords_.account.value_or(QString());
    a.dataPassword = passwords_.data.value_or(QString());
    a.cipherSalt = s.SyncCipherSalt_Text;
    a.hashSalt = s.SyncHashSalt_Text;
    return a;
}

// The light is remembered in any case, but announced only when an access key is set: without one
// there is no sync status to show.
void SyncClient::setLight(SyncLight l) {
    light_ = l;
    if (session_.settings().Form3.ServerURL_Text.trimmed().isEmpty()) return;
    emit statusChanged(l, lightText(l));
}

// Works out the age of the last success from the minute stamp that completed() stores. It sets
// light_ directly instead of through setLight(), which would announce the light's standard text in
// place of the age.
void SyncClient::refreshStatusText() {
    if (session_.settings().Form3.ServerURL_Text.trimmed().isEmpty()) return;
    const auto a =
        minutesSince(session_.settings().Form1.PanelSyncStatusLabel_Hint, session_.clock().nowLocal());
    if (!a) return;
    const StatusText t = statusTextFor(*a);
    if (t.text.isEmpty()) return;
    if (t.updatedLight) light_ = SyncLight::Updated;
    emit statusChanged(light_, t.text);
}

bool SyncClient::synchronise() {
    if (busy()) return false;
    const SyncAccount a = account();
    if (auto missing = missingAccountItem(a)) {
        emit message(*missing);
        emit openSettingsRequested();
        return false;
    }
    const TerminListe& list = session_.kalender().termine();
    pendingAtStart_ = countPending(list);
    if (pendingAtStart_ == 0 || isReadOnlyUser(a.user)) return update();

    warnPlainHttp(a);
    batch_ = buildBatch(list, a.dataPassword, a.cipherSalt);
    counts_ = {};
    counts_.sent = batch_.taken;
    counts_.cut = batch_.cut;
    const std::string escaped = escapeBatch(batch_.json);
    requestText_ = QStringLiteral("data=") + QString::fromUtf8(escaped.data(), qsizetype(escaped.size())) +
                   QStringLiteral("\r\n");
    setLight(SyncLight::Updating);
    if (session_.settings().Form3.LogServer_Checked)
        writeLog(QStringLiteral("commitServerRequest.txt"), requestText_);
    emit logLine(QStringLiteral("Commit.........."));
    QByteArray body = "data=";
    body.append(escaped.data(), qsizetype(escaped.size()));
    send(Kind::Commit, commitUrl(a, revisionMark(), requestRandom()), body);
    return true;
}

bool SyncClient::update() {
    if (busy()) return false;
    const SyncAccount a = account();
    if (a.dataPassword.isEmpty()) {
        emit message(updateWithoutDataPasswordText());
        return false;
    }
    warnPlainHttp(a);
    counts_ = {};
    startUpdate();
    return true;
}

// Kept apart from update() so that onFinished() can ask for the next part without repeating the
// password check and the warning. The mark is read afresh each time, so it includes what the
// previous answer stored.
void SyncClient::startUpdate() {
    const SyncAccount a = account();
    const int mark = revisionMark();
    requestText_ = QString::number(mark) + QStringLiteral("\r\n");
    setLight(SyncLight::Updating);
    emit logLine(QStringLiteral("Update.........."));
    send(Kind::Update, updateUrl(a, mark, requestRandom()), {});
}

// Warns once per access key: the key is stored as already warned about, so the message stays away
// until another key is entered. Encrypted connections and loopback hosts need no warning.
void SyncClient::warnPlainHttp(const SyncAccount& a) {
    if (a.useSSL || isLoopbackHost(a.host)) return;
    Form3Settings& s = session_.settings().Form3;
    if (s.SyncHttpWarnung_Text == a.accessKey) return;
    s.SyncHttpWarnung_Text = a.accessKey;
    (void)session_.writeSettings(SettingsSection::Form3);
    emit message(plainHttpWarningText());
}

void SyncClient::send(Kind kind, const QUrl& url, const QByteArray& body) {
    kind_ = kind;
    refusedRedirect_.clear();
    redirects_ = 0;
    counts_.more = false;
    body_ = body;
    tooLarge_ = overDeadline_ = false;
    deadline_->start(deadlineMs_);
    // The window and other programs go on while the request runs: only the very copies a commit sent may
    // take the server's revision. A read-only login never sends its changes, so they give way.
    if (kind == Kind::Commit) replaceable_ = batch_.sentStamps;
    else if (isReadOnlyUser(account().user)) replaceable_ = pendingStamps(session_.kalender().termine());
    else replaceable_.clear();
    request(url);
}

void SyncClient::request(const QUrl& url) {
    const SyncAccount a = account();
    const Form3Settings& s = session_.settings().Form3;
    url_ = url;
    QNetworkRequest req(url);
    req.setTransferTimeout(timeoutMs());
    // Redirects are followed here, not by Qt (whose re-sending of a body on a redirect fails now and then
    // under load), and only where the credentials may go: the same scheme, host and port.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setRawHeader("Authorization", "Basic " + (a.user + u':' + a.accountPassword).toUtf8().toBase64());
    if (const QByteArray last = lastReceivedValue(session_.kalender().termine()); !last.isEmpty())
        req.setRawHeader(kLastReceivedHeader, last);
    // The answer's size is bounded here, after decompression, whatever the compression ratio.
    req.setDecompressedSafetyCheckThreshold(-1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    req.setSslConfiguration(tls);

    if (s.ActivateProxy_Checked) {
        net_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, s.ProxyServer_Text.trimmed(),
                                     s.ProxyPort_Text.trimmed().toUShort(), s.ProxyUsername_Text,
                                     passwords_.proxy.value_or(QString())));
    } else {
        net_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    if (kind_ == Kind::Commit) {
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
        reply_ = net_->post(req, body_);
    } else {
        reply_ = net_->get(req);
    }
    answerBody_.clear();
    connect(reply_, &QNetworkReply::readyRead, this, [this, r = reply_.data()] {
        if (r != reply_ || tooLarge_) return;
        answerBody_ += r->readAll();
        if (answerBody_.size() > answerLimit_) {
            tooLarge_ = true;
            answerBody_.clear();
            r->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, &SyncClient::onFinished);
}

// True means the request is already running again and the caller must report nothing. False leaves
// the answer to be handled as a failure.
bool SyncClient::followRedirect(QNetworkReply* r, int status) {
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return false;
    const QByteArray location = r->rawHeader("Location");
    if (location.isEmpty()) return false;
    const QUrl target = url_.resolved(QUrl::fromEncoded(location));
    const int defaultPort = url_.scheme() == QLatin1String("https") ? 443 : 80;
    if (target.scheme() != url_.scheme() || target.host() != url_.host() ||
        target.port(defaultPort) != url_.port(defaultPort)) {
        // Remembered so that onFinished() can name the refused target instead of a bare HTTP
        // status.
        refusedRedirect_ = target;
        return false;
    }
    // As many as a browser follows; a loop ends as an error.
    if (++redirects_ > 10) return false;
    // The request goes again as it was, body and all: the protocol has no other form of a commit.
    request(target);
    return true;
}

// Hides the password hash and the passwords in texts meant for logs and messages; the hash is
// included because requests can carry it in place of the password.
QString SyncClient::masked(const QString& text) const {
    QStringList secrets{passwordHashValue(account())};
    for (const auto* p : {&passwords_.account, &passwords_.data, &passwords_.proxy})
        // A password of a few characters cannot be told apart from what a log holds anyway.
        if (p->has_value() && (*p)->size() >= 4) secrets << **p;
    return maskSecrets(text, secrets);
}

void SyncClient::writeLog(const QString& fileName, const QString& text) {
    (void)writeTextFile(QDir(session_.dataDir()).filePath(fileName), masked(text));
}

void SyncClient::onFinished() {
    QNetworkReply* r = reply_;
    if (!r) return;
    r->deleteLater();
    reply_ = nullptr;
    const bool commit = kind_ == Kind::Commit;
    const bool log = session_.settings().Form3.LogServer_Checked;
    if (r->isOpen() && !tooLarge_) answerBody_ += r->readAll();
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const QNetworkReply::NetworkError err = r->error();
    if (tooLarge_ || overDeadline_ ||
        (status >= 200 && status < 300 && err == QNetworkReply::RemoteHostClosedError)) {
        // Nothing of such an answer is taken: a part of it may hold any part of the entries.
        deadline_->stop();
        answerBody_.clear();
        if (log) emit serverLog(failureLogLine(QStringLiteral("Antwort"), masked(r->errorString())));
        emit message(tooLarge_       ? answerTooLargeText()
                     : overDeadline_ ? answerTooSlowText(deadlineMs_)
                                     : answerIncompleteText());
        failed();
        return;
    }
    const bool success = status >= 200 && status < 300 && err == QNetworkReply::NoError;
    if (!success && followRedirect(r, status)) return;
    deadline_->stop();
    const QString body = QString::fromUtf8(answerBody_);
    answerBody_.clear();

    if (!success) {
        QString kind, text;
        bool noConnection = false;
        if (!refusedRedirect_.isEmpty()) {
            kind = QStringLiteral("Umleitung");
            text = QStringLiteral("Umleitung auf %1 abgelehnt: nur derselbe Server ist erlaubt")
                       .arg(refusedRedirect_.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
        } else if (status != 0) {
            kind = QStringLiteral("HTTP");
            text = QStringLiteral("HTTP %1 %2")
                       .arg(status)
                       .arg(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        } else {
            kind = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(err));
            text = r->errorString();
            noConnection =
                err == QNetworkReply::ConnectionRefusedError || err == QNetworkReply::HostNotFoundError ||
                err == QNetworkReply::TemporaryNetworkFailureError ||
                err == QNetworkReply::NetworkSessionFailedError ||
                err == QNetworkReply::ProxyConnectionRefusedError || err == QNetworkReply::ProxyNotFoundError;
        }
        text = masked(text);
        if (log)
            emit serverLog(failureLogLine(kind, text) + (body.isEmpty() ? QString() : u'\n' + masked(body)));
        // Only the HTTP status tells a wrong access key (404) or login (401): a port or an address in an
        // error text may hold those digits too.
        const FailureClass c = classifyFailure(
            status != 0 ? QStringLiteral("HTTP %1").arg(status) : QString(), noConnection, false);
        // A refusal's own message ("#...#") says more than "Verbindungsfehler"; 401 and 404 have theirs.
        const SplitAnswer split = splitAnswer(body);
        if (split.message && c == FailureClass::Other)
            emit message(split.fromServer ? serverMessageText(*split.message) : *split.message);
        if (c == FailureClass::NoConnection) {
            emit logLine(noConnectionLogLine());
            if (commit && closing_) emit trayBalloon(noConnectionBalloon());
        } else if (c != FailureClass::Other || !split.message) {
            emit message(failureMessage(c, kind, text));
        }
        failed();
        return;
    }

    if (log) {
        emit serverLog(masked(body));
        writeLog(commit ? QStringLiteral("commitServerresponse.txt")
                        : QStringLiteral("updServerresponse.txt"),
                 body);
    }
    if (serverIsBehind(r)) {
        // What the answer holds was judged by a mark the server never gave: nothing of it is taken.
        emit logLine(olderServerText());
        if (Status st = resetSyncState(session_); !st) {
            emit message(localSaveFailedText(st.error()));
            failed();
            return;
        }
        counts_.restart = true;
        emit dataMerged();
        emit logLine(QStringLiteral("        .... fertig."));
        completed();
        pending_ = true;
        return;
    }
    const SplitAnswer split = splitAnswer(body);
    if (split.message) emit message(split.fromServer ? serverMessageText(*split.message) : *split.message);
    const QString data = commit ? unescapeCommitData(split.data) : split.data;
    if (commit) emit answerData(data);
    if (commit || data.size() > 2) {
        if (!applyAnswer(data)) {
            failed();
            return;
        }
    }
    if (!commit && counts_.more) {
        // One answer holds at most 30001 entries: there may be more from the new mark on.
        startUpdate();
        return;
    }
    emit logLine(QStringLiteral("        .... fertig."));
    completed();
    if (commit && batch_.cut && announceCut_) emit message(batchCutText(pendingAtStart_));
}

bool SyncClient::applyAnswer(const QString& data) {
    // Read and deciphered before the store's lock is taken: the lock is held for the merge and the save.
    ReceivedAnswer answer = readAnswer(data, passwords_.data.value_or(QString()));
    if (answer.parseFailed) {
        emit message(parseFailedText());
        emit openSettingsRequested();
        return false;
    }
    MergeResult m;
    // Applied to the file as it is now: another writer's change since the request went out stays.
    auto saved = session_.guard().changeOnDisk(session_.kalender(), [&](Kalender& kal) {
        TerminListe list = kal.releaseAll();
        m = mergeReceived(list, std::move(answer), &replaceable_);
        kal.replaceAll(std::move(list));
        if (m.changed) session_.store().setLocalRevision(m.revisionMark);
        return m.changed;
    });
    counts_.accepted += m.accepted;
    counts_.takenIn += m.takenIn;
    counts_.conflicts += int(m.conflicts.size());
    // A mark held below an entry not taken: asking again at once would bring the same answer.
    counts_.more = m.full && !m.held;
    for (const QString& c : m.conflicts) emit message(c);
    for (const QString& s : m.skipped) emit message(s);
    if (!saved) {
        // The answer was fine; this side could not keep it.
        emit message(localSaveFailedText(saved.error()));
        return false;
    }
    for (const QString& l : m.log) emit logLine(l);
    if (m.changed) {
        // Kept only once the merged entries are on disk: a mark above what the store holds would skip them.
        session_.settings().Form1.SyncRevisionMark_Value = m.revisionMark;
        (void)session_.writeSettings(SettingsSection::Form1);
    }
    if (m.changed || saved->merged) emit dataMerged();
    return true;
}

// With 120 in the store and 135 in the settings the mark is 135; once the store holds 150, it is
// 150.
int SyncClient::revisionMark() const {
    // The kept mark holds the revisions of entries changed here since; the store's own is the fallback and
    // wins when it is higher (another program on this folder merged later).
    return std::max(session_.store().localRevision(), session_.settings().Form1.SyncRevisionMark_Value);
}

// The flags are set before finished() is emitted, so its listeners already find the new state.
void SyncClient::completed() {
    session_.settings().Form1.PanelSyncStatusLabel_Hint =
        QString::number(minuteStamp(session_.clock().nowLocal()));
    (void)session_.writeSettings(SettingsSection::Form1);
    setLight(SyncLight::Updated);
    pending_ = false;
    lastOk_ = true;
    emit finished(true);
}

// The stored time stamp stays untouched, so the age shown later still counts from the last
// success.
void SyncClient::failed() {
    setLight(SyncLight::NotSynced);
    lastOk_ = false;
    emit finished(false);
}

Status SyncClient::resetSyncInformation() { return resetSyncState(session_); }

bool SyncClient::serverIsBehind(QNetworkReply* r) const {
    if (r->rawHeader(kLastReceivedHeader).trimmed() == "fehlt") return true;
    bool ok = false;
    const qint64 counter = r->rawHeader(kRevisionHeader).trimmed().toLongLong(&ok);
    return ok && counter < revisionMark();
}

Status resetSyncState(Session& session) {
    auto saved = session.guard().changeOnDisk(session.kalender(), [](Kalender& kal) {
        for (int i = 0; i < kal.count(); ++i) kal.at(i).Rev = 0;
        return true;
    });
    if (!saved) return Error{saved.error()};
    session.store().setLocalRevision(0);
    session.settings().Form1.SyncRevisionMark_Value = 0;
    return session.writeSettings(SettingsSection::Form1);
}

bool otherAccount(const Form3Settings& before, const Form3Settings& after) {
    return before.SyncServer_Text.trimmed() != after.SyncServer_Text.trimmed() ||
           before.ServerURL_Text.trimmed() != after.ServerURL_Text.trimmed();
}

} // namespace zf
