/*
 * Checks when a rule accepts a trigger event: by event and kind of processing, by its period, by a
 * formula over the source record, by the services in the event and by the payments of an order.
 * The fixture registers two events, adds one client as the source of the event parameters and
 * keeps a rules table whose answer about services is set by the test. Accepts builds a rule in
 * memory, asks it and throws it away, so the cases don't affect each other. Events, the order
 * amounts reader and the marks table class are global and are reset in TearDown.
 */
#include "../base/TestLog.h"
#include "TlmTableFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/services/unMarksTable.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFormulaField.h"

#include <gtest/gtest.h>

namespace
{

class ServicesTestTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
};

// Rules whose events carry the services listed in ServicesInEvent.
class TestRulesTable : public TCustomRulesWithBackgroundModeTable
{
public:
    TIDs ServicesInEvent;
    // Only presence is reported, as 1 or 0: an event with two of the asked services still gives 1.
    double GetServicesAmountInParams(const TIDs &AServices, TTriggerEventParams &) override
    {
        return IDsIntersect(AServices, ServicesInEvent) ? 1 : 0;
    }
};

// Events are registered with the address of a table pointer and not with the table itself. The
// pointer is therefore a global, which stays valid as long as the registration does.
TTlmTable *gClients = nullptr;

class RulesTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterMarksTableClass();
        Services = Data.db.Add<ServicesTestTable>(QStringLiteral("Services"), QStringLiteral("S"),
                                                  etoUseMarksTable);
        Rules = Data.db.Add<TestRulesTable>(QStringLiteral("MessageRules"), QStringLiteral("M"));
        for (TTlmTable *t : {static_cast<TTlmTable *>(Services), Services->MarksTable(),
                             static_cast<TTlmTable *>(Rules)})
            t->IncRefCount();
        // Filled before the events are added, so the pointer they refer to already leads to this
        // test's clients.
        gClients = Data.clients;
        TriggerEvents().Add(&gClients, 200, QStringLiteral("Создан клиент"), meoRecordCreation);
        TriggerEvents().Add(&gClients, 705, QStringLiteral("Изменились метки клиента"));
        Created = TriggerEvents().ItemByID(200);
        // The balance of 150 lies between the 100 and 200 that the formulas compare it with.
        Client = AddRecord(Data.clients,
                           [&] { Data.clients->Balance->SetValue(TMoney::FromDouble(150)); });
        Params.SetSource(Data.clients, Client);
    }
    void TearDown() override
    {
        // The reader set by the payment test captures that test's local variables by reference, so
        // it must not stay installed after the test.
        TCustomRulesTable::SetOrderAmountsReader({});
        FreeTriggerEvents();
        for (TTlmTable *t : {static_cast<TTlmTable *>(Services), Services->MarksTable(),
                             static_cast<TTlmTable *>(Rules)})
            t->DecRefCount();
        TTlmCustomTable::SetMarksTableClass(nullptr);
    }

    // A fresh rule for event 200, automatic, current; AFill changes it.
    bool Accepts(const std::function<void()> &AFill, TTriggerEventProcessKind AKind = tepkAutomatic)
    {
        // The rule is never posted. It is asked while still being inserted, then Cancel drops it,
        // and the table is left without records for the next call.
        Rules->BeginUpdate();
        Rules->Append();
        Rules->Event()->SetValue(200);
        Rules->ProcessKind()->SetValue(TCustomRulesTable::rpkAutomaticAndManual);
        // Runs after the defaults are set, so a case can replace the event or the kind as well as
        // add conditions.
        if (AFill)
            AFill();
        const bool result = Rules->CurrentAcceptTriggerEvent(AKind, Created, Params);
        Rules->Cancel();
        Rules->EndUpdate(false);
        return result;
    }

    ClientsDataBase Data;
    ServicesTestTable *Services = nullptr;
    TestRulesTable *Rules = nullptr;
    TTriggerEvent *Created = nullptr;
    TID Client;
    TTriggerEventParams Params;
};

} // namespace

TEST_F(RulesTableTest, FieldsAndTheirCalculations)
{
    QStringList names;
    // Fields that are neither stored nor calculated are left out of the list.
    for (int i = 0; i < Rules->FieldCount(); ++i)
        if (Rules->Fields(i)->IsDataField() || Rules->Fields(i)->Calc())
            names << Rules->Fields(i)->FieldName();
    EXPECT_EQ(names.join(u',').toStdString(),
              "ID,ActualFrom,ActualTo,Event,EventName,ProcessKind,Enabled,DayDelta,ExactTime,"
              "TimeDeltaMinutes,Formula,HasServiceID,HasService,HasServiceMarks,HasPrePay,"
              "PrePayState,PayState,BackgroundMode,Notes");
    EXPECT_EQ(Rules->SortFieldsByDefault(), TTlmFieldDynArray{Rules->EventName()});
    EXPECT_EQ(Rules->BackgroundMode()->Macro(), QStringLiteral("BGMODE"));

    Rules->BeginUpdate();
    Rules->Append();
    Rules->Event()->SetValue(200);
    Rules->ProcessKind()->SetValue(TCustomRulesTable::rpkManualOnly);
    // The name is calculated from the registered event with this number, and Enabled from the kind
    // of processing. Both follow a change at once, without the record being saved.
    EXPECT_EQ(Rules->EventName()->Value(), QStringLiteral("Создан клиент"));
    EXPECT_FALSE(Rules->Enabled()->Value());
    // No event has this number, so the name shows the text for a record that was not found.
    Rules->Event()->SetValue(999);
    EXPECT_EQ(Rules->EventName()->Value(), RecordNotFoundText());
    Rules->ProcessKind()->SetValue(TCustomRulesTable::rpkAutomaticAndManual);
    EXPECT_TRUE(Rules->Enabled()->Value());
    Rules->Cancel();
    Rules->EndUpdate(false);
}

TEST_F(RulesTableTest, EventKindAndPeriod)
{
    EXPECT_TRUE(Accepts({}));
    // Event 705 is registered too, but the one passed in is 200: a rule answers for its own event
    // only.
    EXPECT_FALSE(Accepts([&] { Rules->Event()->SetValue(705); }));
    // A rule run by hand only never runs by itself.
    auto manualOnly = [&] { Rules->ProcessKind()->SetValue(TCustomRulesTable::rpkManualOnly); };
    EXPECT_FALSE(Accepts(manualOnly, tepkAutomatic));
    EXPECT_TRUE(Accepts(manualOnly, tepkManual));
    // The period ended yesterday; in the next line it begins tomorrow. Either end alone is enough
    // to refuse.
    EXPECT_FALSE(Accepts([&] { Rules->ActualTo()->SetValue(LocalDateToday() - 1); }));
    EXPECT_FALSE(Accepts([&] { Rules->ActualFrom()->SetValue(LocalDateToday() + 1); }));
}

TEST_F(RulesTableTest, FormulaOverTheSourceRecord)
{
    struct Case {
        const char *formula;
        bool expected;
        const char *logged;
    };
    // With a balance of 150 the first formula holds and the second does not. The last one compiles
    // but fails when it is computed, which refuses the event and leaves a line in the log. A null
    // in the last column means that the log is not checked.
    const Case cases[] = {
        {"{BALANCE}>100", true, nullptr},
        {"{BALANCE}>200", false, nullptr},
        {"({BALANCE}", false, nullptr}, // does not compile: never fires
        {"1/0=1", false, "RulesTable.CurrentAcceptTriggerEvent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        // Made anew for each case, so a line logged by an earlier formula can't satisfy a later
        // check.
        TestLog log;
        // The cursor of the source table is elsewhere: the rule finds the record.
        Data.clients->Last();
        AddRecord(Data.clients, [] {});
        EXPECT_EQ(Accepts([&] { Rules->Formula()->SetValue(QString::fromUtf8(c.formula)); }),
                  c.expected);
        if (c.logged) {
            EXPECT_TRUE(log.Text().contains(QLatin1String(c.logged))) << log.Text().toStdString();
        }
    }
}

TEST_F(RulesTableTest, ServicesInTheEvent)
{
    TTlmTable *marks = Services->MarksTable();
    const TID drinks =
        AddRecord(marks, [&] { marks->NameField()->SetValue(QStringLiteral("Напитки")); });
    // Tea carries the mark and the sauna has none, so a condition by mark should lead to tea only.
    const TID tea = AddRecord(Services, [&] {
        Services->NameField()->SetValue(QStringLiteral("Чай"));
        Services->Marks()->SetValue({drinks});
    });
    const TID sauna =
        AddRecord(Services, [&] { Services->NameField()->SetValue(QStringLiteral("Сауна")); });
    auto needsTea = [&] { Rules->HasService()->ID()->SetValue(tea); };
    auto needsDrinks = [&] { Rules->HasServiceMarks()->SetValue({drinks}); };
    // Tea meets both conditions: directly as the named service, and through its mark. With the
    // sauna in the event instead, neither holds.
    Rules->ServicesInEvent = {tea};
    EXPECT_TRUE(Accepts(needsTea));
    EXPECT_TRUE(Accepts(needsDrinks));
    Rules->ServicesInEvent = {sauna};
    EXPECT_FALSE(Accepts(needsTea));
    EXPECT_FALSE(Accepts(needsDrinks));
}

TEST_F(RulesTableTest, PrePaymentAndPayment)
{
    TRuleOrderAmounts amounts{1000, 5000, 1000};
    struct Case {
        // Zero leaves the field of the rule unset, so each row tests one condition. The rows come
        // in pairs with opposite answers for the same amounts.
        int hasPrePay, prePayState, payState;
        bool expected;
    };
    const Case cases[] = {
        {TCustomRulesTable::rcYes, 0, 0, true}, {TCustomRulesTable::rcNo, 0, 0, false},
        {0, TCustomRulesTable::rcYes, 0, true}, {0, TCustomRulesTable::rcNo, 0, false},
        {0, 0, TCustomRulesTable::rcNo, true},  {0, 0, TCustomRulesTable::rcYes, false},
    };
    // The returned function refers to the case and doesn't copy it, so the row must live until
    // Accepts has run. The rows of the cases array do.
    auto fill = [&](const Case &c) {
        return [&] {
            if (c.hasPrePay)
                Rules->HasPrePay()->SetValue(c.hasPrePay);
            if (c.prePayState)
                Rules->PrePayState()->SetValue(c.prePayState);
            if (c.payState)
                Rules->PayState()->SetValue(c.payState);
        };
    };
    // A source table that is not order-like fails these checks.
    EXPECT_FALSE(Accepts(fill(cases[0])));
    TCustomRulesTable::SetOrderAmountsReader(
        [&](TTlmTable *ATable, const TID &ARecord, TRuleOrderAmounts &AAmounts) {
            // The reader must be asked about the record the event came from, not about the rule or
            // the current record of some table.
            EXPECT_EQ(ARecord, Client);
            AAmounts = amounts;
            // The result tells whether the table has order amounts at all. The same first case
            // that was refused without a reader is accepted once this returns true.
            return ATable == Data.clients;
        });
    for (const Case &c : cases)
        EXPECT_EQ(Accepts(fill(c)), c.expected)
            << c.hasPrePay << " " << c.prePayState << " " << c.payState;
    // Without any of them set, the payments do not count.
    EXPECT_TRUE(Accepts({}));
}
