/*
 * Empties a block's output for reuse and expands a block's rows into flags over the whole table.
 */
#include "engine/fields/unTlmFieldSaving.h"

void TTlmFieldBlockOutput::Clear()
{
    Chunk.ResizeForWriting(0);
    ChunkFrom = 0;
    TableFrom = 0;
    HasTableBytes = false;
    Strings.clear();
}

const TBooleanDynArray &TTlmSavedRecords::Flags() const
{
    std::call_once(FFlagsMade, [this] {
        // A block covering the whole table leaves the flags empty.
        if (!Rows && First == 0 && Count == Total)
            return;
        FFlags.fill(false, Total);
        for (qsizetype i = 0; i < Count; ++i)
            FFlags[Row(i)] = true;
    });
    return FFlags;
}
