// The demo database: made once through the new-database path, filled with
// rooms, tariffs, clients, priced bookings and payments, logged in as its
// first user; a second start reuses it.
#include "../base/SntpResponder.h"
#include "MainFormFixture.h"
#include "TestPaths.h"
#include "base/files/cuIniFile.h"
#include "base/values/cuPhoneText.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/persons/unClientsTable.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unCleaningTables.h"
#include "model/persons/unTasksTables.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unMainForm.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

class DemoDataBaseTest : public ::testing::Test, public MainFormFixture
{
protected:
    struct Counts {
        qint32 Rooms = 0, Types = 0, Clients = 0, Orders = 0, Payments = 0, Unpriced = 0;
        // Orders whose received sum is not what the cash box took for them.
        qint32 Unbalanced = 0;
        // Orders with fewer places than guests (the order dialog asks about
        // each of them on saving).
        qint32 Unplaced = 0;
        // Orders without a number (the guest cannot name it, a search by it
        // finds nothing).
        qint32 Unnumbered = 0;
        bool operator==(const Counts &) const = default;
    };
    static Counts Count()
    {
        Counts c;
        c.Rooms = RoomsTable->RecordCount();
        c.Types = RoomTypesTable->RecordCount();
        c.Clients = ClientsTable->RecordCount();
        c.Payments = CashboxTable->RecordCount();
        auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
        QHash<TID, TMoney> paid;
        {
            TTableReadLock lock(cashbox);
            for (cashbox->First(); !cashbox->Eof(); cashbox->Next())
                paid[cashbox->Order()->Value()] += cashbox->Money()->Value();
        }
        TOrdersTable *orders = Orders();
        TTableReadLock lock(orders);
        for (orders->First(); !orders->Eof(); orders->Next()) {
            ++c.Orders;
            if (orders->Price()->Value() <= TMoney())
                ++c.Unpriced;
            if (MoneyOrZero(orders->PriceReceived()) != paid.value(orders->Cur()))
                ++c.Unbalanced;
            const qint32 places = orders->Places()->IsNull() ? 0 : orders->Places()->Value();
            if (places < orders->Clients()->Value().size())
                ++c.Unplaced;
            if (orders->Key()->Value().isEmpty())
                ++c.Unnumbered;
        }
        return c;
    }

    // What the runs of the program in the work folder logged.
    static QString LogText(const QString &AWork)
    {
        QString text;
        for (const QString &name : QDir(AWork + "/Log").entryList({"*.txt"}, QDir::Files)) {
            QFile file(AWork + "/Log/" + name);
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    // Runs the program with "Demo" in the work folder until AStop holds,
    // then kills it with SIGKILL (or ends it with SIGTERM).
    static void RunDemo(const QString &AWork, const std::function<bool()> &AStop, bool AKill)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(BuiltFile(TELLOMAR_BINARY), {"WorkPath=" + AWork, "Demo"});
        ASSERT_TRUE(program.waitForStarted(30000));
        QElapsedTimer waited;
        waited.start();
        while (!AStop() && waited.elapsed() < 120000 && program.state() == QProcess::Running)
            QThread::msleep(2);
        EXPECT_TRUE(AStop()) << LogText(AWork).toStdString();
        if (AKill)
            program.kill();
        else
            program.terminate();
        EXPECT_TRUE(program.waitForFinished(30000));
    }
    // A start that runs until the demo is ready and ends normally.
    static void RunDemoUntilReady(const QString &AWork)
    {
        const qsizetype ready = LogText(AWork).count(";Demo.Ready");
        RunDemo(AWork, [&] { return LogText(AWork).count(";Demo.Ready") > ready; }, false);
    }
    // The stored account list read again and the demo opened from it, as a
    // new start does: its one account logged in.
    void ReopenDemo(TMainForm &AWindow)
    {
        global().DataBaseAccounts().LoadUserKeys();
        EXPECT_EQ(global().DataBaseAccounts().UserKeyCount(), 1);
        AWindow.SetLoginMode();
        OpenDemoDataBase(AWindow);
    }
    // The work folder answers no clock server: the runs keep their own time.
    void UseSilentClock(const SntpResponder &AClock)
    {
        TIniFile(folder().path() + "/Tellomar.ini").WriteString("Settings", "NTPServer", AClock.Server());
    }
};

TEST_F(DemoDataBaseTest, TheDemoIsMadeOnceFilledAndLoggedInAsItsFirstUser)
{
    Counts first;
    {
        TMainForm window;
        window.SetLoginMode();
        OpenDemoDataBase(window);
        ASSERT_EQ(window.AppMode(), amWorking);
        EXPECT_EQ(window.Account()->KeyInfo().DataBaseName, DemoDataBaseFolder);
        EXPECT_EQ(window.Account()->DisplayName(), "Гостевой дом «Прибой» (демо)");
        first = Count();
        EXPECT_GE(first.Rooms, 20);
        EXPECT_LE(first.Rooms, 40);
        EXPECT_GE(first.Types, 2);
        EXPECT_GT(first.Clients, 5);
        EXPECT_GT(first.Orders, first.Rooms);
        EXPECT_EQ(first.Unpriced, 0);
        EXPECT_EQ(first.Unbalanced, 0);
        EXPECT_EQ(first.Unplaced, 0);
        EXPECT_EQ(first.Unnumbered, 0);
        EXPECT_GT(first.Payments, 0);
        window.close();
    }
    EXPECT_EQ(global().DataBaseAccounts().UserKeyCount(), 1);
    // The account list is stored: a new start finds the same demo.
    global().DataBaseAccounts().LoadUserKeys();
    TMainForm window;
    window.SetLoginMode();
    OpenDemoDataBase(window);
    ASSERT_EQ(window.AppMode(), amWorking);
    EXPECT_EQ(global().DataBaseAccounts().UserKeyCount(), 1);
    EXPECT_EQ(Count(), first);
}

// The program started with "Demo" and killed while it fills the demo, once
// before its data is written and once just after: a new start makes the
// demo once, never twice.
TEST_F(DemoDataBaseTest, AKilledFirstStartNeverDoublesTheDemo)
{
    SntpResponder clock(SntpResponder::Mode::Silent);
    const QString work = folder().path();
    UseSilentClock(clock);
    QString rooms;
    for (int i = 0; i < TableDescriptors().Count(); ++i)
        if (TableDescriptors().Items(i)->TableName() == QLatin1String("Rooms"))
            rooms = TableDescriptors().Items(i)->CharName();
    ASSERT_FALSE(rooms.isEmpty());
    // A transaction of the demo's folder that adds rooms.
    auto roomsWritten = [&] {
        for (QDirIterator it(work, {"*.ts"}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString name = QFileInfo(it.next()).fileName();
            if (name.contains(u'{') && TransactionFileConcernsCharName(name, rooms))
                return true;
        }
        return false;
    };
    // Killed as the fill begins (before its one transaction is written,
    // unless the machine is slow to look), then as soon as it is written.
    RunDemo(work, [&] { return LogText(work).contains(";Demo.Fill.Begin"); }, true);
    RunDemo(work, roomsWritten, true);
    RunDemoUntilReady(work);

    TMainForm window;
    ReopenDemo(window);
    ASSERT_EQ(window.AppMode(), amWorking);
    const Counts counts = Count();
    EXPECT_EQ(counts.Rooms, 26);
    EXPECT_EQ(counts.Types, 4);
    EXPECT_EQ(counts.Clients, 17);
    EXPECT_GT(counts.Orders, counts.Rooms);
    EXPECT_LE(counts.Orders, 2 * counts.Rooms);
    EXPECT_EQ(counts.Unbalanced, 0);
    EXPECT_EQ(counts.Unnumbered, 0);
    window.close();
}

// A first start killed the moment the demo's account appears in the list
// leaves no crippled demo: the account appears only once the demo is whole,
// so the next start finds it whole, with all its modules.
TEST_F(DemoDataBaseTest, AStartKilledAsTheAccountIsListedLeavesTheWholeDemo)
{
    SntpResponder clock(SntpResponder::Mode::Silent);
    const QString work = folder().path();
    UseSilentClock(clock);
    const QString list = work + "/DataBaseAccounts.txt";
    RunDemo(work, [&] { return QFileInfo(list).size() > 0; }, true);
    RunDemoUntilReady(work);

    TMainForm window;
    ReopenDemo(window);
    ASSERT_EQ(window.AppMode(), amWorking);
    const Counts counts = Count();
    EXPECT_EQ(counts.Rooms, 26);
    EXPECT_EQ(counts.Clients, 17);
    const TIntegerDynArray modules = window.DataBase()->EnabledModules();
    for (int module : {17, 1024, ModuleCleaning, ModuleExpenses, ModuleTasks, ModulePromoCodes})
        EXPECT_TRUE(modules.contains(module)) << module;
    window.close();
}

// The demo stores its guests' phones as the client card stores a Russian
// number, and prints its receipts on the virtual register of its own.
TEST_F(DemoDataBaseTest, PhonesAreStoredAsTheCardStoresThemAndTheRegisterIsVirtual)
{
    TMainForm window;
    window.SetLoginMode();
    OpenDemoDataBase(window);
    ASSERT_EQ(window.AppMode(), amWorking);
    auto *clients = static_cast<TClientsTable *>(ClientsTable);
    int phones = 0;
    clients->ForEachRead(
        [&] {
            const QString phone = clients->Phone()->Value();
            if (phone.isEmpty())
                return;
            ++phones;
            EXPECT_EQ(phone.size(), 10) << phone.toStdString();
            EXPECT_EQ(PhoneToDigits(phone), phone) << phone.toStdString();
            EXPECT_FALSE(clients->FullPhoneSpecified()->Value());
        },
        feoNoSetWaitCursor);
    EXPECT_GE(phones, 16);
    EXPECT_EQ(window.Account()->IniFile().ReadInteger("CashRegisterSettings", "KKMType", -1), 3);
    EXPECT_FALSE(global().IniFile().ValueExists("CashRegisterSettings", "KKMType"));
    window.close();
}

} // namespace
