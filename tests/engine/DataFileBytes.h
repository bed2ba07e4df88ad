/*
 * Builds complete data files in memory, one function per format, from header values and column or
 * row bytes that the caller has already encoded. Each builder assembles a plain body, passes it
 * through Rest for encryption, and puts the format code and the key in front, outside the cipher.
 * The formats differ in how they group data into compressed blocks and in how they write lengths.
 * Counts and chunks are written as given, without a check that they agree, so the caller must keep
 * them consistent.
 */
#pragma once
// Writers of the three older data-file formats, which the program only reads:
// the tests build such files byte by byte as the older versions wrote them.
#include "base/knots/cuKnot.h"
#include "engine/storage/unColumnBlock.h"
#include "engine/storage/unStreamCipher.h"
#include "engine/storage/unTlmDataFileLayout.h"

#include <QBuffer>

#include <utility>

namespace OldFiles
{

// Lowest byte first whatever the host's byte order: 258 becomes 02 01 and six zero bytes. The
// unsigned cast keeps the shift free of sign extension.
inline void Int64LE(QByteArray &out, qint64 v)
{
    for (int i = 0; i < 8; ++i)
        out.append(char(quint64(v) >> (8 * i)));
}
inline void UInt32LE(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char(v >> (8 * i)));
}
inline void UInt16LE(QByteArray &out, quint16 v)
{
    out.append(char(v));
    out.append(char(v >> 8));
}
// The length counts UTF-8 bytes, not characters, so two Cyrillic letters give 4.
inline void RowsString(QByteArray &out, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    UInt32LE(out, quint32(utf8.size()));
    out += utf8;
}
// The prefix is the compressed size, in variable-length form; ByRows needs a fixed four-byte size
// and so does not use this.
inline void Compressed32(QByteArray &out, const QByteArray &content)
{
    const QByteArray z = ZlibCompress(content);
    ByteWriter w(out);
    WriteVarInt32(w, qint32(z.size()));
    out += z;
}
// The rest of the file: one cipher stream with the default IV in front, or
// the bytes themselves without a key.
inline QByteArray Rest(const QString &key, QByteArray plain)
{
    if (key.isEmpty())
        return plain;
    // QBuffer needs a modifiable array, hence the parameter taken by value.
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QByteArray out;
    QBuffer dest(&out);
    dest.open(QIODevice::WriteOnly);
    EncryptStreamWithPassword(source, dest, key, true, GetDefaultIV());
    return out;
}
// The record count is not part of this text; ByColumns and ByRows write it separately after it.
inline QString HeaderKnotText(const TTlmDataFileHeader &h)
{
    TKnot knot(h.TableName);
    knot.SetTreeStyle(nsNoIndents | nsNoReturns);
    knot.WriteStr(QStringLiteral("DataBaseID"), h.DataBaseID);
    knot.WriteStr(QStringLiteral("AppName"), h.AppName);
    knot.WriteStr(QStringLiteral("AppVersion"), h.AppVersion);
    knot.WriteStr(QStringLiteral("Fields"), FieldNamesToCommaText(h.Fields));
    return knot.AsText();
}
inline QByteArray Code(quint64 code)
{
    QByteArray out;
    ByteWriter w(out);
    WriteDataFileCode(w, code);
    return out;
}

// Field blocks as (column chunk, string table); an empty pair is an empty
// block. `extra` is appended to the deciphered rest.
inline QByteArray ByColumnsV2(const QString &key, const TTlmDataFileHeader &h,
                              const QList<std::pair<QByteArray, QStringList>> &blocks,
                              const QByteArray &extra = {})
{
    QByteArray rest(16, '\0');
    Compressed32(rest, MakeDataFileHeaderContent(h));
    for (const auto &[chunk, strings] : blocks) {
        QByteArray data;
        // An empty pair must leave data empty, so that only a zero size is written; compressing
        // two empty arrays would still produce bytes. If either half is present, both are written.
        if (!chunk.isEmpty() || !strings.isEmpty()) {
            Compressed32(data, chunk);
            QByteArray table;
            ByteWriter tw(table);
            WriteStrings(tw, strings);
            Compressed32(data, table);
        }
        Int64LE(rest, data.size());
        rest += data;
    }
    // Added before Rest, so with a key these bytes are encrypted too.
    rest += extra;
    QByteArray file = Code(ByColumnsV2FormatCode);
    ByteWriter w(file);
    WriteVarString(w, key);
    return file + Rest(key, rest);
}

// h.Fields[0] is the identifier; `columns` are the chunks of the others.
inline QByteArray ByColumns(const QString &key, const TTlmDataFileHeader &h, const QStringList &ids,
                            const QList<QByteArray> &columns, const QStringList &strings)
{
    QByteArray first;
    ByteWriter fw(first);
    WriteVarString(fw, HeaderKnotText(h));
    WriteVarInt64(fw, h.RecordCount);
    QByteArray idChunk;
    ByteWriter iw(idChunk);
    WriteStringValues(iw, ids);
    Int64LE(first, idChunk.size());
    first += idChunk;
    // No column count is written, so the chunks must follow the order of h.Fields from index 1.
    // Sizes here are uncompressed, since compression covers the whole block.
    for (const QByteArray &c : columns) {
        Int64LE(first, c.size());
        first += c;
    }
    QByteArray second;
    ByteWriter sw(second);
    WriteStrings(sw, strings);
    QByteArray rest;
    Compressed32(rest, first);
    Compressed32(rest, second);
    QByteArray file = Code(ByColumnsFormatCode);
    ByteWriter w(file);
    WriteVarString(w, key);
    return file + Rest(key, rest);
}

inline QByteArray ByRows(const QString &key, const TTlmDataFileHeader &h, quint16 fieldCount,
                         const QByteArray &rows, const QStringList &strings)
{
    QByteArray first;
    RowsString(first, HeaderKnotText(h));
    Int64LE(first, h.RecordCount);
    UInt16LE(first, fieldCount);
    first += rows;
    QByteArray second;
    UInt32LE(second, quint32(strings.size()));
    for (const QString &s : strings)
        RowsString(second, s);
    QByteArray rest;
    // Header with rows, then strings, each compressed separately.
    for (const QByteArray &block : {first, second}) {
        const QByteArray z = ZlibCompress(block);
        UInt32LE(rest, quint32(z.size()));
        rest += z;
    }
    QByteArray file = Code(ByRowsFormatCode);
    RowsString(file, key);
    return file + Rest(key, rest);
}

} // namespace OldFiles
