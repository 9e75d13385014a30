/*
 * Builds the requests of an exchange, reads the answers into entries, merges those into the local
 * list and words the messages for each outcome. It works on its arguments alone and neither sends
 * nor saves. A commit passes through buildBatch and escapeBatch; an answer is divided by
 * splitAnswer, deciphered by readAnswer and taken in by mergeReceived, which mergeAnswer joins to
 * the reading. The stamps that mergeReceived compares must have been recorded before the request
 * left, since they tell a change made during the exchange from the version that was sent.
 */
#include "sync/protocol.h"

#include "storage/hextext.h"
#include "storage/json.h"
#include "storage/store.h"
#include "sync/cipher.h"

#include <QHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace zf {

QString baseAddress(const QString& host, bool useSSL) {
    return (useSSL ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
           QStringLiteral("/ZefOnline/");
}

// The data password itself never enters the URL, only this hash of it. The access key is part of
// the hashed text, so the same password gives different input for different calendars.
QString passwordHashValue(const SyncAccount& a) {
    return getspecialHashofPassword(a.dataPassword + a.accessKey, a.hashSalt);
}

namespace {

// Both scripts share this layout and differ in the script name and in the parameter that carries
// the revision mark. An access key "a/b" becomes "a%2Fb" and so stays one path segment.
QUrl requestUrl(const SyncAccount& a, const char* script, const char* markName, int mark, quint32 random) {
    // The access key is a path segment; anything that is not a plain URL character is percent-encoded.
    QUrl url(baseAddress(a.host, a.useSSL) + QString::fromLatin1(QUrl::toPercentEncoding(a.accessKey)) +
             u'/' + QLatin1String(script));
    QUrlQuery q;
    q.addQueryItem(QLatin1String(markName), QString::number(mark));
    q.addQueryItem(QStringLiteral("z"), QString::number(random));
    q.addQueryItem(QStringLiteral("pwh"), passwordHashValue(a));
    url.setQuery(q);
    return url;
}

} // namespace

QUrl commitUrl(const SyncAccount& a, int revisionMark, quint32 random) {
    return requestUrl(a, "commit.php", "r", revisionMark, random);
}

QUrl updateUrl(const SyncAccount& a, int revisionMark, quint32 random) {
    return requestUrl(a, "update.php", "data", revisionMark, random);
}

QUrl accountCreationUrl(const QString& host, bool useSSL) { return QUrl(baseAddress(host, useSSL)); }

QUrl accountManagementUrl(const QString& host, const QString& accessKey, bool useSSL) {
    // The key is a path segment, as in the exchange's own requests.
    return QUrl(baseAddress(host, useSSL) + QString::fromLatin1(QUrl::toPercentEncoding(accessKey)));
}

// Stricter than the other addresses: the host must match the pattern as a whole, so text with a
// path, a user name or a blank inside gives nullopt. The result uses HTTPS even with useSSL off,
// unless the host is this very machine.
std::optional<QUrl> onlineHelpUrl(const QString& host, bool useSSL) {
    const QString h = host.trimmed();
    // "name", "name:port", "[v6]" or "[v6]:port".
    static const QRegularExpression plain(QStringLiteral(
        R"(^(?:([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)|\[([0-9A-Fa-f:.]+)\])(?::([0-9]{1,5}))?$)"));
    const QRegularExpressionMatch m = plain.match(h);
    if (!m.hasMatch()) return std::nullopt;
    const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    QUrl url;
    // Strict mode leaves the host empty when the name is not valid, which the next check turns
    // into nullopt; the pattern alone would let "a..b" through.
    url.setHost(name, QUrl::StrictMode);
    if (url.host().isEmpty()) return std::nullopt;
    if (!m.captured(3).isEmpty()) {
        // The pattern allows five digits at most, so toInt cannot overflow; 0 and values such as
        // 70000 are refused by the range.
        const int port = m.captured(3).toInt();
        if (port < 1 || port > 65535) return std::nullopt;
        url.setPort(port);
    }
    // A host name that is no literal address leaves this null and equal to neither loopback
    // address; "localhost" is therefore compared as text.
    const QHostAddress address(name);
    const bool local = name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                       address == QHostAddress(QHostAddress::LocalHost) ||
                       address == QHostAddress(QHostAddress::LocalHostIPv6);
    url.setScheme(!useSSL && local ? QStringLiteral("http") : QStringLiteral("https"));
    url.setPath(QStringLiteral("/OnlineHilfe/"));
    if (!url.isValid()) return std::nullopt;
    return url;
}

// The bound is exclusive: the values run from 0 to 2147482999 and also fit a signed 32-bit
// integer.
quint32 requestRandom() { return QRandomGenerator::global()->bounded(2147483000u); }

// Reports only the first missing item, in the order data password, access key, user, account
// password. nullopt means that all four are filled; whether they are correct is not tested here.
std::optional<QString> missingAccountItem(const SyncAccount& a) {
    if (a.dataPassword.isEmpty())
        return QStringLiteral(
            "Synchronisation abgebrochen. Es muss ein Datenverschlüsselungspasswort gesetzt sein.");
    if (a.accessKey.isEmpty())
        return QStringLiteral("Synchronisation abgebrochen. Es muss ein Zugriffsschlüssel gesetzt sein.");
    if (a.user.isEmpty())
        return QStringLiteral("Synchronisation abgebrochen. Es muss ein Benutzername gesetzt sein.");
    if (a.accountPassword.isEmpty())
        return QStringLiteral("Synchronisation abgebrochen. Es muss ein Benutzerpasswort gesetzt sein.");
    return std::nullopt;
}

QString updateWithoutDataPasswordText() {
    return QStringLiteral(
        "Synchronisation abgebrochen. Es muss ein Datenverschlüsselungspasswort gesetzt sein "
        "(siehe Einstellungen->Synchronisation).");
}

// ------------------------------------------------------------------------------------------------ commit

int countPending(const TerminListe& list) {
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [](const auto& t) { return t->Rev == 0; }));
}

// Takes pending entries in list order until the batch is full, and seals their texts while writing
// the JSON. An empty batch is the valid array "[]" with taken at 0.
CommitBatch buildBatch(const TerminListe& list, const QString& dataPassword, const QString& cipherSalt) {
    CommitBatch b;
    const TextSealer seal = [&](const QString& text) { return SyncEncrypt(text, dataPassword, cipherSalt); };
    b.json += '[';
    for (const auto& t : list) {
        if (t->Rev >= 1) continue;
        // Tested only once a further pending entry has turned up, so a list with exactly
        // kCommitBatchMax of them is not marked as cut.
        if (b.taken == kCommitBatchMax) {
            b.cut = true;
            break;
        }
        if (b.taken > 0) b.json += ',';
        appendTerminJSON(b.json, *t, true, seal);
        // Keeps the timestamp of the version that went out. If the entry is edited before the
        // answer arrives, its timestamp no longer matches and the edit can be recognised.
        b.sentStamps.insert(t->TUID, t->Timestamp);
        ++b.taken;
    }
    b.json += ']';
    return b;
}

// Replaces the characters that have a meaning in form data, and the escape character itself:
// "a_b%" becomes "a_eb_p". Bytes above ASCII pass unchanged, so UTF-8 sequences stay whole.
std::string escapeBatch(std::string_view json) {
    std::string out;
    out.reserve(json.size() + json.size() / 16);
    // One pass gives the same result as the four replacements in their order: "_" is escaped first, so
    // the "_" of the later escapes is never escaped again.
    for (char c : json) {
        switch (c) {
        case '_': out += "_e"; break;
        case '%': out += "_p"; break;
        case '+': out += "_q"; break;
        case '&': out += "_u"; break;
        default: out += c;
        }
    }
    return out;
}

// The "_e" step must follow the other three. A literal "_p" travels as "_ep"; undoing "_e" first
// would make it "_p", which the next step would turn into "%". The last step undoes the JSON
// escape of the slash.
QString unescapeCommitData(QString data) {
    data.replace(QLatin1String("_p"), QLatin1String("%"));
    data.replace(QLatin1String("_q"), QLatin1String("+"));
    data.replace(QLatin1String("_u"), QLatin1String("&"));
    data.replace(QLatin1String("_e"), QLatin1String("_"));
    data.replace(QLatin1String("\\/"), QLatin1String("/"));
    return data;
}

// Expects the number pending before the commit: 2500 with a batch of 1000 reports 1500 left. The
// 1000 in the sentence is fixed text and has to be changed together with kCommitBatchMax.
QString batchCutText(int pending) {
    return QStringLiteral("1000 Termine wurden mit dem Server synchronisiert, aber es sind noch weitere ") +
           QString::number(pending - kCommitBatchMax) + QStringLiteral(" vorhanden. ") +
           QStringLiteral("\r\n") + QStringLiteral("Wiederholen Sie diesen Schritt daher. (F9)");
}

// ------------------------------------------------------------------------------------------------ answers

SplitAnswer splitAnswer(const QString& body) {
    SplitAnswer a;
    if (body.size() > 2 && body.startsWith(u'#')) {
        const qsizetype end = body.indexOf(u'#', 1);
        // An unclosed message is reported as a local error: fromServer is not set and no data is
        // handed on, so nothing of such an answer can be merged.
        if (end < 0) {
            a.message = QStringLiteral("Fehler 2415");
            return a;
        }
        QString m = body.mid(1, end - 1);
        m.replace(u'|', u'\n');
        a.message = m;
        a.fromServer = true;
        a.data = body.mid(end + 1);
        return a;
    }
    a.data = body;
    return a;
}

QString parseFailedText() { return QStringLiteral("Fehler bei der Synchronisierung (te)"); }

QString conflictText(const QString& text) {
    return QStringLiteral("Konflikt bei der Synchronisierung: Ihr geänderter Termin [") + text +
           QStringLiteral("] wurde ") +
           QStringLiteral(
               "zwischenzeitlich schon von einem anderen Teilnehmer geändert und konnte nicht in die "
               "Datenbank eingetragen werden.");
}

// Removes control characters from text that the server chose, except the line feed (0x0a), because
// splitAnswer has turned each "|" into one.
QString serverMessageText(const QString& fromServer) {
    QString text = fromServer;
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x09\\x0b-\\x1f\\x7f]"));
    text.remove(controls);
    return QStringLiteral("Mitteilung des Servers:\n") + text;
}

QString answerTooLargeText() { return QStringLiteral("Die Antwort des Servers ist zu groß."); }

// The division drops fractions: 300000 ms reads as 300 seconds, 1500 ms as 1.
QString answerTooSlowText(int deadlineMs) {
    return QStringLiteral("Der Server hat nicht innerhalb von %1 Sekunden vollständig geantwortet; es wurde "
                          "nichts übernommen.")
        .arg(deadlineMs / 1000);
}

QString answerIncompleteText() {
    return QStringLiteral("Die Antwort des Servers kam nicht vollständig an (die Verbindung wurde vorher "
                          "getrennt); es wurde nichts übernommen.");
}

QString localSaveFailedText(const QString& why) {
    return QStringLiteral(
               "Die Änderungen vom Server konnten hier nicht gespeichert werden; sie werden bei der "
               "nächsten Synchronisation erneut geholt.\r\n") +
           why;
}

QString olderServerText() {
    return QStringLiteral("Der Server hat einen älteren Stand als dieses Zeitfalter; alle Termine werden neu "
                          "gesendet.");
}

QString skippedEntryText(const QString& tuid, const QString& why) {
    return QStringLiteral("Der Server hat einen Termin gesendet, der nicht übernommen werden kann (Kennung "
                          "„%1“: %2). Er wird übersprungen.")
        .arg(tuid, why);
}

QString decipherFailedText() {
    return QStringLiteral(
        "Fehler beim Entschluesseln! Haben Sie das korrekte Datenverschlüsselungspasswort eingegeben?");
}

namespace {

// Every text of one answer is usually sealed under the same salt: its key is derived once.
class Decipher {
public:
    explicit Decipher(const QString& password) : password_(password) {}
    // A sealed text starts with 8 units of salt and 16 units that carry one IV byte each, followed
    // by the ciphertext. Returns nullopt when even this header is incomplete; a header with
    // nothing behind it gives an empty text.
    std::optional<QString> open(const QString& sealed) {
        if (sealed.size() < kSealedHeaderUnits) return std::nullopt;
        const QStringView salt = QStringView(sealed).left(8);
        // The key depends on salt and password, and the password is fixed for the object, so a
        // changed salt is the one reason to derive it again. haveKey_ covers the first call, when
        // there is no cipher yet.
        if (!haveKey_ || salt != salt_) {
            salt_ = salt.toString();
            aes_ = std::make_unique<AesCounter>(sha256(utf16leBytes(salt_ + password_)));
            haveKey_ = true;
        }
        char iv[16];
        for (int i = 0; i < 16; ++i) iv[i] = char(sealed.at(8 + i).unicode() & 0xFF);
        const qsizetype n = sealed.size() - kSealedHeaderUnits;
        // Each 16-bit unit carries two cipher bytes, low byte first: unit 0x4241 gives 0x41, 0x42.
        // The order is fixed by the shifts and not by the machine; the loop after deciphering
        // joins the bytes in the same way.
        QByteArray bytes(n * 2, Qt::Uninitialized);
        const char16_t* p = reinterpret_cast<const char16_t*>(sealed.utf16()) + kSealedHeaderUnits;
        for (qsizetype i = 0; i < n; ++i) {
            bytes[2 * i] = char(p[i] & 0xFF);
            bytes[2 * i + 1] = char(p[i] >> 8);
        }
        const QByteArray plain = aes_->apply(QByteArrayView(iv, 16), bytes);
        QString out(n, Qt::Uninitialized);
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        const auto* b = reinterpret_cast<const unsigned char*>(plain.constData());
        for (qsizetype i = 0; i < n; ++i) o[i] = char16_t(b[2 * i] | (b[2 * i + 1] << 8));
        return out;
    }

private:
    QString password_;
    QString salt_;
    std::unique_ptr<AesCounter> aes_;
    bool haveKey_ = false;
};

} // namespace

// Names the entry with the highest server revision as "identifier revision"; pending entries do
// not count, and with none received the value is empty. Percent-encoding keeps blanks out of the
// identifier, so the one space separates the two parts.
QByteArray lastReceivedValue(const TerminListe& list) {
    const TTermin* last = nullptr;
    for (const auto& t : list)
        if (t->Rev >= 1 && (!last || t->Rev > last->Rev)) last = t.get();
    if (!last) return {};
    return QUrl::toPercentEncoding(last->TUID) + ' ' + QByteArray::number(last->Rev);
}

// A snapshot of the pending entries by identifier and timestamp, in the form that mergeReceived
// takes as replaceable. It has to be taken before the request, otherwise edits made during the
// exchange would look like the versions sent.
PendingStamps pendingStamps(const TerminListe& list) {
    PendingStamps out;
    for (const auto& t : list)
        if (t->Rev == 0) out.insert(t->TUID, t->Timestamp);
    return out;
}

namespace {

// Deeper than any entry needs; what the store reads is checked per entry, so that one bad entry does not
// take the whole answer with it.
constexpr std::size_t kAnswerParseDepth = 1024;

// Levels of an element: 1 for a scalar, one more for each array or object around a member.
std::size_t depthOf(simdjson::dom::element e) {
    std::size_t deepest = 0;
    if (e.type() == simdjson::dom::element_type::OBJECT) {
        for (const auto field : simdjson::dom::object(e)) deepest = std::max(deepest, depthOf(field.value));
        return deepest + 1;
    }
    if (e.type() == simdjson::dom::element_type::ARRAY) {
        for (const auto item : simdjson::dom::array(e)) deepest = std::max(deepest, depthOf(item));
        return deepest + 1;
    }
    return 1;
}

// The identifier as a message may show it: plain text of a bounded length.
QString shownIdentifier(const JsonObject& o) {
    QString tuid = o.getString("TUID");
    static const QRegularExpression kControl(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    tuid.remove(kControl);
    return tuid.size() > 40 ? tuid.left(40) + QStringLiteral("…") : tuid;
}

} // namespace

// Turns the data of an answer into deciphered entries without touching the list. Only text that is
// no JSON array fails as a whole; a bad element is noted in skipped and the rest is still read.
ReceivedAnswer readAnswer(const QString& data, const QString& dataPassword) {
    ReceivedAnswer r;
    // Fewer than three characters cannot hold an entry and count as an empty answer, not as a
    // parse failure. The loop then drops up to four characters in front of the opening bracket.
    QString text = data.size() < 3 ? QStringLiteral("[]") : data;
    for (int i = 0; i < 4 && !text.isEmpty() && text.at(0) != u'['; ++i) text.remove(0, 1);
    const QByteArray bytes = text.toUtf8();
    // The elements and objects below point into the parser's memory, so it must live until the
    // loop ends and must not parse anything else meanwhile.
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    simdjson::dom::array arr;
    if (parser.allocate(std::size_t(bytes.size()), kAnswerParseDepth) != simdjson::SUCCESS ||
        parser.parse(bytes.constData(), std::size_t(bytes.size())).get(doc) || doc.get_array().get(arr)) {
        r.parseFailed = true;
        return r;
    }
    Decipher decipher(dataPassword);
    for (const simdjson::dom::element element : arr) {
        // Counts every element, skipped ones and conflicts included, since the limit concerns what
        // the server sent and not what was usable.
        if (r.received == kAnswerMaxEntries) {
            r.full = true;
            break;
        }
        ++r.received;
        simdjson::dom::object obj;
        if (element.get_object().get(obj)) {
            r.skipped << skippedEntryText(QString(), QStringLiteral("kein Termin"));
            continue;
        }
        const JsonObject o(obj);
        const qint64 rev = o.getInt("Rev");
        // Checked as 64-bit before the narrowing to int; 2147483648 would otherwise not survive
        // the conversion. A revision outside the range cannot serve as a mark, so such an entry
        // does not raise highestSkipped.
        const bool revOk = rev >= 1 && rev <= std::numeric_limits<std::int32_t>::max();
        // The list sits around every entry: the entry's own levels plus one must fit the store's reader.
        if (depthOf(element) + 1 > kStoreMaxDepth) {
            r.skipped << skippedEntryText(
                shownIdentifier(o), QStringLiteral("tiefer als %1 Ebenen verschachtelt").arg(kStoreMaxDepth));
            // A skipped entry with a usable revision still moves the mark. Otherwise the mark
            // could stay below it and the same unusable entry would be fetched again.
            if (revOk) r.highestSkipped = std::max(r.highestSkipped, int(rev));
            continue;
        }
        if (!revOk) {
            r.skipped << skippedEntryText(shownIdentifier(o),
                                          QStringLiteral("Revision %1 liegt nicht zwischen 1 und %2")
                                              .arg(rev)
                                              .arg(std::numeric_limits<std::int32_t>::max()));
            continue;
        }
        const qint64 del = o.getInt("del");
        if (del != 0 && del != 1 && del != kConflictMark) {
            r.skipped << skippedEntryText(shownIdentifier(o),
                                          QStringLiteral("Löschmarke %1 ist weder 0 noch 1").arg(del));
            r.highestSkipped = std::max(r.highestSkipped, int(rev));
            continue;
        }
        auto e = std::make_unique<TTermin>();
        FillTermin(o, *e);
        // Text always gets a value: if it cannot be opened, the failure message takes its place.
        // Links and Liste are sealed only when filled, and become empty if they cannot be opened.
        const auto t = decipher.open(e->Text);
        e->Text = t ? *t : decipherFailedText();
        if (!e->Links.isEmpty()) e->Links = decipher.open(e->Links).value_or(QString());
        if (!e->Liste.isEmpty()) e->Liste = decipher.open(e->Liste).value_or(QString());
        // A conflict reports a refused change and is no entry to merge. It is recognised only
        // after deciphering because the message quotes the text.
        if (e->del == kConflictMark) {
            r.conflicts << conflictText(e->Text);
            continue;
        }
        r.entries.push_back(std::move(e));
    }
    // One answer holds at most 30001: there may be more from the new mark on.
    if (r.received >= kAnswerMaxEntries) r.full = true;
    return r;
}

// Works in two passes. The first compares the answer with the unchanged list and decides which
// local changes stay and how far the mark may go; the second alters the list. They cannot be
// joined, because one held entry also stops higher revisions that may stand before it in the
// answer. With replaceable null no local change is protected.
MergeResult mergeReceived(TerminListe& list, ReceivedAnswer answer, const PendingStamps* replaceable) {
    MergeResult r;
    r.received = answer.received;
    r.full = answer.full;
    r.conflicts = std::move(answer.conflicts);
    r.skipped = std::move(answer.skipped);
    TerminListe& remaining = answer.entries;
    // Nothing to merge and no skipped revision: the list and the mark stay as they are. Skipped
    // entries alone do go on, because the mark has to pass them.
    if (remaining.empty() && answer.highestSkipped == 0) return r;

    // Positions of each identifier in the list, first first; taken-out entries leave a hole until the end.
    QHash<QString, std::vector<std::size_t>> at;
    at.reserve(qsizetype(list.size() + remaining.size()));
    for (std::size_t i = 0; i < list.size(); ++i) at[list[i]->TUID].push_back(i);

    // A local change the answer must not replace: this installation's own copy (sent before the change)
    // lets the mark pass; another installation's copy holds the mark below its revision.
    enum class Take { Yes, KeepLocal };
    std::vector<Take> take(remaining.size(), Take::Yes);
    int hold = std::numeric_limits<int>::max();
    int m = answer.highestSkipped;
    for (std::size_t k = 0; k < remaining.size(); ++k) {
        const TTermin& e = *remaining[k];
        m = std::max(m, e.Rev);
        if (!replaceable) continue;
        const auto sent = replaceable->constFind(e.TUID);
        const auto places = at.constFind(e.TUID);
        if (places == at.cend() || places->empty()) {
            // Sent, and gone from the list since: it is not brought back.
            if (sent != replaceable->cend()) take[k] = Take::KeepLocal;
            continue;
        }
        const TTermin& local = *list[places->front()];
        // An entry that already has a server revision holds no unsent change, so the second pass
        // decides by comparing revisions.
        if (local.Rev >= 1 || local.Rev >= e.Rev) continue;
        if (sent != replaceable->cend() && *sent == local.Timestamp) continue; // the very copy sent
        take[k] = Take::KeepLocal;
        // The timestamp tells whose copy arrived. If stamp 5 was sent, the local entry is now at 7
        // and the answer carries 5, it is the echo of the commit and the mark may pass. Another
        // stamp, or an entry that was never sent, is a foreign change and holds the mark.
        if (sent == replaceable->cend() || *sent != e.Timestamp) hold = std::min(hold, e.Rev);
    }
    // With revisions 11, 12 and 13 received and 12 held, the mark becomes 11: entry 11 is merged,
    // while 12 and 13 stay above the mark for a later update.
    if (hold != std::numeric_limits<int>::max()) {
        r.held = true;
        m = std::min(m, hold - 1);
    }

    bool holes = false;
    for (std::size_t k = 0; k < remaining.size(); ++k) {
        auto& e = remaining[k];
        if (e->Rev >= hold) continue;
        auto& places = at[e->TUID];
        if (take[k] == Take::KeepLocal) {
            // The server did accept the version that was sent, even though a newer local one stays
            // pending, so it counts as accepted.
            if (replaceable && replaceable->contains(e->TUID) && e->Timestamp == replaceable->value(e->TUID))
                ++r.accepted;
            if (!places.empty())
                r.log << QStringLiteral("Termin [") + list[places.front()]->Text +
                             QStringLiteral("] wurde hier inzwischen geändert und wird gesendet");
            continue;
        }
        const QString shown = e->Text;
        if (!places.empty()) {
            const std::size_t i = places.front();
            // The list already has this revision or a newer one. This also drops an older repeat
            // of an entry that was taken in earlier from the same answer.
            if (list[i]->Rev >= e->Rev) continue;
            // Equal stamps in the sent record, the list and the answer mean that the entry is this
            // installation's own change coming back with its revision; anything else counts as
            // taken in from elsewhere.
            const bool own = replaceable && list[i]->Rev < 1 && replaceable->contains(e->TUID) &&
                             replaceable->value(e->TUID) == list[i]->Timestamp &&
                             e->Timestamp == list[i]->Timestamp;
            ++(own ? r.accepted : r.takenIn);
            // Only emptied, not erased: erasing would shift the later entries and make the
            // positions in the index wrong. The new version goes to the end of the list, and its
            // position replaces the old one.
            list[i].reset();
            holes = true;
            places.erase(places.begin());
            places.push_back(list.size());
            list.push_back(std::move(e));
            r.log << QStringLiteral("Termin [") + shown + QStringLiteral("] aktualisiert");
        } else {
            ++r.takenIn;
            places.push_back(list.size());
            list.push_back(std::move(e));
            r.log << QStringLiteral("Termin [") + shown + QStringLiteral("] hinzugefügt");
        }
    }
    // Must come after the last use of the positions. Until then the list contains null pointers,
    // which other code walking the list does not expect.
    if (holes) list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    // Set even if no entry was replaced, because the revision mark may have moved and has to be
    // stored.
    r.changed = true;
    r.revisionMark = m;
    r.log << QStringLiteral("Aktueller Stand: Rev. ") + QString::number(m);
    return r;
}

// Reads and merges in one call. An unreadable answer returns before the merge, so the list is left
// untouched.
MergeResult mergeAnswer(TerminListe& list, const QString& data, const QString& dataPassword,
                        const PendingStamps* replaceable) {
    ReceivedAnswer answer = readAnswer(data, dataPassword);
    if (answer.parseFailed) {
        MergeResult r;
        r.parseFailed = true;
        return r;
    }
    return mergeReceived(list, std::move(answer), replaceable);
}

// ------------------------------------------------------------------------------------------- status light

QString lightText(SyncLight state) {
    switch (state) {
    case SyncLight::NotSynced: return QStringLiteral("Nicht synchron");
    case SyncLight::Updating: return QStringLiteral("Wird aktualisiert...");
    case SyncLight::Updated: return QStringLiteral("Aktualisiert");
    }
    return {};
}

// Takes an age in minutes; a negative one gives an empty text. 60 still reads as minutes, 61 to
// 119 as one hour, 120 to 1440 as 2 to 24 hours, up to 2879 as yesterday, and 2880 begins with 2
// days.
StatusText statusTextFor(qint64 a) {
    if (a < 0) return {};
    if (a == 0) return {QStringLiteral("Aktuell"), true};
    if (a == 1) return {QStringLiteral("Akt. vor 1 Minute"), true};
    if (a <= 60) return {QStringLiteral("Akt. vor %1 Minuten").arg(a), true};
    if (a <= 119) return {QStringLiteral("Akt. vor 1 Stunde"), false};
    if (a <= 1440) return {QStringLiteral("Akt. vor %1 Stunden").arg(a / 60), false};
    if (a <= 2879) return {QStringLiteral("Akt.: gestern"), false};
    return {QStringLiteral("Akt. vor %1 Tagen").arg(a / 1440), false};
}

// Whole minutes since 30 December 1899, with the seconds dropped: 31 December 1899, 01:30, gives
// 1440 + 90 = 1530. It uses the local clock reading, so both stamps of a difference must be local
// time.
qint64 minuteStamp(const QDateTime& local) {
    const qint64 days = QDate(1899, 12, 30).daysTo(local.date());
    return days * 1440 + local.time().hour() * 60 + local.time().minute();
}

// nullopt means that the stored value is no number, for instance empty. The result is negative
// when the stored stamp lies ahead of the clock, and statusTextFor then shows nothing.
std::optional<qint64> minutesSince(const QString& lastExchangeHint, const QDateTime& nowLocal) {
    bool ok = false;
    const qint64 last = lastExchangeHint.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return minuteStamp(nowLocal) - last;
}

// ---------------------------------------------------------------------------------------------- failures

FailureClass classifyFailure(const QString& errorText, bool noConnection, bool closedInOrder) {
    // The order decides: an orderly close wins over any text, and a status code in the text wins
    // over noConnection, so a wrong key or password is not reported as a missing connection.
    if (closedInOrder) return FailureClass::ClosedInOrder;
    if (errorText.contains(QLatin1String("404"))) return FailureClass::NotFound;
    if (errorText.contains(QLatin1String("401"))) return FailureClass::Unauthorized;
    if (noConnection) return FailureClass::NoConnection;
    return FailureClass::Other;
}

QString failureMessage(FailureClass c, const QString& kind, const QString& errorText) {
    const QString detail = kind + u'_' + errorText;
    switch (c) {
    // Empty means that there is nothing to show for these two classes; the others put
    // "kind_errorText" in brackets behind the explanation.
    case FailureClass::ClosedInOrder:
    case FailureClass::NoConnection: return {};
    case FailureClass::NotFound:
        return QStringLiteral(
                   "Verbindungsfehler: Haben Sie den Kalender Zugriffsschlüssel korrekt eingegeben? "
                   "\r\n(") +
               detail + u')';
    case FailureClass::Unauthorized:
        return QStringLiteral("Verbindungsfehler: Haben Sie den Benutzernamen und das Passwort korrekt "
                              "eingegeben?\r\n (") +
               detail + u')';
    case FailureClass::Other: return QStringLiteral("Verbindungsfehler (") + detail + u')';
    }
    return {};
}

QString failureLogLine(const QString& kind, const QString& errorText) {
    return QStringLiteral("Fehler [") + kind + QStringLiteral("]: ") + errorText;
}

// Shows the answer and the request only when the answer has fewer than 200 characters; a longer
// one, such as a whole error page, would swamp the message.
QString answerFailureText(bool commit, const QString& data, const QString& requestText) {
    if (data.size() >= 200)
        return QStringLiteral("Es ist leider ein Fehler bei der Verarbeitung der Serverantwort aufgetreten!");
    if (commit)
        return QStringLiteral(
                   "Es ist leider ein Fehler bei der Verarbeitung der Serverantwort aufgetreten: \r\n") +
               data + QStringLiteral(" {") + requestText + u'}';
    return QStringLiteral(
               "Es ist leider ein Fehler bei der Verarbeitung der Serverantwort aufgetreten:\r\n ") +
           data + QStringLiteral(" {") + requestText + u'}';
}

// Masks by pattern first, then by value. The patterns catch the hash and the credentials in the
// form they take in a request, which differs from the plain secrets: "Authorization: Basic abc"
// becomes "Authorization: Basic ***".
QString maskSecrets(QString text, const QStringList& secrets) {
    static const QRegularExpression pwh(QStringLiteral("(pwh=)[^&\\s\"]*"));
    text.replace(pwh, QStringLiteral("\\1***"));
    static const QRegularExpression auth(QStringLiteral("(Authorization:\\s*\\S+\\s+)\\S+"),
                                         QRegularExpression::CaseInsensitiveOption);
    text.replace(auth, QStringLiteral("\\1***"));
    // Empty secrets must be left out, since replacing an empty string would put the stars between
    // all characters.
    for (const QString& s : secrets)
        if (!s.isEmpty()) text.replace(s, QStringLiteral("***"));
    return text;
}

} // namespace zf

namespace zf {

QString resetQuestionText() {
    return QStringLiteral(
        "Achtung! Wollen Sie wirklich die Synchronisations-Information ALLER Termine und Aufgaben "
        "zurücksetzen?\r\nAlle Termine haben danach denselben Status wie neu eingegebene Termine, "
        "die noch nicht synchronisiert wurden.");
}

QString resetDoneText() {
    return QStringLiteral("OK, Synchronisations-Information der Termine und Aufgaben angepasst.");
}

QString accountIncompleteText() {
    return QStringLiteral(
        "Bitte zuerst einen Kalender zur Synchronisation anlegen und unten entsprechend eintragen.");
}

QString managementPageText() {
    return QStringLiteral(
        "Es wird nun die Verwaltungsseite des Kalender-Synchronisationskontos geöffnet.\r\nLoggen "
        "Sie sich bitte mit dem Benutzerkonto zur Verwaltung ein (Benutzername beginnt mit "
        "\"A_\")");
}

QString noAccountText() {
    return QStringLiteral(
        "Es wurde noch kein Konto eingerichtet, daher kann die Verwaltungsseite nicht aufgerufen werden.");
}

bool isLoopbackHost(const QString& hostWithPort) {
    QString host = hostWithPort.trimmed();
    if (host.startsWith(u'[')) host = host.mid(1, host.indexOf(u']') - 1);
    else if (host.count(u':') == 1) host = host.left(host.indexOf(u':'));
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

QString plainHttpWarningText() {
    return QStringLiteral(
        "Achtung: Die verschlüsselte Übertragung (HTTPS) ist ausgeschaltet. Benutzername und "
        "Benutzerpasswort gehen unverschlüsselt über das Netz zum Server. Schalten Sie in den "
        "Einstellungen unter „Synchronisation“ HTTPS wieder ein, wenn der Server es anbietet.");
}

} // namespace zf
