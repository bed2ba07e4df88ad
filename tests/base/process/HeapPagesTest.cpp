#include "base/process/cuHeapPages.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The share of the pages wholly inside the ABytes from AData that are
// present.
double PresentShare(const void *AData, size_t ABytes)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(AData) + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(AData) + ABytes) / page * page;
    if (to <= from)
        return 1;
    std::vector<unsigned char> present((to - from) / page);
    if (mincore(reinterpret_cast<void *>(from), to - from, present.data()) != 0)
        return -1;
    size_t count = 0;
    for (const unsigned char p : present)
        count += p & 1;
    return double(count) / double(present.size());
}

// A block of the heap written, freed between blocks still held and given
// back to the system (as the load does once its blocks are decoded): its
// pages are gone, and whoever takes the room next faults them in again.
struct TGivenBackRoom {
    static constexpr size_t Bytes = size_t(6) << 20;
    void *Before = std::malloc(64);
    void *Room = std::malloc(Bytes);
    void *After = nullptr;

    TGivenBackRoom()
    {
        std::memset(Room, 1, Bytes);
        After = std::malloc(64); // the room is not the top of the heap
        std::free(Room);
        malloc_trim(0);
    }
    ~TGivenBackRoom()
    {
        std::free(Before);
        std::free(After);
    }
};

} // namespace

// Code of another library about to take a large block in the middle of an
// event (a view's list of 300,000 rows) gets its room with the pages present:
// readied, the next block of that size is the room given back before, and
// no page of what it writes faults in one by one.
TEST(HeapPages, TheRoomReadiedForABlockHasItsWrittenPagesPresent)
{
    // The heap as the program's engine sets it: blocks below 32 MiB on it.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    StartHeapOnHugePages();
    {
        // Without readying: the room comes back without its pages (else the
        // case shows nothing on this system).
        TGivenBackRoom given;
        void *block = std::malloc(TGivenBackRoom::Bytes);
        ASSERT_NE(block, nullptr);
        const double share = PresentShare(block, TGivenBackRoom::Bytes);
        std::free(block);
        if (share > 0.5)
            GTEST_SKIP() << "the allocator keeps the pages it frees here";
    }
    TGivenBackRoom given;
    const size_t written = TGivenBackRoom::Bytes - (size_t(1) << 20);
    ReadyHeapFor(TGivenBackRoom::Bytes, written);
    void *block = std::malloc(TGivenBackRoom::Bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(PresentShare(block, written), 0.99);
    std::free(block);
}

#endif
