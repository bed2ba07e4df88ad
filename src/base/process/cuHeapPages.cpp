#include "base/process/cuHeapPages.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
constexpr std::uintptr_t HeapPageSize = 4096;
// The room made at the start, kept by a block at its end: what the program
// gives back to the system (malloc_trim) then never shrinks the heap below
// it, so that it stays marked (a heap grown again would not be).
constexpr std::uintptr_t HeapRoom = std::uintptr_t(96) << 20;
// How much more than it needs the heap takes each time it grows beyond the
// room (addresses only: a page costs memory once written).
constexpr int HeapGrowthPad = 32 << 20;
// The pieces the room is taken in: below the size the allocator maps on its
// own (a block of 32 MiB or more).
constexpr size_t HeapRoomPiece = size_t(24) << 20;
constexpr size_t HeapPinSize = size_t(96) << 10;
// The first block of the room: larger than the free pieces a heap holds at
// the start, so that the heap grows for it.
constexpr size_t HeapFirstBlock = size_t(1) << 20;
constexpr size_t HugePageBytes = size_t(2) << 20;
// The size from which a block has a mapping of its own (the threshold the
// engine's heap settings give the allocator).
constexpr size_t MappedBlockFrom = size_t(32) << 20;

// The heap's break when the marking started, and as far as it is marked.
std::atomic<std::uintptr_t> gHeapMarkedFrom{0};
std::atomic<std::uintptr_t> gHeapMarkedTo{0};

std::uintptr_t HeapBreak()
{
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

std::uintptr_t Address(const void *AData)
{
    return reinterpret_cast<std::uintptr_t>(AData);
}

// Takes the heap's free top from AFrom to AEnd in pieces and holds its end
// by a block kept for good; the pieces are given back below it.
void HoldHeapRoom(std::uintptr_t AFrom, std::uintptr_t AEnd)
{
    void *pieces[8] = {};
    int count = 0;
    std::uintptr_t last = AFrom;
    while (count < 8) {
        const std::uintptr_t left = AEnd > last ? AEnd - last : 0;
        if (left < 2 * HeapPinSize)
            break;
        const size_t want = std::min<size_t>(left - 2 * HeapPinSize, HeapRoomPiece);
        void *piece = std::malloc(want);
        if (!piece)
            break;
        pieces[count++] = piece;
        if (HeapBreak() != AEnd || Address(piece) < last)
            break; // the heap went its own way: nothing more is taken
        last = Address(piece) + want;
    }
    void *pin = HeapBreak() == AEnd ? std::malloc(HeapPinSize) : nullptr;
    if (pin && (Address(pin) < last || HeapBreak() != AEnd)) {
        std::free(pin);
        pin = nullptr;
    }
    for (int i = 0; i < count; ++i)
        std::free(pieces[i]);
    // (The pin stays for the process's life.)
}
#endif
} // namespace

void StartHeapOnHugePages()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    if (gHeapMarkedFrom.load(std::memory_order_relaxed) != 0)
        return;
    const std::uintptr_t from = HeapBreak();
    if (from == std::uintptr_t(-1) || from == 0)
        return;
    // The room: the heap grows by it at the next block taken.
    if (mallopt(M_TOP_PAD, int(HeapRoom)) != 1)
        return;
    void *first = std::malloc(HeapFirstBlock);
    mallopt(M_TOP_PAD, HeapGrowthPad);
    const std::uintptr_t end = HeapBreak();
    if (first && end > from + HeapRoom / 2)
        HoldHeapRoom(Address(first) + HeapFirstBlock, end);
    std::free(first);
    const std::uintptr_t start = (from + HeapPageSize - 1) & ~(HeapPageSize - 1);
    gHeapMarkedFrom.store(start, std::memory_order_relaxed);
    gHeapMarkedTo.store(start, std::memory_order_relaxed);
    KeepHeapOnHugePages();
#endif
}

void KeepHeapOnHugePages()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    const std::uintptr_t from = gHeapMarkedFrom.load(std::memory_order_relaxed);
    if (from == 0)
        return;
    const std::uintptr_t end = HeapBreak() & ~(HeapPageSize - 1);
    if (end == gHeapMarkedTo.load(std::memory_order_relaxed) ||
        end == (std::uintptr_t(-1) & ~(HeapPageSize - 1)))
        return;
    // The whole part from the start is marked again: the system joins it
    // into one area with what is marked already.
    if (end > from)
        madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE);
    gHeapMarkedTo.store(end, std::memory_order_relaxed);
#endif
}

void ReadyHeapFor(size_t ABytes, size_t AWritten)
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // Below a huge page the faults are few; from the allocator's own
    // mapping size on the block has a mapping of its own.
    if (gHeapMarkedFrom.load(std::memory_order_relaxed) == 0 || ABytes < HugePageBytes ||
        ABytes >= MappedBlockFrom)
        return;
    // Taken and given back at once: the allocator hands the same room (the
    // best fit among its free blocks, or the top of the heap) to the next
    // request of that size.
    void *room = std::malloc(ABytes);
    if (!room)
        return;
    // The heap grown for it is marked; pages given back inside it earlier
    // (malloc_trim), which would come one fault at a time, are made present
    // in one call, as far as the block will be written.
    KeepHeapOnHugePages();
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t from = (Address(room) + HeapPageSize - 1) & ~(HeapPageSize - 1);
    const std::uintptr_t to = (Address(room) + std::min(AWritten, ABytes)) & ~(HeapPageSize - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#endif
    std::free(room);
#else
    (void)ABytes;
    (void)AWritten;
#endif
}
