// The channel manager's queue of cancellations in a database on disk: a
// cancellation the service did not get survives the program's end, and the
// next run, after the database is opened again, sends it.
#include "TravelLineDataBase.h"
#include "TravelLineFixture.h"

#include "../common/TestFolder.h"
#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"

#include <QElapsedTimer>

#include <memory>

namespace
{

// 1 May 2024 12:00 and on as time goes: transaction files get names of
// their own.
TDateTime TravelLineRunningClock()
{
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return TravelLineTestClock() + double(since.elapsed()) / MSecsPerDay;
}

class TravelLineOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables of the channel manager's tests, as the run registers
        // them.
        TravelLineDataBase registering;
        SavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("K01"));
        TDateTimeObject::Instance().SetMachineClock(&TravelLineRunningClock);
    }
    void TearDown() override
    {
        Close();
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
        ApplicationSession()->SetMachineID(SavedMachineID);
    }
    // The program opens the database: the orders watch the cancellations.
    void Open()
    {
        Db = std::make_unique<TTlmDataBase>(Folder.path(), QStringLiteral("Data"), nullptr);
        Db->SetDataBaseID(QStringLiteral("TLDB"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Db->SetEnabledModules({ModuleChannelManager, ModuleServices, 16384, 16, 16777216, 32768});
        ASSERT_NE(Orders(), nullptr);
        ASSERT_NE(TravelLineCancellations(), nullptr);
        Orders()->IncRefCount();
        Db->TableFirstUse(Orders());
        Orders()->SetWatchLastCancelledOrders(true);
    }
    void Close()
    {
        if (!Db)
            return;
        Orders()->DecRefCount();
        Db.reset();
    }
    // The synchroniser of a run of the program, on the stand-in.
    void Bind(TTravelLineSync &ASync)
    {
        ASync.Connector()->SetHost(Service.Host());
        ASync.SetHotelCode(QStringLiteral("H-1"));
        ASync.SetUserName(QStringLiteral("hotel-login"));
        ASync.SetPassword(QStringLiteral("secret"));
    }
    int CancelCalls() const
    {
        int calls = 0;
        for (const StandInRequest &r : Service.Calls())
            calls += r.Header(QStringLiteral("SOAPAction")).contains(u"CancelRQ") ? 1 : 0;
        return calls;
    }

    QString SavedMachineID;
    TestFolder Folder;
    TLConnectStandIn Service{QStringLiteral("hotel-login"), QStringLiteral("secret")};
    std::unique_ptr<TTlmDataBase> Db;
};

TEST_F(TravelLineOnDisk, ACancellationTheServiceDidNotGetIsSentAfterARestart)
{
    ASSERT_TRUE(Service.Ready());
    Open();
    TOrdersTable *orders = Orders();
    Db->BeginTransaction(etpNormal);
    const TID order = AppendPosted(orders, [&] {
        orders->State()->SetValue(osReserved);
        orders->DateFrom()->SetValue(EncodeDate(2024, 5, 10));
        orders->DateTo()->SetValue(EncodeDate(2024, 5, 12));
        orders->ExternalSystemID()->SetValue(QStringLiteral("R-9"));
        orders->Locations()->SetValue({QStringLiteral("ROOM-101")});
    });
    Db->EndTransaction();
    // The desk cancels the order while the service is away.
    Db->BeginTransaction(etpNormal);
    {
        TTableUpdateLock lock(orders, false);
        ASSERT_TRUE(orders->Locate(order));
        orders->Edit();
        orders->State()->SetValue(osCancelled);
        orders->Post();
    }
    Db->EndTransaction();
    ASSERT_EQ(TravelLineCancellations()->Pending(), QStringList({QStringLiteral("R-9")}));
    Service.SetReplies(QJsonArray{
        TLConnectStandIn::Reply(u"HotelReadReservationRQ",
                                {{QStringLiteral("ota_body"), TlReservationsBody({})}}),
        TLConnectStandIn::Reply(u"CancelRQ", {{QStringLiteral("close"), true}})});
    {
        TTravelLineSync sync;
        Bind(sync);
        EXPECT_EQ(sync.SynchronizeOrders(), 0);
    }
    EXPECT_EQ(CancelCalls(), 1);
    Close();

    // The program starts again: the cancellation waits in the database.
    Service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
        u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), TlReservationsBody({})}})});
    Service.ClearRequests();
    Open();
    EXPECT_EQ(TravelLineCancellations()->Pending(), QStringList({QStringLiteral("R-9")}));
    {
        TTravelLineSync sync;
        Bind(sync);
        EXPECT_EQ(sync.SynchronizeOrders(), 0);
    }
    ASSERT_EQ(CancelCalls(), 1);
    EXPECT_TRUE(Service.Calls().last().Body.contains("ID=\"R-9\""));
    EXPECT_TRUE(TravelLineCancellations()->Pending().isEmpty());
    Close();

    // Answered, it is gone for good.
    Open();
    EXPECT_TRUE(TravelLineCancellations()->Pending().isEmpty());
}

} // namespace
