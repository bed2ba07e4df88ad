#pragma once
// Byte streams in memory and the primitive encodings of the data files:
// varints, ZigZag, var-strings, string lists and bit maps.
//
// Varints are the bijective base-128 form: every byte but the last has its top
// bit set and every byte counts with its full value, so 127 is 7F, 128 is 80 00,
// 300 is AC 01 and 16512 is 80 80 00 (this is not LEB128). Every number has
// exactly one encoding; a reader refuses one that runs too long or whose sum
// does not fit its width.
#include "base/process/cuExceptions.h"
#include "engine/storage/unBigArray.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// A stream that ended before the bytes asked of it.
class EReadError : public Exception
{
public:
    EReadError() : Exception(QStringLiteral("Stream read error")) {}
    QString ClassName() const override { return QStringLiteral("EReadError"); }
};

// A stream that refused bytes written to it.
class EWriteError : public Exception
{
public:
    EWriteError() : Exception(QStringLiteral("Stream write error")) {}
    QString ClassName() const override { return QStringLiteral("EWriteError"); }
};

// Bytes that cannot be the data they claim to be: an unknown version,
// inconsistent flags, a number out of range, an index beyond its table.
class EDataError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDataError"); }
};

// Reads a memory block from a position onward. The block must outlive the
// reader. Every read past the end raises EReadError and leaves the position.
class ByteReader
{
public:
    ByteReader(const char *data, qsizetype size)
        : m_data(reinterpret_cast<const uchar *>(data)), m_size(size)
    {
    }
    explicit ByteReader(QByteArrayView data) : ByteReader(data.data(), data.size()) {}

    qsizetype Position() const { return m_pos; }
    void SetPosition(qsizetype pos);
    qsizetype Size() const { return m_size; }
    qsizetype Remaining() const { return m_size - m_pos; }
    bool AtEnd() const { return m_pos >= m_size; }

    quint8 ReadByte()
    {
        if (m_pos >= m_size)
            throw EReadError();
        return m_data[m_pos++];
    }
    void Read(void *dest, qsizetype count);
    // The next `count` bytes, in place; the position moves past them.
    const char *Take(qsizetype count);
    void Skip(qsizetype count) { Take(count); }

    // The unread bytes, for the fast paths of the decoders.
    const uchar *Current() const { return m_data + m_pos; }
    void Advance(qsizetype count) { m_pos += count; }

private:
    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// Appends bytes to the end of a byte array owned by the caller: a QByteArray
// or a TBigArray<char>.
class ByteWriter
{
public:
    explicit ByteWriter(QByteArray &target) : m_out(&target) {}
    explicit ByteWriter(TBigArray<char> &target) : m_big(&target) {}

    void WriteByte(quint8 b)
    {
        if (m_big)
            m_big->Append(char(b));
        else
            m_out->append(char(b));
    }
    void Write(const void *data, qsizetype count)
    {
        if (m_big)
            m_big->Append(static_cast<const char *>(data), count);
        else
            m_out->append(static_cast<const char *>(data), count);
    }
    // Room for `count` more bytes at the end, to be written by the caller.
    char *Extend(qsizetype count)
    {
        const qsizetype at = Size();
        if (m_big) {
            m_big->GrowBy(count);
            return m_big->Data() + at;
        }
        m_out->resize(at + count);
        return m_out->data() + at;
    }
    qsizetype Size() const { return m_big ? m_big->Count() : m_out->size(); }
    // Room for at most `count` more bytes at the end, undefined, written
    // by the caller from the pointer given; EndRoom then keeps the bytes
    // before `end` (a run of values written without a call each).
    char *BeginRoom(qsizetype count)
    {
        const qsizetype at = Size();
        if (m_big) {
            m_big->ResizeForWriting(at + count);
            return m_big->Data() + at;
        }
        m_out->resize(at + count);
        return m_out->data() + at;
    }
    void EndRoom(const char *end)
    {
        if (m_big)
            m_big->ResizeForWriting(end - m_big->Data());
        else
            m_out->resize(end - m_out->constData());
    }
    // The QByteArray written to (only for a writer made on one).
    QByteArray &Data() { return *m_out; }

private:
    QByteArray *m_out = nullptr;
    TBigArray<char> *m_big = nullptr;
};

// The longest encodings.
constexpr int MaxVarUInt32Bytes = 5;
constexpr int MaxVarUInt64Bytes = 10;

// Encodes `v` into `out` (room for MaxVarUInt64Bytes) and returns the length.
inline int EncodeVarUInt64(quint64 v, uchar *out)
{
    int n = 0;
    while (v >= 128) {
        out[n++] = uchar((v & 127) + 128);
        v = (v >> 7) - 1;
    }
    out[n++] = uchar(v);
    return n;
}

inline quint32 ZigZag32(qint32 n)
{
    return (quint32(n) << 1) ^ quint32(n >> 31);
}
inline qint32 UnZigZag32(quint32 u)
{
    return qint32((u >> 1) ^ (0u - (u & 1)));
}
inline quint64 ZigZag64(qint64 n)
{
    return (quint64(n) << 1) ^ quint64(n >> 63);
}
inline qint64 UnZigZag64(quint64 u)
{
    return qint64((u >> 1) ^ (0ull - (u & 1)));
}

quint32 ReadVarUInt32Slow(ByteReader &r);
quint64 ReadVarUInt64Slow(ByteReader &r);

inline void WriteVarUInt64(ByteWriter &w, quint64 v)
{
    if (v < 128) {
        w.WriteByte(quint8(v));
        return;
    }
    uchar buf[MaxVarUInt64Bytes];
    w.Write(buf, EncodeVarUInt64(v, buf));
}
// Values written one after another into room made ahead for the most
// bytes they can take (BeginRoom); the writer keeps what was written when
// this ends.
class ByteRoomWriter
{
public:
    ByteRoomWriter(ByteWriter &w, qsizetype maxBytes) : m_writer(w), m_at(w.BeginRoom(maxBytes)) {}
    ~ByteRoomWriter() { m_writer.EndRoom(m_at); }
    ByteRoomWriter(const ByteRoomWriter &) = delete;
    ByteRoomWriter &operator=(const ByteRoomWriter &) = delete;

    void VarUInt64(quint64 v) { m_at += EncodeVarUInt64(v, reinterpret_cast<uchar *>(m_at)); }
    void VarInt64(qint64 n) { VarUInt64(ZigZag64(n)); }
    void VarInt32(qint32 n) { VarUInt64(ZigZag32(n)); }
    // Eight bytes, little-endian.
    void Raw64(quint64 bits)
    {
        for (int i = 0; i < 8; ++i)
            m_at[i] = char(uchar(bits >> (8 * i)));
        m_at += 8;
    }

private:
    ByteWriter &m_writer;
    char *m_at;
};

inline void WriteVarUInt32(ByteWriter &w, quint32 v)
{
    WriteVarUInt64(w, v);
}
inline void WriteVarInt32(ByteWriter &w, qint32 n)
{
    WriteVarUInt32(w, ZigZag32(n));
}
inline void WriteVarInt64(ByteWriter &w, qint64 n)
{
    WriteVarUInt64(w, ZigZag64(n));
}

// A number of one to three bytes (below 2,113,664: what the blocks mostly
// hold, such as text indexes and date steps) read without a call; false,
// with nothing read, for a longer one or one that may reach the stream's end.
inline bool ReadShortVarUInt(ByteReader &r, quint32 &v)
{
    const uchar *p = r.Current();
    const qsizetype left = r.Remaining();
    if (left > 0 && p[0] < 128) {
        v = p[0];
        r.Advance(1);
        return true;
    }
    if (left < 3)
        return false;
    if (p[1] < 128) {
        v = quint32(p[0]) + (quint32(p[1]) << 7);
        r.Advance(2);
        return true;
    }
    if (p[2] < 128) {
        v = quint32(p[0]) + (quint32(p[1]) << 7) + (quint32(p[2]) << 14);
        r.Advance(3);
        return true;
    }
    return false;
}

// Raise EDataError "Значение вне диапазона" for an over-long or wrapping
// number and EReadError when the stream ends inside one.
inline quint32 ReadVarUInt32(ByteReader &r)
{
    quint32 v;
    return ReadShortVarUInt(r, v) ? v : ReadVarUInt32Slow(r);
}
inline quint64 ReadVarUInt64(ByteReader &r)
{
    quint32 v;
    return ReadShortVarUInt(r, v) ? quint64(v) : ReadVarUInt64Slow(r);
}
inline qint32 ReadVarInt32(ByteReader &r)
{
    return UnZigZag32(ReadVarUInt32(r));
}
inline qint64 ReadVarInt64(ByteReader &r)
{
    return UnZigZag64(ReadVarUInt64(r));
}

// Var-string: the UTF-8 byte count as an unsigned varint, then the bytes.
void WriteVarString(ByteWriter &w, const QString &s);
QString ReadVarString(ByteReader &r);

// String list: the count as an unsigned varint, then that many var-strings.
void WriteStrings(ByteWriter &w, const QStringList &list);
void ReadStrings(ByteReader &r, QStringList &list, bool clearFirst);

// Bit map of n entries in ceil(n / 8) bytes, entry i being bit (i mod 8) of
// byte (i div 8); the unused high bits of the last byte are 0.
void WriteBits(ByteWriter &w, const QList<bool> &bits);
// The same for ACount entries, entry i being ABit(i).
template <class Bit> void WriteBitsFrom(ByteWriter &w, qsizetype ACount, Bit ABit)
{
    uchar *bytes = reinterpret_cast<uchar *>(w.Extend((ACount + 7) / 8));
    for (qsizetype i = 0; i < ACount; i += 8) {
        uchar byte = 0;
        for (qsizetype b = 0; b < 8 && i + b < ACount; ++b)
            byte = uchar(byte | (ABit(i + b) ? 1u << b : 0u));
        bytes[i >> 3] = byte;
    }
}
QList<bool> ReadBits(ByteReader &r, qsizetype count);
// The same into caller memory (room for `count` flags).
void ReadBitsInto(ByteReader &r, qsizetype count, bool *bits);
// The entry count as an unsigned varint, then the bit map.
void WriteCountedBits(ByteWriter &w, const QList<bool> &bits);
QList<bool> ReadCountedBits(ByteReader &r);

// The text of EDataError for a number that does not fit.
QString OutOfRangeText();
