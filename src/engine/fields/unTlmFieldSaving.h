#pragma once
// What a field writes into one column block of a data file being saved, and
// the records the block covers. The blocks of a save are made side by side
// on worker threads, each worker keeping its buffers from block to block.
#include "engine/fields/unTlmTypes.h"
#include "engine/storage/unBigArray.h"
#include "engine/storage/unTable.h"

#include <QByteArrayView>
#include <QStringList>

#include <mutex>

// The records of one block, in order.
class TTlmSavedRecords
{
public:
    // Their rows; nullptr for the records from First to First + Count - 1.
    const qint32 *Rows = nullptr;
    qint32 First = 0;
    qsizetype Count = 0;
    // The table's record count.
    qint32 Total = 0;

    qint32 Row(qsizetype AIndex) const { return Rows ? Rows[AIndex] : First + qint32(AIndex); }
    // The same for the columns' passes.
    TColumnRows ColumnRows() const { return {Rows, First}; }
    // The same as flags over all the table's records (empty: every record),
    // for the kinds that take them so; made once, on first use.
    const TBooleanDynArray &Flags() const;

private:
    mutable std::once_flag FFlagsMade;
    mutable TBooleanDynArray FFlags;
};

// The column chunk and the string table of a block: the table as the bytes
// of a string list (the count, then var-strings) or as texts. A text
// writer's table and chunk share one buffer (Chunk: the table from
// TableFrom, the chunk from ChunkFrom), so that a worker keeps one buffer's
// pages for both rather than two.
class TTlmFieldBlockOutput
{
public:
    TBigArray<char> Chunk{BigMemory::Buffer};
    qsizetype ChunkFrom = 0;
    bool HasTableBytes = false;
    qsizetype TableFrom = 0;
    QStringList Strings;
    // The chunk: Chunk's elements from ChunkFrom on.
    QByteArrayView ChunkBytes() const
    {
        return QByteArrayView(Chunk.Data() + ChunkFrom, Chunk.Count() - ChunkFrom);
    }
    // The table's bytes (when HasTableBytes): in Chunk before the chunk.
    QByteArrayView TableBytes() const
    {
        return QByteArrayView(Chunk.Data() + TableFrom, ChunkFrom - TableFrom);
    }

    // ---- scratch for the fields' writers, kept from block to block; a
    // save keeps a set per worker, each array as large as the largest block
    // made in it, so a writer uses what another kind uses too where it can
    // (the text writers' lists of entries and hash slots are Values; the
    // save then makes the block in the pages of Values, which the writers
    // do not read again)
    TBigArray<quint64> Values{BigMemory::Buffer}; // values of up to 8 bytes
    TBigArray<bool> Nulls{BigMemory::Buffer};
    // Room for ACount values of T in Values.
    template <class T> T *ValuesFor(qsizetype ACount)
    {
        static_assert(sizeof(T) <= sizeof(quint64) && alignof(T) <= alignof(quint64));
        Values.ResizeForWriting(ACount);
        return reinterpret_cast<T *>(Values.Data());
    }
    // Empties the chunk and the table, keeping the room.
    void Clear();
};
