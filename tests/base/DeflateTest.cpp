#include "base/cuDeflate.h"

#include <random>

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

// Streams of every level, stored ones included, are zlib streams that zlib
// and our reader take back to the content; a level given with the call
// leaves the program's level alone.
TEST(DeflateTest, EveryLevelMakesStreamsZlibReads)
{
    std::mt19937 random(7);
    QByteArray noise(70000, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random());
    const QByteArray contents[] = {
        QByteArray("a"),
        QByteArray("Поздний заезд, нужна детская кроватка").repeated(3000),
        noise,
    };
    const int program = ZlibDeflateLevel();
    for (int level : {0, 1, 2, 6, 12}) {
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
}

} // namespace
