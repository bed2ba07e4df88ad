#include "engine/fields/unTlmRefFields.h"

#include "base/knots/cuKnot.h"
#include "engine/storage/unColumns.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/fields/unTlmFieldSaving.h"
#include "engine/fields/unTlmFieldValues.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

// ---------------------------------------------------------------- identifiers

// A slot of the identifier index: a row and its identifier's hash; a free
// slot is all zero, so that fresh zeroed memory is an empty index.
struct TIDIndexSlot {
    quint32 Hash;
    qint32 RowAfter; // the row + 1
    bool Free() const { return RowAfter == 0; }
    qint32 Row() const { return RowAfter - 1; }
};

namespace
{
// The index's room: it grows once more than three quarters of its slots are
// taken, to twice its entries, and is built with half as many slots again
// as the table has records.
constexpr qsizetype IDIndexMinSlots = 64;

bool IndexFull(qint64 AEntries, qsizetype ASlots)
{
    return AEntries * 4 > qint64(ASlots) * 3;
}

// The slots an index of ASlots grows to while entries come in one by one
// until it holds AEntries: each growth comes with the entry that makes it
// full, and takes twice the entries then.
qsizetype GrownSlots(qsizetype ASlots, qint64 AEntries)
{
    qsizetype slots = qMax(ASlots, IDIndexMinSlots);
    while (IndexFull(AEntries, slots))
        slots = (slots * 3 / 4 + 1) * 2;
    return slots;
}

// The slot where a hash's search starts: the hash's bits mixed, then scaled
// to the slots. Rows of near hashes spread, and the homes keep the mixed
// hashes' order at any size.
qsizetype HomeSlot(quint32 AHash, qsizetype ASlots)
{
    const quint64 mixed = quint32(AHash * 0x9E3779B1u);
    return qsizetype((mixed * quint64(ASlots)) >> 32);
}

// Puts a row into the first free slot from its home on.
void PlaceInSlot(TIDIndexSlot *ASlots, qsizetype ACount, TIDIndexSlot ASlot)
{
    qsizetype at = HomeSlot(ASlot.Hash, ACount);
    while (!ASlots[at].Free())
        if (++at == ACount)
            at = 0;
    ASlots[at] = ASlot;
}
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
    if (TID id; FKeptLooks != 0 && KeptValue(id))
        return id;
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
    if (bool is = false; FKeptLooks != 0 && KeptValueIs(AID, AHash, is))
        return is;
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

void TTlmIDField::MakeSlots(qsizetype ASlots)
{
    const qsizetype count = qMax(ASlots, IDIndexMinSlots);
    // Zeroed: a big block comes fresh from the system, zeroed already.
    std::unique_ptr<TIDIndexSlot[], TFreeSlots> old(
        static_cast<TIDIndexSlot *>(std::calloc(size_t(count), sizeof(TIDIndexSlot))));
    if (!old)
        throw std::bad_alloc();
    old.swap(FSlots);
    const qsizetype oldCount = std::exchange(FSlotCount, count);
    if (!old)
        return;
    // From a free slot on, round the old slots: the rows of one hash stand
    // in a run that no free slot splits, so they come into the new slots in
    // the order they stood.
    qsizetype start = 0;
    while (!old[start].Free())
        ++start;
    for (qsizetype at = start; at < oldCount + start; ++at) {
        const TIDIndexSlot &slot = old[at < oldCount ? at : at - oldCount];
        if (!slot.Free())
            PlaceInSlot(FSlots.get(), count, slot);
    }
}

void TTlmIDField::AddToIndex(quint32 AHash, qint32 AIndex)
{
    if (!FSlots || IndexFull(FIndexed + 1, FSlotCount))
        MakeSlots(qsizetype(FIndexed + 1) * 2);
    PlaceInSlot(FSlots.get(), FSlotCount, TIDIndexSlot{AHash, AIndex + 1});
    ++FIndexed;
}

void TTlmIDField::RemoveFromIndex(quint32 AHash, qint32 AIndex)
{
    if (!FSlots)
        return;
    const qsizetype count = FSlotCount;
    qsizetype hole = HomeSlot(AHash, FSlotCount);
    for (;;) {
        const TIDIndexSlot &slot = FSlots[hole];
        if (slot.Free())
            return;
        if (slot.Row() == AIndex && slot.Hash == AHash)
            break;
        if (++hole == count)
            hole = 0;
    }
    // The later slots of the run move back into the hole where their home
    // allows: no free slot is left between a row and its home, and rows of
    // one hash keep their order.
    const auto distance = [count](qsizetype AFrom, qsizetype ATo) {
        return ATo >= AFrom ? ATo - AFrom : ATo + count - AFrom;
    };
    qsizetype at = hole;
    for (;;) {
        if (++at == count)
            at = 0;
        const TIDIndexSlot slot = FSlots[at];
        if (slot.Free())
            break;
        if (distance(HomeSlot(slot.Hash, count), at) >= distance(hole, at)) {
            FSlots[hole] = slot;
            hole = at;
        }
    }
    FSlots[hole] = TIDIndexSlot{0, 0};
    --FIndexed;
}

QList<qint32> TTlmIDField::IndexedRows(quint32 AHash) const
{
    QList<qint32> rows;
    if (!FSlots)
        return rows;
    for (qsizetype at = HomeSlot(AHash, FSlotCount); !FSlots[at].Free();) {
        if (FSlots[at].Hash == AHash)
            rows.append(FSlots[at].Row());
        if (++at == FSlotCount)
            at = 0;
    }
    return rows;
}

bool TTlmIDField::StoreID(qint32 AIndex, const TID &AID, quint32 AHash)
{
    const quint32 hash = AHash;
    const quint32 oldHash = StoredHash(AIndex);
    const quint32 old = FValues->EntryOf(AIndex);
    if (oldHash == hash && FValues->EntryEquals(old, AID))
        return false;
    if (FUseIndexes && old != 0)
        RemoveFromIndex(oldHash, AIndex);
    FValues->SetUnsharedText(AIndex, AID);
    FHashes->SetValues(AIndex, qint32(hash));
    if (FUseIndexes && !AID.isEmpty())
        AddToIndex(hash, AIndex);
    return true;
}

void TTlmIDField::BuildIndexes(qint64 AEntries)
{
    const qint32 count = RecordCount();
    ClearIndexes();
    MakeSlots(GrownSlots(qsizetype(count) * 3 / 2, AEntries));
    for (qint32 i = 0; i < count; ++i)
        AddToIndex(StoredHash(i), i);
    FUseIndexes = true;
}

qint32 TTlmIDField::IndexOfID(const TID &AID, qint32 AFromIndex)
{
    return IndexOfID(AID, GetIDHash(AID), AFromIndex);
}

qint32 TTlmIDField::IndexOfID(const TID &AID, quint32 AHash, qint32 AFromIndex)
{
    if (qint32 row = -1; FKeptLooks != 0 && KeptIndexOfID(AID, AHash, AFromIndex, row))
        return row;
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
    if (!FSlots)
        return -1;
    // A slot of another hash is passed by its hash alone; the slot's hash is
    // its row's.
    const TIDIndexSlot *slots = FSlots.get();
    for (qsizetype at = HomeSlot(hash, FSlotCount);;) {
        const TIDIndexSlot slot = slots[at];
        if (slot.Free())
            return -1;
        if (slot.Hash == hash && slot.Row() < count &&
            FValues->EntryEquals(FValues->EntryOf(slot.Row()), AID))
            return slot.Row();
        if (++at == FSlotCount)
            at = 0;
    }
}

// ---- the identifiers of the kept blocks

namespace
{
// Searches one look answers from the kept blocks, a pass over every
// identifier each; the next stores the column and builds the index, as the
// first would have (a pass costs about a fiftieth of that).
constexpr int KeptIDSearches = 16;

// Whether the stored text of an identifier (UTF-8, as a block holds it)
// with the hash the column keeps for it is AID with AHash; ALatin1 is AID's
// text when AID is all ASCII, else empty.
bool KeptEntryIs(QByteArrayView AText, const TID &AID, quint32 AHash, QByteArrayView ALatin1)
{
    if (!ALatin1.isEmpty())
        return AText.size() == ALatin1.size() &&
               std::memcmp(AText.data(), ALatin1.data(), size_t(AText.size())) == 0 &&
               GetLatin1IDHash(AText.data(), AText.size()) == AHash;
    if (AText.isEmpty() || IsAsciiBytes(AText.data(), AText.size()))
        return false;
    const TID text = QString::fromUtf8(AText);
    return text == AID && GetIDHash(text) == AHash;
}

// AID's text when it is all ASCII, else empty.
QByteArray KeptLatin1(const TID &AID)
{
    for (const QChar c : AID)
        if (c.unicode() >= 0x80)
            return {};
    return AID.toLatin1();
}
} // namespace

// Each kept block's identifiers where they lie: the var-string of each record
// it loads, the blocks by their first row.
struct TTlmIDField::TKeptIDs : TTlmFieldDeferredData::TLook {
    struct TBlock {
        const uchar *Data = nullptr; // the column chunk
        qsizetype Size = 0;
        qint32 FirstRow = 0;
        qint32 Rows = 0;
        std::vector<quint32> Entries; // by row: its var-string's place in the chunk
    };
    std::vector<TBlock> Blocks;
    int Searches = 0;

    // The text of the block's record ARow - FirstRow; empty for a block of
    // no texts.
    static QByteArrayView Entry(const TBlock &ABlock, qint32 AIndex)
    {
        if (ABlock.Entries.empty())
            return {};
        const quint32 at = ABlock.Entries[size_t(AIndex)];
        const uchar *p = ABlock.Data + at;
        quint32 n = *p;
        if (n < 0x80) {
            ++p;
        } else {
            ByteReader r(reinterpret_cast<const char *>(p), ABlock.Size - qsizetype(at));
            n = ReadVarUInt32(r);
            p += r.Position();
        }
        return QByteArrayView(reinterpret_cast<const char *>(p), qsizetype(n));
    }
    // The first of the block's records [AFrom, ATo) holding AID (with its
    // hash AHash), -1 when none does; ALatin1 as for KeptEntryIs.
    static qint32 IndexOfID(const TBlock &ABlock, qint32 AFrom, qint32 ATo, const TID &AID,
                            quint32 AHash, QByteArrayView ALatin1);
    const TBlock *BlockOf(qint32 ARow) const
    {
        for (const TBlock &block : Blocks)
            if (ARow >= block.FirstRow && ARow < block.FirstRow + block.Rows)
                return &block;
        return nullptr;
    }
};

qint32 TTlmIDField::TKeptIDs::IndexOfID(const TBlock &ABlock, qint32 AFrom, qint32 ATo,
                                        const TID &AID, quint32 AHash, QByteArrayView ALatin1)
{
    const quint32 *entries = ABlock.Entries.data();
    const qsizetype length = ALatin1.size();
    if (length >= 8 && length < 0x80) {
        // Most texts differ from AID in their length byte or their first
        // eight bytes (read at once: the text has at least as many).
        const uchar *data = ABlock.Data;
        quint64 head;
        std::memcpy(&head, ALatin1.data(), 8);
        for (qint32 k = AFrom; k < ATo; ++k) {
            const uchar *p = data + entries[k];
            if (*p != length)
                continue;
            quint64 word;
            std::memcpy(&word, p + 1, 8);
            if (word == head && std::memcmp(p + 9, ALatin1.data() + 8, size_t(length - 8)) == 0 &&
                GetLatin1IDHash(reinterpret_cast<const char *>(p + 1), length) == AHash)
                return k;
        }
        return -1;
    }
    for (qint32 k = AFrom; k < ATo; ++k)
        if (KeptEntryIs(Entry(ABlock, k), AID, AHash, ALatin1))
            return k;
    return -1;
}

TTlmIDField::TKeptLooks::TKeptLooks(TTlmIDField *AField) : FField(AField)
{
    if (FField)
        ++FField->FKeptLooks;
}

TTlmIDField::TKeptLooks::~TKeptLooks()
{
    if (!FField || --FField->FKeptLooks != 0)
        return;
    // What was read stays with the blocks; the places go.
    if (TTlmFieldDeferredData *deferred = FField->DeferredData(); deferred && deferred->Look())
        deferred->SetLook(nullptr);
}

TTlmIDField::TKeptIDs *TTlmIDField::KeptIDs()
{
    TTlmFieldDeferredData *deferred = DeferredData();
    if (!deferred || deferred->Count() == 0 || deferred->DecodingAhead() || FUseIndexes ||
        HasUnreadableValues() || Calc() || LastPendingIndex() >= 0 || FTable->RefCount() < 1)
        return nullptr;
    if (auto *ids = static_cast<TKeptIDs *>(deferred->Look()))
        return ids;
    // Each block read through once, as storing it would read it: a block
    // that would fail to store is stored (and fails) as ever.
    auto ids = std::make_unique<TKeptIDs>();
    for (int i = 0; i < deferred->Count(); ++i) {
        TTlmFieldDeferredDataItem &item = deferred->Item(i);
        if (ExtractBlockAhead(item))
            return nullptr;
        const QByteArrayView chunk = item.Ahead->Chunk();
        TKeptIDs::TBlock block;
        block.Data = reinterpret_cast<const uchar *>(chunk.data());
        block.Size = chunk.size();
        block.FirstRow = item.BeginIndex;
        try {
            ByteReader r(chunk);
            const qint64 expected = ExpectedBlockCount(item.RecordCount, item.RecordsToLoad);
            const qsizetype texts = ReadPlainStringsStart(r, expected);
            const qsizetype count = texts < 0 ? qsizetype(expected) : texts;
            block.Rows = CheckLoadedEntries(count, item.BeginIndex, item.RecordsToLoad);
            if (texts > 0) {
                block.Entries.resize(size_t(count));
                quint32 *entries = block.Entries.data();
                const qsizetype size = chunk.size();
                qsizetype at = r.Position();
                for (qsizetype e = 0; e < count; ++e) {
                    // Mostly a text of fewer than 128 bytes: its length is one
                    // byte.
                    entries[e] = quint32(at);
                    if (at < size && block.Data[at] < 0x80) {
                        at += 1 + block.Data[at];
                        if (at > size)
                            return nullptr;
                    } else {
                        r.SetPosition(at);
                        r.Take(qsizetype(ReadVarUInt32(r)));
                        at = r.Position();
                    }
                }
                if (!item.RecordsToLoad.isEmpty()) {
                    qsizetype kept = 0;
                    for (qsizetype e = 0; e < count; ++e)
                        if (EntryKept(item.RecordsToLoad, e))
                            entries[kept++] = entries[e];
                    block.Entries.resize(size_t(kept));
                }
                block.Rows = qint32(block.Entries.size());
            }
        } catch (...) {
            return nullptr;
        }
        ids->Blocks.push_back(std::move(block));
    }
    std::sort(ids->Blocks.begin(), ids->Blocks.end(),
              [](const auto &A, const auto &B) { return A.FirstRow < B.FirstRow; });
    // Blocks over one another store in their order: the column tells then.
    for (size_t i = 1; i < ids->Blocks.size(); ++i)
        if (ids->Blocks[i - 1].FirstRow + ids->Blocks[i - 1].Rows > ids->Blocks[i].FirstRow)
            return nullptr;
    TKeptIDs *kept = ids.get();
    deferred->SetLook(std::move(ids));
    return kept;
}

bool TTlmIDField::KeptValue(TID &AValue)
{
    const qint32 index = ValueIndex();
    TKeptIDs *ids = index >= 0 ? KeptIDs() : nullptr;
    if (!ids)
        return false;
    const TKeptIDs::TBlock *block = ids->BlockOf(index);
    if (!block) {
        AValue = FValues->GetStringValue(index);
        return true;
    }
    // An empty one is left to the column.
    const QByteArrayView text = TKeptIDs::Entry(*block, index - block->FirstRow);
    if (text.isEmpty())
        return false;
    AValue = IsAsciiBytes(text.data(), text.size()) ? QString::fromLatin1(text)
                                                    : QString::fromUtf8(text);
    return true;
}

bool TTlmIDField::KeptValueIs(const TID &AID, quint32 AHash, bool &AIs)
{
    const qint32 index = ValueIndex();
    TKeptIDs *ids = index >= 0 && !AID.isEmpty() ? KeptIDs() : nullptr;
    if (!ids)
        return false;
    const TKeptIDs::TBlock *block = ids->BlockOf(index);
    if (!block) {
        AIs = StoredHash(index) == AHash && FValues->EntryEquals(FValues->EntryOf(index), AID);
        return true;
    }
    const QByteArrayView text = TKeptIDs::Entry(*block, index - block->FirstRow);
    if (text.isEmpty())
        return false;
    AIs = KeptEntryIs(text, AID, AHash, KeptLatin1(AID));
    return true;
}

bool TTlmIDField::KeptIndexOfID(const TID &AID, quint32 AHash, qint32 AFromIndex, qint32 &ARow)
{
    TKeptIDs *ids = AID.isEmpty() ? nullptr : KeptIDs();
    if (!ids || ids->Searches >= KeptIDSearches)
        return false;
    ++ids->Searches;
    const QByteArray latin1 = KeptLatin1(AID);
    const qint32 count = RecordCount();
    qint32 row = qMax(AFromIndex, 0);
    ARow = -1;
    for (const TKeptIDs::TBlock &block : ids->Blocks) {
        const qint32 end = qMin(block.FirstRow + block.Rows, count);
        if (end <= row)
            continue;
        if (row < block.FirstRow) {
            ARow = ColumnIndexOfID(AID, AHash, row, qMin(block.FirstRow, count));
            if (ARow >= 0)
                return true;
            row = block.FirstRow;
        }
        if (!block.Entries.empty()) {
            ARow = TKeptIDs::IndexOfID(block, row - block.FirstRow, end - block.FirstRow, AID,
                                       AHash, latin1);
            if (ARow >= 0) {
                ARow += block.FirstRow;
                return true;
            }
        }
        row = end;
    }
    ARow = ColumnIndexOfID(AID, AHash, row, count);
    return true;
}

qint32 TTlmIDField::ColumnIndexOfID(const TID &AID, quint32 AHash, qint32 AFrom, qint32 ATo) const
{
    for (qint32 i = AFrom; i < ATo; ++i)
        if (StoredHash(i) == AHash && FValues->EntryEquals(FValues->EntryOf(i), AID))
            return i;
    return -1;
}

void TTlmIDField::RemoveFromIndexes(qint32 AIndex)
{
    if (!FUseIndexes || AIndex < 0 || AIndex >= RecordCount())
        return;
    // A record without an identifier has no entry of its own, but the rows
    // after it move down all the same.
    if (!FValues->GetStringValue(AIndex).isEmpty())
        RemoveFromIndex(StoredHash(AIndex), AIndex);
    // Free slots hold 0, below any row after AIndex.
    for (qsizetype at = 0; at < FSlotCount; ++at)
        FSlots[at].RowAfter -= FSlots[at].RowAfter > AIndex + 1 ? 1 : 0;
}

void TTlmIDField::ReserveIndex(qint64 AEntries)
{
    if (!FAllowIndexes)
        return;
    BeforeAllValuesAccess();
    if (!FUseIndexes)
        BuildIndexes(AEntries);
    else if (const qsizetype slots = GrownSlots(FSlotCount, AEntries); slots > FSlotCount)
        MakeSlots(slots);
}

void TTlmIDField::ClearIndexes()
{
    FSlots.reset();
    FSlotCount = 0;
    FIndexed = 0;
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
    if (WriteColumnBlockStart(ARecords, AOut.Chunk))
        WriteColumnBlockTexts(ARecords, 0, ARecords.Count, AOut.Chunk);
}

bool TTlmIDField::WriteColumnBlockStart(const TTlmSavedRecords &ARecords, TBigArray<char> &AOut)
{
    BeforeAllValuesAccess();
    ByteWriter w(AOut);
    return WritePlainStringStart(w, ARecords.Count, AllEmptyAt(ARecords));
}

void TTlmIDField::WriteColumnBlockTexts(const TTlmSavedRecords &ARecords, qsizetype AFrom,
                                        qsizetype ATo, TBigArray<char> &AOut)
{
    FValues->WritePlainTexts(AOut, ARecords.ColumnRows().From(AFrom), ATo - AFrom);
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
    const bool inRoom = FValues->InRoomAfterStore(ABlock.Chunk().data());
    LoadIDs(ABeginIndex, ACount, ARecordsToLoad, reader, ABlock.RestRecordCount,
            inRoom ? &ABlock.Buffers.Chunk : nullptr);
}

TFieldChunkRoom TTlmIDField::ChunkRoomFor(qint32 ACount, qint64 ARestCount,
                                          const TBooleanDynArray &ARecordsToLoad)
{
    // A block's identifiers, stored rather than compressed, are the largest
    // chunk of a file: they go straight into the room after the text store,
    // where LoadIDs enters them from, rather than through a buffer of their
    // size. The room is what LoadIDs makes for the rest of the load.
    if (!FValues || FUseIndexes || !ARecordsToLoad.isEmpty())
        return {};
    return [this, ACount, ARestCount](qsizetype AStreamSize, qsizetype &ARoom) {
        BigMemory::TFillScope filling;
        return FValues->RoomAfterStore(RoomForRestOfLoad(AStreamSize, ACount, ARestCount),
                                       ARoom);
    };
}

void TTlmIDField::LoadIDs(qint32 ABeginIndex, qint32 ACount,
                          const TBooleanDynArray &ARecordsToLoad, ByteReader &AStream,
                          qint64 ARestCount, TBigArray<char> *AMoveOut)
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
    // Entered one by one, the texts would overwrite (or move) the stream.
    if (AMoveOut) {
        const qsizetype rest = AStream.Remaining();
        AMoveOut->ResizeAnew(rest);
        if (rest > 0)
            std::memcpy(AMoveOut->Data(), AStream.Current(), size_t(rest));
        AStream = ByteReader(AMoveOut->Data(), rest);
    }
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
