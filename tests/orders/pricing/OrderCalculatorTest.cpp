// Pricing an order's calculation from the tariffs and the settings.
#include "../PricingFixture.h"

#include "model/money/unPromoCodesTables.h"
#include "orders/pricing/unOrderCalculator.h"
#include "orders/pricing/unOrderPricing.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Runs the order calculator over an independent calculation table and checks the rows it leaves.
// ClcRun holds the table and the parameters through all runs of a test, so a second Run meets the
// rows of the first, and comparing row identifiers tells a reused row from a replaced one. A test
// sets up tariffs, services, promo codes or an agent in a fresh database, runs the calculation,
// often changes something and runs again, then reads the rows back as text.
constexpr TDateTime kClcArrival = BookingToday; // Monday

// Params may be changed between runs, but a changed Period has to be copied to
// PeriodIncludeBindedOrders as well, since the constructor does so just once.
struct ClcRun {
    PricingDataBase &Db;
    std::unique_ptr<TOrderCalcTable> Calc = std::make_unique<TOrderCalcTable>();
    TOrderCalcParams Params;

    ClcRun(PricingDataBase &ADb, const TIDs &ARooms, int ANights) : Db(ADb)
    {
        Calc->CreateIndependent({});
        Params.Items = ARooms;
        Params.Places = 1;
        // Arrival is at 14:00 and departure at 12:00 ANights days later, so 3 nights from Monday
        // end on Thursday noon. With 0 nights the end would lie two hours before the start, so a
        // test that passes 0 has to set its own period.
        Params.Period = {kClcArrival + EncodeTime(14, 0), kClcArrival + ANights + EncodeTime(12, 0)};
        Params.PeriodIncludeBindedOrders = Params.Period;
    }
    void Run(TNeedUpdateCalcs AParts = {nucLiving, nucServices, nucPromoCodes})
    {
        // A new calculator serves each run, so what passes from one run to the next is the table,
        // Params and the database.
        TOrderCalculator(Calc.get()).Execute(AParts, Params);
    }
    // "kind price×count×times" of the rows of a mode, in table order.
    QStringList Rows(int AMode)
    {
        QStringList result;
        // The walk leaves the table at its end, so a test calls First, Last or Locate before it
        // reads fields. An empty field gives empty text: a row without Times ends in a bare x, as
        // in 0 300x1x.
        for (Calc->First(); !Calc->Eof(); Calc->Next())
            if (Calc->Mode()->Value() == AMode)
                result << QStringLiteral("%1 %2x%3x%4")
                              .arg(Calc->LivingKind()->Value())
                              .arg(Calc->Price()->AsDisplayText(dvoNativeNumbers))
                              .arg(Calc->Count()->AsDisplayText(dvoNativeNumbers))
                              .arg(Calc->Times()->AsDisplayText(dvoNativeNumbers));
        return result;
    }
    // Identifiers in table order: equal lists before and after a run mean that no row was
    // replaced, added or moved.
    TIDs Ids()
    {
        TIDs result;
        for (Calc->First(); !Calc->Eof(); Calc->Next())
            result << Calc->Cur();
        return result;
    }
    TID AddService(const TID &AService, double ACount = 1)
    {
        // AddCurrentService takes the current record of the services table, so the service has to
        // be located first. The answer is the identifier of the new row, which tests pass to
        // Calc->Locate.
        Db.services->Locate(AService);
        return Calc->AddCurrentService(Db.services, 0, 0, ACount, QString());
    }
};

TID ClcAddPercentService(PricingDataBase &ADb, int AMode, int APercent, int ABindMode = sbmDefault)
{
    TServicesTable *s = ADb.services;
    return ADb.AddIn(s, [&] {
        s->NameField()->SetValue(QStringLiteral("Завтрак"));
        s->PriceMode()->SetValue(AMode);
        // A percent of 0 leaves the field unset. A fixed service made here gets no price either,
        // which is why its rows show an empty price.
        if (APercent)
            s->PricePercent()->SetValue(APercent);
        s->BindMode()->SetValue(ABindMode);
    });
}

} // namespace

TEST(OrderCalculator, UnchangedTariffsKeepEveryRowANewPriceReplacesItsRow)
{
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    ClcRun run(db, {room}, 3);
    run.Run();
    EXPECT_EQ(run.Rows(ocmLiving), QStringList({"0 3000x1x3"}));
    const TIDs before = run.Ids();
    // Nothing has changed since the first run, so the row must stay under its identifier and
    // nothing may be listed as deleted.
    run.Run();
    EXPECT_EQ(run.Ids(), before);
    EXPECT_TRUE(run.Calc->DeletedExistingLivings().isEmpty());
    // The new tariff starts on the arrival day and covers the whole stay, so one row at 3200 takes
    // the place of the old one and the stay is not split.
    db.SetTariff(db.rooms, db.rooms->PricePerDayField(0), room, kClcArrival,
                 PricingDataBase::Packed(3200));
    run.Run();
    EXPECT_EQ(run.Rows(ocmLiving), QStringList({"0 3200x1x3"}));
    EXPECT_NE(run.Ids(), before);
}

TEST(OrderCalculator, HandPricedRowsStayWhenTheSettingSaysSo)
{
    for (const QString &setting : {QStringLiteral("1"), QStringLiteral("0")}) {
        PricingDataBase db;
        db.InTransaction([&] { GeneralValues()->SetValues(QStringLiteral("43"), setting); });
        const TID room = db.AddRoom(QStringLiteral("101"));
        db.SetDayPrice(room, 3000);
        ClcRun run(db, {room}, 2);
        run.Run();
        // Price number -1 means pricing by hand, for which the tariffs give no rows. With the
        // setting at 1 the room row of the first run lives on as a custom row with its price,
        // count and times; with 0 the table ends up empty.
        run.Params.PriceNumber = -1;
        run.Run();
        if (setting == QStringLiteral("1")) {
            EXPECT_EQ(run.Rows(ocmCustom), QStringList({"0 3000x1x2"}));
            run.Calc->First();
            // The custom row still names the room and the unit of its price.
            EXPECT_EQ(run.Calc->ViewName()->Value(), QStringLiteral("101, сут."));
        } else {
            EXPECT_EQ(run.Calc->RecordCount(), 0);
        }
    }
}

TEST(OrderCalculator, EarlyArrivalTakesTheServiceOfItsHours)
{
    struct Case {
        int Hours1, Hours2;
        int Expected; // 1, 2 or 3 (else)
    };
    // Arrival at 10:00 is 4 hours before the default 14:00. Limits 2 and 6 give the second
    // service, as 4 is over 2 but within 6; limits 4 and 6 give the first, so a limit includes its
    // own hour; limits 2 and 3 are both passed and give the third.
    const Case cases[] = {{2, 6, 2}, {4, 6, 1}, {2, 3, 3}};
    // The default times are set outside the databases of the loop and stay in force until set
    // again, so the end of the test sets both to 12:00 for the tests after it.
    SetOrdersDefaultTimes(EncodeTime(14, 0), EncodeTime(12, 0));
    for (const Case &c : cases) {
        PricingDataBase db;
        // Index 0 stays empty so that an index equals the number in Expected.
        TID service[4];
        for (int i = 1; i <= 3; ++i)
            service[i] = db.AddIn(db.services, [&] {
                db.services->NameField()->SetValue(QStringLiteral("Ранний заезд %1").arg(i));
            });
        const TID type = db.AddIn(db.types, [&] {
            db.types->NameField()->SetValue(QStringLiteral("Комфорт"));
            db.types->BeforeStart1Hours()->SetValue(c.Hours1);
            db.types->BeforeStart1ServiceID()->SetValue(service[1]);
            db.types->BeforeStart2Hours()->SetValue(c.Hours2);
            db.types->BeforeStart2ServiceID()->SetValue(service[2]);
            db.types->BeforeStartElseServiceID()->SetValue(service[3]);
        });
        const TID room = db.AddRoom(QStringLiteral("101"), 1, type);
        ClcRun run(db, {room}, 2);
        run.Params.Period.Start = kClcArrival + EncodeTime(10, 0);
        // The constructor copied a period that starts at 14:00, so the earlier start has to be
        // copied again.
        run.Params.PeriodIncludeBindedOrders = run.Params.Period;
        run.Run();
        run.Run(); // renewed, not doubled
        // Service identifiers are collected here because Rows does not show which service a row
        // stands for.
        QStringList added;
        for (run.Calc->First(); !run.Calc->Eof(); run.Calc->Next())
            if (run.Calc->Mode()->Value() == ocmService)
                added << run.Calc->Service()->Value();
        EXPECT_EQ(added, QStringList({service[c.Expected]})) << c.Hours1 << " " << c.Hours2;
    }
    // A one-day hourly stay gets none.
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    ClcRun run(db, {room}, 0);
    run.Params.TimeMode = otmHours;
    // Twelve hours within one day replace the constructor's period. The arrival at 8:00 is before
    // the default 14:00, yet no service row may appear.
    run.Params.Period = {kClcArrival + EncodeTime(8, 0), kClcArrival + EncodeTime(20, 0)};
    run.Params.PeriodIncludeBindedOrders = run.Params.Period;
    run.Run();
    EXPECT_TRUE(run.Rows(ocmService).isEmpty());
    SetOrdersDefaultTimes(EncodeTime(12, 0), EncodeTime(12, 0));
}

TEST(OrderCalculator, ServicesFollowTheStay)
{
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    ClcRun run(db, {room}, 3);
    // The stay costs 3 × 3000 = 9000. Ten percent of the first day is 300 and five percent of the
    // whole is 450, both with Times left empty.
    run.AddService(ClcAddPercentService(db, spmPercentOfFirstDay, 10));
    run.AddService(ClcAddPercentService(db, spmPercentOfMain, 5));
    // Three nights touch four calendar days, so the daily service counts 4 times, and 3 times
    // without the last day.
    run.AddService(ClcAddPercentService(db, spmFixed, 0, sbmEveryDay));
    run.AddService(ClcAddPercentService(db, spmFixed, 0, sbmEveryDayButLast));
    const TID firstDay = run.AddService(ClcAddPercentService(db, spmFixed, 0, sbmFirstDay));
    run.Calc->Locate(firstDay);
    run.Calc->Edit();
    // A typed 7 must not survive on a first-day service: the run empties Times again, as the last
    // expected row shows.
    run.Calc->Times()->SetValue(7);
    run.Calc->Post();
    run.Run();
    EXPECT_EQ(run.Rows(ocmService),
              QStringList({"0 300x1x", "0 450x1x", "0 x1x4", "0 x1x3", "0 x1x"}));
}

TEST(OrderCalculator, AMainCostPromoCodeDiscountsRoomRowsOnly)
{
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    auto *codes = static_cast<TPromoCodesTable *>(PromoCodesTable);
    const auto addCode = [&](int AArea) {
        // Area 1 takes the discount from the room rows alone, area 0 from the services too.
        return db.AddIn(codes, [&] {
            codes->NameField()->SetValue(QStringLiteral("SALE%1").arg(AArea));
            codes->Promo()->PriceArea()->SetValue(AArea);
            codes->Promo()->DiscountPercent()->SetValue(10);
        });
    };
    const TID mainOnly = addCode(1), all = addCode(0);
    const TID tea = db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Чай"));
    });
    ClcRun run(db, {room}, 2);
    const TID service = run.AddService(tea, 1);
    run.Calc->Locate(service);
    run.Calc->Edit();
    // The tea has no price of its own, so 500 is typed into its row and has to outlast the run to
    // count in the second discount.
    run.Calc->Price()->SetValue(TMoney::FromInt(500));
    run.Calc->Post();
    for (const TID &code : {mainOnly, all}) {
        // A promo code row is added without a price; the run works it out and writes it as a
        // negative amount.
        run.Calc->Append();
        run.Calc->Mode()->SetValue(ocmPromoCode);
        run.Calc->PromoCodeID()->SetValue(code);
        run.Calc->Count()->SetValue(1);
        run.Calc->Post();
    }
    run.Run();
    QStringList prices;
    for (run.Calc->First(); !run.Calc->Eof(); run.Calc->Next())
        if (run.Calc->Mode()->Value() == ocmPromoCode)
            prices << run.Calc->Price()->AsDisplayText(dvoNativeNumbers);
    // The room costs 2 × 1000 = 2000, so the first code gives 200 off; with the tea the base is
    // 2500 and the second gives 250. The first discount does not lower the base of the second,
    // which would have made it 230.
    EXPECT_EQ(prices, QStringList({"-200", "-250"}));
}

// The agent's fee counts only the rows of the use of locations that stay:
// after a tariff change the replaced rows no longer count.
TEST(OrderCalculator, TheAgentsFeeCountsOnlyTheRowsThatStay)
{
    PricingDataBase db({1048576, 8388607});
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    auto *agents = static_cast<TBookingPromoutersTable *>(PromoutersTable);
    const TID agent = db.AddIn(agents, [&] {
        // This text links the agent to the calculation: Params.PromoEmployee has to hold the same
        // one.
        agents->EmployeeID()->SetValue(QStringLiteral("EMPLOYEE"));
    });
    db.SetTariff(agents, agents->SalaryPercent(), agent, kClcArrival - 10, PricingDataBase::Packed(10));
    ClcRun run(db, {room}, 2);
    run.Params.PromoEmployee = QStringLiteral("EMPLOYEE");
    run.Params.PromoSalaryOnSale = true;
    run.Params.PromouterDiscount = 5;
    run.Run();
    // The fee is taken after the agent's discount: 10 % of 2 000 less 5 %.
    EXPECT_EQ(run.Rows(ocmLiving), QStringList({"0 1000x1x2", "22 -190x1x"}));
    db.SetTariff(db.rooms, db.rooms->PricePerDayField(0), room, kClcArrival,
                 PricingDataBase::Packed(2000));
    run.Run();
    // 4000 less 5 % is 3800, and 10 % of it is 380; counting the replaced row as well would give
    // 570. The fee row now stands before the new room row, hence the changed order.
    EXPECT_EQ(run.Rows(ocmLiving), QStringList({"22 -380x1x", "0 2000x1x2"}));
    // The last row is therefore the new room row, and it has to carry the agent's discount too.
    run.Calc->Last();
    EXPECT_EQ(run.Calc->Discount()->Value(), 5);
}

// An unchanged order with an agent: every calculation gives the lines and
// sums of the first one (the fee no longer drifts with the discount the
// reused rows kept from the run before).
TEST(OrderCalculator, RecalculatingAnUnchangedOrderWithAnAgentChangesNoLine)
{
    PricingDataBase db({1048576, 8388607});
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    auto *agents = static_cast<TBookingPromoutersTable *>(PromoutersTable);
    const TID agent = db.AddIn(agents, [&] {
        agents->EmployeeID()->SetValue(QStringLiteral("EMPLOYEE"));
    });
    db.SetTariff(agents, agents->SalaryPercent(), agent, kClcArrival - 10, PricingDataBase::Packed(10));
    db.SetTariff(agents, agents->SalaryFixed(), agent, kClcArrival - 10, PricingDataBase::Packed(50));
    ClcRun run(db, {room}, 3);
    run.Params.PromoEmployee = QStringLiteral("EMPLOYEE");
    run.Params.PromoSalaryOnSale = true;
    run.Params.PromouterDiscount = 10;
    // Every line: identifier, kind, price, discount and sum.
    auto lines = [&] {
        // The identifier is part of each line, so a row replaced by an equal one would also show
        // as a difference.
        QStringList result;
        for (run.Calc->First(); !run.Calc->Eof(); run.Calc->Next())
            result << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(run.Calc->Cur(), run.Calc->LivingKind()->AsDisplayText(dvoNativeNumbers),
                               run.Calc->Price()->AsDisplayText(dvoNativeNumbers),
                               run.Calc->Discount()->AsDisplayText(dvoNativeNumbers),
                               run.Calc->Summ()->AsDisplayText(dvoNativeNumbers));
        return result;
    };
    run.Run();
    // 3 000 less 10 % is 2 700; its 10 % and the fixed 50.
    EXPECT_EQ(run.Rows(ocmLiving), QStringList({"0 1000x1x3", "22 -320x1x"}));
    const QStringList first = lines();
    // Several runs, because an error could grow from run to run. Taking the 10 % discount twice
    // would lower the base to 2430 and the fee to 243 + 50 = 293.
    for (int again = 0; again < 3; ++again) {
        run.Run();
        EXPECT_EQ(lines(), first) << again;
    }
    // The agent's part alone (the dialog's agent toggle) gives the same fee.
    run.Run({nucPromoSalary});
    // The room row already in the table is the base of the fee and must come through this partial
    // run unchanged.
    EXPECT_EQ(run.Rows(ocmLiving), QStringList({"0 1000x1x3", "22 -320x1x"}));
}

TEST(OrderCalculator, TheCurrentOrderIsPricedFromItsOwnFields)
{
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 2500);
    TOrdersTable *o = db.orders;
    const TID order = db.AddIn(o, [&] {
        o->State()->SetValue(osReserved);
        o->DateFrom()->SetValue(kClcArrival);
        o->TimeFrom()->SetValue(EncodeTime(14, 0));
        o->DateTo()->SetValue(kClcArrival + 4);
        o->TimeTo()->SetValue(EncodeTime(12, 0));
        o->Locations()->SetValue({room});
        o->PriceNumber()->SetValue(0);
    });
    auto calc = std::make_unique<TOrderCalcTable>();
    calc->CreateIndependent({});
    // ExecuteForCurrentOrder is given no order identifier and reads the current record, so the
    // order has to be located first.
    ASSERT_TRUE(o->Locate(order));
    TOrderCalculator(calc.get()).ExecuteForCurrentOrder(false);
    ASSERT_EQ(calc->RecordCount(), 1);
    calc->First();
    EXPECT_EQ(calc->LocationID()->Value(), room);
    EXPECT_EQ(calc->Price()->Value(), TMoney::FromInt(2500));
    EXPECT_EQ(calc->Times()->Value(), 4);
    EXPECT_EQ(calc->ViewName()->Value(), QStringLiteral("101, сут."));
}

TEST(OrderCalculator, DepositsAndKeptPrices)
{
    PricingDataBase db;
    const TID first = db.AddRoom(QStringLiteral("101"));
    const TID second = db.AddRoom(QStringLiteral("102"));
    db.SetDayPrice(first, 3000);
    db.SetDayPrice(second, 4000);
    db.InTransaction([&] {
        // The deposit is set for the first room alone and gives a separate row of kind 2 with no
        // Times.
        EditRecord(db.rooms, first, [&] { db.rooms->DepositPrice()->SetValue(TMoney::FromInt(5000)); });
    });
    ClcRun run(db, {first}, 2);
    run.Run();
    EXPECT_EQ(run.Rows(ocmLiving), QStringList({"0 3000x1x2", "2 5000x1x"}));
    const TIDs ids = run.Ids();
    run.Run();
    EXPECT_EQ(run.Ids(), ids);
    // Kept prices: a room new to the calculation takes the first saved price
    // and discount.
    run.Calc->First();
    run.Calc->Edit();
    // The room row stands first in the table, so the 7 goes to the row whose price is to be kept.
    run.Calc->Discount()->SetValue(7);
    run.Calc->Post();
    run.Params.Items = {second};
    run.Params.KeepCurrentPrices = true;
    run.Run();
    // The second room's own tariff of 4000 is passed over for the kept 3000, and the deposit row
    // goes with the room it belonged to.
    EXPECT_EQ(run.Rows(ocmLiving), QStringList({"0 3000x1x2"}));
    run.Calc->First();
    EXPECT_EQ(run.Calc->LocationID()->Value(), second);
    EXPECT_EQ(run.Calc->Discount()->Value(), 7);
}
