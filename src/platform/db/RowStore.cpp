#include "RecordsetPrivate.h"

#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kovra::db {

namespace {

constexpr size_t Large = size_t(2) << 20;   // a large page; blocks from here on are kept
// What the kept blocks may add up to: a run of 44,000 lines read twice over.
constexpr size_t KeptAtMost = size_t(512) << 20;

// Large blocks let go of, oldest first, for the next sets to lie in. Memory
// given back to the system and asked for again is touched anew, page after
// page (a third of the time of reading a run's lines into it); kept, it is
// written again only. Never destroyed: a set may be let go of after the
// program's statics are.
struct Kept {
    std::mutex lock;
    std::vector<std::pair<void *, size_t>> blocks;
    size_t bytes = 0;
};
Kept &kept()
{
    static Kept *k = new Kept;
    return *k;
}

} // namespace

RowStore::Block RowStore::room(size_t n)
{
    const size_t bytes = std::max<size_t>(n, 1) * sizeof(kovra::Value);
    if (bytes < Large) {
        void *p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
        return Block(static_cast<kovra::Value *>(p), FreeValues{bytes});
    }
    const size_t whole = (bytes + Large - 1) / Large * Large;
    {
        // The smallest kept block that holds it, if not more than twice as large.
        Kept &k = kept();
        const std::lock_guard<std::mutex> g(k.lock);
        size_t best = k.blocks.size();
        for (size_t i = 0; i < k.blocks.size(); ++i) {
            const size_t b = k.blocks[i].second;
            if (b >= whole && b <= 2 * whole && (best == k.blocks.size() || b < k.blocks[best].second))
                best = i;
        }
        if (best < k.blocks.size()) {
            const auto [p, b] = k.blocks[best];
            k.blocks.erase(k.blocks.begin() + std::ptrdiff_t(best));
            k.bytes -= b;
            return Block(static_cast<kovra::Value *>(p), FreeValues{b});
        }
    }
    void *p = std::aligned_alloc(Large, whole);
    if (!p)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // A hint: where the system gives no large pages the block stays in
    // small ones and works the same.
    ::madvise(p, whole, MADV_HUGEPAGE);
#endif
    return Block(static_cast<kovra::Value *>(p), FreeValues{whole});
}

void RowStore::giveRoom(kovra::Value *p, size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes < Large || bytes > KeptAtMost) {
        std::free(p);
        return;
    }
    Kept &k = kept();
    const std::lock_guard<std::mutex> g(k.lock);
    try {
        k.blocks.emplace_back(p, bytes);
        k.bytes += bytes;
    } catch (...) {
        std::free(p);
        return;
    }
    size_t oldest = 0;
    while (k.bytes > KeptAtMost && oldest < k.blocks.size()) {
        k.bytes -= k.blocks[oldest].second;
        std::free(k.blocks[oldest].first);
        ++oldest;
    }
    k.blocks.erase(k.blocks.begin(), k.blocks.begin() + std::ptrdiff_t(oldest));
}

} // namespace kovra::db
