/*
 * Follows a transaction from memory to disk and back: the char names it gathers, the actions in
 * its tree, the file name built from them and the files written and loaded. The first tests check
 * the name rules and the tree alone, the middle ones save and load single files, and the last use
 * SaveTransactionFiles, which picks a free name and writes the copies. Those last tests replace
 * the machine clock and machine ID, which are shared by the whole process, so their fixture sets
 * both up and puts them back.
 */
#include "engine/storage/unTlmTransaction.h"

#include "TestFolder.h"
#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuSystemUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>

namespace
{

TEST(TlmTransactionTest, CharNamesAreMatchedByTheirRules)
{
    // A letter followed by a digit is a name of its own, so "A1" does not contain "A", but the
    // search goes on and finds the last letter of "A1A". Only one digit belongs to a name, as
    // "C45" contains "C4". "L" is also found in "" and in "O", where it is not written, while "A"
    // is not found in "".
    const struct {
        const char16_t *names;
        const char16_t *name;
        bool contained;
    } cases[] = {
        {u"AB", u"A", true},    {u"BA", u"A", true},    {u"A1", u"A", false},
        {u"A12B", u"A", false}, {u"A1A", u"A", true},   {u"XA1Y", u"A1", true},
        {u"A", u"A1", false},   {u"", u"L", true},      {u"O", u"L", true},
        {u"", u"A", false},     {u"W4C4", u"C4", true}, {u"W4C", u"C", true},
        {u"W4C", u"W", false},  {u"OL", u"L", true},    {u"C45", u"C4", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ContainsCharName(QString::fromUtf16(c.names), QString::fromUtf16(c.name)),
                  c.contained)
            << QString::fromUtf16(c.names).toStdString() << " / "
            << QString::fromUtf16(c.name).toStdString();
}

TEST(TlmTransactionTest, CharNamesAreRecordedOnceInOrderOfFirstUse)
{
    // A name is left out only if that very name is already there: after "A1" a plain "A" is still
    // added, giving "A1A". The five names of the fifth case shrink to "OO1Y".
    const struct {
        QStringList added;
        const char16_t *expected;
    } cases[] = {
        {{"A", "A1"}, u"AA1"},
        {{"A1", "A"}, u"A1A"},
        {{"O", "L"}, u"OL"},
        {{"L", "L", "O"}, u"LO"},
        {{"O", "O1", "O", "O1", "Y"}, u"OO1Y"},
        {{"C4", "C4", "C"}, u"C4C"},
    };
    for (const auto &c : cases) {
        TTlmTransaction transaction;
        for (const QString &name : c.added)
            transaction.AddTableCharNameUsed(name);
        EXPECT_EQ(transaction.CharNames(), QString::fromUtf16(c.expected))
            << c.added.join(',').toStdString();
    }
}

TEST(TlmTransactionTest, BracedTextAndWhichFilesConcernATable)
{
    // Empty braces count as found with an empty text, which differs from having no braces. A
    // closing brace before the opening one does not make a pair, and of two pairs the first is
    // taken.
    const struct {
        const char16_t *text;
        bool found;
        const char16_t *braced;
    } cases[] = {
        {u"20261210_154512345{OL}A1F.ts", true, u"OL"},
        {u"20261210_154512345{}A1F.ts", true, u""},
        {u"20261210_154512345A1F.ts", false, u""},
        {u"a}b{c", false, u""},
        {u"a{b", false, u""},
        {u"{A}{B}", true, u"A"},
    };
    for (const auto &c : cases) {
        // Starts with a leftover text to show that the result is overwritten even when nothing is
        // found.
        QString braced = QStringLiteral("stale");
        EXPECT_EQ(ExtractBracedText(QString::fromUtf16(c.text), braced), c.found);
        EXPECT_EQ(braced, QString::fromUtf16(c.braced));
    }
    // A name without braces says nothing about its tables, so it is taken to concern the one asked
    // for. With braces the char name rules decide: "O1" does not stand for "O", and empty braces
    // still match "L".
    EXPECT_TRUE(TransactionFileConcernsCharName("20261210_154512345A1F.ts", "O"));
    EXPECT_TRUE(TransactionFileConcernsCharName("20261210_154512345{O1}A1F.ts", "O1"));
    EXPECT_FALSE(TransactionFileConcernsCharName("20261210_154512345{O1}A1F.ts", "O"));
    EXPECT_TRUE(TransactionFileConcernsCharName("20261210_154512345{}A1F.ts", "L"));
}

TEST(TlmTransactionTest, FileNameIsMadeFromGMTTimeCharNamesAndMachine)
{
    // The parts have fixed widths: 15:45:12.345 becomes 154512345, and 3:04:05.006 in the second
    // check becomes 030405006. Thanks to the zeros, names sort as text in order of time.
    const TDateTime gmt = EncodeDate(2026, 12, 10) + EncodeTime(15, 45, 12, 345);
    EXPECT_EQ(FormatTransactionFileName(gmt, "OL", "A1F"), "20261210_154512345{OL}A1F.ts");
    EXPECT_EQ(FormatTransactionFileName(EncodeDate(2024, 1, 2) + EncodeTime(3, 4, 5, 6), "", "X"),
              "20240102_030405006{}X.ts");
}

TEST(TlmTransactionTest, NewTransactionWritesItsRootAndActionsInOrder)
{
    TTlmTransaction transaction("DB1", TransactionAppName, TransactionAppVersion);
    EXPECT_EQ(transaction.TransactionID().size(), 22);
    EXPECT_FALSE(transaction.HasActions());
    // The returned knot is part of the transaction's tree, so fields written to it afterwards are
    // saved with the action.
    TKnot *add = transaction.WriteActionAdd("Orders", "R1");
    add->WriteStr("Name", "First");
    transaction.WriteActionEdit("Orders", "R1");
    transaction.WriteActionDelete("Clients", "R2");
    EXPECT_TRUE(transaction.HasActions());

    TKnot *root = transaction.Data();
    EXPECT_EQ(root->Name(), "Transaction");
    QStringList params;
    for (TKnotParam *p = root->FirstParam(); p; p = p->Next())
        params << p->Name() + '=' + p->StringValue();
    // The order of the parameters is checked as well as their values. Name and version are spelled
    // out here, so a change of the constants has to be repeated in this list.
    EXPECT_EQ(params, QStringList({"DataBaseID=DB1", "AppName=Tellomar", "AppVersion=8.39",
                                   "ID=" + transaction.TransactionID()}));
    QStringList actions;
    for (TKnot *k = root->FirstKnot(); k; k = k->NextSiblingKnot())
        actions << k->Name() + ':' + k->ReadStr("ID");
    // Actions on the same record are kept apart and in order: the edit of R1 does not merge into
    // its add.
    EXPECT_EQ(actions, QStringList({"Orders.Add:R1", "Orders.Edit:R1", "Clients.Delete:R2"}));

    // Empty values are left out instead of being written as empty parameters, so the ID is the
    // only one here.
    TTlmTransaction anonymous("", "", "");
    EXPECT_EQ(anonymous.Data()->FirstParam()->Name(), "ID");
    EXPECT_EQ(anonymous.Data()->FirstParam()->Next(), nullptr);
}

TEST(TlmTransactionTest, FileRoundTripsWithMarkerAndVersion)
{
    TestFolder folder;
    TTlmTransaction written("DB1", TransactionAppName, TransactionAppVersion);
    written.WriteActionAdd("Orders", "R1")->WriteStr("Name", "Иванов");
    const QString name = folder.file("t.ts");
    written.SaveToFile(name);

    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4);
    // The file begins with a marker of four bytes, lowest byte first, ahead of the data.
    EXPECT_EQ(qFromLittleEndian<qint32>(head.constData()), 1000000000);

    TTlmTransaction read;
    // Gives the object a char name before loading, to show that loading clears what was collected
    // earlier.
    read.AddTableCharNameUsed("X");
    read.LoadFromFile(name);
    EXPECT_EQ(read.CharNames(), "");
    EXPECT_EQ(read.DataBaseID(), "DB1");
    EXPECT_EQ(read.TransactionID(), written.TransactionID());
    EXPECT_EQ(read.CreatedInAppVersionMajor(), 8);
    EXPECT_EQ(read.CreatedInAppVersionMinor(), 39);
    TKnot *action = read.Data()->FirstKnot();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Name(), "Orders.Add");
    EXPECT_EQ(action->ReadStr("Name"), "Иванов");

    const struct {
        const char *version;
        // Major and minor are whole numbers on either side of the dot, so "8.40" gives 40 and not
        // 4. A missing minor part counts as 0, and so does text that is not a number.
        int major, minor;
    } versions[] = {{"", 0, 0}, {"abc", 0, 0}, {"9", 9, 0}, {"8.40", 8, 40}};
    for (const auto &v : versions) {
        TTlmTransaction t("DB1", "Tellomar", v.version);
        // Writes over the same file each time: SaveToFile replaces an existing file, unlike
        // SaveTransactionFiles below.
        t.SaveToFile(name);
        TTlmTransaction r;
        r.LoadFromFile(name);
        EXPECT_EQ(r.CreatedInAppVersionMajor(), v.major) << v.version;
        EXPECT_EQ(r.CreatedInAppVersionMinor(), v.minor) << v.version;
    }
}

TEST(TlmTransactionTest, FailedWriteIsRaisedAndLeavesNoFile)
{
    TestFolder folder;
    TTlmTransaction transaction("DB1", TransactionAppName, TransactionAppVersion);
    transaction.WriteActionDelete("Orders", "R1");
    // The subfolder does not exist and SaveToFile does not create it, so the file cannot be
    // opened.
    const QString name = folder.file("missing/t.ts");
    try {
        transaction.SaveToFile(name);
        FAIL() << "the write must fail";
    } catch (const EFileError &E) {
        EXPECT_TRUE(E.Message().startsWith("Не удается сохранить изменения."))
            << E.Message().toStdString();
        // A blank line separates the general sentence from the text that follows it.
        EXPECT_TRUE(E.Message().contains("\r\n\r\n"));
    }
    EXPECT_FALSE(QFileInfo::exists(name));
}

TEST(TlmTransactionTest, FilesOfAnotherDataBaseAreRefused)
{
    TestFolder folder;
    // A file is refused only when both identifiers are present and differ; an empty one on either
    // side accepts it.
    const struct {
        const char *fileDataBase;
        const char *ownDataBase;
        bool accepted;
    } cases[] = {{"DB1", "DB1", true}, {"DB1", "DB2", false}, {"", "DB2", true}, {"DB1", "", true}};
    for (const auto &c : cases) {
        TTlmTransaction t(c.fileDataBase, "Tellomar", "8.39");
        t.WriteActionDelete("Orders", "R1");
        const QString name = folder.file("a.ts");
        t.SaveToFile(name);
        auto loaded = LoadTransactionFile(c.ownDataBase, name);
        EXPECT_EQ(loaded != nullptr, c.accepted) << c.fileDataBase << " / " << c.ownDataBase;
        if (loaded) {
            EXPECT_EQ(loaded->TransactionID(), t.TransactionID());
        }
    }
    // A file that is not there raises an exception, whereas one of another database gives a null
    // result, so callers have to handle both.
    EXPECT_ANY_THROW(LoadTransactionFile("DB1", folder.file("none.ts")));
}

// The user hears of a file of another database, once per file.
TEST(TlmTransactionTest, FileOfAnotherDataBaseIsShown)
{
    // Stands in for the user interface: it keeps the text of every message and answers OK, so the
    // test does not wait for a person.
    class UI : public TSystemUIHandler
    {
    public:
        QStringList Texts;
        TCursor ScreenCursor() override { return Qt::ArrowCursor; }
        void SetScreenCursor(TCursor) override {}
        int MessageBox(const QString &AText, const QString &, int) override
        {
            Texts << AText;
            return IDOK;
        }
    } ui;
    SetSystemUIHandler(&ui);
    TestFolder folder;
    TTlmTransaction t("DB1", "Tellomar", "8.39");
    t.WriteActionDelete("Orders", "R1");
    const QString name = folder.file("20260101_000000000{O}A1F.ts");
    t.SaveToFile(name);
    EXPECT_EQ(LoadTransactionFile("DB2", name), nullptr);
    // Refused again, but without a second message.
    EXPECT_EQ(LoadTransactionFile("DB2", name), nullptr);
    // The handler is a local object, so it is taken off before the checks, one of which can leave
    // the test early.
    SetSystemUIHandler(nullptr);
    ASSERT_EQ(ui.Texts.size(), 1);
    EXPECT_TRUE(ui.Texts.first().contains("транзакция принадлежит другой базе данных"))
        << ui.Texts.first().toStdString();
}

// A machine clock that stands still for its first two readings; every test
// starts it on another day, since the last name written is remembered.
std::atomic<int> gClockReads{0};
TDateTime gClockBase = 0;
TDateTime StickyClock()
{
    // Readings 0 and 1 give the base time itself, so two saves in a row see the same moment. Later
    // readings add a share of a day, the unit of TDateTime, that grows with their number.
    const int n = gClockReads++;
    return gClockBase + (n < 2 ? 0 : n / MSecsPerDay);
}

class TransactionFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ApplicationSession()->SetMachineID("A1F");
        // Static, so it keeps growing from test to test within one run: the first starts on 11
        // December, the second on the 12th.
        static int days = 0;
        gClockBase = EncodeDate(2026, 12, 10) + ++days + EncodeTime(15, 45, 12, 345);
        // Without the reset, a later test would find the two equal readings already used up.
        gClockReads = 0;
        TDateTimeObject::Instance().SetMachineClock(&StickyClock);
    }
    void TearDown() override
    {
        // The clock and the machine ID are process-wide, so tests that run later would otherwise
        // get the values set here.
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
        ApplicationSession()->SetMachineID("");
    }
    TestFolder folder;
};

TEST_F(TransactionFilesTest, WritesTheFileItsUploadCopyAndBackup)
{
    TTlmTransaction transaction("DB1", TransactionAppName, TransactionAppVersion);
    transaction.WriteActionAdd("Orders", "R1");
    transaction.AddTableCharNameUsed("O");
    transaction.AddTableCharNameUsed("L");
    TTransactionFileTargets targets;
    targets.DataPath = folder.file("Data");
    targets.Upload = true;
    targets.BackupsPath = folder.file("Backups");
    // Only the data folder is made beforehand; the backup folder is left to SaveTransactionFiles.
    QDir().mkpath(targets.DataPath);

    const QString name = SaveTransactionFiles(transaction, targets);
    // The name carries GMT, so the local base time is converted first. Nothing else has this day,
    // so the first name tried is free and can be predicted.
    const QString expected =
        FormatTransactionFileName(TDateTimeObject::LocalToGMT(gClockBase), "OL", "A1F");
    EXPECT_EQ(name, expected);
    EXPECT_TRUE(name.contains("{OL}A1F.ts"));

    QFile ts(folder.file("Data/" + name));
    // Cutting three characters removes ".ts", so the upload copy has the same stem with another
    // extension.
    QFile upload(folder.file("Data/" + name.chopped(3) + ".upload"));
    QFile backup(folder.file("Backups/" + name));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    ASSERT_TRUE(upload.open(QIODevice::ReadOnly));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray bytes = ts.readAll();
    // Both copies must match the main file byte for byte.
    EXPECT_EQ(upload.readAll(), bytes);
    EXPECT_EQ(backup.readAll(), bytes);
}

TEST_F(TransactionFilesTest, SameMillisecondGivesTwoNamesAndNothingIsOverwritten)
{
    TTransactionFileTargets targets;
    targets.DataPath = folder.path();
    TTlmTransaction first("DB1", TransactionAppName, TransactionAppVersion);
    first.WriteActionAdd("Orders", "R1");
    TTlmTransaction second("DB1", TransactionAppName, TransactionAppVersion);
    second.WriteActionAdd("Orders", "R2");
    // The two saves read the same time and have the same char names and machine, so without a
    // check they would choose the same name.
    const QString name1 = SaveTransactionFiles(first, targets);
    const QString name2 = SaveTransactionFiles(second, targets);
    EXPECT_NE(name1, name2);
    // The second name also sorts after the first, so the order of the names remains the order of
    // saving.
    EXPECT_LT(name1, name2);
    // Loading both back shows that each file still holds its own transaction.
    EXPECT_EQ(LoadTransactionFile("DB1", folder.file(name1))->TransactionID(),
              first.TransactionID());
    EXPECT_EQ(LoadTransactionFile("DB1", folder.file(name2))->TransactionID(),
              second.TransactionID());
}

TEST_F(TransactionFilesTest, AStaleUploadCopyIsNeverOverwrittenAndTheNextNameIsTaken)
{
    TTransactionFileTargets targets;
    targets.DataPath = folder.path();
    targets.Upload = true;
    TTlmTransaction transaction("DB1", TransactionAppName, TransactionAppVersion);
    transaction.WriteActionAdd("Orders", "R1");
    const QString expected =
        FormatTransactionFileName(TDateTimeObject::LocalToGMT(gClockBase), "", "A1F");
    // Occupies only the upload name that belongs to the first candidate; its ".ts" name is still
    // free.
    QFile stale(folder.file(expected.chopped(3) + ".upload"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    const QString name = SaveTransactionFiles(transaction, targets);
    EXPECT_NE(name, expected);
    // A name is taken only if the file and its upload copy can both have it, so no ".ts" may be
    // left under the rejected one.
    EXPECT_FALSE(QFileInfo::exists(folder.file(expected)));
    // The old copy was created empty, so a size of 0 shows that nothing was written into it.
    EXPECT_EQ(QFileInfo(stale.fileName()).size(), 0);
    EXPECT_TRUE(QFileInfo::exists(folder.file(name)));
    EXPECT_TRUE(QFileInfo::exists(folder.file(name.chopped(3) + ".upload")));
}

} // namespace
