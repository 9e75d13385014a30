// A writer for crash tests: saves one kind of file again and again, each save a new version, and reports
// every completed save on stdout, so that a test can kill it at any moment and know what was done.
//
//   zf_crash_writer store|settings|todo DIR FIRST_VERSION
//   zf_crash_writer restore DIR FIRST_VERSION SOURCE_A SOURCE_B   (even versions take A over, odd ones B)
//
// Prints "ready" once everything is prepared, then "saved N" after version N is on disk. Runs until killed.
#include "editing/notes.h"
#include "storage/backup.h"
#include "storage/datadir.h"
#include "storage/ini.h"
#include "storage/store.h"
#include "support/crashversions.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace zf;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    return 2;
}

void report(const char* what, int version = -1) {
    if (version < 0) std::printf("%s\n", what);
    else std::printf("%s %d\n", what, version);
    std::fflush(stdout);
}

int loop(int first, const std::function<Status(int)>& save) {
    report("ready");
    for (int v = first;; ++v) {
        if (auto st = save(v); !st) return fail(st.error());
        report("saved", v);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return fail(QStringLiteral("usage: zf_crash_writer store|settings|todo|restore DIR FIRST"));
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString dir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + u'/';
    const int first = std::atoi(argv[3]);

    if (mode == QStringLiteral("store")) {
        // The entries are built once; a save only writes them, as the program does after a change.
        Kalender kal;
        kal.replaceAll(test::crashStoreVersion(first));
        TerminStore store(dir);
        return loop(first, [&](int v) {
            TerminListe list = kal.releaseAll();
            test::setCrashStoreVersion(list, v);
            kal.replaceAll(std::move(list));
            return store.TermineSpeichern(kal);
        });
    }
    if (mode == QStringLiteral("settings")) {
        IniFile file(dir + QStringLiteral("settings41.ini"));
        return loop(first, [&](int v) { return file.replace(test::crashSettingsVersion(v)); });
    }
    if (mode == QStringLiteral("todo")) {
        TodoFile todo(dir);
        (void)todo.load();
        return loop(first, [&](int v) {
            todo.edited();
            return todo.save(test::crashTodoText(v));
        });
    }
    if (mode == QStringLiteral("restore") && argc >= 6) {
        Paths paths;
        paths.program = dir + QStringLiteral("program/");
        paths.data = dir;
        paths.previous = dir;
        RestorePreview previews[2];
        for (int i = 0; i < 2; ++i) {
            auto p = readRestoreFolder(QString::fromLocal8Bit(argv[4 + i]), paths);
            if (!p) return fail(p.error());
            previews[i] = *p;
        }
        return loop(first, [&](int v) -> Status {
            const TakeOverResult r = takeOver(previews[v % 2], paths);
            if (!r.ok()) return Error{r.error};
            return {};
        });
    }
    return fail(QStringLiteral("unknown mode ") + mode);
}
