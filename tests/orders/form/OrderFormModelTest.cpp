// The order dialog's data: opening, the calculation going stale and being
// refreshed, scanned counts, guests and the agent.
#include "../OrderFormDialog.h"

#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/settings/unGeneralValues.h"

#include <gtest/gtest.h>

namespace
{

// Renders each line as "mode pricexcount", in table order, so a test can compare the whole
// calculation at once. An unset price gives an empty text, as in "2 x1". The loop moves the
// table's current record, which is why the lock spans it.
QStringList OfmLines(TOrderCalcTable *ACalc)
{
    QStringList lines;
    TTableReadLock lock(ACalc);
    for (qint32 row = 0; row < ACalc->RecordCount(); ++row) {
        ACalc->SetCurrentRecordIndex(row);
        lines << QStringLiteral("%1 %2x%3")
                     .arg(ACalc->Mode()->Value())
                     .arg(ACalc->Price()->AsDisplayText(dvoNativeNumbers))
                     .arg(ACalc->Count()->AsDisplayText(dvoNativeNumbers));
    }
    return lines;
}

} // namespace

TEST(OrderFormModel, ANewOrderIsPricedAtOnceWithTheServicesOfNewOrders)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    // The flagged service gets no price, so its line appears below as "2 x1" and adds nothing to
    // the total.
    db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Уборка"));
        db.services->AddToNewOrders()->SetValue(1);
    });
    OrderFormDialog d(db);
    d.OpenNew({room}, OrderFormToday, OrderFormToday + 2);
    EXPECT_EQ(d.M.Key.size(), 6);
    EXPECT_EQ(OfmLines(d.M.Calc()), QStringList({"2 x1", "1 3000x1"}));
    // The living line shows 3000x1 although the total is 6000: the two days are not part of the
    // text OfmLines builds, only of the sum.
    EXPECT_EQ(d.M.Price, TMoney::FromDouble(6000));
    EXPECT_TRUE(d.M.CalcChanged);
    EXPECT_FALSE(d.M.AutoProlong); // the setting is unset
    // A change of a new order recalculates at once, without a question.
    MessageBoxRecorder boxes;
    // Setting DateTo on the model is only half of a change. NeedUpdateCalc then reports it, and
    // for a new order it recalculates at once: 3 days at 3000 give 9000.
    d.M.DateTo = OrderFormToday + 3;
    EXPECT_EQ(d.M.NeedUpdateCalc({nucLiving}, 0), orcNow);
    EXPECT_EQ(d.M.Price, TMoney::FromDouble(9000));
    EXPECT_TRUE(boxes.Texts.isEmpty());
    EXPECT_FALSE(d.StaleBar);
}

TEST(OrderFormModel, AStoredOrderShowsTheBarAndCancelInTheQuestionChangesNothing)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    OrderFormDialog created(db);
    created.OpenNew({room});
    created.Save();
    // With this setting on, refreshing the stale calculation asks one question, which the recorder
    // below answers.
    db.SetGen(&TGenTable::UpdateCalcKeepCurrentPrices, TVariant(true));
    // Settings 0 and 1 must behave alike for a stored order. Neither pass saves, so the second one
    // opens the same order at 3000 again.
    for (int setting : {0, 1}) {
        OrderFormDialog d(db);
        d.OpenStored(created.M.OrderID);
        EXPECT_EQ(d.M.Price, TMoney::FromDouble(3000));
        d.M.DateTo = OrderFormToday + 2;
        // The change is only noted: the bar appears and the old price stays until RefreshStale is
        // called.
        EXPECT_EQ(d.M.NeedUpdateCalc({nucLiving}, setting), orcStaleBar);
        EXPECT_TRUE(d.StaleBar);
        MessageBoxRecorder boxes;
        boxes.Answers = {IDCANCEL};
        // Cancel must leave the stale state whole: price, bar and the nucLiving flag. If the flag
        // were lost, a later refresh would not know what to recalculate.
        EXPECT_FALSE(d.M.RefreshStale());
        EXPECT_EQ(boxes.Texts.size(), 1);
        EXPECT_EQ(d.M.Price, TMoney::FromDouble(3000));
        EXPECT_TRUE(d.StaleBar);
        EXPECT_TRUE(d.M.NeedUpdateCalcs.testFlag(nucLiving));
        // No still lets the refresh go ahead, unlike Cancel: two days at 3000 give 6000, and the
        // bar goes away.
        boxes.Answers = {IDNO};
        EXPECT_TRUE(d.M.RefreshStale());
        EXPECT_EQ(d.M.Price, TMoney::FromDouble(6000));
        EXPECT_FALSE(d.StaleBar);
    }
}

TEST(OrderFormModel, NewOrdersProlongAutomaticallyBySetting)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    // The setting is stored before the dialog opens, since OpenNew is where the new order picks it
    // up.
    db.SetGen(&TGenTable::NewOrdersAutoProlong, TVariant(true));
    OrderFormDialog d(db);
    d.OpenNew({room});
    EXPECT_TRUE(d.M.AutoProlong);
}

TEST(OrderFormModel, RepairNeverRecalculates)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    const TID order = db.AddOrder({{room}, OrderFormToday, OrderFormToday + 1, -1, -1, osRepair});
    OrderFormDialog d(db);
    d.OpenStored(order);
    // Setting 2 makes other stored orders recalculate at once, so it is the strongest test that a
    // repair order still does nothing.
    EXPECT_EQ(d.M.NeedUpdateCalc({nucLiving}, 2), orcNothing);
    EXPECT_EQ(d.M.Calc()->RecordCount(), 0);
}

TEST(OrderFormModel, ACountableItemScannedThreeTimesCountsThree)
{
    OrderFormDataBase db;
    const TID bike = db.AddRoom(QStringLiteral("Велосипед"));
    db.EditIn(db.rooms, bike, [&] { db.rooms->UseCount()->SetValue(true); });
    db.SetDayPrice(bike, 500);
    OrderFormDialog d(db);
    d.OpenNew({bike});
    // Opening the order with the bike counts as the first scan, so two more calls make three.
    d.M.CountScannedItem(bike); // the second scan
    d.M.CountScannedItem(bike); // the third
    // The lines are compared only after this call, which rebuilds them from the scanned count: 500
    // x 3 = 1500.
    d.M.NeedUpdateCalc({nucLiving}, 0);
    EXPECT_EQ(OfmLines(d.M.Calc()), QStringList({"1 500x3"}));
    EXPECT_EQ(d.M.Price, TMoney::FromDouble(1500));
}

TEST(OrderFormModel, ServicesOnlyOrdersAndCopies)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    // An order without rooms is classed as services and goods, which the block below confirms.
    const TID kind5 = db.AddOrder({{}, OrderFormToday + 3, OrderFormToday + 7});
    {
        TTableReadLock lock(db.orders);
        // CurrentOrderKind works on the current record, so Locate has to come first and the lock
        // must cover both.
        db.orders->Locate(kind5);
        EXPECT_EQ(db.orders->CurrentOrderKind(), okServicesAndGoods);
    }
    OrderFormDialog services(db, okServicesAndGoods);
    services.OpenStored(kind5);
    // The stored period runs from day 3 to day 7, but an order of this kind opens with its finish
    // set to its start.
    EXPECT_EQ(services.M.DateTo, services.M.DateFrom);

    OrderFormDialog created(db);
    created.OpenNew({room});
    created.Save();
    OrderFormDialog copy(db);
    // The second argument opens a copy: it gets a key of its own and takes over neither bound
    // orders nor calculation lines.
    copy.OpenStored(created.M.OrderID, true);
    EXPECT_NE(copy.M.Key, created.M.Key);
    EXPECT_TRUE(copy.M.BindedOrders.isEmpty());
    EXPECT_EQ(copy.M.Calc()->RecordCount(), 0);
}

TEST(OrderFormModel, LoyaltyDiscountFromFinishedOrdersOfTheFirstGuest)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID guest = db.AddClient(QStringLiteral("Иван"));
    // 100 hours finished: from noon of day 0 to 16:00 of day 4.
    db.AddOrder({{room}, OrderFormToday - 10, OrderFormToday - 6, EncodeTime(12, 0),
                 EncodeTime(16, 0), osDeparted, {guest}});
    db.InTransaction([&] {
        // Two pairs of hours and percent: 50 hours give 5 and 80 hours give 10. The 100 finished
        // hours pass both, so the result is 10. The first element names the pair type and the
        // braces after it are converted to it.
        for (auto [key, value] : {std::pair{"61", "50"}, {"62", "5"}, {"63", "80"}, {"64", "10"}})
            GeneralValues()->SetValues(QString::fromLatin1(key), QString::fromLatin1(value));
    });
    TOrderClientIDObject client(guest);
    OrderFormDialog d(db);
    d.M.FillClient(client);
    EXPECT_EQ(client.Discount, 10);
    // Raising the upper threshold to 200 puts it beyond the 100 hours, so only the first pair
    // still applies.
    db.InTransaction([&] { GeneralValues()->SetValues(QStringLiteral("63"), QStringLiteral("200")); });
    // The same object is filled again while it still holds 10, so FillClient must work the
    // discount out anew and not keep the old value.
    d.M.FillClient(client);
    EXPECT_EQ(client.Discount, 5);
}

TEST(OrderFormModel, AddedClientWarnsBlackListBeforeUnpaidOrders)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID guest = db.AddClient(QStringLiteral("Иван"));
    db.EditIn(db.clients, guest, [&] {
        db.clients->BlackList()->SetValue(true);
        db.clients->PersonalDataAgreement()->SetValue(true);
        db.clients->Birthday()->SetValue(EncodeDate(1990, 1, 2)); // tomorrow
    });
    db.AddOrder({{room}, OrderFormToday - 5, OrderFormToday - 3, -1, -1, osDeparted, {guest}});
    // Relies on the new order still being the current record after AddOrder, so no other work on
    // the orders table may come between. A price of 100 with no payment makes the order unpaid.
    db.EditIn(db.orders, db.orders->Cur(), [&] { db.orders->Price()->SetValue(TMoney::FromInt(100)); });
    OrderFormDialog d(db);
    const QList<TOrderFormMessage> messages = d.M.ClientAddedMessages(guest);
    // The size is asserted because the messages are then read by index. Their order is part of the
    // rule: black list, unpaid orders, birthday.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].Text,
              QStringLiteral("Внимание! Добавленный клиент находится в черном списке"));
    EXPECT_EQ(messages[1].Text,
              QStringLiteral("У клиента есть другие завершенные, но неоплаченные заказы"));
    EXPECT_EQ(messages[2].Text, QStringLiteral("У клиента день рождения - 2 января"));
}

TEST(OrderFormModel, AnAgentWithAPriceListSwitchesItTheSameAgentAgainChangesNothing)
{
    OrderFormDataBase db;
    const TID client = db.AddClient(QStringLiteral("Агентство"));
    const TID agent = db.AddIn(db.agents, [&] {
        db.agents->ClientID()->SetValue(client);
        db.agents->OrdersPriceNumber()->SetValue(3);
    });
    OrderFormDialog d(db);
    std::optional<int> number;
    // The result tells whether the agent changed, and number receives the price list of that
    // agent.
    EXPECT_TRUE(d.M.SelectAgent(agent, number));
    EXPECT_EQ(number, 3);
    // The promo client is the client record behind the agent, not the agent's own ID.
    EXPECT_EQ(d.M.PromoClient, client);
    EXPECT_EQ(d.M.AgentRecord(), agent);
    // Choosing the same agent again returns false and leaves number at 3, so a caller can skip any
    // work that follows a real change.
    EXPECT_FALSE(d.M.SelectAgent(agent, number));
    EXPECT_EQ(number, 3);
    // An empty ID removes the agent. That counts as a change, and number is emptied so that the
    // old price list does not linger.
    EXPECT_TRUE(d.M.SelectAgent({}, number));
    EXPECT_FALSE(number.has_value());
}
