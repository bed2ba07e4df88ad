#include "memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// What requests have asked for and not given back: counted against the
// limit until the address space shows it.
std::atomic<qint64> gClaimed{0};
// What is kept free beneath the limit for what nobody asks for (the
// libraries' own small allocations, the main thread).
constexpr qint64 kMargin = 4 << 20;

// The limit of the address space; -1 when there is none.
qint64 AddressSpaceLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 62));
}

// The address space in use, from /proc without allocating; -1 when it
// cannot be read.
qint64 AddressSpaceUsed()
{
    const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[128];
    const ssize_t n = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (n <= 0)
        return -1;
    qint64 pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + (text[i] - '0');
    return pages * ::sysconf(_SC_PAGESIZE);
}

// The room left beneath the limit; -1 when there is no limit.
qint64 Room()
{
    const qint64 limit = AddressSpaceLimit();
    if (limit < 0)
        return -1;
    const qint64 used = AddressSpaceUsed();
    if (used < 0)
        return 0;
    return limit - used - gClaimed.load();
}

} // namespace

void SetUpServerMemory()
{
    if (!std::getenv("MALLOC_ARENA_MAX"))
        ::mallopt(M_ARENA_MAX, 2);
}

qint64 ConnectionsThatFit()
{
    const qint64 limit = AddressSpaceLimit();
    const qint64 room = Room();
    if (room < 0)
        return -1;
    // A reserve for the heaps' own reservations and what is never asked
    // for: an eighth of the limit, at least 16 MiB.
    const qint64 reserve = std::max<qint64>(limit / 8, qint64(16) << 20);
    return std::max<qint64>(0, (room - reserve) / kConnectionBytes);
}

bool MemoryFits(qint64 ABytes)
{
    const qint64 room = Room();
    return room < 0 || ABytes + kMargin <= room;
}

void MemoryClaim::Take(qint64 ABytes)
{
    FUsed += ABytes;
    const qint64 counted = std::max<qint64>(0, FUsed - kRequestFreeBytes);
    const qint64 more = counted - FTaken;
    if (more <= 0)
        return;
    if (!MemoryFits(more))
        throw std::bad_alloc();
    gClaimed += more;
    FTaken = counted;
}

void MemoryClaim::Reset()
{
    gClaimed -= FTaken;
    FTaken = 0;
    FUsed = 0;
}
