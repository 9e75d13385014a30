#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>

namespace zf::platform {

void useHugePagesForHeap() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHuge = 2u << 20;
    constexpr std::size_t kReserve = 64u << 20;
    // Large blocks from the heap instead of separate mappings, and the heap kept once grown, so that the
    // advised range is the one that serves them.
    mallopt(M_MMAP_THRESHOLD, 128 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, static_cast<int>(kReserve));
    // Grow the heap once by the reserve (untouched, so it costs no memory yet), advise it, and give the
    // block back to the allocator, which keeps it.
    void* block = std::malloc(kReserve);
    if (!block) return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t alignedStart = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t alignedEnd = (start + kReserve) & ~(kHuge - 1);
    if (alignedEnd > alignedStart)
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the advice takes the block's huge-page-aligned middle.
        (void)madvise(reinterpret_cast<void*>(alignedStart), alignedEnd - alignedStart, MADV_HUGEPAGE);
    std::free(block);
#endif
}

} // namespace zf::platform
