/*
 * Checks how a knot tree is written to a file and read back. A written file is a four-byte marker
 * followed by a zlib stream of the UTF-8 text; plain text is also accepted when reading. The tests
 * either write with WriteTreeFile and take the bytes apart, or put bytes together with the small
 * helpers and pass them to ReadTreeFile. Broken input is compared by the exact message, so the
 * fixture sets the language first. Language and silent mode belong to the whole session, not to
 * one test, and are put back after a change.
 */
#include "../TestLog.h"
#include "TestFolder.h"
#include "base/files/cuAtomicFile.h"
#include "base/knots/cuKnot.h"
#include "base/knots/cuTreeFile.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

namespace
{

// The UTF-8 byte order mark, which comes before the text in written files, inside the compressed
// stream.
const QByteArray kBom("\xEF\xBB\xBF");

QByteArray TreeFileReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Returns nothing because ASSERT_TRUE needs a void function. The file is closed on return, so its
// bytes are all there when the test reads it.
void TreeFileWriteAll(const QString &AFileName, const QByteArray &AData)
{
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
}

// The lowest byte comes first on every machine: 1000000000 is 0x3B9ACA00 and becomes 00 CA 9A 3B.
QByteArray Marker(qint32 AValue)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(AValue, bytes.data());
    return bytes;
}

QByteArray Zlib(const QByteArray &AData)
{
    // The bound is the room for the worst case. The call replaces it with the real size, and the
    // rest is cut off.
    uLongf size = compressBound(uLong(AData.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size,
              reinterpret_cast<const Bytef *>(AData.constData()), uLong(AData.size()), 6);
    out.truncate(qsizetype(size));
    return out;
}

QByteArray Unzlib(const QByteArray &AData)
{
    // A fixed room of 1 MiB, so this helper suits only small texts.
    uLongf size = 1 << 20;
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
               reinterpret_cast<const Bytef *>(AData.constData()), uLong(AData.size()));
    out.truncate(qsizetype(size));
    return out;
}

// Messages in their Russian form for the length of a test.
class TreeFileTest : public ::testing::Test
{
protected:
    void SetUp() override { Localization().SetActiveLanguage(LANG_RUSSIAN); }
    // Runs also when a test stops early at an ASSERT, so a silent session cannot hide errors from
    // the next test.
    void TearDown() override { ApplicationSession()->SetSilent(false); }

    // The message ReadTreeFile raises for the file, or "" when it raises none.
    QString ReadError(const QString &AFileName)
    {
        TKnot knot;
        bool united = false;
        try {
            ReadTreeFile(&knot, AFileName, united);
        } catch (const EReadProtectedFile &e) {
            // Only this exception type becomes a message. Another type passes through and fails
            // the test, so an empty result means that nothing was raised.
            return e.Message();
        }
        return QString();
    }

    TestFolder Folder;
};

} // namespace

TEST_F(TreeFileTest, WrittenFileHasMarkerAndZlibStream)
{
    TKnot knot(QStringLiteral("Transaction"));
    knot.WriteStr(QStringLiteral("Name"), QStringLiteral("Номер 1"));
    knot.AddKnot(QStringLiteral("Action"))->WriteInt(QStringLiteral("Kind"), 2);
    // Taken before the writing, as the second write below empties the knot.
    const QString text = knot.AsText();
    const QString file = Folder.file(QStringLiteral("T.ts"));

    const qint64 size = WriteTreeFile(&knot, file, false);
    const QByteArray bytes = TreeFileReadAll(file);
    EXPECT_EQ(size, bytes.size());
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    EXPECT_EQ(bytes.left(4), QByteArray("\x00\xCA\x9A\x3B", 4));
    EXPECT_EQ(quint8(bytes[4]), 0x78); // zlib header
    EXPECT_EQ(Unzlib(bytes.mid(4)), kBom + text.toUtf8());
    // The mode of new files of the folder, never more than the umask allows.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The umask can be read only by setting it, hence the two calls above, the second putting the
    // old value back. With 022 the expected mode is 0666 less 022, that is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    // The file stands alone in its folder, so the writing left no temporary file behind.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), QStringList{"T.ts"});

    TKnot back;
    // Starts as the opposite of the expected value, so the read itself must have set it.
    bool united = true;
    ReadTreeFile(&back, file, united);
    EXPECT_FALSE(united);
    EXPECT_EQ(back.AsText(), text);

    // Clearing the knot as soon as its text is made.
    WriteTreeFile(&knot, file, true);
    EXPECT_TRUE(knot.IsEmpty());
    // The knot still holds the tree of the first read; equal text shows that reading replaces the
    // content and does not add to it.
    ReadTreeFile(&back, file, united);
    EXPECT_EQ(back.AsText(), text);
}

TEST_F(TreeFileTest, MarkersAndPlainFiles)
{
    // With a marker, the marker alone decides: 1000000001 gives true, and 1000000000 gives false
    // even though the text says UnitedRecords="1". In plain text the attribute decides, and a
    // missing one means true.
    struct Case {
        QByteArray Bytes;
        bool United;
    } cases[] = {
        {Marker(1000000001) + Zlib(kBom + "<r/>"), true},
        {Marker(1000000000) + Zlib(kBom + "<r UnitedRecords=\"1\"/>"), false},
        {kBom + "<r/>", true},
        {kBom + "<r UnitedRecords=\"0\"/>", false},
        {"<r UnitedRecords=\"0\"/>", false}, // no mark: the whole file is text
    };
    for (const Case &c : cases) {
        const QString file = Folder.file(QStringLiteral("f.ts"));
        TreeFileWriteAll(file, c.Bytes);
        TKnot knot;
        bool united = !c.United;
        ReadTreeFile(&knot, file, united);
        EXPECT_EQ(united, c.United) << c.Bytes.toStdString();
        EXPECT_EQ(knot.Name(), QStringLiteral("r"));
    }
}

TEST_F(TreeFileTest, UnreadableFilesNameFileAndSize)
{
    // Three bytes of mark and three of text make the 6 bytes named in the message.
    const QByteArray brokenPlain = kBom + "<r>";
    // A file without a known marker is reported by its first four bytes read as a number. It is
    // worked out here from the same bytes so that the two cannot drift apart.
    const QString headerNumber =
        QString::number(qFromLittleEndian<qint32>(brokenPlain.constData()));
    const QByteArray goodStream = Zlib(kBom + "<r><a/></r>");
    // Unparsable plain text counts as a wrong header, as does an empty file, whose number is 0.
    // Behind a valid marker, bad text, a cut stream, junk and no stream at all give the same
    // structure message.
    struct Case {
        QString Name;
        QByteArray Bytes;
        QString Expected;
    } cases[] = {
        {"plain.ts", brokenPlain,
         "Ошибка чтения plain.ts (размер файла 6 байт):\r\nНеверный заголовок файла: " +
             headerNumber},
        {"empty.ts", "",
         "Ошибка чтения empty.ts (размер файла 0 байт):\r\n"
         "Неверный заголовок файла: 0"},
        {"text.ts", Marker(1000000000) + Zlib(kBom + "<r>"),
         "Ошибка чтения text.ts (размер файла %1 байт):\r\nInvalid file structure"},
        {"cut.ts", Marker(1000000000) + goodStream.left(goodStream.size() / 2),
         "Ошибка чтения cut.ts (размер файла %1 байт):\r\nInvalid file structure"},
        {"junk.ts", Marker(1000000001) + QByteArray("not a zlib stream at all"),
         "Ошибка чтения junk.ts (размер файла %1 байт):\r\nInvalid file structure"},
        {"marker.ts", Marker(1000000000),
         "Ошибка чтения marker.ts (размер файла 4 байт):\r\nInvalid file structure"},
    };
    for (const Case &c : cases) {
        const QString file = Folder.file(c.Name);
        TreeFileWriteAll(file, c.Bytes);
        QString expected = c.Expected;
        // The size of a compressed file depends on zlib, so it is filled in from the actual bytes;
        // the other rows have theirs written out.
        if (expected.contains(QStringLiteral("%1")))
            expected = expected.arg(c.Bytes.size());
        EXPECT_EQ(ReadError(file), expected);
    }

    const QString missing = Folder.file(QStringLiteral("missing.ts"));
    // A missing file has the size -1, which tells it from an empty one with 0.
    EXPECT_EQ(ReadError(missing), "Ошибка чтения missing.ts (размер файла -1 байт):\r\n"
                                  "Файл не\u00A0найден: " +
                                      missing);

    // The message is put together in the language active at the time of reading: the same
    // plain.ts, still in the folder, now gives the English form.
    Localization().SetActiveLanguage(LANG_ENGLISH_US);
    EXPECT_EQ(ReadError(Folder.file(QStringLiteral("plain.ts"))),
              "Error read plain.ts (6 bytes):\r\nInvalid file header: " + headerNumber);
    Localization().SetActiveLanguage(LANG_RUSSIAN);
}

TEST_F(TreeFileTest, SilentSessionLogsInsteadOfRaising)
{
    TestLog log;
    const QString file = Folder.file(QStringLiteral("broken.ts"));
    // The mark and 11 characters make 14 bytes. The attribute has no quotes and r is never closed,
    // so the reading fails after a has been met.
    TreeFileWriteAll(file, kBom + "<r><a x=1/>");
    ApplicationSession()->SetSilent(true);
    TKnot knot;
    bool united = true;
    EXPECT_NO_THROW(ReadTreeFile(&knot, file, united));
    EXPECT_NE(knot.FindKnot(QStringLiteral("a")), nullptr); // what was read stays
    const QString text = log.Text();
    // Exactly one entry, so the failure is not logged a second time on its way out.
    EXPECT_EQ(text.count(QStringLiteral(";E;")), 1);
    EXPECT_TRUE(text.contains(
        QStringLiteral(";E;Ошибка чтения broken.ts (размер файла 14 байт), EReadProtectedFile: "
                       "Неверный заголовок файла: ")))
        << text.toStdString();
}

// A name with empty braces silences both kinds of failure: content that is no tree, and a file
// that is not there.
TEST_F(TreeFileTest, EmptyBraceNamesNeverRaise)
{
    const QString file = Folder.file(QStringLiteral("20240101{}.ts"));
    TreeFileWriteAll(file, "garbage");
    EXPECT_EQ(ReadError(file), QString());
    EXPECT_EQ(ReadError(Folder.file(QStringLiteral("gone{}.ts"))), QString());
}

TEST_F(TreeFileTest, LargeFilesAreLogged)
{
    TestLog log;
    const QString file = Folder.file(QStringLiteral("big.ts"));
    // The text is well formed and 2,097,162 bytes long, just over 2 MiB, so the size is what
    // brings the entry. It is logged as information, and the read goes on.
    const QByteArray bytes = kBom + "<r>" + QByteArray(0x200000, 'x') + "</r>";
    TreeFileWriteAll(file, bytes);
    TKnot knot;
    bool united = false;
    ReadTreeFile(&knot, file, united);
    EXPECT_TRUE(log.Text().contains(";I;LargeFile big.ts " + QString::number(bytes.size())));
}

TEST_F(TreeFileTest, TextsInflatedIntoOneBufferComeWholeWithinTheLimits)
{
    // Letters that barely compress, then texts far shorter and far longer
    // than the room the first left, through one buffer.
    QByteArray mixed(400000, Qt::Uninitialized);
    // A fixed seed gives the same letters on each run; the product wraps around at 32 bits, which
    // is well defined for an unsigned type.
    quint32 seed = 1;
    for (char &c : mixed)
        c = char('a' + (seed = seed * 1103515245 + 12345) % 26);
    // Ten bytes 800,000 times over: 8,000,000 bytes that compress to very little, so the packed
    // size says nothing about the room needed.
    const QByteArray repeated = QByteArray("<a b=\"c\"/>").repeated(800000);
    TTreeFileLimits limited;
    // The limit is 1,048,576 bytes and is itself allowed: a text of that length is read, one byte
    // more is refused.
    limited.MaxInflatedSize = 1 << 20;
    struct Case {
        QByteArray Text;
        TTreeFileLimits Limits;
        bool Read;
    } cases[] = {
        {mixed, {}, true},
        {kBom + "<r/>", {}, true},
        {repeated, {}, true},
        {mixed.left(3000), {}, true},
        // Never past the limit, however large the buffer has grown.
        {repeated.left(limited.MaxInflatedSize + 1), limited, false},
        {repeated.left(limited.MaxInflatedSize), limited, true},
    };
    // Declared outside the loop so that each case meets the buffer as the previous one left it.
    // The order of the cases matters: the limited ones come after the buffer has held 8,000,000
    // bytes.
    QByteArray text;
    for (const Case &c : cases) {
        const QByteArray bytes = Marker(1000000000) + Zlib(c.Text);
        bool united = true;
        const bool read =
            TryInflateTreeFileText(bytes, QStringLiteral("f.ts"), c.Limits, text, united);
        ASSERT_EQ(read, c.Read) << c.Text.size();
        if (read) {
            // Compared as a plain truth value, since EXPECT_EQ would print both texts, megabytes
            // long, on a failure.
            EXPECT_TRUE(text == c.Text) << c.Text.size();
        }
    }
}

TEST_F(TreeFileTest, FailedWriteLeavesTheOldFileWhole)
{
    TKnot knot(QStringLiteral("r"));
    knot.WriteStr(QStringLiteral("A"), QStringLiteral("new"));

    // The target is a folder: nothing in it is touched.
    const QString target = Folder.file(QStringLiteral("T.ts"));
    // A folder that is not empty cannot be replaced by a file, so the write fails at its target
    // and not at the knot.
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("T.ts")));
    TreeFileWriteAll(target + QStringLiteral("/inside"), "old");
    EXPECT_THROW(WriteTreeFile(&knot, target, false), EFileError);
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(TreeFileReadAll(target + QStringLiteral("/inside")), QByteArray("old"));
    // Only the folder itself is listed, so the failed write cleaned up whatever it had put beside
    // the target.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"T.ts"});

    // The folder does not exist: nothing is created.
    EXPECT_THROW(WriteTreeFile(&knot, Folder.file(QStringLiteral("no/T.ts")), false), EFileError);
    EXPECT_FALSE(QFileInfo::exists(Folder.file(QStringLiteral("no"))));

    // A successful write replaces the old file.
    const QString file = Folder.file(QStringLiteral("U.ts"));
    // The old content is no tree at all, so reading the new value back proves that the file was
    // replaced as a whole.
    TreeFileWriteAll(file, "old content");
    WriteTreeFile(&knot, file, false);
    TKnot back;
    bool united = true;
    ReadTreeFile(&back, file, united);
    EXPECT_EQ(back.ReadStr(QStringLiteral("A")), QStringLiteral("new"));
}

TEST_F(TreeFileTest, GrantEveryoneFileAccess)
{
    TestLog log;
    const QString file = Folder.file(QStringLiteral("p.dat"));
    TreeFileWriteAll(file, "x");
    // Narrowed to the owner first, so the wider mode checked below can only come from the call.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    GrantEveryoneFileAccess(file);
    // The mode of new files of the folder: 0666 less the umask (never more
    // than the user allows).
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

    const QString missing = Folder.file(QStringLiteral("none.dat"));
    GrantEveryoneFileAccess(missing); // retried once, then logged
    // A missing file raises nothing and ends as an error entry; 2 is the system's code for a file
    // that does not exist.
    EXPECT_TRUE(log.Text().contains(";E;SetNamedSecurityInfo " + missing + ": error 2\r\n"))
        << log.Text().toStdString();
}
