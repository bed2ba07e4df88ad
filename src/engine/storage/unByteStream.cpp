/*
 * Turns numbers, strings, string lists and bit maps into bytes and back, over a bounded reader and
 * an appending writer. Bytes are fetched through Take or ReadByte, which check the bounds, so a
 * truncated stream raises EReadError instead of reading past the block. Strings, lists and counted
 * bit maps each start with a varint that says how much follows, so reads must mirror the order of
 * the writes.
 */
#include "engine/storage/unByteStream.h"

#include <cstring>

QString OutOfRangeText()
{
    return QStringLiteral("Значение вне диапазона");
}

void ByteReader::SetPosition(qsizetype pos)
{
    if (pos < 0 || pos > m_size)
        throw EReadError();
    m_pos = pos;
}

void ByteReader::Read(void *dest, qsizetype count)
{
    std::memcpy(dest, Take(count), size_t(count));
}

const char *ByteReader::Take(qsizetype count)
{
    // Comparing with the bytes left, rather than adding count to the position, cannot overflow on
    // a huge count.
    if (count < 0 || count > m_size - m_pos)
        throw EReadError();
    const char *p = reinterpret_cast<const char *>(m_data + m_pos);
    m_pos += count;
    return p;
}

// The sum is kept wider than the result, so a number whose last byte would
// carry it past the width is seen and refused rather than wrapped.
quint32 ReadVarUInt32Slow(ByteReader &r)
{
    quint64 sum = 0;
    for (int k = 0; k < MaxVarUInt32Bytes; ++k) {
        const quint64 b = r.ReadByte();
        // The continuation bit is added as part of the value: AC 01 gives 172 + (1 << 7) = 300.
        sum += b << (7 * k);
        if (b < 128) {
            if (sum > 0xFFFFFFFFull)
                throw EDataError(OutOfRangeText());
            return quint32(sum);
        }
    }
    throw EDataError(OutOfRangeText());
}

quint64 ReadVarUInt64Slow(ByteReader &r)
{
    // The tenth byte is shifted by 63 bits, so 64 bits could not hold the sum to be checked.
    unsigned __int128 sum = 0;
    for (int k = 0; k < MaxVarUInt64Bytes; ++k) {
        const unsigned __int128 b = r.ReadByte();
        sum += b << (7 * k);
        if (b < 128) {
            if (sum > ~quint64(0))
                throw EDataError(OutOfRangeText());
            return quint64(sum);
        }
    }
    throw EDataError(OutOfRangeText());
}

void WriteVarString(ByteWriter &w, const QString &s)
{
    // The length written counts UTF-8 bytes, not QChars, so the text is converted first.
    const QByteArray utf8 = s.toUtf8();
    WriteVarUInt32(w, quint32(utf8.size()));
    w.Write(utf8.constData(), utf8.size());
}

QString ReadVarString(ByteReader &r)
{
    const quint32 n = ReadVarUInt32(r);
    // Empty and null strings are both written as a single 0 byte, and both come back null.
    if (n < 1)
        return QString();
    return QString::fromUtf8(r.Take(qsizetype(n)), qsizetype(n));
}

void WriteStrings(ByteWriter &w, const QStringList &list)
{
    WriteVarUInt32(w, quint32(list.size()));
    for (const QString &s : list)
        WriteVarString(w, s);
}

void ReadStrings(ByteReader &r, QStringList &list, bool clearFirst)
{
    if (clearFirst)
        list.clear();
    const quint32 count = ReadVarUInt32(r);
    // Every var-string takes at least one byte: a count beyond the rest of the
    // stream is refused before anything is allocated for it.
    if (count > quint64(r.Remaining()))
        throw EReadError();
    // Without clearFirst the new strings follow those already there; if one fails to read, the
    // ones before it stay in the list.
    list.reserve(list.size() + qsizetype(count));
    for (quint32 i = 0; i < count; ++i)
        list.append(ReadVarString(r));
}

void WriteBits(ByteWriter &w, const QList<bool> &bits)
{
    const bool *in = bits.constData();
    WriteBitsFrom(w, bits.size(), [in](qsizetype i) { return in[i]; });
}

QList<bool> ReadBits(ByteReader &r, qsizetype count)
{
    if (count < 0)
        throw EDataError(OutOfRangeText());
    // Checked before the list is allocated, so a false count costs no memory: 9 entries need 2
    // bytes.
    if ((count + 7) / 8 > r.Remaining())
        throw EReadError();
    QList<bool> bits(count);
    ReadBitsInto(r, count, bits.data());
    return bits;
}

namespace
{
// The eight flags of each byte value, flag i as byte i.
struct TBitBytes {
    bool Flags[256][8];
    constexpr TBitBytes() : Flags()
    {
        for (int v = 0; v < 256; ++v)
            for (int b = 0; b < 8; ++b)
                Flags[v][b] = ((v >> b) & 1) != 0;
    }
};
constexpr TBitBytes BitBytes;
} // namespace

void ReadBitsInto(ByteReader &r, qsizetype count, bool *bits)
{
    if (count < 0)
        throw EDataError(OutOfRangeText());
    const uchar *in = reinterpret_cast<const uchar *>(r.Take((count + 7) / 8));
    // A whole byte's flags in one copy.
    const qsizetype whole = count / 8;
    for (qsizetype i = 0; i < whole; ++i)
        std::memcpy(bits + 8 * i, BitBytes.Flags[in[i]], 8);
    // The last, partial byte: for a count of 11, entries 8 to 10 are bits 0 to 2 of byte 1, and
    // its higher bits are ignored.
    for (qsizetype i = whole * 8; i < count; ++i)
        bits[i] = (in[i >> 3] >> (i & 7)) & 1;
}

void WriteCountedBits(ByteWriter &w, const QList<bool> &bits)
{
    WriteVarUInt32(w, quint32(bits.size()));
    WriteBits(w, bits);
}

QList<bool> ReadCountedBits(ByteReader &r)
{
    return ReadBits(r, qsizetype(ReadVarUInt32(r)));
}
