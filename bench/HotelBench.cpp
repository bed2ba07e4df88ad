// A hotel as a user meets it: 500 rooms, 30,000 clients and 50,000 orders
// over a year, each order with its accommodation line and a payment, every
// post leaving its entry in the action log (about 200,000), made through the
// program's own tables in a real database folder. Each measurement runs in a
// fresh process of this program:
//
//   compound  the compaction after 3,000 transactions of everyday work (new
//             orders with their lines and payments, payments on orders,
//             changes of state) on top of the compacted hotel, pinned to one
//             core; also the time the action log takes to load with them
//   open      opening the database and loading the tables the hotel's pages
//             read (log, clients, orders, accommodation, cash box), every
//             stored value made ready to read, once
//             with the whole hotel in 135 pending transaction files (the
//             hotel made in 135 transactions and never compacted) and once
//             compacted: the times and peak memory side by side
//   keys      1,000 new orders numbered one after another: the time of a
//             new order key at the first orders against the last
//
//   bench_HotelBench [folder]   (the folder is kept when given)
//
// Run it pinned as users' two-core machines are: taskset -c 0,1.
#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/files/cuDeflate.h"
#include "base/knots/cuKnot.h"
#include "base/knots/cuTreeFile.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unEngineServices.h"
#include "engine/services/unLogTable.h"
#include "engine/storage/unTable.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTable.h"
#include "model/money/unCashboxTables.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/tables/unServicesTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr int HbRooms = 500;
constexpr int HbClients = 30000;
constexpr int HbOrders = 50000;
// The hotel in 135 transactions: the rooms, the clients in 20, the orders in
// 114.
constexpr int HbClientBatches = 20;
constexpr int HbOrderBatches = 114;
constexpr int HbWorkTransactions = 3000;
constexpr int HbNewOrders = 1000;
const TDateTime HbYear = 45658; // 2025-01-01

// The clock of the run: it walks through the year as the hotel is made, so
// that log entries and creation dates spread as a year's work does.
// Each reading moves it on by a millisecond, so that transaction names stay
// apart; it never goes back.
TDateTime HbNow = HbYear + 0.4;
TDateTime HbClock()
{
    HbNow += 1.0 / 86400000;
    return HbNow;
}
void HbSetNow(TDateTime AValue)
{
    HbNow = std::max(HbNow, AValue);
}

double HbSeconds(const QElapsedTimer &ATimer)
{
    return double(ATimer.nsecsElapsed()) / 1e9;
}

double HbCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 HbPeakKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss);
}

// The first processor this process may use, alone.
void HbPinToOneCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof(one), &one);
            return;
        }
}

void HbRegisterTables()
{
    // As the program registers them, less what the hotel does not use.
    RegisterEngineServices();
    RegisterGeneralSettingsTables();
    RegisterRoomsTables();
    RegisterPricesTable();
    RegisterOrdersTable();
    RegisterCashboxTables();
    RegisterEmployeesTables();
    RegisterClientsTable();
    RegisterBuildingsTables();
    RegisterServicesTables();
    RegisterOrderLinesTables();
    RegisterBookingTables();
}

// The open database of one process and the tables the hotel uses.
class THotel
{
public:
    explicit THotel(const QString &AFolder)
    {
        ApplicationSession()->SetMachineID(QStringLiteral("H01"));
        ApplicationSession()->SetSilent(true);
        TDateTimeObject::Instance().SetMachineClock(&HbClock);
        RecoverInterruptedCompound(AFolder + QStringLiteral("/Data/"));
        Db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr);
        Db->SetDataBaseID(QStringLiteral("HOTELBENCH"));
        Db->SetAccount(QStringLiteral("Hotel"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        // Clients, buildings, cash box, services.
        Db->SetEnabledModules({16777216, 128, 16, ModuleServices, 8388607});
    }
    ~THotel()
    {
        for (auto it = FHeld.rbegin(); it != FHeld.rend(); ++it)
            (*it)->DecRefCount();
    }

    // Takes a reference to each table the pages of the hotel read: each
    // loads on its first.
    void Use()
    {
        for (TTlmTable *table : {LogTable, RoomTypesTable, RoomsTable, ClientsTable, OrdersTable,
                                 OrderLivingTable, CashboxTable})
            Hold(table);
        Log = static_cast<TLogTable *>(LogTable);
        Types = RoomTypes();
        RoomsT = Rooms();
        ClientsT = Clients();
        OrdersT = Orders();
        Living = OrderLiving();
        Cashbox = static_cast<TCashboxTable *>(CashboxTable);
    }

    // Every stored value of the tables held made ready to read, as the
    // pages and reports that read them all do (the columns of data files
    // decode on first use).
    void ReadAll()
    {
        for (TTlmTable *table : FHeld) {
            TTlmFieldDynArray fields;
            for (int f = 0; f < table->DataFieldCount(); ++f)
                fields.append(table->DataFields(f));
            TTlmField::PrepareWholePass(fields);
        }
    }

    qint64 Records() const
    {
        qint64 n = 0;
        for (TTlmTable *table : FHeld)
            n += table->RecordCount();
        return n;
    }

    std::unique_ptr<TTlmDataBase> Db;
    TLogTable *Log = nullptr;
    TRoomTypesTable *Types = nullptr;
    TRoomsTable *RoomsT = nullptr;
    TClientsTable *ClientsT = nullptr;
    TOrdersTable *OrdersT = nullptr;
    TOrderLivingTable *Living = nullptr;
    TCashboxTable *Cashbox = nullptr;

private:
    void Hold(TTlmTable *ATable)
    {
        if (!ATable)
            return;
        ATable->IncRefCount();
        Db->TableFirstUse(ATable);
        FHeld.push_back(ATable);
    }
    std::vector<TTlmTable *> FHeld;
};

template <class F> TID HbAdd(TTlmTable *ATable, F &&ASet)
{
    ATable->BeginUpdate();
    ATable->Append();
    ASet();
    ATable->Post();
    const TID id = ATable->Cur();
    ATable->EndUpdate(false);
    return id;
}

// One order as the order dialog saves it: the order, its accommodation line
// and, when the guest paid, the payment in the cash box.
struct THbOrder {
    TID Room, Client;
    TDateTime From = 0;
    int Nights = 1;
    qint64 DayPrice = 0; // roubles
    bool Paid = false;
    bool Departed = false;
    QString Key;
};

TID HbAddOrder(THotel &AHotel, const THbOrder &AOrder)
{
    TOrdersTable *orders = AHotel.OrdersT;
    const qint64 price = AOrder.DayPrice * AOrder.Nights;
    const TID id = HbAdd(orders, [&] {
        orders->State()->SetValue(osLiving);
        orders->DateFrom()->SetValue(AOrder.From);
        orders->DateTo()->SetValue(AOrder.From + AOrder.Nights);
        orders->Locations()->SetValue(TIDs{AOrder.Room});
        orders->Clients()->SetValue(TIDs{AOrder.Client});
        orders->Price()->SetValue(TMoney::FromInt(price));
        orders->Places()->SetValue(1);
        orders->Key()->SetValue(AOrder.Key);
    });
    TOrderLivingTable *living = AHotel.Living;
    HbAdd(living, [&] {
        living->OrderID()->SetValue(id);
        living->LocationID()->SetValue(AOrder.Room);
        living->FromDate()->SetValue(AOrder.From);
        living->Count()->SetValue(AOrder.Nights);
        living->Price()->SetValue(TMoney::FromInt(AOrder.DayPrice));
    });
    if (AOrder.Paid) {
        TCashboxTable *cashbox = AHotel.Cashbox;
        HbAdd(cashbox, [&] {
            cashbox->Client()->SetValue(AOrder.Client);
            cashbox->Order()->SetValue(id);
            cashbox->Money()->SetValue(TMoney::FromInt(price));
        });
    }
    // The received sum after the payment, and the departure of a past stay.
    if (AOrder.Paid || AOrder.Departed) {
        orders->BeginUpdate();
        orders->Locate(id);
        orders->Edit();
        if (AOrder.Paid)
            orders->PriceReceived()->SetValue(TMoney::FromInt(price));
        if (AOrder.Departed)
            orders->State()->SetValue(osDeparted);
        orders->Post();
        orders->EndUpdate(false);
    }
    return id;
}

// ---- the phases

struct THbResult {
    double Seconds = 0;
    double CpuSeconds = 0;
    qint64 PeakKB = 0;
    qint64 Records = 0;
    double First = 0, Last = 0; // keys: the first and last orders' key times
    double Extra = 0;
};

THbResult HbMake(const QString &AFolder)
{
    THotel hotel(AFolder);
    hotel.Use();
    std::mt19937 random(2025);
    auto pick = [&](int AMax) { return int(random() % unsigned(AMax)); };
    TTlmDataBase &db = *hotel.Db;

    TIDs types, rooms;
    db.BeginTransaction(etpNormal);
    for (int t = 0; t < 4; ++t)
        types << HbAdd(hotel.Types, [&] {
            hotel.Types->NameField()->SetValue(QStringLiteral("Категория %1").arg(t + 1));
        });
    for (int r = 0; r < HbRooms; ++r)
        rooms << HbAdd(hotel.RoomsT, [&] {
            hotel.RoomsT->NameField()->SetValue(QString::number(100 * (1 + r / 25) + r % 25));
            hotel.RoomsT->RoomType()->ID()->SetValue(types[r % 4]);
            hotel.RoomsT->Places()->SetValue(1 + r % 4);
        });
    db.EndTransaction();

    static const char *const names[] = {"Иванов",  "Петров",  "Сидоров", "Кузнецов", "Смирнов",
                                        "Попов",   "Васильев", "Соколов", "Михайлов", "Новиков"};
    static const char *const first[] = {"Иван", "Пётр", "Анна", "Мария", "Сергей", "Ольга"};
    TIDs clients;
    for (int b = 0; b < HbClientBatches; ++b) {
        db.BeginTransaction(etpNormal);
        for (int c = b * HbClients / HbClientBatches; c < (b + 1) * HbClients / HbClientBatches;
             ++c)
            clients << HbAdd(hotel.ClientsT, [&] {
                hotel.ClientsT->NameField()->SetValue(QString::fromUtf8(names[pick(10)]) + u' ' +
                                                      QString::fromUtf8(first[pick(6)]) + u' ' +
                                                      QString::number(c));
            });
        db.EndTransaction();
    }

    for (int b = 0; b < HbOrderBatches; ++b) {
        db.BeginTransaction(etpNormal);
        for (int o = b * HbOrders / HbOrderBatches; o < (b + 1) * HbOrders / HbOrderBatches; ++o) {
            // The day's work: the clock walks through the year.
            HbSetNow(HbYear + 365.0 * o / HbOrders + 0.4);
            THbOrder order;
            order.Room = rooms[pick(HbRooms)];
            order.Client = clients[pick(HbClients)];
            order.From = HbYear + std::floor(365.0 * o / HbOrders) + pick(20);
            order.Nights = 1 + pick(7);
            order.DayPrice = 2000 + 500 * pick(8);
            order.Paid = pick(10) < 8;
            order.Departed = pick(10) < 7;
            order.Key = QString::number(100000 + o);
            HbAddOrder(hotel, order);
        }
        db.EndTransaction();
    }
    THbResult result;
    result.Records = hotel.Records();
    return result;
}

// A year's everyday work on top: new orders with their lines and payments,
// payments on orders, changes of state; one transaction each.
THbResult HbWork(const QString &AFolder)
{
    THotel hotel(AFolder);
    hotel.Use();
    std::mt19937 random(2026);
    auto pick = [&](int AMax) { return int(random() % unsigned(AMax)); };
    TTlmDataBase &db = *hotel.Db;
    TIDs rooms, clients, orders;
    for (qint32 i = 0; i < hotel.RoomsT->RecordCount(); ++i)
        rooms << hotel.RoomsT->ID()->IDAt(i);
    for (qint32 i = 0; i < hotel.ClientsT->RecordCount(); ++i)
        clients << hotel.ClientsT->ID()->IDAt(i);
    for (qint32 i = 0; i < hotel.OrdersT->RecordCount(); ++i)
        orders << hotel.OrdersT->ID()->IDAt(i);
    TOrdersTable *o = hotel.OrdersT;
    for (int t = 0; t < HbWorkTransactions; ++t) {
        HbSetNow(HbYear + 365 + t / 100.0 + 0.4);
        db.BeginTransaction(etpNormal);
        switch (t % 3) {
        case 0: {
            THbOrder order;
            order.Room = rooms[pick(int(rooms.size()))];
            order.Client = clients[pick(int(clients.size()))];
            order.From = HbYear + 365 + t / 100 + pick(30);
            order.Nights = 1 + pick(7);
            order.DayPrice = 2000 + 500 * pick(8);
            order.Paid = true;
            order.Key = QString::number(200000 + t);
            orders << HbAddOrder(hotel, order);
            break;
        }
        case 1: {
            const TID id = orders[pick(int(orders.size()))];
            o->BeginUpdate();
            o->Locate(id);
            const TID client = o->Clients()->Value().value(0);
            o->Edit();
            o->PriceReceived()->SetValue(o->PriceReceived()->Value() + TMoney::FromInt(1000));
            o->Post();
            o->EndUpdate(false);
            HbAdd(hotel.Cashbox, [&] {
                hotel.Cashbox->Client()->SetValue(client);
                hotel.Cashbox->Order()->SetValue(id);
                hotel.Cashbox->Money()->SetValue(TMoney::FromInt(1000));
            });
            break;
        }
        default: {
            o->BeginUpdate();
            o->Locate(orders[pick(int(orders.size()))]);
            o->Edit();
            o->State()->SetValue(o->State()->Value() == osCancelled ? osReserved : osCancelled);
            o->Post();
            o->EndUpdate(false);
        }
        }
        db.EndTransaction();
    }
    THbResult result;
    result.Records = hotel.Records();
    return result;
}

THbResult HbCompound(const QString &AFolder)
{
    HbPinToOneCore();
    THbResult result;
    QElapsedTimer timer;
    timer.start();
    const double cpu = HbCpuSeconds();
    {
        THotel hotel(AFolder);
        if (!CompoundEx(hotel.Db.get(), false))
            std::printf("compound refused\n");
    }
    result.Seconds = HbSeconds(timer);
    result.CpuSeconds = HbCpuSeconds() - cpu;
    result.PeakKB = HbPeakKB();
    return result;
}

THbResult HbOpen(const QString &AFolder)
{
    THbResult result;
    QElapsedTimer timer;
    timer.start();
    const double cpu = HbCpuSeconds();
    THotel hotel(AFolder);
    hotel.Use();
    hotel.ReadAll();
    result.Seconds = HbSeconds(timer);
    result.CpuSeconds = HbCpuSeconds() - cpu;
    result.PeakKB = HbPeakKB();
    result.Records = hotel.Records();
    return result;
}

// The log replayed: every entry of the log applied from transaction files.
THbResult HbReplay(const QString &AFolder)
{
    THbResult result;
    THotel hotel(AFolder);
    QElapsedTimer timer;
    timer.start();
    LogTable->IncRefCount();
    hotel.Db->TableFirstUse(LogTable);
    result.Seconds = HbSeconds(timer);
    result.Records = LogTable->RecordCount();
    LogTable->DecRefCount();
    return result;
}

THbResult HbKeys(const QString &AFolder)
{
    THbResult result;
    THotel hotel(AFolder);
    hotel.Use();
    std::mt19937 random(2027);
    auto pick = [&](int AMax) { return int(random() % unsigned(AMax)); };
    TIDs rooms, clients;
    for (qint32 i = 0; i < hotel.RoomsT->RecordCount(); ++i)
        rooms << hotel.RoomsT->ID()->IDAt(i);
    for (qint32 i = 0; i < hotel.ClientsT->RecordCount(); ++i)
        clients << hotel.ClientsT->ID()->IDAt(i);
    std::vector<double> keyTimes;
    QElapsedTimer timer;
    for (int n = 0; n < HbNewOrders; ++n) {
        HbSetNow(HbYear + 400 + n / 100.0 + 0.4);
        THbOrder order;
        order.Room = rooms[pick(int(rooms.size()))];
        order.Client = clients[pick(int(clients.size()))];
        order.From = HbYear + 400 + n / 100 + pick(30);
        order.Nights = 1 + pick(7);
        order.DayPrice = 3000;
        order.Paid = true;
        timer.start();
        order.Key = hotel.OrdersT->GenerateNextOrderKey();
        keyTimes.push_back(HbSeconds(timer));
        hotel.Db->BeginTransaction(etpNormal);
        HbAddOrder(hotel, order);
        hotel.Db->EndTransaction();
    }
    // The median of the first and of the last fifty.
    auto median = [](std::vector<double> ATimes) {
        std::sort(ATimes.begin(), ATimes.end());
        return ATimes[ATimes.size() / 2];
    };
    result.First = median({keyTimes.begin(), keyTimes.begin() + 50});
    result.Last = median({keyTimes.end() - 50, keyTimes.end()});
    result.Records = hotel.OrdersT->RecordCount();
    return result;
}

// libdeflate's levels on the texts of the hotel's transaction files: the
// processor time of compressing them all and the bytes made, each level
// against the program's.
void HbLevels(const QString &AFolder)
{
    std::vector<QByteArray> texts;
    qint64 total = 0;
    const QDir data(AFolder + QStringLiteral("/Data"));
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files)) {
        QByteArray text;
        bool united = false;
        if (TryInflateTreeFileText(ReadFileBytes(data.filePath(name)), name, TTreeFileLimits(), text,
                                   united)) {
            total += text.size();
            texts.push_back(std::move(text));
        }
    }
    const int program = TransactionDeflateLevel();
    std::printf("transaction texts: %zu files, %.1f MB\n", texts.size(), total / 1048576.0);
    for (int level = 1; level <= 9; ++level) {
        qint64 bytes = 0;
        const double cpu = HbCpuSeconds();
        for (int pass = 0; pass < 3; ++pass)
            for (const QByteArray &text : texts)
                bytes += ZlibDeflate(text, level).size();
        const double seconds = (HbCpuSeconds() - cpu) / 3;
        std::printf("level %d%s: %.3f s cpu, %.1f MB/s, %.2f MB (%.1f%% of the text)\n", level,
                    level == program ? " (the program's)" : "", seconds,
                    total / 1048576.0 / seconds, bytes / 3 / 1048576.0,
                    100.0 * double(bytes / 3) / double(total));
    }
}

// Reading the transaction files alone, as the first table's load reads
// them: the time and the memory the changes hold.
void HbParse(const QString &AFolder)
{
    const QDir data(AFolder + QStringLiteral("/Data"));
    std::vector<TTlmLoadedTransaction> list;
    const double cpu = HbCpuSeconds();
    qint64 held = 0;
    QByteArray text;
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files)) {
        const auto changes =
            LoadTransactionChanges(QStringLiteral("HOTELBENCH"), data.filePath(name), &text);
        held += changes->HeldBytes();
        list.emplace_back().Keep(*changes);
    }
    std::printf("read %zu files in %.3f s cpu; %.1f MB held whole\n", list.size(),
                HbCpuSeconds() - cpu, held / 1048576.0);
}

int HbRunPhase(const QString &APhase, const QString &AFolder)
{
    if (APhase == QLatin1String("parse")) {
        HbParse(AFolder);
        return 0;
    }
    if (APhase == QLatin1String("levels")) {
        HbLevels(AFolder);
        return 0;
    }
    THbResult r;
    if (APhase == QLatin1String("make"))
        r = HbMake(AFolder);
    else if (APhase == QLatin1String("work"))
        r = HbWork(AFolder);
    else if (APhase == QLatin1String("compound"))
        r = HbCompound(AFolder);
    else if (APhase == QLatin1String("open"))
        r = HbOpen(AFolder);
    else if (APhase == QLatin1String("replay"))
        r = HbReplay(AFolder);
    else if (APhase == QLatin1String("keys"))
        r = HbKeys(AFolder);
    else
        return 2;
    std::printf("RESULT %.6f %.6f %lld %lld %.9f %.9f\n", r.Seconds, r.CpuSeconds,
                static_cast<long long>(r.PeakKB), static_cast<long long>(r.Records), r.First,
                r.Last);
    return 0;
}

THbResult HbChild(const QString &APhase, const QString &AFolder)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--phase"), APhase, AFolder});
    child.waitForFinished(-1);
    THbResult out;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT ")) {
            if (!line.isEmpty())
                std::printf("%s\n", line.constData());
            continue;
        }
        const QList<QByteArray> f = line.split(' ');
        out.Seconds = f.value(1).toDouble();
        out.CpuSeconds = f.value(2).toDouble();
        out.PeakKB = f.value(3).toLongLong();
        out.Records = f.value(4).toLongLong();
        out.First = f.value(5).toDouble();
        out.Last = f.value(6).toDouble();
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::printf("%s failed\n", qPrintable(APhase));
    std::fflush(stdout);
    return out;
}

bool HbCopyFolder(const QString &AFrom, const QString &ATo)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), AFrom, ATo}) == 0;
}

int HbTransactionFiles(const QString &AFolder)
{
    return int(QDir(AFolder + QStringLiteral("/Data"))
                   .entryList({QStringLiteral("*.ts")}, QDir::Files)
                   .size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HbRegisterTables();
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--phase"))
        return HbRunPhase(args.value(1), args.value(2));

    QTemporaryDir temporary;
    const QString root = args.isEmpty() ? temporary.path() : args.value(0);
    QDir().mkpath(root);
    const QString pending = root + QStringLiteral("/pending"),
                  compacted = root + QStringLiteral("/compacted"),
                  worked = root + QStringLiteral("/worked");
    if (!QDir(pending).exists()) {
        QElapsedTimer timer;
        timer.start();
        const THbResult made = HbChild(QStringLiteral("make"), pending);
        std::printf("made the hotel: %lld records in %d transaction files, %.1f s\n",
                    static_cast<long long>(made.Records), HbTransactionFiles(pending),
                    HbSeconds(timer));
    }
    if (!QDir(compacted).exists()) {
        HbCopyFolder(pending, compacted);
        const THbResult first = HbChild(QStringLiteral("compound"), compacted);
        std::printf("compacted the 135 files: %.3f s\n", first.Seconds);
    }
    if (!QDir(worked).exists()) {
        HbCopyFolder(compacted, worked);
        HbChild(QStringLiteral("work"), worked);
        std::printf("a year's work: %d transaction files\n", HbTransactionFiles(worked));
    }

    // The compaction after the year's work, on a copy each time.
    for (int run = 0; run < 3; ++run) {
        const QString scratch = root + QStringLiteral("/scratch");
        QDir(scratch).removeRecursively();
        HbCopyFolder(worked, scratch);
        const THbResult replay = HbChild(QStringLiteral("replay"), scratch);
        const THbResult c = HbChild(QStringLiteral("compound"), scratch);
        std::printf("compound after %d transactions (one core): %.3f s wall, %.3f s cpu, peak "
                    "%.0f MB; the log of %lld entries loaded with its transactions in %.3f s\n",
                    HbWorkTransactions, c.Seconds, c.CpuSeconds, c.PeakKB / 1024.0,
                    static_cast<long long>(replay.Records), replay.Seconds);
        QDir(scratch).removeRecursively();
    }

    // Opening with the hotel in pending transaction files against compacted.
    for (int run = 0; run < 3; ++run) {
        const THbResult p = HbChild(QStringLiteral("open"), pending);
        const THbResult c = HbChild(QStringLiteral("open"), compacted);
        std::printf("open %lld records: 135 pending files %.3f s (cpu %.3f), peak %.0f MB; "
                    "compacted %.3f s (cpu %.3f), peak %.0f MB; ratio time %.2f, memory %.2f\n",
                    static_cast<long long>(p.Records), p.Seconds, p.CpuSeconds,
                    p.PeakKB / 1024.0, c.Seconds, c.CpuSeconds, c.PeakKB / 1024.0,
                    c.Seconds > 0 ? p.Seconds / c.Seconds : 0.0,
                    c.PeakKB > 0 ? double(p.PeakKB) / double(c.PeakKB) : 0.0);
        if (p.Records != c.Records)
            std::printf("check failed: %lld records against %lld\n",
                        static_cast<long long>(p.Records), static_cast<long long>(c.Records));
    }

    // New order keys.
    {
        const QString scratch = root + QStringLiteral("/scratch");
        QDir(scratch).removeRecursively();
        HbCopyFolder(compacted, scratch);
        const THbResult k = HbChild(QStringLiteral("keys"), scratch);
        std::printf("%d new orders after %lld: a key takes %.1f us at the first, %.1f us at the "
                    "last (ratio %.2f)\n",
                    HbNewOrders, static_cast<long long>(k.Records - HbNewOrders), 1e6 * k.First,
                    1e6 * k.Last, k.First > 0 ? k.Last / k.First : 0.0);
        QDir(scratch).removeRecursively();
    }
    return 0;
}
