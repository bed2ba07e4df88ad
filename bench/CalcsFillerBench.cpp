// The accrual filler over a year: 50,000 orders, 20,000 shifts and 100
// rooms, against 10,000 stored works, for an employee (monthly pay, shifts,
// orders made out, agent's orders) and for a partner (his rooms by the day
// and in orders: every order lives in one of his rooms). Also the old way of asking "already settled?" — a walk of
// the stored works per work — against the kept look-up, with the ratio.
#include "../tests/model/TestUserSession.h"
#include "../tests/orders/CalcsFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuDateTime.h"
#include "model/money/unCalcsWorksFiller.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <cstdio>

namespace
{

// Times the filling of a works table for one employee and for one partner, and compares two ways
// of finding a stored work. The benchmarks share one data set, built by CfbShared at first use and
// laid out by index arithmetic: odd orders and shifts belong to the employee, even ones to
// somebody else, and the rooms all belong to the partner. Orders and rooms are made before the
// records that refer to them, and the machine clock is replaced for as long as the data lives.
constexpr int CfbOrders = 50000;
constexpr int CfbShifts = 20000;
constexpr int CfbRooms = 100;
constexpr int CfbStored = 10000;
constexpr int CfbChunk = 1000;

// Noon of 31 December 2024, later than the last order built here, which ends on 20 December, and
// the last shift, on 30 December.
TDateTime CfbClock()
{
    return EncodeDate(2024, 12, 31) + 0.5;
}

// The database is declared before the session, so it is constructed first and destroyed last.
struct CfbData {
    CalcsDataBase db;
    TestUserSession session;
    TID employee, partner;
    TIDs orders;

    // Calls AAdd with 0 to ACount - 1 in order, one transaction per CfbChunk records: 50,000
    // orders take 50 transactions, 100 rooms a single short one. AAdd has to append and post its
    // own record, unlike the functions given to db.In, which only set fields. Written and Log are
    // emptied after each chunk so they do not pile up over the whole fill.
    template <class F> void InChunks(int ACount, TTlmTable *ATable, F &&AAdd)
    {
        for (int done = 0; done < ACount; done += CfbChunk) {
            db.BeginTransaction(etpNormal);
            ATable->BeginUpdate();
            for (int i = done; i < std::min(ACount, done + CfbChunk); ++i)
                AAdd(i);
            ATable->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
    }

    CfbData()
    {
        // Set before any record is made, so the data and the fills see the same fixed day.
        TDateTimeObject::Instance().SetMachineClock(&CfbClock);
        const TDateTime start = EncodeDate(2024, 1, 1);
        TEmployeesTable *persons = Employees();
        employee = db.In(persons, [&] { persons->NameField()->SetValue(QStringLiteral("Анна")); });
        // Owner of the even orders and shifts, so half of them are not the employee's and should
        // not end up among her works.
        const TID other = db.In(persons, [&] { persons->NameField()->SetValue(QStringLiteral("Борис")); });
        auto *partners = static_cast<TPartnersTable *>(PartnersTable);
        partner = db.In(partners, [&] { partners->NameField()->SetValue(QStringLiteral("Партнер")); });
        auto *monthly = static_cast<TSalaryTaxTable *>(SalaryTaxTable);
        db.In(monthly, [&] {
            // This rate and the two below start in 2020, well before the year the data covers.
            monthly->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
            monthly->Day()->SetValue(15);
            monthly->SalaryNew()->SetValue(TMoney::FromInt(30000));
        });
        auto *shiftRates = static_cast<TSalaryShiftTaxTable *>(SalaryShiftTaxTable);
        db.In(shiftRates, [&] {
            shiftRates->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
            shiftRates->ShiftSalary()->SetValue(TMoney::FromInt(1000));
        });
        TOrderCreateTaxTable *orderRates = OrderCreateTax();
        db.In(orderRates, [&] {
            orderRates->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
            orderRates->IncludeNonFinished()->SetValue(true);
            orderRates->SalaryFixed()->SetValue(TMoney::FromInt(100));
        });
        TRoomsTable *rooms = Rooms();
        InChunks(CfbRooms, rooms, [&](int i) {
            rooms->Append();
            rooms->NameField()->SetValue(QString::number(100 + i));
            rooms->Partner()->SetValue(partner);
            rooms->ActualFrom()->SetValue(start);
            rooms->Post();
        });
        TOrdersTable *ordersTable = Orders();
        InChunks(CfbOrders, ordersTable, [&](int i) {
            ordersTable->Append();
            // Every fifth order, 10,000 in all, stays reserved; the other 40,000 have departed.
            ordersTable->State()->SetValue(i % 5 == 0 ? osReserved : osDeparted);
            // Whole-number division puts two neighbouring orders on the same day, one for each
            // owner, and the days run from 0 to 349. Order 701 starts on day 0 again (701 % 700 =
            // 1, 1 / 2 = 0) and lasts 2 days.
            const TDateTime from = start + (i % 700) / 2;
            ordersTable->DateFrom()->SetValue(from);
            ordersTable->DateTo()->SetValue(from + 1 + i % 5);
            ordersTable->OwnerEmployee()->ID()->SetValue(i % 2 ? employee : other);
            ordersTable->Post();
            // Keeps orders[i] the order made for index i; the living records and the stored works
            // below rely on that.
            orders.append(ordersTable->Cur());
        });
        // Every order lives in one of the partner's rooms.
        TOrderLivingTable *living = OrderLiving();
        TIDs roomIDs;
        {
            // The walk moves the table's current record, so it runs under a read lock, which the
            // inner block releases before the next fill begins.
            TTableReadLock lock(rooms);
            for (rooms->First(); !rooms->Eof(); rooms->Next())
                roomIDs.append(rooms->Cur());
        }
        // Repeats the order's own arithmetic, so the stay starts on the order's first day and
        // lasts as long: order 701 lives in room 1 for 2 nights. The index into roomIDs needs at
        // least CfbRooms rooms collected above.
        InChunks(CfbOrders, living, [&](int i) {
            living->Append();
            living->OrderID()->SetValue(orders[i]);
            living->LivingKind()->SetValue(0);
            living->LocationID()->SetValue(roomIDs[i % CfbRooms]);
            living->FromDate()->SetValue(start + (i % 700) / 2);
            living->Count()->SetValue(1);
            living->Times()->SetValue(1 + i % 5);
            living->Post();
        });
        TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
        InChunks(CfbShifts, schedule, [&](int i) {
            schedule->Append();
            schedule->Employee()->ID()->SetValue(i % 2 ? employee : other);
            schedule->Kind()->SetValue(ewkWorkShift);
            // Days 0 to 364, again in pairs, so both employees get a shift on the same day. With
            // 20,000 shifts that makes 27 or 28 a day for each of them.
            schedule->Start()->Date()->SetValue(start + (i % 730) / 2);
            schedule->Finish()->Date()->SetValue(start + (i % 730) / 2);
            schedule->Post();
        });
        auto *salary = static_cast<TCustomCalcsTable *>(SalaryTable);
        // A single calculation that owns all the stored works below.
        const TID calc = db.In(salary, [&] {
            salary->Worker()->SetValue(employee);
            salary->Money()->SetValue(TMoney::FromInt(1));
        });
        auto *details = static_cast<TSalaryDetailsTable *>(SalaryDetailsTable);
        InChunks(CfbStored, details, [&](int i) {
            details->Append();
            details->Calc()->SetValue(calc);
            details->Worker()->SetValue(employee);
            details->Kind()->SetValue(cdkOrderCreation);
            details->DateTime()->Date()->SetValue(start);
            // Takes orders 1, 3, 5 up to 19,999, all of them the employee's, so 10,000 of her
            // 25,000 orders count as settled and 15,000 are left.
            details->Order()->SetValue(orders[i * 2 + 1]);
            details->Post();
        });
    }
    // Gives the real clock back, since the replacement is global to the process.
    ~CfbData() { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }
};

CfbData &CfbShared()
{
    static CfbData data;
    return data;
}

// Fills a new works table for AWorker; ADetails decides whether salary or partner calculations are
// meant. The returned milliseconds leave out the creation of the works table, while the time the
// benchmark reports for its loop includes it. ACount may be null.
double CfbFill(TCustomCalcsDetailsTable *ADetails, const TID &AWorker, int *ACount)
{
    auto works = CreateCalcsWorksTable(ADetails, cdtmDialogSingle);
    QElapsedTimer timer;
    timer.start();
    CreateCalcsWorksFiller({}, works.get(), ADetails, AWorker, {}, false)->Execute();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (ACount)
        *ACount = works->RecordCount();
    return ms;
}

void BM_EmployeeFill(benchmark::State &AState)
{
    CfbData &data = CfbShared();
    int count = 0;
    for (auto _ : AState)
        CfbFill(static_cast<TCustomCalcsDetailsTable *>(SalaryDetailsTable), data.employee, &count);
    AState.counters["works"] = count;
}
BENCHMARK(BM_EmployeeFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PartnerFill(benchmark::State &AState)
{
    CfbData &data = CfbShared();
    int count = 0;
    for (auto _ : AState)
        CfbFill(static_cast<TCustomCalcsDetailsTable *>(PartnerCalcsDetailsTable), data.partner,
                &count);
    AState.counters["works"] = count;
}
BENCHMARK(BM_PartnerFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// "Already settled?" for 1,000 orders: the kept look-up against a walk of
// the stored works per order, as a search without the look-up does.
void BM_SettledLookUpAgainstWalk(benchmark::State &AState)
{
    CfbData &data = CfbShared();
    auto *details = static_cast<TSalaryDetailsTable *>(SalaryDetailsTable);
    double lookUp = 0, walk = 0;
    int found = 0;
    for (auto _ : AState) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i)
            found += !details->GetAccrueExcept(cdkOrderCreation, {details->Order()},
                                               {IDToVar(data.orders[i])}, data.employee, {})
                          .isEmpty();
        lookUp += double(timer.nsecsElapsed());
        timer.restart();
        TTableReadLock lock(details);
        // An even order has no stored work, so its walk has to pass all 10,000 records before it
        // gives up.
        for (int i = 0; i < 1000; ++i)
            found += details->LocateEx({details->Order(), details->Kind(), details->Worker()},
                                       {IDToVar(data.orders[i]), TVariant(int(cdkOrderCreation)),
                                        IDToVar(data.employee)});
        walk += double(timer.nsecsElapsed());
    }
    AState.counters["walk/look-up"] = lookUp > 0 ? walk / lookUp : 0;
    AState.counters["found"] = found;
}
BENCHMARK(BM_SettledLookUpAgainstWalk)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
