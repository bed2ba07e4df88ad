// The cleaning plan of a date: what the rules propose from the occupancy and
// the open cleanings, the marks of existing cleanings and batches, writing a
// batch and marking it done.
#include "../CleaningFixture.h"

#include "base/values/cuFormatSettings.h"
#include "engine/fields/unTlmDateFields.h"

#include <gtest/gtest.h>

namespace
{

// Test dates are offsets from this day, and a fraction is the time of day: D + 0.5 is noon on D, D
// - 1 + 0.75 is 18:00 the day before.
constexpr TDateTime D = ChessToday;

// One row of the rule table. Rule, Orders and Cleanings describe a single room and a single kind;
// Expected says whether the rule proposes that kind on PlanDay. Members a row leaves out keep
// their defaults.
struct PlanCase {
    const char *Name;
    CleaningDataBase::Rule Rule;
    // Orders of the room: first and last day (relative to D), state, whether
    // it continues the order before it on the same room.
    struct Order {
        // To is the day of departure, not the last night: an order {-2, 0} satisfies the OnLeave
        // rule on day 0.
        int From, To;
        int State = osLiving;
        // Refers to the entry just before this one in Orders, so it has a meaning only from the
        // second entry on.
        bool Continues = false;
    };
    std::vector<Order> Orders;
    // Cleanings of the kind in the room: day (relative to D), done.
    std::vector<std::pair<int, bool>> Cleanings;
    int PlanDay;
    bool Expected;
};

// Neighbouring rows mostly differ in one condition, so a failure points at that condition. For the
// step, a living guest who arrived on day 0 gets no cleaning with step 1 on day 0, but gets one on
// day 1. With step 3 an open cleaning three days back allows a new one and two days back does not.
// In the last two rows the stay counts from day -3 when the orders are bound (3 days, proposed)
// and from day -1 when they are not (1 day, not proposed).
const PlanCase kPlanCases[] = {
    {"step 0 on an empty room assigns on any date", {.ForEmpty = true, .Step = 0}, {}, {}, 5, true},
    {"step 0 on arrival", {.OnStart = true, .Step = 0}, {{0, 3}}, {}, 0, true},
    {"arrival rule on another day", {.OnStart = true}, {{0, 3}}, {}, 1, false},
    {"living, step 1, arrival date", {.OnLiving = true, .Step = 1}, {{0, 3}}, {}, 0, false},
    {"living, step 1, the next day", {.OnLiving = true, .Step = 1}, {{0, 3}}, {}, 1, true},
    {"living from the next day, arrival date",
     {.OnLiving = true, .FromNextDay = true, .Step = 1}, {{0, 3}}, {}, 0, true},
    {"living from the next day, arrived the day before",
     {.OnLiving = true, .FromNextDay = true, .Step = 1}, {{-1, 3}}, {}, 0, false},
    {"living, step 2, third day", {.OnLiving = true, .Step = 2}, {{0, 5}}, {}, 2, true},
    {"living, step 2, an open cleaning the day before",
     {.OnLiving = true, .Step = 2}, {{0, 5}}, {{1, false}}, 2, false},
    {"an open cleaning on the date fails the step", {.ForEmpty = true, .Step = 2}, {}, {{0, false}}, 0, false},
    {"a done cleaning on the date is ignored", {.ForEmpty = true, .Step = 2}, {}, {{0, true}}, 0, true},
    {"step 3, open three days before", {.ForEmpty = true, .Step = 3}, {}, {{-3, false}}, 0, true},
    {"step 3, open two days before", {.ForEmpty = true, .Step = 3}, {}, {{-2, false}}, 0, false},
    {"an empty-room rule on an occupied room", {.ForEmpty = true, .Step = 0}, {{-1, 2}}, {}, 0, false},
    {"a repair order occupies nothing", {.ForEmpty = true, .Step = 0}, {{-1, 2, osRepair}}, {}, 0, true},
    {"a repair order starts nothing", {.OnStart = true}, {{0, 2, osRepair}}, {}, 0, false},
    {"a cancelled order starts nothing", {.OnStart = true}, {{0, 2, osCancelled}}, {}, 0, false},
    {"a cancelled order finishes nothing", {.OnLeave = true}, {{-2, 0, osCancelled}}, {}, 0, false},
    {"departure", {.OnLeave = true}, {{-2, 0}}, {}, 0, true},
    {"the day before arrival", {.BeforeStart = true}, {{1, 3}}, {}, 0, true},
    {"a continued stay counts from its first order",
     {.OnLiving = true, .Step = 3}, {{-3, -1}, {-1, 3, osLiving, true}}, {}, 0, true},
    {"a new stay counts from its own order",
     {.OnLiving = true, .Step = 3}, {{-3, -1}, {-1, 3}}, {}, 0, false},
};

TEST(CleaningPlan, RulesProposeKindsFromOccupancyAndOpenCleanings)
{
    for (const PlanCase &c : kPlanCases) {
        SCOPED_TRACE(c.Name);
        // A new database for each case keeps the orders and cleanings of one row out of the next.
        CleaningDataBase db;
        const TID zone = db.AddZone(QStringLiteral("Этаж 1"));
        const TID kind = db.AddCleaningType(QStringLiteral("Текущая"), 1);
        const TID room = db.AddZoneRoom(QStringLiteral("101"), zone);
        db.AddRule(zone, kind, c.Rule);
        // Lives outside the order loop so that a continuing order can bind to the id added in the
        // previous pass.
        TID previous;
        for (const PlanCase::Order &o : c.Orders)
            previous = db.AddOrder({.Rooms = {room}, .From = D + o.From, .To = D + o.To,
                                    .State = o.State, .BindFrom = o.Continues ? previous : TID()});
        for (const auto &[day, ready] : c.Cleanings)
            db.AddZoneCleaning(D + day, zone, room, kind, ckManual, ready);
        CleaningPlan plan(D + c.PlanDay);
        // A failed ASSERT leaves the whole test function, so the cases after this one would not
        // run.
        ASSERT_TRUE(plan.HasRow(room));
        EXPECT_EQ(plan.Proposed(room, kind), c.Expected);
        // An existing cleaning can set the mark by itself, without any proposal, so mark and
        // proposal must agree only where the case has no cleanings.
        if (c.Cleanings.empty()) {
            EXPECT_EQ(plan.Flag(room, kind), c.Expected) << "the plan is set as proposed";
        }
    }
}

// The rule carries a step and no event, because the hall has no orders to react to. The cleaning
// of D - 1 is one day old on D, short of step 2, and two days old on D + 1, when the hall is due
// again.
TEST(CleaningPlan, AnIndependentZoneIsCleanedByItsStepAlone)
{
    CleaningDataBase db;
    const TID hall = db.AddZone(QStringLiteral("Холл"), true);
    const TID kind = db.AddCleaningType(QStringLiteral("Влажная"), 2);
    db.AddRule(hall, kind, {.Step = 2});
    // The empty room id ties the cleaning to the zone itself.
    db.AddZoneCleaning(D - 1, hall, {}, kind);
    // The third argument asks for the zone's row instead of a room's row.
    EXPECT_FALSE(CleaningPlan(D).Flag(hall, kind, true));
    EXPECT_TRUE(CleaningPlan(D + 1).Flag(hall, kind, true));
    // A room without a zone matches no rule; the hall's row comes last.
    const TID room = db.AddRoom({QStringLiteral("101")});
    CleaningPlan plan(D + 1);
    EXPECT_FALSE(plan.Flag(room, kind));
    // Row keys are a prefix and an id: "1" for a zone, "0" for a room. After Last the cursor must
    // stand on the hall's key.
    plan.plan.Last();
    EXPECT_EQ(plan.plan.Cur(), QStringLiteral("1") + hall);
}

// No rules are added, so each mark seen here comes from a stored cleaning. The same data is read
// twice: by a plan for assigning and by a plan limited to one batch.
TEST(CleaningPlan, ExistingCleaningsMarkTheirGroups)
{
    CleaningDataBase db;
    const TID zone = db.AddZone(QStringLiteral("Этаж 1"));
    const TID wet = db.AddCleaningType(QStringLiteral("Влажная"), 2);
    const TID full = db.AddCleaningType(QStringLiteral("Генеральная"), 3);
    const TID a = db.AddZoneRoom(QStringLiteral("101"), zone);
    const TID b = db.AddZoneRoom(QStringLiteral("102"), zone);
    // The batch moment is when the cleanings were assigned and may fall on another day than the
    // cleaning: here 18:00 on the day before D.
    const TDateTime batch = D - 1 + 0.75;
    db.AddZoneCleaning(D, zone, a, wet);                                    // by hand
    const TID batched = db.AddZoneCleaning(D, zone, b, full, ckAutomatic, true, batch);
    db.AddZoneCleaning(D + 1, zone, a, full);                               // another day

    CleaningPlan assign(D);
    using F = TLocationsCleaningTable::TFlag;
    EXPECT_TRUE(assign.Flag(a, wet));
    EXPECT_FALSE(assign.Flag(a, full));
    EXPECT_FALSE(assign.Flag(b, full));
    // The last argument selects which field of the kind's group is read. A cleaning from an
    // earlier batch shows in its own field and leaves the ordinary mark unset.
    EXPECT_TRUE(assign.Flag(b, full, false, &F::CleaningWasSetByPrev));

    // With false and a moment the plan holds only that batch. Room a has a cleaning on D too, but
    // it was made by hand and gives no row.
    CleaningPlan done(D, false, batch);
    EXPECT_FALSE(done.HasRow(a)) << "only the batch's places";
    ASSERT_TRUE(done.HasRow(b));
    EXPECT_TRUE(done.Flag(b, full));
    EXPECT_TRUE(done.Flag(b, full, false, &F::CleaningReady));
    const int index = done.plan.FlagIndexByCleaningType(full);
    // The group keeps the id of the cleaning behind its mark, which is how a cell leads back to
    // the stored record.
    EXPECT_EQ(done.plan.Flags()[index].Cleaning->Value(), batched);
    EXPECT_EQ(done.plan.CurrentColoring(done.plan.Flags()[index].CleaningSet), tclBack);
}

// Follows one batch through its life: written from the marks, listed by its moment, then partly
// marked done. The cleaning count goes from 1 to 5 by the four written records, and to 6 with the
// cleaning of the other batch.
TEST(CleaningPlan, ABatchIsWrittenMarkedDoneAndListedOnce)
{
    CleaningDataBase db;
    const TID zone = db.AddZone(QStringLiteral("Этаж 1"));
    const TID wet = db.AddCleaningType(QStringLiteral("Влажная"), 2);
    const TID full = db.AddCleaningType(QStringLiteral("Генеральная"), 3);
    const TID a = db.AddZoneRoom(QStringLiteral("101"), zone);
    const TID b = db.AddZoneRoom(QStringLiteral("102"), zone);
    db.AddCleaning(a, D, wet); // by hand, no moment: no batch

    {
        CleaningPlan empty(D);
        // The result is the number of cleanings written. It is 0 although a cleaning of room a is
        // already stored for D.
        EXPECT_EQ(empty.plan.ApplyFlagsToCleaning(D + 0.3), 0);
        EXPECT_EQ(db.CleaningCount(), 1) << "nothing set, nothing written";
    }
    const TDateTime moment = D + 0.5;
    {
        CleaningPlan assign(D);
        // A group's index depends on the kind and not on the row, so it is looked up once and used
        // for both rooms.
        const int wetFlag = assign.plan.FlagIndexByCleaningType(wet);
        const int fullFlag = assign.plan.FlagIndexByCleaningType(full);
        for (const TID &room : {a, b}) {
            // The flag fields belong to the current row: the cursor has to be on the room before
            // Edit, and Post has to store the row before the next Locate.
            ASSERT_TRUE(assign.plan.Locate(QStringLiteral("0") + room));
            assign.plan.Edit();
            assign.plan.Flags()[wetFlag].CleaningSet->SetValue(true);
            assign.plan.Flags()[fullFlag].CleaningSet->SetValue(true);
            assign.plan.Post();
        }
        // Two rooms with two kinds each give four records, all carrying the same moment; that
        // shared moment is what makes them one batch.
        EXPECT_EQ(assign.plan.ApplyFlagsToCleaning(moment), 4);
    }
    EXPECT_EQ(db.CleaningCount(), 5);
    // The batch is one entry; one of another day shows its date.
    db.AddZoneCleaning(D, zone, b, wet, ckAutomatic, false, D - 2 + 0.25);
    // The four records of noon collapse into one entry, and the cleaning without a moment adds
    // none, which leaves two.
    const QList<TCleaningBatch> batches = CleaningBatchesOfDate(db.cleaning, D);
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[0].Caption, QStringLiteral("12:00:00"));
    EXPECT_EQ(batches[1].Caption, DateToStr(D - 2) + QStringLiteral(" 06:00:00"));

    // Marking done with one kind picked leaves the other open.
    CleaningPlan done(D, false, moment);
    ASSERT_TRUE(done.HasRow(a) && done.HasRow(b));
    const TID maid = db.AddClient(QStringLiteral("Анна"));
    // Counts the cleanings marked: one picked kind in two rooms makes 2, and the wet cleanings are
    // passed over.
    EXPECT_EQ(MarkCleaningsReady(&done.plan, {QStringLiteral("0") + a, QStringLiteral("0") + b},
                                 {full}, maid),
              2);
    // An empty list of kinds means no kind, not every kind: room a still has an open wet cleaning,
    // yet nothing is marked.
    EXPECT_EQ(MarkCleaningsReady(&done.plan, {QStringLiteral("0") + a}, {}, maid), 0);
    // The flags are emptied and filled again from the cleaning table, so the checks below see what
    // was stored. Without the clearing, old marks could remain and hide a missing one.
    done.plan.ClearFlags();
    done.plan.FillFlagsFromCleaning(ckAutomatic, false, moment);
    using F = TLocationsCleaningTable::TFlag;
    EXPECT_TRUE(done.Flag(a, full, false, &F::CleaningReady));
    EXPECT_FALSE(done.Flag(a, wet, false, &F::CleaningReady));
    EXPECT_TRUE(done.Flag(a, wet));
    EXPECT_TRUE(db.cleaning->Locate(done.plan.Flags()[done.plan.FlagIndexByCleaningType(full)]
                                        .Cleaning->Value()));
    EXPECT_EQ(db.cleaning->Cleaner()->Value(), maid);
}

TEST(CleaningPlan, AKindNoLongerActualHasNoGroup)
{
    CleaningDataBase db;
    const TID zone = db.AddZone(QStringLiteral("Этаж 1"));
    const TID old = db.AddCleaningType(QStringLiteral("Старая"), 1);
    db.BeginTransaction(etpNormal);
    // The kind ends ten days before the plan date. The cleaning stored for D does not bring its
    // group back.
    EditRecord(db.cleaningTypes, old, [&] { db.cleaningTypes->ActualTo()->SetValue(D - 10); });
    db.EndTransaction();
    const TID room = db.AddZoneRoom(QStringLiteral("101"), zone);
    db.AddZoneCleaning(D, zone, room, old);
    CleaningPlan plan(D);
    // -1 is the answer for a kind without a group, so an index must be checked before it is used
    // where the kind may have expired.
    EXPECT_EQ(plan.plan.FlagIndexByCleaningType(old), -1);
    EXPECT_TRUE(plan.plan.Flags().isEmpty());
    // Counts full 24-hour spans, not calendar dates: from D + 0.9 to D + 2 is 1.1 days, hence 1.
    // The next line swaps the order of the dates and still gets a positive count.
    EXPECT_EQ(CleaningWholeDaysBetween(D + 0.9, D + 2), 1);
    EXPECT_EQ(CleaningWholeDaysBetween(D + 2, D), 2);
}

} // namespace
