#include "engine/storage/unBigArray.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace
{
thread_local int BigFillScopes = 0;
thread_local int BigFewValuesScopes = 0;

// The heap's thresholds for the whole process, set once here, where every
// program holding columns passes. glibc raises its threshold for blocks
// of their own mapping to 32 MiB, and that for giving memory back to twice
// as much, only after it has freed one such block; until then every large
// buffer made again and again (a transaction's text, a table's changes) is
// a fresh mapping, each of its pages faulted in anew. Set from the start,
// the heap reuses them.
struct TBigHeapSettings {
    TBigHeapSettings()
    {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    }
} BigHeapSettings;
constexpr size_t BigPageSize = 4096;
constexpr size_t BigHugePageSize = size_t(2) << 20;

size_t BigRoundUp(size_t ABytes, size_t AUnit)
{
    return (ABytes + AUnit - 1) / AUnit * AUnit;
}

// Huge pages, or small pages only (also where the system would otherwise
// give huge pages to every mapping: a column grown by appends keeps its
// spare room free).
void BigMarkPages(void *AData, size_t ALength, bool AHuge)
{
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    madvise(AData, ALength, AHuge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
    Q_UNUSED(AData);
    Q_UNUSED(ALength);
    Q_UNUSED(AHuge);
#endif
}

// Where the elements of a mapping grown by appends start within its first
// page. Arrays that all begin on a page boundary and are written at the
// same index (the columns of a table, record after record) fall into the
// same cache sets and evict each other; staggered by cache lines they do
// not. The offset is the address's place in its page: mappings start on a
// page boundary.
size_t BigNextColour()
{
    static std::atomic<unsigned> next{0};
    return size_t(next.fetch_add(1, std::memory_order_relaxed) * 7u % 64u) * 64u;
}

size_t BigColourOf(const void *AData)
{
    return reinterpret_cast<std::uintptr_t>(AData) & (BigPageSize - 1);
}

// Makes the pages present in one call rather than a fault each, about half
// the cost (where the system cannot, they come on first touch as usual).
void BigMakePresent(void *AData, size_t ALength)
{
#ifdef MADV_POPULATE_WRITE
    madvise(AData, ALength, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(AData);
    Q_UNUSED(ALength);
#endif
}

// A mapping of ALength bytes (a multiple of the page size) starting on a
// huge-page boundary.
void *BigMapAligned(size_t ALength)
{
    const size_t reserve = ALength + BigHugePageSize;
    void *raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = BigRoundUp(start, BigHugePageSize);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + reserve, used = aligned + ALength;
    if (end > used)
        munmap(reinterpret_cast<void *>(used), end - used);
    return reinterpret_cast<void *>(aligned);
}
// The pages the columns a load sizes to be filled are carved from: one
// mapping marked for huge pages, handed out in page-sized pieces one after
// another to every thread. A column of 100,000 records (400-800 KiB) with
// a mapping of its own took a page fault (or a call making it present) per
// 4 KiB page, and a column of a million records one huge page cut in two
// when the load gave back the room after its elements: on a virtual
// machine each 4 KiB page then costs tens of microseconds when first
// touched, and a load of 100,000 records touched some 3,500 of them. Here
// the columns of a load share huge pages, each sized exactly, so that
// nothing is cut back. A piece is an ordinary part of a mapping: it is
// given back (munmap), shrunk and moved like a mapping of its own, and
// never grows in place into the pieces after it (the system grows a
// mapping only at its end).
struct TBigFillArena {
    std::mutex Lock;
    char *Next = nullptr;
    char *End = nullptr;
};
// Addresses only: a page costs memory once written.
constexpr size_t BigFillArenaSize = size_t(64) << 20;

void *BigCarveFilled(size_t ALength)
{
    static TBigFillArena arena;
    std::lock_guard<std::mutex> guard(arena.Lock);
    if (size_t(arena.End - arena.Next) < ALength) {
        // The old mapping's whole huge pages after its last piece were never
        // touched: they go back.
        if (arena.Next) {
            char *const from = reinterpret_cast<char *>(
                BigRoundUp(reinterpret_cast<std::uintptr_t>(arena.Next), BigHugePageSize));
            if (from < arena.End)
                munmap(from, size_t(arena.End - from));
        }
        const size_t length = qMax(BigFillArenaSize, BigRoundUp(ALength, BigHugePageSize));
        char *const base = static_cast<char *>(BigMapAligned(length));
        BigMarkPages(base, length, true);
        arena.Next = base;
        arena.End = base + length;
    }
    char *const data = arena.Next;
    arena.Next += ALength;
    return data;
}
} // namespace

// The size from which an array of that kind has a mapping of its own. A
// column appended to while a load fills it has one from its first bytes:
// on the heap, it was copied at every step up to ColumnMapFrom and then
// once more into a mapping, whose pages faulted in one by one; a mapping
// grows without copying and has its pages made present a step ahead.
size_t BigMapFromOf(BigMemory::TKind AKind)
{
    const bool appended = AKind.MapFrom == BigMemory::ColumnMapFrom && !AKind.Huge &&
                          !AKind.Present && BigMemory::Filling();
    return appended ? 0 : AKind.MapFrom;
}

void *BigMemory::Allocate(size_t ABytes, TKind AKind, size_t &ACapacity, bool &AMapped)
{
    AMapped = ABytes >= BigMapFromOf(AKind);
    if (!AMapped) {
        ACapacity = qMax(ABytes, size_t(16));
        void *data = std::malloc(ACapacity);
        if (!data)
            throw std::bad_alloc();
        return data;
    }
    if (AKind.Present) {
        // Sized to be filled by a load: exactly its pages, carved from huge
        // pages shared with the other columns the load fills. A piece of a
        // huge page or less is made present at once; a larger one (a column
        // sized at a load's first file for all its files) takes its huge
        // pages one by one as the load fills it, so that they come while
        // the files already stored give theirs back.
        ACapacity = BigRoundUp(ABytes, BigPageSize);
        void *data = BigCarveFilled(ACapacity);
        if (ACapacity <= BigHugePageSize)
            BigMakePresent(data, ACapacity);
        return data;
    }
    // Whole huge pages of addresses, the elements staggered within the
    // first page unless marked for huge pages.
    const size_t colour = AKind.Huge ? 0 : BigNextColour();
    const size_t length = BigRoundUp(ABytes + colour, BigHugePageSize);
    char *base = static_cast<char *>(BigMapAligned(length));
    BigMarkPages(base, length, AKind.Huge);
    ACapacity = length - colour;
    return base + colour;
}

void *BigMemory::Grow(void *AData, size_t AUsed, size_t ABytes, TKind AKind, size_t &ACapacity,
                      bool &AMapped)
{
    if (!AMapped && ABytes < BigMapFromOf(AKind)) {
        void *data = std::realloc(AData, ABytes);
        if (!data)
            throw std::bad_alloc();
        ACapacity = ABytes;
        return data;
    }
    if (!AMapped) {
        size_t length = 0;
        void *data = Allocate(ABytes, AKind, length, AMapped);
        // Every copied page is written: made present in one call rather
        // than a fault each.
        const size_t used = qMin(AUsed, ACapacity);
        MakePresent(data, 0, used);
        std::memcpy(data, AData, used);
        std::free(AData);
        ACapacity = length;
        return data;
    }
    if (AKind.Present) {
        // Grown to be filled: copied into carved pages (a copy costs less
        // than pages moved out of a huge page, each made present anew).
        size_t length = 0;
        void *data = Allocate(ABytes, AKind, length, AMapped);
        std::memcpy(data, AData, qMin(AUsed, ACapacity));
        Free(AData, ACapacity, true);
        ACapacity = length;
        return data;
    }
    const size_t colour = BigColourOf(AData);
    char *const old = static_cast<char *>(AData) - colour;
    const size_t oldLength = ACapacity + colour;
    // Whole huge pages of addresses: appends then move nothing and call the
    // system once every 2 MiB, each page costing memory only once written.
    const size_t length = BigRoundUp(ABytes + colour, BigHugePageSize);
    // Grown in place when the addresses after it are free (never into the
    // rest of a shared mapping: the system grows only a mapping's end),
    // else its pages move to a new place, aligned for huge pages (copied
    // only where the system cannot move them).
    void *data = mremap(old, oldLength, length, 0);
    if (data == MAP_FAILED) {
        void *target = BigMapAligned(length);
        data = mremap(old, oldLength, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (data == MAP_FAILED) {
            std::memcpy(static_cast<char *>(target) + colour, AData, qMin(AUsed, ACapacity));
            munmap(old, oldLength);
            data = target;
        }
    }
    if (AKind.Huge) {
        // Growing to be filled: huge pages from here on (the whole mapping
        // is marked, never a part of it, which would split it in two).
        // Growing by appends keeps the pages as they are.
        BigMarkPages(data, length, true);
    }
    ACapacity = length - colour;
    return static_cast<char *>(data) + colour;
}

void *BigMemory::MoveToHugePages(void *AData, size_t AUsed, size_t ABytes, size_t &ACapacity)
{
    const size_t length = BigRoundUp(ABytes, BigHugePageSize);
    char *data = static_cast<char *>(BigMapAligned(length));
    BigMarkPages(data, length, true);
    std::memcpy(data, AData, AUsed);
    Free(AData, ACapacity, true);
    ACapacity = length;
    return data;
}

void BigMemory::Trim(void *AData, size_t AUsed, size_t &ACapacity)
{
    const size_t colour = BigColourOf(AData);
    const size_t oldLength = ACapacity + colour;
    const size_t length = qMax(BigRoundUp(AUsed + colour, BigPageSize), BigPageSize);
    if (length >= oldLength)
        return;
    // Shrinking in place never moves; the pages after the new end (also
    // those of a huge page cut in two) go back to the system.
    if (mremap(static_cast<char *>(AData) - colour, oldLength, length, 0) != MAP_FAILED)
        ACapacity = length - colour;
}

void BigMemory::MakePresent(void *AData, size_t AFrom, size_t ATo)
{
    const auto at = reinterpret_cast<std::uintptr_t>(AData);
    const std::uintptr_t from = (at + AFrom) / BigPageSize * BigPageSize;
    const std::uintptr_t to = BigRoundUp(at + ATo, BigPageSize);
    if (to > from)
        BigMakePresent(reinterpret_cast<void *>(from), to - from);
}

void BigMemory::MakeHeapPresent(void *AData, size_t AFrom, size_t ATo)
{
    const auto at = reinterpret_cast<std::uintptr_t>(AData);
    const std::uintptr_t from = BigRoundUp(at + AFrom, BigPageSize);
    const std::uintptr_t to = (at + ATo) / BigPageSize * BigPageSize;
    if (to > from)
        BigMakePresent(reinterpret_cast<void *>(from), to - from);
}

void BigMemory::GiveBackPages(void *AData, size_t ABytes)
{
    const auto at = reinterpret_cast<std::uintptr_t>(AData);
    const std::uintptr_t from = BigRoundUp(at, BigPageSize);
    const std::uintptr_t to = (at + ABytes) / BigPageSize * BigPageSize;
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

void BigMemory::Free(void *AData, size_t ACapacity, bool AMapped)
{
    if (AMapped) {
        const size_t colour = BigColourOf(AData);
        munmap(static_cast<char *>(AData) - colour, ACapacity + colour);
    } else {
        std::free(AData);
    }
}

BigMemory::TFillScope::TFillScope()
{
    ++BigFillScopes;
}

BigMemory::TFillScope::~TFillScope()
{
    --BigFillScopes;
}

bool BigMemory::Filling()
{
    return BigFillScopes > 0;
}

BigMemory::TFewValuesScope::TFewValuesScope()
{
    ++BigFewValuesScopes;
}

BigMemory::TFewValuesScope::~TFewValuesScope()
{
    --BigFewValuesScopes;
}

bool BigMemory::FewValues()
{
    return BigFewValuesScopes > 0;
}
