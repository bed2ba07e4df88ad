// The order dialog's checks and saving: what is refused or asked, what the
// record, the lines and the cash box receive, which events follow.
#include "../../model/TriggerRecorder.h"
#include "../OrderFormDialog.h"

#include "base/process/cuExceptions.h"
#include "model/money/unCustomInvoiceItemsTable.h"

#include <gtest/gtest.h>

namespace
{

// The events a save fires (the table's own events left out).
QList<int> OfsSaveEvents(const TriggerRecorder &ARecorder)
{
    QList<int> events;
    // Codes are kept by numeric value, in firing order, so the filter relies on
    // TriggerOrderCreated and TriggerOrderBankPayment being the two ends of the range.
    // TriggerOrderDeleting is dropped separately.
    for (int e : ARecorder.Events())
        if (e >= TriggerOrderCreated && e <= TriggerOrderBankPayment && e != TriggerOrderDeleting)
            events << e;
    return events;
}

// "cash mode money client" of the cash box's records, in table order.
QStringList OfsCashbox(OrderFormDataBase &ADb)
{
    QStringList rows;
    // The walk moves the table's current record, so the lock covers every step and field read. A
    // row such as "3 -3000 -" means cash mode 3, a sum of -3000 and no order.
    TTableReadLock lock(ADb.cashbox);
    for (ADb.cashbox->First(); !ADb.cashbox->Eof(); ADb.cashbox->Next())
        rows << QStringLiteral("%1 %2 %3")
                    .arg(ADb.cashbox->CashMode()->Value())
                    .arg(ADb.cashbox->Money()->Value().ToString())
                    .arg(ADb.cashbox->Order()->Value().isEmpty() ? QStringLiteral("-")
                                                                 : QStringLiteral("order"));
    return rows;
}

// A database with one room at 3000 a day and one order already saved for it. The order is made
// through the dialog, so the tests reopen what a real save leaves, each in a dialog of its own.
struct OfsStored {
    OrderFormDataBase Db;
    TID Room, Order;
    OfsStored()
    {
        Room = Db.AddRoom(QStringLiteral("101"));
        Db.SetDayPrice(Room, 3000);
        OrderFormDialog created(Db);
        created.OpenNew({Room});
        created.Save();
        Order = created.M.OrderID;
    }
};

} // namespace

TEST(OrderFormSave, ANewOrderIsWrittenWithItsLinesAndFiresCreated)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    TriggerRecorder events;
    OrderFormDialog d(db);
    // Two days at the day price of 3000 give the 6000 expected in the record below.
    d.OpenNew({room}, OrderFormToday, OrderFormToday + 2);
    d.M.PlacesText = QStringLiteral("1");
    d.Save();
    // The list must match exactly: a new order reports its creation and no separate state, period
    // or price event.
    EXPECT_EQ(OfsSaveEvents(events), QList<int>({TriggerOrderCreated}));
    TTableReadLock lock(db.orders);
    // Locate makes the order the current record, which the field reads below depend on; without it
    // they would look at some other record, hence the ASSERT.
    ASSERT_TRUE(db.orders->Locate(d.M.OrderID));
    EXPECT_EQ(db.orders->Key()->Value(), d.M.Key);
    EXPECT_EQ(db.orders->Price()->Value(), TMoney::FromDouble(6000));
    EXPECT_EQ(db.orders->Places()->Value(), 1);
    EXPECT_TRUE(db.orders->TimeFrom()->IsNull());
    EXPECT_EQ(db.living->RecordCount(), 1);
    EXPECT_FALSE(d.M.CalcChanged);
    EXPECT_FALSE(d.M.Appending);
}

TEST(OrderFormSave, EachWayOfPaymentFiresItsEventABalancePaymentItsTakeOutFirst)
{
    struct Case {
        int Mode;
        QList<int> Events;
        QStringList Cashbox;
    };
    // The event codes are compared in order. The three direct modes have a code of their own
    // between 403 and 405, while a balance payment has none. It writes two cash box rows instead:
    // -3000 without an order, then 3000 for the order.
    const Case cases[] = {
        {cmCard, {403, 411, 405}, {"2 3000 order"}},
        {cmCash, {403, 410, 405}, {"0 3000 order"}},
        {cmBankTransfer, {403, 412, 405}, {"1 3000 order"}},
        {cmClientBalance, {403, 405}, {"3 -3000 -", "3 3000 order"}},
    };
    for (const Case &c : cases) {
        // A fresh database for each mode keeps the cash box rows and the paid sum of one case out
        // of the next.
        OfsStored s;
        const TID guest = s.Db.AddClient(QStringLiteral("Иван"));
        TriggerRecorder events;
        OrderFormDialog d(s.Db);
        d.OpenStored(s.Order);
        // Nothing is paid yet, so the new payment already proposes the whole price of 3000.
        TMoneyTransaction payment = d.M.NewPayment();
        EXPECT_EQ(payment.Money, TMoney::FromDouble(3000));
        payment.CashMode = c.Mode;
        payment.BalanceClient = guest;
        d.M.AddPayment(payment);
        // Paid() counts the payment as soon as it is added, before anything is stored.
        EXPECT_EQ(d.M.Paid(), TMoney::FromDouble(3000));
        d.Save();
        EXPECT_EQ(OfsSaveEvents(events), c.Events) << c.Mode;
        EXPECT_EQ(OfsCashbox(s.Db), c.Cashbox) << c.Mode;
        // Saving empties the list of pending payments and raises PriceReceivedPrev to 3000. Were
        // either left as it was, the second save below could book or report the same payment
        // again.
        EXPECT_TRUE(d.M.MoneyTransactions.isEmpty());
        EXPECT_EQ(d.M.PriceReceivedPrev, TMoney::FromDouble(3000));
        // Saved again unchanged: nothing more.
        events.Clear();
        d.Save();
        EXPECT_TRUE(OfsSaveEvents(events).isEmpty()) << c.Mode;
        EXPECT_EQ(OfsCashbox(s.Db).size(), c.Cashbox.size());
    }
}

TEST(OrderFormSave, AnUnchangedSaveFiresNothingStatePeriodAndPrepaymentTheirEvents)
{
    OfsStored s;
    // The recorder is created after the stored order, so the event of that order's creation is not
    // in its list.
    TriggerRecorder events;
    OrderFormDialog d(s.Db);
    d.OpenStored(s.Order);
    d.Save();
    EXPECT_TRUE(OfsSaveEvents(events).isEmpty());
    d.M.OrderState = osLiving;
    d.M.DateTo = OrderFormToday + 2;
    d.M.NeedUpdateCalc({nucLiving}, 2);
    // The callback writes the prepayment straight into the order's record during the save. Its
    // event is still expected, so the comparison with the old values has to take in what the
    // callback changes.
    d.Save([&] { s.Db.orders->PrePrice()->SetValue(TMoney::FromInt(500)); });
    EXPECT_EQ(OfsSaveEvents(events), QList<int>({TriggerOrderStarted, TriggerOrderPeriodChanged,
                                                 TriggerOrderPrePriceChanged}));
    events.Clear();
    // The first save has made the new state, period and prepayment the values to compare with, so
    // nothing differs now.
    d.Save();
    EXPECT_TRUE(OfsSaveEvents(events).isEmpty());
}

TEST(OrderFormSave, AStaleCalculationIsRefusedWithSettingOneAskedOtherwise)
{
    OfsStored s;
    OrderFormDialog d(s.Db);
    d.OpenStored(s.Order);
    d.M.DateTo = OrderFormToday + 2;
    // The stay is now a day longer, but the calculation is only marked as outdated. That mark is
    // what CheckValues reacts to below.
    d.M.NeedUpdateCalc({nucLiving}, 1);
    // The same outdated order is checked twice: with the setting at 1 it is refused with a
    // message, with 0 the user is asked and may decline.
    s.Db.SetGen(&TGenTable::NeedUpdateCalc, TVariant(1));
    try {
        d.M.CheckValues({});
        ADD_FAILURE();
    } catch (const EAbort &) {
        // EAbort has its own handler ahead of the general one, because a silent abort without the
        // message must fail the test too.
        ADD_FAILURE();
    } catch (const Exception &E) {
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Установлен запрет на сохранение")));
    }
    s.Db.SetGen(&TGenTable::NeedUpdateCalc, TVariant(0));
    MessageBoxRecorder boxes;
    // Answering no ends the check with EAbort, so the caller stops without a further message.
    boxes.Answers = {IDNO};
    EXPECT_THROW(d.M.CheckValues({}), EAbort);
    EXPECT_EQ(boxes.Texts,
              QStringList({"Действительно сохранить заказ без обновления расчета?"}));
    EXPECT_EQ(boxes.Captions, QStringList({"Внимание"}));
}

TEST(OrderFormSave, QuestionsOfTheChecks)
{
    OfsStored s;
    MessageBoxRecorder boxes;
    OrderFormDialog d(s.Db);
    d.OpenStored(s.Order);
    // Three clients against two places bring up the question, and its text names the three.
    for (const QString &name : {QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В")})
        d.AddClient(s.Db.AddClient(name));
    d.M.PlacesText = QStringLiteral("2");
    boxes.Answers = {IDNO};
    EXPECT_THROW(d.M.CheckValues({}), EAbort);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Texts[0], QStringLiteral("Число мест должно соответствовать числу клиентов (3) "
                                             "или быть больше.\r\n\r\nПродолжить?"));
    // A typed places text that is no number is refused.
    d.M.PlacesText = QStringLiteral("два");
    EXPECT_THROW(d.M.CheckValues({}), EConvertError);
    // An empty items list is refused.
    d.M.PlacesText.clear();
    // The places text was emptied first; left as a word, it could raise its conversion error in
    // place of the message about items.
    d.M.Items.clear();
    try {
        d.M.CheckValues({});
        ADD_FAILURE();
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Нужно выбрать позиции для бронирования"));
    }
    // A living order starting tomorrow asks; an unknown agent is refused.
    d.M.Items = {s.Room};
    // Without clients the places question has no ground, so the box recorded next belongs to the
    // future date.
    d.M.Clients.clear();
    d.M.OrderState = osLiving;
    d.M.DateFrom = OrderFormToday + 1;
    d.M.DateTo = OrderFormToday + 2;
    boxes.Clear();
    boxes.Answers = {IDNO};
    EXPECT_THROW(d.M.CheckValues({}), EAbort);
    // value(0) gives an empty string if no box was shown, so a missing question fails here instead
    // of reading past the list.
    EXPECT_TRUE(boxes.Texts.value(0).endsWith(QStringLiteral("\" на будущую дату.\r\n\r\nПродолжить?")));
    TOrderFormModel::TCheckContext agent;
    // The context tells the model what the agent field shows. A visible field with a text that
    // matches no known agent is refused outright, not asked about.
    agent.PromouterVisible = true;
    agent.PromouterText = QStringLiteral("Кто-то");
    agent.PromouterKnown = false;
    // The state goes back to reserved, as a living order starting tomorrow would bring up the date
    // question again.
    d.M.OrderState = osReserved;
    try {
        d.M.CheckValues(agent);
        ADD_FAILURE();
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Агент не найден: Кто-то"));
    }
}

TEST(OrderFormSave, AServicesOrderSkipsTheItemAndPeriodChecksAndKeepsItsDate)
{
    OrderFormDataBase db;
    MessageBoxRecorder boxes;
    OrderFormDialog d(db, okServicesAndGoods);
    d.OpenNew({}, OrderFormToday - 3, OrderFormToday - 3);
    // Neither this text nor the one for places can be read as a time or a number, yet the save
    // passes without a box.
    d.M.TimeFromText = QStringLiteral("99:99");
    d.M.PlacesText = QStringLiteral("нет");
    d.Save();
    EXPECT_TRUE(boxes.Texts.isEmpty());
    TTableReadLock lock(db.orders);
    ASSERT_TRUE(db.orders->Locate(d.M.OrderID));
    EXPECT_EQ(db.orders->DateFrom()->Value(), OrderFormToday - 3);
    // The test sets no state; an order of this kind is stored as living.
    EXPECT_EQ(db.orders->State()->Value(), osLiving);
    EXPECT_EQ(db.orders->CurrentOrderKind(), okServicesAndGoods);
}

TEST(OrderFormSave, BoundOrdersGetTheSharedValues)
{
    OfsStored s;
    const TID next = s.Db.AddOrder({{s.Room}, OrderFormToday + 1, OrderFormToday + 3});
    // The link is written on both sides: the first order points forward to the next, and the next
    // points back to the first.
    s.Db.EditIn(s.Db.orders, s.Order, [&] { s.Db.orders->BindToOrderID()->SetValue(next); });
    s.Db.EditIn(s.Db.orders, next, [&] { s.Db.orders->BindFromOrderID()->SetValue(s.Order); });
    OrderFormDialog d(s.Db);
    d.OpenStored(s.Order);
    EXPECT_EQ(d.M.BindedOrders, TIDs{next});
    d.M.OrderState = osLiving;
    // The notes are set on the opened order alone, so finding them in the next one shows that
    // values written by the callback are shared as well.
    d.Save([&] { s.Db.orders->Notes()->SetValue(QStringLiteral("поздний заезд")); });
    TTableReadLock lock(s.Db.orders);
    ASSERT_TRUE(s.Db.orders->Locate(next));
    EXPECT_EQ(s.Db.orders->State()->Value(), osLiving);
    EXPECT_EQ(s.Db.orders->Notes()->Value(), QStringLiteral("поздний заезд"));
    EXPECT_EQ(s.Db.orders->Price()->Value(), d.M.Price);
}

TEST(OrderFormSave, AFailingEventProcessorIsReportedTheSaveStands)
{
    OfsStored s;
    MessageBoxRecorder boxes;
    QList<int> reached;
    // The processor is set for the whole table class and holds references to local variables. It
    // must be taken off again before the test ends, or later events would call into dead
    // variables.
    TTlmTable::SetTriggerProcessor(
        [&](int AEvent, TTriggerEventParams &, TTriggerEventProcessKind) {
            reached << AEvent;
            if (AEvent == TriggerOrderPriceReceivedChanged)
                throw Exception(QStringLiteral("рассылка недоступна"));
        });
    OrderFormDialog d(s.Db);
    d.OpenStored(s.Order);
    TMoneyTransaction payment = d.M.NewPayment();
    payment.CashMode = cmCash;
    d.M.AddPayment(payment);
    EXPECT_NO_THROW(d.Save());
    TTlmTable::SetTriggerProcessor({});
    // The events after the failing one still come; the failure is told.
    EXPECT_TRUE(reached.contains(TriggerOrderCashPayment));
    EXPECT_TRUE(reached.contains(TriggerOrderPaid));
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("рассылка недоступна")));
    EXPECT_EQ(OfsCashbox(s.Db).size(), 1);
    // The model counts the payment as received although a processor failed, so it matches the cash
    // box record that was kept.
    EXPECT_EQ(d.M.InitialPriceReceived, TMoney::FromInt(3000));
}
