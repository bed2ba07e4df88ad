// The cash box in a database on disk: every recording is one transaction
// file, and a database opened again holds the same movements.
#include "CashboxFixture.h"

#include "../common/TestFolder.h"
#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QDir>

#include <gtest/gtest.h>

namespace
{

// The stand-ins of persons, clients and resource orders, then the rooms, the
// orders and the cash box's own tables as the run registers them.
const TTlmTableDescriptors &CashboxDescriptors()
{
    // The list is filled once per process. Each Open passes it again, and without the check on
    // Count the same tables would be added a second time.
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() > 0)
        return descriptors;
    CashboxDataBase::RegisterTables();
    descriptors.Add(nullptr, TableCreatorOf<PersonsTestTable>(), {}, QStringLiteral("Persons"),
                    QStringLiteral("P"));
    descriptors.Add(nullptr, TableCreatorOf<PersonsTestTable>(), {}, QStringLiteral("Clients"),
                    QStringLiteral("C"));
    descriptors.Add(nullptr, TableCreatorOf<ResourceOrdersStandIn>(), {},
                    QStringLiteral("ResourceExecution"), QStringLiteral("E"));
    const TTlmTableDescriptors &run = TableDescriptors();
    // Tables are copied from the run's descriptors with their own class, options and names. A
    // variable without a descriptor there is skipped.
    for (TTlmTable **var : CashboxDataBase::TableVariables())
        if (const TTlmTableDescriptor *d = run.Find(var))
            descriptors.Add(var, d->TableClass(), d->Options(), d->TableName(), d->CharName());
    return descriptors;
}

class CashboxOnDiskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The session outlives the test, so its machine ID is kept here and put back in TearDown.
        // "K01" is the mark looked for later in the names of the transaction files.
        SavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("K01"));
    }
    void TearDown() override
    {
        // The database is closed while the test's machine ID is still set. Close does nothing when
        // no database is open, so this also works after a test that stopped early.
        Close();
        ApplicationSession()->SetMachineID(SavedMachineID);
    }
    void Open()
    {
        // The folder belongs to the fixture and not to the database, so a second Open finds the
        // files the first one left.
        Db = std::make_unique<TTlmDataBase>(Folder.path(), QStringLiteral("Data"), nullptr,
                                            &CashboxDescriptors());
        Db->SetDataBaseID(QStringLiteral("CASHDB"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Db->SetEnabledModules({16, 18, 47});
        Cashbox = static_cast<TBookingCashboxTable *>(CashboxTable);
        // The reference taken here is given back in Close, which must happen before the database
        // is destroyed. Open and Close have to be called in pairs.
        Cashbox->IncRefCount();
        Db->TableFirstUse(Cashbox);
    }
    void Close()
    {
        if (!Db)
            return;
        Cashbox->DecRefCount();
        Cashbox = nullptr;
        Db.reset();
    }
    QStringList TransactionFiles() const
    {
        return QDir(Folder.path() + QStringLiteral("/Data")).entryList({"*.ts"}, QDir::Files);
    }

    QString SavedMachineID;
    // Declared before Db, so the folder is destroyed after it and still exists while the database
    // goes down.
    TestFolder Folder;
    std::unique_ptr<TTlmDataBase> Db;
    TBookingCashboxTable *Cashbox = nullptr;
};

TEST_F(CashboxOnDiskTest, EachRecordingIsOneTransactionFileAndSurvivesReopening)
{
    Open();
    ASSERT_NE(Cashbox, nullptr);
    TMoneyTransaction cash = TMoneyTransaction::Create(EncodeDate(2026, 5, 1));
    cash.Money = TMoney::FromInt(500);
    const TID payment = Cashbox->AddPayment(cash);
    // Called outside BeginUpdate, a payment is a transaction of its own and makes one file.
    EXPECT_EQ(TransactionFiles().size(), 1);

    TMoneyTransaction fromAccount = TMoneyTransaction::Create(EncodeDate(2026, 5, 2));
    fromAccount.Money = TMoney::FromInt(300);
    fromAccount.CashMode = cmClientBalance;
    fromAccount.BalanceClient = QStringLiteral("CLIENT");
    // The two movements of one payment from the client's account are recorded together: the
    // bracket turns them into one transaction, so the file count goes from 1 to 2 and not to 3.
    Cashbox->BeginUpdate();
    const TID debit = Cashbox->AddBalancePopForPayment(fromAccount);
    const TID paid = Cashbox->AddOrderPayment(fromAccount, QStringLiteral("ORDER"), TID(), TID());
    Cashbox->EndUpdate();
    EXPECT_EQ(TransactionFiles().size(), 2);

    // The exam is given 500 and 480, two different sums, so that the totals at the end show which
    // of them was kept for what.
    Cashbox->AddExam(QString(), QString(), TMoney::FromInt(500), TMoney::FromInt(480), QString());
    const QStringList files = TransactionFiles();
    ASSERT_EQ(files.size(), 3);
    for (const QString &file : files)
        EXPECT_TRUE(file.contains(QStringLiteral("{M}K01"))) << file.toStdString();

    Close();
    Open();
    // Four records out of three files: the payment, the debit and the order's payment from one
    // bracket, and the exam.
    EXPECT_EQ(Cashbox->RecordCount(), 4);
    const struct {
        TID id;
        qint64 money;
        int mode;
        const char *order;
    } expected[] = {{payment, 500, cmCash, ""},
                    {debit, -300, cmClientBalance, ""},
                    {paid, 300, cmClientBalance, "ORDER"}};
    TTableReadLock lock(Cashbox);
    // The IDs were returned before the database was closed, so finding them now shows that records
    // keep their identity as well as their values.
    for (const auto &e : expected) {
        ASSERT_TRUE(Cashbox->Locate(e.id));
        EXPECT_EQ(Cashbox->Money()->Value(), TMoney::FromInt(e.money));
        EXPECT_EQ(Cashbox->CashMode()->Value(), e.mode);
        EXPECT_EQ(Cashbox->Order()->Value(), QString::fromLatin1(e.order));
    }
    TMoney total, fromExam, diff;
    Cashbox->TotalCash(nullptr, total, fromExam, diff);
    // The payment gives 500. The debit and the order's payment, -300 and 300, cancel out and
    // cannot change this sum.
    EXPECT_EQ(total, TMoney::FromInt(500));
    EXPECT_EQ(fromExam, TMoney::FromInt(480));
    EXPECT_EQ(diff, TMoney());
}

} // namespace
