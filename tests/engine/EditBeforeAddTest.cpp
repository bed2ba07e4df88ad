// Transaction files named against the order of events: a workstation whose
// clock ran behind named its edits and deletions before the file of another
// workstation that had added their record first. By name the edits come
// first; they wait for the record and apply once it is added, in the same
// load or pass. What never finds its record is an orphan: logged once, and
// the table is marked as for a record in a period not loaded.
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace
{

struct EditBeforeAddCase {
    const char *Name;
    bool ThroughKnots;
    bool InOnePass; // handed over by one reload, not read at the table's load
    bool WithOrphan;
};

void PrintTo(const EditBeforeAddCase &ACase, std::ostream *AStream)
{
    *AStream << ACase.Name;
}

class EditBeforeAdd : public testing::TestWithParam<EditBeforeAddCase>
{
protected:
    void SetUp() override
    {
        FSavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("T01"));
    }
    void TearDown() override { ApplicationSession()->SetMachineID(FSavedMachineID); }

    // Writes the files into AData; their names, in the order of their names.
    static QStringList WriteFiles(const QString &AData, bool AWithOrphan)
    {
        QStringList names;
        const auto write = [&](const QString &AName,
                               const std::function<void(TTlmTransaction &)> &AFill) {
            TTlmTransaction transaction(QStringLiteral("TESTDB"), TransactionAppName,
                                        TransactionAppVersion);
            AFill(transaction);
            transaction.SaveToFile(AData + AName);
            names.append(AName);
        };
        // B02, its clock behind: five raises of g1's balance, a new name
        // between them, the deletion of g2 and (maybe) an edit of a record
        // nobody ever added.
        for (int i = 1; i <= 5; ++i)
            write(QStringLiteral("20240101_00000000%1{G}B02.ts").arg(i), [&](TTlmTransaction &t) {
                TKnot *edit = t.WriteActionEdit(QStringLiteral("Guests"), QStringLiteral("g1"));
                edit->WriteFloat(QStringLiteral("Balance.Difference"), 1);
                if (i == 3)
                    edit->WriteStr(QStringLiteral("Name"), QStringLiteral("Анна Петрова"));
                if (i == 2)
                    t.WriteActionDelete(QStringLiteral("Guests"), QStringLiteral("g2"));
                if (i == 4 && AWithOrphan)
                    t.WriteActionEdit(QStringLiteral("Guests"), QStringLiteral("never"))
                        ->WriteFloat(QStringLiteral("Balance.Difference"), 1);
            });
        // A01, its clock ahead, had added both records before.
        write(QStringLiteral("20240101_000700000{G}A01.ts"), [](TTlmTransaction &t) {
            TKnot *add = t.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g1"));
            add->WriteStr(QStringLiteral("Name"), QStringLiteral("Анна"));
            add->WriteFloat(QStringLiteral("Balance"), 10);
            t.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g2"))
                ->WriteStr(QStringLiteral("Name"), QStringLiteral("Борис"));
        });
        // After it by name and by time: an edit that finds its record.
        write(QStringLiteral("20240101_000800000{G}B02.ts"), [](TTlmTransaction &t) {
            t.WriteActionEdit(QStringLiteral("Guests"), QStringLiteral("g1"))
                ->WriteFloat(QStringLiteral("Balance.Difference"), 100);
        });
        return names;
    }

private:
    QString FSavedMachineID;
};

} // namespace

TEST_P(EditBeforeAdd, EditsWaitForTheirRecordAndApplyOnceItIsAdded)
{
    const EditBeforeAddCase &test = GetParam();
    TestFolder folder;
    const QString data = folder.path() + QStringLiteral("/Data/");
    QDir().mkpath(data);
    const QString logName = folder.file(QStringLiteral("run.log"));
    std::unique_ptr<TLog> log(TLog::CreateMajor(logName, 0, 0));
    QStringList names;
    if (!test.InOnePass)
        names = WriteFiles(data, test.WithOrphan);
    auto db = OpenTestDataBase(folder.path());
    db->SetApplyThroughKnots(test.ThroughKnots);
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    if (test.InOnePass) {
        names = WriteFiles(data, test.WithOrphan);
        db->Reload(false, names);
    }
    EXPECT_EQ(DumpTable(guests).size(), 1);
    ASSERT_TRUE(guests->Locate(QStringLiteral("g1")));
    EXPECT_EQ(guests->Balance->AsVariant().ToFloat(), 115);
    EXPECT_EQ(guests->NameField()->Value(), QStringLiteral("Анна Петрова"));
    EXPECT_FALSE(guests->Locate(QStringLiteral("g2")));
    EXPECT_EQ(db->Storage(guests)->LoadState().HasTransactionsOverNonloadedRecords,
              test.WithOrphan);
    log.reset();
    QFile file(logName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("ApplyTransactions.EditsBeforeAdd Guests 6")));
    EXPECT_EQ(text.count(QStringLiteral("ApplyTransactions.OrphanEdits Guests 1 never")),
              test.WithOrphan ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EngineTest, EditBeforeAdd,
    testing::Values(EditBeforeAddCase{"AtLoad", false, false, false},
                    EditBeforeAddCase{"AtLoadThroughKnots", true, false, false},
                    EditBeforeAddCase{"InOnePass", false, true, false},
                    EditBeforeAddCase{"AtLoadWithAnOrphan", false, false, true},
                    EditBeforeAddCase{"InOnePassWithAnOrphan", true, true, true}),
    [](const testing::TestParamInfo<EditBeforeAddCase> &AInfo) {
        return std::string(AInfo.param.Name);
    });

// A deletion kept for a record that a later file adds again only after it:
// the record added by the later file stays, and the edits kept after the
// deletion wait for it.
TEST(EngineTest, ActionsKeptAfterADeletionWaitForTheRecordToComeAgain)
{
    TestFolder folder;
    const QString data = folder.path() + QStringLiteral("/Data/");
    QDir().mkpath(data);
    const auto write = [&](const QString &AName,
                           const std::function<void(TTlmTransaction &)> &AFill) {
        TTlmTransaction transaction(QStringLiteral("TESTDB"), TransactionAppName,
                                    TransactionAppVersion);
        AFill(transaction);
        transaction.SaveToFile(data + AName);
    };
    write(QStringLiteral("20240101_000000001{G}B02.ts"), [](TTlmTransaction &t) {
        t.WriteActionEdit(QStringLiteral("Guests"), QStringLiteral("g1"))
            ->WriteFloat(QStringLiteral("Balance.Difference"), 1);
        t.WriteActionDelete(QStringLiteral("Guests"), QStringLiteral("g1"));
        t.WriteActionEdit(QStringLiteral("Guests"), QStringLiteral("g1"))
            ->WriteFloat(QStringLiteral("Balance.Difference"), 5);
    });
    write(QStringLiteral("20240101_000700000{G}A01.ts"), [](TTlmTransaction &t) {
        t.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g1"))
            ->WriteFloat(QStringLiteral("Balance"), 10);
    });
    write(QStringLiteral("20240101_000800000{G}A01.ts"), [](TTlmTransaction &t) {
        t.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g1"))
            ->WriteFloat(QStringLiteral("Balance"), 20);
    });
    auto db = OpenTestDataBase(folder.path());
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    ASSERT_TRUE(guests->Locate(QStringLiteral("g1")));
    EXPECT_EQ(guests->Balance->AsVariant().ToFloat(), 25);
    EXPECT_FALSE(db->Storage(guests)->LoadState().HasTransactionsOverNonloadedRecords);
}
