// Workstations whose clocks disagree, in one process: each has its data
// folder, its processor on one folder store and a computer clock of its own
// (the machine clock is moved while it works). A01's clock runs 7 minutes
// ahead and no time server is reached; it adds a guest, and B02, whose clock
// is right, raises the guest's visits five times. B02's clock names them
// before A01's addition, but B02 saw that addition: its files are named
// after it. Every workstation, B02 after a restart, and the store's data
// file after a compaction end with 5.
#include "../engine/DataBaseTestTables.h"
#include "DBServerSyncFixture.h"

#include "base/process/cuApplicationSession.h"
#include "engine/tables/unTlmTableLocks.h"
#include "sync/unDBServerDataBase.h"

#include <gtest/gtest.h>

#include <memory>

using namespace SyncTest;

namespace
{

// The computer clock of the workstation at work: the machine's, moved.
double gSkewDays = 0;

TDateTime SkewMachineClock()
{
    return MachineLocalDateTime() + gSkewDays;
}

struct SkewStation {
    QString Machine;
    int ClockSeconds = 0;
    QString Local;
    std::unique_ptr<TTlmDataBase> Db;
    std::unique_ptr<TDBServerDataBase> Shared;
    std::unique_ptr<FolderProcessor<>> Processor;
    GuestsTestTable *Guests = nullptr;
};

class ClockSkew : public ::testing::Test
{
protected:
    ClockSkew() : Store(Folder.path() + QStringLiteral("/Store/"))
    {
        QDir().mkpath(Store);
        FSavedMachine = ApplicationSession()->MachineID();
        FSavedSilent = ApplicationSession()->Silent();
        ApplicationSession()->SetSilent(true); // nobody to ask before a compaction
        TDateTimeObject::Instance().SetMachineClock(&SkewMachineClock);
    }
    ~ClockSkew() override
    {
        for (SkewStation *station : {&A, &B, &C, &D})
            Close(*station);
        gSkewDays = 0;
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
        ApplicationSession()->SetMachineID(FSavedMachine);
        ApplicationSession()->SetSilent(FSavedSilent);
    }

    // Makes AStation the workstation at work: its machine identifier and
    // its clock.
    static void Be(SkewStation &AStation)
    {
        ApplicationSession()->SetMachineID(AStation.Machine);
        gSkewDays = AStation.ClockSeconds / 86400.0;
    }
    void Open(SkewStation &AStation, const QString &AMachine, int AClockSeconds)
    {
        AStation.Machine = AMachine;
        AStation.ClockSeconds = AClockSeconds;
        AStation.Local = Folder.path() + u'/' + AMachine;
        Reopen(AStation);
    }
    void Reopen(SkewStation &AStation)
    {
        Close(AStation);
        Be(AStation);
        AStation.Db = OpenTestDataBase(AStation.Local);
        AStation.Db->SetServerConfigured(true);
        AStation.Guests = TestTable<GuestsTestTable>(*AStation.Db, QStringLiteral("Guests"));
        UseTable(*AStation.Db, AStation.Guests);
        AStation.Shared = std::make_unique<TDBServerDataBase>(AStation.Db.get());
        AStation.Processor = std::make_unique<FolderProcessor<>>(AStation.Shared.get(), Store);
        // The workstation's own clock, which never takes the store's here:
        // the names stay as its clock makes them.
        AStation.Processor->SetClock({[] { return GMTDateTimeNow(); }, [](int) {}, {}});
        AStation.Processor->SetUser(QStringLiteral("U1"), false);
        AStation.Processor->Connect();
        AStation.Processor->SetConnected(true);
    }
    static void Close(SkewStation &AStation)
    {
        AStation.Processor.reset();
        AStation.Shared.reset();
        AStation.Guests = nullptr;
        AStation.Db.reset();
    }
    // One pass, and what it brought applied.
    static void Sync(SkewStation &AStation)
    {
        Be(AStation);
        TDBServerPassResult pass;
        AStation.Processor->SynchronizeDataBaseFiles(true, true, pass);
        if (pass.DataFilesChanged || pass.LocalTransactionsDeleted || !pass.NewTransactions.isEmpty())
            AStation.Shared->Reload(pass.DataFilesChanged || pass.LocalTransactionsDeleted,
                                    pass.NewTransactions);
    }
    static int Visits(SkewStation &AStation)
    {
        TTableReadLock lock(AStation.Guests);
        return AStation.Guests->Locate(QStringLiteral("r")) ? AStation.Guests->Visits->Value()
                                                            : -1;
    }
    // Commits one change of the guest "r".
    static void Change(SkewStation &AStation, bool AAdd)
    {
        Be(AStation);
        GuestsTestTable *guests = AStation.Guests;
        AStation.Db->BeginTransaction(etpNormal);
        guests->BeginUpdate();
        if (AAdd) {
            guests->AppendWithID(QStringLiteral("r"));
            guests->NameField()->SetValue(QStringLiteral("Анна"));
            guests->Visits->SetValue(0);
        } else {
            ASSERT_TRUE(guests->Locate(QStringLiteral("r")));
            guests->Edit();
            guests->Visits->SetValue(guests->Visits->Value() + 1);
        }
        guests->Post();
        guests->EndUpdate();
        AStation.Db->EndTransaction();
    }

    TestFolder Folder;
    QString Store;
    SkewStation A, B, C, D;

private:
    QString FSavedMachine;
    bool FSavedSilent = false;
};

} // namespace

TEST_F(ClockSkew, EditsNamedBeforeTheirRecordCountEverywhereAndAfterACompaction)
{
    Open(A, QStringLiteral("A01"), 7 * 60);
    Open(B, QStringLiteral("B02"), 0);
    Change(A, true);
    Sync(A);
    Sync(B);
    ASSERT_EQ(Visits(B), 0);
    for (int i = 0; i < 5; ++i) {
        Change(B, false);
        Sync(B);
    }
    EXPECT_EQ(Visits(B), 5);
    // B02's edits, made after it saw A01's addition, are named after it
    // whatever its clock says.
    const QStringList names = QDir(Store).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 6);
    EXPECT_TRUE(names.first().endsWith(QLatin1String("A01.ts"))) << names.join(u' ').toStdString();

    // A fresh workstation, in one pass.
    Open(C, QStringLiteral("C03"), 0);
    Sync(C);
    EXPECT_EQ(Visits(C), 5);
    // A01 takes the edits in, and loads them again after a restart.
    Sync(A);
    EXPECT_EQ(Visits(A), 5);
    Reopen(A);
    EXPECT_EQ(Visits(A), 5);
    // B02 after a restart.
    Reopen(B);
    EXPECT_EQ(Visits(B), 5);

    // C03 compacts the store; a fresh workstation loads the data file.
    Be(C);
    const QString locker = DBServerCompoundLockName();
    ASSERT_TRUE(C.Processor->LockServerEx(locker, DBServerCompoundLockSeconds, false));
    ASSERT_TRUE(C.Shared->Compound());
    TDBServerPassResult result;
    ASSERT_TRUE(C.Processor->UploadCompoundResult(result, locker));
    C.Processor->UnlockServerNow(locker);
    EXPECT_TRUE(QDir(Store).entryList({QStringLiteral("*.ts")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(Store).entryList({QStringLiteral("Guests*.dax")}, QDir::Files).isEmpty());
    Open(D, QStringLiteral("D04"), 0);
    Sync(D);
    EXPECT_EQ(Visits(D), 5);
    for (SkewStation *station : {&A, &B, &C}) {
        Sync(*station);
        EXPECT_EQ(Visits(*station), 5) << station->Machine.toStdString();
    }
}

// B02, whose clock runs five minutes slow, sets the guest's phone before it
// sees A01 set it; A01's change is the later one by name and by making.
// C03 compacts the store while B02's change has not come up: A01's is
// merged. B02's comes up before C03 commits. Committed so, the store would
// apply B02's change after the merged one and A01's phone would be lost
// everywhere; the result is not committed, and C03's next compaction merges
// both in the order of their names. Every workstation, running or new, and
// the store's data file hold A01's phone.
TEST_F(ClockSkew, ALateChangeDoesNotOverrideALaterOneACompactionMerged)
{
    const auto setPhone = [](SkewStation &AStation, const QString &APhone) {
        Be(AStation);
        GuestsTestTable *guests = AStation.Guests;
        AStation.Db->BeginTransaction(etpNormal);
        guests->BeginUpdate();
        ASSERT_TRUE(guests->Locate(QStringLiteral("r")));
        guests->Edit();
        guests->Phone->SetValue(APhone);
        guests->Post();
        guests->EndUpdate();
        AStation.Db->EndTransaction();
    };
    const auto phone = [](SkewStation &AStation) {
        TTableReadLock lock(AStation.Guests);
        return AStation.Guests->Locate(QStringLiteral("r")) ? AStation.Guests->Phone->AsVariant().ToText()
                                                            : QStringLiteral("absent");
    };
    Open(A, QStringLiteral("A01"), 0);
    Open(B, QStringLiteral("B02"), -5 * 60);
    Open(C, QStringLiteral("C03"), 0);
    Change(A, true);
    Sync(A);
    Sync(B);
    Sync(C);
    setPhone(B, QStringLiteral("B02"));
    QThread::msleep(20);
    setPhone(A, QStringLiteral("A01"));
    Sync(A);
    Be(C);
    Sync(C);
    const QString locker = DBServerCompoundLockName();
    ASSERT_TRUE(C.Processor->LockServerEx(locker, DBServerCompoundLockSeconds, false));
    ASSERT_TRUE(C.Shared->Compound());
    // B02's change comes up, named before A01's.
    Sync(B);
    const QStringList names = QDir(Store).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 3);
    ASSERT_TRUE(names[1].endsWith(QLatin1String("B02.ts"))) << names.join(u' ').toStdString();
    EXPECT_EQ(phone(B).toStdString(), "A01");
    Be(C);
    TDBServerPassResult result;
    if (!C.Processor->UploadCompoundResult(result, locker)) {
        EXPECT_TRUE(result.LateTransactions);
        C.Processor->DeleteLocalCompoundFiles();
        Sync(C);
        ASSERT_TRUE(C.Shared->Compound());
        ASSERT_TRUE(C.Processor->UploadCompoundResult(result, locker));
    }
    C.Processor->UnlockServerNow(locker);
    EXPECT_TRUE(QDir(Store).entryList({QStringLiteral("*.ts")}, QDir::Files).isEmpty());
    // A new workstation loads what A01, not told of the commit yet, shows.
    Open(D, QStringLiteral("D04"), 0);
    Sync(D);
    EXPECT_EQ(phone(D).toStdString(), phone(A).toStdString());
    for (SkewStation *station : {&A, &B, &C, &D}) {
        Sync(*station);
        EXPECT_EQ(phone(*station).toStdString(), "A01") << station->Machine.toStdString();
    }
}
