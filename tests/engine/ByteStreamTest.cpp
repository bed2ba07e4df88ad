/*
 * Pins the byte form of variable-length integers, strings, string lists and bit maps, and what
 * their readers do with broken input. Several tests run a table of cases both ways:
 * ByteStreamWritten collects what a writer produces, ByteStreamHexOf turns it into text to
 * compare, and a ByteReader over the expected bytes must give the value back. A reader advances as
 * it consumes, so a second read of the same bytes starts from a new ByteReader. Bytes that end too
 * early must raise EReadError, numbers out of range EDataError.
 */
#include "engine/storage/unByteStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{

// fromHex skips characters that are not hex digits, so the tables can space their bytes.
QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}
// Gives lower-case pairs split by single spaces; an expected string has to be spelt the same way
// to match.
std::string ByteStreamHexOf(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

// out starts empty and write gets the only writer on it, so the result holds the output of that
// one call alone.
template <class F> QByteArray ByteStreamWritten(F write)
{
    QByteArray out;
    ByteWriter w(out);
    write(w);
    return out;
}

// A byte of 0x80 or more means another follows, and its high bit still counts: byte i adds its
// full value times 128^i. 300 is ac 01, 172 + 1 * 128, where LEB128 would write ac 02. No value
// has two codes, and two bytes reach 255 + 127 * 128 = 16511 before a third is needed.
TEST(VarUIntTest, IsBijectiveBase128NotLeb128)
{
    struct Case {
        quint64 Value;
        const char *Bytes;
    };
    const Case cases[] = {
        {0, "00"},
        {127, "7f"},
        {128, "80 00"},
        {150, "96 00"},
        {255, "ff 00"},
        {256, "80 01"},
        {300, "ac 01"},
        {16511, "ff 7f"},
        {16512, "80 80 00"},
        {2113663, "ff ff 7f"},
        {2113664, "80 80 80 00"},
        {4294967295u, "ff fe fe fe 0e"},
        {4294967296u, "80 ff fe fe 0e"},
        {std::numeric_limits<quint64>::max(), "ff fe fe fe fe fe fe fe fe 00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Value);
        const QByteArray expected = Hex(c.Bytes);
        EXPECT_EQ(ByteStreamHexOf(ByteStreamWritten([&](ByteWriter &w) { WriteVarUInt64(w, c.Value); })), c.Bytes);
        // At the stream's end and followed by more bytes.
        const QByteArray followed = expected + Hex("ff 00 7f");
        // The reader must stop at the first byte below 0x80, leaving nothing of expected and three
        // bytes of followed.
        for (const QByteArray &bytes : {expected, followed}) {
            ByteReader r64(bytes);
            EXPECT_EQ(ReadVarUInt64(r64), c.Value);
            EXPECT_EQ(r64.Remaining(), bytes.size() - expected.size());
            // Both widths share one code, so the 32-bit calls are checked wherever the value fits
            // them.
            if (c.Value <= 0xFFFFFFFFu) {
                ByteReader r32(bytes);
                EXPECT_EQ(ReadVarUInt32(r32), c.Value);
                EXPECT_EQ(r32.Remaining(), bytes.size() - expected.size());
            }
        }
        if (c.Value <= 0xFFFFFFFFu) {
            EXPECT_EQ(ByteStreamHexOf(ByteStreamWritten([&](ByteWriter &w) { WriteVarUInt32(w, quint32(c.Value)); })),
                      c.Bytes);
        }
    }
}

// Nine bytes of 0x80 or more already sum to over 2^63, and the tenth weighs 2^63, so it can only
// be 0. For 32 bits the largest code is ff fe fe fe 0e; ff ff ff ff 0e sums to 4297080959, which
// does not fit.
TEST(VarUIntTest, RefusesOverlongAndWrappingNumbers)
{
    struct Case {
        const char *Bytes;
        bool Is64;
    };
    const Case refused[] = {
        {"ff ff ff ff 0e", false},                  // the sum wraps past 32 bits
        {"ff fe fe fe 0f", false},                  // one above the largest value
        {"80 80 80 80 80 00", false},               // runs past a fifth byte
        {"ff ff ff ff ff ff ff ff ff 00", true},    // wraps past 64 bits
        {"80 80 80 80 80 80 80 80 80 01", true},    // tenth byte other than 0
        {"80 80 80 80 80 80 80 80 80 80 00", true}, // runs past a tenth byte
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.Bytes);
        const QByteArray bytes = Hex(c.Bytes);
        ByteReader r(bytes);
        // EXPECT_THROW would check the type alone; the message matters here too.
        try {
            c.Is64 ? void(ReadVarUInt64(r)) : void(ReadVarUInt32(r));
            ADD_FAILURE() << "accepted";
        } catch (const EDataError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Значение вне диапазона"));
        }
    }
}

// No input here has a byte below 0x80, so the number never ends. This is told apart from a number
// out of range, which raises EDataError above.
TEST(VarUIntTest, EndOfStreamInsideANumberIsAReadError)
{
    for (const char *bytes : {"", "80", "ff fe fe"}) {
        const QByteArray data = Hex(bytes);
        ByteReader r32(data), r64(data);
        EXPECT_THROW(ReadVarUInt32(r32), EReadError) << bytes;
        EXPECT_THROW(ReadVarUInt64(r64), EReadError) << bytes;
    }
}

// A value n from 0 up is stored as 2n and a negative one as -2n - 1, then written unsigned: -64
// becomes 127 and fits one byte, 64 becomes 128 and takes two.
TEST(VarIntTest, ZigZagMapsSmallMagnitudesToShortCodes)
{
    struct Case {
        qint64 Value;
        const char *Bytes;
    };
    const Case cases[] = {{0, "00"},
                          {-1, "01"},
                          {1, "02"},
                          {-2, "03"},
                          {-64, "7f"},
                          {64, "80 00"},
                          {150, "ac 01"},
                          {12, "18"},
                          {2147483647, "fe fe fe fe 0e"},
                          {-2147483648LL, "ff fe fe fe 0e"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(ByteStreamHexOf(ByteStreamWritten([&](ByteWriter &w) { WriteVarInt32(w, qint32(c.Value)); })),
                  c.Bytes);
        // The width must not change the code: both writers give the same bytes and either reader
        // takes them.
        EXPECT_EQ(ByteStreamHexOf(ByteStreamWritten([&](ByteWriter &w) { WriteVarInt64(w, c.Value); })), c.Bytes);
        const QByteArray bytes = Hex(c.Bytes);
        ByteReader r32(bytes), r64(bytes);
        EXPECT_EQ(ReadVarInt32(r32), c.Value);
        EXPECT_EQ(ReadVarInt64(r64), c.Value);
    }
    // The ends of the 64-bit range are checked by round trip alone, without fixed bytes.
    for (qint64 v : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
        const QByteArray bytes = ByteStreamWritten([&](ByteWriter &w) { WriteVarInt64(w, v); });
        ByteReader r(bytes);
        EXPECT_EQ(ReadVarInt64(r), v);
    }
}

// The count is of UTF-8 bytes, not characters: two Cyrillic letters of two bytes each give 04. A
// null QString is written like an empty one and compares equal to it when read back.
TEST(VarStringTest, IsUtf8WithItsByteCount)
{
    struct Case {
        QString Text;
        const char *Bytes;
    };
    const Case cases[] = {
        {QString(), "00"},
        {QStringLiteral("abc"), "03 61 62 63"},
        {QStringLiteral("Ёж"), "04 d0 81 d0 b6"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ByteStreamHexOf(ByteStreamWritten([&](ByteWriter &w) { WriteVarString(w, c.Text); })), c.Bytes);
        const QByteArray bytes = Hex(c.Bytes);
        ByteReader r(bytes);
        EXPECT_EQ(ReadVarString(r), c.Text);
        EXPECT_TRUE(r.AtEnd());
    }
    // Five bytes are announced and two are there.
    const QByteArray cut = Hex("05 61 62");
    ByteReader r(cut);
    EXPECT_THROW(ReadVarString(r), EReadError);
}

TEST(StringListTest, RoundTripsAndAppendsUnlessAskedToClear)
{
    const QStringList list = {QStringLiteral("один"), QString(), QStringLiteral("two")};
    const QByteArray bytes = ByteStreamWritten([&](ByteWriter &w) { WriteStrings(w, list); });
    EXPECT_EQ(ByteStreamHexOf(bytes.left(1)), "03");

    QStringList target = {QStringLiteral("kept")};
    ByteReader r(bytes);
    ReadStrings(r, target, false);
    EXPECT_EQ(target, QStringList{QStringLiteral("kept")} + list);
    ByteReader again(bytes);
    ReadStrings(again, target, true);
    EXPECT_EQ(target, list);

    // A count far beyond the bytes that follow is refused before allocating.
    const QByteArray huge = Hex("fe fe fe fe 0e 00");
    // The count reads as 4294967294, with a single byte after it.
    ByteReader h(huge);
    EXPECT_THROW(ReadStrings(h, target, true), EReadError);
}

// Bit i goes to byte i / 8 at bit i % 8, and no padding is added: bits 1, 8 and 9 give 02 03, and
// 33 bits take five bytes, not eight.
TEST(BitMapTest, PacksLowestBitFirstAcrossWords)
{
    struct Case {
        QList<bool> Bits;
        const char *Bytes;
    };
    QList<bool> thirtyThree(33, false);
    thirtyThree[0] = thirtyThree[31] = thirtyThree[32] = true;
    const Case cases[] = {
        {{}, ""},
        {{true}, "01"},
        {{false, true, false, false, false, false, false, false, true, true}, "02 03"},
        {thirtyThree, "01 00 00 80 01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Bytes);
        const QByteArray bytes = ByteStreamWritten([&](ByteWriter &w) { WriteBits(w, c.Bits); });
        EXPECT_EQ(ByteStreamHexOf(bytes), c.Bytes);
        // Plain bits carry no length, so the reader has to be told it; the counted form below
        // stores it in front.
        ByteReader r(bytes);
        EXPECT_EQ(ReadBits(r, c.Bits.size()), c.Bits);
        EXPECT_TRUE(r.AtEnd());

        const QByteArray counted = ByteStreamWritten([&](ByteWriter &w) { WriteCountedBits(w, c.Bits); });
        ByteReader rc(counted);
        EXPECT_EQ(ReadCountedBits(rc), c.Bits);
        EXPECT_TRUE(rc.AtEnd());
    }
    // 0a counts ten bits, which need two bytes, and one follows.
    const QByteArray shortMap = Hex("0a ff");
    ByteReader r(shortMap);
    EXPECT_THROW(ReadCountedBits(r), EReadError);
}

} // namespace
