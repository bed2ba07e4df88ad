// Transaction files that come late: a running workstation gets a file whose
// name sorts before files it applied already (another workstation was away
// from the store, or its clock named it so). It must end with exactly what
// a fresh load of the same files gives, which applies them by name: a late
// change of a field a later file set is left out, a difference under later
// differences still counts, and where only the order of the names tells the
// result (a value under a later difference, one record added twice) the
// table loads again in that order.
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "base/knots/cuKnot.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// One transaction file: its name and its actions.
struct LateFile {
    const char *Name;
    std::function<void(TTlmTransaction &)> Fill;
};

// Edits of guest AID: parameters name=value ("Balance.Difference=5").
std::function<void(TTlmTransaction &)> LateEdit(const char *AID,
                                               std::initializer_list<std::pair<const char *, const char *>> AValues)
{
    QList<std::pair<QString, QString>> values;
    for (const auto &[name, value] : AValues)
        values.append({QString::fromLatin1(name), QString::fromUtf8(value)});
    return [id = QString::fromLatin1(AID), values](TTlmTransaction &ATransaction) {
        TKnot *edit = ATransaction.WriteActionEdit(QStringLiteral("Guests"), id);
        for (const auto &[name, value] : values)
            edit->WriteStr(name, value);
    };
}

std::function<void(TTlmTransaction &)> LateAdd(const char *AID, const char *ANotes)
{
    return [id = QString::fromLatin1(AID), notes = QString::fromUtf8(ANotes)](TTlmTransaction &ATransaction) {
        TKnot *add = ATransaction.WriteActionAdd(QStringLiteral("Guests"), id);
        add->WriteStr(QStringLiteral("Name"), id);
        add->WriteStr(QStringLiteral("Notes"), notes);
        add->WriteStr(QStringLiteral("Balance"), QStringLiteral("10"));
    };
}

std::function<void(TTlmTransaction &)> LateDelete(const char *AID)
{
    return [id = QString::fromLatin1(AID)](TTlmTransaction &ATransaction) {
        ATransaction.WriteActionDelete(QStringLiteral("Guests"), id);
    };
}

struct LateCase {
    const char *Name;
    std::vector<LateFile> Loaded;   // in the folder when the workstation opens
    std::vector<LateFile> Arriving; // handed over one reload each, in this order
    const char *Guest;              // whose field is looked at
    const char *Field;
    const char *Expected;           // its value, "absent" for no record; nullptr: as a fresh load
};

void PrintTo(const LateCase &ACase, std::ostream *AStream)
{
    *AStream << ACase.Name;
}

QString LateValue(GuestsTestTable *AGuests, const QString &AID, const QString &AField)
{
    if (!AGuests->Locate(AID))
        return QStringLiteral("absent");
    TTlmField *field = AGuests->FieldByName(AField);
    if (field->IsNull())
        return QStringLiteral("-");
    return field == AGuests->Balance ? QString::number(field->AsVariant().ToFloat())
                                     : field->AsVariant().ToText();
}

class LateTransactions : public testing::TestWithParam<LateCase>
{
protected:
    void SetUp() override
    {
        FSavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("C03"));
        Data = Folder.path() + QStringLiteral("/Data/");
        QDir().mkpath(Data);
    }
    void TearDown() override { ApplicationSession()->SetMachineID(FSavedMachineID); }

    QString Write(const LateFile &AFile)
    {
        TTlmTransaction transaction(QStringLiteral("TESTDB"), TransactionAppName,
                                    TransactionAppVersion);
        AFile.Fill(transaction);
        const QString name = QString::fromLatin1(AFile.Name);
        transaction.SaveToFile(Data + name);
        return name;
    }

    TestFolder Folder;
    QString Data;

private:
    QString FSavedMachineID;
};

// The guest g1 as B02 added it, read at the opening.
LateFile LateG1()
{
    return {"20240101_090000000{G}B02.ts", LateAdd("g1", "начало")};
}

} // namespace

TEST_P(LateTransactions, ARunningWorkstationEndsWithWhatAFreshLoadGives)
{
    const LateCase &test = GetParam();
    for (const LateFile &file : test.Loaded)
        Write(file);
    auto running = OpenTestDataBase(Folder.path());
    auto *guests = TestTable<GuestsTestTable>(*running, QStringLiteral("Guests"));
    UseTable(*running, guests);
    for (const LateFile &file : test.Arriving)
        running->Reload(false, {Write(file)});

    auto fresh = OpenTestDataBase(Folder.path());
    auto *freshGuests = TestTable<GuestsTestTable>(*fresh, QStringLiteral("Guests"));
    UseTable(*fresh, freshGuests);
    EXPECT_EQ(DumpTable(guests), DumpTable(freshGuests));
    if (test.Expected) {
        EXPECT_EQ(LateValue(guests, QString::fromLatin1(test.Guest), QString::fromLatin1(test.Field)),
                  QString::fromUtf8(test.Expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EngineTest, LateTransactions,
    testing::Values(
        // A01 was away from the store: its change of the comment, made before
        // B02's, comes after it.
        LateCase{"ALateValueUnderALaterValueOfTheField",
                 {LateG1()},
                 {{"20240101_100005000{G}B02.ts", LateEdit("g1", {{"Notes", "B02"}})},
                  {"20240101_100000000{G}A01.ts", LateEdit("g1", {{"Notes", "A01"}})}},
                 "g1",
                 "Notes",
                 "B02"},
        LateCase{"ALateValueOfAnotherField",
                 {LateG1()},
                 {{"20240101_100005000{G}B02.ts", LateEdit("g1", {{"Notes", "B02"}})},
                  {"20240101_100000000{G}A01.ts",
                   LateEdit("g1", {{"Notes", "A01"}, {"Phone", "+7 900"}})}},
                 "g1",
                 "Phone",
                 "+7 900"},
        LateCase{"ALateDifferenceUnderLaterDifferences",
                 {LateG1()},
                 {{"20240101_100005000{G}B02.ts", LateEdit("g1", {{"Balance.Difference", "5"}})},
                  {"20240101_100000000{G}A01.ts", LateEdit("g1", {{"Balance.Difference", "7"}})}},
                 "g1",
                 "Balance",
                 "22"},
        LateCase{"ALateDifferenceUnderALaterValue",
                 {LateG1()},
                 {{"20240101_100005000{G}B02.ts", LateEdit("g1", {{"Balance", "100"}})},
                  {"20240101_100000000{G}A01.ts", LateEdit("g1", {{"Balance.Difference", "7"}})}},
                 "g1",
                 "Balance",
                 "100"},
        // Only the order tells: the value, then the later difference on it.
        LateCase{"ALateValueUnderALaterDifference",
                 {LateG1()},
                 {{"20240101_100005000{G}B02.ts", LateEdit("g1", {{"Balance.Difference", "5"}})},
                  {"20240101_100000000{G}A01.ts", LateEdit("g1", {{"Balance", "100"}})}},
                 "g1",
                 "Balance",
                 "105"},
        LateCase{"ALateEditOfARecordDeletedLater",
                 {LateG1()},
                 {{"20240101_100005000{G}B02.ts", LateDelete("g1")},
                  {"20240101_100000000{G}A01.ts", LateEdit("g1", {{"Notes", "A01"}})}},
                 "g1",
                 "Notes",
                 "absent"},
        LateCase{"ALateAdditionOfARecordDeletedLater",
                 {LateG1()},
                 {{"20240101_100005000{G}B02.ts", LateDelete("g2")},
                  {"20240101_100000000{G}A01.ts", LateAdd("g2", "A01")}},
                 "g2",
                 "Notes",
                 "absent"},
        // One record added by two: the first by name stands.
        LateCase{"TwoAdditionsOfOneRecord",
                 {LateG1()},
                 {{"20240101_100005000{G}B02.ts", LateAdd("g2", "B02")},
                  {"20240101_100000000{G}A01.ts", LateAdd("g2", "A01")}},
                 "g2",
                 "Notes",
                 "A01"},
        // Deleted and added again later: the late deletion came before both,
        // and only the order of the names tells what stands.
        LateCase{"ALateDeletionOfARecordAddedAgain",
                 {LateG1(),
                  {"20240101_100003000{G}B02.ts", LateDelete("g1")},
                  {"20240101_100004000{G}B02.ts", LateAdd("g1", "снова")}},
                 {{"20240101_100000000{G}A01.ts", LateDelete("g1")}},
                 "g1",
                 "Notes",
                 nullptr},
        // An edit named before its record's addition applies after it (the
        // rule of a fresh load: edits wait for their record).
        LateCase{"ALateEditOfARecordAddedLater",
                 {},
                 {{"20240101_100005000{G}B02.ts", LateAdd("g3", "B02")},
                  {"20240101_100000000{G}A01.ts", LateEdit("g3", {{"Notes", "A01"}})}},
                 "g3",
                 "Notes",
                 "A01"}),
    [](const testing::TestParamInfo<LateCase> &AInfo) { return std::string(AInfo.param.Name); });

// This workstation's own change, written and not uploaded yet, is later than
// another's change of the same field named before it: the other's comes
// late and leaves it as it is; a field only the other changed takes its
// value.
TEST_F(LateTransactions, AnOwnChangeNotUploadedYetStaysOverALateOne)
{
    Write(LateG1());
    auto running = OpenTestDataBase(Folder.path());
    running->SetServerConfigured(true);
    auto *guests = TestTable<GuestsTestTable>(*running, QStringLiteral("Guests"));
    UseTable(*running, guests);
    running->BeginTransaction(etpNormal);
    guests->BeginUpdate();
    ASSERT_TRUE(guests->Locate(QStringLiteral("g1")));
    guests->Edit();
    guests->Notes()->SetValue(QStringLiteral("своё"));
    guests->Post();
    guests->EndUpdate();
    running->EndTransaction();
    // Named by today's clock; the other's file of 2024 comes now.
    running->Reload(false, {Write({"20240101_100000000{G}A01.ts",
                                   LateEdit("g1", {{"Notes", "A01"}, {"Phone", "+7 900"}})})});
    EXPECT_EQ(LateValue(guests, QStringLiteral("g1"), QStringLiteral("Notes")),
              QStringLiteral("своё"));
    EXPECT_EQ(LateValue(guests, QStringLiteral("g1"), QStringLiteral("Phone")),
              QStringLiteral("+7 900"));
    auto fresh = OpenTestDataBase(Folder.path());
    auto *freshGuests = TestTable<GuestsTestTable>(*fresh, QStringLiteral("Guests"));
    UseTable(*fresh, freshGuests);
    EXPECT_EQ(DumpTable(guests), DumpTable(freshGuests));
}
