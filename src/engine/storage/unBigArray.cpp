#include "engine/storage/unBigArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
constexpr size_t BigPageSize = 4096;
constexpr size_t BigHugePageSize = size_t(2) << 20;

size_t BigRoundUp(size_t ABytes, size_t AUnit)
{
    return (ABytes + AUnit - 1) / AUnit * AUnit;
}

// A mapping of ALength bytes (a multiple of the page size) starting on a
// huge-page boundary, marked for huge pages.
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
    void *data = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(data, ALength, MADV_HUGEPAGE);
#endif
    return data;
}
} // namespace

void *BigMemory::Allocate(size_t ABytes, size_t AMapFrom, size_t &ACapacity, bool &AMapped)
{
    AMapped = ABytes >= AMapFrom;
    if (AMapped) {
        ACapacity = BigRoundUp(ABytes, BigHugePageSize);
        return BigMapAligned(ACapacity);
    }
    ACapacity = qMax(ABytes, size_t(16));
    void *data = std::malloc(ACapacity);
    if (!data)
        throw std::bad_alloc();
    return data;
}

void *BigMemory::Grow(void *AData, size_t AUsed, size_t ABytes, size_t AMapFrom,
                      size_t &ACapacity, bool &AMapped)
{
    if (!AMapped && ABytes < AMapFrom) {
        void *data = std::realloc(AData, ABytes);
        if (!data)
            throw std::bad_alloc();
        ACapacity = ABytes;
        return data;
    }
    const size_t length = BigRoundUp(ABytes, BigHugePageSize);
    if (!AMapped) {
        void *data = BigMapAligned(length);
        std::memcpy(data, AData, qMin(AUsed, ACapacity));
        std::free(AData);
        ACapacity = length;
        AMapped = true;
        return data;
    }
    // Grown in place when the addresses after it are free, else its pages
    // move to a new aligned place.
    void *data = mremap(AData, ACapacity, length, 0);
    if (data == MAP_FAILED) {
        void *target = BigMapAligned(length);
        data = mremap(AData, ACapacity, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (data == MAP_FAILED) {
            munmap(target, length);
            throw std::bad_alloc();
        }
    }
#ifdef MADV_HUGEPAGE
    madvise(data, length, MADV_HUGEPAGE);
#endif
    ACapacity = length;
    return data;
}

void BigMemory::Trim(void *AData, size_t AUsed, size_t &ACapacity)
{
    const size_t length = qMax(BigRoundUp(AUsed, BigPageSize), BigPageSize);
    if (length >= ACapacity)
        return;
    // Shrinking in place never moves; the pages after the new end (also
    // those of a huge page cut in two) go back to the system.
    if (mremap(AData, ACapacity, length, 0) != MAP_FAILED)
        ACapacity = length;
}

void BigMemory::Free(void *AData, size_t ACapacity, bool AMapped)
{
    if (AMapped)
        munmap(AData, ACapacity);
    else
        std::free(AData);
}
