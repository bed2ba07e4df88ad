// The byte layout of the table data files: the current format written and
// read back from column-store columns, its exact framing, the older formats
// as their readers take them, and damaged files.
#include "engine/storage/unTlmDataFileLayout.h"

#include "DataFileBytes.h"
#include "base/knots/cuKnot.h"
#include "engine/storage/unColumnBlock.h"
#include "engine/storage/unColumns.h"
#include "engine/storage/unStreamCipher.h"

#include <QBuffer>

#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace
{

// ASize random bytes.
QByteArray Noise(std::mt19937 &ARandom, qsizetype ASize)
{
    QByteArray bytes(ASize, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(ARandom());
    return bytes;
}

QByteArray Sha16(QByteArrayView data)
{
    return GetBytesHash(data).left(16);
}

// Three columns of a small store, as the fields of a table would write them.
struct SampleColumns {
    TTable Store;
    TIntegerColumn *Count = Store.AddIntegerColumn();
    TStringColumn *Name = Store.AddStringColumn();
    TDateTimeColumn *Date = Store.AddDateTimeColumn();

    explicit SampleColumns(int records)
    {
        Store.AddRecords(records);
        for (int i = 0; i < records; ++i) {
            Count->SetValues(i, i * 7 - 3);
            Name->SetValues(i, i % 3 == 0 ? QString() : QStringLiteral("Имя %1").arg(i % 5));
            Date->SetValues(i, 45000 + i / 2);
        }
    }

    QByteArray CountChunk() const
    {
        QList<qint32> values;
        for (int i = 0; i < Store.RecordCount(); ++i)
            values << Count->Values(i);
        return Chunk([&](ByteWriter &w) { WriteIntegerValues(w, values, {}); });
    }
    QByteArray NameChunk(QStringList &table) const
    {
        QStringList values;
        for (int i = 0; i < Store.RecordCount(); ++i)
            values << Name->Values(i);
        TStringIndexLookup lookup;
        return Chunk([&](ByteWriter &w) { WriteIndexedStringValues(w, values, table, lookup); });
    }
    QByteArray DateChunk() const
    {
        QList<TDateTime> values;
        for (int i = 0; i < Store.RecordCount(); ++i)
            values << Date->Values(i);
        return Chunk([&](ByteWriter &w) { WriteDateValues(w, values, {}); });
    }
    static QByteArray Chunk(const std::function<void(ByteWriter &)> &write)
    {
        QByteArray out;
        ByteWriter w(out);
        write(w);
        return out;
    }
};

TTlmDataFileHeader SampleHeader(qint64 records)
{
    TTlmDataFileHeader h;
    h.DataBaseID = QStringLiteral("DB-1");
    h.TableName = QStringLiteral("Orders");
    h.AppName = QStringLiteral("Tellomar");
    h.AppVersion = QStringLiteral("8.39");
    h.Fields = {QStringLiteral("Count"), QStringLiteral("Name"), QStringLiteral("Date")};
    h.RecordCount = records;
    return h;
}

QByteArray WriteSample(const SampleColumns &columns, const QString &key,
                       const QString &appVersion = QStringLiteral("8.39"))
{
    QByteArray file;
    ByteWriter w(file);
    WriteDataFileCode(w, ByColumnsV3FormatCode);
    TTlmDataFileHeader header = SampleHeader(columns.Store.RecordCount());
    header.AppVersion = appVersion;
    TTlmDataFileV3Writer writer(file, key, header);
    QStringList table;
    writer.AddFieldBlock(columns.CountChunk(), {});
    const QByteArray names = columns.NameChunk(table);
    writer.AddFieldBlock(names, table);
    writer.AddFieldBlock(columns.DateChunk(), {});
    writer.Finish();
    return file;
}

// The current format keeps every value of every column, enciphered or not,
// small blocks and blocks large enough for the worker threads alike.
TEST(DataFileLayoutTest, CurrentFormatRoundTripsColumns)
{
    for (int records : {1, 5, 40000})
        for (const QString &key : {QString(), QStringLiteral("7F3A-база")}) {
            SCOPED_TRACE(records);
            const SampleColumns columns(records);
            const QByteArray file = WriteSample(columns, key);
            ByteReader code(file);
            EXPECT_EQ(ReadDataFileCode(code), ByColumnsV3FormatCode);

            const TTlmDataFileV3Reader reader(QByteArrayView(file).sliced(8));
            EXPECT_EQ(reader.KeyText(), key);
            EXPECT_EQ(reader.Header().TableName, QStringLiteral("Orders"));
            EXPECT_EQ(reader.Header().Fields, SampleHeader(0).Fields);
            ASSERT_EQ(reader.BlockCount(), 3);

            QByteArray chunk;
            QStringList strings;
            TTlmDataFileV3Reader::ExtractFieldValues(reader.Block(0), key, chunk, strings);
            QList<qint32> counts;
            QList<bool> nulls;
            ByteReader cr(chunk);
            ReadIntegerValues(cr, counts, nulls, records);
            TTlmDataFileV3Reader::ExtractFieldValues(reader.Block(1), key, chunk, strings);
            ByteReader nr(chunk);
            const QStringList names = ReadIndexedStringValues(nr, strings, records);
            TTlmDataFileV3Reader::ExtractFieldValues(reader.Block(2), key, chunk, strings);
            EXPECT_TRUE(strings.isEmpty());
            QList<TDateTime> dates;
            ByteReader dr(chunk);
            ReadDateValues(dr, dates, nulls, records);
            for (int i = 0; i < records; ++i) {
                ASSERT_EQ(counts[i], columns.Count->Values(i));
                ASSERT_EQ(names[i], columns.Name->Values(i));
                ASSERT_EQ(dates[i], columns.Date->Values(i));
            }
        }
}

// The framing byte for byte: key text, digest of the rest, and blocks whose
// IV is the hash of exactly the bytes enciphered.
TEST(DataFileLayoutTest, CurrentFormatFramingIsExact)
{
    const SampleColumns columns(3);
    for (const QString &key : {QString(), QStringLiteral("DB-1")}) {
        const QByteArray file = WriteSample(columns, key);
        ByteReader r(file);
        EXPECT_EQ(QByteArray(r.Take(8), 8), QByteArray::fromHex("4458763300000000"));
        EXPECT_EQ(ReadVarString(r), key);
        const QByteArray digest(r.Take(16), 16);
        EXPECT_EQ(digest, Sha16(QByteArrayView(file).sliced(r.Position())));

        // The header block: its plain data is one compressed block of the header.
        const QByteArrayView block = TakeEncipheredBlock(r);
        const QByteArray plain = DecipherBlock(block, key);
        EXPECT_EQ(block.first(16).toByteArray(), Sha16(plain));
        if (key.isEmpty()) {
            EXPECT_EQ(block.sliced(16).toByteArray(), plain);
        } else {
            EXPECT_NE(block.sliced(16).toByteArray(), plain);
            QByteArray data = block.sliced(16).toByteArray();
            QBuffer source(&data);
            source.open(QIODevice::ReadOnly);
            QByteArray back;
            QBuffer dest(&back);
            dest.open(QIODevice::WriteOnly);
            DecryptStreamWithPassword(source, dest, key, block.first(16).toByteArray());
            EXPECT_EQ(back, plain);
        }
        ByteReader pr(plain);
        const qint64 n = ReadVarInt64(pr);
        EXPECT_EQ(n, pr.Remaining());
        EXPECT_EQ(ZlibDecompress(QByteArrayView(pr.Current(), n)),
                  MakeDataFileHeaderContent(SampleHeader(3)));
        for (int i = 0; i < 3; ++i)
            TakeEncipheredBlock(r);
        EXPECT_TRUE(r.AtEnd());
    }
}

// A file without records is the code, the key text, the digest and the
// header block; an empty field gets a block of length 16; an empty string
// table is the compressed list 00.
TEST(DataFileLayoutTest, EmptyTableEmptyFieldAndEmptyStringTable)
{
    QByteArray file;
    {
        TTlmDataFileV3Writer writer(file, QString(), SampleHeader(0));
        writer.Finish();
    }
    ByteReader r(file);
    EXPECT_EQ(r.ReadByte(), 0); // the empty key text
    r.Skip(16);
    TakeEncipheredBlock(r);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(TTlmDataFileV3Reader(file).BlockCount(), 0);

    QByteArray one;
    {
        TTlmDataFileHeader h = SampleHeader(1);
        h.Fields = {QStringLiteral("Empty"), QStringLiteral("Plain")};
        TTlmDataFileV3Writer writer(one, QStringLiteral("k"), h);
        writer.AddFieldBlock({}, {});
        writer.AddFieldBlock(QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00\x00", 9), {});
        writer.Finish();
    }
    const TTlmDataFileV3Reader reader(one);
    EXPECT_EQ(reader.Block(0).size(), 16);
    const QByteArray plain = DecipherBlock(reader.Block(1), QStringLiteral("k"));
    ByteReader pr(plain);
    ReadCompressedBlock(pr);
    EXPECT_EQ(ReadCompressedBlock(pr), QByteArray(1, '\0'));

    // Readers take an empty second block and a missing one as an empty table.
    for (const QByteArray &tail : {QByteArray(1, '\0'), QByteArray()}) {
        QByteArray data;
        ByteWriter w(data);
        WriteCompressedBlock(w, "chunk");
        data += tail;
        QByteArray chunk;
        QStringList strings{QStringLiteral("stale")};
        TTlmDataFileV3Reader::ExtractFieldValues(MakeEncipheredBlock(data, QString()), QString(),
                                                 chunk, strings);
        EXPECT_EQ(chunk, QByteArray("chunk"));
        EXPECT_TRUE(strings.isEmpty());
    }
}

// Saving equal records twice gives equal bytes; the content identifier does
// not depend on the header (and so not on the program version).
TEST(DataFileLayoutTest, SameRecordsSameBytesAndContentID)
{
    const SampleColumns columns(50);
    const QByteArray a = WriteSample(columns, QStringLiteral("DB-1"));
    EXPECT_EQ(a, WriteSample(columns, QStringLiteral("DB-1")));

    const QByteArray b = WriteSample(columns, QStringLiteral("DB-1"), QStringLiteral("9.1"));
    EXPECT_NE(a, b);
    const QString id = TTlmDataFileV3Reader::ContentID(QByteArrayView(a).sliced(8));
    EXPECT_EQ(id.size(), 64);
    EXPECT_EQ(id, TTlmDataFileV3Reader::ContentID(QByteArrayView(b).sliced(8)));
    EXPECT_NE(
        id, TTlmDataFileV3Reader::ContentID(
                QByteArrayView(WriteSample(SampleColumns(51), QStringLiteral("DB-1"))).sliced(8)));
}

// Large blocks deflate barely shrinks are stored as they are, at any level;
// others are compressed; both come back as they were, and the block writer
// that takes the string table as bytes makes the same block as the one
// that takes it as a list.
TEST(DataFileLayoutTest, IncompressibleBlocksAreStored)
{
    std::mt19937 random(11);
    auto noise = [&](qsizetype ASize) { return Noise(random, ASize); };
    const QByteArray big = noise(100000), small = noise(1000);
    // Noise at the start, then text: judged by its start, still stored.
    const QByteArray mixed = noise(DataFileStoreSampleSize) +
                             QByteArray("Поздний заезд, нужна детская кроватка").repeated(3000);
    const QByteArray text = QByteArray("Поздний заезд, нужна детская кроватка").repeated(3000);
    for (int level : {ZlibFastDeflateLevel, 1, 2, 6}) {
        SCOPED_TRACE(level);
        SetDataFileDeflateLevel(level);
        // Stored: the noise and the text after noise; compressed: the rest.
        const std::pair<QByteArray, bool> contents[] = {
            {big, true}, {mixed, true}, {small, false}, {text, false}};
        for (const auto &[content, stored] : contents) {
            const QByteArray z = ZlibCompress(content);
            EXPECT_EQ(ZlibDecompress(z), content);
            if (stored) {
                EXPECT_GE(z.size(), content.size());
                EXPECT_LE(z.size(), content.size() + 64);
            } else if (content == text) {
                EXPECT_LT(z.size(), content.size() / 10);
            }
        }
        const QStringList strings = {QString::fromLatin1(noise(70000).toHex()), QStringLiteral("б")};
        QByteArray table;
        ByteWriter tw(table);
        WriteStrings(tw, strings);
        TFieldBlockBuffers buffers;
        for (const QString &key : {QString(), QStringLiteral("DB-1")})
            for (const QByteArray &chunk : {big, text})
                EXPECT_EQ(MakeFieldBlockFromBytes(chunk, table, key, buffers).toByteArray(),
                          MakeEncipheredBlock(MakeFieldBlockData(chunk, strings), key));
    }
    // A block made in its chunk's own buffer, stored (a file's identifiers)
    // or not, is the block made beside it, with a table or none; so at
    // level 0, which stores every block.
    for (int level : {ZlibFastDeflateLevel, 2, 0}) {
        SetDataFileDeflateLevel(level);
        const QByteArray table = QByteArray("\x02\x01a\x02\xd0\xb1");
        for (const QString &key : {QString(), QStringLiteral("DB-1")})
            for (const QByteArray &chunk : {big, mixed, small, text, QByteArray("x")})
                for (const QByteArray &withTable : {QByteArray(), table}) {
                    SCOPED_TRACE(testing::Message() << level << ' ' << chunk.size() << ' '
                                                    << withTable.size() << ' ' << key.size());
                    TFieldBlockBuffers buffers, inChunk;
                    const QByteArray expected =
                        MakeFieldBlockFromBytes(chunk, withTable, key, buffers).toByteArray();
                    TBigArray<char> own(BigMemory::Buffer);
                    own.Append(chunk.constData(), chunk.size());
                    EXPECT_TRUE(MakeFieldBlockInChunk(own, withTable, key, inChunk).toByteArray() ==
                                expected);
                }
    }
    SetDataFileDeflateLevel(DataFileDefaultDeflateLevel);
}

// A chunk made of AChunk's bytes in stretches of AStretch bytes (the last
// shorter); ARestarts counts its starts.
TChunkMaker StretchesOf(const QByteArray *AChunk, qsizetype AStretch, int *ARestarts)
{
    auto at = std::make_shared<qsizetype>(0);
    TChunkMaker maker;
    maker.Restart = [at, ARestarts] {
        *at = 0;
        ++*ARestarts;
    };
    maker.Next = [at, AChunk, AStretch](TBigArray<char> &AOut) {
        const qsizetype n = qMin(AStretch, AChunk->size() - *at);
        AOut.Append(AChunk->constData() + *at, n);
        *at += n;
        return *at < AChunk->size();
    };
    return maker;
}

// A block written as its chunk is made, a stretch at a time, has the bytes
// of the block made of the whole chunk in its buffer, its length in front,
// with a key or none, for chunks around the stored blocks' size and the
// cipher's, in stretches of any size. A chunk that is compressed, or whole
// by the time it is past what is held, is left whole for the caller with
// nothing written; one that changes between the passes is refused.
TEST(DataFileLayoutTest, ABlockWrittenAsItsChunkIsMadeIsTheBlockMadeWhole)
{
    std::mt19937 random(17);
    const qsizetype hold = 70000;
    int restarts = 0;
    const QByteArray text = QByteArray("Поздний заезд, нужна детская кроватка").repeated(5000);
    for (int level : {ZlibFastDeflateLevel, 2, 0}) {
        SetDataFileDeflateLevel(level);
        for (const QString &key : {QString(), QStringLiteral("DB-1")})
            for (const qsizetype size : {70001, 65535 * 3, 65535 * 3 + 16 * 5 + 7, 300017, 1300000})
                for (const qsizetype stretch : {1000, 65535, 400000}) {
                    SCOPED_TRACE(testing::Message() << level << ' ' << key.size() << ' ' << size
                                                    << ' ' << stretch);
                    const QByteArray content = Noise(random, size);
                    TBigArray<char> whole(BigMemory::Buffer);
                    whole.Append(content.constData(), content.size());
                    TFieldBlockBuffers buffers, streamed;
                    QByteArray expected;
                    ByteWriter w(expected);
                    WriteDataFileV3Block(w, MakeFieldBlockInChunk(whole, {}, key, buffers));
                    QByteArray written;
                    TBigArray<char> chunk(BigMemory::Buffer);
                    // Written as made unless whole once past what is held.
                    const bool asMade = (hold / stretch + 1) * stretch < size;
                    EXPECT_EQ(WriteFieldBlockAsMade(StretchesOf(&content, stretch, &restarts), hold,
                                                    key, chunk, streamed,
                                                    [&](QByteArrayView ABytes) {
                                                        written.append(ABytes);
                                                    }),
                              asMade);
                    if (asMade)
                        EXPECT_TRUE(written == expected);
                    else
                        EXPECT_TRUE(written.isEmpty() &&
                                    QByteArrayView(chunk.Data(), chunk.Count()) == content);
                }
        // Compressed, or held whole: nothing written, the chunk whole.
        for (const QByteArray &content :
             {text, Noise(random, hold), Noise(random, 1000), QByteArray("x")}) {
            SCOPED_TRACE(testing::Message() << level << ' ' << content.size());
            if (level == 0 && content == text)
                continue;
            TBigArray<char> chunk(BigMemory::Buffer);
            TFieldBlockBuffers buffers;
            bool wrote = false;
            EXPECT_FALSE(WriteFieldBlockAsMade(StretchesOf(&content, 4096, &restarts), hold,
                                               QStringLiteral("DB-1"), chunk, buffers,
                                               [&](QByteArrayView) { wrote = true; }));
            EXPECT_FALSE(wrote);
            EXPECT_TRUE(QByteArrayView(chunk.Data(), chunk.Count()) == content);
        }
    }
    // A chunk whose passes differ (a byte more or less in the third).
    for (const qsizetype change : {-1, 1}) {
        QByteArray content = Noise(random, 200000);
        restarts = 0;
        TChunkMaker changing = StretchesOf(&content, 10000, &restarts);
        const auto restart = changing.Restart;
        changing.Restart = [&, restart] {
            restart();
            if (restarts == 3)
                content.resize(content.size() + change);
        };
        TBigArray<char> chunk(BigMemory::Buffer);
        TFieldBlockBuffers buffers;
        EXPECT_THROW(WriteFieldBlockAsMade(changing, 1000, QString(), chunk, buffers,
                                           [](QByteArrayView) {}),
                     EDataError);
    }
    SetDataFileDeflateLevel(DataFileDefaultDeflateLevel);
}

// Blocks of any ratio, from stored ones to texts that compress a
// thousandfold, inflate to their content through one reused set of buffers,
// whatever room the blocks before them left.
TEST(DataFileLayoutTest, BlocksOfAnyRatioInflateThroughReusedBuffers)
{
    QByteArray noise(300000, Qt::Uninitialized);
    quint32 state = 7;
    for (char &byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    const QByteArray contents[] = {
        QByteArray("x"),
        noise,
        QByteArray(3000000, 'a'),
        QString(QStringLiteral("Заказ № 17, сумма: 1 500,00; ")).repeated(20000).toUtf8(),
        noise.left(1000),
        QByteArray(20000000, 'b'),
        QByteArray(),
    };
    TFieldBlockBuffers buffers;
    for (const QString &key : {QString(), QStringLiteral("DB-1")})
        for (const QByteArray &content : contents) {
            const QStringList strings = {QString::fromLatin1(content.left(100))};
            const QByteArray block =
                MakeEncipheredBlock(MakeFieldBlockData(content, strings), key);
            QByteArrayView chunk, table;
            TTlmDataFileV3Reader::ExtractFieldBlock(block, key, buffers, chunk, table);
            EXPECT_EQ(chunk, QByteArrayView(content)) << content.size();
            TStringTableView read;
            read.Read(table);
            ASSERT_EQ(read.Count(), 1);
            EXPECT_EQ(QString::fromUtf8(read.Utf8(0)), strings[0]);
        }
}

// Every damage of a file, cut short or with a byte changed anywhere, is an
// exception of the stream family, never a crash or a silent load.
TEST(DataFileLayoutTest, DamagedFilesRaise)
{
    const SampleColumns columns(20);
    for (const QString &key : {QString(), QStringLiteral("DB-1")}) {
        const QByteArray body = WriteSample(columns, key).sliced(8);
        for (qsizetype cut = 0; cut < body.size(); ++cut)
            EXPECT_THROW(TTlmDataFileV3Reader(body.left(cut)), Exception) << cut;
        for (qsizetype at = 0; at < body.size(); ++at) {
            QByteArray damaged = body;
            damaged[at] = char(damaged[at] ^ 0x10);
            EXPECT_THROW(TTlmDataFileV3Reader{damaged}, Exception) << at;
        }
    }
}

TEST(DataFileLayoutTest, RecordCountsOutOfRange)
{
    struct Case {
        qint64 Count;
        const char *Message;
    } cases[] = {{-1, "Invalid file structure"}, {qint64(1) << 31, "Too many records"}};
    for (const Case &c : cases) {
        QByteArray file;
        TTlmDataFileV3Writer writer(file, QString(), SampleHeader(c.Count));
        writer.Finish();
        try {
            TTlmDataFileV3Reader reader(file);
            ADD_FAILURE() << c.Count;
        } catch (const EDataError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
    }
}

TEST(DataFileLayoutTest, CommaTextOfFieldNames)
{
    struct Case {
        QStringList Names;
        const char *Text;
    } cases[] = {
        {{"ID", "Name", "Sum"}, "ID,Name,Sum"},
        {{"ID", "Two words", "a,b", "q\"t"}, "ID,\"Two words\",\"a,b\",\"q\"\"t\""},
        {{"Имя"}, "Имя"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FieldNamesToCommaText(c.Names), QString::fromUtf8(c.Text));
        EXPECT_EQ(CommaTextToFieldNames(QString::fromUtf8(c.Text)), c.Names);
    }
    EXPECT_EQ(CommaTextToFieldNames(QStringLiteral(" A , B C")), QStringList({"A", "B", "C"}));
}

TEST(DataFileLayoutTest, AppVersions)
{
    struct Case {
        const char *Text;
        int Major, Minor;
    } cases[] = {{"8.39", 8, 39}, {"10.0", 10, 0}, {"8", 0, 0},
                 {"", 0, 0},      {"a.b", 0, 0},   {"8.39.1", 0, 0}};
    for (const Case &c : cases) {
        int major = -1, minor = -1;
        ParseAppVersion(QString::fromLatin1(c.Text), major, minor);
        EXPECT_EQ(major, c.Major) << c.Text;
        EXPECT_EQ(minor, c.Minor) << c.Text;
    }
}

// ---- the older formats, built as their writers made them

TEST(DataFileLayoutTest, ByColumnsV2Reads)
{
    const SampleColumns columns(6);
    QStringList table;
    const QByteArray names = columns.NameChunk(table);
    for (const QString &key : {QString(), QStringLiteral("DB-1")}) {
        const QByteArray file = OldFiles::ByColumnsV2(
            key, SampleHeader(6), {{columns.CountChunk(), {}}, {names, table}, {{}, {}}});
        const TTlmDataFileV2Reader reader(QByteArrayView(file).sliced(8));
        EXPECT_EQ(reader.KeyText(), key);
        EXPECT_EQ(reader.Header().RecordCount, 6);
        ASSERT_EQ(reader.BlockCount(), 3);
        QByteArray chunk;
        QStringList strings;
        TTlmDataFileV2Reader::ExtractFieldValues(reader.Block(1), chunk, strings);
        EXPECT_EQ(chunk, names);
        EXPECT_EQ(strings, table);
        TTlmDataFileV2Reader::ExtractFieldValues(reader.Block(2), chunk, strings);
        EXPECT_TRUE(chunk.isEmpty());
        EXPECT_EQ(TTlmDataFileV2Reader::ContentID(QByteArrayView(file).sliced(8)).size(), 64);

        // The deciphered rest must be used up exactly.
        const QByteArray longer = OldFiles::ByColumnsV2(
            key, SampleHeader(6), {{columns.CountChunk(), {}}, {names, table}, {{}, {}}}, "x");
        EXPECT_THROW(TTlmDataFileV2Reader(QByteArrayView(longer).sliced(8)), EDataError);
    }
}

TEST(DataFileLayoutTest, ByColumnsReads)
{
    const SampleColumns columns(4);
    QStringList table;
    const QByteArray names = columns.NameChunk(table);
    TTlmDataFileHeader h = SampleHeader(4);
    h.Fields.prepend(QStringLiteral("ID"));
    const QStringList ids{"a1", "a2", "b3", "c4"};
    for (const QString &key : {QString(), QStringLiteral("DB-1")}) {
        const QByteArray file = OldFiles::ByColumns(
            key, h, ids, {columns.CountChunk(), names, columns.DateChunk()}, table);
        const TTlmDataFileV1Reader reader(QByteArrayView(file).sliced(8));
        EXPECT_EQ(reader.Header().DataBaseID, QStringLiteral("DB-1"));
        EXPECT_EQ(reader.Header().AppVersion, QStringLiteral("8.39"));
        EXPECT_EQ(reader.Header().Fields, h.Fields);
        EXPECT_EQ(reader.IDs(), ids);
        ASSERT_EQ(reader.ColumnCount(), 3);
        EXPECT_EQ(reader.Column(1).toByteArray(), names);
        EXPECT_EQ(reader.Strings(), table);
        EXPECT_EQ(TTlmDataFileV1Reader::ContentID(QByteArrayView(file).sliced(8)).size(), 128);
    }
    // Fewer identifiers than records.
    const QByteArray bad = OldFiles::ByColumns(
        {}, h, {"a1"}, {columns.CountChunk(), names, columns.DateChunk()}, table);
    EXPECT_THROW(TTlmDataFileV1Reader(QByteArrayView(bad).sliced(8)), Exception);
}

TEST(DataFileLayoutTest, ByRowsReads)
{
    TTlmDataFileHeader h = SampleHeader(2);
    h.Fields = {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Count")};
    // Row 1: ID at text 0, Name at text 1, Count 1 byte 7; row 2: ID text 2,
    // Name repeated, a blob of 3 bytes with a 1-byte length.
    QByteArray rows;
    rows += QByteArray::fromHex("0300"
                                "0010"
                                "0000"
                                "0110"
                                "0100"
                                "0208"
                                "07");
    rows += QByteArray::fromHex("0300"
                                "0010"
                                "0200"
                                "0102"
                                "026c"
                                "03616263");
    for (const QString &key : {QString(), QStringLiteral("DB-1")}) {
        const QByteArray file = OldFiles::ByRows(key, h, 3, rows, {"id1", "Имя", "id2"});
        TTlmDataFileRowsReader reader(QByteArrayView(file).sliced(8));
        EXPECT_EQ(reader.KeyText(), key);
        EXPECT_EQ(reader.FieldCount(), 3);
        EXPECT_EQ(reader.Strings(), QStringList({"id1", "Имя", "id2"}));
        QList<TTlmDataFileRowValue> values;
        ASSERT_TRUE(reader.NextRow(values));
        ASSERT_EQ(values.size(), 3);
        EXPECT_EQ(values[2].FieldIndex, 2);
        EXPECT_EQ(values[2].Code, 8);
        EXPECT_EQ(values[2].Payload.toByteArray(), QByteArray("\x07"));
        ASSERT_TRUE(reader.NextRow(values));
        EXPECT_EQ(values[1].Code, RowValueRepeatCode);
        EXPECT_TRUE(values[1].Payload.isEmpty());
        EXPECT_EQ(values[2].Code, 108);
        EXPECT_EQ(values[2].Payload.toByteArray(), QByteArray("\x03"
                                                              "abc"));
        EXPECT_FALSE(reader.NextRow(values));
        EXPECT_EQ(TTlmDataFileRowsReader::ContentID(QByteArrayView(file).sliced(8)).size(), 128);
    }
    // A row that runs past its block.
    const QByteArray cut = OldFiles::ByRows({}, h, 3, rows.left(rows.size() - 2), {"a"});
    TTlmDataFileRowsReader reader(QByteArrayView(cut).sliced(8));
    QList<TTlmDataFileRowValue> values;
    reader.NextRow(values);
    EXPECT_THROW(reader.NextRow(values), Exception);
}

} // namespace
