/*
 * Checks which trigger events are found for a table and how a fired event reaches the processors.
 * The fixture registers events against the addresses of two global table pointers, along with a
 * processor that records its calls. Events are fired by direct calls of ProcessTriggerEvent or by
 * a table's own AfterPost and BeforeDelete, and the tests then read what was recorded. The events
 * and processors are shared by all tests here, so each test sets them up and frees them again.
 */
#include "../base/TestLog.h"
#include "TlmTableFixture.h"
#include "engine/services/unTriggerEvents.h"

#include <gtest/gtest.h>

namespace
{

// What was true at the moment of the call. The values are copied out, since the event and its
// parameters belong to the caller and change afterwards.
struct Fired {
    TTriggerEventProcessKind Kind;
    int Event;
    TID Rule;
    TID Record;
    int NotificationsSoFar;
    bool StillEditing;
};

// Records every event it is given; answers a fixed count.
class RecordingProcessor : public TTriggerProcessor
{
public:
    // Takes the notification count during the call itself, which is how a test can tell whether
    // listeners heard of a change before or after the event. Without a counter the count is -1.
    int Process(TTriggerEventProcessKind AKind, TTriggerEvent *AEvent, const TID &ARuleID,
                TTriggerEventParams &AParams) override
    {
        Calls.append({AKind, AEvent->ID(), ARuleID, AParams.FSourceRecord,
                      Notifications ? *Notifications : -1,
                      AParams.FSourceTable && AParams.FSourceTable->IsInserting()});
        return Answer;
    }
    QList<Fired> Calls;
    // ProcessTriggerEvent adds up the answers of the processors, so different answers show that
    // each was asked.
    int Answer = 1;
    // Not owned; the counter must live as long as events may be fired.
    const int *Notifications = nullptr;
};

// The registry is given the addresses of these pointers, so they must outlive it, and a table may
// be assigned after registration. gNoTable stays null.
TTlmTable *gOrders = nullptr;
TTlmTable *gNoTable = nullptr;

// Orders that fire 400 when created, 401 when edited and 409 when deleted.
class FiringOrdersTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override
    {
        TTlmTable::AfterPost(AInsertingIndex, AEditingIndex);
        // An inserting index of zero or more means the posted record is new; otherwise it was
        // edited.
        CallTriggerForCurrent(AInsertingIndex >= 0 ? 400 : 401);
    }
    void BeforeDelete() override
    {
        TTlmTable::BeforeDelete();
        // Fired before the deletion because it needs the record to be current still.
        CallTriggerForCurrent(409);
    }
};

class TriggerEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TriggerEvents().Add(&gOrders, 400, QStringLiteral("Создан заказ"),
                            meoRecordCreation | meoMultiPersons);
        TriggerEvents().Add(&gOrders, 401, QStringLiteral("Изменен период заказа"));
        TriggerEvents().Add(&gOrders, 409, QStringLiteral("Удаление заказа"));
        TriggerEvents().Add(&gOrders, 440, QStringLiteral("Выставлен счет")).NeedModule(16384);
        TriggerEvents().Add(&gNoTable, 508, QStringLiteral("Обратный звонок")).NeedModule(1);
        // Released by FreeTriggerProcessors; the pointer must not be used after that.
        Processor = RegisterTriggerProcessor<RecordingProcessor>();
    }
    void TearDown() override
    {
        // The refusals test has freed both already, so these calls must also work when nothing is
        // left.
        FreeTriggerProcessors();
        FreeTriggerEvents();
        // The table came from a FakeDataBase local to the test body, which is gone by now.
        gOrders = nullptr;
    }

    RecordingProcessor *Processor = nullptr;
};

} // namespace

TEST_F(TriggerEventsTest, RegistryAnswersByNumberTableAndModules)
{
    EXPECT_EQ(TriggerEvents().Count(), 5);
    ASSERT_NE(TriggerEvents().ItemByID(400), nullptr);
    EXPECT_EQ(TriggerEvents().ItemByID(400)->Caption(), QStringLiteral("Создан заказ"));
    EXPECT_TRUE(TriggerEvents().ItemByID(400)->Options().testFlag(meoMultiPersons));
    EXPECT_EQ(TriggerEvents().ItemByID(999), nullptr);

    FakeDataBase db;
    auto *orders = db.Add<FiringOrdersTable>(QStringLiteral("Orders"), QStringLiteral("O"));
    // The events follow the variable, not the object it held at registration.
    EXPECT_TRUE(TriggerEvents().GetTriggersForTable(orders).isEmpty());
    gOrders = orders;
    // Event 440 is listed although no modules have been named yet: the need for a module counts
    // only after ModulesDefined.
    EXPECT_EQ(TriggerEvents().GetTriggersForTable(orders), (TIntegerDynArray{400, 401, 409, 440}));
    EXPECT_FALSE(TriggerEvents().HasTriggersForTable(nullptr));

    TestLog log;
    TriggerEvents().ModulesDefined({1});
    EXPECT_TRUE(log.Text().contains(QStringLiteral("TriggerEvents.ModulesDefined")));
    // Module 1 alone leaves out 440, which needs 16384, and keeps 508, which needs 1.
    EXPECT_EQ(TriggerEvents().GetTriggersForTable(orders), (TIntegerDynArray{400, 401, 409}));
    EXPECT_TRUE(TriggerEvents().ItemByID(508)->Active());
    // The new list replaces the former one: 440 comes back and 508 goes inactive.
    TriggerEvents().ModulesDefined({16384});
    EXPECT_EQ(TriggerEvents().GetTriggersForTable(orders), (TIntegerDynArray{400, 401, 409, 440}));
    EXPECT_FALSE(TriggerEvents().ItemByID(508)->Active());
    EXPECT_TRUE(TriggerEvents().HasTriggersForTable(orders));
}

TEST_F(TriggerEventsTest, FiringAndItsRefusals)
{
    auto *second = RegisterTriggerProcessor<RecordingProcessor>();
    second->Answer = 2;
    TTriggerEventParams params;
    {
        TestLog log;
        // The first processor answers 1 and the second 2, hence 3.
        EXPECT_EQ(ProcessTriggerEvent(tepkManual, 401, params, QStringLiteral("R1")), 3);
        ASSERT_EQ(Processor->Calls.size(), 1);
        EXPECT_EQ(Processor->Calls[0].Kind, tepkManual);
        EXPECT_EQ(Processor->Calls[0].Rule, QStringLiteral("R1"));
        EXPECT_EQ(second->Calls.size(), 1);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("ProcessTriggerEvent 2")));
        EXPECT_TRUE(log.Text().contains(QStringLiteral("ProcessTriggerEvent.End")));
    }
    struct Case {
        const char *name;
        int event;
        bool lock;
        const char *logged;
    };
    const Case cases[] = {
        {"unknown number", 777, false, "ProcessTriggerEvent.NotFound 777"},
        {"locked registry", 400, true, "ProcessTriggerEvent.NoTriggerEvents"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestLog log;
        // Must be undone before the next case, as the registry is shared.
        if (c.lock)
            TriggerEvents().Lock();
        EXPECT_EQ(ProcessTriggerEvent(tepkAutomatic, c.event, params), 0);
        if (c.lock)
            TriggerEvents().Unlock();
        EXPECT_TRUE(log.Text().contains(QLatin1String(c.logged))) << log.Text().toStdString();
        // Still the one call from the manual firing above: a refused event reaches no processor.
        EXPECT_EQ(Processor->Calls.size(), 1);
    }
    {
        TestLog log;
        // A freed registry is reported just as a locked one is, while the processors are still
        // registered.
        FreeTriggerEvents();
        EXPECT_EQ(ProcessTriggerEvent(tepkAutomatic, 400, params), 0);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("ProcessTriggerEvent.NoTriggerEvents")));
        FreeTriggerProcessors();
        EXPECT_EQ(ProcessTriggerEvent(tepkAutomatic, 400, params), 0);
        // With both gone the missing processors are reported, so their absence shows even when
        // there are no events.
        EXPECT_TRUE(log.Text().contains(QStringLiteral("ProcessTriggerEvent.NoProcessors")));
    }
}

TEST_F(TriggerEventsTest, TablesFireInsidePostAndDeleteBeforeListenersHear)
{
    FakeDataBase db;
    auto *orders = db.Add<FiringOrdersTable>(QStringLiteral("Orders"), QStringLiteral("O"));
    gOrders = orders;
    orders->IncRefCount();
    int notifications = 0;
    // Counts changes only; other notifications would blur the comparison with the processor's
    // count.
    orders->RegisterListener(TItfNotifyEvent::Make(
        &notifications, 1, [&](TItfObject *, NativeInt ANotify, NativeInt, NativeInt) {
            if (ANotify == TlmTableNotifyChanges)
                ++notifications;
        }));
    Processor->Notifications = &notifications;

    db.BeginTransaction(etpNormal);
    orders->BeginUpdate();
    orders->Append();
    orders->NameField()->SetValue(QStringLiteral("Заказ 1"));
    // Taken while the new record is current, to compare with the record the event names.
    const TID id = orders->Cur();
    int before = notifications;
    orders->Post();
    ASSERT_EQ(Processor->Calls.size(), 1);
    EXPECT_EQ(Processor->Calls[0].Event, 400);
    EXPECT_EQ(Processor->Calls[0].Kind, tepkAutomatic);
    EXPECT_EQ(Processor->Calls[0].Record, id);
    // Equal to the count just before Post, so no listener was told of the change before the event
    // fired.
    EXPECT_EQ(Processor->Calls[0].NotificationsSoFar, before);
    // The event is fired while the transaction of the change is still open.
    EXPECT_TRUE(db.Written.empty());

    orders->Edit();
    orders->NameField()->SetValue(QStringLiteral("Заказ 2"));
    orders->Post();
    ASSERT_EQ(Processor->Calls.size(), 2);
    EXPECT_EQ(Processor->Calls[1].Event, 401);

    before = notifications;
    orders->Delete();
    ASSERT_EQ(Processor->Calls.size(), 3);
    EXPECT_EQ(Processor->Calls[2].Event, 409);
    // The event still names the record, although it is about to go.
    EXPECT_EQ(Processor->Calls[2].Record, id);
    EXPECT_EQ(Processor->Calls[2].NotificationsSoFar, before);
    orders->EndUpdate();
    db.EndTransaction();
    orders->DecRefCount();
}

TEST_F(TriggerEventsTest, TimeProceduresGetTheTime)
{
    QList<TDateTime> seen;
    TriggerEvents()
        .Add(&gOrders, 230, QStringLiteral("Наступление дня рождения клиента (12:00)"))
        .SetProcessTimeProc([&](TDateTime ANow) { seen.append(ANow); });
    // 45000.5 is noon of day 45000. The procedure must get it unchanged and once. It refers to the
    // local list, so it must not be called after this test body.
    ProcessTriggerEventsTime(45000.5);
    EXPECT_EQ(seen, (QList<TDateTime>{45000.5}));
}
