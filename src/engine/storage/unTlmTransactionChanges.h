#pragma once
// The changes a transaction file carries, as the database keeps them between
// reading the file and applying it to each table it concerns: the knots of
// the document in one flat array, their parameters as spans of one UTF-8
// pool of the decoded values, names kept once. The text is parsed straight
// into this form (a well-formed transaction text in UTF-8; anything else goes
// through the knot reader and is copied over), and released: a file holds a
// few bytes a change beside its values, not the text nor a knot per change.
//
//   auto changes = LoadTransactionChanges(dataBaseID, fileName);
//   for (int a = changes->FirstChild(changes->Root()); a >= 0; a = changes->Next(a))
//       changes->FillKnot(a, scratch);   // the action's parameters, as a knot
#include "base/values/cuID.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TKnot;

// Allocates as std::allocator does, but a vector resized with it leaves what
// it gains unset, for the caller to write: bytes and numbers filled at once
// are not cleared first.
template <class T>
struct TUnsetAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = TUnsetAllocator<U>;
    };
    template <class U>
    void construct(U *AAt) noexcept
    {
        ::new (static_cast<void *>(AAt)) U;
    }
    template <class U, class... TArgs>
    void construct(U *AAt, TArgs &&...AArgs)
    {
        ::new (static_cast<void *>(AAt)) U(std::forward<TArgs>(AArgs)...);
    }
};
template <class T>
using TUnsetVector = std::vector<T, TUnsetAllocator<T>>;

// Memory for one table's parts of many files, each kept until the table
// applies it: the parts lie one after another in blocks of their own (the
// first of small pages, the rest 2 MiB of huge pages), and a block goes back
// to the system as a whole once the last part in it is freed. On the heap,
// each part faulted its pages in one by one, and once freed left them to
// the reading thread's heap, resident to the end of the program. Safe on
// any thread; what it gave may outlive it.
class TTransactionPartBlocks
{
public:
    TTransactionPartBlocks() = default;
    ~TTransactionPartBlocks();
    TTransactionPartBlocks(const TTransactionPartBlocks &) = delete;
    TTransactionPartBlocks &operator=(const TTransactionPartBlocks &) = delete;

    // ABytes (not zero) aligned for any plain value.
    void *Allocate(size_t ABytes);
    // Memory Allocate gave, of whichever blocks.
    static void Free(void *AData);
    // No more parts for now: the room past the last one goes back (the
    // next part begins a new block).
    void Finish();

private:
    std::mutex FLock;
    char *FBlock = nullptr; // the block parts go to now, held until full
    size_t FUsed = 0;
    size_t FEnd = 0;
};

// Each table's blocks, by the table's name, for the readers of many files.
// AAtOnce: a table whose parts are applied as soon as read, and so are
// copied on the heap, where the memory of those applied serves the next.
class TTransactionPartMemory
{
public:
    explicit TTransactionPartMemory(const QString &AAtOnce = QString()) : FAtOnce(AAtOnce) {}
    // Finishes every table's blocks (the parts keep theirs).
    ~TTransactionPartMemory();
    TTransactionPartMemory(const TTransactionPartMemory &) = delete;
    TTransactionPartMemory &operator=(const TTransactionPartMemory &) = delete;

    // nullptr for AAtOnce's.
    std::shared_ptr<TTransactionPartBlocks> ForTable(const QString &ATable);

private:
    QString FAtOnce;
    std::mutex FLock;
    std::vector<std::pair<QString, std::shared_ptr<TTransactionPartBlocks>>> FTables;
};

// As TUnsetAllocator, or from the blocks given: a vector holds its blocks
// as long as its memory lies there, and takes them along when moved.
template <class T>
struct TPartAllocator : TUnsetAllocator<T> {
    std::shared_ptr<TTransactionPartBlocks> Blocks;

    TPartAllocator() = default;
    explicit TPartAllocator(std::shared_ptr<TTransactionPartBlocks> ABlocks)
        : Blocks(std::move(ABlocks))
    {
    }
    template <class U>
    TPartAllocator(const TPartAllocator<U> &AOther) : Blocks(AOther.Blocks)
    {
    }
    template <class U>
    struct rebind {
        using other = TPartAllocator<U>;
    };
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    T *allocate(size_t ACount)
    {
        if (!Blocks)
            return TUnsetAllocator<T>::allocate(ACount);
        return static_cast<T *>(Blocks->Allocate(ACount * sizeof(T)));
    }
    void deallocate(T *AData, size_t ACount)
    {
        if (Blocks)
            TTransactionPartBlocks::Free(AData);
        else
            TUnsetAllocator<T>::deallocate(AData, ACount);
    }
    template <class U>
    bool operator==(const TPartAllocator<U> &AOther) const
    {
        return Blocks == AOther.Blocks;
    }
};
template <class T>
using TPartVector = std::vector<T, TPartAllocator<T>>;

class TTlmTransactionChanges
{
public:
    // The knot's document copied over, whatever it holds.
    static std::unique_ptr<TTlmTransactionChanges> FromKnot(const TKnot &ARoot);
    // Parses the text of a tree file (UTF-8 after its byte-order mark) as the
    // knot reader would; nullptr for anything but a well-formed document
    // (the caller then reads it through the knot reader).
    static std::unique_ptr<TTlmTransactionChanges> Parse(QByteArrayView AUtf8);
    // The same into AChanges, whose memory serves again; false (AChanges
    // emptied) where Parse gives nullptr.
    static bool ParseInto(QByteArrayView AUtf8, TTlmTransactionChanges &AChanges);
    // Each table's part, as SplitByTable would make it of the changes
    // ParseInto reads, in the order the tables first appear.
    using TTableParts = std::vector<std::pair<QString, std::unique_ptr<TTlmTransactionChanges>>>;
    // The same parts parsed straight from the text, without the whole
    // changes: AFile gets the root (and what is no table's action), for
    // what the root says; false (no parts) where Parse gives nullptr.
    // ASpare: the memory each table's part is parsed in, by table, made and
    // given back there; the parts handed out are copies cut to their size,
    // in AKeep's blocks of their table when given. Those are kept packed,
    // and unpacked by whatever reads their parameters first: on one
    // thread at a time, as the parts go from thread to thread. The part of
    // AKeep's table applied at once is handed out as parsed instead, its
    // memory with it (a changes object the caller is done with may serve
    // as its spare: TakeAsSpare).
    static bool ParseByTable(QByteArrayView AUtf8, TTlmTransactionChanges &AFile,
                             TTableParts &ASpare, TTableParts &AParts,
                             TTransactionPartMemory *AKeep = nullptr);

    // Knots: the root is 0; children and siblings in document order, -1 at
    // the end.
    int Root() const { return 0; }
    int KnotCount() const { return int(FKnots.size()); }
    const QString &Name(int AKnot) const { return FNames[qsizetype(FKnots[size_t(AKnot)].Name)]; }
    // The same as an index into the names (NameText).
    quint32 KnotNameIndex(int AKnot) const { return FKnots[size_t(AKnot)].Name; }
    int FirstChild(int AKnot) const { return FKnots[size_t(AKnot)].FirstChild; }
    int Next(int AKnot) const { return FKnots[size_t(AKnot)].Next; }
    // The first child of that name, -1 when none.
    int FindChild(int AKnot, const QString &AName) const;
    // The text value of the first parameter of that name; empty when there
    // is none or it is a bare flag.
    QString ReadStr(int AKnot, const QString &AName) const;
    // Makes AKnot's parameters those of the knot (names, values and flags,
    // in order), reusing its parameter objects and their memory.
    void FillKnot(int AKnot, TKnot &ATarget) const;

    // The parameters one by one, without a knot: the count, the name of
    // each as an index into the names (one index a name), and its text as
    // the knot holds it (empty for a bare flag), decoded into AText.
    int ParamCount(int AKnot) const { return int(FKnots[size_t(AKnot)].ParamCount); }
    // (Of a part kept packed, once anything above read it.)
    quint32 ParamName(int AKnot, int AParam) const
    {
        return FParams[size_t(FKnots[size_t(AKnot)].FirstParam) + size_t(AParam)].Name;
    }
    void ParamText(int AKnot, int AParam, QString &AText) const;
    // Every text value decoded at once (on whatever thread) into one block
    // of UTF-16, for the applier to copy out instead of decoding: then a
    // knot's parameters (ParamsOf) give their texts, and not before.
    // AReuse: memory of texts decoded before, to serve again.
    struct TTextMemory {
        TUnsetVector<char16_t> Texts;
        TUnsetVector<quint32> Starts;
        std::vector<double> Numbers;
    };
    void DecodeTexts(TTextMemory *AReuse = nullptr);
    // The decoded texts' memory handed out (the parameters give none again).
    void ReleaseTexts(TTextMemory &AMemory);
    // The texts of the parameters of the names given also read as numbers
    // by the reader given with each (any thread): at once after DecodeTexts,
    // or as DecodeTexts decodes them when given before. A knot's parameters
    // then give each one's number, its reader and whether its text was not empty.
    using TTextNumberReader = double (*)(QStringView AText);
    using TTextNumberReaders = std::vector<std::pair<QString, TTextNumberReader>>;
    void ReadNumbers(const TTextNumberReaders &AReaders);

private:
    struct TParamEntry;

public:
    // One knot's parameters, for reading many of them one by one: where
    // they lie is checked once here, each parameter (0 to Count() - 1) then
    // read straight. Valid while the changes are, and unchanged.
    class TParams
    {
    public:
        TParams() = default;
        int Count() const { return FCount; }
        // The parameter's name as an index into the names (NameText).
        quint32 Name(int AParam) const;
        // The parameter's decoded text (empty for a bare flag), without a
        // copy; false before DecodeTexts.
        bool DecodedView(int AParam, QStringView &AText) const
        {
            if (!FStarts)
                return false;
            AText = QStringView(FTexts + FStarts[AParam],
                                qsizetype(FStarts[AParam + 1] - FStarts[AParam]));
            return true;
        }
        // The same copied into AText, whose memory serves again.
        bool DecodedText(int AParam, QString &AText) const
        {
            QStringView text;
            if (!DecodedView(AParam, text))
                return false;
            AText.resize(text.size());
            if (!text.isEmpty())
                std::memcpy(static_cast<void *>(AText.data()), text.utf16(),
                            size_t(text.size()) * 2);
            return true;
        }
        // The number ReadNumbers read of the parameter; false for a name
        // without one.
        bool DecodedNumber(int AParam, TTextNumberReader &AReader, double &ANumber,
                           bool &AHasText) const;

    private:
        friend class TTlmTransactionChanges;
        const TParamEntry *FParams = nullptr;
        int FCount = 0;
        const quint32 *FStarts = nullptr; // null while not decoded
        const char16_t *FTexts = nullptr;
        const double *FNumbers = nullptr;            // null while no number is read
        const TTextNumberReader *FReaders = nullptr; // by name
    };
    TParams ParamsOf(int AKnot) const;
    // One parameter's decoded text or number, as its knot's give them.
    bool DecodedText(int AKnot, int AParam, QString &AText) const
    {
        return ParamsOf(AKnot).DecodedText(AParam, AText);
    }
    bool DecodedNumber(int AKnot, int AParam, TTextNumberReader &AReader, double &ANumber,
                       bool &AHasText) const
    {
        return ParamsOf(AKnot).DecodedNumber(AParam, AReader, ANumber, AHasText);
    }

    int NameCount() const { return int(FNames.size()); }
    const QString &NameText(quint32 AName) const { return FNames[qsizetype(AName)]; }
    // The index of a name, -1 when no knot or parameter bears it.
    int FindName(const QString &AName) const { return int(FNames.indexOf(AName)); }

    // What the root says of the transaction.
    const TID &DataBaseID() const { return FDataBaseID; }
    int CreatedInAppVersionMajor() const { return FAppVersionMajor; }
    int CreatedInAppVersionMinor() const { return FAppVersionMinor; }

    // The memory held, in bytes (for the log and the benchmarks).
    qint64 HeldBytes() const;

    // The parameters of a part kept packed made whole (not two threads at
    // once), as whatever reads them first does; nothing for any other part.
    void Unpack() const;

    // Emptied to serve as a part's spare memory (ParseByTable), where its
    // memory is the heap's: false (left as it is) for a part held in
    // blocks or kept packed. AText: its decoded texts' memory, handed out
    // first (ReleaseTexts).
    bool TakeAsSpare(TTextMemory &AText);

    // The changes of each table on its own, in the order the tables first
    // appear: the root with its parameters, and the table's actions where
    // they stood (at the root or under "Temporary"). What is not an action
    // of a table ("Table.Kind") is left out.
    TTableParts SplitByTable() const;

private:
    struct TKnotEntry {
        quint32 Name = 0;
        quint32 FirstParam = 0;
        quint32 ParamCount = 0;
        qint32 FirstChild = -1;
        qint32 Next = -1;
    };
    // Plain, for room left unset: made as "TParamEntry param{}" (all zero).
    struct TParamEntry {
        quint32 Name;
        quint32 Offset;
        quint32 Length;
        quint8 Kind; // 0 flag, 1 text, 2 text of Latin-1 characters only
    };
    class TParser;

    quint32 NameIndex(const QString &AName);
    // Emptied, its memory kept.
    void Reset();
    // A copy that holds no more room than it takes; in the blocks given,
    // packed where it can be (Unpack), for it is kept.
    std::unique_ptr<TTlmTransactionChanges>
    CutToSize(std::shared_ptr<TTransactionPartBlocks> ABlocks = nullptr) const;
    // The parameters packed into APacked: false (APacked emptied) where
    // they cannot be.
    bool PackParams(TPartVector<quint32> &APacked) const;
    void DecodeValue(const TParamEntry &AParam, QString &AText) const;
    void ReadRoot();
    // The knots, parameters and pool bytes a copy of the knot (with its
    // subtree) takes, added to the counts.
    void MeasureKnot(int AKnot, bool ASubtree, size_t &AKnots, size_t &AParams,
                     size_t &APool) const;
    // Copies a knot of ASource with its subtree under AParent (-1: as the
    // root), keeping the source's names; the index of the copy. ALastChild:
    // each knot's last child so far, a slot a knot of this.
    int CopyKnot(const TTlmTransactionChanges &ASource, int AKnot, int AParent, bool ASubtree,
                 qint32 *ALastChild);
    // A knot's subtree where it stands in one piece, as the parser and the
    // copies lay it out: its knots [First, End), their parameters and the
    // values they point to, each one run, in order.
    struct TSpan {
        int First = 0, End = 0;
        quint32 FirstParam = 0, EndParam = 0;
        quint32 PoolLow = 0, PoolHigh = 0;
    };
    // AEnd: the first knot past the subtree; false when it is not laid out
    // so (then it is copied knot by knot).
    bool SubtreeSpan(int AKnot, int AEnd, TSpan &ASpan) const;
    // The subtree copied at once under AParent; the index of the copy.
    int CopySpan(const TTlmTransactionChanges &ASource, const TSpan &ASpan, int AParent,
                 qint32 *ALastChild);

    void NeedParams() const
    {
        if (FPacked) [[unlikely]]
            Unpack();
    }

    TPartVector<TKnotEntry> FKnots;
    mutable TPartVector<TParamEntry> FParams;
    TPartVector<char> FPool; // the decoded values, UTF-8
    // Packed, each parameter in four bytes instead of FParams: its name,
    // kind and length, its value after the one before in the pool.
    mutable TPartVector<quint32> FPackedParams;
    mutable bool FPacked = false;
    TUnsetVector<char16_t> FTexts;     // DecodeTexts: the texts one after another
    TUnsetVector<quint32> FTextStarts; // where each parameter's begins
    std::vector<double> FNumbers;      // ReadNumbers: a number a parameter
    std::vector<TTextNumberReader> FNameReaders; // the reader of each name
    QList<QString> FNames;
    TID FDataBaseID;
    int FAppVersionMajor = 0;
    int FAppVersionMinor = 0;
};

inline TTlmTransactionChanges::TParams TTlmTransactionChanges::ParamsOf(int AKnot) const
{
    const TKnotEntry &knot = FKnots[size_t(AKnot)];
    // Where the parameters lie, checked once for all of them; each names
    // one of the names, as made.
    if (size_t(knot.FirstParam) + knot.ParamCount > FParams.size() ||
        (!FTextStarts.empty() && FTextStarts.size() != FParams.size() + 1) ||
        (!FNameReaders.empty() &&
         (FNumbers.size() != FParams.size() || FNameReaders.size() != size_t(FNames.size()))))
        qFatal("TTlmTransactionChanges::ParamsOf: parameters out of place");
    TParams params;
    params.FParams = FParams.data() + knot.FirstParam;
    params.FCount = int(knot.ParamCount);
    if (!FTextStarts.empty()) {
        params.FStarts = FTextStarts.data() + knot.FirstParam;
        params.FTexts = FTexts.data();
        if (!FNameReaders.empty()) {
            params.FNumbers = FNumbers.data() + knot.FirstParam;
            params.FReaders = FNameReaders.data();
        }
    }
    return params;
}

inline quint32 TTlmTransactionChanges::TParams::Name(int AParam) const
{
    return FParams[AParam].Name;
}

inline bool TTlmTransactionChanges::TParams::DecodedNumber(int AParam, TTextNumberReader &AReader,
                                                           double &ANumber, bool &AHasText) const
{
    if (!FNumbers)
        return false;
    AReader = FReaders[FParams[AParam].Name];
    if (!AReader)
        return false;
    ANumber = FNumbers[AParam];
    AHasText = FStarts[AParam + 1] != FStarts[AParam];
    return true;
}

// Reads a transaction file into its changes, as LoadTransactionFile reads it
// into a transaction: the same limits, errors, and refusal of a file of
// another database (nullptr then).
// AText, when given, holds the text while it is read: a caller reading many
// files passes the same one, and its memory serves them all.
std::unique_ptr<TTlmTransactionChanges> LoadTransactionChanges(const TID &ADataBaseID,
                                                               const QString &AFileName,
                                                               QByteArray *AText = nullptr);

// A transaction file read by the byte reader alone, as LoadTransactionChanges
// reads it first: nullptr for anything it does not take (an unreadable,
// damaged or odd file), never an error. Safe on any thread.
std::unique_ptr<TTlmTransactionChanges> TryReadTransactionChanges(const QString &AFileName,
                                                                  QByteArray &AText);
// The same into AInto (its memory serves again); false for nullptr.
bool TryReadTransactionChanges(const QString &AFileName, QByteArray &AText,
                               TTlmTransactionChanges &AInto);

// The same parsed straight into each table's part (ParseByTable): false (no
// parts) for anything the byte reader does not take.
bool TryReadTransactionParts(const QString &AFileName, QByteArray &AText,
                             TTlmTransactionChanges &AFile,
                             TTlmTransactionChanges::TTableParts &ASpare,
                             TTlmTransactionChanges::TTableParts &AParts,
                             TTransactionPartMemory *AKeep = nullptr);

// Fewer files than this to apply to a table are read on the applying thread
// alone.
constexpr int TransactionReadAheadMinFiles = 4;

// The changes of one table, file after file, made ready on threads of their
// own while the caller applies the ones before: a file not read yet is read
// by the byte reader there straight into each table's part (ParseByTable);
// the table's part, read now or kept from before, gets its texts decoded
// (DecodeTexts). Steps are handed back strictly in the order given, whatever
// thread finished first; only a few steps ahead of the caller are made
// ready, so that what waits holds little. Nothing here throws or decides: a
// file the byte reader does not take comes back unread, for the caller to
// read as ever (with the other-database check, errors and vanished files).
class TTransactionEarlyRead;
class TTransactionReadAhead
{
public:
    using TSections = std::vector<std::pair<QString, std::unique_ptr<TTlmTransactionChanges>>>;
    struct TStep {
        // A file to read: whether the byte reader took it, what its root
        // says, and the other tables' parts of it.
        bool Read = false;
        TID DataBaseID;
        QStringList Tables; // every table the file changes, in order
        TSections Others;
        // The table's part, its texts decoded (nullptr: the file has none).
        std::unique_ptr<TTlmTransactionChanges> Table;
    };

    // ATableName: the table whose parts are made ready, AReaders the
    // readers of the numbers of its fields by name. AThreads: how many
    // threads read (at least one).
    TTransactionReadAhead(const QString &ATableName,
                          TTlmTransactionChanges::TTextNumberReaders AReaders, int AThreads);
    ~TTransactionReadAhead();
    TTransactionReadAhead(const TTransactionReadAhead &) = delete;
    TTransactionReadAhead &operator=(const TTransactionReadAhead &) = delete;

    // The steps, in order, before Start: a file to read, or the table's
    // part of a file read before.
    int AddFile(const QString &AFileName);
    int AddKept(std::unique_ptr<TTlmTransactionChanges> APart);
    // A file read and split before (ADataBaseID: what its root says,
    // ASections: every table's part, in order): its step is made as a file
    // read here.
    int AddRead(const TID &ADataBaseID, TSections ASections);
    // The memory the early read read its files in (it reads no more from
    // now on), for the files read here: its pages are present.
    void TakeMemoryOf(TTransactionEarlyRead &AEarly);
    int StepCount() const;
    void Start();
    // The step once ready (waiting for it). Steps are taken in order; a
    // step passed over is dropped.
    TStep Take(int AStep);
    // Changes the caller is done with, freed on the reading threads.
    void Release(std::unique_ptr<TTlmTransactionChanges> AChanges);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// The transaction files of a folder read and split by table on a thread of
// their own from the moment the folder is known, while the program makes its
// tables: the first table that reads many files takes them up (AddRead)
// instead of reading them again. Only the first few files (by name, as they
// are applied), only what the byte reader takes, and a file is handed over
// only while it is still the version that was read; anything else is read
// as ever, in its turn.
class TTransactionEarlyRead
{
public:
    struct TFile {
        TID DataBaseID;
        TTransactionReadAhead::TSections Sections;
    };

    // AFolder with its trailing separator. Nothing is read where fewer than
    // AMinFiles transaction files lie; at most AMaxFiles, or until the
    // changes read hold AMaxBytes.
    TTransactionEarlyRead(const QString &AFolder, int AMinFiles, int AMaxFiles, qint64 AMaxBytes);
    // Waits for the file being read, if any.
    ~TTransactionEarlyRead();
    TTransactionEarlyRead(const TTransactionEarlyRead &) = delete;
    TTransactionEarlyRead &operator=(const TTransactionEarlyRead &) = delete;

    // Reads no more (the file being read is dropped; this does not wait).
    void Stop();
    // Takes the file of that name (without folder) out: false when it was
    // not read, or is no longer the version read.
    bool Take(const QString &AName, TFile &AFile);
    // Waits until reading ends (for tests).
    void WaitUntilDone();

private:
    friend class TTransactionReadAhead;
    struct TState;
    std::unique_ptr<TState> FState;
};
