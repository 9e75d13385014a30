#pragma once
// The exchange with the synchronisation server as pure functions: addresses, the commit batch and its
// escaping, the answer's message and data, the merge into the entry list, the texts of the status light and
// of failures. The client (client.h) does the network around them.
#include "core/kalender.h"
#include "core/termin.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>

namespace zf {

// Entries at most in one commit, and in one answer.
inline constexpr int kCommitBatchMax = 1000;
inline constexpr int kAnswerMaxEntries = 30001;
// A deletion mark in an answer that names a refused change.
inline constexpr int kConflictMark = 17;

// What an exchange needs of the account.
struct SyncAccount {
    QString host; // "name" or "name:port"
    bool useSSL = true;
    QString accessKey;
    QString user;
    QString accountPassword;
    QString dataPassword;
    QString cipherSalt;
    QString hashSalt;
};

// "<scheme>://<host>/ZefOnline/".
QString baseAddress(const QString& host, bool useSSL);
// The password hash of the data password followed by the access key: the value "pwh".
QString passwordHashValue(const SyncAccount& a);
QUrl commitUrl(const SyncAccount& a, int revisionMark, quint32 random);
QUrl updateUrl(const SyncAccount& a, int revisionMark, quint32 random);
// The page for a new account (in the web browser).
QUrl accountCreationUrl(const QString& host, bool useSSL);
// The account's management page, on the scheme the account talks to its server with: a local server set
// up without TLS has no https page.
QUrl accountManagementUrl(const QString& host, const QString& accessKey, bool useSSL);
// The server's help page (account set-up, the status light): https, or plain http only for a server on this
// machine (localhost, 127.0.0.1, ::1) reached without TLS. Nullopt when the host is not a plain "name" or
// "name:port", so that nothing typed there becomes a path, a query or another scheme.
std::optional<QUrl> onlineHelpUrl(const QString& host, bool useSSL);
// The help page installed with the program, in the program directory; where there is no server to ask.
inline const QString kOnlineHelpFile = QStringLiteral("OnlineHilfe.html");
// A random number for "z": 0 to 2147482999.
quint32 requestRandom();

// Read-only logins only update; the administration login is for the account's web page.
inline bool isReadOnlyUser(const QString& user) { return user.startsWith(QLatin1String("R_")); }

// The first missing item of an account, as the synchronise operation names it; nullopt when complete.
std::optional<QString> missingAccountItem(const SyncAccount& a);
QString updateWithoutDataPasswordText();

// ------------------------------------------------------------------------------------------------ commit

// Entries with revision 0: what a commit has to send.
int countPending(const TerminListe& list);

struct CommitBatch {
    std::string json;                  // the JSON array, without spaces
    int taken = 0;                     // entries in it
    bool cut = false;                  // more entries below revision 1 wait for the next commit
    QHash<QString, double> sentStamps; // identifier and time stamp of every entry in it
};
// Entries whose revision is below 1, in list order, at most 1000, in their enciphered form.
CommitBatch buildBatch(const TerminListe& list, const QString& dataPassword, const QString& cipherSalt);
// "_" to "_e", then "%" to "_p", "+" to "_q", "&" to "_u".
std::string escapeBatch(std::string_view json);
// "_p" to "%", "_q" to "+", "_u" to "&", "_e" to "_", then "\/" to "/".
QString unescapeCommitData(QString data);
// The message after a commit that was cut at 1000 entries; `pending` is n before the commit.
QString batchCutText(int pending);

// ------------------------------------------------------------------------------------------------ answers

struct SplitAnswer {
    std::optional<QString> message; // for the user, "|" already turned into line breaks
    QString data;
    bool fromServer = false; // the message is the server's text (not "Fehler 2415")
};
// A body longer than 2 characters that begins with "#" carries a message up to the next "#"; without a
// second "#" the message is "Fehler 2415" and there is no data.
SplitAnswer splitAnswer(const QString& body);

// The entries of an answer, read and deciphered, before they meet the entry list.
struct ReceivedAnswer {
    bool parseFailed = false; // the data is no JSON list: "Fehler bei der Synchronisierung (te)"
    int received = 0;         // entries in the answer (conflicts and skipped ones included), at most 30001
    bool full = false;        // the answer held 30001 entries or more
    QStringList conflicts;    // one message per refused change
    QStringList skipped;      // one message per entry that breaks the store's rules
    int highestSkipped = 0;   // the highest valid revision among the skipped entries
    TerminListe entries;      // the rest, in answer order
};
// Reads the data of an answer: a JSON list of entries in synchronisation form, optionally behind up to four
// characters that are not "[". An entry with a revision outside 1 to 2147483647, a deletion mark other
// than 0, 1 or the conflict mark, or members nested deeper than the store reads is skipped with a message
// naming its identifier; only data that is no JSON list fails as a whole.
ReceivedAnswer readAnswer(const QString& data, const QString& dataPassword);

struct MergeResult {
    bool parseFailed = false; // the data is no JSON: "Fehler bei der Synchronisierung (te)"
    int received = 0;         // entries in the answer (conflicts included), at most 30001
    bool full = false;        // the answer held 30001 entries or more
    QStringList conflicts;    // one message per refused change
    QStringList skipped;      // one message per entry skipped as unreadable
    QStringList log;          // status-log lines
    bool changed = false;     // at least one entry remained after the conflicts: mark set, store to save
    int revisionMark = 0;     // the new local revision mark when changed
    // A local change made meanwhile met another installation's newer copy: the mark stays below that
    // copy, so that the change, sent next, is judged against it by the server.
    bool held = false;
    int accepted = 0; // local changes that now carry the server's revision (or were already superseded here)
    int takenIn = 0;  // entries new or changed elsewhere, now in the list
};
// Identifier and time stamp of entries with revision 0.
using PendingStamps = QHash<QString, double>;
PendingStamps pendingStamps(const TerminListe& list);

// Merges received entries into the list: newer revisions replace local entries (appended at the end),
// unknown identifiers are appended. `replaceable` names the local changes (revision 0) that the server's
// copy may replace: the very copies a commit sent, by identifier and time stamp. Any other local change
// stays: when the received copy is this installation's own (the time stamp sent), the mark goes past it;
// when it is another installation's, nothing from its revision on is taken and the mark stays below it.
// Without `replaceable` every local change gives way.
MergeResult mergeReceived(TerminListe& list, ReceivedAnswer answer, const PendingStamps* replaceable);
// readAnswer and mergeReceived in one.
MergeResult mergeAnswer(TerminListe& list, const QString& data, const QString& dataPassword,
                        const PendingStamps* replaceable = nullptr);
QString parseFailedText();
QString conflictText(const QString& text);
QString skippedEntryText(const QString& tuid, const QString& why);
// The server holds less than this installation has seen (a new server, or one restored from an older copy).
QString olderServerText();
// A text the server sent for the user ("#...#"): marked as the server's, control characters but line ends
// removed; it is shown as plain text.
QString serverMessageText(const QString& fromServer);
QString answerTooLargeText();
QString answerTooSlowText(int deadlineMs);
QString answerIncompleteText();
// What the server sent could not be saved here (the reason is the store's own German message).
QString localSaveFailedText(const QString& why);
// Headers of the exchange beyond the protocol's own, which older peers ignore: the account's revision
// counter in every answer, and the entry this installation received last ("TUID REV") in every request,
// answered "fehlt" when the server no longer holds it at that revision.
inline constexpr const char* kRevisionHeader = "X-Zeitfalter-Revision";
inline constexpr const char* kLastReceivedHeader = "X-Zeitfalter-Letzter";
// "TUID REV" of the entry with the highest revision, the last one received that is unchanged here; empty
// when no entry carries a revision.
QByteArray lastReceivedValue(const TerminListe& list);
QString decipherFailedText();

// ------------------------------------------------------------------------------------------- status light

enum class SyncLight { NotSynced = 0, Updating = 1, Updated = 2 };
QString lightText(SyncLight state);

struct StatusText {
    QString text;
    bool updatedLight = false; // the light shows "Aktualisiert" along with the text
};
// From the minutes since the last exchange.
StatusText statusTextFor(qint64 minutes);
// Whole minutes since 30 December 1899 of a local date and time.
qint64 minuteStamp(const QDateTime& local);
// The minutes since the stored last exchange; nullopt when none is recorded or it is no number.
std::optional<qint64> minutesSince(const QString& lastExchangeHint, const QDateTime& nowLocal);

// ---------------------------------------------------------------------------------------------- failures

enum class FailureClass { ClosedInOrder, NotFound, Unauthorized, NoConnection, Other };
FailureClass classifyFailure(const QString& errorText, bool noConnection, bool closedInOrder);
// The message box text of a failure; empty for those that show none.
QString failureMessage(FailureClass c, const QString& kind, const QString& errorText);
// The server log's line for a failure.
QString failureLogLine(const QString& kind, const QString& errorText);
inline QString noConnectionLogLine() { return QStringLiteral("Fehler: Keine Verbindung."); }
inline QString noConnectionBalloon() {
    return QStringLiteral("Synchronisationsfehler: \r\nKeine Verbindung...");
}
// When merging raised an error.
QString answerFailureText(bool commit, const QString& data, const QString& requestText);

// Masks what must never reach a log: the "pwh" value and every secret given.
QString maskSecrets(QString text, const QStringList& secrets);

} // namespace zf

namespace zf {

// The reset command of the page "Debug".
QString resetQuestionText();
QString resetDoneText();
// The account commands of the page "Synchronisation".
QString accountIncompleteText();
QString managementPageText();
QString noAccountText();
// Requests in clear go only to the machine itself without a word; elsewhere the user is warned once.
bool isLoopbackHost(const QString& hostWithPort);
QString plainHttpWarningText();

} // namespace zf
