/*
 * Checks the byte format of table columns: a writer turns a list of values, for some kinds with a
 * list of nulls, into one chunk, and the matching reader turns it back. A chunk starts with a
 * four-byte version, four bytes of flags and a variable-length count; the flags tell which maps
 * follow and whether values are left out. The tests cover exact bytes, round trips and refusals.
 * SampleChunks pairs good chunks with their readers for the tests that cut or garble them. Indexed
 * strings also need a table of texts kept outside the chunk, which writer and reader must share.
 */
#include "engine/storage/unColumnBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{

// Compared as text, so that a failed check prints readable bytes.
std::string ColumnBlockHexOf(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

// Takes std::function because the table of cases stores its writers that way.
QByteArray ColumnBlockWritten(const std::function<void(ByteWriter &)> &write)
{
    QByteArray out;
    ByteWriter w(out);
    write(w);
    return out;
}

// Raw amounts count ten-thousandths: 125000 is 12.5.
QList<TMoney> Money(std::initializer_list<qint64> raws)
{
    QList<TMoney> list;
    for (qint64 raw : raws)
        list.append(TMoney::FromRaw(raw));
    return list;
}

// An empty list means a column without nulls: no flag and no map are written, and the readers give
// an empty list back. A list of false is not the same, as it still sets flag 01 and writes its
// map.
const QList<bool> NoNulls;

// Exact byte layouts: the worked examples and the edge cases of the format.
TEST(ColumnBlockTest, WritesTheExactBytes)
{
    struct Case {
        const char *Name;
        std::function<void(ByteWriter &)> Write;
        const char *Bytes;
    };
    // Parentheses give 100 copies of 0.5; braces would make a list of the two numbers.
    const QList<double> fractional(100, 0.5);
    const Case cases[] = {
        {"integers 5, null, -3",
         [](ByteWriter &w) {
             // After the version come flags 01 for nulls, count 03 and null map 02, which is bit
             // 1. Then 0a and 05 are the zigzag codes of 5 and -3. The null's own value is not
             // written; its 0 only keeps both lists the same length.
             WriteIntegerValues(w, {5, 0, -3}, {false, true, false});
         },
         "00 01 00 00 01 00 00 00 03 02 0a 05"},
        {"floats 1.0, 2.5",
         [](ByteWriter &w) {
             // Flags 21 add a map of whole numbers to the nulls: in 02 01 the length is 2 and bit
             // 0 marks 1.0. That value is written as the zigzag integer 02, while 2.5 keeps its
             // eight bytes. The nulls are all false and still cost the map byte 00.
             WriteFloatValues(w, {1.0, 2.5}, {false, false});
         },
         "00 01 00 00 21 00 00 00 02 00 02 01 02 00 00 00 00 00 00 04 40"},
        {"dates 45000, 45001, 45003",
         [](ByteWriter &w) {
             // Flag 40 goes with ascending dates: 90 be 04 is 90000, the zigzag code of 45000, and
             // each date follows as the step from the one before it. Steps 0, 1 and 2 become 00 02
             // 04.
             WriteDateValues(w, {45000, 45001, 45003}, {false, false, false});
         },
         "00 01 00 00 41 00 00 00 03 00 90 be 04 00 02 04"},
        {"time 14:30 without seconds",
         [](ByteWriter &w) { WriteTimeValues(w, {EncodeTime(14, 30)}, {false}, false); },
         "00 01 00 00 01 00 00 00 01 00 ac 01"},
        {"no integers", [](ByteWriter &w) { WriteIntegerValues(w, {}, NoNulls); },
         "00 01 00 00 00 00 00 00 00"},
        {"no indexed strings",
         [](ByteWriter &w) {
             QStringList table;
             TStringIndexLookup lookup;
             // Flag 08 is set even with no values, since ReadIndexedStringValues refuses a chunk
             // without it.
             WriteIndexedStringValues(w, {}, table, lookup);
         },
         "00 01 00 00 08 00 00 00 00"},
        {"no times with seconds", [](ByteWriter &w) { WriteTimeValues(w, {}, NoNulls, true); },
         "00 01 00 00 80 00 00 00 00"},
        {"no dates", [](ByteWriter &w) { WriteDateValues(w, {}, NoNulls); },
         "00 01 00 00 00 00 00 00 00 00"},
        {"three zero integers",
         [](ByteWriter &w) {
             // Flag 04 stands for a column of defaults: the null map is written, the values are
             // not.
             WriteIntegerValues(w, {0, 0, 0}, {false, false, false});
         },
         "00 01 00 00 05 00 00 00 03 00"},
        {"three null integers",
         [](ByteWriter &w) {
             // With flags 03 every value is null, so neither map nor values follow the count.
             WriteIntegerValues(w, {0, 0, 0}, {true, true, true});
         },
         "00 01 00 00 03 00 00 00 03"},
        {"money 12", [](ByteWriter &w) { WriteCurrencyValues(w, Money({120000}), NoNulls); },
         "00 01 00 00 10 00 00 00 01 18"},
        {"money 12.5", [](ByteWriter &w) { WriteCurrencyValues(w, Money({125000}), NoNulls); },
         "00 01 00 00 00 00 00 00 01 48 e8 01 00 00 00 00 00"},
        {"dates 45003, 45001",
         [](ByteWriter &w) {
             // Dates out of order are written as distances from a base: 94 be 04 is 90004, the
             // zigzag code of 45002, then +1 and -1 as 02 and 01.
             WriteDateValues(w, {45003, 45001}, NoNulls);
         },
         "00 01 00 00 00 00 00 00 02 94 be 04 02 01"},
        {"booleans",
         [](ByteWriter &w) {
             // The values are themselves a bit map: bits 0 and 2 make 05.
             WriteBooleanValues(w, {true, false, true});
         },
         "00 01 00 00 00 00 00 00 03 05"},
        {"false booleans",
         [](ByteWriter &w) {
             WriteBooleanValues(w, {false, false});
         },
         "00 01 00 00 04 00 00 00 02"},
        {"plain strings",
         [](ByteWriter &w) {
             // Among other texts an empty one costs its length byte 00; when all are empty, as in
             // the next case, flag 04 replaces them.
             WriteStringValues(w, {QStringLiteral("a"), QString()});
         },
         "00 01 00 00 00 00 00 00 02 01 61 00"},
        {"empty plain strings",
         [](ByteWriter &w) {
             WriteStringValues(w, {QString(), {}});
         },
         "00 01 00 00 04 00 00 00 02"},
        {"one whole float among 100 fractional (flags only)",
         [&](ByteWriter &w) {
             // A map of 101 bits would take 13 bytes and its length one more, to save the seven
             // bytes between 3.0 as a double and as one byte. The expected flags are therefore 00,
             // with no map.
             QList<double> v = fractional;
             v.append(3.0);
             WriteFloatValues(w, v, NoNulls);
             // Keeps the version, the flags and the one-byte count, 4 + 4 + 1; 65 is the count of
             // 101.
             w.Data().truncate(9);
         },
         "00 01 00 00 00 00 00 00 65"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnBlockHexOf(ColumnBlockWritten(c.Write)), c.Bytes) << c.Name;
}

// Every length around the word sizes, with one byte past ASCII at each place
// in turn (read only within the bytes given).
TEST(ColumnBlockTest, AsciiBytesAreToldAtEveryLengthAndPlace)
{
    // Up to 40, the lengths fall on both sides of 8, 16 and 32. An empty range counts as ASCII,
    // and 0x80 is the smallest byte that does not.
    for (qsizetype size = 0; size <= 40; ++size) {
        QByteArray bytes(size, 'a');
        EXPECT_TRUE(IsAsciiBytes(bytes.constData(), size)) << size;
        for (qsizetype at = 0; at < size; ++at) {
            bytes[at] = char(0x80);
            EXPECT_FALSE(IsAsciiBytes(bytes.constData(), size)) << size << ' ' << at;
            // Put back, so that the next round again has just one byte past ASCII.
            bytes[at] = 'a';
        }
    }
}

// The chunk holds indexes only, while the texts go to table, which the caller keeps and hands to
// the reader. A text takes the next free index when first met and the same one afterwards, so the
// two empty texts both become 00.
TEST(ColumnBlockTest, IndexedStringsFillTheTableEmptyTextFirst)
{
    QStringList table;
    TStringIndexLookup lookup;
    const QStringList values = {QString(), QStringLiteral("a"), QString(), QStringLiteral("b")};
    const QByteArray bytes =
        ColumnBlockWritten([&](ByteWriter &w) { WriteIndexedStringValues(w, values, table, lookup); });
    EXPECT_EQ(ColumnBlockHexOf(bytes), "00 01 00 00 08 00 00 00 04 00 01 00 02");
    EXPECT_EQ(table, (QStringList{QString(), QStringLiteral("a"), QStringLiteral("b")}));
    ByteReader r(bytes);
    EXPECT_EQ(ReadIndexedStringValues(r, table, 4), values);

    // A second column of the same block continues the table.
    const QByteArray more = ColumnBlockWritten([&](ByteWriter &w) {
        // c is new and becomes 3, a is already known as 1. This works because table and lookup are
        // both carried over from the first column.
        WriteIndexedStringValues(w, {QStringLiteral("c"), QStringLiteral("a")}, table, lookup);
    });
    // Skips the version, the flags and the one-byte count.
    EXPECT_EQ(ColumnBlockHexOf(more.mid(9)), "03 01");
    EXPECT_EQ(table.size(), 4);
}

TEST(ColumnBlockTest, ReadsTheWorkedExamplesBack)
{
    QList<qint32> ints;
    QList<bool> nulls;
    const QByteArray intBytes = QByteArray::fromHex("000100000100000003020a05");
    ByteReader ri(intBytes);
    ReadIntegerValues(ri, ints, nulls, 3);
    // A null comes back as 0; only nulls tells it from a real zero.
    EXPECT_EQ(ints, (QList<qint32>{5, 0, -3}));
    EXPECT_EQ(nulls, (QList<bool>{false, true, false}));

    QList<double> values;
    const QByteArray dateBytes = QByteArray::fromHex("0001000041000000030090be04000204");
    ByteReader rd(dateBytes);
    ReadDateValues(rd, values, nulls, 3);
    EXPECT_EQ(values, (QList<double>{45000, 45001, 45003}));

    // Both lists still hold the results of earlier reads, so the reader must replace their
    // contents, not append. The chunk carries no values, and the reader fills in the zeros.
    const QByteArray allNull = QByteArray::fromHex("000100000300000003");
    ByteReader rn(allNull);
    ReadIntegerValues(rn, ints, nulls, 3);
    EXPECT_EQ(ints, (QList<qint32>{0, 0, 0}));
    EXPECT_EQ(nulls, (QList<bool>{true, true, true}));

    // ac 01 is 300, the zigzag code of 150. Minutes are counted from noon, so this is minute 720 +
    // 150 = 870, or 14:30.
    const QByteArray time = QByteArray::fromHex("000100000100000001"
                                                "00ac01");
    ByteReader rt(time);
    ReadTimeValues(rt, values, nulls, 1);
    EXPECT_EQ(values, QList<double>{EncodeTime(14, 30)});
}

TEST(ColumnBlockTest, RoundTripsEveryKind)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Whole and fractional numbers are mixed, with 2^53, 1e300 and infinity among them; unlike a
    // date column, a float column takes infinity.
    const QList<double> floats = {0.0, -0.5, 1e300, 9007199254740992.0, -3.0, inf, 0.1, 7.0};
    const QList<bool> someNull = {false, true, false, false, false, false, false, false};
    QList<double> gotF;
    QList<bool> gotN;
    const QByteArray fb = ColumnBlockWritten([&](ByteWriter &w) { WriteFloatValues(w, floats, someNull); });
    ByteReader rf(fb);
    ReadFloatValues(rf, gotF, gotN, floats.size());
    EXPECT_TRUE(rf.AtEnd());
    EXPECT_EQ(gotN, someNull);
    QList<double> expectedF = floats;
    expectedF[1] = 0.0; // nulls read as 0
    EXPECT_EQ(gotF, expectedF);

    const QList<qint32> ints = {std::numeric_limits<qint32>::min(), -1, 0, 1,
                                std::numeric_limits<qint32>::max()};
    QList<qint32> gotI;
    const QByteArray ib = ColumnBlockWritten([&](ByteWriter &w) { WriteIntegerValues(w, ints, NoNulls); });
    ByteReader ri(ib);
    ReadIntegerValues(ri, gotI, gotN, ints.size());
    EXPECT_EQ(gotI, ints);
    // gotN held eight entries from the floats; a chunk without nulls has to leave it empty.
    EXPECT_TRUE(gotN.isEmpty());

    // -125000 and both ends of the range are not multiples of 10000, the other amounts are.
    // Storing the whole column in whole units would lose the rest, turning -12.5 into -12.
    const QList<TMoney> money = Money({-125000, 0, 30000, std::numeric_limits<qint64>::max(),
                                       std::numeric_limits<qint64>::min(), 10000 * 123456789LL});
    QList<TMoney> gotM;
    const QByteArray mb = ColumnBlockWritten([&](ByteWriter &w) { WriteCurrencyValues(w, money, NoNulls); });
    ByteReader rm(mb);
    ReadCurrencyValues(rm, gotM, gotN, money.size());
    EXPECT_EQ(gotM, money);

    // Dates keep whole days only, before 1899 too; unsorted ones use a base.
    const QList<double> dates = {45000.75, -3.5, 45001, 0};
    QList<double> gotD;
    const QByteArray db = ColumnBlockWritten([&](ByteWriter &w) { WriteDateValues(w, dates, NoNulls); });
    ByteReader rd(db);
    ReadDateValues(rd, gotD, gotN, dates.size());
    EXPECT_EQ(gotD, (QList<double>{45000, -3, 45001, 0}));

    // Only the time of day is kept, so the 45000 days of the second value are dropped. The third
    // lies 999.6 milliseconds into its second: rounded to the nearest millisecond it would reach
    // midnight, so it has to be cut to 23:59:59.
    const QList<double> times = {EncodeTime(14, 30, 45, 678), 45000 + EncodeTime(0, 0, 1),
                                 EncodeTime(23, 59, 59, 999) + 0.6 / MSecsPerDay};
    QList<double> gotT;
    const QByteArray ts = ColumnBlockWritten([&](ByteWriter &w) { WriteTimeValues(w, times, NoNulls, true); });
    ByteReader rts(ts);
    ReadTimeValues(rts, gotT, gotN, times.size());
    EXPECT_EQ(gotT,
              (QList<double>{EncodeTime(14, 30, 45), EncodeTime(0, 0, 1), EncodeTime(23, 59, 59)}));
    const QByteArray tm =
        ColumnBlockWritten([&](ByteWriter &w) { WriteTimeValues(w, times, NoNulls, false); });
    ByteReader rtm(tm);
    ReadTimeValues(rtm, gotT, gotN, times.size());
    // Without seconds the values are cut to the minute: one second past midnight reads as 0.0.
    EXPECT_EQ(gotT, (QList<double>{EncodeTime(14, 30), 0.0, EncodeTime(23, 59)}));

    // Nine values, so that the map runs into a second byte.
    const QList<bool> bools = {true, false, false, true, true, false, true, false, true};
    const QByteArray bb = ColumnBlockWritten([&](ByteWriter &w) { WriteBooleanValues(w, bools); });
    ByteReader rb(bb);
    EXPECT_EQ(ReadBooleanValues(rb, bools.size()), bools);

    const QStringList texts = {QStringLiteral("Привет"), QString(), QStringLiteral("x")};
    const QByteArray sb = ColumnBlockWritten([&](ByteWriter &w) { WriteStringValues(w, texts); });
    ByteReader rs(sb);
    EXPECT_EQ(ReadStringValues(rs, texts.size()), texts);
}

// A reader of one column kind.
using ChunkReader = std::function<void(ByteReader &)>;

// Read already knows which count to expect and has to use up Chunk exactly; the truncation test
// depends on both.
struct ColumnBlockKindCase {
    const char *Name;
    QByteArray Chunk;
    ChunkReader Read;
};

QList<ColumnBlockKindCase> SampleChunks()
{
    // Static, because the last lambda uses it without a capture and is called after this function
    // has returned.
    static const QStringList table = {QString(), QStringLiteral("a"), QStringLiteral("bc")};
    // Lists for the readers to fill. The lambdas outlive this function and so capture them by
    // value; mutable lets each fill its own copies, which keep their contents from one call to the
    // next.
    QList<bool> n;
    QList<qint32> i;
    QList<double> d;
    QList<TMoney> m;
    // Half of the 40 values are whole (k = 3 gives 3, k = 4 gives 1.0) and half are not, so both
    // sorts stand side by side in one chunk.
    QList<double> many(40);
    for (int k = 0; k < many.size(); ++k)
        many[k] = k % 3 ? k * 0.25 : k;
    return {
        {"integers", ColumnBlockWritten([](ByteWriter &w) {
             WriteIntegerValues(w, {5, 0, -300}, {false, true, false});
         }),
         [=](ByteReader &r) mutable { ReadIntegerValues(r, i, n, 3); }},
        {"floats", ColumnBlockWritten([&](ByteWriter &w) { WriteFloatValues(w, many, NoNulls); }),
         [=](ByteReader &r) mutable { ReadFloatValues(r, d, n, 40); }},
        {"money", ColumnBlockWritten([](ByteWriter &w) {
             WriteCurrencyValues(w, Money({1, 20000}), {});
         }),
         [=](ByteReader &r) mutable { ReadCurrencyValues(r, m, n, 2); }},
        {"dates", ColumnBlockWritten([](ByteWriter &w) {
             WriteDateValues(w, {45003, 45001}, {});
         }),
         [=](ByteReader &r) mutable { ReadDateValues(r, d, n, 2); }},
        {"times", ColumnBlockWritten([](ByteWriter &w) {
             WriteTimeValues(w, {0.25, 0.5}, {}, true);
         }),
         [=](ByteReader &r) mutable { ReadTimeValues(r, d, n, 2); }},
        {"booleans", ColumnBlockWritten([](ByteWriter &w) {
             WriteBooleanValues(w, {true, false});
         }),
         [](ByteReader &r) { ReadBooleanValues(r, 2); }},
        {"strings", ColumnBlockWritten([](ByteWriter &w) {
             WriteStringValues(w, {QStringLiteral("ab"), {}});
         }),
         [](ByteReader &r) { ReadStringValues(r, 2); }},
        {"indexed strings", QByteArray::fromHex("000100000800000003000102"),
         [](ByteReader &r) { ReadIndexedStringValues(r, table, 3); }},
    };
}

// Every proper prefix has to fail, from no bytes at all to all but the last. That can hold only if
// the reader needs the whole chunk, so this is checked first: with a spare byte at the end, a cut
// chunk would still be read.
TEST(ColumnBlockTest, TruncatedChunksAreRefusedWithoutReadingPastTheEnd)
{
    for (const ColumnBlockKindCase &c : SampleChunks()) {
        ByteReader whole(c.Chunk);
        // ASSERT and not EXPECT: if the whole chunk cannot be read, the refusal of its cut copies
        // proves nothing.
        ASSERT_NO_THROW(c.Read(whole)) << c.Name;
        EXPECT_TRUE(whole.AtEnd()) << c.Name;
        for (qsizetype len = 0; len < c.Chunk.size(); ++len) {
            // A copy of exactly `len` bytes, so that a read past it is seen.
            const QByteArray cut = c.Chunk.left(len);
            ByteReader r(cut);
            EXPECT_THROW(c.Read(r), Exception) << c.Name << " cut to " << len;
        }
    }
}

// One byte at a time is changed in its lowest bit, in its top bit, which in a number says whether
// it goes on, or in all bits. The result may still be a valid chunk, so the decoded values are not
// compared: the reader must stay within the bytes or raise Exception. Anything else thrown, such
// as std::bad_alloc, fails the test.
TEST(ColumnBlockTest, GarbledChunksEitherDecodeOrRaise)
{
    for (const ColumnBlockKindCase &c : SampleChunks())
        for (qsizetype pos = 0; pos < c.Chunk.size(); ++pos)
            for (char mask : {char(0x01), char(0x80), char(0xFF)}) {
                // A new copy each time, so that damage does not add up.
                QByteArray garbled = c.Chunk;
                garbled[pos] = char(garbled[pos] ^ mask);
                ByteReader r(garbled);
                try {
                    c.Read(r);
                    EXPECT_LE(r.Position(), garbled.size());
                } catch (const Exception &) {
                }
            }
}

// An unknown version has a text of its own; flags that contradict each other or the kind of column
// get the longer one. Texts are compared in full, so rewording a message in the readers means
// changing it here too.
TEST(ColumnBlockTest, RefusesInconsistentChunksWithTheirTexts)
{
    const QString unknown = QStringLiteral("Неизвестная версия формата");
    const QString damaged = QStringLiteral("Неизвестная версия формата или поврежденные данные");
    // A single text, so that index 5 lies beyond the table.
    const QStringList table = {QStringLiteral("a")};
    struct Case {
        const char *Name;
        const char *Bytes;
        ChunkReader Read;
        QString Text;
    };
    QList<qint32> i;
    QList<double> d;
    QList<bool> n;
    // AnyColumnCount accepts the count found in the chunk, so a case is refused for the reason in
    // its name; only the case about the count passes a number, 3 against 4. In the time case a0 0b
    // is 1568, the zigzag code of 784 minutes after noon: 720 + 784 = 1504, past the 1440 minutes
    // of a day.
    const Case cases[] = {
        {"version 257", "01 01 00 00 00 00 00 00 00",
         [&](ByteReader &r) { ReadIntegerValues(r, i, n, AnyColumnCount); }, unknown},
        {"all null without nulls", "00 01 00 00 02 00 00 00 01",
         [&](ByteReader &r) { ReadIntegerValues(r, i, n, AnyColumnCount); }, damaged},
        {"unknown flag bit", "00 01 00 00 00 01 00 00 00",
         [&](ByteReader &r) { ReadIntegerValues(r, i, n, AnyColumnCount); }, damaged},
        {"nulls among booleans", "00 01 00 00 01 00 00 00 01 00 01",
         [&](ByteReader &r) { ReadBooleanValues(r, AnyColumnCount); }, damaged},
        {"indexes in plain strings", "00 01 00 00 08 00 00 00 01 00",
         [&](ByteReader &r) { ReadStringValues(r, AnyColumnCount); }, damaged},
        {"nulls in plain strings", "00 01 00 00 01 00 00 00 01 00 00",
         [&](ByteReader &r) { ReadStringValues(r, AnyColumnCount); }, damaged},
        {"indexed strings without indexes", "00 01 00 00 00 00 00 00 01 00",
         [&](ByteReader &r) { ReadIndexedStringValues(r, table, AnyColumnCount); }, damaged},
        {"index beyond the table", "00 01 00 00 08 00 00 00 01 05",
         [&](ByteReader &r) { ReadIndexedStringValues(r, table, AnyColumnCount); },
         QStringLiteral("List index out of bounds (5)")},
        {"both integral flags", "00 01 00 00 30 00 00 00 01 02",
         [&](ByteReader &r) { ReadFloatValues(r, d, n, AnyColumnCount); }, damaged},
        {"integral map of another length", "00 01 00 00 20 00 00 00 01 02 01 02",
         [&](ByteReader &r) { ReadFloatValues(r, d, n, AnyColumnCount); }, damaged},
        {"another count than expected", "00 01 00 00 03 00 00 00 04",
         [&](ByteReader &r) { ReadIntegerValues(r, i, n, 3); },
         QStringLiteral("Invalid data block size")},
        {"time beyond the day", "00 01 00 00 00 00 00 00 01 a0 0b",
         [&](ByteReader &r) { ReadTimeValues(r, d, n, AnyColumnCount); },
         QStringLiteral("Значение вне диапазона")},
        {"money units beyond 64 bits", "00 01 00 00 10 00 00 00 01 ff fe fe fe fe fe fe fe fe 00",
         [&](ByteReader &r) {
             // The number itself can be read: it is 2^64 - 1, the zigzag code of -2^63. Only
             // turning that many whole units into raw ten-thousandths leaves the 64-bit range.
             QList<TMoney> m;
             ReadCurrencyValues(r, m, n, AnyColumnCount);
         },
         QStringLiteral("Значение вне диапазона")},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = QByteArray::fromHex(c.Bytes);
        ByteReader r(bytes);
        try {
            c.Read(r);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const EDataError &e) {
            EXPECT_EQ(e.Message(), c.Text) << c.Name;
        }
    }
}

TEST(ColumnBlockTest, HugeCountsWithoutTheirBytesAreRefusedBeforeAllocating)
{
    // 2^31 - 1 values claimed, a handful of bytes given.
    const QByteArray ints = QByteArray::fromHex("0001000000000000"
                                                "fefefe fe06"
                                                "02");
    QList<qint32> i;
    QList<bool> n;
    ByteReader r(ints);
    // At four bytes a value, a list sized from the count alone would ask for about 8 GiB, so the
    // count has to be held against the bytes left first.
    EXPECT_THROW(ReadIntegerValues(r, i, n, AnyColumnCount), EReadError);
    const QByteArray strings = QByteArray::fromHex("0001000008000000"
                                                   "fefefe fe06"
                                                   "00");
    ByteReader rs(strings);
    // An index takes at least one byte, so a count above the number of bytes left cannot be true.
    EXPECT_THROW(ReadIndexedStringValues(rs, {}, AnyColumnCount), EReadError);
}

TEST(ColumnBlockTest, WritersRefuseWhatTheFormatCannotHold)
{
    // A null list has to be empty or as long as the values; one entry for two values is refused.
    EXPECT_THROW(ColumnBlockWritten([](ByteWriter &w) { WriteIntegerValues(w, {1, 2}, {false}); }), Exception);
    // Dates are stored as whole days in an integer, which NaN, infinity and 1e300 cannot become.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_THROW(ColumnBlockWritten([&](ByteWriter &w) { WriteDateValues(w, {bad}, NoNulls); }),
                     EDataError);
}

} // namespace
