#include "engine/storage/unBigArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
thread_local int BigFillScopes = 0;
constexpr size_t BigPageSize = 4096;
constexpr size_t BigHugePageSize = size_t(2) << 20;

size_t BigRoundUp(size_t ABytes, size_t AUnit)
{
    return (ABytes + AUnit - 1) / AUnit * AUnit;
}

void BigMarkHuge(void *AData, size_t ALength)
{
#ifdef MADV_HUGEPAGE
    madvise(AData, ALength, MADV_HUGEPAGE);
#else
    Q_UNUSED(AData);
    Q_UNUSED(ALength);
#endif
}

// A mapping of exactly ALength bytes (a multiple of the page size).
void *BigMapExact(size_t ALength)
{
    void *data = mmap(nullptr, ALength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    return data;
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
} // namespace

void *BigMemory::Allocate(size_t ABytes, bool AHuge, size_t AMapFrom, size_t &ACapacity,
                          bool &AMapped)
{
    AMapped = ABytes >= AMapFrom;
    if (AMapped && ABytes < MapFrom) {
        // Filled at once: exactly its pages, made present in one go.
        ACapacity = BigRoundUp(ABytes, BigPageSize);
        void *data = BigMapExact(ACapacity);
        BigMakePresent(data, ACapacity);
        return data;
    }
    if (AMapped) {
        ACapacity = BigRoundUp(ABytes, BigHugePageSize);
        void *data = BigMapAligned(ACapacity);
        if (AHuge)
            BigMarkHuge(data, ACapacity);
        return data;
    }
    ACapacity = qMax(ABytes, size_t(16));
    void *data = std::malloc(ACapacity);
    if (!data)
        throw std::bad_alloc();
    return data;
}

void *BigMemory::Grow(void *AData, size_t AUsed, size_t ABytes, bool AHuge, size_t AMapFrom,
                      size_t &ACapacity, bool &AMapped)
{
    if (!AMapped && ABytes < AMapFrom) {
        void *data = std::realloc(AData, ABytes);
        if (!data)
            throw std::bad_alloc();
        ACapacity = ABytes;
        return data;
    }
    // Below the huge-page size only while filled (AMapFrom is lower then):
    // exact pages, the new ones made present at once.
    const bool exact = ABytes < MapFrom;
    const size_t length = BigRoundUp(ABytes, exact ? BigPageSize : BigHugePageSize);
    if (!AMapped) {
        void *data = exact ? BigMapExact(length) : BigMapAligned(length);
        if (exact)
            BigMakePresent(data, length);
        else if (AHuge)
            BigMarkHuge(data, length);
        std::memcpy(data, AData, qMin(AUsed, ACapacity));
        std::free(AData);
        ACapacity = length;
        AMapped = true;
        return data;
    }
    // Grown in place when the addresses after it are free, else its pages
    // move to a new place, aligned for huge pages (copied only where the
    // system cannot move them).
    void *data = mremap(AData, ACapacity, length, 0);
    if (data == MAP_FAILED && exact)
        data = mremap(AData, ACapacity, length, MREMAP_MAYMOVE);
    if (data == MAP_FAILED) {
        void *target = exact ? BigMapExact(length) : BigMapAligned(length);
        data = mremap(AData, ACapacity, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (data == MAP_FAILED) {
            std::memcpy(target, AData, qMin(AUsed, ACapacity));
            munmap(AData, ACapacity);
            data = target;
        }
    }
    if (exact) {
        if (AMapFrom < MapFrom && length > ACapacity)
            BigMakePresent(static_cast<char *>(data) + ACapacity, length - ACapacity);
    } else if (AHuge) {
        // Growing to be filled: huge pages from here on (the whole mapping
        // is marked, never a part of it, which would split it in two).
        // Growing by appends keeps the pages as they are.
        BigMarkHuge(data, length);
    }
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
