#include "engine/fields/unTlmStringFields.h"

#include "base/knots/cuKnot.h"
#include "base/process/cuPasswords.h"
#include "base/values/cuPhoneText.h"
#include "base/values/cuTextUtils.h"
#include "engine/storage/unColumns.h"
#include "engine/storage/unStringItems.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/fields/unTlmFieldSaving.h"
#include "engine/fields/unTlmFieldValues.h"
#include "engine/fields/unTlmNumberFields.h"

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <typeinfo>
#include <vector>

// ---------------------------------------------------------------- storage base

TTlmCustomStringBasedField::~TTlmCustomStringBasedField()
{
    delete FValues;
}

void TTlmCustomStringBasedField::CreateColumn()
{
    // Every text column keeps each text once, so foDuplicatedValues needs no
    // column of its own.
    FValues = FTable->DataTable()->AddStringColumn();
    FValues->SetCaseSensitive(!Options().Contains(foNoCaseSensitive));
}

QString TTlmCustomStringBasedField::GetStringValue()
{
    BeforeValueAccess();
    return StoredText(ValueIndex());
}

bool TTlmCustomStringBasedField::LookedUpTextAt(qint32 ARow, QString &AOut)
{
    TTlmFieldLookup *lookup = Lookup();
    if (!lookup || Calc() != lookup || Aggregate() || DeferredData() || HasUnreadableValues() ||
        ARow < 0 || ARow >= RecordCount())
        return false;
    if (lookup->Calculated(ARow)) {
        AOut = StoredText(ARow);
        return true;
    }
    QString text;
    if (!lookup->TextByRow(ARow, text))
        return false;
    // As storing it would leave it (an empty text reads back null).
    TransformValue(text);
    AOut = text.isEmpty() ? QString() : text;
    return true;
}

void TTlmCustomStringBasedField::SetStringValue(QString AText)
{
    if (TTlmFieldAggregate *aggregate = Aggregate(); aggregate && !aggregate->Calculating()) {
        TTlmField *target = aggregate->SetValueField();
        if (auto *text = dynamic_cast<TTlmCustomStringBasedField *>(target))
            text->SetStringValue(AText);
        else if (target)
            target->SetAsVariant(TextToVar(AText));
        return;
    }
    ValueChanging();
    TransformValue(AText);
    StoreText(AText);
}

void TTlmCustomStringBasedField::StoreText(QStringView AText)
{
    const qint32 index = ValueIndex();
    if (index < 0)
        return;
    if (!FValues) {
        if (AText.isEmpty())
            return;
        CreateColumn();
    }
    if (!static_cast<TStringColumn *>(FValues)->SetText(index, AText))
        return;
    ValueStored(index);
    ValueChanged();
}

bool TTlmCustomStringBasedField::IsEmptyAt(qint32 ARow) const
{
    if (!FValues || ARow < 0 || ARow >= FValues->Count())
        return true;
    return static_cast<const TStringColumn *>(FValues)->IsEmptyAt(ARow);
}

bool TTlmCustomStringBasedField::IsNull()
{
    // The empty text is always the column's entry 0: no text is made.
    BeforeValueAccess();
    return IsEmptyAt(ValueIndex());
}

TVariant TTlmCustomStringBasedField::AsVariant()
{
    return TextToVar(GetStringValue());
}

void TTlmCustomStringBasedField::SetAsVariant(const TVariant &AValue)
{
    SetStringValue(VarToText(AValue));
}

void TTlmCustomStringBasedField::Copy(TTlmCustomDataCell *ASource)
{
    if (ASource && typeid(*ASource) == typeid(*this))
        SetStringValue(static_cast<TTlmCustomStringBasedField *>(ASource)->GetStringValue());
    else
        TTlmField::Copy(ASource);
}

qint32 TTlmCustomStringBasedField::IndexOf(const TVariant &AValue, qint32 AFromIndex)
{
    return IndexOfString(VarToText(AValue), AFromIndex);
}

qint32 TTlmCustomStringBasedField::IndexOfString(const QString &AValue, qint32 AFromIndex)
{
    BeforeAllValuesAccess();
    if (FValues)
        return FValues->IndexOf(AValue, AFromIndex);
    AFromIndex = qMax(AFromIndex, 0);
    return AValue.isEmpty() && AFromIndex < RecordCount() ? AFromIndex : -1;
}

void TTlmCustomStringBasedField::ForEachStoredText(
    const std::function<void(const QString &AText)> &AProc)
{
    BeforeAllValuesAccess();
    if (!FValues)
        return;
    const qint32 count = FValues->Count();
    for (qint32 i = 0; i < count; ++i)
        AProc(FValues->GetStringValue(i));
}

void TTlmCustomStringBasedField::WriteValue(TParamWriter &AOut)
{
    AOut.WriteStr(FieldName(), GetStringValue());
}

void TTlmCustomStringBasedField::LoadValueText(const QString *AText)
{
    if (AText) {
        SetStringValue(*AText);
        return;
    }
    // No text given, which leaves an empty value as it is: a new record's
    // many fields the action does not name cost no text made and compared.
    if (!Aggregate()) {
        ValueChanging();
        const qint32 index = ValueIndex();
        if (index < 0 || IsEmptyAt(index))
            return;
    }
    SetStringValue(QString());
}

void TTlmCustomStringBasedField::LoadValueView(QStringView AText)
{
    // Only a text whose stored form the kind tells from the view skips the
    // QString SetStringValue takes.
    if (Aggregate() || !TransformView(AText)) {
        TTlmField::LoadValueView(AText);
        return;
    }
    ValueChanging();
    StoreText(AText);
}

void TTlmCustomStringBasedField::SetRepeatedText(const QString &AText, quint32 &AEntry)
{
    QStringView text = AText;
    if (Aggregate() || !TransformView(text)) {
        SetStringValue(AText);
        return;
    }
    ValueChanging();
    const qint32 index = ValueIndex();
    // The first text makes the column.
    if (index < 0 || !FValues) {
        StoreText(text);
        return;
    }
    if (!static_cast<TStringColumn *>(FValues)->SetText(index, text, AEntry))
        return;
    ValueStored(index);
    ValueChanged();
}

void TTlmCustomStringBasedField::WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                                  TStringIndexLookup &AStringIndex, int &AWidth)
{
    AWidth = WriteStringPosition(AStream, AStrings, AStringIndex, GetStringValue());
}

void TTlmCustomStringBasedField::ReadRecordValue(ByteReader &AStream, int AWidth,
                                                 const QStringList &AStrings)
{
    SetStringValue(ReadStringPosition(AStream, AWidth, AStrings));
}

void TTlmCustomStringBasedField::WriteColumnValues(ByteWriter &AStream,
                                                   const TBooleanDynArray &ARecordsToSave,
                                                   QStringList &AStrings,
                                                   TStringIndexLookup &AStringIndex)
{
    BeforeAllValuesAccess();
    const auto *column = static_cast<const TStringColumn *>(FValues);
    std::vector<quint32> entries;
    const qint32 count = RecordCount();
    entries.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i)
        if (ARecordsToSave.isEmpty() || (i < ARecordsToSave.size() && ARecordsToSave[i]))
            entries.push_back(column ? column->EntryOf(i) : 0);
    WriteIndexedStringEntries(
        AStream, entries, column ? column->EntryCount() : 0,
        [column](quint32 AEntry) { return column->EntryText(AEntry); }, AStrings, AStringIndex);
}

void TTlmCustomStringBasedField::WriteColumnBlock(const TTlmSavedRecords &ARecords,
                                                  TTlmFieldBlockOutput &AOut)
{
    BeforeAllValuesAccess();
    AOut.HasTableBytes = true;
    AOut.TableFrom = AOut.Chunk.Count();
    if (const auto *column = static_cast<const TStringColumn *>(FValues)) {
        column->WriteIndexedBlock(AOut.Chunk, ARecords.ColumnRows(), ARecords.Count, AOut.Values,
                                  AOut.TableFrom, AOut.ChunkFrom);
        return;
    }
    AOut.Chunk.Append('\0'); // an empty table
    AOut.ChunkFrom = AOut.Chunk.Count();
    ByteWriter w(AOut.Chunk);
    WriteIndexedStringStart(w, ARecords.Count, true);
}

qint64 TTlmCustomStringBasedField::StoredTextBytes(const TTlmSavedRecords &ARecords)
{
    BeforeAllValuesAccess();
    const auto *column = static_cast<const TStringColumn *>(FValues);
    return column ? column->TextBytes(ARecords.ColumnRows(), ARecords.Count) : 0;
}

void TTlmCustomStringBasedField::ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                                                  TVariantDynArray &AValues,
                                                  const TBooleanDynArray &ARecordsToLoad,
                                                  qint64 AExpectedCount)
{
    AValues = ReadIndexedTextColumn(AStream, AStrings, ARecordsToLoad, AExpectedCount);
}

void TTlmCustomStringBasedField::PrepareColumnLoad()
{
    if (!FValues && StoresTextsAsRead())
        CreateColumn();
}

void TTlmCustomStringBasedField::TrimLoadedColumns()
{
    if (FValues) {
        FValues->Trim();
        if (StoresTextsAsRead())
            static_cast<TStringColumn *>(FValues)->ShareRepeatedTexts();
    }
}

// The block's texts are entered once each; the records take their entry
// numbers, with no text made per record.
template <class AddText>
void TTlmCustomStringBasedField::LoadTextsDirectly(qint32 ABeginIndex, qint32 ACount,
                                                   const TBooleanDynArray &ARecordsToLoad,
                                                   ByteReader &AStream, qsizetype ATableSize,
                                                   TBigArray<quint32> &AIndexes,
                                                   TBigArray<quint32> &AEntryOf, AddText AAddText,
                                                   std::optional<bool> AIndexesRead)
{
    const qint64 expected = ExpectedBlockCount(ACount, ARecordsToLoad);
    const bool allEmpty = AIndexesRead
                              ? !*AIndexesRead
                              : !ReadIndexedStringIndexes(AStream, expected, ATableSize, AIndexes);
    const qsizetype entries = allEmpty ? expected : AIndexes.Count();
    const qint32 kept = CheckLoadedEntries(entries, ABeginIndex, ARecordsToLoad);
    if (allEmpty || kept == 0) {
        auto *column = static_cast<TStringColumn *>(FValues);
        if (column && column->HasList())
            for (qint32 row = ABeginIndex; row < ABeginIndex + kept; ++row)
                column->SetStringValue(row, QString());
        return;
    }
    if (!FValues)
        CreateColumn();
    auto *column = static_cast<TStringColumn *>(FValues);
    AEntryOf.ResizeForWriting(ATableSize);
    std::fill(AEntryOf.begin(), AEntryOf.end(), quint32(-1));
    quint32 *entryOf = AEntryOf.Data();
    const quint32 *indexes = AIndexes.Data();
    quint32 *rows = column->MakeEntries() + ABeginIndex;
    qint64 dropped = 0;
    qsizetype row = 0;
    for (qsizetype e = 0; e < entries; ++e) {
        if (!EntryKept(ARecordsToLoad, e))
            continue;
        quint32 &entry = entryOf[indexes[e]];
        if (entry == quint32(-1))
            entry = AAddText(column, qsizetype(indexes[e]));
        dropped += rows[row] != 0;
        rows[row++] = entry;
    }
    if (dropped > 0)
        column->EntriesDropped(dropped);
}

void TTlmCustomStringBasedField::LoadColumnValues(qint32 ABeginIndex, qint32 ACount,
                                                  const TBooleanDynArray &ARecordsToLoad,
                                                  const QStringList &AStrings, ByteReader &AStream)
{
    if (StoresTextsAsRead()) {
        TBigArray<quint32> indexes, entryOf;
        LoadTextsDirectly(ABeginIndex, ACount, ARecordsToLoad, AStream, AStrings.size(), indexes,
                          entryOf, [&](TStringColumn *AColumn, qsizetype AIndex) {
                              return AColumn->AddEntry(AStrings[AIndex]);
                          });
        return;
    }
    const QStringList values =
        ReadIndexedStringValues(AStream, AStrings, ExpectedBlockCount(ACount, ARecordsToLoad));
    ForEachLoadedEntry(values.size(), ABeginIndex, ARecordsToLoad, [&](qsizetype e, qint32 row) {
        QString text = values[e];
        TransformValue(text);
        if (!FValues) {
            if (text.isEmpty())
                return;
            CreateColumn();
        }
        FValues->SetStringValue(row, text);
        ValueStored(row);
    });
}

void TTlmCustomStringBasedField::LoadColumnBlock(qint32 ABeginIndex, qint32 ACount,
                                                 const TBooleanDynArray &ARecordsToLoad,
                                                 TTlmFieldBlockData &ABlock)
{
    if (!StoresTextsAsRead() || !ABlock.HasTableBytes()) {
        TTlmField::LoadColumnBlock(ABeginIndex, ACount, ARecordsToLoad, ABlock);
        return;
    }
    // The texts go from the table's UTF-8 bytes into the column's store: an
    // ASCII text byte for byte, any other through a QString.
    auto addText = [](TStringColumn *AColumn, QByteArrayView AUtf8) {
        if (IsAsciiBytes(AUtf8.data(), AUtf8.size()))
            return AColumn->AddLatin1Entry(AUtf8.data(), AUtf8.size());
        return AColumn->AddEntry(QString::fromUtf8(AUtf8));
    };
    ByteReader reader(ABlock.Chunk());
    // The indexes read ahead (BlockPreparer), read after the same checks.
    const qint64 expected = ExpectedBlockCount(ACount, ARecordsToLoad);
    const std::optional<bool> indexesRead =
        ABlock.PreparedFor(expected) ? std::optional<bool>(!ABlock.PreparedFlag) : std::nullopt;
    if (!ARecordsToLoad.isEmpty()) {
        // Only the texts of the records kept are entered.
        const TStringTableView &table = ABlock.Table();
        LoadTextsDirectly(
            ABeginIndex, ACount, ARecordsToLoad, reader, table.Count(), ABlock.Indexes,
            ABlock.Entries,
            [&](TStringColumn *AColumn, qsizetype AIndex) {
                return addText(AColumn, table.Utf8(AIndex));
            },
            indexesRead);
        return;
    }
    // Every record loads, so every text of the table is entered, in one
    // pass over the table at the first text asked for.
    ByteReader texts(ABlock.TableBytes());
    const quint32 textCount = texts.AtEnd() ? 0 : ReadVarUInt32(texts);
    if (textCount > quint64(texts.Remaining()))
        throw EReadError(); // every text takes at least one byte
    quint32 *entryOf = nullptr;
    LoadTextsDirectly(ABeginIndex, ACount, ARecordsToLoad, reader, qsizetype(textCount),
                      ABlock.Indexes, ABlock.Entries,
                      [&](TStringColumn *AColumn, qsizetype AIndex) {
                          if (!entryOf) {
                              entryOf = ABlock.ValuesFor<quint32>(textCount);
                              AColumn->ReserveStore(
                                  RoomForRestOfLoad(textCount, ACount, ABlock.RestRecordCount),
                                  RoomForRestOfLoad(texts.Remaining(), ACount,
                                                    ABlock.RestRecordCount));
                              // Table bytes all ASCII (the lengths too) hold
                              // ASCII texts only: no text is checked alone.
                              const bool ascii = IsAsciiBytes(
                                  reinterpret_cast<const char *>(texts.Current()),
                                  texts.Remaining());
                              if (ascii) {
                                  AColumn->AddAsciiEntries(texts, textCount, entryOf);
                              } else {
                                  for (quint32 i = 0; i < textCount; ++i) {
                                      const quint32 n = ReadVarUInt32(texts);
                                      const char *bytes = texts.Take(qsizetype(n));
                                      entryOf[i] = addText(AColumn, QByteArrayView(bytes, n));
                                  }
                              }
                          }
                          return entryOf[AIndex];
                      },
                      indexesRead);
}

TTlmField::TBlockPreparer TTlmCustomStringBasedField::BlockPreparer() const
{
    return [](const TTlmFieldDeferredDataItem &AItem, TTlmFieldBlockData &ABlock) {
        if (!ABlock.HasTableBytes())
            return;
        // The checks of LoadColumnBlock and KeepBlockPending, in their order.
        ByteReader texts(ABlock.TableBytes());
        const quint32 textCount = texts.AtEnd() ? 0 : ReadVarUInt32(texts);
        if (textCount > quint64(texts.Remaining()))
            throw EReadError();
        ByteReader reader(ABlock.Chunk());
        const qint64 expected = ExpectedBlockCount(AItem.RecordCount, AItem.RecordsToLoad);
        const bool anyText =
            ReadIndexedStringIndexes(reader, expected, qsizetype(textCount), ABlock.Indexes);
        ABlock.Table();
        ABlock.PreparedFlag = !anyText;
        ABlock.PreparedCount = expected;
        ABlock.Prepared = true;
    };
}

// A decoded block whose texts are entered into the column record by record.
struct TTlmCustomStringBasedField::TPendingTexts {
    static constexpr quint32 Stored = quint32(-1);
    qint32 Begin = 0; // the block's first row
    qint32 Count = 0; // its rows
    qint32 Left = 0;  // its rows whose text is not stored yet
    // The last row stored alone, and how many stored alone in a row lay
    // near the one before (a walk over the records).
    qint32 LastAlone = -1;
    qint32 Walked = 0;
    // Per row: the index of its text in the table, Stored once stored.
    TBigArray<quint32> Rows{BigMemory::Buffer};
    // The table: its bytes (a string list) and the places of its texts.
    TBigArray<char> Bytes{BigMemory::Buffer};
    TStringTableView Texts;
    // Per text of the table: its column entry once entered (NoEntry before),
    // valid while the column's store generation is EntriesGeneration.
    // Wanted marks, only while StorePendingBlock runs, a text to enter.
    static constexpr quint32 NoEntry = quint32(-1);
    static constexpr quint32 Wanted = quint32(-2);
    TBigArray<quint32> Entries{BigMemory::Buffer};
    quint32 EntriesGeneration = 0;
};

void TTlmCustomStringBasedField::TPendingTextsDeleter::operator()(TPendingTexts *ABlock) const
{
    delete ABlock;
}

void TTlmCustomStringBasedField::KeepBlockPending(qint32 ABeginIndex, qint32 ACount,
                                                  const TBooleanDynArray &ARecordsToLoad,
                                                  TTlmFieldBlockData &ABlock)
{
    if (!ABlock.HasTableBytes()) {
        LoadColumnBlock(ABeginIndex, ACount, ARecordsToLoad, ABlock);
        return;
    }
    // The checks of a block decoded whole, in its order: the table's count,
    // the indexes against it and the records they fill.
    const QByteArrayView tableBytes = ABlock.TableBytes();
    ByteReader texts(tableBytes);
    const quint32 textCount = texts.AtEnd() ? 0 : ReadVarUInt32(texts);
    if (textCount > quint64(texts.Remaining()))
        throw EReadError(); // every text takes at least one byte
    ByteReader reader(ABlock.Chunk());
    const qint64 expected = ExpectedBlockCount(ACount, ARecordsToLoad);
    // Read ahead by BlockPreparer, after the same checks, when prepared.
    const bool prepared = ABlock.PreparedFor(expected);
    const bool allEmpty =
        prepared ? ABlock.PreparedFlag
                 : !ReadIndexedStringIndexes(reader, expected, qsizetype(textCount), ABlock.Indexes);
    const qsizetype entries = allEmpty ? expected : ABlock.Indexes.Count();
    const qint32 kept = CheckLoadedEntries(entries, ABeginIndex, ARecordsToLoad);
    if (allEmpty || kept == 0) {
        LoadColumnBlock(ABeginIndex, ACount, ARecordsToLoad, ABlock);
        return;
    }
    std::unique_ptr<TPendingTexts, TPendingTextsDeleter> pending(new TPendingTexts);
    // The table's bytes are taken over from the decoding buffer when they
    // lie there, else copied.
    TBigArray<char> &buffer = ABlock.Buffers.Table;
    qsizetype offset = 0;
    if (tableBytes.data() >= buffer.Data() &&
        tableBytes.data() + tableBytes.size() <= buffer.Data() + buffer.Count()) {
        offset = tableBytes.data() - buffer.Data();
        pending->Bytes.Swap(buffer);
        pending->Bytes.Trim();
    } else {
        pending->Bytes.Append(tableBytes.data(), tableBytes.size());
    }
    if (prepared)
        ABlock.TakeTable(pending->Texts, pending->Bytes.Data() + offset);
    else
        pending->Texts.Read(QByteArrayView(pending->Bytes.Data() + offset, tableBytes.size()));
    if (ARecordsToLoad.isEmpty()) {
        // Every entry is a row's: the indexes are taken as they are.
        pending->Rows.Swap(ABlock.Indexes);
    } else {
        pending->Rows.ResizeForWriting(kept);
        quint32 *rows = pending->Rows.Data();
        const quint32 *indexes = ABlock.Indexes.Data();
        qsizetype row = 0;
        for (qsizetype e = 0; e < entries; ++e)
            if (EntryKept(ARecordsToLoad, e))
                rows[row++] = indexes[e];
    }
    pending->Entries.ResizeForWriting(qsizetype(textCount));
    std::fill(pending->Entries.begin(), pending->Entries.end(), TPendingTexts::NoEntry);
    pending->Begin = ABeginIndex;
    pending->Count = kept;
    pending->Left = kept;
    if (!FValues)
        CreateColumn();
    pending->EntriesGeneration = static_cast<TStringColumn *>(FValues)->StoreGeneration();
    // Kept in the order of their rows.
    auto at = std::find_if(FPendingTexts.begin(), FPendingTexts.end(),
                           [&](const auto &ABlock) { return ABlock->Begin > ABeginIndex; });
    FPendingTexts.insert(at, std::move(pending));
}

qint32 TTlmCustomStringBasedField::LastPendingIndex() const
{
    qint32 last = -1;
    for (const auto &block : FPendingTexts)
        last = qMax(last, block->Begin + block->Count - 1);
    return last;
}

quint32 TTlmCustomStringBasedField::EnterPendingText(QByteArrayView AUtf8)
{
    // As a block decoded whole enters its texts: an ASCII text byte for
    // byte, any other through a QString; a kind that cuts texts cuts it.
    auto *column = static_cast<TStringColumn *>(FValues);
    if (StoresTextsAsRead() && IsAsciiBytes(AUtf8.data(), AUtf8.size()))
        return column->AddLatin1Entry(AUtf8.data(), AUtf8.size());
    const QString whole = QString::fromUtf8(AUtf8);
    QStringView view = whole;
    TransformView(view);
    return column->AddEntry(view);
}

void TTlmCustomStringBasedField::StorePendingText(TPendingTexts &ABlock, qint32 ARow)
{
    auto *column = static_cast<TStringColumn *>(FValues);
    quint32 &text = ABlock.Rows[ARow - ABlock.Begin];
    if (column->StoreGeneration() != ABlock.EntriesGeneration) {
        std::fill(ABlock.Entries.begin(), ABlock.Entries.end(), TPendingTexts::NoEntry);
        ABlock.EntriesGeneration = column->StoreGeneration();
    }
    quint32 &entry = ABlock.Entries[text];
    if (entry == TPendingTexts::NoEntry)
        entry = EnterPendingText(ABlock.Texts.Utf8(text));
    quint32 *rows = column->MakeEntries();
    const quint32 old = rows[ARow];
    rows[ARow] = entry;
    text = TPendingTexts::Stored;
    --ABlock.Left;
    if (old != 0)
        column->EntriesDropped(1);
}

void TTlmCustomStringBasedField::StorePendingBlock(TPendingTexts &ABlock)
{
    auto *column = static_cast<TStringColumn *>(FValues);
    if (column->StoreGeneration() != ABlock.EntriesGeneration) {
        std::fill(ABlock.Entries.begin(), ABlock.Entries.end(), TPendingTexts::NoEntry);
        ABlock.EntriesGeneration = column->StoreGeneration();
    }
    // The texts the pending rows want that are not entered yet.
    quint32 *entries = ABlock.Entries.Data();
    const quint32 *texts = ABlock.Rows.Data();
    qsizetype wanted = 0;
    qsizetype wantedBytes = 0;
    for (qint32 i = 0; i < ABlock.Count; ++i) {
        const quint32 text = texts[i];
        if (text != TPendingTexts::Stored && entries[text] == TPendingTexts::NoEntry) {
            entries[text] = TPendingTexts::Wanted;
            ++wanted;
            wantedBytes += ABlock.Texts.Utf8(text).size();
        }
    }
    // The columns take pages made present at once, as in a whole pass; the
    // room is made once for them all.
    BigMemory::TFillScope filling;
    try {
        column->ReserveStore(wanted, wantedBytes);
        for (qsizetype t = 0; t < ABlock.Texts.Count(); ++t)
            if (entries[t] == TPendingTexts::Wanted)
                entries[t] = EnterPendingText(ABlock.Texts.Utf8(t));
    } catch (...) {
        // The texts entered keep their entries; the others wait as before.
        std::replace(ABlock.Entries.begin(), ABlock.Entries.end(), TPendingTexts::Wanted,
                     TPendingTexts::NoEntry);
        throw;
    }
    quint32 *rows = column->MakeEntries() + ABlock.Begin;
    quint32 *pending = ABlock.Rows.Data();
    qint64 dropped = 0;
    for (qint32 i = 0; i < ABlock.Count; ++i) {
        if (pending[i] == TPendingTexts::Stored)
            continue;
        dropped += rows[i] != 0;
        rows[i] = entries[pending[i]];
        pending[i] = TPendingTexts::Stored;
    }
    ABlock.Left = 0;
    if (dropped > 0)
        column->EntriesDropped(dropped);
}

namespace
{
// The bytes of pending blocks freed since the allocator last gave its free
// memory back to the system: a large block's arrays and the buffers that
// decoded it (on other threads' heaps) would otherwise stay with the
// process, as a load decoded whole gives them back.
std::atomic<qint64> GPendingBytesFreed{0};
constexpr qint64 PendingBytesBeforeTrim = qint64(16) << 20;
} // namespace

void TTlmCustomStringBasedField::PendingBlockStored(TPendingBlocks::iterator AIt)
{
    const TPendingTexts &block = **AIt;
    const qint64 bytes = block.Bytes.Capacity() + qint64(block.Texts.Count()) * 12 +
                         qint64(block.Rows.Capacity()) * 4;
    FPendingTexts.erase(AIt);
    if (FPendingTexts.empty())
        TTlmCustomStringBasedField::TrimLoadedColumns();
    if (GPendingBytesFreed.fetch_add(bytes) + bytes >= PendingBytesBeforeTrim) {
        GPendingBytesFreed = 0;
        malloc_trim(0);
    }
}

namespace
{
// A walk over the records (a sort, a search, a walk record by record, a grid
// scrolled page after page) reads rows near each other one after another:
// after that many stored alone, each near the one before, the rest of the
// block is stored at once, at the cost of a block decoded whole. A grid's
// screen or records read here and there stay record by record.
constexpr qint32 PendingWalkRows = 256;
constexpr qint32 PendingWalkGap = 16;
} // namespace

void TTlmCustomStringBasedField::LoadPendingValue(qint32 AIndex)
{
    for (auto it = FPendingTexts.begin(); it != FPendingTexts.end(); ++it) {
        TPendingTexts &block = **it;
        if (AIndex < block.Begin || AIndex >= block.Begin + block.Count)
            continue;
        if (block.Rows[AIndex - block.Begin] != TPendingTexts::Stored) {
            const bool near = block.LastAlone >= 0 && AIndex != block.LastAlone &&
                              qAbs(AIndex - block.LastAlone) <= PendingWalkGap;
            block.Walked = near ? block.Walked + 1 : 0;
            block.LastAlone = AIndex;
            if (block.Walked >= PendingWalkRows)
                StorePendingBlock(block);
            else
                StorePendingText(block, AIndex);
        }
        if (block.Left == 0)
            PendingBlockStored(it);
        return;
    }
}

void TTlmCustomStringBasedField::LoadPendingValues()
{
    // Block by block, each freed once its texts are in; a failure leaves
    // the rest pending.
    while (!FPendingTexts.empty()) {
        StorePendingBlock(*FPendingTexts.front());
        PendingBlockStored(FPendingTexts.begin());
    }
}

void TTlmCustomStringBasedField::ClearPendingValues()
{
    FPendingTexts.clear();
}

bool TTlmCustomStringBasedField::SameValueAsRecord(qint32 AIndex)
{
    const QString current = GetStringValue();
    LoadDeferredRecord(AIndex, -1);
    return current == StoredText(AIndex);
}

void TTlmCustomStringBasedField::AssignValueFromRecord(qint32 AIndex)
{
    LoadDeferredRecord(AIndex, -1);
    SetStringValue(StoredText(AIndex));
}

// ---------------------------------------------------------------- typed texts

QString TTlmCustomStringField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    const QString text = Value();
    if (!Options().Contains(foPassword))
        return text;
    int length = 0;
    IsEncodedPassword(text, length);
    return QString(length, QLatin1Char('*'));
}

TVariant TTlmCustomStringField::AsDisplayVariant()
{
    TTlmCustomDataCell *userData = FTable->UserDataFieldsCell();
    if (userData && Owner() == userData)
        return TextToVar(AsDisplayText());
    return TTlmField::AsDisplayVariant();
}

void TTlmCustomStringField::SetAsDisplayVariant(const TVariant &AValue)
{
    SetStringValue(TransformEditingString(VarToText(AValue)));
}

QString TTlmCustomStringField::TransformEditingString(const QString &AValue) const
{
    if (AValue.isEmpty())
        return AValue;
    const TTlmFieldOptions &options = Options();
    QString text = AValue;
    if (options.Contains(foUpperCase))
        text = text.toUpper();
    if (options.Contains(foLowerCase))
        text = text.toLower();
    if (options.Contains(foTrimLeft)) {
        qsizetype i = 0;
        while (i < text.size() && text[i].unicode() < 33)
            ++i;
        text.remove(0, i);
    }
    if (options.Contains(foTrimRight)) {
        qsizetype n = text.size();
        while (n > 0 && text[n - 1].unicode() < 33)
            --n;
        text.truncate(n);
    }
    if (options.Contains(foRemoveDoubleSpaces))
        while (text.contains(QStringLiteral("  ")))
            text.replace(QStringLiteral("  "), QStringLiteral(" "));
    if (options.Contains(foRemoveAllSpaces))
        text.remove(QLatin1Char(' '));
    return text;
}

bool TTlmStringField::StoresTextsAsRead() const
{
    return FMaxLength <= 0;
}

void TTlmStringField::TransformValue(QString &AText)
{
    QStringView cut = AText;
    TransformView(cut);
    AText.truncate(cut.size());
}

bool TTlmStringField::TransformView(QStringView &AText) const
{
    // Never half of an emoji: a lone surrogate reads back as "�". The
    // stored value keeps what fits of a joined emoji or a letter's marks.
    if (FMaxLength > 0 && AText.size() > FMaxLength)
        AText.truncate(WholeCodePointsLength(AText, FMaxLength));
    return true;
}

// ---------------------------------------------------------------- word lists

QStringList TTlmCommaSeparatedStringField::Value()
{
    return SplitText(GetStringValue(), QLatin1Char(','));
}

void TTlmCommaSeparatedStringField::SetValue(const QStringList &AValue)
{
    SetStringValue(AValue.isEmpty() ? QString() : IDsToDelimitedText(AValue, QLatin1Char(',')));
}

// ---------------------------------------------------------------- phones

static QString &MacroPhoneAccountRef()
{
    static QString account;
    return account;
}

void TTlmPhoneField::SetMacroPhoneAccount(const QString &AAccount)
{
    MacroPhoneAccountRef() = AAccount;
}

QString TTlmPhoneField::MacroPhoneAccount()
{
    return MacroPhoneAccountRef();
}

QString TTlmPhoneField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    QString text = Value();
    if (!text.isEmpty() && FFullSpecifiedField && !FFullSpecifiedField->Value())
        text = FormatPhoneNumberWithCode(text);
    ITlmFieldsDataBase *dataBase = FTable->FieldsDataBase();
    if (AOptions.testFlag(dvoMacroValue) && dataBase && !MacroPhoneAccount().isEmpty() &&
        dataBase->Account() == MacroPhoneAccount()) {
        if (text.startsWith(QStringLiteral("+7")))
            text = QLatin1Char('8') + text.mid(2);
        text.replace(QLatin1Char('-'), QLatin1Char(' '));
        text.replace(QLatin1Char('('), QLatin1Char(' '));
        text.replace(QLatin1Char(')'), QLatin1Char(' '));
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    return text;
}

QString TTlmPhoneField::AsStrongPhoneNumber()
{
    return NormalizePhoneNumber(AsDisplayText());
}

// ---------------------------------------------------------------- table names

TTlmFieldHostTable *TTlmTableNameField::ValueTable()
{
    const QString name = Value();
    ITlmFieldsDataBase *dataBase = FTable->FieldsDataBase();
    return dataBase && !name.isEmpty() ? dataBase->TableByName(name) : nullptr;
}

void TTlmTableNameField::SetValueTable(TTlmFieldHostTable *ATable)
{
    SetStringValue(ATable ? ATable->TableName() : QString());
}
