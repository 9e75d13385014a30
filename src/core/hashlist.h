#pragma once
// The day index: text key -> Day, in buckets of unordered binary search trees.
#include "core/result.h"
#include "core/tag.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace zf {

using HashFunc = std::uint32_t (*)(const QString&);
using CompareFunc = int (*)(const QString&, const QString&);

// h := ror(h, 6) + (h xor c) over the UTF-16 code units, masked to 31 bits.
std::uint32_t defaultHash(const QString& key);
// Ordinal, case-sensitive comparison by code unit; a proper prefix sorts first.
int defaultCompare(const QString& a, const QString& b);

struct THashNode {
    QString Str;
    std::unique_ptr<TTag> Ptr;
    THashNode* Left = nullptr;
    THashNode* Right = nullptr;
};

class THashList {
public:
    explicit THashList(int AHashSize = 100000, HashFunc AHashFunc = nullptr,
                       CompareFunc ACompareFunc = nullptr);
    ~THashList();
    THashList(const THashList&) = delete;
    THashList& operator=(const THashList&) = delete;

    // Takes ownership of the day. Fails with "Duplicate hash list entry: <key>" when the key is present.
    Status Add(const QString& key, std::unique_ptr<TTag> day);
    bool Has(const QString& key) const;
    TTag* Find(const QString& key) const;
    void Clear();
    int Count() const { return count_; }
    int BucketCount() const { return static_cast<int>(buckets_.size()); }

private:
    THashNode** slot(const QString& key) const;

    std::vector<THashNode*> buckets_;
    std::vector<int> used_; // buckets with a root, so that clearing costs what the index holds
    HashFunc hash_;
    CompareFunc compare_;
    int count_ = 0;
};

} // namespace zf
