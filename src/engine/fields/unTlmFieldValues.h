#pragma once
// The row form of field values: one value at a time with a width code chosen
// by the writer (1 no payload, 8, 16, 32 or 64 bits, little-endian), texts as
// positions in the text table of the file or block.
#include "engine/storage/unColumnBlock.h"

#include <QStringList>

// Width codes.
constexpr int rwNone = 1;
constexpr int rw8 = 8;
constexpr int rw16 = 16;
constexpr int rw32 = 32;
constexpr int rw64 = 64;

quint8 ReadUInt8(ByteReader &AStream);
quint16 ReadUInt16(ByteReader &AStream);
quint32 ReadUInt32(ByteReader &AStream);
quint64 ReadUInt64(ByteReader &AStream);
void WriteUInt8(ByteWriter &AStream, quint8 AValue);
void WriteUInt16(ByteWriter &AStream, quint16 AValue);
void WriteUInt32(ByteWriter &AStream, quint32 AValue);
void WriteUInt64(ByteWriter &AStream, quint64 AValue);

// The payload of a width code widened to 64 bits (0 for code 1); EDataError
// for a code that is none of the five.
quint64 ReadUnsignedByWidth(ByteReader &AStream, int AWidth);
// Writes an unsigned value with the smallest of the codes 1 (only for 0 when
// AAllowNone), 8, 16 and 32 that holds it; returns the code. The value must
// fit 32 bits.
int WriteUnsignedSmallest(ByteWriter &AStream, quint32 AValue, bool AAllowNone);

// The position of AText in the text table, appended (and indexed) when new.
qint32 StringPosition(QStringList &AStrings, TStringIndexLookup &AIndex, const QString &AText);
// A text as its position: code 16 for positions up to 65535, else 32.
int WriteStringPosition(ByteWriter &AStream, QStringList &AStrings, TStringIndexLookup &AIndex,
                        const QString &AText);
// The text at the position read; EDataError for a position beyond the table.
QString ReadStringPosition(ByteReader &AStream, int AWidth, const QStringList &AStrings);
