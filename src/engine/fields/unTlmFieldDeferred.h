#pragma once
// Deferred column data: after a table file was loaded, a field may keep its
// column block undecoded and decode it on first access. The save formats that
// defer (the column formats of the table data files) supply the extraction of
// a kept block and may attach metadata (such as the key text of the file).
#include "engine/fields/unTlmTypes.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

// Whatever a deferring format keeps beside a block; owned by the block.
class TTlmDeferredFieldsTableSaveFormatMetadata
{
public:
    virtual ~TTlmDeferredFieldsTableSaveFormatMetadata() = default;
};

// The part of a deferring save format that decodes a kept block: the field's
// column chunk and its text table. One object per format, alive for the run.
class TTlmDeferredFieldsFormat
{
public:
    virtual ~TTlmDeferredFieldsFormat() = default;
    virtual void ExtractFieldValues(const QByteArray &AData,
                                    const TTlmDeferredFieldsTableSaveFormatMetadata *AMetadata,
                                    QByteArray &AColumnChunk, QStringList &AStrings) const = 0;
};

struct TTlmFieldDeferredDataItem {
    const TTlmDeferredFieldsFormat *Format = nullptr;
    QByteArray Data;
    TBooleanDynArray RecordsToLoad; // may be empty: every record of the range
    std::unique_ptr<TTlmDeferredFieldsTableSaveFormatMetadata> Metadata;
    qint32 BeginIndex = 0;
    qint32 RecordCount = 0;
};

class TTlmFieldDeferredData
{
public:
    int Count() const { return int(FItems.size()); }
    const TTlmFieldDeferredDataItem &GetItems(int AIndex) const { return *FItems[AIndex]; }
    // The last record index of all ranges, -1 when empty.
    qint32 LastRecordIndex() const { return FLastRecordIndex; }

    void Add(std::unique_ptr<TTlmFieldDeferredDataItem> AItem);
    // Takes every item out (the data become empty).
    std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> TakeItems();
    void Clear();

private:
    std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> FItems;
    qint32 FLastRecordIndex = -1;
};
