// The daily expense rules on two workstations, real processes with
// databases of their own on one folder store: the other workstation runs the
// day's job and lets the lock go after uploading; this one ticks right after,
// its tables not yet holding the other's run. Under the lock it downloads
// first, finds the day done and adds nothing: every due date has one expense.
#include "../../model/MoneyTablesFixture.h"
#include "../../sync/DBServerSyncFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "model/money/unExpenseRulesJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

namespace
{

constexpr char kErwStore[] = "TELLOMAR_EXPENSES_WS_STORE";
constexpr char kErwFolder[] = "TELLOMAR_EXPENSES_WS_FOLDER";

// The money tables as the run registers them, over stand-ins of the
// persons, partners, clients, orders and tariffs.
const TTlmTableDescriptors &ErwDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() > 0)
        return descriptors;
    RegisterMoneyTables();
    for (const char *name : {"Persons", "Partners", "Clients", "Orders"})
        descriptors.Add(nullptr, TableCreatorOf<PersonsTestTable>(), {}, QString::fromLatin1(name),
                        QString::fromLatin1(name).left(1) + QStringLiteral("9"));
    descriptors.Add(nullptr, TableCreatorOf<PricesStandIn>(), {}, QStringLiteral("Prices"),
                    QStringLiteral("T9"));
    const TTlmTableDescriptors &run = TableDescriptors();
    for (TTlmTable **var :
         {&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable, &CashboxTable,
          &BudgetTable, &ExpenseTypesTable, &ExpenseRulesTable, &ExpensesTable,
          &ItemExpensesTable, &AdvCampExpensesTable, &AdvertisingCampaignsTable})
        if (const TTlmTableDescriptor *d = run.Find(var))
            descriptors.Add(var, d->TableClass(), d->Options(), d->TableName(), d->CharName());
    return descriptors;
}

// One workstation: its database on disk and its processor on the store.
struct ErwWorkstation {
    std::unique_ptr<TTlmDataBase> Db;
    std::unique_ptr<TDBServerDataBase> Shared;
    std::unique_ptr<SyncTest::FolderProcessor<>> Processor;
    QList<TTlmTable *> Used;

    ErwWorkstation(const QString &AFolder, const QString &AStore, const QString &AMachine)
    {
        ApplicationSession()->SetMachineID(AMachine);
        Db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr,
                                            &ErwDescriptors());
        Db->SetDataBaseID(QStringLiteral("ERWDB"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Db->SetServerConfigured(true);
        Db->SetEnabledModules(MoneyTablesModules());
        for (TTlmTable *table : {GeneralValuesTable, GenTable, ExpenseTypesTable,
                                 ExpenseRulesTable, ExpensesTable}) {
            table->IncRefCount();
            Used << table;
        }
        Shared = std::make_unique<TDBServerDataBase>(Db.get());
        Processor = std::make_unique<SyncTest::FolderProcessor<>>(Shared.get(), AStore);
        Processor->Connect();
        Processor->SetConnected(true);
    }
    ~ErwWorkstation()
    {
        for (TTlmTable *table : Used)
            table->DecRefCount();
        Processor.reset();
        Shared.reset();
        Db.reset();
    }
    TExpenseRulesJobResult RunJob()
    {
        const TExpenseRulesJobResult result = RunExpenseRulesJob(Processor.get());
        // What the run wrote goes up, and the lock goes after it.
        TDBServerPassResult pass;
        Processor->SynchronizeDataBaseFiles(false, true, pass);
        return result;
    }
    // Expenses per rule and date ("rule|yyyymmdd").
    QMap<QString, int> Expenses()
    {
        auto *expenses = static_cast<TExpensesTable *>(ExpensesTable);
        QMap<QString, int> counts;
        TTableReadLock lock(expenses);
        expenses->ForEachRead(
            [&] {
                ++counts[expenses->Rule()->Value() + u'|' +
                         QDateFromDate(expenses->DateTime()->Date()->Value())
                             .toString(QStringLiteral("yyyyMMdd"))];
            },
            feoNoSetWaitCursor);
        return counts;
    }
};

} // namespace

// The other workstation (a child process): takes the store's database and
// runs the day's job.
TEST(ExpenseRulesWorkstationChild, RunsTheDaysJob)
{
    if (qEnvironmentVariableIsEmpty(kErwStore))
        GTEST_SKIP() << "run by ExpenseRulesWorkstations";
    ErwWorkstation other(qEnvironmentVariable(kErwFolder), qEnvironmentVariable(kErwStore),
                         QStringLiteral("E7D"));
    ASSERT_TRUE(other.Processor->DownloadChangesNow(30000));
    ASSERT_EQ(ExpenseRulesTable->RecordCount(), 1);
    EXPECT_EQ(other.RunJob(), erjDone);
    EXPECT_FALSE(other.Expenses().isEmpty());
}

TEST(ExpenseRulesWorkstations, TheSecondTickAfterTheFirstReleasedTheLockAddsNothing)
{
    const QString savedMachine = ApplicationSession()->MachineID();
    TestFolder root;
    const QString store = root.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    ErwWorkstation own(root.path() + QStringLiteral("/Own"), store, QStringLiteral("E6D"));
    // A daily rule from two days ago, uploaded for the other workstation.
    TID rule;
    {
        own.Db->BeginTransaction(etpNormal);
        auto *types = static_cast<TExpenseTypesTable *>(ExpenseTypesTable);
        const TID type = AddRecord(types, [&] { types->NameField()->SetValue(QStringLiteral("Аренда")); });
        auto *rules = static_cast<TExpenseRulesTable *>(ExpenseRulesTable);
        rule = AddRecord(rules, [&] {
            rules->Kind()->SetValue(erkRegularNew);
            rules->Step()->SetValue(1);
            rules->ExpenseType()->SetValue(type);
            rules->StartDate()->SetValue(DateOf(LocalDateTimeNow()) - 2);
        });
        own.Db->EndTransaction();
        own.Processor->UploadNewLocalTransactions();
    }

    // The other workstation runs the day and lets the lock go.
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kErwStore), store);
    env.insert(QString::fromLatin1(kErwFolder), root.path() + QStringLiteral("/Other"));
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ExpenseRulesWorkstationChild.RunsTheDaysJob")});
    ASSERT_TRUE(other.waitForFinished(120000));
    ASSERT_EQ(other.exitCode(), 0);
    EXPECT_TRUE(own.Expenses().isEmpty()) << "nothing downloaded yet";

    // This workstation ticks right after: the day is done.
    ApplicationSession()->SetMachineID(QStringLiteral("E6D"));
    EXPECT_EQ(own.RunJob(), erjSkipped);
    ASSERT_TRUE(own.Processor->DownloadChangesNow(30000));
    const QMap<QString, int> expenses = own.Expenses();
    const TDateTime today = DateOf(LocalDateTimeNow());
    QStringList due;
    for (TDateTime d : ExpenseRuleDueDates(1, {true, true, true, true, true, true, true},
                                           today - 2, 0, today))
        due << rule + u'|' + QDateFromDate(d).toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(expenses.keys(), due);
    for (auto it = expenses.cbegin(); it != expenses.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    ApplicationSession()->SetMachineID(savedMachine);
}
