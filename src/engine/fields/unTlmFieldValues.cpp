/*
 * Stores unsigned integers as little-endian bytes and, on top of that, as values of a chosen
 * width. The writers return the width code instead of putting it in the stream, so the caller has
 * to keep it and give the same code to the reader. Texts travel as positions in a string list,
 * which must have the same order for writing and reading.
 */
#include "engine/fields/unTlmFieldValues.h"

#include <QtEndian>

quint8 ReadUInt8(ByteReader &AStream)
{
    return AStream.ReadByte();
}

quint16 ReadUInt16(ByteReader &AStream)
{
    return qFromLittleEndian<quint16>(AStream.Take(2));
}

quint32 ReadUInt32(ByteReader &AStream)
{
    return qFromLittleEndian<quint32>(AStream.Take(4));
}

quint64 ReadUInt64(ByteReader &AStream)
{
    return qFromLittleEndian<quint64>(AStream.Take(8));
}

void WriteUInt8(ByteWriter &AStream, quint8 AValue)
{
    AStream.WriteByte(AValue);
}

void WriteUInt16(ByteWriter &AStream, quint16 AValue)
{
    uchar bytes[2];
    qToLittleEndian(AValue, bytes);
    AStream.Write(bytes, 2);
}

void WriteUInt32(ByteWriter &AStream, quint32 AValue)
{
    uchar bytes[4];
    qToLittleEndian(AValue, bytes);
    AStream.Write(bytes, 4);
}

void WriteUInt64(ByteWriter &AStream, quint64 AValue)
{
    uchar bytes[8];
    qToLittleEndian(AValue, bytes);
    AStream.Write(bytes, 8);
}

quint64 ReadUnsignedByWidth(ByteReader &AStream, int AWidth)
{
    switch (AWidth) {
    case rwNone:
        return 0;
    case rw8:
        return ReadUInt8(AStream);
    case rw16:
        return ReadUInt16(AStream);
    case rw32:
        return ReadUInt32(AStream);
    case rw64:
        return ReadUInt64(AStream);
    default:
        throw EDataError(QStringLiteral("Invalid file structure"));
    }
}

// Zero with AAllowNone puts no byte in the stream; without it, zero takes one byte and code 8. For
// example, 300 is above 0xFF, so it goes out as two bytes with code 16.
int WriteUnsignedSmallest(ByteWriter &AStream, quint32 AValue, bool AAllowNone)
{
    if (AValue == 0 && AAllowNone)
        return rwNone;
    if (AValue <= 0xFF) {
        WriteUInt8(AStream, quint8(AValue));
        return rw8;
    }
    if (AValue <= 0xFFFF) {
        WriteUInt16(AStream, quint16(AValue));
        return rw16;
    }
    WriteUInt32(AStream, AValue);
    return rw32;
}

qint32 StringPosition(QStringList &AStrings, TStringIndexLookup &AIndex, const QString &AText)
{
    const auto it = AIndex.constFind(AText);
    if (it != AIndex.constEnd())
        return it.value();
    // The size before the append is the slot the text is about to get, which keeps list and index
    // in step.
    const qint32 position = qint32(AStrings.size());
    AStrings.append(AText);
    AIndex.insert(AText, position);
    return position;
}

int WriteStringPosition(ByteWriter &AStream, QStringList &AStrings, TStringIndexLookup &AIndex,
                        const QString &AText)
{
    const qint32 position = StringPosition(AStrings, AIndex, AText);
    if (position <= 0xFFFF) {
        WriteUInt16(AStream, quint16(position));
        return rw16;
    }
    WriteUInt32(AStream, quint32(position));
    return rw32;
}

QString ReadStringPosition(ByteReader &AStream, int AWidth, const QStringList &AStrings)
{
    const quint64 position = ReadUnsignedByWidth(AStream, AWidth);
    // Comparing as unsigned 64-bit rejects a huge position before it is cast to an index. An empty
    // list rejects even position 0.
    if (position >= quint64(AStrings.size()))
        throw EDataError(QStringLiteral("Invalid file structure"));
    return AStrings[qsizetype(position)];
}
