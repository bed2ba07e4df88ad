// The channel manager in a database on disk: a cancellation the service did
// not get survives the program's end, and the next run, after the database
// is opened again, sends it; a workstation killed in the middle of an import
// loses nothing: what it did not confirm comes again and lands once.
#include "TravelLineImportFixture.h"

#include "../common/TestFolder.h"
#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <cstdio>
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

// The database of a run of the program in a folder, as workstation "K01"
// on the clock above.
class TravelLineDiskRun
{
public:
    TravelLineDiskRun()
    {
        // The tables of the channel manager's tests, as the run registers
        // them.
        TravelLineDataBase registering;
        FSavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("K01"));
        TDateTimeObject::Instance().SetMachineClock(&TravelLineRunningClock);
    }
    ~TravelLineDiskRun()
    {
        Close();
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
        ApplicationSession()->SetMachineID(FSavedMachineID);
    }
    TravelLineDiskRun(const TravelLineDiskRun &) = delete;
    TravelLineDiskRun &operator=(const TravelLineDiskRun &) = delete;

    // The program opens the database: the orders watch the cancellations;
    // the tables the import works on are in use.
    void Open(const QString &AFolder)
    {
        Db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr);
        Db->SetDataBaseID(QStringLiteral("TLDB"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Db->SetEnabledModules({ModuleChannelManager, ModuleServices, 16384, 16, 16777216, 32768});
        ASSERT_NE(Orders(), nullptr);
        ASSERT_NE(TravelLineCancellations(), nullptr);
        FUsed = {Orders(), RoomTypes(), Rooms(), Clients(), OrderLiving(), TravelLineRoomTypesTable};
        for (TTlmTable *table : FUsed) {
            ASSERT_NE(table, nullptr);
            table->IncRefCount();
            Db->TableFirstUse(table);
        }
        Orders()->SetWatchLastCancelledOrders(true);
    }
    void Close()
    {
        if (!Db)
            return;
        for (TTlmTable *table : FUsed)
            table->DecRefCount();
        FUsed.clear();
        Db.reset();
    }
    // Each reservation's order as "order id key", by the reservation.
    QHash<QString, QString> OrdersByReservation() const
    {
        QHash<QString, QString> result;
        TOrdersTable *orders = Orders();
        TTableReadLock lock(orders);
        bool stop = false;
        orders->ForEachRead(
            [&] {
                QString &order = result[orders->ExternalSystemID()->Value()];
                order += (order.isEmpty() ? QString() : QStringLiteral(" and ")) +
                         orders->ID()->Value() + u' ' + orders->Key()->Value();
            },
            feoNoSetWaitCursor, stop);
        return result;
    }

    std::unique_ptr<TTlmDataBase> Db;

private:
    QString FSavedMachineID;
    QList<TTlmTable *> FUsed;
};

// The synchroniser of a run of the program, on the service at AHost.
void TravelLineBindDisk(TTravelLineSync &ASync, const QString &AHost)
{
    ASync.Connector()->SetHost(AHost);
    ASync.SetHotelCode(QStringLiteral("H-1"));
    ASync.SetUserName(QStringLiteral("hotel-login"));
    ASync.SetPassword(QStringLiteral("secret"));
}

class TravelLineOnDisk : public ::testing::Test
{
protected:
    void Open() { Run.Open(Folder.path()); }
    void Close() { Run.Close(); }
    void Bind(TTravelLineSync &ASync) { TravelLineBindDisk(ASync, Service.Host()); }
    int CancelCalls() const
    {
        int calls = 0;
        for (const StandInRequest &r : Service.Calls())
            calls += r.Header(QStringLiteral("SOAPAction")).contains(u"CancelRQ") ? 1 : 0;
        return calls;
    }

    TestFolder Folder;
    TLConnectStandIn Service{QStringLiteral("hotel-login"), QStringLiteral("secret")};
    TravelLineDiskRun Run;
    std::unique_ptr<TTlmDataBase> &Db = Run.Db;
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

// The reservations of the killed import: a thousand of one night each, three
// a night in the three rooms.
QString TravelLineKilledImportReservations()
{
    QList<TlReservation> list;
    for (int i = 0; i < 1000; ++i) {
        TlReservation r;
        r.ID = QStringLiteral("K-%1").arg(i);
        const TDateTime from = EncodeDate(2024, 6, 1) + i / 3;
        r.Stays = {{DateToServiceStr(from), DateToServiceStr(from + 1),
                    {{QString::fromLatin1(TliRoomCode), 1}}, QStringLiteral("3000"),
                    {QStringLiteral("1")}}};
        r.Total = QStringLiteral("3000");
        r.Guests = {{QStringLiteral("1"), QStringLiteral("Гость"), QStringLiteral("Номер %1").arg(i)}};
        list << r;
    }
    return TlReservationsBody(list);
}

// The workstation killed in the middle of an import (a child process): it
// imports from the service and kills itself as soon as its timer, between
// the import's steps, finds this many orders in the database.
TEST(TravelLineKilledImportChild, ImportsUntilKilled)
{
    const QString folder = qEnvironmentVariable("TELLOMAR_TL_KILLED_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by TravelLineOnDisk.AWorkstationKilledMidImportLosesNothing";
    const int killAt = qEnvironmentVariableIntValue("TELLOMAR_TL_KILLED_AT");
    TWeb::SetTrustedCAFile(qEnvironmentVariable("TELLOMAR_TL_KILLED_CA"));
    TravelLineDiskRun run;
    run.Open(folder);
    TTravelLineSync sync;
    TravelLineBindDisk(sync, qEnvironmentVariable("TELLOMAR_TL_KILLED_HOST"));
    // Slices of a millisecond: a fast machine imports the thousand within one
    // slice of the usual length, and the watch would find them all in.
    sync.SetImportSliceMs(1);
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int count = Orders()->RecordCount();
        if (count < killAt)
            return;
        std::printf("killed at %d\n", count);
        std::fflush(stdout);
        std::raise(SIGKILL);
    });
    watch.start();
    const int result = sync.SynchronizeOrders();
    ADD_FAILURE() << "the import ended (" << result << ") with " << Orders()->RecordCount()
                  << " orders before it was killed";
}

TEST_F(TravelLineOnDisk, AWorkstationKilledMidImportLosesNothing)
{
    ASSERT_TRUE(Service.Ready());
    Open();
    Db->BeginTransaction(etpNormal);
    const TID type =
        AppendPosted(RoomTypes(), [&] { RoomTypes()->NameField()->SetValue(QStringLiteral("Стандарт")); });
    auto *map = static_cast<TTravelLineRoomTypesTable *>(TravelLineRoomTypesTable);
    AppendPosted(map, [&] {
        map->RoomType()->SetValue(type);
        map->TravelLineIdentifier()->SetValue(QString::fromLatin1(TliRoomCode));
    });
    for (int i = 1; i <= 3; ++i)
        AppendPosted(Rooms(), [&] {
            Rooms()->NameField()->SetValue(QString::number(100 + i));
            Rooms()->RoomType()->ID()->SetValue(type);
        });
    Db->EndTransaction();
    Close();
    // The service sends the same thousand reservations until they are
    // confirmed.
    Service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
        u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), TravelLineKilledImportReservations()}})});

    // The workstation is killed with part of the fetch imported.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TELLOMAR_TL_KILLED_FOLDER"), Folder.path());
    env.insert(QStringLiteral("TELLOMAR_TL_KILLED_HOST"), Service.Host());
    env.insert(QStringLiteral("TELLOMAR_TL_KILLED_CA"), Service.CAFile());
    env.insert(QStringLiteral("TELLOMAR_TL_KILLED_AT"), QStringLiteral("300"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TravelLineKilledImportChild.*")});
    ASSERT_TRUE(child.waitForFinished(180000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
    const QRegularExpressionMatch killed =
        QRegularExpression(QStringLiteral("killed at (\\d+)")).match(output);
    ASSERT_TRUE(killed.hasMatch()) << output.toStdString();
    const int killedAt = killed.captured(1).toInt();
    ASSERT_LT(killedAt, 1000);
    // Nothing was confirmed.
    for (const StandInRequest &r : Service.Calls())
        EXPECT_FALSE(r.Header(QStringLiteral("SOAPAction")).contains(u"NotifReport"));

    // What it imported is there, each reservation whole and once.
    Open();
    const QHash<QString, QString> before = Run.OrdersByReservation();
    EXPECT_EQ(before.size(), killedAt);
    EXPECT_EQ(Orders()->RecordCount(), killedAt);
    EXPECT_EQ(OrderLiving()->RecordCount(), killedAt);
    EXPECT_EQ(Clients()->RecordCount(), killedAt);

    // The next run gets every reservation again and imports those missing;
    // those here are only confirmed again, with their keys.
    Service.ClearRequests();
    {
        TTravelLineSync sync;
        Bind(sync);
        EXPECT_EQ(sync.SynchronizeOrders(), 1000);
    }
    const QHash<QString, QString> after = Run.OrdersByReservation();
    EXPECT_EQ(after.size(), 1000);
    EXPECT_EQ(Orders()->RecordCount(), 1000);
    EXPECT_EQ(OrderLiving()->RecordCount(), 1000);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    QStringList delivered;
    for (const StandInRequest &r : Service.Calls())
        if (r.Header(QStringLiteral("SOAPAction")).contains(u"NotifReport"))
            delivered << TliDelivered(r.Body);
    ASSERT_EQ(delivered.size(), 1000);
    for (const QString &line : std::as_const(delivered)) {
        const QString id = line.section(u':', 0, 0);
        const QString key = after.value(id).section(u' ', 1);
        EXPECT_EQ(line, id + QStringLiteral(":accepted ") + key);
    }
}

} // namespace
