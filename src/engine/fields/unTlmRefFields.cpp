#include "engine/fields/unTlmRefFields.h"

#include "base/cuKnot.h"
#include "engine/storage/unColumns.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/fields/unTlmFieldSaving.h"
#include "engine/fields/unTlmFieldValues.h"

#include <algorithm>
#include <vector>

// ---------------------------------------------------------------- identifiers

namespace
{
// The rows a bucket holds on average before the buckets multiply; each
// bucket is made with room for that many, so that it fills without moving.
constexpr qint32 IDBucketLoad = 16;
} // namespace

TTlmIDField::TTlmIDField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                         const QString &ACaption, const TTlmFieldOptions &AOptions)
    : TTlmField(AOwner, AFieldName, ACaption, AOptions)
{
    FValues = FTable->DataTable()->AddStringColumn();
    FHashes = FTable->DataTable()->AddIntegerColumn();
}

TTlmIDField::~TTlmIDField()
{
    ClearIndexes();
    delete FHashes;
    delete FValues;
}

void TTlmIDField::TrimLoadedColumns()
{
    FValues->Trim();
    FHashes->Trim();
}

TID TTlmIDField::Value()
{
    BeforeValueAccess();
    const qint32 index = ValueIndex();
    return index >= 0 ? FValues->GetStringValue(index) : TID();
}

bool TTlmIDField::ValueIs(const TID &AID)
{
    return ValueIs(AID, GetIDHash(AID));
}

bool TTlmIDField::ValueIs(const TID &AID, quint32 AHash)
{
    BeforeValueAccess();
    const qint32 index = ValueIndex();
    if (index < 0)
        return AID.isEmpty();
    // Each record's hash is its identifier's (an empty one's too).
    return StoredHash(index) == AHash && FValues->EntryEquals(FValues->EntryOf(index), AID);
}

void TTlmIDField::SetValue(const TID &AID)
{
    SetValue(AID, GetIDHash(AID));
}

void TTlmIDField::SetValue(const TID &AID, quint32 AHash)
{
    ValueChanging();
    const qint32 index = ValueIndex();
    if (index >= 0 && StoreID(index, AID, AHash))
        ValueChanged();
}

quint32 TTlmIDField::StoredHash(qint32 AIndex) const
{
    return quint32(FHashes->Values(AIndex));
}

void TTlmIDField::AddToBucket(quint32 AHash, qint32 AIndex)
{
    if (FBuckets.empty())
        FBuckets.resize(BucketCount);
    TBucket &bucket = FBuckets[AHash & (FBuckets.size() - 1)];
    if (!bucket.Exists())
        bucket.Make(IDBucketLoad);
    bucket.Rows.append(AIndex);
    bucket.Hashes.push_back(AHash);
    if (++FBucketEntries > qint64(FBuckets.size()) * IDBucketLoad)
        GrowBuckets();
}

void TTlmIDField::GrowBuckets()
{
    const size_t count = FBuckets.size() * 4;
    std::vector<TBucket> buckets(count);
    // Each new bucket made at once with room for its rows (counted first)
    // and the load it grows to.
    std::vector<qint32> sizes(count, 0);
    for (const TBucket &old : FBuckets)
        for (const quint32 hash : old.Hashes)
            ++sizes[hash & (count - 1)];
    for (size_t slot = 0; slot < count; ++slot)
        if (sizes[slot] != 0)
            buckets[slot].Make(qMax(sizes[slot], IDBucketLoad));
    // The rows of a new bucket all come from one old bucket: taking each
    // old one in order keeps their order.
    for (const TBucket &old : FBuckets)
        for (size_t at = 0; at < old.Hashes.size(); ++at) {
            const quint32 hash = old.Hashes[at];
            TBucket &bucket = buckets[hash & (count - 1)];
            bucket.Rows.append(old.Rows[qsizetype(at)]);
            bucket.Hashes.push_back(hash);
        }
    FBuckets = std::move(buckets);
}

void TTlmIDField::RemoveFromBucket(quint32 AHash, qint32 AIndex)
{
    if (FBuckets.empty())
        return;
    TBucket &bucket = FBuckets[AHash & (FBuckets.size() - 1)];
    const qsizetype at = bucket.Rows.indexOf(AIndex);
    if (at < 0)
        return;
    bucket.Rows.removeAt(at);
    bucket.Hashes.erase(bucket.Hashes.begin() + at);
    --FBucketEntries;
}

const QList<qint32> *TTlmIDField::Bucket(int ABucket) const
{
    if (ABucket < 0 || size_t(ABucket) >= FBuckets.size())
        return nullptr;
    const TBucket &bucket = FBuckets[size_t(ABucket)];
    return bucket.Exists() ? &bucket.Rows : nullptr;
}

bool TTlmIDField::StoreID(qint32 AIndex, const TID &AID, quint32 AHash)
{
    const quint32 hash = AHash;
    const quint32 oldHash = StoredHash(AIndex);
    const quint32 old = FValues->EntryOf(AIndex);
    if (oldHash == hash && FValues->EntryEquals(old, AID))
        return false;
    if (FUseIndexes && old != 0)
        RemoveFromBucket(oldHash, AIndex);
    FValues->SetUnsharedText(AIndex, AID);
    FHashes->SetValues(AIndex, qint32(hash));
    if (FUseIndexes && !AID.isEmpty())
        AddToBucket(hash, AIndex);
    return true;
}

void TTlmIDField::BuildIndexes()
{
    const qint32 count = RecordCount();
    for (qint32 i = 0; i < count; ++i)
        AddToBucket(StoredHash(i), i);
    FUseIndexes = true;
}

qint32 TTlmIDField::IndexOfID(const TID &AID, qint32 AFromIndex)
{
    return IndexOfID(AID, GetIDHash(AID), AFromIndex);
}

qint32 TTlmIDField::IndexOfID(const TID &AID, quint32 AHash, qint32 AFromIndex)
{
    BeforeAllValuesAccess();
    const quint32 hash = AHash;
    const qint32 count = RecordCount();
    if (!FAllowIndexes || AFromIndex != 0) {
        qint32 i = FHashes->IndexOf(qint32(hash), qMax(AFromIndex, 0));
        if (i < 0)
            return -1;
        for (; i < count; ++i)
            if (StoredHash(i) == hash && FValues->EntryEquals(FValues->EntryOf(i), AID))
                return i;
        return -1;
    }
    if (!FUseIndexes)
        BuildIndexes();
    if (FBuckets.empty())
        return -1;
    // The bucket's hashes side by side: only those of the same hash are
    // looked at.
    const TBucket &bucket = FBuckets[hash & (FBuckets.size() - 1)];
    const quint32 *h = bucket.Hashes.data();
    const size_t size = bucket.Hashes.size();
    for (size_t at = 0; at < size;) {
        // Eight at a time while none matches.
        if (at + 8 <= size) {
            bool any = false;
            for (size_t k = 0; k < 8; ++k)
                any |= h[at + k] == hash;
            if (!any) {
                at += 8;
                continue;
            }
        }
        for (const size_t end = qMin(at + 8, size); at < end; ++at) {
            if (h[at] != hash)
                continue;
            const qint32 index = bucket.Rows[qsizetype(at)];
            if (index < count && StoredHash(index) == hash &&
                FValues->EntryEquals(FValues->EntryOf(index), AID))
                return index;
        }
    }
    return -1;
}

void TTlmIDField::RemoveFromIndexes(qint32 AIndex)
{
    if (!FUseIndexes || AIndex < 0 || AIndex >= RecordCount())
        return;
    // A record without an identifier has no entry of its own, but the rows
    // after it move down all the same.
    if (!FValues->GetStringValue(AIndex).isEmpty())
        RemoveFromBucket(StoredHash(AIndex), AIndex);
    for (TBucket &bucket : FBuckets)
        for (qint32 &index : bucket.Rows)
            if (index > AIndex)
                --index;
}

void TTlmIDField::ClearIndexes()
{
    std::vector<TBucket>().swap(FBuckets);
    FBucketEntries = 0;
    FUseIndexes = false;
}

void TTlmIDField::Copy(TTlmCustomDataCell *ASource)
{
    if (auto *source = dynamic_cast<TTlmIDField *>(ASource))
        SetValue(source->Value());
    else
        TTlmField::Copy(ASource);
}

qint32 TTlmIDField::IndexOf(const TVariant &AValue, qint32 AFromIndex)
{
    return IndexOfID(VarToText(AValue), AFromIndex);
}

void TTlmIDField::WriteValue(TParamWriter &AOut)
{
    AOut.WriteStr(FieldName(), Value());
}

void TTlmIDField::LoadValueText(const QString *AText)
{
    SetValue(AText ? *AText : QString());
}

void TTlmIDField::WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                   TStringIndexLookup &AStringIndex, int &AWidth)
{
    AWidth = WriteStringPosition(AStream, AStrings, AStringIndex, Value());
}

void TTlmIDField::ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings)
{
    SetValue(ReadStringPosition(AStream, AWidth, AStrings));
}

void TTlmIDField::WriteColumnValues(ByteWriter &AStream, const TBooleanDynArray &ARecordsToSave,
                                    QStringList &AStrings, TStringIndexLookup &AStringIndex)
{
    const QList<qint32> rows = SelectedRecords(ARecordsToSave);
    TTlmSavedRecords records;
    records.Rows = rows.constData();
    records.Count = rows.size();
    WriteIDs(AStream, records);
}

void TTlmIDField::WriteColumnBlock(const TTlmSavedRecords &ARecords, TTlmFieldBlockOutput &AOut)
{
    BeforeAllValuesAccess();
    ByteWriter w(AOut.Chunk);
    if (WritePlainStringStart(w, ARecords.Count, AllEmptyAt(ARecords)))
        FValues->WritePlainTexts(AOut.Chunk, ARecords.Rows, ARecords.Count);
}

void TTlmIDField::WriteIDs(ByteWriter &AStream, const TTlmSavedRecords &ARecords)
{
    BeforeAllValuesAccess();
    QByteArray scratch;
    WriteUtf8StringValues(AStream, ARecords.Count, AllEmptyAt(ARecords), [&](qsizetype i) {
        return FValues->EntryUtf8(FValues->EntryOf(ARecords.Row(i)), scratch);
    });
}

bool TTlmIDField::AllEmptyAt(const TTlmSavedRecords &ARecords) const
{
    for (qsizetype i = 0; i < ARecords.Count; ++i)
        if (!FValues->IsEmptyAt(ARecords.Row(i)))
            return false;
    return true;
}

void TTlmIDField::ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                                   TVariantDynArray &AValues,
                                   const TBooleanDynArray &ARecordsToLoad, qint64 AExpectedCount)
{
    const QStringList values =
        ReadStringValues(AStream, ReadBlockCount(AExpectedCount, ARecordsToLoad));
    AValues =
        KeptEntries(values.size(), ARecordsToLoad, [&](qsizetype e) { return IDToVar(values[e]); });
}

void TTlmIDField::LoadColumnValues(qint32 ABeginIndex, qint32 ACount,
                                   const TBooleanDynArray &ARecordsToLoad,
                                   const QStringList &AStrings, ByteReader &AStream)
{
    LoadIDs(ABeginIndex, ACount, ARecordsToLoad, AStream);
}

void TTlmIDField::LoadColumnBlock(qint32 ABeginIndex, qint32 ACount,
                                  const TBooleanDynArray &ARecordsToLoad,
                                  TTlmFieldBlockData &ABlock)
{
    ByteReader reader(ABlock.Chunk());
    LoadIDs(ABeginIndex, ACount, ARecordsToLoad, reader, ABlock.RestRecordCount);
}

void TTlmIDField::LoadIDs(qint32 ABeginIndex, qint32 ACount,
                          const TBooleanDynArray &ARecordsToLoad, ByteReader &AStream,
                          qint64 ARestCount)
{
    const qint64 expected = ExpectedBlockCount(ACount, ARecordsToLoad);
    const qsizetype texts = ReadPlainStringsStart(AStream, expected);
    const qsizetype count = texts < 0 ? qsizetype(expected) : texts;
    CheckLoadedEntries(count, ABeginIndex, ARecordsToLoad);
    if (texts > 0)
        FValues->ReserveStore(RoomForRestOfLoad(texts, ACount, ARestCount),
                              RoomForRestOfLoad(AStream.Remaining(), ACount, ARestCount));
    quint32 *entries = FValues->MakeEntries();
    if (texts > 0 && LoadAsciiIDs(ABeginIndex, count, ARecordsToLoad, AStream, entries))
        return;
    qint32 row = ABeginIndex;
    for (qsizetype e = 0; e < count; ++e) {
        QByteArrayView utf8;
        if (texts > 0) {
            const quint32 n = ReadVarUInt32(AStream);
            utf8 = QByteArrayView(AStream.Take(qsizetype(n)), qsizetype(n));
        }
        if (!EntryKept(ARecordsToLoad, e))
            continue;
        // An ASCII identifier into an empty row goes straight into the text
        // store, its hash taken from its bytes.
        const qsizetype n = utf8.size();
        if (n > 0 && !FUseIndexes && entries[row] == 0 && IsAsciiBytes(utf8.data(), n)) {
            FHashes->SetValues(row, qint32(GetLatin1IDHash(utf8.data(), n)));
            entries[row] = FValues->AddLatin1Entry(utf8.data(), n);
        } else {
            const TID id = QString::fromUtf8(utf8);
            StoreID(row, id, GetIDHash(id));
            entries = FValues->MakeEntries();
        }
        ++row;
    }
}

bool TTlmIDField::LoadAsciiIDs(qint32 ARow, qsizetype ACount,
                               const TBooleanDynArray &ARecordsToLoad, ByteReader &AStream,
                               quint32 *AEntries)
{
    if (!ARecordsToLoad.isEmpty() || FUseIndexes ||
        !IsAsciiBytes(reinterpret_cast<const char *>(AStream.Current()), AStream.Remaining()) ||
        !std::all_of(AEntries + ARow, AEntries + ARow + ACount, [](quint32 e) { return e == 0; }))
        return false;
    // The hashes first, from a reader of their own: a damaged block stops
    // there, before anything is stored.
    std::vector<qint32> hashes(size_t(ACount), 0);
    ByteReader scan = AStream;
    for (qsizetype e = 0; e < ACount; ++e) {
        const quint32 n = ReadVarUInt32(scan);
        hashes[size_t(e)] = qint32(GetLatin1IDHash(scan.Take(qsizetype(n)), qsizetype(n)));
    }
    FValues->AddAsciiEntries(AStream, quint32(ACount), AEntries + ARow);
    FHashes->SetRange(ARow, hashes.data(), nullptr, ACount);
    return true;
}

// ---------------------------------------------------------------- references

void TTlmCustomRefField::SetRefTo(TTlmFieldHostTable *ATable)
{
    if (ATable == FRefTo)
        return;
    TTlmFieldHostTable *persons = ATable ? ATable->OverEmployeePersonsTable() : nullptr;
    if (persons) {
        FRefTo = persons;
        FOverEmployeeTable = ATable;
    } else {
        FRefTo = ATable;
        FOverEmployeeTable = nullptr;
    }
    if (Options().Contains(foLinkToOwnerTable) && FRefTo)
        FRefTo->AddSubTable(this);
}

TTlmField *TTlmCustomRefField::LookupField() const
{
    return DependentFields().isEmpty() ? nullptr : DependentFields().first();
}

TVariant TTlmRefsField::AsVariant()
{
    const QString text = GetStringValue();
    const TIDs ids = CommaTextToIDs(text);
    return ids.size() < 2 ? TextToVar(text) : IDsToVar(ids);
}

TID TTlmRefsField::GetFirstID()
{
    const TIDs ids = Value();
    return ids.isEmpty() ? TID() : ids.first();
}

// ---------------------------------------------------------------- lookup groups

namespace
{
const TTlmFieldOptions LookupKeyExcluded =
    WidthFieldOptions +
    TTlmFieldOptions{foMinor,           foLowLevel, foFixed, foIsMajorName, foShowInEditFormCaption,
                     foShowInSelectForm};

// The field whose value the group shows: the persons' display name for a
// reference to a table over employees.
TTlmCustomStringField *ShownResultField(TTlmCustomRefField *AKey,
                                        TTlmCustomStringField *AResultField)
{
    if (AKey->OverEmployeeTable() && AKey->RefTo() && AKey->RefTo()->DisplayNameField())
        return AKey->RefTo()->DisplayNameField();
    return AResultField;
}

TTlmFieldOptions NameFieldOptions(TTlmFieldOptions AOptions, const TTlmFieldOptions &AWidth,
                                  const TTlmCustomStringField *AResultField)
{
    if (!AOptions.Intersects(WidthFieldOptions))
        AOptions = AOptions + AWidth;
    if (AResultField->Table()->Options().testFlag(etoSmallDictionary))
        AOptions.Include(foDuplicatedValues);
    return AOptions;
}
} // namespace

TTlmLookupField::TTlmLookupField(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                                 const QString &ACaption, const TTlmFieldOptions &AOptions,
                                 TTlmCustomStringField *ALookupResultField)
    : TTlmCustomDataCell(AOwner)
{
    FID = AddRefField(AName + QStringLiteral("ID"), ACaption, ALookupResultField->Table(),
                      AOptions + foHidden - LookupKeyExcluded);
    TTlmCustomStringField *result = ShownResultField(FID, ALookupResultField);
    const TTlmFieldOptions options =
        NameFieldOptions(AOptions, result->Options() * WidthFieldOptions, result) -
        TTlmFieldOptions{foRequired, foKey, foLinkToOwnerTable, foLinkToOwnerTableNoCopy, foFilter};
    FName = AddLookupStringField(AName, ACaption, options, FID, result);
}

TTlmLookupArrField::TTlmLookupArrField(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                                       const QString &ACaption, const TTlmFieldOptions &AOptions,
                                       TTlmCustomStringField *ALookupResultField)
    : TTlmCustomDataCell(AOwner)
{
    FIDs = AddRefsField(AName + QStringLiteral("IDs"), ACaption, ALookupResultField->Table(),
                        AOptions + foHidden - LookupKeyExcluded);
    TTlmCustomStringField *result = ShownResultField(FIDs, ALookupResultField);
    const TTlmFieldOptions options = NameFieldOptions(AOptions, foWidthLong, result) -
                                     TTlmFieldOptions{foRequired,         foKey,
                                                      foLinkToOwnerTable, foLinkToOwnerTableNoCopy,
                                                      foRefsUnique,       foRefsArrangeImportant,
                                                      foRefsCheck,        foFilter};
    FNames = AddLookupStringField(AName, ACaption, options, FIDs, result);
}
