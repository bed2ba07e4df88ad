// The Orders table over real rooms, clients, accommodation lines and cash-box
// payments: keys, state changes, money and payment fields, the fields of the
// period and of the filter, the chain of bound parts, the display name, the
// rights and the record of changed locations.
#include "../../model/TestUserSession.h"
#include "../../model/TriggerRecorder.h"
#include "OrdersClockFixture.h"

#include "engine/fields/unTlmFieldCalc.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableFacade.h"
#include "model/money/unMoneyTransaction.h"

#include <QSet>

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace
{

// A date is a whole number of days and the time of day is its fraction, so kOrdTDay + 2 is 3
// January 2024 and kOrdTDay + 0.5 is noon of the 1st. The expected dates and texts below are
// counted from here.
constexpr TDateTime kOrdTDay = OrdersClockTest::Day;
TMoney OrdTRub(double AValue)
{
    return TMoney::FromDouble(AValue);
}

// The helpers that write commit a transaction of their own and return the new ID; On and Get read
// afterwards under a read lock. Tests can therefore mix writes and reads freely, but a test that
// needs several steps in one transaction has to open it itself.
class OrdersTableTest : public OrdersClockTest
{
protected:
    // An order of the fixture's room from one date to another (no times).
    TID AddStay(TDateTime AFrom, TDateTime ATo, int AState = osLiving, const TID &ABindFrom = {})
    {
        // An empty ABindFrom leaves the order standing alone. The times are left unset on purpose:
        // such a stay takes the default times, which are noon at both ends unless a test changes
        // them.
        const TID id = Add([&] {
            orders->State()->SetValue(AState);
            orders->DateFrom()->SetValue(AFrom);
            orders->DateTo()->SetValue(ATo);
            orders->Locations()->SetValue({db.room});
            orders->BindFromOrderID()->SetValue(ABindFrom);
        });
        // A binding is stored on both parts. The ID of the new part exists only after its post, so
        // the earlier part is pointed forward in a second transaction; without this the link would
        // be known to the later part alone.
        if (!ABindFrom.isEmpty())
            Edit(ABindFrom, [&] { orders->BindToOrderID()->SetValue(id); });
        return id;
    }
    TID AddLine(const TID &AOrder, int AKind, double APrice, const QString &AName = {},
                int ADiscount = 0)
    {
        // AddRecord gives back the ID of the line, and the transaction passes it on. The count is
        // one, so the price given is also the sum of the line before its discount.
        return db.InTransaction([&] {
            return AddRecord(living, [&] {
                living->OrderID()->SetValue(AOrder);
                living->LivingKind()->SetValue(AKind);
                living->TimeMode()->SetValue(0);
                living->Count()->SetValue(1.0);
                living->Price()->SetValue(OrdTRub(APrice));
                living->CustomName()->SetValue(AName);
                // ADiscount is a percentage: 10 on a price of 1000 takes off 100. With zero the
                // field is left untouched instead of being written as 0.
                if (ADiscount != 0)
                    living->Discount()->SetValue(ADiscount);
            });
        });
    }
    TID Pay(const TID &AOrder, double AMoney, TDateTime ADate, int AMode = cmCash)
    {
        // The payment is made at noon of ADate, while LastPayDate is later expected as the bare
        // day, so the half day also checks that the time is dropped. An empty AOrder makes a
        // payment that belongs to no order.
        return db.InTransaction([&] {
            TMoneyTransaction t = TMoneyTransaction::Create(ADate + 0.5);
            t.Money = OrdTRub(AMoney);
            t.CashMode = AMode;
            return db.cashbox->AddOrderPayment(t, AOrder, TID(), TID());
        });
    }
    // Fields and the Current... methods work on the record the table stands on, so the record is
    // located first and AGet runs while the lock is still held. The result is returned by value
    // and stays usable once the lock is gone.
    template <class F> auto On(const TID &AID, F &&AGet)
    {
        TTableReadLock lock(orders);
        EXPECT_TRUE(orders->Locate(AID));
        return AGet();
    }
    // The value is copied into a variant under the lock, which also keeps null apart from zero;
    // many checks below depend on that difference.
    TVariant Get(const TID &AID, TTlmField *AField)
    {
        return On(AID, [&] { return AField->AsVariant(); });
    }
};

TVariant OrdTMoney(double AValue)
{
    return TVariant(OrdTRub(AValue));
}

// ---------------------------------------------------------------- keys and states

TEST_F(OrdersTableTest, KeysAreSixDigitsAndNeverOneInUse)
{
    QSet<QString> keys;
    for (int i = 0; i < 300; ++i) {
        const QString key = orders->GenerateNextOrderKey();
        ASSERT_EQ(key.size(), 6) << key.toStdString();
        // toInt gives 0 for text that is not a number, so the lower bound of 1 also rejects a key
        // with a letter in it, besides the key of all zeros.
        const int number = key.toInt();
        EXPECT_GE(number, 1);
        EXPECT_LE(number, 999999);
        // Drawn one after another without a post: still different.
        EXPECT_FALSE(keys.contains(key));
        keys.insert(key);
    }
}

// Orders of one-digit keys: nine keys in all.
class OrdTShortKeyOrders : public TOrdersTable
{
public:
    int GetOrderKeyLength() override { return 1; }
};

TEST(OrdersKeys, ADrawSkipsTheKeysInUseAndRefusesWhenNoneIsLeft)
{
    OrdTShortKeyOrders orders;
    // The table lives on the stack, outside the fixture's database. The reference taken here is
    // given back by DecRefCount at the end, after the last use of the table.
    orders.CreateIndependent({});
    orders.IncRefCount();
    // Posts 1 to 4 and 6 to 8, seven keys, which leaves 5 and 9 for the draws.
    for (int key = 1; key <= 8; ++key)
        if (key != 5)
            AddRecord(&orders, [&] { orders.Key()->SetValue(QString::number(key)); });
    // Eight of nine are used (one drawn and not posted counts as used too).
    EXPECT_EQ(orders.GenerateNextOrderKey().size(), 1);
    // The first draw took either 5 or 9 and this one must give the other. Which comes first is not
    // fixed, so both answers are accepted; the third draw then has nothing left and must throw.
    const QString last = orders.GenerateNextOrderKey();
    EXPECT_TRUE(last == "5" || last == "9") << last.toStdString();
    EXPECT_THROW(orders.GenerateNextOrderKey(), Exception);
    orders.DecRefCount();
}

TEST(OrdersKeys, AKeyPostedAfterADrawIsNeverDrawnAgain)
{
    OrdTShortKeyOrders orders;
    orders.CreateIndependent({});
    orders.IncRefCount();
    for (int key = 1; key <= 6; ++key)
        AddRecord(&orders, [&] { orders.Key()->SetValue(QString::number(key)); });
    // The first draw takes the keys in use; later posts add theirs.
    QSet<QString> left{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    // Suppose 8 is drawn: 7 and 9 are left, one of them is posted by hand, and the next draw must
    // give the other. A draw that relied on the keys read at the first draw alone could hand out
    // the posted one again.
    const QString drawn = orders.GenerateNextOrderKey();
    ASSERT_TRUE(left.remove(drawn)) << drawn.toStdString();
    // The order of a QSet is arbitrary, so either remaining key may be the one posted. It is
    // copied out before the removal, which would otherwise invalidate it.
    const QString posted = *left.begin();
    left.remove(posted);
    AddRecord(&orders, [&] { orders.Key()->SetValue(posted); });
    EXPECT_EQ(orders.GenerateNextOrderKey(), *left.begin());
    EXPECT_THROW(orders.GenerateNextOrderKey(), Exception);
    orders.DecRefCount();
}

TEST_F(OrdersTableTest, CancellingFiresTheStateChangeOnceWithThePreviousState)
{
    QList<QString> prevStates;
    // The processor is set for all tables and holds a reference to the local list, so it has to be
    // taken off again before the test returns.
    TTlmTable::SetTriggerProcessor(
        [&](int AEvent, TTriggerEventParams &AParams, TTriggerEventProcessKind) {
            if (AEvent != TriggerOrderStateChanged)
                return;
            // A missing macro is recorded as "-" so that it fails the comparison with the expected
            // state instead of passing unnoticed.
            TMacro *prev = AParams.AddMacros()->Find(QStringLiteral("PREVSTATE"));
            prevStates.append(prev ? prev->Value() : QStringLiteral("-"));
        });
    // An order created already cancelled has not changed its state: no event is fired and no
    // cancellation date is filled in.
    const TID created = AddStay(kOrdTDay, kOrdTDay + 2, osCancelled);
    EXPECT_TRUE(prevStates.isEmpty()); // a new order fires nothing
    EXPECT_TRUE(Get(created, orders->CancelledOn()).IsNull());

    const TID order = AddStay(kOrdTDay, kOrdTDay + 2, osLiving);
    // The clock is moved to 06:00 on 4 January before the edit. CancelledOn must then be that day
    // without the quarter, which shows that it comes from the clock and not from the dates of the
    // order.
    OrdersClockTest::Now = kOrdTDay + 3.25;
    Edit(order, [&] { orders->State()->SetValue(osCancelled); });
    // The macro carries the caption of the previous state, not its number.
    EXPECT_EQ(prevStates, QList<QString>({QStringLiteral("Проживание")}));
    EXPECT_EQ(Get(order, orders->CancelledOn()), TVariant(kOrdTDay + 3));
    // Editing another field of a cancelled order posts the record again with the same state, and
    // that must not count as a second cancellation.
    Edit(order, [&] { orders->Notes()->SetValue(QStringLiteral("ещё раз")); });
    EXPECT_EQ(prevStates.size(), 1);
    TTlmTable::SetTriggerProcessor({});
}

TEST_F(OrdersTableTest, ACopyGetsANewKey)
{
    const TID order = Add([&] {
        orders->Key()->SetValue(QStringLiteral("000042"));
        orders->DateFrom()->SetValue(kOrdTDay);
    });
    TID copy;
    // The duplicate is made from the current record, so the order is located inside the same
    // transaction. The copied key has to be replaced, since two orders may not share one.
    db.InTransaction([&] {
        orders->Locate(order);
        copy = orders->DuplicateCurrentAndSubRecords();
        return copy;
    });
    const QString key = VarToText(Get(copy, orders->Key()));
    EXPECT_EQ(key.size(), 6);
    EXPECT_NE(key, QStringLiteral("000042"));
}

TEST_F(OrdersTableTest, DeletingFiresItsEventUnlessSkipped)
{
    TriggerRecorder recorder;
    const TID a = AddStay(kOrdTDay, kOrdTDay + 1);
    const TID b = AddStay(kOrdTDay, kOrdTDay + 1);
    // Drops what the two additions recorded, so that the list compared below holds the events of
    // the deletions alone.
    recorder.Clear();
    db.InTransaction([&] {
        orders->BeginUpdate();
        orders->Locate(a);
        orders->Delete();
        // The flag belongs to the table and stays on until it is reset. It is raised after the
        // first deletion and lowered before EndUpdate, yet the first order fires and the second
        // does not, so it takes effect at the deletion itself and not when the update ends.
        orders->SkipDeleteProcessing = true;
        orders->Locate(b);
        orders->Delete();
        orders->SkipDeleteProcessing = false;
        orders->EndUpdate();
        return TID();
    });
    ASSERT_EQ(recorder.Events(), QList<int>({TriggerOrderDeleting}));
    EXPECT_EQ(recorder.Fired[0].Record, a);
}

// ---------------------------------------------------------------- money and payments

TEST_F(OrdersTableTest, PriceNeedTurnsIntoTheBalanceInDepositMode)
{
    // The need to pay is price less received, 1000 - 300 = 700. In deposit mode the same figures
    // are read as the client's balance, 300 - 1000 = -700.
    const TID order = Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->Price()->SetValue(OrdTRub(1000));
        orders->PriceReceived()->SetValue(OrdTRub(300));
    });
    EXPECT_EQ(Get(order, orders->PriceNeed()), OrdTMoney(700));
    EXPECT_EQ(orders->PriceNeed()->Caption(), QStringLiteral("К оплате"));
    db.InTransaction([&] {
        EditRecord(Gen(), GenRecordID, [&] { Gen()->OrdersDepositMode()->SetValue(true); });
        return TID();
    });
    // The sign and the caption of the field both depend on a setting stored in another table. The
    // orders are told to read it again after each change of the setting; posting the setting is
    // followed by this call both times.
    orders->UpdateUserDataFieldsMeta();
    EXPECT_EQ(Get(order, orders->PriceNeed()), OrdTMoney(-700));
    EXPECT_EQ(orders->PriceNeed()->Caption(), QStringLiteral("Баланс"));
    db.InTransaction([&] {
        EditRecord(Gen(), GenRecordID, [&] { Gen()->OrdersDepositMode()->SetValue(false); });
        return TID();
    });
    orders->UpdateUserDataFieldsMeta();
    EXPECT_EQ(Get(order, orders->PriceNeed()), OrdTMoney(700));
}

TEST_F(OrdersTableTest, PaymentTotalsCountTheBoundPartsAndStayNullWithoutPayments)
{
    // Two bound parts and one order apart: a payment made on either part must appear in the totals
    // of both, and must not reach the third order although its dates overlap with theirs.
    const TID first = AddStay(kOrdTDay, kOrdTDay + 2);
    const TID second = AddStay(kOrdTDay + 2, kOrdTDay + 4, osLiving, first);
    const TID alone = AddStay(kOrdTDay, kOrdTDay + 1);
    Pay(first, 100, kOrdTDay);
    Pay(second, 250, kOrdTDay + 1, cmCard);
    // If payments without an order were matched to orders by an empty ID, this 999 would show up
    // in one of the totals below.
    Pay(TID(), 999, kOrdTDay + 2); // of no order
    // Both parts see 100 in cash and 250 by card, 350 together. The last payment is the one with
    // the later date, wherever in the chain it was made. A kind of payment that did not occur
    // gives null and not zero.
    for (const TID &part : {first, second}) {
        EXPECT_EQ(Get(part, orders->CashboxPayments()), OrdTMoney(350));
        EXPECT_EQ(Get(part, orders->CashboxPaymentsCash()), OrdTMoney(100));
        EXPECT_EQ(Get(part, orders->CashboxPaymentsCard()), OrdTMoney(250));
        EXPECT_TRUE(Get(part, orders->CashboxPaymentsInvoice()).IsNull());
        EXPECT_EQ(Get(part, orders->LastPaySumm()), OrdTMoney(250));
        EXPECT_EQ(Get(part, orders->LastPayCashMode()), TVariant(int(cmCard)));
        EXPECT_EQ(Get(part, orders->LastPayDate()), TVariant(kOrdTDay + 1));
    }
    EXPECT_TRUE(Get(alone, orders->CashboxPayments()).IsNull());
    EXPECT_TRUE(Get(alone, orders->CashboxPaymentsCash()).IsNull());
    EXPECT_TRUE(Get(alone, orders->LastPaySumm()).IsNull());
    EXPECT_TRUE(Get(alone, orders->LastPayDate()).IsNull());
    // A new payment is seen at once.
    Pay(alone, 40, kOrdTDay + 3);
    EXPECT_EQ(Get(alone, orders->CashboxPayments()), OrdTMoney(40));
}

TEST_F(OrdersTableTest, PaymentsMacroListsOnlyTheOrdersOwnPayments)
{
    const TID first = AddStay(kOrdTDay, kOrdTDay + 2);
    const TID second = AddStay(kOrdTDay + 2, kOrdTDay + 4, osLiving, first);
    // Unlike the totals, which cover the whole chain, the list in the macro is limited to the
    // order it is filled for: the payment of 200 on the bound part has to stay out of it.
    const TID own = Pay(first, 100, kOrdTDay);
    Pay(second, 200, kOrdTDay);
    TMacros macros(mtGeneral, mfmAll);
    // The macros are filled from the current record, so the call is made inside On, while the
    // order is located and the table locked.
    On(first, [&] {
        orders->CurrentFillMacros(&macros);
        return 0;
    });
    TMacro *payments = macros.Find(QStringLiteral("PAYMENTS"));
    ASSERT_NE(payments, nullptr);
    auto *rows = dynamic_cast<TTableMacroRows *>(payments->ValueObject());
    ASSERT_NE(rows, nullptr);
    // The rows are walked between BeginRead and EndRead, and First puts them on the start before
    // the IDs are taken.
    rows->BeginRead();
    rows->First();
    EXPECT_EQ(rows->IDs(), TIDs({own}));
    rows->EndRead();
}

TEST_F(OrdersTableTest, GuestLinksEncodeTheWholeIdentifierAndTheKey)
{
    // The key holds a blank and a "#" on purpose. Left as it is, the "#" would end the query part
    // of the address and cut the key short.
    const TID order = Add([&] {
        orders->Key()->SetValue(QStringLiteral("12 #4"));
        orders->DateFrom()->SetValue(kOrdTDay);
    });
    EXPECT_TRUE(Get(order, orders->CancelLink()).IsNull()); // no host: no links
    SetOrderWebLinksHost(QStringLiteral("tellomar.ru"));
    // The link was already read as null while there was no host. The host is set outside the
    // table, which changes no record, so the calculated values are dropped by hand before the link
    // is read again.
    orders->CancelLink()->ResetAllValuesCalculated();
    const QString link = VarToText(Get(order, orders->CancelLink()));
    // The host is a setting shared by the program. It is cleared as soon as the link is read,
    // before the comparison, so that the tests that follow start without links again.
    SetOrderWebLinksHost(QString());
    // The fixture's account is "Test"; ":" and the key's blank and "#" are
    // encoded, so the key stays one parameter.
    EXPECT_EQ(link, QStringLiteral("https://tellomar.ru/tlmcommon/cancelorder/cancelorder.php?"
                                   "global_order_id=Tellomar%3ATest%3A") +
                        order + QStringLiteral("&order_key=12%20%234"));
}

// ---------------------------------------------------------------- price fields

TEST_F(OrdersTableTest, PayStateFollowsPriceReceivedAndPrePayment)
{
    // A reserved order is measured by its prepayment: 3000 of 3000 is full although the price is
    // 10000, and 5000 is a part payment that still counts as full. A living one is measured by the
    // price, so the same 3000 is only a part. A repair is paid with nothing received, as is an
    // order with a price of zero.
    const struct {
        int state;
        double price, prePrice, received;
        int payState;
        // Being overpaid is not the same as being paid in full: 1500 received for 1000 gives
        // opsOverPaid and false here.
        bool full;
    } cases[] = {
        {osReserved, 10000, 3000, 3000, opsFullPrePay, true},
        {osReserved, 10000, 3000, 2000, opsPartPrePay, false},
        {osReserved, 10000, 3000, 5000, opsPartPay, true},
        {osLiving, 10000, 3000, 3000, opsPartPay, false},
        {osRepair, 10000, 0, 0, opsPaid, true},
        {osLiving, 1000, 0, 1500, opsOverPaid, false},
        {osLiving, 0, 0, 0, opsPaid, true},
        {osLiving, 1000, 0, 0, opsNone, false},
    };
    for (const auto &c : cases) {
        // The sums are written straight into the order, with no lines and no payments of the cash
        // box, so the pay state is checked on these fields alone.
        const TID order = Add([&] {
            orders->DateFrom()->SetValue(kOrdTDay);
            orders->State()->SetValue(c.state);
            orders->Price()->SetValue(OrdTRub(c.price));
            orders->PrePrice()->SetValue(OrdTRub(c.prePrice));
            orders->PriceReceived()->SetValue(OrdTRub(c.received));
        });
        EXPECT_EQ(Get(order, orders->PayState()), TVariant(c.payState)) << c.received;
        EXPECT_EQ(On(order, [&] { return orders->FullPriceReceived()->Value(); }), c.full)
            << c.received;
    }
}

TEST_F(OrdersTableTest, LineSumsOfABoundStayAreTheSameOnEveryPart)
{
    const TID a = AddStay(kOrdTDay, kOrdTDay + 1);
    const TID b = AddStay(kOrdTDay + 1, kOrdTDay + 2, osLiving, a);
    const TID c = AddStay(kOrdTDay + 2, kOrdTDay + 4, osLiving, b);
    // The three rooms make 1000 + 1000 + 2000 = 4000 before discounts. The 10 percent on the
    // second line takes off 100, so PriceLiving is 3900. The separate discount line of 200 does
    // not lower it; that line enters PriceDiscount.
    AddLine(a, olkLocation, 1000);
    AddLine(b, olkLocation, 1000, {}, 10);
    AddLine(c, olkLocation, 2000);
    // The deposit of 500 and its return cancel out in PriceDepositWithBack, while PriceDeposit
    // goes on showing the 500 taken.
    AddLine(c, olkDeposit, 500);
    AddLine(c, olkDepositBack, -500);
    AddLine(a, olkDiscount, 200);
    // A deposit line that has a name of its own is counted under PriceCustoms. Its 300 therefore
    // appears neither in the deposit of 500 nor in the balance of 0.
    AddLine(b, olkDeposit, 300, QStringLiteral("Парковка"));
    // The same room over overlapping dates but without a binding: its lines must not mix with
    // those of the chain.
    const TID apart = AddStay(kOrdTDay, kOrdTDay + 3);
    AddLine(apart, olkLocation, 1000);
    for (const TID &part : {a, b, c}) {
        EXPECT_EQ(Get(part, orders->PriceLiving()), OrdTMoney(3900));
        EXPECT_EQ(Get(part, orders->PricePreLiving()), OrdTMoney(4000));
        EXPECT_EQ(Get(part, orders->PriceDeposit()), OrdTMoney(500));
        EXPECT_EQ(Get(part, orders->PriceDepositWithBack()), OrdTMoney(0));
        EXPECT_EQ(Get(part, orders->PriceCustoms()), OrdTMoney(300));
        // The discount line (-200) and the 10 % of 1000.
        EXPECT_EQ(Get(part, orders->PriceDiscount()), OrdTMoney(-100));
        EXPECT_EQ(Get(part, orders->Days()), TVariant(4));
    }
    // 1000 over three days does not divide evenly; the money value keeps four decimal places.
    EXPECT_EQ(Get(apart, orders->PriceLivingPerDay()), OrdTMoney(333.3333));
    // The whole column, as a grid computes it, agrees record by record.
    QList<TVariant> single;
    for (const TID &id : {a, b, c, apart})
        single.append(Get(id, orders->PriceLiving()));
    orders->PriceLiving()->ResetAllValuesCalculated();
    // This calculates the field for the whole table at once, a different path from reading one
    // record. The values read before are dropped first, otherwise they might be compared with
    // themselves.
    orders->PriceLiving()->BeforeAllValuesAccess();
    QList<TVariant> column;
    for (const TID &id : {a, b, c, apart})
        column.append(Get(id, orders->PriceLiving()));
    EXPECT_EQ(column, single);
    // A line written after the order's post is seen.
    AddLine(apart, olkLocation, 500);
    // The column has just been calculated as a whole, so the new line must also make that result
    // outdated: 1000 + 500 = 1500.
    EXPECT_EQ(Get(apart, orders->PriceLiving()), OrdTMoney(1500));
}

TEST_F(OrdersTableTest, TheAgentsFeeCountsOnlyWhenPaidOnSale)
{
    const TID order = AddStay(kOrdTDay, kOrdTDay + 1);
    AddLine(order, olkPromoSalary, 150);
    // The line exists, but until the order is marked the fee is null rather than 150 or zero.
    // Setting the mark is enough; the line itself is not touched.
    EXPECT_TRUE(Get(order, orders->PricePromoSalary()).IsNull());
    Edit(order, [&] { orders->PromoSalaryOnSale()->SetValue(true); });
    EXPECT_EQ(Get(order, orders->PricePromoSalary()), OrdTMoney(150));
}

TEST_F(OrdersTableTest, ClientsPersonsAndCompanies)
{
    const TID firm = db.AddClient(QStringLiteral("ООО Ромашка"), true);
    const TID firm2 = db.AddClient(QStringLiteral("ООО Лютик"), true);
    const TID anna = db.AddClient(QStringLiteral("Анна"));
    // With companies alone the fields about persons are null, the count included, where one might
    // expect an empty list and 0. FirstCClient is the first of the two in the order they were
    // given.
    const TID companies = Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->Clients()->SetValue({firm, firm2});
    });
    EXPECT_EQ(Get(companies, orders->ClientCount()), TVariant(2));
    EXPECT_TRUE(Get(companies, orders->PhClients()).IsNull());
    EXPECT_TRUE(Get(companies, orders->PhClientCount()).IsNull());
    EXPECT_TRUE(Get(companies, orders->FirstPClient()).IsNull());
    EXPECT_EQ(VarToText(Get(companies, orders->FirstCClient())), firm);
    // The company stands first, so FirstClient gives it, while FirstPClient passes over it to the
    // first person. The names follow the order of the list, not the kind of client.
    const TID mixed = Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->Clients()->SetValue({firm2, anna});
    });
    EXPECT_EQ(On(mixed, [&] { return orders->PhClients()->Value(); }), TIDs({anna}));
    EXPECT_EQ(VarToText(Get(mixed, orders->FirstClient())), firm2);
    EXPECT_EQ(VarToText(Get(mixed, orders->FirstPClient())), anna);
    EXPECT_EQ(VarToText(Get(mixed, orders->ClientNames())), QStringLiteral("ООО Лютик, Анна"));
    // One client (a list of one) and a client no longer known, alone and in a list.
    const struct {
        TIDs Clients;
        QString Names;
    } names[] = {{{anna}, QStringLiteral("Анна")},
                 {{QStringLiteral("нет-такого")}, RecordNotFoundText()},
                 {{anna, QStringLiteral("нет-такого"), firm}, QStringLiteral("Анна, ") +
                                                               RecordNotFoundText() +
                                                               QStringLiteral(", ООО Ромашка")}};
    // An unknown ID is not left out: its text takes the place of the name, so the third case still
    // shows three entries, in the order of the list.
    for (const auto &c : names) {
        const TID order = Add([&] {
            orders->DateFrom()->SetValue(kOrdTDay);
            orders->Clients()->SetValue(c.Clients);
        });
        EXPECT_EQ(VarToText(Get(order, orders->ClientNames())), c.Names);
    }
}

TEST_F(OrdersTableTest, ColouringAndTheMatrix)
{
    const TID temporary = Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->State()->SetValue(osTemporary);
    });
    // No state is set here, so the order keeps the one a new record gets. With a room and 100
    // unpaid it is the one of the three that is coloured as important and can be selected in the
    // matrix.
    const TID unpaid = Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->Locations()->SetValue({db.room});
        orders->Price()->SetValue(OrdTRub(100));
    });
    const TID paid = Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        // This order is cancelled as well as fully paid, so what is checked on it below holds for
        // the two together.
        orders->State()->SetValue(osCancelled);
        orders->Locations()->SetValue({db.room});
        orders->Price()->SetValue(OrdTRub(100));
        orders->PriceReceived()->SetValue(OrdTRub(100));
    });
    EXPECT_EQ(On(temporary, [&] { return orders->CurrentColoring(nullptr); }), tclBack);
    EXPECT_EQ(On(unpaid, [&] { return orders->CurrentColoring(nullptr); }), tclImportant);
    EXPECT_EQ(On(paid, [&] { return orders->CurrentColoring(nullptr); }), tclNone);
    EXPECT_TRUE(On(unpaid, [&] { return orders->CanSelectCurrentInMatrix(); }));
    EXPECT_FALSE(On(paid, [&] { return orders->CanSelectCurrentInMatrix(); }));
    EXPECT_FALSE(On(temporary, [&] { return orders->CanSelectCurrentInMatrix(); }));
    EXPECT_EQ(On(paid, [&] { return orders->CurrentImageIndex(); }), 63);
}

// ---------------------------------------------------------------- period fields

TEST_F(OrdersTableTest, DaysAndHoursOfAPart)
{
    // A stay that begins and ends on one date still counts as one day. Otherwise the days are the
    // difference of the dates, so from the 1st to the 4th is three and not four.
    const TID same = AddStay(kOrdTDay, kOrdTDay);
    const TID three = AddStay(kOrdTDay, kOrdTDay + 3);
    EXPECT_EQ(Get(same, orders->PartDays()), TVariant(1));
    EXPECT_EQ(Get(three, orders->PartDays()), TVariant(3));
    // AddStay sets no times, so this order is written in full. From 14:00 to 12:30 of the next day
    // is 10 hours plus 12.5, which makes 22.5.
    const TID hours = Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->TimeFrom()->SetValue(14.0 / 24);
        orders->DateTo()->SetValue(kOrdTDay + 1);
        orders->TimeTo()->SetValue(12.5 / 24);
        orders->Locations()->SetValue({db.room});
    });
    EXPECT_EQ(Get(hours, orders->PartHours()), TVariant(22.5));
}

TEST_F(OrdersTableTest, FilterFieldsFollowTheGridsPeriodFilter)
{
    const TID early = AddStay(kOrdTDay, kOrdTDay + 4);       // 1st to 5th
    const TID after = AddStay(kOrdTDay + 10, kOrdTDay + 11); // 11th to 12th
    const TID edge = AddStay(kOrdTDay + 9, kOrdTDay + 11);   // 10th to 12th
    AddLine(early, olkLocation, 1000);
    Pay(early, 300, kOrdTDay - 5); // before the filter
    Pay(early, 900, kOrdTDay + 4); // within it
    Pay(early, 50, kOrdTDay + 20); // after it
    db.InTransaction([&] {
        // The received sum is kept equal to the three payments, 300 + 900 + 50 = 1250.
        EditRecord(orders, early, [&] { orders->PriceReceived()->SetValue(OrdTRub(1250)); });
        return TID();
    });

    // No grid: no overlap, the payments of the cash box.
    EXPECT_TRUE(Get(early, orders->FilterDays()).IsNull());
    EXPECT_EQ(Get(early, orders->FilterPayments()), OrdTMoney(1250));
    // The payments come to 1250 but the room costs 1000, so the share that goes to living stops at
    // 1000.
    EXPECT_EQ(Get(early, orders->FilterLivingPayments()), OrdTMoney(1000));

    TGridFilters filters;
    filters.SetTable(orders);
    TDatePeriod period;
    period.Start = kOrdTDay + 2;  // the 3rd
    period.Finish = kOrdTDay + 9; // the 10th
    TGridFilter *filter = filters.Add(orders->DateFrom(), period, gfkInternal);
    // The table is given pointers to two objects that are local to this test. They have to be
    // taken back before the test returns, as its last line does, because the table outlives them.
    orders->SetGridFilters(&filters, filter);
    // These fields were already read without a filter. Setting one changes no order, so the old
    // values are dropped by hand.
    for (TTlmField *field : std::initializer_list<TTlmField *>{
             orders->FilterDays(), orders->FilterPayments(), orders->FilterLivingPayments()})
        field->ResetAllValuesCalculated();
    // The stay from the 1st to the 5th meets the period from the 3rd to the 10th for two days.
    EXPECT_EQ(Get(early, orders->FilterDays()), TVariant(2));
    EXPECT_TRUE(Get(after, orders->FilterDays()).IsNull());
    // The stay begins on the very day the period ends, which gives an overlap of zero days. That
    // is kept apart from null, which means that the two do not meet at all.
    EXPECT_EQ(Get(edge, orders->FilterDays()), TVariant(0));
    EXPECT_EQ(Get(early, orders->FilterPayments()), OrdTMoney(900));
    // Of the 1000 for the room, 300 was covered before the period began. That leaves 700 of the
    // 900 paid within it for living; the later payment of 50 plays no part.
    EXPECT_EQ(Get(early, orders->FilterLivingPayments()), OrdTMoney(700));
    // The whole columns agree with the records.
    for (TTlmField *field : std::initializer_list<TTlmField *>{orders->FilterPayments(),
                                                               orders->FilterLivingPayments()}) {
        field->ResetAllValuesCalculated();
        field->BeforeAllValuesAccess();
    }
    EXPECT_EQ(Get(early, orders->FilterPayments()), OrdTMoney(900));
    EXPECT_EQ(Get(early, orders->FilterLivingPayments()), OrdTMoney(700));
    EXPECT_TRUE(Get(after, orders->FilterPayments()).IsNull());
    orders->SetGridFilters(nullptr, nullptr);
}

TEST_F(OrdersTableTest, PeriodTakesDefaultTimesAndNoonNextToABoundPart)
{
    // Arrival is set two hours after departure so that the default start can be told from noon.
    // The fixture puts both times back to noon when the test ends.
    SetOrdersDefaultTimes(14.0 / 24, 0.5);
    const TDateTime june1 = EncodeDate(2024, 6, 1);
    const TID alone = AddStay(june1, june1 + 4);
    const TID before = AddStay(june1 - 3, june1);
    const TID second = AddStay(june1, june1 + 4, osLiving, before);
    const auto period = [&](const TID &AID) {
        return On(AID, [&] { return orders->CurrentPeriod(); });
    };
    EXPECT_DOUBLE_EQ(period(alone).Start, june1 + 14.0 / 24);
    EXPECT_DOUBLE_EQ(period(alone).Finish, june1 + 4 + 0.5);
    // This part continues another one, so it starts at noon, when the earlier part ends, and not
    // at 14:00. With the default arrival time a gap of two hours would open within one stay.
    EXPECT_DOUBLE_EQ(period(second).Start, june1 + 0.5);
}

TEST_F(OrdersTableTest, PeriodsByRowAreTheCurrentRecordsPeriods)
{
    SetOrdersDefaultTimes(14.0 / 24, 0.5);
    const TDateTime june1 = EncodeDate(2024, 6, 1);
    AddStay(june1, june1 + 4);
    const TID before = AddStay(june1 - 3, june1);
    AddStay(june1, june1 + 4, osLiving, before);
    Add([&] {
        orders->DateFrom()->SetValue(june1 + 7);
        orders->DateTo()->SetValue(june1 + 9);
        orders->TimeFrom()->SetValue(9.0 / 24);
        orders->TimeTo()->SetValue(21.0 / 24);
        orders->Locations()->SetValue({db.room});
    });
    Add([&] { // an order of no room starts and ends at its start date
        orders->DateFrom()->SetValue(june1 + 10);
        orders->DateTo()->SetValue(june1 + 12);
        orders->TimeFrom()->SetValue(9.0 / 24);
    });
    // The lock is held over the count, the list and the walk, so that row numbers mean the same
    // records in all three.
    TTableReadLock lock(orders);
    const qint32 count = orders->RecordCount();
    ASSERT_EQ(count, 5);
    std::vector<TDateTimePeriod> byRow;
    // The list is read for all rows in one pass and then compared with CurrentPeriod, which works
    // out one record at a time. A rule for the period that is changed on one path has to be
    // changed on the other too.
    ASSERT_TRUE(orders->PeriodsByRow(byRow));
    ASSERT_EQ(byRow.size(), size_t(count));
    // The starts are looked up as exact doubles, so the expected values below are summed in the
    // order the dates and times were entered. Adding up the same parts differently could miss by a
    // rounding.
    std::set<double> starts;
    for (qint32 row = 0; row < count; ++row) {
        orders->SetCurrentRecordIndex(row);
        const TDateTimePeriod current = orders->CurrentPeriod();
        EXPECT_EQ(byRow[size_t(row)].Start, current.Start) << row;
        EXPECT_EQ(byRow[size_t(row)].Finish, current.Finish) << row;
        starts.insert(current.Start);
    }
    // Default times, noon next to a bound part, own times, no room.
    EXPECT_TRUE(starts.count(june1 + 14.0 / 24));
    EXPECT_TRUE(starts.count(june1 + 0.5));
    EXPECT_TRUE(starts.count(june1 + 7 + 9.0 / 24));
    // The order has 09:00 as its own time, but without a room that time is ignored and the start
    // is the bare date.
    EXPECT_TRUE(starts.count(june1 + 10));
}

// The periods read by row are handed out again only while they are what a
// fresh read gives: the same list while it is held and nothing changed; a
// new one after an order's change, after the default times change, and
// while a change waits for the orders' notices held; none kept once nobody
// holds it.
TEST_F(OrdersTableTest, SharedPeriodsAreTheTablesAsItIsNow)
{
    SetOrdersDefaultTimes(14.0 / 24, 0.5);
    const TDateTime june1 = EncodeDate(2024, 6, 1);
    const TID first = AddStay(june1, june1 + 4);
    AddStay(june1 + 2, june1 + 5);
    // Reads the periods anew past any list that is kept, as the measure for the shared ones.
    const auto fresh = [&] {
        std::vector<TDateTimePeriod> periods;
        EXPECT_TRUE(orders->PeriodsByRow(periods));
        return periods;
    };
    const auto same = [](const std::vector<TDateTimePeriod> &A,
                         const std::vector<TDateTimePeriod> &B) {
        return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                          [](const TDateTimePeriod &X, const TDateTimePeriod &Y) {
                              return X.Start == Y.Start && X.Finish == Y.Finish;
                          });
    };
    // A list handed out now: what a fresh read gives, and not AOther.
    const auto handed = [&](const std::shared_ptr<std::vector<TDateTimePeriod>> &AOther) {
        auto periods = orders->SharedPeriodsByRow();
        EXPECT_TRUE(periods && same(*periods, fresh()));
        // This compares the pointers, not the contents. The earlier list must still be held by the
        // test at this point: once freed, its address could be used for the new list and the check
        // would fail for no reason.
        EXPECT_NE(periods, AOther);
        return periods;
    };
    auto held = handed(nullptr);
    EXPECT_EQ(orders->SharedPeriodsByRow(), held);
    // KeptPeriodsByRow only tells which list is kept and reads none itself: below it stays empty
    // after a change until SharedPeriodsByRow is called.
    EXPECT_EQ(orders->KeptPeriodsByRow(), held);

    db.InTransaction([&] {
        EditRecord(orders, first, [&] { orders->DateTo()->SetValue(june1 + 6); });
        return TID();
    });
    // The old list is still held, so it is the edit that makes it no longer current. Its holder
    // keeps the outdated contents; the table stops handing it out.
    EXPECT_FALSE(orders->KeptPeriodsByRow());
    auto changed = handed(held);
    EXPECT_EQ(orders->KeptPeriodsByRow(), changed);

    // No order is changed here, yet stays without times of their own move with the default, so the
    // list has to be given up as well.
    SetOrdersDefaultTimes(15.0 / 24, 0.5);
    EXPECT_FALSE(orders->KeptPeriodsByRow());
    auto retimed = handed(changed);

    // Notices held with nothing waiting (a read) leave the list the
    // table's; a change waiting for them does not, nor what is read then.
    orders->LockNotifies();
    EXPECT_EQ(orders->KeptPeriodsByRow(), retimed);
    db.InTransaction([&] {
        EditRecord(orders, first, [&] { orders->DateTo()->SetValue(june1 + 8); });
        return TID();
    });
    EXPECT_FALSE(orders->KeptPeriodsByRow());
    // While the change waits for its notice, a caller gets a correct list, but one made for that
    // call and not kept for the next.
    const auto waiting = handed(retimed);
    EXPECT_FALSE(orders->KeptPeriodsByRow());
    orders->UnlockNotifies();
    // The list read while the change was waiting is not adopted after the release, even though
    // nothing has changed since; the next call makes a new one.
    EXPECT_FALSE(orders->KeptPeriodsByRow());
    auto given = handed(waiting);
    EXPECT_EQ(orders->KeptPeriodsByRow(), given);

    // This was the last holder. The table's own reference does not keep the list alive, so nothing
    // is left to hand out.
    given.reset();
    EXPECT_FALSE(orders->KeptPeriodsByRow());
}

TEST_F(OrdersTableTest, SettingsGiveTheDefaultTimesAndPriceListCaptions)
{
    db.InTransaction([&] {
        GeneralValues()->SetValues(QStringLiteral("40"), QStringLiteral("14:00"));
        GeneralValues()->SetValues(QStringLiteral("41"), QStringLiteral("полдень"));
        GeneralValues()->SetValues(QStringLiteral("81"), QStringLiteral("Летний"));
        return TID();
    });
    // The posted settings reach the default times and the captions of the price lists through this
    // call, so it has to come before the checks.
    orders->UpdateUserDataFieldsMeta();
    EXPECT_DOUBLE_EQ(OrdersDefaultArrivalTime(), 14.0 / 24);
    EXPECT_DOUBLE_EQ(OrdersDefaultDepartureTime(), 0.5); // not a time: noon
    EXPECT_EQ(orders->PriceNumber()->Enum().ItemByID(0)->Caption(), QStringLiteral("Летний"));
    // No name was set for this price list, so it falls back to a caption made from its number.
    EXPECT_EQ(orders->PriceNumber()->Enum().ItemByID(2)->Caption(), QStringLiteral("Прайс 2"));
    EXPECT_EQ(orders->PriceNumber()->Enum().ItemByID(-1)->Caption(),
              QStringLiteral("Ручной расчет"));
}

TEST_F(OrdersTableTest, EveryPartOfASplitStayHasTheJointPeriod)
{
    const TID a = AddStay(kOrdTDay, kOrdTDay + 2);
    const TID b = AddStay(kOrdTDay + 2, kOrdTDay + 3, osLiving, a);
    const TID c = AddStay(kOrdTDay + 3, kOrdTDay + 6, osLiving, b);
    for (const TID &part : {a, b, c}) {
        // Both results are returned through pointers. Whichever part is current, they describe the
        // whole chain: 2 + 1 + 3 = 6 days, from noon of the first date to noon of the last.
        TDateTimePeriod joint;
        int days = 0;
        On(part, [&] { return orders->GetCurrentAndBindedOrdersEx(&joint, &days); });
        EXPECT_DOUBLE_EQ(joint.Start, kOrdTDay + 0.5);
        EXPECT_DOUBLE_EQ(joint.Finish, kOrdTDay + 6.5);
        EXPECT_EQ(days, 6);
        EXPECT_EQ(Get(part, orders->BindDateTo()), TVariant(kOrdTDay + 6));
    }
    // The order of the list matters: the current part comes first, then the ones before it, then
    // the ones after it.
    EXPECT_EQ(On(b, [&] { return orders->GetCurrentAndBindedOrders(); }), TIDs({b, a, c}));
}

TEST_F(OrdersTableTest, AChainWalkEndsOnACycleOfBindings)
{
    const TID a = AddStay(kOrdTDay, kOrdTDay + 1);
    const TID b = AddStay(kOrdTDay + 1, kOrdTDay + 2, osLiving, a);
    // Stored data closing the ring: b continues into a, a comes from b.
    Edit(b, [&] { orders->BindToOrderID()->SetValue(a); });
    Edit(a, [&] { orders->BindFromOrderID()->SetValue(b); });
    // The walk must stop at a part it has already met. Each part is listed once, so the days are 1
    // + 1 = 2; without that check the walk would follow the ring without end.
    EXPECT_EQ(On(a, [&] { return orders->GetCurrentAndBindedOrders(); }), TIDs({a, b}));
    EXPECT_EQ(Get(a, orders->Days()), TVariant(2));
}

// ---------------------------------------------------------------- name, rights, look

TEST_F(OrdersTableTest, DisplayNames)
{
    const TID anna = db.AddClient(QStringLiteral("Анна"));
    const TID services = Add([&] {
        orders->Key()->SetValue(QStringLiteral("000007"));
        orders->DateFrom()->SetValue(kOrdTDay);
    });
    // An order with neither a room nor an end date is named as one of services and goods, and its
    // start date is not shown.
    EXPECT_EQ(VarToText(Get(services, orders->FullName())),
              QStringLiteral("000007 услуги и товары"));
    const TID repair = Add([&] {
        orders->Key()->SetValue(QStringLiteral("000008"));
        orders->State()->SetValue(osRepair);
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->DateTo()->SetValue(kOrdTDay + 2);
        orders->Locations()->SetValue({db.room});
        orders->Clients()->SetValue({anna});
    });
    // The state is put in front for a repair; the stay in the next case shows none. No times were
    // set, so the dates stand alone, followed by the client.
    EXPECT_EQ(VarToText(Get(repair, orders->FullName())),
              QStringLiteral("Ремонт 000008 1 с 01.01.2024 по 03.01.2024 Анна"));
    const TID sameDay = Add([&] {
        orders->Key()->SetValue(QStringLiteral("000009"));
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->TimeFrom()->SetValue(10.0 / 24);
        orders->DateTo()->SetValue(kOrdTDay);
        orders->TimeTo()->SetValue(12.0 / 24);
        orders->Locations()->SetValue({db.room});
    });
    // When both ends fall on one date it is written once, and after the second preposition only
    // the time follows.
    EXPECT_EQ(VarToText(Get(sameDay, orders->FullName())),
              QStringLiteral("000009 1 с 01.01.2024 10:00 по 12:00"));
}

TEST_F(OrdersTableTest, ASearchOfClientsFindsTheirOrdersOnce)
{
    const TID anna = db.AddClient(QStringLiteral("Анна"));
    const TID boris = db.AddClient(QStringLiteral("Борис"));
    const TID both = Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->Clients()->SetValue({anna, boris});
    });
    // An order of the other client alone. It must not turn up while only the first client has been
    // found.
    Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->Clients()->SetValue({boris});
    });
    TFacadeSearchResultItems found;
    found.push_back(std::make_unique<TFacadeSearchResultItem>(anna));
    found.back()->DisplayName = QStringLiteral("Анна");
    TFacadeSearchResultItems all;
    orders->FacadeSubSearch(db.clients, found, all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->ID(), both);
    // The result is an order, but the text found is the display name of the client that led to it,
    // and the field points to the list of clients.
    EXPECT_EQ(all[0]->Found, QStringLiteral("Анна"));
    EXPECT_EQ(all[0]->Field, orders->Clients());
    orders->FacadeSubSearch(db.persons, found, all); // not the clients: nothing
    EXPECT_EQ(all.size(), 1u);
    // A second pass over the same clients (another section of them) and an
    // order the table found by its own fields add nothing twice.
    orders->FacadeSubSearch(db.clients, found, all);
    EXPECT_EQ(all.size(), 1u);
    TFacadeSearchResultItems withOwn;
    withOwn.push_back(std::make_unique<TFacadeSearchResultItem>(both));
    // The order of both clients is now reached through either of them and is in the list already.
    // The one new result is the order of the second client alone, so two different IDs are
    // expected.
    found.push_back(std::make_unique<TFacadeSearchResultItem>(boris));
    found.back()->DisplayName = QStringLiteral("Борис");
    orders->FacadeSubSearch(db.clients, found, withOwn);
    TIDs ids;
    for (const auto &item : withOwn)
        ids << item->ID();
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(QSet<TID>(ids.begin(), ids.end()).size(), 2);
}

TEST_F(OrdersTableTest, DeleteRefusals)
{
    const TID unpaid = AddStay(kOrdTDay, kOrdTDay + 1);
    const TID paid = Add([&] {
        orders->DateFrom()->SetValue(kOrdTDay);
        orders->PriceReceived()->SetValue(OrdTRub(1));
    });
    const TID finished = AddStay(kOrdTDay, kOrdTDay + 1, osDeparted);
    // With true the check reports a refusal by an exception, which is turned into its text here;
    // an empty text means that deletion is allowed. With false the same check returns its answer
    // without throwing.
    const auto refusal = [&](const TID &AID) {
        return On(AID, [&] {
            try {
                CurrentCheckDeleteAccess(orders, true);
                return QString();
            } catch (const Exception &e) {
                return e.Message();
            }
        });
    };
    const QString advice =
        QStringLiteral("\r\n\r\nДля удаления заказа обратитесь к администратору программы");
    EXPECT_TRUE(refusal(paid).isEmpty());
    // The rights are denied by name, and each assignment replaces the whole list. Here the general
    // right to delete remains, so the order that is neither paid nor finished can still be
    // deleted.
    session.DeniedWrite = {QStringLiteral("Orders.DeletePaid"),
                           QStringLiteral("Orders.DeleteFinished")};
    EXPECT_TRUE(refusal(unpaid).isEmpty());
    EXPECT_EQ(refusal(paid), QStringLiteral("У вас нет прав на удаление заказов, которые оплачены "
                                            "полностью или частично.") +
                                 advice);
    EXPECT_EQ(refusal(finished),
              QStringLiteral("У вас нет прав на удаление завершенных заказов.") + advice);
    EXPECT_FALSE(On(finished, [&] { return CurrentCheckDeleteAccess(orders, false); }));
    session.DeniedWrite = {QStringLiteral("Orders.Delete")};
    EXPECT_EQ(refusal(unpaid), QStringLiteral("У вас нет прав на удаление заказов.") + advice);
    // The general right is still denied at this point; the flag outweighs it, for a finished order
    // too.
    session.God = true;
    EXPECT_TRUE(refusal(finished).isEmpty());
}

TEST_F(OrdersTableTest, AccessByTheExecutionWindow)
{
    const TID order = AddStay(kOrdTDay + 9, kOrdTDay + 11); // 10th to 12th
    TAccessItemAddits addits;
    addits.ExecutionPeriod = true;
    addits.ExecutionDaysBefore = 2;
    addits.ExecutionDaysAfter = 1;
    // Two days before the 10th is the 8th and one day after the 12th is the 13th, both included.
    // The loop starts two days earlier and ends two days later, so each edge is checked from both
    // sides.
    for (int day = 6; day <= 15; ++day) {
        // Day 1 is the start date of the clock, hence the - 1. The access is worked out from the
        // clock at the moment of the call, so moving it is enough and the order is not touched.
        OrdersClockTest::Now = kOrdTDay + day - 1 + 0.5;
        const bool expected = day >= 8 && day <= 13;
        EXPECT_EQ(On(order, [&] { return orders->CurrentReadAccessByPeriod(addits); }), expected)
            << day;
        EXPECT_EQ(On(order, [&] { return orders->CurrentWriteAccessByPeriod(addits); }), expected)
            << day;
    }
}

TEST_F(OrdersTableTest, ClientPlacesRoundTrip)
{
    // "+" separates the entries and "#" comes before the place. An entry without a place gets 0,
    // and 0 is not written back, so the text comes out as it went in. A place that is not a number
    // is also read as 0.
    const TClientToItemsAssocs assocs = TClientToItemsAssocs::FromText(QStringLiteral("A#2+B"));
    ASSERT_EQ(assocs.Assocs.size(), 2);
    EXPECT_EQ(assocs.Assocs[0].Item, QStringLiteral("A"));
    EXPECT_EQ(assocs.Assocs[0].Place, 2);
    EXPECT_EQ(assocs.Assocs[1].Item, QStringLiteral("B"));
    EXPECT_EQ(assocs.Assocs[1].Place, 0);
    EXPECT_EQ(assocs.ToText(), QStringLiteral("A#2+B"));
    EXPECT_EQ(TClientToItemsAssocs::FromText(QStringLiteral("C#x")).Assocs[0].Place, 0);
    EXPECT_TRUE(TClientToItemsAssocs::FromText(QString()).Assocs.isEmpty());
    // IndexOf looks for the item together with its place, IndexOfItem for the item alone.
    EXPECT_EQ(assocs.IndexOf(QStringLiteral("A"), 2), 0);
    EXPECT_EQ(assocs.IndexOfItem(QStringLiteral("B")), 1);
}

// ---------------------------------------------------------------- changed locations

TEST_F(OrdersTableTest, ChangedLocationsAreRecordedOnlyForRealChanges)
{
    orders->SetWatchLastChangedLocationsAndPeriod(true);
    const TID order = AddStay(EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 12));
    // Adding the order was itself a change of the room. It is dropped here so that the edit of the
    // notes starts from an empty record.
    orders->ResetLastChangedLocationsAndPeriod();
    Edit(order, [&] { orders->Notes()->SetValue(QStringLiteral("просто заметка")); });
    EXPECT_TRUE(orders->LastChangedLocations().isEmpty());
    // The stay grows from 10-12 to 10-20 March. A day is added on both sides of each period, and
    // as both belong to one room a single entry remains.
    Edit(order, [&] { orders->DateTo()->SetValue(EncodeDate(2024, 3, 20)); });
    // The old period (09.03-13.03) and the new one (09.03-21.03) of the room
    // unite.
    ASSERT_EQ(orders->LastChangedLocations(), TIDs({db.room}));
    EXPECT_EQ(orders->LastChangedFrom()[0], EncodeDate(2024, 3, 9));
    EXPECT_EQ(orders->LastChangedTo()[0], EncodeDate(2024, 3, 21));
    orders->SetWatchLastChangedLocationsAndPeriod(false);
}

TEST_F(OrdersTableTest, RecordedPeriodsWidenAndUnite)
{
    const TDateTime march10 = EncodeDate(2024, 3, 10);
    // The times are dropped before the period is widened: 15:00 on the 10th becomes the 9th, and
    // 11:00 on the 12th becomes the 13th.
    orders->OrderLocationChanged(QStringLiteral("R"),
                                 {march10 + 15.0 / 24, march10 + 2 + 11.0 / 24});
    ASSERT_EQ(orders->LastChangedLocations().size(), 1);
    EXPECT_EQ(orders->LastChangedFrom()[0], march10 - 1);
    EXPECT_EQ(orders->LastChangedTo()[0], march10 + 3);
    // The 13th to the 15th widens to 12-16 and overlaps the 9-13 recorded for this room, so the
    // entry grows to 9-16. The two periods of the other room lie far apart even when widened and
    // stay separate.
    orders->OrderLocationChanged(QStringLiteral("R"), {march10 + 3, march10 + 5});
    orders->OrderLocationChanged(QStringLiteral("S"), {march10 + 3, march10 + 5});
    orders->OrderLocationChanged(QStringLiteral("S"), {march10 + 20, march10 + 21});
    EXPECT_EQ(orders->LastChangedLocations(), TIDs({"R", "S", "S"}));
    EXPECT_EQ(orders->LastChangedFrom()[0], march10 - 1);
    EXPECT_EQ(orders->LastChangedTo()[0], march10 + 6);
    orders->ResetLastChangedLocationsAndPeriod();
    EXPECT_TRUE(orders->LastChangedLocations().isEmpty());
}

// An entry that bridges others of its room unites them all into the place
// of the earliest; the other rooms' entries keep their places.
TEST(ChangedLocations, UnitedEntriesTakeThePlaceOfTheEarliest)
{
    // The days go into the record as given, with no widening here. Entries unite when they share a
    // day: 10-12 and 12-13 do, while 10-12 and 13-14 stay apart although the days follow each
    // other. A period given backwards is turned round first.
    const struct {
        const char *Name;
        QList<std::tuple<const char *, int, int>> Added; // room, first day, last day
        QStringList Expected;                             // "room first-last" in order
    } cases[] = {
        {"apart", {{"R", 10, 12}, {"S", 10, 12}, {"R", 14, 16}}, {"R 10-12", "S 10-12", "R 14-16"}},
        {"touching", {{"R", 10, 12}, {"R", 12, 13}, {"R", 9, 10}}, {"R 9-13"}},
        {"bridging", {{"R", 10, 12}, {"S", 1, 2}, {"R", 20, 22}, {"R", 13, 19}, {"R", 12, 20}},
         {"R 10-22", "S 1-2"}},
        {"bridging backwards", {{"S", 1, 2}, {"R", 20, 22}, {"R", 10, 12}, {"R", 11, 21}},
         {"S 1-2", "R 10-22"}},
        {"given backwards", {{"R", 12, 10}, {"R", 13, 14}}, {"R 10-12", "R 13-14"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // In the bridging case 13-19 shares no day with 10-12 or 20-22 and stands as a third
        // entry. Then 12-20 meets all three, and 10-22 takes the first place, ahead of the other
        // room that was recorded second.
        TChangedLocations record;
        for (const auto &added : c.Added)
            record.Add(QString::fromLatin1(std::get<0>(added)), std::get<1>(added), std::get<2>(added));
        QStringList entries;
        // The rooms, first days and last days are three lists with a common index; writing them
        // out as one text also checks that they stay in step.
        for (qsizetype i = 0; i < record.Size(); ++i)
            entries << QStringLiteral("%1 %2-%3").arg(record.Locations()[i]).arg(record.From()[i]).arg(
                           record.To()[i]);
        EXPECT_EQ(entries, c.Expected);
    }
}

// The record taken out for a while: what is recorded meanwhile is dropped
// when it is put back, or joins it, after its entries, when merged.
TEST_F(OrdersTableTest, TheRecordTakenOutIsPutBackOrMerged)
{
    const TDateTime march10 = EncodeDate(2024, 3, 10);
    orders->OrderLocationChanged(QStringLiteral("R"), {march10, march10 + 2});
    // Taking the record leaves the table with an empty one, so changes made from here on are
    // collected separately.
    TOrdersTable::TChangedLocations taken = orders->TakeChangedLocations();
    EXPECT_TRUE(orders->LastChangedLocations().isEmpty());
    orders->OrderLocationChanged(QStringLiteral("S"), {march10, march10 + 2});
    orders->RestoreChangedLocations(taken);
    EXPECT_EQ(orders->LastChangedLocations(), TIDs({"R"}));

    taken = orders->TakeChangedLocations();
    orders->OrderLocationChanged(QStringLiteral("S"), {march10, march10 + 2});
    orders->OrderLocationChanged(QStringLiteral("R"), {march10 + 3, march10 + 4});
    // The entry taken out is 9-13 and the one recorded since is 12-15, both for one room, so they
    // unite into 9-15. The result stays where the newer entry stood, behind the other room.
    orders->MergeChangedLocations(taken);
    EXPECT_EQ(orders->LastChangedLocations(), TIDs({"S", "R"}));
    EXPECT_EQ(orders->LastChangedFrom()[1], march10 - 1);
    EXPECT_EQ(orders->LastChangedTo()[1], march10 + 5);
    orders->ResetLastChangedLocationsAndPeriod();
}

TEST_F(OrdersTableTest, TheStockUpdateRunsWhenGoodsCountAsSoldOrOnDelete)
{
    QList<bool> calls;
    // The procedure is set for the whole program and refers to the local list, so it is removed at
    // the end of the test.
    SetOrderServicesSoldInDepotProc(
        [&](TOrdersTable *, bool AForceDelete) { calls.append(AForceDelete); });
    const TID reserved = AddStay(kOrdTDay, kOrdTDay + 1, osReserved);
    EXPECT_TRUE(calls.isEmpty());
    Edit(reserved, [&] { orders->State()->SetValue(osLiving); });
    // Goods count as sold in both states, so passing from one to the other brings no second call.
    // What matters is entering such a state, either by an edit or, as below, by being added in it.
    Edit(reserved, [&] { orders->State()->SetValue(osDeparted); }); // still sold
    EXPECT_EQ(calls, QList<bool>({false}));
    AddStay(kOrdTDay, kOrdTDay + 1, osLiving);
    EXPECT_EQ(calls, QList<bool>({false, false}));
    db.InTransaction([&] {
        orders->BeginUpdate();
        orders->Locate(reserved);
        // Deleting an order passes true, unlike the calls made when goods begin to count as sold.
        orders->Delete();
        orders->EndUpdate();
        return TID();
    });
    EXPECT_EQ(calls, QList<bool>({false, false, true}));
    SetOrderServicesSoldInDepotProc({});
}

} // namespace
