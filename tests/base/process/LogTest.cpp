/*
 * Checks the log by writing to files in a TestFolder and reading the raw bytes back. A TLog takes
 * a file name, a size limit in bytes after which it goes on in a new file, and the number of log
 * files to keep; the tests pass 0 where no limit is wanted. LogInfo, LogWarning and LogErrorEx
 * write to the major log, which is there from CreateMajor until it is deleted, and otherwise do
 * nothing.
 */
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"

#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Opened without text mode, so the byte order mark and the CR LF pairs stay visible to the checks.
QByteArray LogReadAll(const QString &name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(Log, LinesCarryBomTimeLevelAndText)
{
    TestFolder dir;
    const QString name = dir.file("20240305_140709.txt");
    {
        // The inner block closes the log before its file is read.
        TLog log(name, 0, 0);
        log.Log("LargeFile T.ts 2500000");
        log.LogWarning("careful");
        log.LogError(QStringLiteral("Open"), nullptr); // nothing without an exception
        // Line ends and blanks at the end of an exception's text are trimmed, so that one entry
        // stays one line.
        log.LogError(Exception("Ошибка\r\n"));
        const std::runtime_error other("disk full \n");
        log.LogError("Save", &other);
    }
    const QByteArray bytes = LogReadAll(name);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    ASSERT_EQ(lines.size(), 5); // four lines and the empty rest after the last CR LF
    // Date, time, level and text are separated by semicolons, as in
    // 2024.03.05;14:07:09.123;I;text.
    const QRegularExpression stamp("^\\d{4}\\.\\d\\d\\.\\d\\d;\\d\\d:\\d\\d:\\d\\d\\.\\d{3};");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(stamp.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].endsWith(";I;LargeFile T.ts 2500000"));
    EXPECT_TRUE(lines[1].endsWith(";W;careful"));
    EXPECT_TRUE(lines[2].endsWith(";E;Exception: Ошибка"));
    EXPECT_TRUE(lines[3].endsWith(";E;Save, Exception: disk full"));
    EXPECT_EQ(lines[4], QString());
}

TEST(Log, RollsOverAfterTheLineThatCrossesTheLimit)
{
    TestFolder dir;
    const QString name = dir.file("20240305_140709.txt");
    TLog log(name, 100, 0);
    // One line takes 24 bytes of date and time, 2 of level, 60 of text and 2 of line end, 88 in
    // all. With the 3 bytes of the mark the file has 91 after the first line and 179 after the
    // second, past the limit of 100.
    const QString text(60, QChar(u'x'));
    log.Log(text); // about 86 bytes: below the limit
    log.Log(text); // crosses it: still in the first file
    // The new file is there as soon as the crossing line is written, before another line arrives.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    log.Log("next");
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    // A hyphen sorts before a dot, so the later file comes first in the list. Its added time
    // starts after the 16 characters of the old name and the hyphen, and has 8 digits, an
    // underscore and 6 digits.
    EXPECT_EQ(files[0], "20240305_140709-" + files[0].mid(16, 15) + ".txt");
    EXPECT_TRUE(QRegularExpression("^20240305_140709-\\d{8}_\\d{6}\\.txt$").match(files[0]).hasMatch());
    EXPECT_EQ(LogReadAll(dir.file(files[1])).count('\n'), 2);
    const QByteArray second = LogReadAll(dir.file(files[0]));
    EXPECT_TRUE(second.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(second.endsWith(";I;next\r\n"));
}

TEST(Log, OpeningDeletesTheOldestFilesBeyondTheLimit)
{
    TestFolder dir;
    for (const char *old : {"20200101_000000.txt", "20200102_000000.txt", "20200103_000000.txt",
                            "20200104_000000.txt", "keep.dat"}) {
        QFile f(dir.file(old));
        f.open(QIODevice::WriteOnly);
    }
    // The limit of 3 includes the file being opened: four old ones and this one make 5, so the two
    // oldest go. The file with another extension is neither counted nor deleted.
    TLog log(dir.file("20240305_140709.txt"), 0, 3);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{"20200103_000000.txt", "20200104_000000.txt",
                                 "20240305_140709.txt", "keep.dat"}));
    const QString text = QString::fromUtf8(LogReadAll(dir.file("20240305_140709.txt")));
    EXPECT_TRUE(text.contains(";I;Log.DeleteOldFiles 5 3\r\n"));
    EXPECT_TRUE(text.contains(";I;Log.DeleteOldFiles.OK\r\n"));
}

TEST(Log, FreeRoutinesWriteToTheMainLogOnly)
{
    LogInfo("before"); // no main log: nothing, no error
    TestFolder dir;
    // The caller owns the major log; deleting it also sets Major() back to null.
    TLog *major = TLog::CreateMajor(dir.file("run.txt"), 0, 0);
    EXPECT_EQ(TLog::Major(), major);
    LogInfo("one");
    LogErrorEx("Two", EFileError("bad"));
    delete major;
    EXPECT_EQ(TLog::Major(), nullptr);
    LogWarning("after");
    const QString text = QString::fromUtf8(LogReadAll(dir.file("run.txt")));
    EXPECT_TRUE(text.contains(";I;one\r\n"));
    EXPECT_TRUE(text.contains(";E;Two, EFileError: bad\r\n"));
    EXPECT_FALSE(text.contains("before") || text.contains("after"));
}

// However long a text, its line keeps LogLineMaxBytes of UTF-8 at most, by
// whole characters, and says how many bytes it left out: the size limit can
// roll the log over after any line.
TEST(Log, LongTextsAreCutToALineOfTheirLimit)
{
    constexpr qsizetype limit = 64 * 1024;
    // Two code points of four bytes each that form one visible character. With 6 bytes left the
    // first would still fit, but the pair is not split: all 8 bytes are left out, with the 4 of
    // the tail.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // a thumb with a skin tone
    struct Case {
        const char *Name;
        QString Text;
        QString Kept;      // the line's text before the mark, empty: the whole text
        qsizetype LeftOut; // bytes
    } cases[] = {
        {"a short text", QStringLiteral("TL.ResposeSize 512"), {}, 0},
        {"exactly the limit", QString(limit, u'x'), {}, 0},
        {"Latin past the limit", QString(3 * limit, u'x'), QString(limit, u'x'), 2 * limit},
        {"Cyrillic of two bytes", QString(limit, u'ж'), QString(limit / 2, u'ж'), limit},
        {"an emoji across the limit", QString(limit - 6, u'x') + emoji + QStringLiteral("tail"),
         QString(limit - 6, u'x'), 8 + 4},
    };
    TestFolder dir;
    const QString name = dir.file("run.txt");
    {
        TLog log(name, 0, 0);
        for (const Case &c : cases)
            log.Log(c.Text);
    }
    const QStringList lines = QString::fromUtf8(LogReadAll(name).mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)) + 1);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.Name);
        // Skips date, time and level; the end of -1 keeps semicolons inside the text.
        const QString text = lines[i].section(u';', 3, -1);
        if (c.Kept.isEmpty()) {
            EXPECT_EQ(text, c.Text);
            continue;
        }
        // The mark comes on top of the limit, which counts the kept text alone.
        EXPECT_EQ(text, c.Kept + QStringLiteral("… (%1 bytes more)").arg(c.LeftOut));
        EXPECT_LE(c.Kept.toUtf8().size(), limit);
    }
}
