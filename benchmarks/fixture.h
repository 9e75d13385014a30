/*
 * Supplies the benchmarks with test data and a way to run programs. makeEntries generates a mixed
 * entry list from a seed, and writeStore puts such a list into a folder as the store file that a
 * benchmark or a spawned program then loads. runQuiet starts a program, waits for it to end and
 * hands back its exit code, so a caller can time the whole process.
 */
#pragma once
// A store of mixed kinds as a busy user would have after years of use.
#include "core/kalender.h"
#include "storage/store.h"

#include <QDir>
#include <QFile>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Passing it on lets the child see variables set
// here, such as QT_QPA_PLATFORM.
extern char** environ;

namespace zf::bench {

// The kind is drawn from 0 to 99: 70 % kNormal, 10 % kJaehrlich, 5 % kMehrtaegig, 3 % kSerie, 2 %
// kTagesfarbe, 1 % kFeiertag and 9 % kAufgabe. Starts lie within 1800 days of centreDay, except
// for kJaehrlich, which goes back up to 30000 days.
inline TerminListe makeEntries(int n, int centreDay, std::uint32_t seed = 1) {
    std::mt19937 rng(seed);
    // Both bounds are included. All picks draw from one generator, so an added or removed call
    // changes every value after it, and with it the data that earlier timings were based on.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const char* const kWords[] = {"Zahnarzt",    "Besprechung", "Geburtstag", "Müller",
                                         "Einkauf",     "Übergabe",    "Projekt",    "Training",
                                         "Elternabend", "Steuer",      "Küche",      "Anruf"};
    TUIDGenerator ids(seed);
    TerminListe list;
    list.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto t = std::make_unique<TTermin>();
        t->TUID = ids.next();
        // Up to 2000 days before the centre, with a time of day to the second.
        t->Timestamp = centreDay - pick(0, 2000) + pick(0, 86399) / 86400.0;
        t->Rev = pick(0, 900);
        const int r = pick(0, 99);
        const int start = centreDay + pick(-1800, 1800);
        t->Text = QString::fromUtf8(kWords[pick(0, 11)]) + u' ' + QString::fromUtf8(kWords[pick(0, 11)]);
        if (r < 70) {
            t->Typ = kNormal;
            // Three in four get a time on a quarter hour from 07:00 (28/96) to 21:00 (84/96);
            // 38/96 is 09:30. The rest stay at midnight.
            t->DatumZeit = start + (pick(0, 3) ? pick(7 * 4, 21 * 4) / 96.0 : 0.0);
            t->checkable = pick(0, 5) == 0;
        } else if (r < 80) {
            t->Typ = kJaehrlich;
            t->DatumZeit = centreDay - pick(0, 30000);
            t->Text += QStringLiteral(" [1970]");
        } else if (r < 85) {
            t->Typ = kMehrtaegig;
            t->DatumZeit = start;
            t->DatumZeitEnde = start + pick(1, 14);
            t->TFcolor = pick(0, 0xFFFFFF);
        } else if (r < 88) {
            t->Typ = kSerie;
            t->DatumZeit = start + pick(7 * 4, 21 * 4) / 96.0;
            static const int kRules[] = {0, 1, 2, 1100, 1500, 2002, 2700, 3000, 3007, 1012};
            t->STconfi = kRules[pick(0, 9)];
            t->STconfiNumber = pick(1, 4);
            t->checkable = pick(0, 1);
            t->DatumZeitEnde = start + pick(30, 900);
            // About one series in four gets an exception, dated 14 days after its start.
            if (pick(0, 3) == 0) t->STException = QStringLiteral("-%1").arg(dotDateText(start + 14));
        } else if (r < 90) {
            t->Typ = kTagesfarbe;
            t->DatumZeit = start;
            t->DatumZeitEnde = start + pick(0, 6);
            t->TFcolor = pick(0, 0xFFFFFF);
        } else if (r < 91) {
            t->Typ = kFeiertag;
            t->DatumZeit = start;
        } else {
            t->Typ = kAufgabe;
            t->DatumZeit = start;
            t->checkable = pick(0, 2) == 0;
            t->checked = pick(0, 3) == 0;
            t->Liste = pick(0, 1) ? QStringLiteral("Einkaufsliste") : QStringLiteral("Büro");
        }
        t->k = pick(0, 3) == 0 ? pick(1, 12) : 0;
        t->del = pick(0, 40) == 0;
        list.push_back(std::move(t));
    }
    return list;
}

// Creates the folder if needed and replaces an existing file. It writes the bytes directly,
// without going through TerminStore.
inline void writeStore(const QString& dir, const TerminListe& list) {
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(QStringLiteral("termine.dat")));
    if (f.open(QIODevice::WriteOnly)) f.write(storeFileBytes(list));
}

// Runs a program with its output thrown away; its exit code, or -1.
inline int runQuiet(const std::vector<std::string>& args) {
    // Holds pointers into args, which must stay unchanged until the spawn. args needs at least the
    // program, as a path, because posix_spawn does not search PATH.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // The null pointer marks the end of the argument list for the child.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Opened in the child as descriptors 1 and 2; the benchmark's own output is not affected.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    // Blocks until the child ends, so its full run time is measured and no zombie process is left
    // behind.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1, like a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace zf::bench
