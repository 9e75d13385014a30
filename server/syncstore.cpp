#include "syncstore.h"

#include <unordered_map>

namespace zf::server {

CommitResult runCommit(CommitTxn& txn, const std::string& pwh, std::int64_t mark,
                       const std::vector<IncomingEntry>& batch, std::size_t answerLimit) {
    CommitResult result;
    auto [counter, fixedPwh] = txn.lockAccount();
    if (!fixedPwh.empty() && fixedPwh != pwh) {
        result.pwhMismatch = true;
        result.revision = counter;
        return result;
    }

    std::vector<std::string> tuids;
    tuids.reserve(batch.size());
    for (const auto& e : batch) tuids.push_back(e.tuid);
    std::unordered_map<std::string, std::int64_t> serverRevision;
    for (auto& [tuid, rev] : txn.revisionsOf(tuids)) serverRevision.emplace(std::move(tuid), rev);

    // A changed entry carries revision 0 and is based on the client's mark; one that still carries the
    // revision it was based on is judged by that.
    std::vector<std::string> conflicts;
    std::vector<std::string> resentBelowMark;
    std::vector<const IncomingEntry*> accepted;
    std::unordered_map<std::string, std::size_t> acceptedAt;
    for (const auto& e : batch) {
        std::int64_t base = e.revision > 0 ? e.revision : mark;
        auto found = serverRevision.find(e.tuid);
        if (found != serverRevision.end() && found->second > base) {
            // The same change once more (its answer was lost on the way): the stored copy carries the same
            // time of the local change. The answer gives the client that copy instead of a conflict.
            auto stored = txn.dataOf(e.tuid);
            auto sentTime = memberText(e, "TS");
            if (stored && sentTime && memberText(*stored, "TS") == sentTime) {
                if (found->second <= mark) resentBelowMark.push_back(*stored);
                continue;
            }
            conflicts.push_back(renderEntry(e, found->second, kConflictMark));
            continue;
        }
        // The same identifier twice in one batch: the later copy wins.
        if (auto twice = acceptedAt.find(e.tuid); twice != acceptedAt.end()) {
            accepted[twice->second] = nullptr;
        }
        acceptedAt[e.tuid] = accepted.size();
        accepted.push_back(&e);
    }
    std::erase(accepted, nullptr);

    std::int64_t othersCount = txn.countAbove(mark);
    if (static_cast<std::size_t>(othersCount) + accepted.size() + conflicts.size() + resentBelowMark.size() >
        answerLimit) {
        result.catchUp = true;
        result.conflicts = conflicts.size();
        result.revision = counter;
        std::size_t room = answerLimit > conflicts.size() ? answerLimit - conflicts.size() : 0;
        result.answer = std::move(conflicts);
        for (auto& o : txn.dataAbove(mark, room)) result.answer.push_back(std::move(o));
        return result;
    }

    std::vector<StoredEntry> writes;
    writes.reserve(accepted.size());
    for (const IncomingEntry* e : accepted) {
        ++counter;
        writes.push_back({e->tuid, counter, renderEntry(*e, counter)});
    }
    if (!writes.empty()) txn.write(writes);
    txn.setAccount(counter, fixedPwh.empty() ? pwh : fixedPwh);

    result.accepted = writes.size();
    result.conflicts = conflicts.size();
    result.revision = counter;
    result.answer = std::move(conflicts);
    for (auto& o : resentBelowMark) result.answer.push_back(std::move(o));
    // A client whose mark is ahead of this database (another server's, or one before a restore) learns the
    // revisions of what it sent all the same: those at or below its mark are not among the entries above it.
    for (auto& w : writes)
        if (w.revision <= mark) result.answer.push_back(std::move(w.json));
    std::size_t room = answerLimit > result.answer.size() ? answerLimit - result.answer.size() : 0;
    for (auto& o : txn.dataAbove(mark, room)) result.answer.push_back(std::move(o));
    return result;
}

std::unique_ptr<SyncStore> openStore(const std::string& spec) {
    if (spec.rfind("sqlite:", 0) == 0) {
        std::string file = spec.substr(7);
        if (file.empty()) throw StoreError("Keine Datenbankdatei angegeben (sqlite:DATEI).");
        return openSqliteStore(file);
    }
    if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0)
        return openPostgresStore(spec);
    // The text may hold a database password: it is not repeated.
    throw StoreError("Unbekannte Datenbankangabe: erwartet sqlite:DATEI oder postgresql://...");
}

} // namespace zf::server
