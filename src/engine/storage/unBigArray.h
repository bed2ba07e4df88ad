#pragma once
// Arrays for the large columns and buffers of the engine. A column from
// 64 KiB on, and any array from 1 MiB on, has a memory mapping of its own;
// smaller ones live on the ordinary heap. A mapping grows by moving its
// pages (mremap), never its bytes, and holds whole huge pages of addresses,
// so that a column growing record by record (transactions applied at
// opening) calls the system once every 2 MiB: on the heap, realloc copied
// it again and again into fresh pages that faulted once more. A page costs
// memory only once written; a freed mapping goes straight back to the
// system. While a load fills its arrays (TFillScope), one sized to be
// filled has exactly its pages, made present in one call, carved from huge
// pages that the columns of loads share: on a virtual machine a 4 KiB page
// costs tens of microseconds when first touched (a fault each costs about
// twice as much again), and a huge page cut back to the array's size costs
// as much again, page by page, when its pages are next touched.
//
// A 4 KiB page costs about as much to make present as a quarter of one of
// 2 MiB (microseconds; on a virtual machine tens of them), so an array given
// a size to be filled (Reserve, Resize, a large GrowBy: a load), and a
// buffer that is filled again and again while blocks are decoded or written,
// are marked for transparent huge pages: a column of a million records costs
// a few page faults rather than thousands. Trim then gives back what lies
// after the elements. A column that grows a little at a time (records
// appended one by one) keeps small pages, so that its spare room costs no
// memory.
//
// Only for trivially copyable element types. Elements made by Resize,
// Insert and Append are zero; ResizeForWriting leaves them undefined.
#include <QtGlobal>

#include <cstring>
#include <type_traits>
#include <utility>

// The memory under TBigArray, in bytes.
namespace BigMemory
{
// The size from which an array has a mapping of its own, 2 MiB aligned.
constexpr size_t MapFrom = size_t(1) << 20;
// The same for a column (one sized to be filled while a TFillScope lives
// on its thread has exactly its pages, carved from shared huge pages and
// made present at once).
constexpr size_t ColumnMapFrom = size_t(64) << 10;
// What an array is for: a column, or a buffer that lives only while blocks
// are decoded or written.
enum TUse { Column, Buffer };
// How memory is to be had: a mapping of its own (zero-filled) from MapFrom
// bytes on, marked for huge pages when Huge, else kept to small pages; when
// Present, exactly its pages (zero-filled), carved from huge pages shared
// with other such arrays and made present at once.
struct TKind {
    size_t MapFrom;
    bool Huge;
    bool Present;
};
// Memory of at least ABytes, a mapping as AMapped tells; ACapacity is its
// size.
void *Allocate(size_t ABytes, TKind AKind, size_t &ACapacity, bool &AMapped);
// Grows memory holding AUsed bytes to at least ABytes; the bytes after
// AUsed are undefined.
void *Grow(void *AData, size_t AUsed, size_t ABytes, TKind AKind, size_t &ACapacity,
           bool &AMapped);
void Free(void *AData, size_t ACapacity, bool AMapped);
// Moves the AUsed bytes of a mapping into a new one of at least ABytes,
// marked for huge pages from its first byte; the old mapping goes back.
void *MoveToHugePages(void *AData, size_t AUsed, size_t ABytes, size_t &ACapacity);
// Shrinks a mapping to the pages AUsed bytes need.
void Trim(void *AData, size_t AUsed, size_t &ACapacity);
// Makes the pages of a mapping from byte AFrom to byte ATo present in one
// call rather than a fault each.
void MakePresent(void *AData, size_t AFrom, size_t ATo);
// The same for heap memory: only the pages wholly inside the bytes.
void MakeHeapPresent(void *AData, size_t AFrom, size_t ATo);
// Gives back to the system the pages wholly inside the ABytes bytes from
// AData, which stay the caller's and read as zero from then on: bytes read
// once and not needed again (a file's block decoded), while the bytes
// around them are still wanted.
void GiveBackPages(void *AData, size_t ABytes);

// What a passing buffer keeps of its pages between blocks
// (TBigArray::GiveBackAfter): one huge page, the room the usual blocks of a
// load or save need. A buffer that took more for a larger block (a file's
// identifiers, its longest texts) gives the rest back after it, so that the
// workers' buffers do not each keep the largest block's pages to the end.
constexpr size_t KeptBufferBytes = size_t(2) << 20;

// While one lives on a thread, the column arrays that thread sizes to be
// filled (Reserve, Resize, a large GrowBy) below MapFrom have their pages
// made present at once: a load, which knows its sizes. Those it appends to
// have them made present a step ahead of the appends, and take huge pages
// from MapFrom on: the load trims them when done. Scopes nest.
class TFillScope
{
public:
    TFillScope();
    ~TFillScope();
    TFillScope(const TFillScope &) = delete;
    TFillScope &operator=(const TFillScope &) = delete;
};
// Whether a TFillScope lives on this thread.
bool Filling();

// While one lives on a thread, a large lazy column's list made for one value
// keeps small pages while few of its places are written (TLazyList::Make):
// records applied to a table loaded with its columns still in their files
// (the login's entry in the log), records decoded one by one for a screen.
// Elsewhere (a report's rows filled record by record) such a list is made
// whole at once. Scopes nest.
class TFewValuesScope
{
public:
    TFewValuesScope();
    ~TFewValuesScope();
    TFewValuesScope(const TFewValuesScope &) = delete;
    TFewValuesScope &operator=(const TFewValuesScope &) = delete;
};
// Whether a TFewValuesScope lives on this thread.
bool FewValues();
} // namespace BigMemory

template <class T> class TBigArray
{
    static_assert(std::is_trivially_copyable_v<T>, "TBigArray holds plain values only");

public:
    TBigArray() = default;
    explicit TBigArray(BigMemory::TUse AUse) : FUse(AUse) {}
    ~TBigArray() { Free(); }
    TBigArray(const TBigArray &) = delete;
    TBigArray &operator=(const TBigArray &) = delete;
    TBigArray(TBigArray &&AOther) noexcept { Swap(AOther); }
    TBigArray &operator=(TBigArray &&AOther) noexcept
    {
        if (this != &AOther) {
            Free();
            Swap(AOther);
        }
        return *this;
    }

    qsizetype Count() const { return FCount; }
    bool IsEmpty() const { return FCount == 0; }
    qsizetype Capacity() const { return qsizetype(FCapacity / sizeof(T)); }
    T *Data() { return FData; }
    const T *Data() const { return FData; }
    T &operator[](qsizetype AIndex) { return FData[AIndex]; }
    const T &operator[](qsizetype AIndex) const { return FData[AIndex]; }
    T *begin() { return FData; }
    T *end() { return FData + FCount; }
    const T *begin() const { return FData; }
    const T *end() const { return FData + FCount; }
    T &Last() { return FData[FCount - 1]; }

    // Room for ACount elements without moving.
    void Reserve(qsizetype ACount)
    {
        if (size_t(ACount) * sizeof(T) > FCapacity)
            GrowTo(size_t(ACount) * sizeof(T), true);
    }
    // New elements are zero.
    void Resize(qsizetype ACount) { ResizeOn(ACount, true); }
    // Resize for an array where few elements will be written (a list of
    // defaults given one value): a mapping of its own keeps small pages.
    void ResizeOnSmallPages(qsizetype ACount) { ResizeOn(ACount, false); }
    // New elements are undefined: the caller writes every one.
    void ResizeForWriting(qsizetype ACount)
    {
        Reserve(ACount);
        FCount = ACount;
        Written();
    }
    // The same when what the array held is not wanted (a buffer refilled
    // from its start): on the heap, growing drops the old elements rather
    // than copying them, and the new room has its pages made present in one
    // call rather than a fault each (the pages the copy touched first).
    void ResizeAnew(qsizetype ACount)
    {
        const bool anew = size_t(ACount) * sizeof(T) > FCapacity && !FMapped;
        if (anew)
            Free();
        ResizeForWriting(ACount);
        if (anew && !FMapped && FCapacity >= BufferPresentFrom)
            BigMemory::MakeHeapPresent(FData, 0, FCapacity);
    }
    // Grows by a quarter at the least when it must move, so that appending
    // one at a time stays cheap.
    void GrowBy(qsizetype ACount)
    {
        const qsizetype count = FCount + ACount;
        if (size_t(count) * sizeof(T) > FReady)
            GrowFor(count);
        Resize(count);
    }
    // GrowBy(1) for a record appended to a column: where the room is ready,
    // without a call (nor the registers a call costs its caller).
    void GrowByOne()
    {
        const size_t end = size_t(FCount + 1) * sizeof(T);
        if (Q_UNLIKELY(end > FReady)) {
            GrowByOutOfLine(1);
            return;
        }
        if (FDirty > end - sizeof(T))
            std::memset(static_cast<void *>(FData + FCount), 0, sizeof(T));
        ++FCount;
        FDirty = qMax(FDirty, end);
    }
    // GrowBy where it is rare: a call rather than its body inlined.
    Q_NEVER_INLINE void GrowByOutOfLine(qsizetype ACount) { GrowBy(ACount); }
    void Append(const T &AValue)
    {
        if (size_t(FCount + 1) * sizeof(T) > FReady)
            GrowFor(FCount + 1);
        FData[FCount++] = AValue;
        Written();
    }
    void Append(const T *AValues, qsizetype ACount)
    {
        if (size_t(FCount + ACount) * sizeof(T) > FReady)
            GrowFor(FCount + ACount);
        if (ACount > 0)
            std::memcpy(FData + FCount, AValues, size_t(ACount) * sizeof(T));
        FCount += ACount;
        Written();
    }
    // ACount zero elements at AIndex.
    void Insert(qsizetype AIndex, qsizetype ACount)
    {
        const qsizetype old = FCount;
        GrowBy(ACount);
        std::memmove(FData + AIndex + ACount, FData + AIndex, size_t(old - AIndex) * sizeof(T));
        std::memset(static_cast<void *>(FData + AIndex), 0, size_t(ACount) * sizeof(T));
    }
    void Erase(qsizetype AIndex, qsizetype ACount)
    {
        std::memmove(FData + AIndex, FData + AIndex + ACount,
                     size_t(FCount - AIndex - ACount) * sizeof(T));
        FCount -= ACount;
    }
    void Fill(const T &AValue)
    {
        for (qsizetype i = 0; i < FCount; ++i)
            FData[i] = AValue;
    }
    // Gives back the memory after the elements (of a mapping: whole pages).
    void Trim()
    {
        if (FMapped) {
            BigMemory::Trim(FData, size_t(FCount) * sizeof(T), FCapacity);
            FDirty = qMin(FDirty, FCapacity);
            FReady = FCapacity;
            FHuge = false;
        }
    }
    // Gives back the pages of a mapping after its first ABytes (rounded up
    // to whole huge pages), keeping its addresses and capacity: the elements
    // there read as zero from then on. For a buffer refilled from its start
    // that held a larger block than it is kept for.
    void GiveBackAfter(size_t ABytes)
    {
        if (!FMapped)
            return;
        const size_t colour = size_t(reinterpret_cast<quintptr>(FData) & (BigPageSize - 1));
        const size_t keep = (colour + ABytes + BigHugePageSize - 1) / BigHugePageSize *
                                BigHugePageSize -
                            colour;
        if (FDirty <= keep)
            return;
        // To the mapping's end, not only to the last byte written: a huge
        // page is present whole once any byte of it was written.
        if (FCapacity > keep)
            BigMemory::GiveBackPages(reinterpret_cast<char *>(FData) + keep, FCapacity - keep);
        FDirty = qMin(FDirty, keep);
    }
    // Gives the memory back.
    void Free()
    {
        if (FData)
            BigMemory::Free(FData, FCapacity, FMapped);
        FData = nullptr;
        FCount = 0;
        FCapacity = 0;
        FReady = 0;
        FMapped = false;
        FDirty = 0;
        FHuge = false;
    }
    void Swap(TBigArray &AOther) noexcept
    {
        SwapRoom(AOther);
        std::swap(FCount, AOther.FCount);
    }
    // Trades memory with an array of another element type; neither keeps
    // its elements (both are left empty). For a buffer that serves two
    // steps of a job in turn, the second not reading what the first wrote:
    // the pages the first wrote are refilled rather than fresh ones taken.
    template <class U> void TradeRoom(TBigArray<U> &AOther) noexcept
    {
        SwapRoom(AOther);
        FCount = 0;
        AOther.FCount = 0;
    }

private:
    template <class> friend class TBigArray;
    // Everything but the count: the memory and what is known of it.
    template <class U> void SwapRoom(TBigArray<U> &AOther) noexcept
    {
        void *const mine = FData;
        FData = static_cast<T *>(static_cast<void *>(AOther.FData));
        AOther.FData = static_cast<U *>(mine);
        std::swap(FCapacity, AOther.FCapacity);
        std::swap(FReady, AOther.FReady);
        std::swap(FMapped, AOther.FMapped);
        std::swap(FDirty, AOther.FDirty);
        std::swap(FHuge, AOther.FHuge);
        std::swap(FUse, AOther.FUse);
    }
    void Written() { FDirty = qMax(FDirty, size_t(FCount) * sizeof(T)); }
    // Resize, the room grown on huge pages or kept to small ones.
    void ResizeOn(qsizetype ACount, bool AHuge)
    {
        const qsizetype old = FCount;
        if (size_t(ACount) * sizeof(T) > FCapacity)
            GrowTo(size_t(ACount) * sizeof(T), AHuge);
        FCount = ACount;
        if (ACount > old)
            ZeroFrom(old);
    }
    // Room for ACount elements, a quarter more at the least: a large step
    // is a fill (huge pages), a small one an append; an array that grew
    // past a huge page by appends takes huge pages too (a mapping of its own
    // is whole huge pages anyway, and a page fault a page costs dearly).
    // A column appended to while a load fills it (TFillScope) takes huge
    // pages from MapFrom on, as a fill does; below, its small pages are made
    // present a step ahead of the appends, which come back here at the end
    // of each step. Such a column moves once into huge pages when it
    // reaches MapFrom: else the small pages of the rest of its first huge
    // page's worth of addresses would be made present one by one as well.
    void GrowFor(qsizetype ACount)
    {
        const qsizetype step = FCount / 4 + 64;
        const size_t ahead = size_t(qMax(ACount, FCount + step)) * sizeof(T);
        if (FMapped && !FHuge && ahead >= BigMemory::MapFrom && FUse == BigMemory::Column &&
            BigMemory::Filling()) {
            FData = static_cast<T *>(
                BigMemory::MoveToHugePages(FData, size_t(FCount) * sizeof(T), ahead, FCapacity));
            FDirty = size_t(FCount) * sizeof(T);
            FReady = FCapacity;
            FHuge = true;
            return;
        }
        if (size_t(ACount) * sizeof(T) <= FCapacity) {
            ReadyAhead(ahead);
            return;
        }
        if (ACount - FCount >= step) {
            GrowTo(size_t(ACount) * sizeof(T), true);
            return;
        }
        const bool filling = FUse == BigMemory::Column && BigMemory::Filling();
        const bool huge = ahead >= HugeAppendFrom || (filling && ahead >= BigMemory::MapFrom);
        GrowTo(ahead, huge);
        if (filling && !huge)
            ReadyAhead(ahead);
    }
    // Pages up to ABytes made present, where a load fills a mapping; else
    // appends reach the capacity.
    void ReadyAhead(size_t ABytes)
    {
        FReady = FCapacity;
        if (!FMapped || !BigMemory::Filling())
            return;
        const size_t end = qMin(ABytes, FCapacity);
        BigMemory::MakePresent(FData, FDirty, end);
        FReady = end;
    }
    static constexpr size_t HugeAppendFrom = size_t(4) << 20;
    static constexpr size_t BigPageSize = 4096;
    static constexpr size_t BigHugePageSize = size_t(2) << 20;
    void GrowTo(size_t ABytes, bool AHuge)
    {
        // A passing buffer is refilled from block to block: huge pages, and
        // the heap recycles it below MapFrom. A column has a mapping from
        // ColumnMapFrom on, its pages made present at once when a load
        // fills it.
        const bool column = FUse == BigMemory::Column;
        const BigMemory::TKind kind{column ? BigMemory::ColumnMapFrom : BigMemory::MapFrom,
                                    (AHuge || !column) && ABytes >= BigMemory::MapFrom,
                                    AHuge && column && BigMemory::Filling()};
        const size_t used = FDirty;
        const bool moved = !FData || !FMapped;
        if (!FData)
            FData = static_cast<T *>(BigMemory::Allocate(ABytes, kind, FCapacity, FMapped));
        else
            FData = static_cast<T *>(
                BigMemory::Grow(FData, used, ABytes, kind, FCapacity, FMapped));
        // Whether the mapping has huge pages from its first byte.
        FHuge = FMapped && kind.Huge && (moved || FHuge);
        // A fresh mapping is zero beyond what was moved into it; heap memory
        // is not.
        FDirty = FMapped ? used : FCapacity;
        FReady = FCapacity;
        // A decoder's scratch on the heap, sized for a block that a load
        // writes whole: its fresh pages are made present in one call rather
        // than a fault each (pages it had are present already).
        if (!column && !FMapped && BigMemory::Filling() && FCapacity >= used + BufferPresentFrom)
            BigMemory::MakeHeapPresent(FData, used, FCapacity);
    }
    // The room from which a buffer on the heap has its pages made present.
    static constexpr size_t BufferPresentFrom = size_t(32) << 10;
    // Elements from AFrom to the count become zero; what lies beyond the
    // bytes ever written in a mapping is zero already.
    void ZeroFrom(qsizetype AFrom)
    {
        const size_t from = size_t(AFrom) * sizeof(T), to = size_t(FCount) * sizeof(T);
        const size_t dirtyEnd = qMin(to, FDirty);
        // One element (an appended record) is cleared without a call.
        if (dirtyEnd > from && dirtyEnd - from == sizeof(T))
            std::memset(static_cast<void *>(FData + AFrom), 0, sizeof(T));
        else if (dirtyEnd > from)
            std::memset(reinterpret_cast<char *>(FData) + from, 0, dirtyEnd - from);
        FDirty = qMax(FDirty, to);
    }

    T *FData = nullptr;
    qsizetype FCount = 0;
    size_t FCapacity = 0;
    // Where appends call GrowFor: the capacity, or the end of the pages
    // made present ahead of them (ReadyAhead).
    size_t FReady = 0;
    bool FMapped = false;
    // The bytes from the start that may hold anything but zero.
    size_t FDirty = 0;
    // A mapping marked for huge pages from its first byte.
    bool FHuge = false;
    BigMemory::TUse FUse = BigMemory::Column;
};
