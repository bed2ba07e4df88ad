/*
 * Checks TIniFile against the exact bytes on disk: lookup, typed values, encodings, line ends,
 * delayed saving, long values and files it refuses to use. The helpers write raw bytes, a TIniFile
 * loads them, and the test compares both what the object answers and what the file then holds.
 * Outside BeginUpdate and EndUpdate a change reaches an accepted file at once, so a second
 * TIniFile on the same name shows what was really saved and not what the first keeps in memory.
 */
#include "TestFolder.h"
#include "base/files/cuIniFile.h"
#include "base/values/cuFormatSettings.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Opened without text mode, so line ends come back as they are in the file. The text is decoded as
// UTF-8, which suits only tests that write such files.
QString IniFileReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Raw bytes for comparisons where decoding would hide a difference. A file that cannot be opened
// gives an empty array.
QByteArray IniFileBytes(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so one name can serve many cases in turn. The destructor closes the file
// before a TIniFile opens it.
void IniFileWriteAll(const QString &AFileName, const QByteArray &AData)
{
    QFile file(AFileName);
    file.open(QIODevice::WriteOnly);
    file.write(AData);
}

} // namespace

TEST(IniFile, KeepsValuesRawAndTheFileAsItWas)
{
    TestFolder folder;
    const QString name = folder.file("Tellomar.ini");
    IniFileWriteAll(name, "\xEF\xBB\xBF; comment\r\n[Settings]\r\nMachines=A1F, B2C ,\"x\"\r\n"
                   "  Quoted = \"C:\\My Folder\" \r\nEmpty=\r\n\r\n[Other]\r\nKey=1\r\n");
    TIniFile ini(name);
    // Sections and keys are found without regard to case. Quotes inside a value stay, but a pair
    // around the whole value is taken off, together with the blanks outside it, and a backslash is
    // an ordinary character.
    EXPECT_EQ(ini.ReadString("settings", "MACHINES", "-"), "A1F, B2C ,\"x\"");
    EXPECT_EQ(ini.ReadString("Settings", "Quoted", "-"), "C:\\My Folder");
    // A key with nothing after the equals sign exists and reads as empty; the default is for keys
    // or sections that are absent.
    EXPECT_EQ(ini.ReadString("Settings", "Empty", "-"), "");
    EXPECT_EQ(ini.ReadString("Settings", "Missing", "-"), "-");
    EXPECT_EQ(ini.ReadString("Missing", "Key", "-"), "-");
    EXPECT_TRUE(ini.ValueExists("Settings", "Empty"));
    QStringList keys;
    ini.ReadSection("Settings", keys);
    EXPECT_EQ(keys, QStringList({"Machines", "Quoted", "Empty"}));

    ini.WriteString("Settings", "New", "a,b;c=\"d\"");
    // The key is found in spite of its case and its line is replaced in place, taking the caller's
    // spelling: Machines becomes machines. The section header keeps its own spelling.
    ini.WriteString("settings", "machines", "A1F");
    // A line break inside a value would start a new line of the file, so it is written as a space.
    ini.WriteString("Third", "K", "line1\nline2");
    // The mark and the line ends stay; new lines take the file's line end.
    EXPECT_EQ(IniFileBytes(name),
              "\xEF\xBB\xBF; comment\r\n[Settings]\r\nmachines=A1F\r\n  Quoted = \"C:\\My Folder\" \r\n"
              "Empty=\r\nNew=a,b;c=\"d\"\r\n\r\n[Other]\r\nKey=1\r\n[Third]\r\nK=line1 line2\r\n");
    TIniFile again(name);
    EXPECT_EQ(again.ReadString("Settings", "New", ""), "a,b;c=\"d\"");

    // Erasing has to remove the header along with the keys, or the section would still be listed
    // below.
    again.EraseSection("Other");
    again.DeleteKey("Settings", "Quoted");
    QStringList sections;
    again.ReadSections(sections);
    EXPECT_EQ(sections, QStringList({"Settings", "Third"}));
    EXPECT_FALSE(TIniFile(name).ValueExists("Settings", "Quoted"));
}

// Bytes the file holds in another encoding (a section written by another
// program in Windows-1251) are written back as they were, not as U+FFFD.
TEST(IniFile, KeepsBytesItCannotRead)
{
    TestFolder folder;
    const QString name = folder.file("Tellomar.ini");
    const QByteArray foreign = "[\xCF\xF0\xEE\xF7\xE5\xE5]\r\nKey=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n";
    IniFileWriteAll(name, "[Settings]\r\nA=1\r\n" + foreign);
    TIniFile ini(name);
    // Saving rewrites the file around one changed value, so the foreign section passes through the
    // object and has to come out byte for byte.
    ini.WriteString("Settings", "A", "2");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[Settings]\r\nA=2\r\n") + foreign);
}

// UTF-16 files with their byte-order mark, and lines ended by a CR alone.
TEST(IniFile, ReadsUtf16AndCarriageReturnLines)
{
    TestFolder folder;
    const QString name = folder.file("Tellomar.ini");
    const QString text = QStringLiteral("[Settings]\r\nName=Гостиница\r\nMode=3\r\n");
    // The little-endian mark, after which each character is appended low byte first. Windows-1251
    // or UTF-8 reading of these bytes would not find the section.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    IniFileWriteAll(name, utf16);
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("Settings", "Name", "-"), QStringLiteral("Гостиница"));
    EXPECT_EQ(ini.ReadInteger("Settings", "Mode", 0), 3);

    IniFileWriteAll(name, "[Settings]\rA=1\rB=2\r");
    TIniFile mac(name);
    EXPECT_EQ(mac.ReadString("Settings", "A", "-"), "1");
    EXPECT_EQ(mac.ReadString("Settings", "B", "-"), "2");
}

TEST(IniFile, TypedValues)
{
    TestFolder folder;
    // The integers cover both hexadecimal forms: $1F is 16 + 15 = 31 and 0x10 is 16. The fractions
    // use a point in one value and a comma in the other, and both must be read.
    IniFileWriteAll(folder.file("a.ini"), "[S]\nI=-42\nH=$1F\nX=0x10\nBad=12a\nB=5\nF=0.25\nG=1,5E-5\n"
                                   "T=true\n");
    TIniFile ini(folder.file("a.ini"));
    struct IntCase {
        const char *key;
        int value;
    };
    // The whole text has to be a number: 12a gives the default 7 and not 12, the same as a key
    // that is absent.
    for (const IntCase &c : {IntCase{"I", -42}, IntCase{"H", 31}, IntCase{"X", 16},
                             IntCase{"Bad", 7}, IntCase{"None", 7}})
        EXPECT_EQ(ini.ReadInteger("S", c.key, 7), c.value) << c.key;
    // Any number other than zero can stand for true here: the value is 5, not 1.
    EXPECT_TRUE(ini.ReadBool("S", "B", false));
    EXPECT_TRUE(ini.ReadBool("S", "T", true)); // not a number: the default
    EXPECT_FALSE(ini.ReadBool("S", "T", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "F", 0), 0.25);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "G", 0), 1.5e-5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Bad", 3), 3);

    ini.WriteFloat("S", "W", -0.125);
    ini.WriteBool("S", "WB", true);
    // The fraction is written with a comma, and a fresh object reads it back as the same number.
    EXPECT_EQ(ini.ReadString("S", "W", ""), "-0,125");
    EXPECT_EQ(ini.ReadString("S", "WB", ""), "1");
    EXPECT_DOUBLE_EQ(TIniFile(folder.file("a.ini")).ReadFloat("S", "W", 0), -0.125);
}

TEST(IniFile, UpdatesAreWrittenOnceAtTheEnd)
{
    TestFolder folder;
    const QString name = folder.file("b.ini");
    // Opening a name that does not exist is no error and creates nothing, which the check before
    // EndUpdate depends on.
    TIniFile ini(name);
    ini.BeginUpdate();
    ini.WriteInteger("S", "A", 1);
    ini.WriteInteger("S", "B", 2);
    EXPECT_FALSE(QFile::exists(name));
    ini.EndUpdate();
    // Both keys appear under one header in the order written. A new file gets plain LF line ends.
    EXPECT_EQ(IniFileReadAll(name), "[S]\nA=1\nB=2\n");
}

TEST(IniFile, LongValuesAreSplitOverNumberedKeys)
{
    TestFolder folder;
    TIniFile ini(folder.file("c.ini"));
    // These stand for the tail of an earlier, longer value. If they stayed, they could be read as
    // a continuation of the new one.
    ini.WriteString("S", "K4", "left over");
    ini.WriteString("S", "K5", "left over");
    QString value;
    for (int i = 0; i < 4500; ++i)
        value += QChar(u'a' + i % 26);
    // The 4500 characters are cut into pieces of 2000, 2000 and 500. The first is stored under K
    // itself and numbering starts with K2, so the first stale key is K4.
    WriteLongIniString(ini, "S", "K", value);
    EXPECT_EQ(ini.ReadString("S", "K", "").size(), 2000);
    EXPECT_EQ(ini.ReadString("S", "K2", "").size(), 2000);
    EXPECT_EQ(ini.ReadString("S", "K3", "").size(), 500);
    EXPECT_FALSE(ini.ValueExists("S", "K4"));
    EXPECT_FALSE(ini.ValueExists("S", "K5"));
    EXPECT_EQ(ReadLongIniString(TIniFile(folder.file("c.ini")), "S", "K", ""), value);

    WriteLongIniString(ini, "S", "K", "short");
    EXPECT_EQ(ReadLongIniString(ini, "S", "K", ""), "short");
    EXPECT_FALSE(ini.ValueExists("S", "K2"));

    // An empty value clears the key and its continuation keys.
    WriteLongIniString(ini, "S", "K", value);
    WriteLongIniString(ini, "S", "K", "");
    // The default comes back, so the key itself is gone; a key left with an empty value would have
    // read as empty.
    EXPECT_EQ(ReadLongIniString(ini, "S", "K", "default"), "default");
    EXPECT_FALSE(ini.ValueExists("S", "K2"));
    EXPECT_FALSE(ini.ValueExists("S", "K3"));
}

namespace {

// Works on single UTF-16 units and not through a text encoder, so a lone surrogate gets into the
// file unchanged. The mark and the byte order both follow ALittle.
QByteArray IniFileUtf16(const QString &AText, bool ALittle)
{
    QByteArray bytes = ALittle ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : AText) {
        const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
        bytes.append(ALittle ? low : high);
        bytes.append(ALittle ? high : low);
    }
    return bytes;
}

// Every key of every section with its value.
QStringList IniFileAllValues(const TIniFile &AIni)
{
    // The result has the form "section/key=value" in the order of the file, so two lists are equal
    // only if names, values and order all agree.
    QStringList sections, all;
    AIni.ReadSections(sections);
    for (const QString &section : sections) {
        QStringList values;
        AIni.ReadSectionValues(section, values);
        for (const QString &value : values)
            all << section + u'/' + value;
    }
    return all;
}

} // namespace

// A file is written back in the encoding it was read in: a key written and
// taken away again leaves the very bytes the file had, and a value written
// changes that value only. A UTF-8 mark followed by the bytes FF FE once
// lost its mark and then read as UTF-16, losing every setting.
TEST(IniFile, RoundTripChangesOnlyTheValuesWritten)
{
    struct Case {
        const char *Name;
        QByteArray Bytes;
    };
    // Each case has a detail that decoding and encoding again could lose: a second mark after the
    // first, mixed line ends, no last line end, bytes that are not UTF-8, half of a surrogate
    // pair, an odd byte at the end, or no content at all.
    const Case cases[] = {
        {"UTF-8 mark then FF FE", QByteArray("\xEF\xBB\xBF\xFF\xFE; x\r\n[Settings]\r\nA=1\r\n")},
        {"UTF-8 mark then FE FF", QByteArray("\xEF\xBB\xBF\xFE\xFF\r\n[Settings]\nA=1")},
        {"UTF-8, no last line end", QByteArray("[Settings]\nA=1\r\nB=\xD0\xAF")},
        {"CR alone, Windows-1251", QByteArray("[Settings]\rA=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\r")},
        {"empty", QByteArray()},
        {"UTF-16 LE", IniFileUtf16(QStringLiteral("[Settings]\r\nA=Гостиница\r\n"), true)},
        {"UTF-16 BE, no last line end",
         IniFileUtf16(QStringLiteral("; x\n[Settings]\nA=1\nB=Ёлка"), false)},
        {"UTF-16 LE, lone surrogate and odd byte",
         IniFileUtf16(QStringLiteral("[Settings]\nA=") + QChar(0xD800) + QStringLiteral("\n"),
                      true) +
             "\x41"},
        {"mark only", QByteArray("\xEF\xBB\xBF")},
    };
    TestFolder folder;
    const QString name = folder.file("Tellomar.ini");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        IniFileWriteAll(name, c.Bytes);
        QStringList before;
        {
            TIniFile ini(name);
            before = IniFileAllValues(ini);
            // No case contains this section. Where the last line has no line end, one is needed
            // before the new header, and erasing the section has to take that away as well.
            ini.WriteString("Zz", "New", "значение");
            // Read through a second object, so the Cyrillic text must have survived in the file's
            // own encoding.
            EXPECT_EQ(TIniFile(name).ReadString("Zz", "New", "-"), "значение");
            ini.EraseSection("Zz");
            EXPECT_EQ(IniFileBytes(name), c.Bytes);
        }
        TIniFile ini(name);
        EXPECT_EQ(IniFileAllValues(ini), before);
        ini.WriteString("Settings", "A", "2");
        ini.WriteString("Settings", "C", "Ёж");
        QStringList expected = before;
        bool replaced = false;
        for (QString &value : expected)
            if (value.startsWith("Settings/A=")) {
                value = "Settings/A=2";
                replaced = true;
            }
        // The empty file and the one with a mark alone have no A, so there the write adds the key.
        if (!replaced)
            expected << "Settings/A=2";
        // The new key follows the section's last key.
        qsizetype at = expected.size();
        // Finds the place after the last key of the section. With A and B present the index
        // becomes 2, so C is expected third.
        for (qsizetype i = 0; i < expected.size(); ++i)
            if (expected[i].startsWith("Settings/"))
                at = i + 1;
        expected.insert(at, "Settings/C=Ёж");
        EXPECT_EQ(IniFileAllValues(TIniFile(name)), expected);
        // The mark stays as it was.
        EXPECT_TRUE(IniFileBytes(name).startsWith(c.Bytes.left(2)));
    }
}

// Planted in place of the settings file, a pipe or a device is neither
// waited for nor read without end: the settings read as empty.
TEST(IniFile, PipesAndDevicesReadAsEmpty)
{
    TestFolder folder;
    const QString pipe = folder.file("pipe.ini");
    // Nothing opens the pipe for writing, so an ordinary blocking open would hang the test here
    // and not fail it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(TIniFile(pipe).SectionExists("Settings"));
    const QString zero = folder.file("zero.ini");
    // Reading /dev/zero brings no end of file, so a read until the end would go on until memory
    // ran out.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    EXPECT_FALSE(TIniFile(zero).SectionExists("Settings"));
}

// A settings file that is refused (a link, a file beyond the limit) is left
// as it is: what the program writes stays in memory, and it says why.
TEST(IniFile, ARefusedFileIsNeverWritten)
{
    TestFolder folder;
    const QString real = folder.file("real.ini");
    IniFileWriteAll(real, "[Settings]\nMachineUniqueID=1A2\n");
    const QString link = folder.file("Tellomar.ini");
    ASSERT_TRUE(QFile::link(real, link));
    const QString big = folder.file("big.ini");
    // The file starts with valid settings followed by 17 MiB of semicolons, so its size is the
    // only ground for refusing it.
    IniFileWriteAll(big, "[Settings]\nMachineUniqueID=1A2\n" + QByteArray(17 << 20, ';'));
    for (const QString &name : {link, big}) {
        const QByteArray before = IniFileBytes(name);
        {
            TIniFile ini(name);
            EXPECT_FALSE(ini.Refused().isEmpty()) << name.toStdString();
            // Nothing is loaded from a refused file, not even the part that could be read. Later
            // writes are still visible through the same object.
            EXPECT_EQ(ini.ReadString("Settings", "MachineUniqueID", "none"), "none");
            ini.WriteString("Settings", "MachineUniqueID", "FFF");
            EXPECT_EQ(ini.ReadString("Settings", "MachineUniqueID", {}), "FFF");
            ini.UpdateFile();
        }
        // Compared after the object is gone, so a write from UpdateFile or from the destructor
        // would show. For the link the bytes are those of its target.
        EXPECT_EQ(IniFileBytes(name), before) << name.toStdString();
    }
    // Saving by replacing the file would have turned the link into an ordinary file. The target
    // opened by its own name is accepted, and so is a name with no file yet, since that one may be
    // created.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(TIniFile(real).Refused().isEmpty());
    EXPECT_TRUE(TIniFile(folder.file("missing.ini")).Refused().isEmpty());
}
