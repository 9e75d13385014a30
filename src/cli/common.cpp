/*
 * Turns the raw argument list of the command line into a command, flags, values and positionals,
 * and gives the commands shared helpers for output, number and date options, and session opening.
 * Parsing comes first and looks only at option names; the typed readers later check a value when a
 * command asks for it. Functions that return an optional QString report an error text, so an empty
 * optional means success. Results go to standard output, while messages, errors and questions go
 * to standard error, so piped output holds nothing but data.
 */
#include "cli/common.h"

#include "core/series.h"

#include <QCoreApplication>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace zf::cli {

// Written by length, not as a C string, so binary data with zero bytes comes out whole. The flush
// keeps the order against standard error, since stdout is normally fully buffered when it goes to
// a pipe or file.
void writeOut(std::string_view b) {
    std::fwrite(b.data(), 1, b.size(), stdout);
    std::fflush(stdout);
}
void writeOut(const QByteArray& b) {
    writeOut(std::string_view(b.constData(), static_cast<size_t>(b.size())));
}
void writeErr(const QString& s) {
    const QByteArray b = s.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stderr);
}

// Returns the exit code, so that a caller can print and leave in one statement.
int usage(const QString& why) {
    writeErr(why);
    writeErr(QStringLiteral("Hilfe: zeitfalter-cli --help"));
    return kUsage;
}
int failure(const QString& why) {
    writeErr(why);
    return kFailure;
}

namespace {

// Membership here makes parseArgs take the following argument as the value. A new option must be
// entered in one of these sets, or it is refused as unknown; in a value set and a flag set at
// once, its bare form would count as a flag.
const QSet<QString> kValueOptions = {
    QStringLiteral("out"),        QStringLiteral("width"),      QStringLiteral("design"),
    QStringLiteral("today"),      QStringLiteral("marked"),     QStringLiteral("dpi"),
    QStringLiteral("quality"),    QStringLiteral("scale"),      QStringLiteral("row-max"),
    QStringLiteral("data"),       QStringLiteral("country"),    QStringLiteral("region"),
    QStringLiteral("additional"), QStringLiteral("special"),    QStringLiteral("kind"),
    QStringLiteral("date"),       QStringLiteral("end"),        QStringLiteral("text"),
    QStringLiteral("category"),   QStringLiteral("list"),       QStringLiteral("rule"),
    QStringLiteral("number"),     QStringLiteral("exceptions"), QStringLiteral("color"),
    QStringLiteral("link"),       QStringLiteral("days"),       QStringLiteral("year"),
    QStringLiteral("pdf"),        QStringLiteral("preview"),    QStringLiteral("size"),
    QStringLiteral("format"),     QStringLiteral("host"),       QStringLiteral("key"),
    QStringLiteral("user"),       QStringLiteral("name"),       QStringLiteral("url"),
    QStringLiteral("calendar")};
const QSet<QString> kFlagOptions = {
    QStringLiteral("auto"),    QStringLiteral("yes"),   QStringLiteral("with-settings"),
    QStringLiteral("json"),    QStringLiteral("due"),   QStringLiteral("checkable"),
    QStringLiteral("checked"), QStringLiteral("all"),   QStringLiteral("help"),
    QStringLiteral("grey"),    QStringLiteral("no-tls")};
// Those of search.
const QSet<QString> kSearchValueOptions = {QStringLiteral("kinds"), QStringLiteral("from"),
                                           QStringLiteral("to")};
const QSet<QString> kSearchFlagOptions = {QStringLiteral("notes"), QStringLiteral("case")};

// The recovery question on a terminal; without one the answer is no and the damaged file stays.
bool askOnTerminal(const QString& question) {
    // Without this check a run with piped input would consume a line of that data as the answer.
    if (!isatty(STDIN_FILENO)) return false;
    writeErr(question + QStringLiteral(" [j/N] "));
    char line[16] = {};
    if (!std::fgets(line, sizeof line, stdin)) return false;
    // The first character alone decides: "ja" and "yes" agree, while a bare Enter leaves '\n'
    // there and counts as no.
    return line[0] == 'j' || line[0] == 'J' || line[0] == 'y' || line[0] == 'Y';
}

} // namespace

// Accepts "--width 800" and "--width=800" alike. Returns the error text, or nullopt on success;
// after an error the Args may be partly filled. Whether an option suits the command is not checked
// here.
std::optional<QString> parseArgs(const QStringList& in, Args& a) {
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QString& s = in[i];
        if (s.startsWith(QStringLiteral("--"))) {
            QString name = s.mid(2);
            QString value;
            bool inlineValue = false;
            // Splits at the first '=', so a value may itself contain more of them, as in
            // "--url=a?b=c".
            if (const auto eq = name.indexOf(u'='); eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                inlineValue = true;
            }
            // A flag written with a value, such as "--yes=1", fails this test and ends as an
            // unknown option.
            if ((kFlagOptions.contains(name) || kSearchFlagOptions.contains(name)) && !inlineValue) {
                a.flags.insert(name);
            } else if (kValueOptions.contains(name) || kSearchValueOptions.contains(name)) {
                if (!inlineValue) {
                    if (i + 1 >= in.size())
                        return QStringLiteral("Die Option --%1 braucht einen Wert.").arg(name);
                    // Takes the next argument as it is, even if it begins with "--", and moves the
                    // index so that the loop does not read it again.
                    value = in[++i];
                }
                a.values.insert(name, value);
            } else {
                return QStringLiteral("Unbekannte Option: %1").arg(s);
            }
        } else if (a.command.isEmpty()) {
            a.command = s;
        } else {
            a.positional.append(s);
        }
    }
    return std::nullopt;
}

const QStringList& exchangeCommands() {
    static const QStringList kCommands = {
        QStringLiteral("restore"),       QStringLiteral("migrate"),   QStringLiteral("backup"),
        QStringLiteral("export"),        QStringLiteral("import"),    QStringLiteral("account"),
        QStringLiteral("sync"),          QStringLiteral("autostart"), QStringLiteral("subscribe"),
        QStringLiteral("subscriptions"), QStringLiteral("refresh"),   QStringLiteral("unsubscribe"),
        QStringLiteral("caldav")};
    return kCommands;
}

// Text that is not a number and numbers beyond the range of int both give nullopt.
std::optional<int> toInt(const QString& s) {
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Both bounds are allowed values. The field is written only after the check, so it keeps its
// former value when the option is absent or wrong; a caller can put the default there beforehand.
std::optional<QString> readIntOption(const Args& a, const QString& name, IntRange range,
                                     std::int32_t& field) {
    if (!a.values.contains(name)) return std::nullopt;
    const auto v = toInt(a.values.value(name));
    if (!v || *v < range.lo || *v > range.hi)
        return QStringLiteral("--%1 braucht eine Zahl von %2 bis %3.").arg(name).arg(range.lo).arg(range.hi);
    field = *v;
    return std::nullopt;
}

// The codes lie in separate groups with gaps between them, so a single range as in readIntOption
// cannot test them. By the pattern in the message, 1305 is W 3 and MM 05.
std::optional<QString> readRuleOption(const Args& a, std::int32_t& field) {
    const QString name = QStringLiteral("rule");
    if (!a.values.contains(name)) return std::nullopt;
    const auto v = toInt(a.values.value(name));
    if (!v || !isKnownRuleCode(*v))
        return QStringLiteral("--rule braucht einen Regelcode: 0 bis 2 (alle N Tage, Wochen, Monate), "
                              "1WMM oder 2WMM (W 0 bis 7, MM 00 bis 12), 3000 bis 3008 (jeden Wochentag).");
    field = *v;
    return std::nullopt;
}

// yyyy-mm-dd or yyyy-mm-ddThh:mm
std::optional<double> parseDateArg(const QString& s) {
    // The length selects the form, so days and months need their leading zeros: "2024-5-17" has
    // nine characters and is refused.
    if (s.size() == 10) {
        if (auto d = parseIsoDate(s)) return toDouble(*d);
        return std::nullopt;
    }
    // In "2024-05-17T08:30" the separator is at index 10 and the time begins at 11. A space is
    // accepted too, which needs quoting in a shell. An invalid time such as "24:00" falls through
    // to nullopt.
    if (s.size() == 16 && (s[10] == u'T' || s[10] == u' ')) {
        const auto d = parseIsoDate(s.left(10));
        const QTime t = QTime::fromString(s.mid(11), QStringLiteral("HH:mm"));
        if (d && t.isValid()) return toDouble(*d, t.hour(), t.minute());
    }
    return std::nullopt;
}

Result<SessionOpened> openSession(const Args& a, Session& session) {
    SessionOptions o;
    o.dataDir = a.values.value(QStringLiteral("data"));
    o.ask = &askOnTerminal;
    o.message = [](const QString& m) { writeErr(m); };
    o.settingsMustBeRead = true;
    // Run from cron nobody reads a question: a damaged file must outlive the run, account and all.
    o.keepDamagedSettings = true;
    return session.open(o);
}

// Any one of the four options starts a fresh HolidaySettings, so those not given take the defaults
// here and are not filled from the session. The session is changed only at the end, after every
// check has passed.
std::optional<QString> useHolidayOptions(const Args& a, Session& session) {
    const bool options =
        a.values.contains(QStringLiteral("country")) || a.values.contains(QStringLiteral("region")) ||
        a.values.contains(QStringLiteral("additional")) || a.values.contains(QStringLiteral("special"));
    if (!options) return std::nullopt;
    HolidaySettings hs;
    if (a.values.contains(QStringLiteral("country")))
        hs.countryFile = a.values.value(QStringLiteral("country")) + QStringLiteral(".hol");
    std::int32_t region = 0;
    if (auto e = readIntOption(a, QStringLiteral("region"), kRegionRange, region)) return e;
    hs.region = region;
    auto flags = [](const QString& s) {
        // True for an empty string as well, so a missing --additional passes.
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u'0' || c == u'1'; });
    };
    hs.additional = a.values.value(QStringLiteral("additional"));
    if (!flags(hs.additional) || hs.additional.size() > kMaxAdditionalFlags)
        return QStringLiteral("--additional besteht aus höchstens %1 Zeichen 0 oder 1, eines je Zeile von "
                              "additional.hol.")
            .arg(kMaxAdditionalFlags);
    // The default runs through the same checks as a given value. A shorter string is accepted,
    // since only the upper length is limited.
    hs.special = a.values.value(QStringLiteral("special"), QStringLiteral("00000000"));
    if (!flags(hs.special) || hs.special.size() > kSpecialDayCount)
        return QStringLiteral("--special besteht aus höchstens %1 Zeichen 0 oder 1.").arg(kSpecialDayCount);
    session.setHolidaySource(hs);
    return std::nullopt;
}

} // namespace zf::cli
