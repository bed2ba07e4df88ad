#include "base/files/cuDeflate.h"

#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{

// zlib's own reading of a stream.
QByteArray ZlibUncompressed(const QByteArray &AStream, qsizetype ASize)
{
    QByteArray out(qMax(ASize, qsizetype(1)), Qt::Uninitialized);
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                   reinterpret_cast<const Bytef *>(AStream.constData()),
                   uLong(AStream.size())) != Z_OK)
        return QByteArray("(refused)");
    out.truncate(qsizetype(size));
    return out;
}

// Streams of every level, stored ones and igzip's included, are zlib
// streams that zlib and our reader take back to the content; a level given
// with the call leaves the program's level alone.
TEST(DeflateTest, EveryLevelMakesStreamsZlibReads)
{
    std::mt19937 random(7);
    QByteArray noise(70000, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random());
    QByteArray runs;
    for (int i = 0; i < 200000; ++i)
        runs.append(char(random() % 7 == 0 ? random() : 0));
    const QByteArray contents[] = {
        QByteArray("a"),
        QByteArray("Поздний заезд, нужна детская кроватка").repeated(3000),
        noise,
        // Noise longer than igzip's stored blocks and its history, text
        // after it, and sparse bytes.
        noise.repeated(3) + QByteArray("Поздний заезд").repeated(9000),
        runs,
    };
    const int program = ZlibDeflateLevel();
    for (int level : {ZlibFastDeflateLevel, 0, 1, 2, 6, 12}) {
        for (const QByteArray &content : contents) {
            SCOPED_TRACE(testing::Message() << level << ' ' << content.size());
            const QByteArray stream = ZlibDeflate(content, level);
            ASSERT_FALSE(stream.isEmpty());
            EXPECT_LE(stream.size(), ZlibDeflateBound(content.size(), level));
            EXPECT_EQ(ZlibUncompressed(stream, content.size()), content);
            QByteArray back;
            ASSERT_TRUE(ZlibInflate(stream, content.size(), back));
            EXPECT_EQ(back, content);
            if (level == 0) {
                EXPECT_GT(stream.size(), content.size());
            }
        }
        EXPECT_TRUE(ZlibDeflate(QByteArray(), level).isEmpty());
    }
    EXPECT_EQ(ZlibDeflateLevel(), program);
    EXPECT_LT(ZlibDeflate(contents[1], 1).size(), contents[1].size() / 10);
    EXPECT_LT(ZlibDeflate(contents[1], ZlibFastDeflateLevel).size(), contents[1].size() / 10);
    EXPECT_LT(ZlibDeflate(runs, ZlibFastDeflateLevel).size(), runs.size() / 3);
}

// A stored stream made where its content lies has the bytes level 0 makes
// of it, whatever its size around the stored blocks' 65,535 bytes and
// however far up it starts.
TEST(DeflateTest, AStoredStreamMadeInPlaceIsLevelZerosStream)
{
    std::mt19937 random(11);
    for (const qsizetype size : {1, 2, 1000, 65534, 65535, 65536, 131070, 131071, 200000}) {
        QByteArray content(size, Qt::Uninitialized);
        for (char &c : content)
            c = char(random());
        const QByteArray expected = ZlibDeflate(content, 0);
        ASSERT_EQ(ZlibStoredSize(size), expected.size()) << size;
        for (const qsizetype offset : {0, 1, 27}) {
            SCOPED_TRACE(testing::Message() << size << ' ' << offset);
            QByteArray room = content + QByteArray(offset + ZlibStoredSize(size) - size, '#');
            EXPECT_EQ(ZlibStoreInPlace(room.data(), size, offset), expected.size());
            EXPECT_TRUE(room.sliced(offset) == expected);
        }
    }
}

// The stored stream made as its content comes in pieces of any size is
// the one made where the content lies; content short of its size or past it
// gives no trailer.
TEST(DeflateTest, AStoredStreamMadeInPiecesIsTheStreamMadeInPlace)
{
    std::mt19937 random(12);
    for (const qsizetype size : {1, 1000, 65535, 65536, 131070, 200000}) {
        QByteArray content(size, Qt::Uninitialized);
        for (char &c : content)
            c = char(random());
        const QByteArray expected = ZlibDeflate(content, 0);
        for (const qsizetype piece : {1, 7, 65535, 65536, 100000, 300000}) {
            if (piece == 1 && size > 1000)
                continue;
            SCOPED_TRACE(testing::Message() << size << ' ' << piece);
            QByteArray made;
            TZlibStoredStream stream(size, [&made](QByteArrayView ABytes) { made.append(ABytes); });
            for (qsizetype at = 0; at < size; at += piece)
                stream.Add(QByteArrayView(content).sliced(at, qMin(piece, size - at)));
            EXPECT_TRUE(stream.Fits());
            EXPECT_TRUE(stream.Finish());
            EXPECT_TRUE(made == expected);
        }
        QByteArray made;
        TZlibStoredStream shorter(size, [&made](QByteArrayView ABytes) { made.append(ABytes); });
        shorter.Add(QByteArrayView(content).first(size - 1));
        EXPECT_FALSE(shorter.Finish());
        TZlibStoredStream longer(size, [](QByteArrayView) {});
        longer.Add(content);
        longer.Add(QByteArrayView("x", 1));
        EXPECT_FALSE(longer.Fits());
        EXPECT_FALSE(longer.Finish());
    }
}

// igzip's stream of content it cannot shrink fits the bound exactly given,
// and with less room the call fails rather than writing past it.
TEST(DeflateTest, FastLevelKeepsToTheRoomGiven)
{
    std::mt19937 random(8);
    for (qsizetype size : {1, 100, 65535, 65536, 300000}) {
        SCOPED_TRACE(size);
        QByteArray noise(size, Qt::Uninitialized);
        for (char &c : noise)
            c = char(random());
        const qsizetype bound = ZlibDeflateBound(size, ZlibFastDeflateLevel);
        QByteArray out(bound + 16, '\x5a');
        const qsizetype made = ZlibDeflateInto(noise, out.data(), bound, ZlibFastDeflateLevel);
        ASSERT_GT(made, 0);
        EXPECT_EQ(ZlibUncompressed(out.first(made), size), noise);
        EXPECT_EQ(out.sliced(bound), QByteArray(16, '\x5a'));
        const qsizetype tight = size / 2;
        QByteArray small(tight + 16, '\x5a');
        EXPECT_EQ(ZlibDeflateInto(noise, small.data(), tight, ZlibFastDeflateLevel), 0);
        EXPECT_EQ(small.sliced(tight), QByteArray(16, '\x5a'));
    }
}

// Equal content gives equal bytes at the fast level whichever thread makes
// them: short texts whose third to sixth bytes come again later, so that
// each stream depends on the match found against the third byte, made on
// several threads at once, each with its own igzip stream.
TEST(DeflateTest, FastLevelGivesEqualBytesOnEveryThread)
{
    std::mt19937 random(9);
    QList<QByteArray> contents;
    for (int i = 0; i < 256; ++i) {
        QByteArray word(4, Qt::Uninitialized);
        for (char &c : word)
            c = char(random());
        contents.append("Nr" + word + "Gast " + word + word + QByteArray::number(i) + "Gast");
    }
    auto makeAll = [&contents] {
        QList<QByteArray> streams;
        for (const QByteArray &content : contents)
            streams.append(ZlibDeflate(content, ZlibFastDeflateLevel));
        return streams;
    };
    std::vector<QList<QByteArray>> made(8);
    std::vector<std::thread> threads;
    for (QList<QByteArray> &streams : made)
        threads.emplace_back([&streams, &makeAll] { streams = makeAll(); });
    for (std::thread &thread : threads)
        thread.join();
    const QList<QByteArray> here = makeAll();
    for (const QList<QByteArray> &streams : made)
        for (qsizetype i = 0; i < contents.size(); ++i)
            ASSERT_EQ(streams[i], here[i]) << i;
}

} // namespace
