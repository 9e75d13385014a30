#pragma once
// Where the program's files are: program directory P, data directory D, user sub folder S, the previous
// version's folder O, and the first-run setup of a new data directory.
#include "core/result.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace zf {

// What the resolution reads from the system; tests supply their own.
struct Environment {
    QString programDir;  // P, the folder of shipped files
    QString xdgDataHome; // empty: ~/.local/share
    QString homeDir;
    std::function<QString()> loginName; // empty result: cannot be read
    std::function<QString()> hostName;

    static Environment system(const QString& binaryDir);
};

// The folder of shipped files for a binary: ZEITFALTER_PROGRAM_DIR, else data/ beside the binary (build
// tree), else <prefix>/share/zeitfalter beside <prefix>/bin.
QString resolveProgramDir(const QString& binaryDir);

// $XDG_DATA_HOME/Zeitfalter6 (default ~/.local/share/Zeitfalter6).
QString defaultDataDir();

// Every folder ends with "/".
struct Paths {
    QString program;  // P
    QString data;     // D
    QString user;     // S: "", or "<login>/", "<host>/", "<login>@<host>/"
    QString previous; // O
    bool fromDataPathFile = false;

    QString userDir() const { return data + user; }
    QString settingsFile() const { return data + user + QStringLiteral("settings41.ini"); }
};

// Line 1 of datapath.dat as a folder: "/..." absolute, "\..." relative to P, "?" the root, "apppath" P.
QString dataDirFromDataPathLine(const QString& line, const QString& programDir);

// Resolves the folders; `dataOverride` (the command line's --data) replaces D and O. Fails when
// datapath.dat names a user sub folder and the login or host name cannot be read.
Result<Paths> resolvePaths(const Environment& env, const QString& dataOverride = {});

// The files of a new data directory, each written only when missing; settings.def and the holiday files
// come from P. Returns the files it wrote.
Result<QStringList> firstRunSetup(const Paths& paths);

struct PreparedDataDir {
    bool newDataDirectory = false;  // D was created now: the welcome message and the migration offer
    bool categoriesWritten = false; // an existing D lacked Kategorien.dat and got the default list now
    QString holidayCountry;         // the country a new D was given from the locale; empty: none
};

// The holiday file's country for a locale name ("de_DE" Deutschland, "de_AT" Österreich, "de_CH" Schweiz);
// empty for any other.
QString holidayCountryForLocale(const QString& localeName);
// In a new data directory: selects the locale's country (and the first state of its file) in the settings
// file, when that country's file is in D. Returns the country chosen, empty when none.
Result<QString> preselectHolidayCountry(const Paths& paths, const QString& localeName);
// Creates D and D + S as start-up does and runs the first-run setup where needed; an existing D without
// Kategorien.dat gets the default categories. A folder that cannot be created is an error after which
// nothing else may run.
// A new D gets the holiday country of `localeName` (the system's locale when empty).
Result<PreparedDataDir> prepareDataDirectory(const Paths& paths, const QString& localeName = {});

} // namespace zf
