// Prolonging orders: the daily run's decisions with the clock replaced, the
// fixed-mode prolongation over priced rows, the recalculating mode, and the
// run over the Orders table.
#include "../BusinessFixture.h"

#include "../../model/TestUserSession.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "orders/operations/unOrdersProlong.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/pricing/unOrderPricing.h"

#include <gtest/gtest.h>

namespace
{

// A date is a count of days and the time of day is its fraction, so adding 1 moves a day on and
// 0.5 means noon.
constexpr TDateTime kProlDay = 45292; // 2024-01-01
// The moment the replaced clock reports. It is shared by the whole process, so the fixture sets it
// back to noon of kProlDay before each test, and a test moves it to reach the next day.
TDateTime gProlNow = kProlDay + 0.5;

// Has the plain function form that SetMachineClock takes, so the moment has to come from a global
// and not from a fixture member.
TDateTime ProlClock()
{
    return gProlNow;
}

// The decision takes the moment, the earliest time of day and the last run's text as arguments, so
// it is checked here without a database or a replaced clock.
TEST(OrdersProlongDecisions, DueOncePerDateAndNotBeforeTheTime)
{
    // Ten in the morning, between the nine and eleven o'clock limits used in the cases below.
    const TDateTime now = kProlDay + 10.0 / 24;
    struct Case {
        // The earliest time of day as a fraction of a day; nullopt sets no limit.
        std::optional<TDateTime> After;
        QString LastRun;
        bool Due;
    };
    // The last run is compared by date: a run one second after midnight today blocks another,
    // while one a second before midnight does not. A last run dated tomorrow blocks too. Text that
    // cannot be read as a date counts as no run, so a damaged value cannot stop the prolonging for
    // good.
    const Case cases[] = {
        {std::nullopt, QString(), true},                              // never run
        {std::nullopt, QStringLiteral("2023.12.31 23:59:59"), true},  // yesterday
        {std::nullopt, QStringLiteral("2024.01.01 00:00:01"), false}, // today already
        {std::nullopt, QStringLiteral("2024.01.02 08:00:00"), false}, // a clock ahead
        {9.0 / 24, QString(), true},
        {11.0 / 24, QString(), false}, // not before eleven
        {std::nullopt, QStringLiteral("вчера"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OrdersProlongDue(now, c.After, c.LastRun), c.Due) << c.LastRun.toStdString();
    // Single digits are padded with zeros, and reading the text back below must give the same
    // second, because the next run is decided from this stored text.
    EXPECT_EQ(OrdersProlongRunText(kProlDay + EncodeTime(7, 5, 9)),
              QStringLiteral("2024.01.01 07:05:09"));
    EXPECT_DOUBLE_EQ(OrdersProlongLastRun(QStringLiteral("2024.01.01 07:05:09"), 0),
                     kProlDay + EncodeTime(7, 5, 9));
}

// An order qualifies when it prolongs itself, is living or under repair, has no following part and
// ends today or earlier. Each refused case breaks one of these conditions and keeps the others.
TEST(OrdersProlongDecisions, WhichOrdersAndByHowManyDays)
{
    struct Case {
        bool Auto;
        int State;
        bool HasNext;
        TDateTime DateTo;
        bool Prolonged;
    };
    const Case cases[] = {
        {true, osLiving, false, kProlDay, true},     {true, osRepair, false, kProlDay, true},
        {true, osReserved, false, kProlDay, false},  {true, osCancelled, false, kProlDay, false},
        {true, osDeparted, false, kProlDay, false},  {true, osLiving, true, kProlDay, false},
        {false, osLiving, false, kProlDay, false},   {true, osLiving, false, kProlDay + 1, false},
        {true, osLiving, false, kProlDay - 2, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OrderProlongedDaily(c.Auto, c.State, c.HasNext, c.DateTo, kProlDay), c.Prolonged)
            << c.State << " " << c.DateTo;
    // The days are counted so that the stay ends tomorrow: an end today needs 1 day, and an end
    // two days ago needs 2 days to catch up and 1 more, which makes 3.
    EXPECT_EQ(OrdersProlongDays(kProlDay, kProlDay), 1);
    EXPECT_EQ(OrdersProlongDays(kProlDay - 2, kProlDay), 3);
}

// The synchronisation of a shared database as the daily run sees it.
struct ProlFakeServer : IDBServerProcessor {
    // The answer to a lock request; false plays another workstation holding the lock.
    bool Grant = true;
    // The answer to the question of recent synchronisation. That question is not written to Calls,
    // so an empty list means that no lock was even asked for.
    bool InStep = true;
    // The lock, ping and unlock calls in the order they came, so a test can check both their
    // number and their sequence.
    QStringList Calls;

    bool LockServer(const QString &AName, int ASeconds, bool AWait) override
    {
        // The flag for waiting is written as 0 or 1, which gives "lock OrdersProlong 120 0" for a
        // request that does not wait.
        Calls << QStringLiteral("lock %1 %2 %3").arg(AName).arg(ASeconds).arg(AWait);
        return Grant;
    }
    bool PingLocker(const QString &AName) override
    {
        Calls << QStringLiteral("ping ") + AName;
        return true;
    }
    void UnlockServerAfterUploading(const QString &AName) override
    {
        Calls << QStringLiteral("unlock ") + AName;
    }
    bool RecentlySynchronized() override { return InStep; }
};

// Replaces process-wide hooks (the active database, the clock and the pricing) around a fresh
// database for each test. Whatever the constructor replaces, the destructor has to put back, or
// later tests in the same process would run with it.
class OrdersProlongTest : public ::testing::Test
{
protected:
    // Declared before the table pointers because members are initialised in order and those
    // pointers are read from it.
    BusinessDataBase db;
    TOrdersTable *orders = db.orders;
    TOrderLivingTable *living = db.living;
    TestUserSession session;

    OrdersProlongTest()
    {
        // The orders' calculations read the lines of this database.
        SetActiveDataBase(&db);
        // An earlier test may have moved the clock to the next day.
        gProlNow = kProlDay + 0.5;
        TDateTimeObject::Instance().SetMachineClock(&ProlClock);
        // A tariff of 1000 a day on every room of the order.
        SetOrderCalcPricingProc([](TOrdersTable *AOrders, const TDateTimePeriod &APeriod) {
            // One row per room, with count 1 and the whole days between the two dates as times.
            // The hours are dropped first, so a period from noon on the 1st to ten o'clock on the
            // 3rd gives 2 days and not 1.9.
            QList<TOrderPricingRow> rows;
            for (const TID &room : AOrders->Locations()->Value())
                rows.append({room, DateOf(APeriod.Start), 1,
                             std::round(DateOf(APeriod.Finish) - DateOf(APeriod.Start)),
                             TMoney::FromInt(1000)});
            return rows;
        });
    }
    // Runs before the members are destroyed, so the active database is cleared while db still
    // exists.
    ~OrdersProlongTest() override
    {
        SetActiveDataBase(nullptr);
        // The tests after these find the real calculation again.
        InstallOrderPricingProcs();
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    // Describes an order for AddStay; the defaults make a living stay that prolongs itself in the
    // fixed mode. Only the end is given, since the start is put two days before it.
    struct Stay {
        TDateTime To;
        int State = osLiving;
        bool Auto = true;
        // 0 is the fixed mode and 1 the recalculating one, as the tests below use them.
        int Mode = 0;
        // The addition per prolonged day in whole money units; 0 leaves the order's field unset.
        int ProlongPrice = 0;
        // The part of the stay before this one; an empty id makes the order stand alone.
        TID BindFrom = {};
    };
    // Stores the order first because both the link from the earlier part and the living line need
    // its id. The line of 2 times 1000 agrees with the order's price of 2000, so the sums the
    // tests expect start from a consistent stay.
    TID AddStay(const Stay &AStay)
    {
        const TID id = db.InTransaction([&] {
            return AddRecord(orders, [&] {
                orders->State()->SetValue(AStay.State);
                orders->DateFrom()->SetValue(AStay.To - 2);
                orders->DateTo()->SetValue(AStay.To);
                orders->Locations()->SetValue({db.room});
                orders->AutoProlong()->SetValue(AStay.Auto);
                orders->ProlongCalcMode()->SetValue(AStay.Mode);
                orders->Price()->SetValue(TMoney::FromInt(2000));
                orders->BindFromOrderID()->SetValue(AStay.BindFrom);
                if (AStay.ProlongPrice != 0)
                    orders->ProlongPrice()->SetValue(TMoney::FromInt(AStay.ProlongPrice));
            });
        });
        // The link has to be written on both parts: the forward link is what marks the earlier
        // part as having a next one, which keeps the daily run away from it.
        if (!AStay.BindFrom.isEmpty())
            db.InTransaction([&] {
                EditRecord(orders, AStay.BindFrom, [&] { orders->BindToOrderID()->SetValue(id); });
                return TID();
            });
        db.InTransaction([&] {
            // The name stays empty, which is why Lines shows this line as "|2|1000".
            return AddRecord(living, [&] {
                living->OrderID()->SetValue(id);
                living->LivingKind()->SetValue(olkLocation);
                living->LocationID()->SetValue(db.room);
                living->TimeMode()->SetValue(0);
                living->Count()->SetValue(1.0);
                living->Times()->SetValue(2.0);
                living->Price()->SetValue(TMoney::FromInt(1000));
            });
        });
        return id;
    }
    // ProlongCurrent works on the record the table stands on, so the read lock is held from Locate
    // until the call returns.
    void Prolong(const TID &AOrder, int ADays)
    {
        db.InTransaction([&] {
            TTableReadLock lock(orders);
            orders->Locate(AOrder);
            orders->ProlongCurrent(ADays);
            return TID();
        });
    }
    // Reads a value from one order while the lock keeps the table on it. A failed Locate is
    // reported but does not stop the getter, so after such a failure the value comes from some
    // other position and means nothing.
    template <class F> auto On(const TID &AID, F &&AGet)
    {
        TTableReadLock lock(orders);
        EXPECT_TRUE(orders->Locate(AID));
        return AGet();
    }
    TDateTime DateTo(const TID &AID)
    {
        return On(AID, [&] { return orders->DateTo()->Value(); });
    }
    TMoney Price(const TID &AID)
    {
        return On(AID, [&] { return orders->Price()->Value(); });
    }
    // Name, times and price of every line of the order.
    QStringList Lines(const TID &AOrder)
    {
        QStringList result;
        living->ForEachRead(
            [&] {
                // Filters by order while walking the whole table. A price goes through a double,
                // so whole sums print without decimals, as in "|4|1000".
                if (living->OrderID()->Value() == AOrder)
                    result << QStringLiteral("%1|%2|%3")
                                  .arg(living->CustomName()->Value())
                                  .arg(living->Times()->Value())
                                  .arg(living->Price()->Value().ToDouble());
            },
            feoNoSetWaitCursor);
        return result;
    }
};

// The two new days are priced at 1000 for the same room, so they join the existing line and make
// its times 2 + 2 = 4. The prolongation price becomes a line of its own, 2 times 300, named with
// the date the prolongation starts from.
TEST_F(OrdersProlongTest, TheFixedModeAddsTheDaysToTheMatchingLineAndTheProlongationPrice)
{
    const TID order = AddStay({kProlDay, osLiving, true, 0, 300});
    Prolong(order, 2);
    EXPECT_EQ(DateTo(order), kProlDay + 2);
    EXPECT_EQ(Lines(order),
              QStringList({QStringLiteral("|4|1000"),
                           QStringLiteral("Увеличение стоимости от 01.01.2024|2|300")}));
    // The old 2000, two more days at 1000 and the addition of 2 times 300 give 4600.
    EXPECT_EQ(Price(order), TMoney::FromInt(2000 + 2000 + 600));
    // Zero days is accepted without an exception and leaves the end where it was.
    Prolong(order, 0); // nothing
    EXPECT_EQ(DateTo(order), kProlDay + 2);
}

TEST_F(OrdersProlongTest, TheRecalculatingModeGivesEveryPartTheNewPrice)
{
    // A calculation that prices the prolonged part's rows at 3 777 more.
    SetOrderUpdateCalcProc([](TOrdersTable *AOrders, bool AKeep, TOrderCalcTable &ACalc) {
        // The flag has to arrive as false in this mode; the check runs inside the hook because
        // only the hook sees it.
        EXPECT_FALSE(AKeep);
        TTableUpdateLock lock(&ACalc, false);
        ACalc.Append();
        ACalc.Mode()->SetValue(ocmCustom);
        // Times is not set on this row, so the stored line shows 0 times, yet its price of 3777
        // still counts once in the total.
        ACalc.CustomName()->SetValue(QStringLiteral("Продление"));
        ACalc.Count()->SetValue(1.0);
        ACalc.Price()->SetValue(TMoney::FromInt(3777));
        ACalc.Post();
    });
    const TID first = AddStay({kProlDay - 2, osLiving, true, 1});
    // The second part of the same stay, linked to the first in both directions by AddStay.
    const TID last = AddStay({kProlDay, osLiving, true, 1, 0, first});
    Prolong(last, 1);
    EXPECT_EQ(DateTo(last), kProlDay + 1);
    // The stay's lines: two nights of each part and the row added.
    EXPECT_EQ(Lines(last), QStringList({QStringLiteral("|2|1000"), QStringLiteral("Продление|0|3777")}));
    // The total covers the whole stay: 2000 for each part and the added 3777 make 7777. Both parts
    // carry it, although only the last one was prolonged.
    EXPECT_EQ(Price(last), TMoney::FromInt(7777));
    EXPECT_EQ(Price(first), TMoney::FromInt(7777));
}

TEST_F(OrdersProlongTest, WithoutTheCalculationNothingChanges)
{
    // An empty function removes the tariff. The prolongation must then fail as a whole: a later
    // end date without priced days would give the guest free nights.
    SetOrderCalcPricingProc({});
    const TID order = AddStay({kProlDay});
    EXPECT_THROW(Prolong(order, 1), Exception);
    EXPECT_EQ(DateTo(order), kProlDay);
    EXPECT_EQ(Lines(order), QStringList({QStringLiteral("|2|1000")}));
}

TEST_F(OrdersProlongTest, TheDailyRunProlongsToTomorrowOnceADay)
{
    const TID today = AddStay({kProlDay});
    const TID late = AddStay({kProlDay - 2});
    const TID repair = AddStay({kProlDay, osRepair});
    const TID booked = AddStay({kProlDay, osReserved});
    const TID departed = AddStay({kProlDay, osDeparted});
    const TID manual = AddStay({kProlDay, osLiving, false});
    // Ended yesterday and would qualify by its date, but the next order links it forward, so it
    // has to stay as it is.
    const TID firstPart = AddStay({kProlDay - 1});
    const TID lastPart = AddStay({kProlDay, osLiving, true, 0, 0, firstPart});
    ProlFakeServer server;
    // The four are today, late, repair and lastPart.
    EXPECT_EQ(RunOrdersAutoProlong(orders, &server), 4);
    // The lock is asked for 120 seconds without waiting, then pinged once for each of the four
    // prolonged orders, and released at the end.
    EXPECT_EQ(server.Calls, QStringList({QStringLiteral("lock OrdersProlong 120 0"),
                                         QStringLiteral("ping OrdersProlong"),
                                         QStringLiteral("ping OrdersProlong"),
                                         QStringLiteral("ping OrdersProlong"),
                                         QStringLiteral("ping OrdersProlong"),
                                         QStringLiteral("unlock OrdersProlong")}));
    for (const TID &id : {today, late, repair, lastPart})
        EXPECT_EQ(DateTo(id), kProlDay + 1);
    // Ended two days ago, so it gets 3 days at once: 2 + 3 = 5 times on the same line.
    EXPECT_EQ(Lines(late), QStringList({QStringLiteral("|5|1000")}));
    for (const TID &id : {booked, departed, manual})
        EXPECT_EQ(DateTo(id), kProlDay);
    EXPECT_EQ(DateTo(firstPart), kProlDay - 1);
    // The run's moment is stored under this key once the run has finished; it is noon because the
    // replaced clock stands there.
    EXPECT_EQ(GeneralValues()->GetValues(QStringLiteral("47")),
              QStringLiteral("2024.01.01 12:00:00"));
    // A second tick the same day does nothing.
    db.InTransaction([&] {
        // The order now meets every condition for prolonging, so the 0 below can come only from
        // the recorded run of today.
        EditRecord(orders, booked, [&] { orders->State()->SetValue(osLiving); });
        return TID();
    });
    EXPECT_EQ(RunOrdersAutoProlong(orders), 0);
    EXPECT_EQ(DateTo(booked), kProlDay);
    gProlNow += 1;
    // The four from yesterday end today and get one day each; the former booking still ends on
    // kProlDay, so it gets two and is the fifth.
    EXPECT_EQ(RunOrdersAutoProlong(orders), 5);
    EXPECT_EQ(DateTo(booked), kProlDay + 2);
}

TEST_F(OrdersProlongTest, ASharedDatabaseRunsOnlyInStepAndUnderTheServerLock)
{
    const TID order = AddStay({kProlDay});
    ProlFakeServer server;
    // A database that is out of step may lack changes made elsewhere, so the run has to stop
    // before it touches the lock.
    server.InStep = false;
    EXPECT_EQ(RunOrdersAutoProlong(orders, &server), 0);
    EXPECT_TRUE(server.Calls.isEmpty());
    server.InStep = true;
    server.Grant = false; // another workstation runs it
    EXPECT_EQ(RunOrdersAutoProlong(orders, &server), 0);
    // After a refused lock there is neither a ping nor an unlock: releasing a lock held by someone
    // else would let two runs overlap.
    EXPECT_EQ(server.Calls, QStringList({QStringLiteral("lock OrdersProlong 120 0")}));
    // A run that was turned away must not be recorded, or the orders would wait until tomorrow.
    EXPECT_TRUE(GeneralValues()->GetValues(QStringLiteral("47")).isEmpty());
    {
        TTableReadLock reading(orders); // a read under way: the next tick
        EXPECT_EQ(RunOrdersAutoProlong(orders), 0);
    }
    EXPECT_EQ(DateTo(order), kProlDay);
    // None of the refused attempts was recorded, so the run is still due on the same day.
    server.Grant = true;
    EXPECT_EQ(RunOrdersAutoProlong(orders, &server), 1);
    EXPECT_EQ(DateTo(order), kProlDay + 1);
}

// Each order is prolonged as a unit of its own, so a failure on the second leaves the first one
// prolonged.
TEST_F(OrdersProlongTest, AFailureKeepsWhatWasProlongedReleasesTheLockAndLeavesTheRunUnrecorded)
{
    const TID first = AddStay({kProlDay});
    const TID second = AddStay({kProlDay - 1});
    int priced = 0;
    SetOrderCalcPricingProc([&](TOrdersTable *AOrders, const TDateTimePeriod &APeriod) {
        // The first order gets its price and the second one fails while being priced, before its
        // end date may change.
        if (++priced == 2)
            throw Exception(QStringLiteral("тариф недоступен"));
        return QList<TOrderPricingRow>{{AOrders->Locations()->Value().first(),
                                        DateOf(APeriod.Start), 1, 1, TMoney::FromInt(1000)}};
    });
    ProlFakeServer server;
    EXPECT_THROW(RunOrdersAutoProlong(orders, &server), Exception);
    EXPECT_EQ(DateTo(first), kProlDay + 1);
    EXPECT_EQ(DateTo(second), kProlDay - 1);
    EXPECT_EQ(server.Calls.last(), QStringLiteral("unlock OrdersProlong"));
    // With no run recorded, a later tick still finds the run due and can take up the orders that
    // are left.
    EXPECT_TRUE(GeneralValues()->GetValues(QStringLiteral("47")).isEmpty());
    // The exception must not leave a transaction open, or later changes would fall into it.
    EXPECT_EQ(db.TransactionLevel, 0);
}

TEST_F(OrdersProlongTest, TheTickNeedsTheModuleAndAnOrdinaryLogin)
{
    const TID order = AddStay({kProlDay});
    ProlFakeServer server;
    // With the lock refused, a tick that gets past the login and module checks shows itself as one
    // logged call and prolongs nothing.
    server.Grant = false;
    SetDBServerProcessorFinder([&] { return &server; });
    session.God = true;
    EXPECT_EQ(OrdersProlongSeldomTick(orders), 0);
    session.God = false;
    db.Modules.removeAll(ModuleOrdersProlong);
    EXPECT_EQ(OrdersProlongSeldomTick(orders), 0);
    EXPECT_TRUE(server.Calls.isEmpty());
    db.Modules << ModuleOrdersProlong;
    EXPECT_EQ(OrdersProlongSeldomTick(orders), 0); // the lock is held elsewhere
    EXPECT_EQ(server.Calls.size(), 1);
    // An empty finder means no server, so the run goes on without a lock. It also removes the
    // reference to the local server before that object goes out of scope.
    SetDBServerProcessorFinder({}); // a local database
    EXPECT_EQ(OrdersProlongSeldomTick(orders), 1);
    EXPECT_EQ(DateTo(order), kProlDay + 1);
}

// The stay of two days is split after its first day, with the second day moved to another room.
// The total stays at 4500, but each room line goes to its own part, the breakfast stays with the
// first, and the following part has to be linked anew.
TEST_F(OrdersProlongTest, SplittingPricesBothPartsAndKeepsCustomLinesWithTheFirst)
{
    const TID other = db.InTransaction([&] {
        return AddRecord(db.rooms, [&] { db.rooms->NameField()->SetValue(QStringLiteral("5")); });
    });
    const TID order = AddStay({kProlDay + 4});
    db.InTransaction([&] {
        EditRecord(orders, order, [&] {
            orders->TimeTo()->SetValue(10.0 / 24);
            // Its lines and the next part's.
            orders->Price()->SetValue(TMoney::FromInt(4500));
        });
        return AddRecord(living, [&] {
            living->OrderID()->SetValue(order);
            living->LivingKind()->SetValue(olkLocation);
            living->CustomName()->SetValue(QStringLiteral("Завтрак"));
            living->Count()->SetValue(1.0);
            living->Times()->SetValue(1.0);
            living->Price()->SetValue(TMoney::FromInt(500));
        });
    });
    // Stored as the part after the order, with two days of its own worth 2000.
    const TID next = AddStay({kProlDay + 8, osLiving, false, 0, 0, order});
    TID second;
    db.InTransaction([&] {
        TTableReadLock lock(orders);
        orders->Locate(order);
        second = orders->SeparateCurrentOrder({other}, kProlDay + 3);
        return TID();
    });
    // The stay's lines: the breakfast, a day on each room, and the next
    // part's two days.
    const TMoney total = TMoney::FromInt(500 + 1000 + 1000 + 2000);
    for (const TID &part : {order, second, next})
        EXPECT_EQ(Price(part), total);
    EXPECT_EQ(Lines(order),
              QStringList({QStringLiteral("Завтрак|1|500"), QStringLiteral("|1|1000")}));
    EXPECT_EQ(Lines(second), QStringList({QStringLiteral("|1|1000")}));
    // The new part is inserted into the chain, which becomes order, second, next. It takes over
    // the end time of ten o'clock, and it starts at noon of the split day, exactly where the first
    // part now finishes.
    On(second, [&] {
        EXPECT_EQ(orders->Locations()->Value(), TIDs({other}));
        EXPECT_EQ(orders->BindFromOrderID()->Value(), order);
        EXPECT_EQ(orders->BindToOrderID()->Value(), next);
        EXPECT_DOUBLE_EQ(orders->CurrentPeriod().Start, kProlDay + 3.5);
        EXPECT_DOUBLE_EQ(orders->CurrentPeriod().Finish, kProlDay + 4 + 10.0 / 24);
        return 0;
    });
    On(order, [&] {
        EXPECT_EQ(orders->BindToOrderID()->Value(), second);
        EXPECT_DOUBLE_EQ(orders->CurrentPeriod().Finish, kProlDay + 3.5);
        return 0;
    });
    // The back link of the following part has to move as well, or the chain would read differently
    // from its two ends.
    EXPECT_EQ(On(next, [&] { return orders->BindFromOrderID()->Value(); }), second);
}

// A price number of -1 marks a price set by hand. Such a split must not calculate anything, which
// the removed tariff proves: pricing without it throws, as the prolongation test above shows.
TEST_F(OrdersProlongTest, SplittingAManualPriceMovesNoLine)
{
    SetOrderCalcPricingProc({});
    const TID order = AddStay({kProlDay + 4});
    db.InTransaction([&] {
        EditRecord(orders, order, [&] { orders->PriceNumber()->SetValue(-1); });
        return TID();
    });
    TID second;
    db.InTransaction([&] {
        TTableReadLock lock(orders);
        orders->Locate(order);
        second = orders->SeparateCurrentOrder({db.room}, kProlDay + 3);
        return TID();
    });
    EXPECT_EQ(Lines(order), QStringList({QStringLiteral("|2|1000")}));
    // The line of 2 times 1000 stays whole with the first part, so the second has none, and both
    // parts repeat the same manual total of 2000.
    EXPECT_TRUE(Lines(second).isEmpty());
    EXPECT_EQ(Price(order), TMoney::FromInt(2000));
    EXPECT_EQ(Price(second), TMoney::FromInt(2000));
    EXPECT_EQ(On(second, [&] { return orders->PriceNumber()->Value(); }), -1);
}

} // namespace
