// The clients' birthday event: who has a birthday on a day, which rules act
// on them, and the once-a-day run at or after 12:00 on listed workstations.
#include "SettingsFixture.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/services/unTriggerEvents.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unClientsBirthday.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unTasksTables.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Records and rules are made on 2024-01-01, so they are actual on every day
// the tests look at.
TDateTime ClientsBirthdayClock()
{
    // The fraction 0.25 is a quarter of a day, so the clock stands still at 06:00.
    return EncodeDate(2024, 1, 1) + 0.25;
}

// Records the rule each firing of event 230 was given.
class BirthdayRecordingProcessor : public TTriggerProcessor
{
public:
    // Processors are registered by type, so a test holds no instance to ask. The list is therefore
    // static and outlives each test, which is why SetUp has to clear it.
    static QList<TClientBirthdayPair> &Fired()
    {
        static QList<TClientBirthdayPair> fired;
        return fired;
    }
    int Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent, const TID &ARuleID,
                TTriggerEventParams &AParams) override
    {
        // Only automatic firings of the birthday event with exactly one person are recorded.
        // Anything else is ignored, though the call still returns 1.
        if (AEvent->ID() == TriggerClientBirthday && AKind == tepkAutomatic &&
            AParams.FPersons.size() == 1)
            Fired().append({AParams.FPersons.first(), ARuleID});
        return 1;
    }
};

// Runs the event on real client and rule tables, with its surroundings replaced through hooks: the
// state file lies in a temporary folder and the workstation check reads a flag. The clock, hooks,
// rule tables and processors are global, so whatever SetUp installs, TearDown has to take back.
class ClientsBirthday : public ::testing::Test
{
protected:
    ModelDataBase db;
    TClientsTable *clients = nullptr;
    TCustomRulesTable *promoRules = nullptr;
    TCustomRulesTable *taskRules = nullptr;
    // Declared before ini, so on destruction the file object goes first and the folder after it.
    QTemporaryDir dir;
    std::unique_ptr<TIniFile> ini;
    bool listed = true;

    void SetUp() override
    {
        // The clock is replaced before any table or record is made, so that everything created
        // later gets the fixed day.
        TDateTimeObject::Instance().SetMachineClock(&ClientsBirthdayClock);
        RegisterClientsTable();
        RegisterPromoCodesTables();
        RegisterTasksTables();
        db.Make({&ClientsTable, &PromoCodeRulesTable, &TaskRulesTable},
                {ModuleClients, ModulePromoCodes, ModuleTasks});
        clients = dynamic_cast<TClientsTable *>(ClientsTable);
        promoRules = dynamic_cast<TCustomRulesTable *>(PromoCodeRulesTable);
        taskRules = dynamic_cast<TCustomRulesTable *>(TaskRulesTable);
        // A cast to the wrong type gives null. Stopping here keeps the tests from using such a
        // pointer.
        ASSERT_TRUE(clients && promoRules && taskRules);
        ini = std::make_unique<TIniFile>(dir.filePath(QStringLiteral("State.ini")));
        // The hook asks for the current ini on every call, so a test can replace the file object,
        // as after a restart, without installing the hook again. In the same way, a change of
        // listed takes effect at once.
        ClientBirthdayIniFileHook() = [this] { return ini.get(); };
        ClientBirthdayMachineListedHook() = [this] { return listed; };
        ClientBirthdayRuleTables() = {&PromoCodeRulesTable, &TaskRulesTable};
        RegisterClientBirthdayEvent();
        RegisterTriggerProcessor<BirthdayRecordingProcessor>();
        BirthdayRecordingProcessor::Fired().clear();
    }
    void TearDown() override
    {
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
        FreeTriggerProcessors();
        // Both hooks capture this, so they must be emptied before the fixture is destroyed, or a
        // later call would reach a dead object.
        ClientBirthdayIniFileHook() = {};
        ClientBirthdayMachineListedHook() = {};
        ClientBirthdayRuleTables().clear();
    }
    TID AddClient(const QString &AName, TDateTime ABirthday)
    {
        db.BeginTransaction(etpNormal);
        const TID id = AddRecord(clients, [&] {
            clients->NameField()->SetValue(AName);
            clients->Birthday()->SetValue(ABirthday);
        });
        db.EndTransaction();
        return id;
    }
    TID AddRule(TCustomRulesTable *ARules, int AEvent, int AProcessKind)
    {
        db.BeginTransaction(etpNormal);
        const TID id = AddRecord(ARules, [&] {
            ARules->Event()->SetValue(AEvent);
            ARules->ProcessKind()->SetValue(AProcessKind);
        });
        db.EndTransaction();
        return id;
    }
};

} // namespace

TEST(ClientsBirthdayDays, LeapDayOnlyInLeapYears)
{
    const TDateTime leapBorn = EncodeDate(2000, 2, 29);
    EXPECT_TRUE(ClientBirthdayIsOn(leapBorn, EncodeDate(2024, 2, 29)));
    EXPECT_FALSE(ClientBirthdayIsOn(leapBorn, EncodeDate(2023, 2, 28)));
    EXPECT_FALSE(ClientBirthdayIsOn(leapBorn, EncodeDate(2023, 3, 1)));
    EXPECT_TRUE(ClientBirthdayIsOn(EncodeDate(1980, 7, 14), EncodeDate(2025, 7, 14)));
    EXPECT_FALSE(ClientBirthdayIsOn(EncodeDate(1980, 7, 14), EncodeDate(2025, 7, 15)));
    // Day 0 of TDateTime is 1899-12-30, so an empty birthday has the same day and month as the
    // date asked about. It must still count as no birthday.
    EXPECT_FALSE(ClientBirthdayIsOn(0, EncodeDate(1899, 12, 30)));
}

TEST(ClientsBirthdayDays, DueAtOrAfterNoonOncePerDay)
{
    // The second argument is the day last done, with 0 for none. Noon itself is already due. Once
    // the day is done, 12:08 is not due, but 18:00 on the following day is.
    const TDateTime day = EncodeDate(2025, 7, 14);
    EXPECT_FALSE(ClientBirthdayRunDue(day + EncodeTime(11, 59), 0));
    EXPECT_TRUE(ClientBirthdayRunDue(day + EncodeTime(12, 0), 0));
    EXPECT_TRUE(ClientBirthdayRunDue(day + EncodeTime(12, 7), day - 1));
    EXPECT_FALSE(ClientBirthdayRunDue(day + EncodeTime(12, 8), day));
    EXPECT_TRUE(ClientBirthdayRunDue(day + 1 + EncodeTime(18, 0), day));
}

TEST_F(ClientsBirthday, EveryAutomaticRuleOfEachTableActsOnTheClient)
{
    const TDateTime today = EncodeDate(2024, 2, 29);
    const TID born = AddClient(QStringLiteral("Иванов Иван"), EncodeDate(1996, 2, 29));
    AddClient(QStringLiteral("Петров Петр"), EncodeDate(1996, 3, 1));
    AddClient(QStringLiteral("Сидоров"), 0);
    // Two of the five rules and clients' combinations that could be expected must stay out: the
    // rule that is manual only and the one for another event. The other two clients drop out too,
    // one born on March 1 and one with no birthday.
    const TID promo = AddRule(promoRules, TriggerClientBirthday,
                              TCustomRulesTable::rpkAutomaticAndManual);
    AddRule(promoRules, TriggerClientBirthday, TCustomRulesTable::rpkManualOnly);
    AddRule(promoRules, TriggerClientBirthday + 1, TCustomRulesTable::rpkAutomaticAndManual);
    const TID task = AddRule(taskRules, TriggerClientBirthday,
                             TCustomRulesTable::rpkAutomaticAndManual);
    // The pairs follow the order of the tables passed in: first the promo code rule, then the task
    // rule.
    const QList<TClientBirthdayPair> expected = {{born, promo}, {born, task}};
    EXPECT_EQ(FindClientBirthdayPairs(clients, {promoRules, taskRules}, today), expected);
    // Not a leap year: nobody.
    EXPECT_TRUE(FindClientBirthdayPairs(clients, {promoRules, taskRules}, EncodeDate(2025, 2, 28))
                    .isEmpty());
}

TEST_F(ClientsBirthday, TheFirstTickAfterNoonRunsOnceADay)
{
    const TDateTime day = EncodeDate(2025, 7, 14);
    const TID born = AddClient(QStringLiteral("Иванов Иван"), EncodeDate(1990, 7, 14));
    const TID next = AddClient(QStringLiteral("Петров Петр"), EncodeDate(1990, 7, 15));
    const TID rule = AddRule(promoRules, TriggerClientBirthday,
                             TCustomRulesTable::rpkAutomaticAndManual);
    // A manual rule in the second table adds no pair, so the client of the day is matched with
    // exactly one rule.
    AddRule(taskRules, TriggerClientBirthday, TCustomRulesTable::rpkManualOnly);

    // A tick before noon must not mark the day as done, or the tick at 12:07 would find nothing
    // left to do.
    EXPECT_EQ(TriggerEventBirthdayProc(day + EncodeTime(11, 59)), 0);
    // 12:00 was missed (a modal window was open): 12:07 still does the day.
    ProcessTriggerEventsTime(day + EncodeTime(12, 7));
    const QList<TClientBirthdayPair> once = {{born, rule}};
    EXPECT_EQ(BirthdayRecordingProcessor::Fired(), once);
    EXPECT_EQ(TriggerEventBirthdayProc(day + EncodeTime(12, 8)), 0);
    // A restart the same day remembers the day from the account's file.
    ini = std::make_unique<TIniFile>(dir.filePath(QStringLiteral("State.ini")));
    // The new file object reads the same path, so the 0 here shows that the day had reached the
    // disk and was not merely held in memory.
    EXPECT_EQ(TriggerEventBirthdayProc(day + EncodeTime(15, 0)), 0);
    EXPECT_EQ(BirthdayRecordingProcessor::Fired().size(), 1);
    // The next day is another client's.
    EXPECT_EQ(TriggerEventBirthdayProc(day + 1 + EncodeTime(12, 0)), 1);
    // The size is asserted first because the next line reads index 1, which would be out of range
    // if the second run had recorded nothing.
    ASSERT_EQ(BirthdayRecordingProcessor::Fired().size(), 2);
    EXPECT_EQ(BirthdayRecordingProcessor::Fired()[1].Client, next);
}

TEST_F(ClientsBirthday, AnUnlistedWorkstationRunsNothing)
{
    const TDateTime day = EncodeDate(2025, 7, 14);
    AddClient(QStringLiteral("Иванов Иван"), EncodeDate(1990, 7, 14));
    AddRule(promoRules, TriggerClientBirthday, TCustomRulesTable::rpkAutomaticAndManual);
    listed = false;
    // The return value alone could hide a firing, so the recorded list is checked as well.
    EXPECT_EQ(TriggerEventBirthdayProc(day + EncodeTime(12, 0)), 0);
    EXPECT_TRUE(BirthdayRecordingProcessor::Fired().isEmpty());
    // Listed later the same day, the day is still done.
    listed = true;
    // The result 1 shows that the refused attempt at 12:00 did not store the day as done.
    EXPECT_EQ(TriggerEventBirthdayProc(day + EncodeTime(12, 30)), 1);
}
