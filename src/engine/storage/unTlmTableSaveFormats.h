#pragma once
// The save formats of the table data files: a format turns a table's records
// into the bytes of a data file and back. The file's first 8 bytes name its
// format; "By columns v3" is written today, and the three older formats are
// only read so that databases written by older versions still open (their
// tables are saved in the current format at the next compaction).
//
// The current format defers: a field keeps its enciphered block and decodes
// it on first access, so opening a large table costs little more than reading
// its files. The byte layout itself is in unTlmDataFileLayout.h.
//
// Formats are used through their class records (the registry finds one by
// its code); a format object lives for one load or save of one table.
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/storage/unBigArray.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TTlmTable;
class TTlmTableStorage;
class TTlmTableSaveFormat;

// Where the bytes of a file go as a save makes them, in order; calls come
// from any thread, one at a time.
class TTlmSaveSink
{
public:
    virtual ~TTlmSaveSink() = default;
    // The next bytes of the file.
    virtual void Write(QByteArrayView AData) = 0;
    // Bytes written before, written again at their place (the digest).
    virtual void WriteAt(qint64 AOffset, QByteArrayView AData) = 0;
    // The whole file is written: it is put in place. A sink dropped
    // without Finish (a save that failed) leaves no file.
    virtual void Finish() = 0;
};

// One file of a save: the records of the period (0 to 0: every record) go
// into the stream (after what it holds); Done, when set, is called as soon
// as the stream is complete (on any thread), and not for a file that failed.
// With Open set the stream gets only the file's start, and the file goes
// out as it is made into the sink Open gives (on any thread), the stream's
// bytes first: each field's block as soon as it and those before it are
// made, so that a save holds no whole file.
struct TTlmTableSaveTarget {
    TDatePeriod Period;
    TBigArray<char> *Stream = nullptr;
    std::function<void()> Done;
    std::function<std::unique_ptr<TTlmSaveSink>()> Open;
};

// What the formats share with their class: code, description, class name,
// the object maker and the content identifier of a file body (the bytes
// after the code).
struct TTlmTableSaveFormatClass {
    quint64 Version;
    const char16_t *Description;
    const char16_t *ClassName;
    std::unique_ptr<TTlmTableSaveFormat> (*Create)(TTlmTableStorage *AStorage);
    QString (*GetContentIDFromStream)(QByteArrayView ABody);

    QString GetDescription() const { return QString::fromUtf16(Description); }
    QString GetClassName() const { return QString::fromUtf16(ClassName); }
    // Reads the whole file; "Invalid file format" when its code names
    // another format. Used by compaction to tell whether two files hold the
    // same records.
    QString GetContentIDFromFile(const QString &AFileName) const;
};

// The rows of one file of a save, in ascending order. While each follows
// the one before (a table loaded from its period files holds each file's
// records one after another) only the first and the count are kept; the
// rows are listed from the first that does not.
class TSavedRows
{
public:
    qsizetype Count() const { return FCount; }
    // The rows listed; nullptr while they run from First() on.
    const qint32 *List() const { return FListed ? FList.Data() : nullptr; }
    qint32 First() const { return FListed ? 0 : FFirst; }
    qint32 Row(qsizetype AIndex) const
    {
        return FListed ? FList[AIndex] : FFirst + qint32(AIndex);
    }
    // Appends a row greater than the last.
    void Append(qint32 ARow);
    // Appends ACount rows from AFirst on, one after another.
    void AppendRun(qint32 AFirst, qsizetype ACount);
    // Room for ACount more rows, listed, for the caller to write in order.
    qint32 *AppendListed(qsizetype ACount);

private:
    void MakeList();
    TBigArray<qint32> FList{BigMemory::Buffer};
    qint32 FFirst = 0;
    qsizetype FCount = 0;
    bool FListed = false;
};

// Splits rows by the periods of a save's files: ARows[p] gets, in ascending
// order after what it holds, AFirstRow + every row whose day ADates[row]
// lies in APeriods[p], and every undated row (0) when APeriods[p] is open at
// its end. A period open at both
// ends gets nothing (its file takes every record), nor does a null ARows[p].
// Periods in date order that do not overlap (a table's period files) are
// found for each row by counting the starts before it (by halving among
// many); any others are tried one by one.
void SplitRowsByPeriod(const TDateTime *ADates, qint32 ACount, const TDatePeriod *APeriods,
                       qsizetype APeriodCount, TSavedRows *const *ARows, qint32 AFirstRow = 0);

class TTlmTableSaveFormat
{
public:
    explicit TTlmTableSaveFormat(TTlmTableStorage *AStorage);
    virtual ~TTlmTableSaveFormat();
    TTlmTableSaveFormat(const TTlmTableSaveFormat &) = delete;
    TTlmTableSaveFormat &operator=(const TTlmTableSaveFormat &) = delete;

    virtual const TTlmTableSaveFormatClass &FormatClass() const = 0;
    // Fills the table from a file body (the bytes after the code, kept by the
    // caller while the table may still decode deferred blocks: the fields
    // copy what they keep); gives the program version that wrote it.
    virtual void LoadFromStream(QByteArrayView ABody, int &AMajor, int &AMinor) = 0;
    // Appends the body for the records of the period (0 to 0: every record);
    // only the current format writes.
    void SaveToStream(QByteArray &AStream, const TDatePeriod &APeriod);
    // The same for several files at once, their blocks made side by side.
    virtual void SaveToStreams(const QList<TTlmTableSaveTarget> &ATargets);

protected:
    TTlmTableStorage *FStorage;
    TTlmTable *FTable;
};

// Metadata kept with a deferred block of the current format: the key text of
// the file it came from.
class TTlmByColumnsV3TableSaveFormatMetadata : public TTlmDeferredFieldsTableSaveFormatMetadata
{
public:
    explicit TTlmByColumnsV3TableSaveFormatMetadata(const QString &APassword) : Password(APassword)
    {
    }
    QString Password;
};

const TTlmTableSaveFormatClass &ByRowsTableSaveFormat();
const TTlmTableSaveFormatClass &ByColumnsTableSaveFormat();
const TTlmTableSaveFormatClass &ByColumnsV2TableSaveFormat();
const TTlmTableSaveFormatClass &ByColumnsV3TableSaveFormat();
// "By columns v4": v3 with long text fields in blocks of records. Saves of
// v3 write a file of it only when a field has more than one block; loads
// read both.
const TTlmTableSaveFormatClass &ByColumnsV4TableSaveFormat();

// The registry of formats, made on first use with the four in the order
// "By rows", "By columns", "By columns v2", "By columns v3".
class TTlmTableSaveFormats
{
public:
    void Add(const TTlmTableSaveFormatClass *AFormat);
    // The first format of that code, or nullptr.
    const TTlmTableSaveFormatClass *FindByVersion(quint64 ACode) const;
    // The format named by the 8 bytes at the data's start; nullptr when the
    // data is shorter or the code unknown.
    const TTlmTableSaveFormatClass *GetFromStream(QByteArrayView AData) const;
    // The same for the first 8 bytes of a file (EFileError when it cannot be
    // opened).
    const TTlmTableSaveFormatClass *GetFromFile(const QString &AFileName) const;
    int Count() const { return int(FItems.size()); }
    const TTlmTableSaveFormatClass *Items(int AIndex) const { return FItems[size_t(AIndex)]; }

private:
    std::vector<const TTlmTableSaveFormatClass *> FItems;
};

TTlmTableSaveFormats &TableSaveFormats();

// For the bytes of a data file of the current format: the digest its reader
// checks (TTlmDataFileV3Reader::BodyDigest), taken ahead of the load; empty
// for a file of another format or one that holds no digest (its load then
// fails as it would have).
QByteArray TakeDataFileDigest(QByteArrayView AData);
