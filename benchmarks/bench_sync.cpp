// Merging a full answer of the synchronisation server: 30001 entries, every text sealed.
#include "storage/store.h"
#include "sync/cipher.h"
#include "sync/protocol.h"

#include <benchmark/benchmark.h>

using namespace zf;

namespace {

// Times mergeAnswer on a server answer prepared in advance. Answer builds the JSON text and a
// matching local list once, sealing the texts with the same password that the merge is given. Each
// pass then merges that text into a fresh copy of the local list, with copying and clearing kept
// off the clock.
const QString kPassword = QStringLiteral("Datenpasswort");

struct Answer {
    QString data;
    TerminListe local;
    Answer() {
        std::string out = "[";
        const TextSealer seal = [](const QString& t) {
            return SyncEncrypt(t, kPassword, QStringLiteral("PelkTuvM"));
        };
        for (int i = 0; i < kAnswerMaxEntries; ++i) {
            TTermin t;
            t.Typ = i % 7 == 0 ? kJaehrlich : kNormal;
            // Noon on one of 700 successive days: entry 701 gets 46001.5.
            t.DatumZeit = 46000 + i % 700 + 0.5;
            t.Text = QStringLiteral("Termin Nummer %1 mit etwas Text").arg(i);
            t.TUID = QStringLiteral("S%1").arg(i, 7, 10, QChar(u'0'));
            t.Timestamp = 46000.25;
            t.Rev = i + 1;
            if (i) out += ',';
            appendTerminJSON(out, t, true, seal);
            // Half of them replace local entries of a lower revision, half are new.
            if (i % 2 == 0) {
                // Lowered only after the entry was written to the answer, which therefore keeps
                // the higher revision i + 1.
                t.Rev = 0;
                local.push_back(std::make_unique<TTermin>(t));
            }
        }
        out += ']';
        data = QString::fromStdString(out);
    }
};

void BM_MergeFullAnswer(benchmark::State& state) {
    // Static, so the costly sealing is not repeated when the benchmark function is run again.
    static Answer answer;
    for (auto _ : state) {
        state.PauseTiming();
        TerminListe list;
        list.reserve(answer.local.size());
        // A deep copy, because the merge changes the list it is given.
        for (const auto& t : answer.local) list.push_back(std::make_unique<TTermin>(*t));
        state.ResumeTiming();
        const MergeResult r = mergeAnswer(list, answer.data, kPassword);
        benchmark::DoNotOptimize(r.revisionMark);
        state.PauseTiming();
        // Emptied while paused, so that freeing the entries is not timed.
        list.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeFullAnswer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
