#pragma once
// What every command of the command-line tools shares: options, output, exit codes, the folders.
#include "core/result.h"
#include "session/session.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zf::cli {

constexpr int kOk = 0, kFailure = 1, kUsage = 2;

void writeOut(std::string_view b);
void writeOut(const QByteArray& b);
void writeErr(const QString& s);
// Print the reason and return the exit code.
int usage(const QString& why);
int failure(const QString& why);

struct Args {
    QString command;
    QStringList positional;
    QHash<QString, QString> values;
    QSet<QString> flags;
};
// Options may stand anywhere; "--name value" or "--name=value".
std::optional<QString> parseArgs(const QStringList& in, Args& a);

std::optional<int> toInt(const QString& s);

// The commands that zeitfalter-exchange runs in zeitfalter-cli's place.
const QStringList& exchangeCommands();

// The ranges of the numbers the tool takes.
struct IntRange {
    int lo, hi;
};
inline constexpr IntRange kRegionRange{-1, 9999};
inline constexpr IntRange kCategoryRange{0, 9999};
inline constexpr IntRange kRuleNumberRange{1, 99999};
inline constexpr IntRange kColourRange{0, 0xFFFFFF}; // 0x00BBGGRR
inline constexpr int kMaxAdditionalFlags = 1000;
inline constexpr int kMaxRenderDays = 3660;
inline constexpr int kMaxExportDays = 36600;

// Reads --name into field when the option is given; a value that is no whole number within the range
// gives the German usage text, and field stays as it is.
std::optional<QString> readIntOption(const Args& a, const QString& name, IntRange range, std::int32_t& field);
// --rule: a code of one of the series rule families.
std::optional<QString> readRuleOption(const Args& a, std::int32_t& field);
// yyyy-mm-dd or yyyy-mm-ddThh:mm
std::optional<double> parseDateArg(const QString& s);

// Opens the session as the program does at start: folders, a new data directory, the settings check (the
// recovery question goes to the terminal), the settings, the categories and the holidays of the settings.
// A damaged settings file that is not restored stays as it is: said on standard error, copied once, and the
// run works on the defaults without writing them.
Result<SessionOpened> openSession(const Args& a, Session& session);
// With --country/--region/--additional/--special the holidays of the options replace the settings' for this
// run; a value the options do not take gives the German usage text.
std::optional<QString> useHolidayOptions(const Args& a, Session& session);

} // namespace zf::cli
