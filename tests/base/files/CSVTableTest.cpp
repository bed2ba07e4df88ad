/*
 * Checks the CSV table from both sides: text lines into records, and records back into lines and
 * files. The two helpers flatten a loaded table into plain lists, so whole results can be compared
 * at once. The reading cases form a table of input, separator and expected values; the later tests
 * build records by hand, save them and load them again, and probe short records, limits and a
 * missing file.
 */
#include "TestFolder.h"
#include "base/files/cuCSVTable.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList Values(const TCSVRecord *ARecord)
{
    QStringList result;
    for (int i = 0; i < ARecord->ValueCount(); ++i)
        result.append(ARecord->Values(i));
    return result;
}

// A limit of 0 reads all lines; a null separator asks the table to find one itself.
QList<QStringList> Read(const QStringList &ALines, QChar ASeparator, int AMax = 0)
{
    QStringList lines = ALines;
    TCSVTable table;
    table.LoadFromStrings(lines, ASeparator, AMax);
    QList<QStringList> result;
    for (auto *r = table.FirstRecord(); r; r = r->NextRecord())
        result.append(Values(r));
    return result;
}

} // namespace

TEST(CSVTable, ReadsLines)
{
    struct Case {
        const char *name;
        QStringList lines;
        QChar separator;
        QList<QStringList> expected;
    };
    // In the detection cases a candidate must split each line into equally many values. "a;b" and
    // "c" give 2 and 1 with a semicolon, so the comma is used and "a;b" stays whole. Where both
    // separators give 2 and 2, the comma wins.
    const Case cases[] = {
        {"quoted value followed by text", {"\"ab\"cd;x"}, u';', {{"ab", "cd", "x"}}},
        {"doubled quotes", {"\"a\"\"b\";c"}, u';', {{"a\"b", "c"}}},
        {"unclosed quote runs to the end", {"\"a;b"}, u';', {{"a;b"}}},
        {"separator at the end adds an empty value", {"a;b;"}, u';', {{"a", "b", ""}}},
        {"blanks are part of values", {" a ; b"}, u';', {{" a ", " b"}}},
        {"empty line is dropped", {"a", "", "b"}, u';', {{"a"}, {"b"}}},
        {"two quotes give one empty value", {"\"\""}, u';', {{""}}},
        {"quoted value over lines", {"\"x", "y\";z"}, u';', {{"x\r\ny", "z"}}},
        {"blank line inside a quoted value is kept", {"\"x", "", "y\";z"}, u';',
         {{"x\r\n\r\ny", "z"}}},
        {"\";\" and \",\" both even: \",\"", {"a;b,c", "d;e,f"}, QChar(),
         {{"a;b", "c"}, {"d;e", "f"}}},
        {"quote after \";\" decides without trials", {"a,b;\"c,d\"", "x,y,z"}, QChar(),
         {{"a,b", "c,d"}, {"x,y,z"}}},
        {"tab detected", {"a\tb", "c\td"}, QChar(), {{"a", "b"}, {"c", "d"}}},
        {"uneven candidates fall back to \",\"", {"a;b", "c"}, QChar(), {{"a;b"}, {"c"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Read(c.lines, c.separator), c.expected) << c.name;
}

TEST(CSVTable, WritesWhatReadsBack)
{
    TCSVTable table;
    auto *r = table.Add();
    // Only the separator, the quote and the line break call for quotes; blanks do not. The last,
    // empty value shows up as nothing but the closing separator.
    for (const char *v : {"plain", " blank ", "semi;colon", "quo\"te", "two\r\nlines", ""})
        r->AddValue(QString::fromUtf8(v));
    // A lone empty value is written as two quotes to tell it from the record without values added
    // next, which becomes an empty line.
    table.Add()->AddValue(QString());
    table.Add();

    QStringList lines;
    table.SaveToStrings(lines, u';');
    EXPECT_EQ(lines[0],
              "plain; blank ;\"semi;colon\";\"quo\"\"te\";\"two\r\nlines\";");
    EXPECT_EQ(lines[1], "\"\"");
    EXPECT_EQ(lines[2], "");

    // Saved to a file and read back: the record with no values (an empty line)
    // is gone, the lone empty value stays.
    TestFolder folder;
    const QString file = folder.file("t.csv");
    table.SaveToFile(file, u';', QStringConverter::Utf8);
    TCSVTable back;
    back.LoadFromFile(file, u';');
    // Three records were saved and two return. The assertion also guards the record pointers used
    // below.
    ASSERT_EQ(back.RecordCount(), 2);
    EXPECT_EQ(Values(back.FirstRecord()), Values(table.FirstRecord()));
    EXPECT_EQ(Values(back.LastRecord()), QStringList({""}));
}

TEST(CSVTable, FileEncodings)
{
    TestFolder folder;
    const QString file = folder.file("e.csv");
    const QString name = QString::fromUtf8("Ёлкин;Пётр");
    // Loading is told neither encoding nor separator, so both must be found from the file's
    // content.
    for (auto enc : {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::System}) {
        TCSVTable table;
        auto *r = table.Add();
        r->SetAsText(u';', name);
        table.SaveToFile(file, u';', enc);
        TCSVTable back;
        back.LoadFromFile(file, QChar());
        ASSERT_EQ(back.RecordCount(), 1) << enc;
        EXPECT_EQ(back.FirstRecord()->AsText(u';'), name) << enc;
    }
    // UTF-8 without a mark is read as UTF-8.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name.toUtf8());
    f.close();
    TCSVTable plain;
    plain.LoadFromFile(file, u';');
    EXPECT_EQ(plain.FirstRecord()->Values(1), QString::fromUtf8("Пётр"));
}

TEST(CSVTable, ValuesAndLimits)
{
    TCSVTable table;
    auto *r = table.Add();
    r->AddValue("a");
    r->AddValue("b");
    // Reading past the end gives an empty value and leaves the count at 2, whereas writing at
    // index 5 extends the record to 6 values, with 2 to 4 empty.
    EXPECT_EQ(r->Values(5), QString());
    EXPECT_EQ(r->ValueCount(), 2);
    r->SetValues(5, "f");
    EXPECT_EQ(r->ValueCount(), 6);
    EXPECT_EQ(table.FieldCount(), 6);
    // Column 3 was only filled in by the extension, so it counts as empty; column 5 holds the
    // value written.
    EXPECT_TRUE(table.IsEmptyColumn(3));
    EXPECT_FALSE(table.IsEmptyColumn(5));

    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(QString::number(i));
    EXPECT_EQ(Read(ten, u';', 3).size(), 3);

    TCSVRecord empty;
    EXPECT_TRUE(empty.IsEmpty());
    // A record is empty by its content, not its count: one blank value does not change the answer.
    empty.AddValue(QString());
    EXPECT_TRUE(empty.IsEmpty());
    TestFolder folder;
    EXPECT_ANY_THROW(table.LoadFromFile(folder.file("missing.csv"), u';'));
}
