// The accrual filler: monthly pay by the day-of-month rule, shifts, orders
// made out and a partner's rooms by the day; what a stored settlement has
// already paid, the edited settlement's own works, refreshing one work and
// the expected salary.
#include "../../model/TestUserSession.h"
#include "../CalcsFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/money/unCalcsDetailsTables.h"
#include "model/money/unCalcsWorksFiller.h"
#include "orders/pricing/unBookingCalcsWorksFiller.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrderCreateTaxTable.h"
#include "orders/tables/unServicesTables.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// The machine clock is a plain function with no state of its own, so the moment it reports lives
// here, where SetNow can change it even after the clock is installed.
TDateTime gCwfNow = 0;
TDateTime CwfTestClock()
{
    return gCwfNow;
}

// Each test starts with one employee, anna, and a clock standing at noon on 10 April 2024. The Add
// helpers store what the filler reads: rates, shifts and settlements with work already paid. Fill
// runs the filler into a new works table, and Works turns that table into plain values to compare.
// Results depend on the clock, so SetNow has to come before Fill.
class CalcsWorksFillerTest : public ::testing::Test
{
protected:
    // Declared first, so it is built before Employees() is called for persons and destroyed after
    // the other members.
    CalcsDataBase db;
    TestUserSession session;
    TEmployeesTable *persons = Employees();
    auto *salaryDetails() { return static_cast<TSalaryDetailsTable *>(SalaryDetailsTable); }
    auto *partnerDetails() { return static_cast<TPartnerCalcsDetailsTable *>(PartnerCalcsDetailsTable); }
    TID anna;

    CalcsWorksFillerTest()
    {
        SetNow(2024, 4, 10);
        TDateTimeObject::Instance().SetMachineClock(&CwfTestClock);
        anna = db.In(persons, [&] { persons->NameField()->SetValue(QStringLiteral("Анна")); });
    }
    ~CalcsWorksFillerTest() override
    {
        // TDateTimeObject outlives the fixture; without this, later tests in the same process
        // would go on with the frozen date.
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    static void SetNow(int AYear, int AMonth, int ADay)
    {
        // A TDateTime counts days with the time as a fraction, so 0.5 is noon. A shift made by
        // AddShift for today has then begun but not ended.
        gCwfNow = EncodeDate(AYear, AMonth, ADay) + 0.5;
    }
    static TDateTime D(int AYear, int AMonth, int ADay) { return EncodeDate(AYear, AMonth, ADay); }

    // The rate names no worker, yet anna's pay is expected from it. It holds from 2020, before the
    // other dates used here. ADay may be a day that some months lack, such as 31.
    void AddMonthlyRate(int ADay, qint64 ASalary)
    {
        auto *rates = static_cast<TSalaryTaxTable *>(SalaryTaxTable);
        db.In(rates, [&] {
            rates->ActualFrom()->SetValue(D(2020, 1, 1));
            rates->Day()->SetValue(ADay);
            rates->SalaryNew()->SetValue(TMoney::FromInt(ASalary));
        });
    }
    TID AddShiftRate(qint64 ASalary)
    {
        auto *rates = static_cast<TSalaryShiftTaxTable *>(SalaryShiftTaxTable);
        return db.In(rates, [&] {
            rates->ActualFrom()->SetValue(D(2020, 1, 1));
            rates->ShiftSalary()->SetValue(TMoney::FromInt(ASalary));
        });
    }
    TID AddShift(TDateTime ADay)
    {
        TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
        return db.In(schedule, [&] {
            schedule->Employee()->ID()->SetValue(anna);
            schedule->Kind()->SetValue(ewkWorkShift);
            schedule->Start()->Date()->SetValue(ADay);
            // Times are parts of a day: 0.375 × 24 is 09:00, and 0.75 × 24 below is 18:00.
            schedule->Start()->Time()->SetValue(0.375);
            schedule->Finish()->Date()->SetValue(ADay);
            schedule->Finish()->Time()->SetValue(0.75);
        });
    }
    // A settlement of the worker holding one stored work.
    TID AddSettled(TTlmTable *ACalcs, TCustomCalcsDetailsTable *ADetails, const TID &AWorker,
                   int AKind, TDateTime ADate, TTlmField *AValueField = nullptr,
                   const TVariant &AValue = {})
    {
        auto *calcs = static_cast<TCustomCalcsTable *>(ACalcs);
        const TID calc = db.In(calcs, [&] {
            calcs->Worker()->SetValue(AWorker);
            calcs->Money()->SetValue(TMoney::FromInt(100));
        });
        db.In(ADetails, [&] {
            ADetails->Calc()->SetValue(calc);
            ADetails->Worker()->SetValue(AWorker);
            ADetails->Kind()->SetValue(AKind);
            ADetails->DateTime()->Date()->SetValue(ADate);
            // The field ties the work to the very shift or order it paid. Monthly pay passes none
            // and is stored with just its kind and date.
            if (AValueField)
                AValueField->SetAsVariant(AValue);
        });
        return calc;
    }
    struct Work {
        int Kind;
        TDateTime Date;
        qint64 Money; // -1: none
        bool operator==(const Work &) const = default;
    };
    // Lines come out in the table's own order, so comparing with a vector checks the order too.
    // Sums lose their fraction, and a null sum becomes -1, which keeps it apart from zero.
    static std::vector<Work> Works(TCustomCalcsDetailsTable *AWorks)
    {
        std::vector<Work> result;
        TTableReadLock lock(AWorks);
        for (AWorks->First(); !AWorks->Eof(); AWorks->Next())
            result.push_back({AWorks->Kind()->Value(), AWorks->DateTime()->Date()->Value(),
                              AWorks->Money()->IsNull() ? -1 : AWorks->Money()->Value().Trunc()});
        return result;
    }
    // With an empty AEditing the works of stored settlements count as paid; passing a settlement's
    // ID makes its own works due again. The caller owns the table. In Works(Fill(...).get()) the
    // temporary lives to the end of the full expression, so the pointer is valid while Works
    // reads.
    std::unique_ptr<TCustomCalcsDetailsTable> Fill(TCustomCalcsDetailsTable *ADetails,
                                                   const TID &AWorker, const TID &AEditing = {},
                                                   TDatePeriod APeriod = {})
    {
        auto works = CreateCalcsWorksTable(ADetails, cdtmDialogSingle);
        CreateCalcsWorksFiller(AEditing, works.get(), ADetails, AWorker, APeriod, false)->Execute();
        return works;
    }
};

// The stored work of 31 January marks how far pay has gone, so filling goes on with February. Day
// 31 falls back to the last day of a short month, 29 February in 2024, and returns to 31 in March.
// April's pay would fall on the 30th, after the clock's 10 April, and is left out.
TEST_F(CalcsWorksFillerTest, MonthlyPayFollowsTheLastDayOfShortMonths)
{
    AddMonthlyRate(31, 30000);
    AddSettled(SalaryTable, salaryDetails(), anna, cdkMonthly, D(2024, 1, 31));
    const auto works = Fill(salaryDetails(), anna);
    EXPECT_EQ(Works(works.get()), (std::vector<Work>{{cdkMonthly, D(2024, 2, 29), 30000},
                                                     {cdkMonthly, D(2024, 3, 31), 30000}}));
    TTableReadLock lock(works.get());
    works->First();
    EXPECT_EQ(works->Work()->Value(), QStringLiteral("Ежемесячная оплата"));
}

// With nothing stored to go on from, the run begins in May 2023, the month after the clock's month
// a year back. Day 15 gives eight works up to December and three from January to March 2024, 11 in
// all; 15 April is still to come.
TEST_F(CalcsWorksFillerTest, WithoutStoredMonthlyPayTheYearBeforeIsFilled)
{
    AddMonthlyRate(15, 1000);
    const auto works = Fill(salaryDetails(), anna);
    const std::vector<Work> found = Works(works.get());
    ASSERT_EQ(found.size(), 11u);
    EXPECT_EQ(found.front().Date, D(2023, 5, 15));
    EXPECT_EQ(found.back().Date, D(2024, 3, 15));
}

// On 10 February December and January are paid and the next pay, 29 February, has not come, so
// nothing is due. Once the January settlement is the edited one, December becomes the last paid
// month and 31 January is due again, at the rate's 500.
TEST_F(CalcsWorksFillerTest, TheEditedSettlementsMonthlyPayIsListedAgain)
{
    SetNow(2024, 2, 10);
    AddMonthlyRate(31, 500);
    AddSettled(SalaryTable, salaryDetails(), anna, cdkMonthly, D(2023, 12, 31));
    const TID edited = AddSettled(SalaryTable, salaryDetails(), anna, cdkMonthly, D(2024, 1, 31));
    EXPECT_TRUE(Works(Fill(salaryDetails(), anna).get()).empty());
    EXPECT_EQ(Works(Fill(salaryDetails(), anna, edited).get()),
              (std::vector<Work>{{cdkMonthly, D(2024, 1, 31), 500}}));
}

// At noon on 10 April the shift of the 8th is paid, that of the 10th has begun and that of the
// 11th has not. A begun shift is due in full before it ends.
TEST_F(CalcsWorksFillerTest, ShiftsUpToTodayThatNoOtherSettlementPaid)
{
    AddShiftRate(1500);
    SetNow(2024, 4, 10);
    const TID paid = AddShift(D(2024, 4, 8));
    AddShift(D(2024, 4, 10));
    AddShift(D(2024, 4, 11)); // starts tomorrow
    const TID calc =
        AddSettled(SalaryTable, salaryDetails(), anna, cdkShift, D(2024, 4, 8),
                   salaryDetails()->Shift(), IDToVar(paid));
    EXPECT_EQ(Works(Fill(salaryDetails(), anna).get()),
              (std::vector<Work>{{cdkShift, D(2024, 4, 10), 1500}}));
    EXPECT_EQ(Works(Fill(salaryDetails(), anna, calc).get()),
              (std::vector<Work>{{cdkShift, D(2024, 4, 8), 1500}, {cdkShift, D(2024, 4, 10), 1500}}));
}

// The four orders differ in state alone: osDeparted and osLiving give works, osTemporary and
// osRepair give none. The departed one drops out while another settlement holds it and returns
// when that settlement is the edited one.
TEST_F(CalcsWorksFillerTest, OrdersMadeOutAreSettledOnce)
{
    TOrderCreateTaxTable *rates = OrderCreateTax();
    db.In(rates, [&] {
        rates->ActualFrom()->SetValue(D(2020, 1, 1));
        rates->IncludeNonFinished()->SetValue(true);
        rates->SalaryFixed()->SetValue(TMoney::FromInt(300));
    });
    TOrdersTable *orders = Orders();
    const auto addOrder = [&](int AState) {
        return db.In(orders, [&] {
            orders->State()->SetValue(AState);
            orders->DateFrom()->SetValue(D(2024, 4, 1));
            orders->DateTo()->SetValue(D(2024, 4, 3));
            orders->OwnerEmployee()->ID()->SetValue(anna);
        });
    };
    const TID settled = addOrder(osDeparted);
    const TID open = addOrder(osLiving);
    addOrder(osTemporary);
    addOrder(osRepair);
    const TID calc = AddSettled(SalaryTable, salaryDetails(), anna, cdkOrderCreation,
                                D(2024, 4, 10), salaryDetails()->Order(), IDToVar(settled));
    const auto orderOf = [](TCustomCalcsDetailsTable *AWorks) {
        TIDs result;
        TTableReadLock lock(AWorks);
        for (AWorks->First(); !AWorks->Eof(); AWorks->Next())
            result.append(AWorks->Order()->Value());
        return result;
    };
    EXPECT_EQ(orderOf(Fill(salaryDetails(), anna).get()), TIDs{open});
    const auto again = Fill(salaryDetails(), anna, calc);
    // Which order is listed first is not part of the expectation, so both sides are sorted before
    // comparing.
    TIDs both = orderOf(again.get());
    std::sort(both.begin(), both.end());
    TIDs expected{settled, open};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(both, expected);
}

// The room is the partner's from 1 March and the clock stands at 5 March, so there are five works,
// today included. With no tariff stored the sum stays null, which Works reports as -1.
TEST_F(CalcsWorksFillerTest, APartnersRoomGivesDayWorksEvenWithoutATariff)
{
    SetNow(2024, 3, 5);
    TPartnersTable *partners = static_cast<TPartnersTable *>(PartnersTable);
    const TID partner =
        db.In(partners, [&] { partners->NameField()->SetValue(QStringLiteral("Партнер")); });
    TRoomsTable *rooms = Rooms();
    db.In(rooms, [&] {
        rooms->NameField()->SetValue(QStringLiteral("101"));
        rooms->Partner()->SetValue(partner);
        rooms->ActualFrom()->SetValue(D(2024, 3, 1));
    });
    const std::vector<Work> found = Works(Fill(partnerDetails(), partner).get());
    ASSERT_EQ(found.size(), 5u);
    for (int day = 1; day <= 5; ++day)
        EXPECT_EQ(found[day - 1], (Work{cdkItemsPerDay, D(2024, 3, day), -1}));
}

// Only the partner's own rooms that an order's lines use give works, each
// once per order with the count of its lines, and one settled elsewhere
// gives none.
TEST_F(CalcsWorksFillerTest, APartnersRoomsInOrdersAreTheOnesTheLinesUse)
{
    SetNow(2024, 4, 10);
    TPartnersTable *partners = static_cast<TPartnersTable *>(PartnersTable);
    const TID partner =
        db.In(partners, [&] { partners->NameField()->SetValue(QStringLiteral("Партнер")); });
    TRoomsTable *rooms = Rooms();
    const auto addRoom = [&](const QString &AName, const TID &AOwner) {
        return db.In(rooms, [&] {
            rooms->NameField()->SetValue(AName);
            if (!AOwner.isEmpty())
                rooms->Partner()->SetValue(AOwner);
        });
    };
    const TID own1 = addRoom(QStringLiteral("101"), partner);
    const TID own2 = addRoom(QStringLiteral("102"), partner);
    addRoom(QStringLiteral("103"), partner);
    const TID foreign = addRoom(QStringLiteral("201"), TID());
    TOrdersTable *orders = Orders();
    const auto addOrder = [&] {
        return db.In(orders, [&] {
            orders->State()->SetValue(osDeparted);
            orders->DateFrom()->SetValue(D(2024, 4, 1));
            orders->DateTo()->SetValue(D(2024, 4, 3));
        });
    };
    TOrderLivingTable *living = OrderLiving();
    const auto addLine = [&](const TID &AOrder, const TID &ARoom, double ACount) {
        db.In(living, [&] {
            living->OrderID()->SetValue(AOrder);
            living->LivingKind()->SetValue(0);
            living->LocationID()->SetValue(ARoom);
            living->FromDate()->SetValue(D(2024, 4, 1));
            living->Count()->SetValue(ACount);
            living->Times()->SetValue(2);
        });
    };
    const TID first = addOrder();
    addLine(first, own2, 1);
    addLine(first, foreign, 1);
    // This line and the next put one room into one order; they are expected as a single work with
    // the count 2 + 1 = 3.
    addLine(first, own1, 2);
    addLine(first, own1, 1);
    const TID second = addOrder();
    addLine(second, foreign, 1);
    const TID third = addOrder();
    addLine(third, own1, 1);
    // AddSettled fills one link field, here the order. The room is added to the stored work
    // further down, so that it names both.
    const TID calc = AddSettled(PartnerCalcsTable, partnerDetails(), partner, cdkItemsInOrders,
                                D(2024, 4, 1), partnerDetails()->Order(), IDToVar(third));
    auto *stored = partnerDetails();
    TID work;
    {
        // The block ends the read lock before db.Edit writes to the same table; the ID found is
        // kept in work.
        TTableReadLock storedLock(stored);
        ASSERT_TRUE(stored->LocateEx({stored->Calc()}, {IDToVar(calc)}));
        work = stored->Cur();
    }
    db.Edit(stored, work, [&] { stored->Item()->SetValue(own1); });
    auto works = Fill(partnerDetails(), partner);
    auto *lines = static_cast<TBookingCalcsDetailsTable *>(works.get());
    struct Line {
        TID Order, Item;
        double Count;
        bool operator==(const Line &) const = default;
    };
    std::vector<Line> found;
    TTableReadLock lock(lines);
    for (lines->First(); !lines->Eof(); lines->Next())
        if (lines->Kind()->Value() == cdkItemsInOrders)
            found.push_back({lines->Order()->Value(), lines->Item()->Value(),
                             lines->Count()->AsVariant().ToFloat()});
    std::vector<Line> expected{{first, own1, 3}, {first, own2, 1}};
    const auto byIDs = [](const Line &A, const Line &B) {
        return std::pair(A.Order, A.Item) < std::pair(B.Order, B.Item);
    };
    std::sort(found.begin(), found.end(), byIDs);
    std::sort(expected.begin(), expected.end(), byIDs);
    EXPECT_EQ(found, expected);
}

// Both shifts are filled at 1000, then the rate rises to 2000. Refreshing the first gives it 2000,
// while the second keeps 1000 although the same rate covers it.
TEST_F(CalcsWorksFillerTest, RefreshingOneWorkChangesOnlyItsLine)
{
    const TID rate = AddShiftRate(1000);
    const TID first = AddShift(D(2024, 4, 1));
    AddShift(D(2024, 4, 2));
    auto works = Fill(salaryDetails(), anna);
    auto *shiftRates = static_cast<TSalaryShiftTaxTable *>(SalaryShiftTaxTable);
    db.Edit(shiftRates, rate, [&] { shiftRates->ShiftSalary()->SetValue(TMoney::FromInt(2000)); });
    {
        TTableReadLock lock(works.get());
        ASSERT_TRUE(works->LocateEx({works->Shift()}, {IDToVar(first)}));
        auto filler = CreateCalcsWorksFiller({}, works.get(), salaryDetails(), anna, {}, false);
        // Has to come before Execute, as it narrows the run to the work picked by kind and shift
        // ID. The table already stands on that line.
        filler->SetUpdatingWork(cdkShift, {works->Shift()}, {IDToVar(first)});
        filler->Execute();
    }
    EXPECT_EQ(Works(works.get()), (std::vector<Work>{{cdkShift, D(2024, 4, 1), 2000},
                                                     {cdkShift, D(2024, 4, 2), 1000}}));
}

// Today's shift gives 1000 and monthly pay 30000, together 31000; yesterday's shift would make it
// 32000. Monthly pay counts once, although none is stored and an ordinary filling would list past
// months too.
TEST_F(CalcsWorksFillerTest, ExpectedSalaryOfTodayCountsTodaysWorksAndOneMonthlyPay)
{
    AddShiftRate(1000);
    AddMonthlyRate(20, 30000);
    AddShift(D(2024, 4, 9));
    AddShift(D(2024, 4, 10));
    // CalcUserExpectedSalary takes no arguments: the worker comes from the session, so the
    // employee is set first.
    session.Employee = anna;
    db.EditFirstRecord(Gen(), [] { Gen()->EmployeeExpectedSalaryPeriod()->SetValue(2); });
    EXPECT_EQ(CalcUserExpectedSalary(), TMoney::FromInt(31000));
}

} // namespace
