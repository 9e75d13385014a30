/*
 * Stores keyed nodes in buckets that each hold an unbalanced binary tree ordered by the compare
 * function. Add, Has and Find all go through slot, which returns the link where the key is or
 * would be. used_ records the buckets that were filled, so Clear visits those instead of the whole
 * table.
 */
#include "core/hashlist.h"

namespace zf {

std::uint32_t defaultHash(const QString& key) {
    std::uint32_t h = 0;
    for (const QChar c : key) {
        const std::uint32_t ror = (h >> 6) | (h << 26);
        h = ror + (h ^ c.unicode());
    }
    return h & 0x7FFFFFFFu;
}

int defaultCompare(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// A size below 1 becomes one bucket, so the modulo never divides by zero. Keys that compare equal
// must hash equal, or a duplicate lands in another bucket unnoticed.
THashList::THashList(int AHashSize, HashFunc AHashFunc, CompareFunc ACompareFunc)
    : buckets_(static_cast<std::size_t>(AHashSize > 0 ? AHashSize : 1), nullptr),
      hash_(AHashFunc ? AHashFunc : &defaultHash), compare_(ACompareFunc ? ACompareFunc : &defaultCompare) {}

THashList::~THashList() { Clear(); }

THashNode** THashList::slot(const QString& key) const {
    auto* root = const_cast<THashNode**>(&buckets_[hash_(key) % buckets_.size()]);
    THashNode** p = root;
    while (*p) {
        const int c = compare_(key, (*p)->Str);
        if (c == 0) return p;
        p = c < 0 ? &(*p)->Left : &(*p)->Right;
    }
    return p;
}

Status THashList::Add(const QString& key, std::unique_ptr<TTag> day) {
    const std::size_t b = hash_(key) % buckets_.size();
    THashNode** p = slot(key);
    if (*p) return Error{QStringLiteral("Duplicate hash list entry: %1").arg(key)};
    // Must run before the node is linked: for an empty bucket p is the bucket itself, and Clear
    // would skip an unlisted bucket.
    if (!buckets_[b]) used_.push_back(static_cast<int>(b));
    *p = new THashNode{key, std::move(day), nullptr, nullptr};
    ++count_;
    return {};
}

bool THashList::Has(const QString& key) const { return *slot(key) != nullptr; }

TTag* THashList::Find(const QString& key) const {
    THashNode* n = *slot(key);
    return n ? n->Ptr.get() : nullptr;
}

void THashList::Clear() {
    std::vector<THashNode*> stack;
    for (int b : used_) {
        if (buckets_[static_cast<std::size_t>(b)]) stack.push_back(buckets_[static_cast<std::size_t>(b)]);
        buckets_[static_cast<std::size_t>(b)] = nullptr;
        // An explicit stack, since ascending keys make a tree as deep as its node count and
        // recursion could exhaust the call stack.
        while (!stack.empty()) {
            THashNode* n = stack.back();
            stack.pop_back();
            if (n->Left) stack.push_back(n->Left);
            if (n->Right) stack.push_back(n->Right);
            delete n;
        }
    }
    used_.clear();
    count_ = 0;
}

} // namespace zf
