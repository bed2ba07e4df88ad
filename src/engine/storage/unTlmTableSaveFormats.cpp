#include "engine/storage/unTlmTableSaveFormats.h"

#include "base/files/cuGuardedFile.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "engine/storage/unTable.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmDataFileLayout.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmFieldSaving.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unParallel.h"
#include "engine/storage/unStreamCipher.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/storage/unTlmTableStorage.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace
{

// Tables of fewer records write their columns on the caller's thread.
constexpr qint64 ParallelRecordCount = 4096;

constexpr TLocalizedString sFileOfAnotherDataBase{u"File belongs to another database",
                                                  u"Файл принадлежит другой базе данных"};

// The fields a file stores: data fields without foNoStore, in column order.
TTlmFieldDynArray StoredFields(TTlmTable *ATable)
{
    TTlmFieldDynArray fields;
    for (int i = 0; i < ATable->DataFieldCount(); ++i) {
        TTlmField *field = ATable->DataFields(i);
        if (!field->Options().Contains(foNoStore))
            fields.append(field);
    }
    return fields;
}

// The table's stored field of a listed name, or nullptr.
TTlmField *StoredField(TTlmTable *ATable, const QString &AName)
{
    TTlmField *field = ATable->MadeFieldByName(AName);
    if (!field || !field->IsDataField() || field->Options().Contains(foNoStore))
        return nullptr;
    return field;
}

// Checks the file's database against the table's database; a database
// without identifier takes the file's.
void CheckFileDataBase(TTlmTableStorage *AStorage, const QString &AFileDataBaseID)
{
    TTlmDataBase *db = AStorage->DataBase();
    if (!db || AFileDataBaseID.isEmpty())
        return;
    if (db->DataBaseID().isEmpty())
        db->SetDataBaseID(AFileDataBaseID);
    else if (db->DataBaseID() != AFileDataBaseID)
        throw EDataError(LoadLocalizedString(sFileOfAnotherDataBase));
}

// Ends the bulk filling also when a field fails.
class TBinaryReading
{
public:
    TBinaryReading(TTlmTableStorage *AStorage, qint32 ACount) : FStorage(AStorage)
    {
        FStorage->BeginRecordsBinaryReading(ACount);
    }
    ~TBinaryReading() { FStorage->EndRecordsBinaryReading(); }
    TBinaryReading(const TBinaryReading &) = delete;
    TBinaryReading &operator=(const TBinaryReading &) = delete;

private:
    TTlmTableStorage *FStorage;
};

// ---- the deferred decoders, one per deferring format

class TV3Decoder : public TTlmDeferredFieldsFormat
{
public:
    void ExtractFieldValues(const QByteArray &AData,
                            const TTlmDeferredFieldsTableSaveFormatMetadata *AMetadata,
                            QByteArray &AColumnChunk, QStringList &AStrings) const override
    {
        TTlmDataFileV3Reader::ExtractFieldValues(AData, KeyText(AMetadata), AColumnChunk,
                                                 AStrings);
    }
    void ExtractFieldBlock(QByteArrayView ABlock,
                           const TTlmDeferredFieldsTableSaveFormatMetadata *AMetadata,
                           TTlmFieldBlockData &AData) const override
    {
        QByteArrayView chunk, table;
        TTlmDataFileV3Reader::ExtractFieldBlock(ABlock, KeyText(AMetadata), AData.Buffers, chunk,
                                                table, AData.InPlace, AData.ChunkRoom);
        AData.SetBytes(chunk, table);
    }

private:
    static QString KeyText(const TTlmDeferredFieldsTableSaveFormatMetadata *AMetadata)
    {
        const auto *meta = static_cast<const TTlmByColumnsV3TableSaveFormatMetadata *>(AMetadata);
        return meta ? meta->Password : QString();
    }
};

class TV2Decoder : public TTlmDeferredFieldsFormat
{
public:
    void ExtractFieldValues(const QByteArray &AData,
                            const TTlmDeferredFieldsTableSaveFormatMetadata *,
                            QByteArray &AColumnChunk, QStringList &AStrings) const override
    {
        TTlmDataFileV2Reader::ExtractFieldValues(AData, AColumnChunk, AStrings);
    }
};

const TV3Decoder &V3Decoder()
{
    static const TV3Decoder decoder;
    return decoder;
}

const TV2Decoder &V2Decoder()
{
    static const TV2Decoder decoder;
    return decoder;
}

// The loading of the two column formats v2 and v3: the header checks, the
// archive filter, then one block per listed field, deferred for ordinary
// tables and decoded at once for single-record tables.
template <class Reader> class TColumnFileLoader
{
public:
    TColumnFileLoader(TTlmTableStorage *AStorage, const Reader &AReader,
                      const TTlmDeferredFieldsFormat &ADecoder)
        : FStorage(AStorage), FTable(AStorage->Table()), FReader(AReader), FDecoder(ADecoder)
    {
    }

    void Load(int &AMajor, int &AMinor)
    {
        const TTlmDataFileHeader &header = FReader.Header();
        CheckFileDataBase(FStorage, header.DataBaseID);
        ParseAppVersion(header.AppVersion, AMajor, AMinor);
        TTlmFieldDynArray fields;
        for (const QString &name : header.Fields)
            fields.append(StoredField(FTable, name));
        const qint64 count = header.RecordCount;
        TBooleanDynArray filter = ArchiveFilter(fields, count);
        const qint64 toLoad =
            filter.isEmpty() ? count : std::count(filter.cbegin(), filter.cend(), true);
        if (toLoad == 0)
            return;
        const bool single = FTable->HasOption(etoSingleRecordTable);
        TBinaryReading reading(FStorage, qint32(toLoad));
        const int listed =
            header.HasFieldBlocks() && FReader.BlockCount() > 0 ? int(fields.size())
                                                                 : FReader.BlockCount();
        for (int i = 0; i < listed; ++i) {
            TTlmField *field = fields[i];
            if (!field)
                continue;
            const int parts = FReader.FieldBlockCount(i);
            if (parts > 1) {
                // Our own files store only many records' texts so.
                if (single)
                    RaiseInvalidFileStructure();
                DeferFieldBlocks(field, i, filter);
                continue;
            }
            const QByteArrayView block = FReader.FieldBlock(i, 0);
            if (single) {
                QByteArray chunk;
                QStringList strings;
                Extract(block, chunk, strings);
                ByteReader r(chunk);
                field->LoadColumnValuesNow(r, strings, filter);
            } else {
                field->DeferColumnBlock(&FDecoder, block, FStorage->LoadingFileKeeper(block),
                                        Metadata(), filter);
            }
        }
    }

private:
    void Extract(QByteArrayView ABlock, QByteArray &AChunk, QStringList &AStrings) const;
    std::unique_ptr<TTlmDeferredFieldsTableSaveFormatMetadata> Metadata() const;

    // Keeps each block of records of listed field AField as an item of its
    // own, of the records it holds that load (AFilter's slice of it).
    void DeferFieldBlocks(TTlmField *AField, int AListed, const TBooleanDynArray &AFilter)
    {
        qint64 first = 0; // the block's first record in the file
        qint32 offset = 0; // and among the records that load
        for (int p = 0; p < FReader.FieldBlockCount(AListed); ++p) {
            const qint64 records = FReader.FieldBlockRecordCount(AListed, p);
            TBooleanDynArray slice;
            qint32 loaded = qint32(records);
            if (!AFilter.isEmpty()) {
                slice = AFilter.mid(first, records);
                loaded = qint32(std::count(slice.cbegin(), slice.cend(), true));
            }
            first += records;
            const QByteArrayView block = FReader.FieldBlock(AListed, p);
            if (loaded > 0)
                AField->DeferColumnBlock(&FDecoder, block, FStorage->LoadingFileKeeper(block),
                                         Metadata(), slice, offset, loaded);
            offset += loaded;
        }
    }

    // The records to load when archived ones are to be left out; empty when
    // every record loads.
    TBooleanDynArray ArchiveFilter(const TTlmFieldDynArray &AFields, qint64 ACount)
    {
        TTlmIntegerField *archive = FTable->InArchive();
        const int index = archive ? int(AFields.indexOf(archive)) : -1;
        if (index < 0 || FStorage->LoadOptions()->Archives() || ACount == 0)
            return {};
        // Our own files keep such a field whole.
        if (FReader.FieldBlockCount(index) != 1)
            RaiseInvalidFileStructure();
        QByteArray chunk;
        QStringList strings;
        Extract(FReader.FieldBlock(index, 0), chunk, strings);
        QList<qint32> values;
        QList<bool> nulls;
        ByteReader r(chunk);
        ReadIntegerValues(r, values, nulls, ACount);
        // Read through plain pointers: an indexed write to a list checks
        // whether it is shared at every element.
        const qint32 *archived = values.constData();
        const bool *noValue = nulls.isEmpty() ? nullptr : nulls.constData();
        const auto loads = [&](qsizetype i) {
            return (noValue && noValue[i]) || archived[i] == 0;
        };
        qsizetype first = 0;
        while (first < values.size() && loads(first))
            ++first;
        if (first == values.size())
            return {};
        TBooleanDynArray filter(values.size());
        bool *out = filter.data();
        for (qsizetype i = 0; i < values.size(); ++i)
            out[i] = loads(i);
        FStorage->LoadState().HasSkippedArchiveRecords = true;
        return filter;
    }

    TTlmTableStorage *FStorage;
    TTlmTable *FTable;
    const Reader &FReader;
    const TTlmDeferredFieldsFormat &FDecoder;
};

template <>
void TColumnFileLoader<TTlmDataFileV3Reader>::Extract(QByteArrayView ABlock, QByteArray &AChunk,
                                                      QStringList &AStrings) const
{
    TTlmDataFileV3Reader::ExtractFieldValues(ABlock, FReader.KeyText(), AChunk, AStrings);
}

template <>
void TColumnFileLoader<TTlmDataFileV2Reader>::Extract(QByteArrayView ABlock, QByteArray &AChunk,
                                                      QStringList &AStrings) const
{
    TTlmDataFileV2Reader::ExtractFieldValues(ABlock, AChunk, AStrings);
}

template <>
std::unique_ptr<TTlmDeferredFieldsTableSaveFormatMetadata>
TColumnFileLoader<TTlmDataFileV3Reader>::Metadata() const
{
    return std::make_unique<TTlmByColumnsV3TableSaveFormatMetadata>(FReader.KeyText());
}

template <>
std::unique_ptr<TTlmDeferredFieldsTableSaveFormatMetadata>
TColumnFileLoader<TTlmDataFileV2Reader>::Metadata() const
{
    return nullptr;
}

// Appends a record for a row of an older format (a single-record table edits
// its record instead); the caller posts it.
void StartOldRecord(TTlmTable *ATable, const TID &AID)
{
    if (ATable->HasOption(etoSingleRecordTable))
        ATable->Edit();
    else
        ATable->AppendWithID(AID);
}

// ---- the formats

class TTlmByColumnsV3TableSaveFormat : public TTlmTableSaveFormat
{
public:
    using TTlmTableSaveFormat::TTlmTableSaveFormat;
    const TTlmTableSaveFormatClass &FormatClass() const override
    {
        return ByColumnsV3TableSaveFormat();
    }

    void LoadFromStream(QByteArrayView ABody, int &AMajor, int &AMinor) override
    {
        const TTlmDataFileV3Reader reader(ABody, FStorage->LoadingDigest(ABody), FieldBlocks());
        TColumnFileLoader<TTlmDataFileV3Reader>(FStorage, reader, V3Decoder()).Load(AMajor, AMinor);
    }

    // The files are written with the readings noted in unTlmDataFileLayout.h:
    // the identifier first as plain strings, an empty string table as the
    // compressed list 00, IVs from the plain bytes of each block.
    void SaveToStreams(const QList<TTlmTableSaveTarget> &ATargets) override
    {
        const TTlmFieldDynArray fields = StoredFields(FTable);
        const qint32 total = FTable->DataTable()->RecordCount();
        std::vector<TSavedFile> files(size_t(ATargets.size()));
        std::vector<TDatePeriod> periods;
        std::vector<TSavedRows *> rows;
        bool dated = false;
        for (qsizetype t = 0; t < ATargets.size(); ++t) {
            const TDatePeriod &period = ATargets[t].Period;
            const bool whole = period.Start == 0 && period.Finish == 0;
            files[size_t(t)].Records.Total = total;
            files[size_t(t)].Records.Count = total;
            periods.push_back(period);
            rows.push_back(whole ? nullptr : &files[size_t(t)].Rows);
            dated = dated || !whole;
        }
        // A record goes into a period's file when its data-file date lies in
        // the period, or when it has no date and the period is the last
        // (open) one.
        if (dated && total > 0)
            SplitRecordsByPeriod(periods, rows.data());
        for (size_t t = 0; t < files.size(); ++t)
            if (rows[t]) {
                files[t].Records.Rows = files[t].Rows.List();
                files[t].Records.First = files[t].Rows.First();
                files[t].Records.Count = files[t].Rows.Count();
            }

        // Every value is made present here; after that a stored field's
        // column writer only reads its own columns, so the blocks of all
        // fields and files are made side by side.
        qint64 saved = 0;
        for (const TSavedFile &file : files)
            saved += file.Records.Count;
        if (saved > 0)
            TTlmField::PrepareWholePass(fields);
        const QString key = FStorage->KeyText();
        TTlmDataFileHeader header;
        if (TTlmDataBase *db = FStorage->DataBase())
            header.DataBaseID = db->DataBaseID();
        header.TableName = FTable->TableName();
        header.AppName = TransactionAppName;
        header.AppVersion = TransactionAppVersion;
        for (TTlmField *field : fields)
            header.Fields << field->FieldName();
        for (qsizetype t = 0; t < ATargets.size(); ++t) {
            TSavedFile &file = files[size_t(t)];
            file.Target = &ATargets[t];
            file.Header = header;
            file.Header.RecordCount = file.Records.Count;
            file.Key = key;
            if (file.Records.Count > 0)
                SplitLongTexts(fields, file);
        }
        // The files one after another, each file's blocks in its order: a
        // block goes out as soon as those before it did, so that few wait.
        struct TJob {
            size_t File;
            int Field;
            int Block; // the block's place in the file
            qint64 First = 0; // its records, a part of the file's (Count -1: all)
            qint64 Count = -1;
        };
        std::vector<TJob> jobs;
        for (size_t f = 0; f < files.size(); ++f) {
            TSavedFile &file = files[f];
            if (file.Records.Count == 0)
                continue;
            const int before = int(jobs.size());
            for (int i = 0; i < fields.size(); ++i) {
                if (!file.Header.HasFieldBlocks()) {
                    jobs.push_back({f, i, int(jobs.size()) - before});
                    continue;
                }
                qint64 first = 0;
                for (const qint64 count : file.Header.FieldBlockRecords[i]) {
                    jobs.push_back({f, i, int(jobs.size()) - before, first,
                                    file.Header.FieldBlockRecords[i].size() > 1 ? count : -1});
                    first += count;
                }
            }
            file.Pending = int(jobs.size()) - before;
            file.Waiting.resize(size_t(file.Pending));
        }
        std::vector<std::exception_ptr> errors(jobs.size());
        TSaveBuffersPool pool;
        auto makeBlock = [&](int j) {
            const TJob &job = jobs[size_t(j)];
            TSavedFile &file = files[job.File];
            std::unique_ptr<TSaveBuffers> buffers = pool.Take();
            QByteArray made;
            QByteArrayView block;
            bool madeBlock = false, traded = false, streamed = false;
            try {
                TTlmFieldBlockOutput &out = buffers->Output;
                out.Clear();
                auto *id = dynamic_cast<TTlmIDField *>(fields[job.Field]);
                if (id && job.Count < 0 && job.Block == 0) {
                    // A file's identifiers, its largest chunk, go to the file
                    // as they are made when too large to hold whole; else
                    // the chunk is made whole. The writer uses no values:
                    // the block passes through their pages.
                    buffers->Block.Plain.TradeRoom(out.Values);
                    traded = true;
                    streamed = WriteFieldBlockAsMade(
                        IDChunkMaker(id, file.Records), BigMemory::KeptBufferBytes / 2, key,
                        out.Chunk, buffers->Block,
                        [&file](QByteArrayView ABytes) { file.PutStreamed(ABytes); });
                } else if (job.Count < 0) {
                    fields[job.Field]->WriteColumnBlock(file.Records, out);
                } else {
                    // A block of records: the same writer over their part.
                    const TColumnRows rows = file.Records.ColumnRows().From(job.First);
                    TTlmSavedRecords part;
                    part.Rows = rows.List;
                    part.First = rows.First;
                    part.Count = job.Count;
                    part.Total = file.Records.Total;
                    fields[job.Field]->WriteColumnBlock(part, out);
                }
                // The writer's values are not read again: the block is made
                // in their pages rather than in a buffer of its own.
                if (!traded) {
                    buffers->Block.Plain.TradeRoom(out.Values);
                    traded = true;
                }
                const QByteArrayView chunk = out.ChunkBytes();
                if (streamed) {
                    // Written already.
                } else if (out.HasTableBytes) {
                    // The table lies in the chunk's buffer, before it.
                    block = MakeFieldBlockFromBytes(chunk, out.TableBytes(), key, buffers->Block);
                } else if (out.Strings.isEmpty()) {
                    block = MakeFieldBlockInChunk(out.Chunk, {}, key, buffers->Block);
                } else {
                    made = MakeEncipheredBlock(MakeFieldBlockData(chunk, out.Strings), key);
                    block = made;
                }
                madeBlock = true;
            } catch (...) {
                errors[size_t(j)] = std::current_exception();
            }
            if (std::exception_ptr error = file.Deliver(job.Block, block, madeBlock, streamed))
                errors[size_t(j)] = error;
            if (traded)
                buffers->Output.Values.TradeRoom(buffers->Block.Plain);
            pool.Give(std::move(buffers));
        };
        if (saved < ParallelRecordCount) {
            for (int j = 0; j < int(jobs.size()); ++j)
                makeBlock(j);
        } else {
            RunParallel(int(jobs.size()), makeBlock);
        }
        for (const std::exception_ptr &error : errors)
            if (error)
                std::rethrow_exception(error);
        for (TSavedFile &file : files)
            if (file.Records.Count == 0)
                if (std::exception_ptr error = file.Deliver(-1, {}, true))
                    std::rethrow_exception(error);
    }

protected:
    // Whether the files hold a field's blocks of records (v4).
    virtual bool FieldBlocks() const { return false; }

private:
    struct TSavedFile;

    // The identifiers' chunk of a file's records made a stretch of records
    // at a time (WriteFieldBlockAsMade).
    static TChunkMaker IDChunkMaker(TTlmIDField *AField, const TTlmSavedRecords &ARecords)
    {
        constexpr qsizetype Stretch = 16 * 1024;
        auto next = std::make_shared<qsizetype>(-1); // the next record; -1: the start
        TChunkMaker maker;
        maker.Restart = [next] { *next = -1; };
        maker.Next = [AField, &ARecords, next](TBigArray<char> &AOut) {
            if (*next < 0) {
                if (!AField->WriteColumnBlockStart(ARecords, AOut))
                    return false;
                *next = 0;
            }
            const qsizetype to = qMin(ARecords.Count, *next + Stretch);
            AField->WriteColumnBlockTexts(ARecords, *next, to, AOut);
            *next = to;
            return to < ARecords.Count;
        };
        return maker;
    }

    // A file's long text fields in blocks of records (see
    // DataFileTextBlockBytes): when one of them has more than one, the file
    // is "By columns v4" with every field's blocks in its header; else it
    // stays v3. The identifier (listed first) stays whole.
    static void SplitLongTexts(const TTlmFieldDynArray &AFields, TSavedFile &AFile)
    {
        QList<QList<qint64>> blocks;
        bool split = false;
        for (int i = 0; i < AFields.size(); ++i) {
            const qint64 bytes = i == 0 ? 0 : AFields[i]->StoredTextBytes(AFile.Records);
            blocks.append(DataFileFieldBlockRecords(AFile.Records.Count, bytes, DataFileTextBlockSize()));
            split = split || blocks.last().size() > 1;
        }
        if (!split)
            return;
        AFile.Header.FieldBlockRecords = std::move(blocks);
    }

    // One file of a save: its records (their rows kept here unless it takes
    // every record; a run of them unlisted), and its bytes going out in
    // order as its blocks are made, each block with its length in front as the file holds it. A
    // block made before those in front of it waits here, copied on the heap:
    // exactly its bytes, in memory the heap hands out again, where a mapping
    // of its own would take a whole huge page for a block of a little more
    // than a megabyte.
    struct TSavedFile {
        TSavedRows Rows;
        TTlmSavedRecords Records;
        const TTlmTableSaveTarget *Target = nullptr;
        TTlmDataFileHeader Header;
        QString Key;
        std::mutex Lock;
        std::unique_ptr<TTlmSaveSink> Sink;
        std::unique_ptr<TRunningHash> Hash;
        qsizetype DigestPos = 0;
        std::vector<QByteArray> Waiting; // empty: not waiting
        int Next = 0;
        int Pending = 0;
        bool Failed = false;

        // Takes a field's block (AField -1: none, for a file without
        // records), or the failure to make it (AMade false); the file is put
        // in place with its last block, or dropped when any failed. A block
        // AWritten went out already by PutStreamed. The failure of writing,
        // if any.
        std::exception_ptr Deliver(int AField, QByteArrayView ABlock, bool AMade,
                                   bool AWritten = false)
        {
            std::lock_guard<std::mutex> guard(Lock);
            std::exception_ptr error;
            Failed = Failed || !AMade;
            try {
                if (!Failed) {
                    if (!Sink)
                        Open();
                    if (AField >= 0)
                        Take(AField, ABlock, AWritten);
                }
                if (AField >= 0 && --Pending > 0)
                    return nullptr;
                if (!Failed)
                    Finish();
            } catch (...) {
                error = std::current_exception();
                Failed = true;
            }
            if (Failed && (AField < 0 || Pending == 0)) {
                Sink.reset();
                Waiting.clear();
            }
            return error;
        }

        // Bytes of the file's next block, written as the block is made (its
        // first: no other block goes before it); nothing once the file failed.
        void PutStreamed(QByteArrayView ABytes)
        {
            std::lock_guard<std::mutex> guard(Lock);
            if (Failed)
                return;
            if (!Sink)
                Open();
            Put(ABytes);
        }

    private:
        // The file's start: the stream's bytes and the header block.
        void Open()
        {
            TBigArray<char> &stream = *Target->Stream;
            if (stream.Count() >= DataFileCodeSize) {
                // The code the caller wrote, v3 or v4, is that of the file's
                // content: v4 only with blocks of records.
                TBigArray<char> code;
                ByteWriter cw(code);
                WriteDataFileCode(cw, Header.HasFieldBlocks() ? ByColumnsV4FormatCode
                                                             : ByColumnsV3FormatCode);
                std::memcpy(stream.Data() + stream.Count() - DataFileCodeSize, code.Data(),
                            DataFileCodeSize);
            }
            ByteWriter w(stream);
            DigestPos = WriteDataFileV3Start(w, Key, Header);
            Hash = std::make_unique<TRunningHash>();
            const QByteArrayView start(stream.Data(), stream.Count());
            Hash->Add(start.sliced(DigestPos + DataFileDigestSize));
            if (Target->Open) {
                Sink = Target->Open();
                Sink->Write(start);
                stream.Free();
            } else {
                Sink = std::make_unique<TStreamSink>(stream);
            }
        }
        void Take(int AField, QByteArrayView ABlock, bool AWritten)
        {
            if (AWritten) {
                // Written as made, in its place.
                Q_ASSERT(AField == Next);
            } else if (AField != Next) {
                QByteArray copy;
                copy.reserve(MaxVarUInt64Bytes + ABlock.size());
                ByteWriter w(copy);
                WriteDataFileV3Block(w, ABlock);
                Waiting[size_t(AField)] = std::move(copy);
                return;
            } else {
                uchar length[MaxVarUInt64Bytes];
                const int n = EncodeVarUInt64(ZigZag64(ABlock.size()), length);
                Put(QByteArrayView(length, n));
                Put(ABlock);
            }
            for (++Next; Next < int(Waiting.size()) && !Waiting[size_t(Next)].isEmpty(); ++Next) {
                const QByteArray waited = std::exchange(Waiting[size_t(Next)], QByteArray());
                Put(waited);
            }
        }
        void Put(QByteArrayView ABytes)
        {
            Sink->Write(ABytes);
            Hash->Add(ABytes);
        }
        void Finish()
        {
            const QByteArray digest = Hash->Finish();
            Sink->WriteAt(DigestPos, QByteArrayView(digest).first(DataFileDigestSize));
            Sink->Finish();
            Sink.reset();
            if (!Target->Open && Target->Done)
                Target->Done();
        }
    };

    // A file made in its stream.
    class TStreamSink : public TTlmSaveSink
    {
    public:
        explicit TStreamSink(TBigArray<char> &AStream) : FStream(AStream) {}
        void Write(QByteArrayView AData) override { FStream.Append(AData.data(), AData.size()); }
        void WriteAt(qint64 AOffset, QByteArrayView AData) override
        {
            std::memcpy(FStream.Data() + AOffset, AData.data(), size_t(AData.size()));
        }
        void Finish() override {}

    private:
        TBigArray<char> &FStream;
    };

    // The buffers of one worker of a save.
    struct TSaveBuffers {
        TTlmFieldBlockOutput Output;
        TFieldBlockBuffers Block;
    };
    class TSaveBuffersPool
    {
    public:
        std::unique_ptr<TSaveBuffers> Take()
        {
            std::lock_guard<std::mutex> guard(FLock);
            if (FFree.empty())
                return std::make_unique<TSaveBuffers>();
            std::unique_ptr<TSaveBuffers> buffers = std::move(FFree.back());
            FFree.pop_back();
            return buffers;
        }
        void Give(std::unique_ptr<TSaveBuffers> ABuffers)
        {
            // Kept for the usual blocks only (see BigMemory::KeptBufferBytes).
            TTlmFieldBlockOutput &out = ABuffers->Output;
            for (TBigArray<char> *buffer : {&out.Chunk, &ABuffers->Block.Plain,
                                            &ABuffers->Block.Chunk, &ABuffers->Block.Table})
                buffer->GiveBackAfter(BigMemory::KeptBufferBytes);
            out.Values.GiveBackAfter(BigMemory::KeptBufferBytes);
            out.Nulls.GiveBackAfter(BigMemory::KeptBufferBytes);
            std::lock_guard<std::mutex> guard(FLock);
            FFree.push_back(std::move(ABuffers));
        }

    private:
        std::mutex FLock;
        std::vector<std::unique_ptr<TSaveBuffers>> FFree;
    };

    // Every record's row into the rows of its period's file: the records'
    // data-file dates (their days) are read through the current-record
    // protocol a stretch at a time, so that no day of every record is held.
    void SplitRecordsByPeriod(const std::vector<TDatePeriod> &APeriods,
                              TSavedRows *const *ARows)
    {
        constexpr qint32 Stretch = 64 * 1024;
        const qint32 total = FTable->DataTable()->RecordCount();
        TBigArray<TDateTime> dates(BigMemory::Buffer);
        TTableReadLock lock(FTable);
        for (qint32 from = 0; from < total; from += Stretch) {
            const qint32 count = qMin(Stretch, total - from);
            dates.ResizeForWriting(count);
            for (qint32 i = 0; i < count; ++i) {
                FTable->SetCurrentRecordIndex(from + i);
                dates[i] = DateOf(FTable->CurrentDataFileDate());
            }
            SplitRowsByPeriod(dates.Data(), count, APeriods.data(), qsizetype(APeriods.size()),
                              ARows, from);
        }
    }
};

// The same files, read with a field's blocks of records; saving goes as v3's
// does (a v4 file only where a field has blocks).
class TTlmByColumnsV4TableSaveFormat : public TTlmByColumnsV3TableSaveFormat
{
public:
    using TTlmByColumnsV3TableSaveFormat::TTlmByColumnsV3TableSaveFormat;
    const TTlmTableSaveFormatClass &FormatClass() const override
    {
        return ByColumnsV4TableSaveFormat();
    }

protected:
    bool FieldBlocks() const override { return true; }
};

class TTlmByColumnsV2TableSaveFormat : public TTlmTableSaveFormat
{
public:
    using TTlmTableSaveFormat::TTlmTableSaveFormat;
    const TTlmTableSaveFormatClass &FormatClass() const override
    {
        return ByColumnsV2TableSaveFormat();
    }
    void LoadFromStream(QByteArrayView ABody, int &AMajor, int &AMinor) override
    {
        const TTlmDataFileV2Reader reader(ABody);
        TColumnFileLoader<TTlmDataFileV2Reader>(FStorage, reader, V2Decoder()).Load(AMajor, AMinor);
    }
};

class TTlmByColumnsTableSaveFormat : public TTlmTableSaveFormat
{
public:
    using TTlmTableSaveFormat::TTlmTableSaveFormat;
    const TTlmTableSaveFormatClass &FormatClass() const override
    {
        return ByColumnsTableSaveFormat();
    }

    // Every column is decoded first, then the records are appended one by
    // one with their identifiers and posted.
    void LoadFromStream(QByteArrayView ABody, int &AMajor, int &AMinor) override
    {
        const TTlmDataFileV1Reader reader(ABody);
        const TTlmDataFileHeader &header = reader.Header();
        CheckFileDataBase(FStorage, header.DataBaseID);
        ParseAppVersion(header.AppVersion, AMajor, AMinor);
        const qint64 count = header.RecordCount;
        TTlmFieldDynArray fields;
        QList<TVariantDynArray> columns;
        for (int i = 0; i < reader.ColumnCount(); ++i) {
            TTlmField *field = StoredField(FTable, header.Fields[i + 1]);
            if (!field || field == FTable->ID())
                continue;
            TVariantDynArray values;
            ByteReader r(reader.Column(i));
            field->ReadColumnValues(r, reader.Strings(), values, {}, count);
            fields.append(field);
            columns.append(std::move(values));
        }
        for (qint64 row = 0; row < count; ++row) {
            StartOldRecord(FTable, reader.IDs()[row]);
            try {
                for (int f = 0; f < fields.size(); ++f)
                    if (!columns[f][row].IsNull())
                        fields[f]->SetAsVariant(columns[f][row]);
                FTable->Post();
            } catch (...) {
                FTable->Cancel();
                throw;
            }
        }
    }
};

class TTlmByRowsTableSaveFormat : public TTlmTableSaveFormat
{
public:
    using TTlmTableSaveFormat::TTlmTableSaveFormat;
    const TTlmTableSaveFormatClass &FormatClass() const override { return ByRowsTableSaveFormat(); }

    void LoadFromStream(QByteArrayView ABody, int &AMajor, int &AMinor) override
    {
        TTlmDataFileRowsReader reader(ABody);
        const TTlmDataFileHeader &header = reader.Header();
        CheckFileDataBase(FStorage, header.DataBaseID);
        ParseAppVersion(header.AppVersion, AMajor, AMinor);
        TTlmFieldDynArray fields;
        for (const QString &name : header.Fields)
            fields.append(StoredField(FTable, name));
        QList<TTlmDataFileRowValue> values;
        QStringList strings = reader.Strings();
        qint32 previous = -1;
        while (reader.NextRow(values)) {
            StartOldRecord(FTable, TID());
            try {
                for (const TTlmDataFileRowValue &value : values) {
                    TTlmField *field =
                        value.FieldIndex < fields.size() ? fields[value.FieldIndex] : nullptr;
                    if (!field)
                        continue;
                    if (value.Code == RowValueRepeatCode) {
                        if (previous >= 0)
                            field->AssignValueFromRecord(previous);
                        continue;
                    }
                    ByteReader r(value.Payload);
                    field->ReadRecordValue(r, value.Code, strings);
                }
                FTable->Post();
            } catch (...) {
                FTable->Cancel();
                throw;
            }
            previous = FTable->CurrentRecordIndex();
        }
    }
};

template <class Format> std::unique_ptr<TTlmTableSaveFormat> Make(TTlmTableStorage *AStorage)
{
    return std::make_unique<Format>(AStorage);
}

QString RowsContentID(QByteArrayView ABody)
{
    return TTlmDataFileRowsReader::ContentID(ABody);
}
QString V1ContentID(QByteArrayView ABody)
{
    return TTlmDataFileV1Reader::ContentID(ABody);
}
QString V2ContentID(QByteArrayView ABody)
{
    return TTlmDataFileV2Reader::ContentID(ABody);
}
QString V3ContentID(QByteArrayView ABody)
{
    return TTlmDataFileV3Reader::ContentID(ABody);
}

QString V4ContentID(QByteArrayView ABody)
{
    return TTlmDataFileV3Reader::ContentID(ABody);
}

} // namespace

void TSavedRows::Append(qint32 ARow)
{
    if (!FListed && (FCount == 0 || ARow == FFirst + qint32(FCount))) {
        AppendRun(ARow, 1);
        return;
    }
    *AppendListed(1) = ARow;
}

void TSavedRows::AppendRun(qint32 AFirst, qsizetype ACount)
{
    if (ACount <= 0)
        return;
    if (!FListed && FCount == 0)
        FFirst = AFirst;
    if (!FListed && AFirst == FFirst + qint32(FCount)) {
        FCount += ACount;
        return;
    }
    qint32 *rows = AppendListed(ACount);
    for (qsizetype i = 0; i < ACount; ++i)
        rows[i] = AFirst + qint32(i);
}

qint32 *TSavedRows::AppendListed(qsizetype ACount)
{
    if (!FListed)
        MakeList();
    FList.ResizeForWriting(FCount + ACount);
    qint32 *const room = FList.Data() + FCount;
    FCount += ACount;
    return room;
}

void TSavedRows::MakeList()
{
    FList.ResizeForWriting(FCount);
    for (qsizetype i = 0; i < FCount; ++i)
        FList[i] = FFirst + qint32(i);
    FListed = true;
}

void SplitRowsByPeriod(const TDateTime *ADates, qint32 ACount, const TDatePeriod *APeriods,
                       qsizetype APeriodCount, TSavedRows *const *ARows, qint32 AFirstRow)
{
    // The periods that get rows, and whether they follow one another in
    // date order without overlapping: then a dated row can lie only in the
    // last one starting on or before its day, and an undated one only in
    // the last one (the only one that may be open at its end).
    std::vector<qsizetype> used;
    for (qsizetype p = 0; p < APeriodCount; ++p)
        if (ARows[p] && !(APeriods[p].Start == 0 && APeriods[p].Finish == 0))
            used.push_back(p);
    if (used.empty())
        return;
    // Each row's period is noted in 16 bits.
    bool ordered = used.size() < size_t(std::numeric_limits<quint16>::max());
    for (size_t u = 1; u < used.size() && ordered; ++u) {
        const TDatePeriod &before = APeriods[used[u - 1]];
        const TDatePeriod &after = APeriods[used[u]];
        ordered = before.Finish != 0 && after.Start != 0 && before.Finish < after.Start;
    }
    if (!ordered) {
        for (qsizetype p : used) {
            const TDatePeriod &period = APeriods[p];
            for (qint32 i = 0; i < ACount; ++i)
                if (ADates[i] == 0 ? period.Finish == 0 : period.Contains(ADates[i]))
                    ARows[p]->Append(AFirstRow + i);
        }
        return;
    }
    // The periods' starts (only the first may be open), their ends (only
    // the last may be open) and their rows.
    const size_t count = used.size();
    std::vector<TDateTime> starts(count), finishes(count);
    std::vector<TSavedRows *> targets(count);
    for (size_t u = 0; u < count; ++u) {
        starts[u] = APeriods[used[u]].Start;
        finishes[u] = APeriods[used[u]].Finish;
        targets[u] = ARows[used[u]];
    }
    const TDateTime firstStart = starts[0];
    const TDateTime *const later = starts.data() + 1;
    const TDateTime *const end = starts.data() + count;
    const bool openEnd = finishes[count - 1] == 0;
    // The period a row's day falls in among a few (a year's files) by
    // counting the later starts on or before it, without a branch to
    // mispredict; among many by halving. Both give upper_bound's place.
    constexpr size_t FewPeriods = 16;
    auto periodAt = [&](TDateTime ADate) {
        if (count > FewPeriods)
            return size_t(std::upper_bound(later, end, ADate) - later);
        size_t at = 0;
        for (const TDateTime *start = later; start != end; ++start)
            at += !(ADate < *start);
        return at;
    };
    // A row's period (`none` for none).
    const quint16 none = quint16(count);
    auto periodOfDate = [&](TDateTime ADate) {
        if (ADate == 0)
            return openEnd ? quint16(count - 1) : none;
        if (firstStart != 0 && ADate < firstStart)
            return none;
        const size_t at = periodAt(ADate);
        const TDateTime finish = finishes.data()[at];
        return finish == 0 || ADate <= finish ? quint16(at) : none;
    };
    // The rows' dates are whole days (a record's data-file day) and most lie
    // from the first start on: the period of each day up to the last end
    // (or start, when open) is made once and looked up, and so is that of
    // the day after it, which every later date shares; not when there are
    // many more days than rows.
    const TDateTime mostTableDays = TDateTime(qMin(qint64(1) << 20, qint64(ACount) + 1024));
    const TDateTime firstDay = firstStart != 0 ? firstStart : starts.data()[count > 1 ? 1 : 0];
    const TDateTime lastDay = openEnd ? end[-1] : finishes[count - 1];
    std::vector<quint16> periodOfDay;
    TDateTime tableFrom = std::numeric_limits<TDateTime>::infinity(), afterTable = 0;
    if (firstDay != 0 && lastDay >= firstDay && lastDay - firstDay < mostTableDays &&
        std::floor(firstDay) == firstDay && std::floor(lastDay) == lastDay) {
        tableFrom = firstDay;
        afterTable = lastDay + 1;
        periodOfDay.resize(size_t(afterTable - tableFrom) + 1);
        for (size_t d = 0; d < periodOfDay.size(); ++d)
            periodOfDay[d] = periodOfDate(tableFrom + TDateTime(d));
    }
    // Each row's period and the periods' counts first, so that every
    // period's rows are then written into room made once; a period whose
    // rows here follow one another (from its first to its last nothing
    // else) takes them as a run, unlisted.
    std::vector<quint16> periodOf(static_cast<size_t>(ACount));
    std::vector<qsizetype> counts(count + 1, 0);
    std::vector<qint32> firstOf(count + 1, 0), lastOf(count + 1, 0);
    for (qint32 i = 0; i < ACount; ++i) {
        const TDateTime date = ADates[i];
        quint16 u;
        if (date >= tableFrom && date != 0) {
            const TDateTime day = qMin(date, afterTable);
            const qint64 number = qint64(day);
            u = TDateTime(number) == day ? periodOfDay[size_t(number - qint64(tableFrom))]
                                         : periodOfDate(date);
        } else {
            u = periodOfDate(date);
        }
        periodOf[size_t(i)] = u;
        if (counts[u]++ == 0)
            firstOf[u] = i;
        lastOf[u] = i;
    }
    std::vector<qint32 *> next(count, nullptr);
    bool listed = false;
    for (size_t u = 0; u < count; ++u) {
        if (counts[u] == 0)
            continue;
        if (lastOf[u] - firstOf[u] + 1 == counts[u]) {
            targets[u]->AppendRun(AFirstRow + firstOf[u], counts[u]);
        } else {
            next[u] = targets[u]->AppendListed(counts[u]);
            listed = true;
        }
    }
    if (!listed)
        return;
    for (qint32 i = 0; i < ACount; ++i) {
        const quint16 u = periodOf[size_t(i)];
        if (u != none && next[u])
            *next[u]++ = AFirstRow + i;
    }
}

// ---- classes

const TTlmTableSaveFormatClass &ByRowsTableSaveFormat()
{
    static const TTlmTableSaveFormatClass c{ByRowsFormatCode, u"By rows",
                                            u"TTlmByRowsTableSaveFormat",
                                            &Make<TTlmByRowsTableSaveFormat>, &RowsContentID};
    return c;
}

const TTlmTableSaveFormatClass &ByColumnsTableSaveFormat()
{
    static const TTlmTableSaveFormatClass c{ByColumnsFormatCode, u"By columns",
                                            u"TTlmByColumnsTableSaveFormat",
                                            &Make<TTlmByColumnsTableSaveFormat>, &V1ContentID};
    return c;
}

const TTlmTableSaveFormatClass &ByColumnsV2TableSaveFormat()
{
    static const TTlmTableSaveFormatClass c{ByColumnsV2FormatCode, u"By columns v2",
                                            u"TTlmByColumnsV2TableSaveFormat",
                                            &Make<TTlmByColumnsV2TableSaveFormat>, &V2ContentID};
    return c;
}

const TTlmTableSaveFormatClass &ByColumnsV4TableSaveFormat()
{
    static const TTlmTableSaveFormatClass c{ByColumnsV4FormatCode, u"By columns v4",
                                            u"TTlmByColumnsV4TableSaveFormat",
                                            &Make<TTlmByColumnsV4TableSaveFormat>, &V4ContentID};
    return c;
}

const TTlmTableSaveFormatClass &ByColumnsV3TableSaveFormat()
{
    static const TTlmTableSaveFormatClass c{ByColumnsV3FormatCode, u"By columns v3",
                                            u"TTlmByColumnsV3TableSaveFormat",
                                            &Make<TTlmByColumnsV3TableSaveFormat>, &V3ContentID};
    return c;
}

QString TTlmTableSaveFormatClass::GetContentIDFromFile(const QString &AFileName) const
{
    const QByteArray data = ReadGuardedFile(AFileName, MaxDataFileSize);
    if (TableSaveFormats().GetFromStream(data) != this)
        throw EDataError(QStringLiteral("Invalid file format"));
    return GetContentIDFromStream(QByteArrayView(data).sliced(DataFileCodeSize));
}

// ---- format objects

TTlmTableSaveFormat::TTlmTableSaveFormat(TTlmTableStorage *AStorage)
    : FStorage(AStorage), FTable(AStorage->Table())
{
}

TTlmTableSaveFormat::~TTlmTableSaveFormat() = default;

void TTlmTableSaveFormat::SaveToStream(QByteArray &AStream, const TDatePeriod &APeriod)
{
    TBigArray<char> stream;
    SaveToStreams({{APeriod, &stream, {}, {}}});
    AStream.append(stream.Data(), stream.Count());
}

void TTlmTableSaveFormat::SaveToStreams(const QList<TTlmTableSaveTarget> &)
{
    throw Exception(FormatClass().GetDescription() + QStringLiteral(" is read only"));
}

// ---- registry

void TTlmTableSaveFormats::Add(const TTlmTableSaveFormatClass *AFormat)
{
    FItems.push_back(AFormat);
}

const TTlmTableSaveFormatClass *TTlmTableSaveFormats::FindByVersion(quint64 ACode) const
{
    for (const TTlmTableSaveFormatClass *format : FItems)
        if (format->Version == ACode)
            return format;
    return nullptr;
}

const TTlmTableSaveFormatClass *TTlmTableSaveFormats::GetFromStream(QByteArrayView AData) const
{
    if (AData.size() < DataFileCodeSize)
        return nullptr;
    ByteReader r(AData);
    return FindByVersion(ReadDataFileCode(r));
}

QByteArray TakeDataFileDigest(QByteArrayView AData)
{
    const TTlmTableSaveFormatClass *format = TableSaveFormats().GetFromStream(AData);
    if (format != &ByColumnsV3TableSaveFormat() && format != &ByColumnsV4TableSaveFormat())
        return {};
    try {
        return TTlmDataFileV3Reader::BodyDigest(AData.sliced(DataFileCodeSize));
    } catch (...) {
        return {};
    }
}

const TTlmTableSaveFormatClass *TTlmTableSaveFormats::GetFromFile(const QString &AFileName) const
{
    return GetFromStream(TGuardedFile(AFileName, MaxDataFileSize).ReadHead(DataFileCodeSize));
}

TTlmTableSaveFormats &TableSaveFormats()
{
    static TTlmTableSaveFormats formats = [] {
        TTlmTableSaveFormats f;
        f.Add(&ByRowsTableSaveFormat());
        f.Add(&ByColumnsTableSaveFormat());
        f.Add(&ByColumnsV2TableSaveFormat());
        f.Add(&ByColumnsV3TableSaveFormat());
        f.Add(&ByColumnsV4TableSaveFormat());
        return f;
    }();
    return formats;
}
