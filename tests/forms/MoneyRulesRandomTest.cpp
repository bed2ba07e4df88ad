// The two rules of money, checked after every step of a long random run of
// every operation: orders made and edited in the dialog with several kinds
// of discount at once (a fixed amount, a percent on the rooms or on every
// line, typed lines "Особое" above and below nothing, promo codes of a
// percent and of a fixed amount, services), shortened and lengthened,
// recalculated after their rooms' price changed, prolonged (recalculated
// or by the tariff of the added days), split, joined again (a part taken
// out of its stay), paid, refunded and paid together, invoiced and paid in
// part by invoice, receipted and returned on the virtual register (as
// offered, or typed for any sum), and resource orders paid, receipted and
// charged to the stays.
//
// After every step, from the records: every amount is whole kopecks; every
// part of a stay costs the sum of the stay's lines (rooms, charges,
// services, promo codes, the resource orders charged to it), never below
// nothing, as the order dialog shows it; a stay received what the cash box
// took, a client's card adds up the client's stays; an invoice's sum, paid
// sum and print add up to its lines and payments; and the receipts of every
// stay and every resource order, their sales less their returns, lie
// between nothing and what it received.
//
// CI runs the seeds below; more run with TELLOMAR_MONEY_SEEDS=<count> (seeds
// 1 to count) and TELLOMAR_MONEY_STEPS=<steps of each>, e.g.
//   TELLOMAR_MONEY_SEEDS=2000 build/tests/forms/test_forms
//       --gtest_filter='Seeds/MoneyRulesRandom.*'
#include "../money/InvoiceForOrder.h"
#include "../orders/MessageBoxRecorder.h"
#include "ItemOrderWindow.h"
#include "OrderRegisterFixture.h"

#include "base/process/cuExceptions.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "forms/orders/unItemOrderForm.h"
#include "forms/orders/unOrderReceipt.h"
#include "matrix/chessboard/unOrdersBatch.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "money/unInvoice.h"
#include "money/unInvoiceUtils.h"
#include "money/unOrdersUtils.h"

#include <QHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// TMoney keeps its amount in raw units of a hundredth of a kopeck: 1,00 is Raw 10000 and 0,01 is
// Raw 100. A remainder by 100 is therefore a part of a kopeck left unrounded. Negative amounts
// work too, since the remainder of a whole one is still zero.
bool MrrWhole(TMoney AValue)
{
    return AValue.Raw() % 100 == 0;
}

// The seeds become the test's parameters, one whole run each. An unset variable, or one that is no
// number, reads as 0 and so gives the three built-in seeds, as a negative count does.
QList<quint32> MrrSeeds()
{
    const int count = qEnvironmentVariableIntValue("TELLOMAR_MONEY_SEEDS");
    if (count <= 0)
        return {20250610u, 7u, 31337u};
    QList<quint32> seeds;
    for (int i = 1; i <= count; ++i)
        seeds << quint32(i);
    return seeds;
}

// The default of 150 is also the least number of steps at which the test demands that every kind
// of step happened; change the two together.
int MrrSteps()
{
    const int steps = qEnvironmentVariableIntValue("TELLOMAR_MONEY_STEPS");
    return steps > 0 ? steps : 150;
}

// The refusals a step may meet: they are the dialog's and the register's
// messages, and nothing was written.
bool MrrRefusal(const QString &AText)
{
    // Only a fragment of each message is looked for, case-sensitively, so numbers and names around
    // it do not matter. A message that matches none of them fails the test, so rewording one of
    // these refusals in the program needs a change here.
    for (const char *known : {"отрицательной", "больше стоимости", "не может быть напечатан",
                              "Скидки превышают", "Нельзя разделить"})
        if (AText.contains(QString::fromUtf8(known)))
            return true;
    return false;
}

// The fixture holds the random source, the IDs the steps choose from and the description of the
// current step. A step method draws its choices, writes through the dialog models or table
// operations and counts itself in done; Check() then reads the records anew and compares them. The
// steps keep no expected amounts of their own, so a new kind of step needs no change to Check()
// unless it brings a new kind of line or payment.
class MoneyRulesRandom : public RegisterOfDataBaseTest<ItemOrderDataBase>,
                         public ::testing::WithParamInterface<quint32>
{
protected:
    MessageBoxRecorder boxes;
    // Taken when the fixture object is constructed, before SetUp() runs, so OrderPromoCodesTable
    // must be set by then.
    TOrderPromoCodesTable *promoLines = static_cast<TOrderPromoCodesTable *>(OrderPromoCodesTable);
    TIDs rooms, clients, codes, services, resources;
    // The one source of every choice, the order Check() opens included. An added, removed or moved
    // draw changes all that follows it under the same seed.
    QRandomGenerator random;
    // What the current step does, with its numbers; it goes into the trace of each failure. The
    // steps set it before they write, so that a refused write is reported under its own
    // description.
    QString step;
    // Counts the price changes, to give each new price a later start day than the one before.
    int reprices = 0;
    // How often each kind of step got through, by the names the end of the test asks for. A step
    // that returns early or throws before its count adds nothing.
    QHash<QString, int> done;

    TIntegerDynArray Modules() const override { return ItemOrderModules(); }

    void SetUp() override
    {
        RegisterOfDataBaseTest::SetUp();
        // Day prices in kopecks, one a third of which is no whole kopeck.
        const double prices[] = {1333.33, 2500, 999.99, 100, 50, 4100};
        for (int i = 0; i < 6; ++i) {
            rooms << db.AddRoom(QString::number(101 + i), 4);
            db.SetDayPrice(rooms.last(), prices[i]);
        }
        for (const char *name : {"Анна", "Борис", "ООО Ветер"})
            clients << db.AddClient(QString::fromUtf8(name));
        const struct {
            const char *Name;
            int Percent;
            qint64 Fixed;
        } promo[] = {{"ЛЕТО7", 7, 0}, {"МИНУС333", 0, 333}, {"СТО", 0, 100}, {"ОСЕНЬ15", 15, 0}};
        auto *table = static_cast<TPromoCodesTable *>(PromoCodesTable);
        for (const auto &p : promo)
            codes << db.AddIn(table, [&] {
                table->NameField()->SetValue(QString::fromUtf8(p.Name));
                // Zero in the list above means "not set": a code gets either its percent or its
                // fixed amount, and the other field is left untouched.
                if (p.Percent)
                    table->Promo()->DiscountPercent()->SetValue(p.Percent);
                if (p.Fixed)
                    table->Promo()->DiscountFixed()->SetValue(TMoney::FromInt(p.Fixed));
            });
        for (const char *name : {"Ужин", "Трансфер"})
            services << db.AddIn(db.services, [&] {
                db.services->NameField()->SetValue(QString::fromUtf8(name));
                db.services->PriceMode()->SetValue(spmIndividual);
            });
        for (const char *name : {"Сауна", "Парковка"})
            resources << db.AddResource(QString::fromUtf8(name));
    }
    void TearDown() override
    {
        SetPaymentFormAnswer({});
        RegisterOfDataBaseTest::TearDown();
    }

    // Gives 0 to AMax - 1, so Below(3) == 0 is a chance of one in three.
    int Below(int AMax) { return int(random.bounded(quint32(AMax))); }
    // The list must not be empty, since there is no element to return. The result refers into the
    // list, so a caller that passes a temporary one, as Any(AllOrders()) does, has to copy the ID
    // in the same statement.
    template <class T> const T &Any(const QList<T> &AList) { return AList[Below(int(AList.size()))]; }
    // A whole-kopeck amount from 0,01 to AMax.
    TMoney Kopecks(TMoney AMax)
    {
        // Draws in kopecks and not in raw units, which is what keeps the result whole. For AMax of
        // 3,00 the raw 30000 gives 300 kopecks, and the draw of 0 to 299 plus 1 gives 0,01 to
        // 3,00. A zero or negative AMax gives zero, not a failure.
        const qint64 kopecks = AMax.Raw() / 100;
        return kopecks <= 0 ? TMoney()
                            : TMoney::FromRaw(100 * (1 + qint64(random.bounded(quint64(kopecks)))));
    }

    static TIDs All(TTlmTable *ATable)
    {
        // The lock covers only the collecting. The IDs are a snapshot, and a caller that needs a
        // record's fields locks the table and locates it again.
        TTableReadLock lock(ATable);
        return ATable->CollectAll();
    }
    TIDs AllOrders() { return All(db.orders); }
    TIDs AllResourceOrders() { return All(db.executions); }
    template <class F> auto OnOrder(const TID &AOrder, F &&AGet)
    {
        // AGet runs with the table locked and standing on AOrder, so it may read the fields
        // directly. A missing order is an EXPECT, not an ASSERT, because an ASSERT can only leave
        // a function that returns nothing.
        TTableReadLock lock(db.orders);
        EXPECT_TRUE(db.orders->Locate(AOrder));
        return AGet();
    }
    TMoney Money(TTlmCurrencyField *AField) { return MoneyOrZero(AField); }

    // ---- the rules, from the records

    void Check()
    {
        // First each table is read once and its amounts are added up by the order, resource order
        // or invoice they belong to; then the stored totals are compared with these sums. An ID
        // that got no amount reads from the hashes as zero, so an order without payments is
        // expected to have received exactly nothing.
        SCOPED_TRACE(step.toStdString());
        QHash<TID, TMoney> lines, paid, receipted, paidResources, paidInvoices;
        {
            TTableReadLock lock(db.living);
            db.living->ForEachRead(
                [&] {
                    const TMoney summ = db.living->CurrentSumm().Value;
                    EXPECT_TRUE(MrrWhole(summ)) << summ.ToString().toStdString();
                    lines[db.living->OrderID()->Value()] += summ;
                },
                feoNoSetWaitCursor);
        }
        // Services and promo codes are both lines of a stay with an order and a sum, so one reader
        // serves both tables. A discount simply lowers the sum as a negative amount.
        const auto addJobs = [&](TCustomJobsTable *ATable) {
            TTableReadLock lock(ATable);
            ATable->ForEachRead(
                [&] {
                    const TMoney summ = Money(ATable->Summ());
                    EXPECT_TRUE(MrrWhole(summ)) << summ.ToString().toStdString();
                    lines[ATable->Order()->Value()] += summ;
                },
                feoNoSetWaitCursor);
        };
        addJobs(db.orderServices);
        addJobs(promoLines);
        {
            TTableReadLock lock(db.executions);
            db.executions->ForEachRead(
                [&] {
                    // Whole kopecks are demanded of each resource order, but only one charged to a
                    // stay adds to that stay's lines. One without an OrderID is paid on its own.
                    EXPECT_TRUE(MrrWhole(Money(db.executions->Summ())));
                    if (!db.executions->OrderID()->IsNull())
                        lines[db.executions->OrderID()->Value()] += Money(db.executions->Summ());
                },
                feoNoSetWaitCursor);
        }
        {
            TTableReadLock lock(db.cashbox);
            auto *cashbox = static_cast<TBookingCashboxTable *>(db.cashbox);
            cashbox->ForEachRead(
                [&] {
                    const TMoney money = Money(cashbox->Money());
                    EXPECT_TRUE(MrrWhole(money));
                    // The three links are looked at independently, so a row of the cash box that
                    // names both an order and an invoice counts in full for each of them: a
                    // payment of 500 by invoice raises what the stay received and what the invoice
                    // received.
                    if (!cashbox->Order()->IsNull())
                        paid[cashbox->Order()->Value()] += money;
                    if (!cashbox->ResourceExecutionID()->IsNull())
                        paidResources[cashbox->ResourceExecutionID()->Value()] += money;
                    if (!cashbox->Invoice()->IsNull())
                        paidInvoices[cashbox->Invoice()->Value()] += money;
                },
                feoNoSetWaitCursor);
        }
        {
            TTableReadLock lock(receipts);
            receipts->ForEachRead(
                [&] {
                    const TMoney in = Money(receipts->MoneyIn()), out = Money(receipts->MoneyOut());
                    EXPECT_TRUE(MrrWhole(in) && MrrWhole(out));
                    // Receipts of stays and of resource orders go into one hash by the ID in
                    // Order(); the resource orders look their own up at the end of Check(). A
                    // return is subtracted, so a sale of 1000 and a return of 400 leave 600.
                    receipted[receipts->Order()->Value()] += in - out;
                },
                feoNoSetWaitCursor);
        }
        // Every stay: its price, on every part, is its lines' sum; what it
        // received, what the cash box took; its receipts within that.
        QSet<TID> seen;
        QHash<TID, TMoney> priceByClient;
        for (const TID &order : AllOrders()) {
            if (seen.contains(order))
                continue;
            // A split order is several records that make up one stay. Its parts are gathered from
            // whichever is met first, and seen skips the others, or the stay's sum would be added
            // to the client's card once for each part.
            const TIDs stay = OnOrder(order, [&] { return db.orders->GetCurrentAndBindedOrders(); });
            TMoney stayLines, stayPaid, stayReceipted;
            for (const TID &part : stay) {
                seen.insert(part);
                stayLines += lines.value(part);
                stayPaid += paid.value(part);
                stayReceipted += receipted.value(part);
            }
            EXPECT_GE(stayLines, TMoney()) << "a stay below nothing";
            for (const TID &part : stay) {
                OnOrder(part, [&] {
                    // Each part stores the price of the whole stay, not its own share: with lines
                    // of 1000 on one part and 500 on the other, both records must say 1500. The
                    // same holds for the money received.
                    EXPECT_EQ(Money(db.orders->Price()), stayLines)
                        << "the stored price is the stay's lines' sum";
                    EXPECT_EQ(Money(db.orders->PriceReceived()), stayPaid)
                        << "the stay received what the cash box took";
                    return 0;
                });
            }
            // Receipts are held against the money of the whole stay, not part by part, so a
            // receipt recorded on one part may cover money booked on another.
            EXPECT_GE(stayReceipted, TMoney()) << "the receipts returned more than they sold";
            EXPECT_LE(stayReceipted, stayPaid) << "the receipts took more than was received";
            // The stay's price goes to one client alone, the first in the list of the part that
            // was met first, and so is counted once however many parts there are.
            const TIDs stayClients = OnOrder(order, [&] { return db.orders->Clients()->Value(); });
            if (!stayClients.isEmpty())
                priceByClient[stayClients.first()] += stayLines;
        }
        for (const TID &client : clients) {
            TTableReadLock lock(db.clients);
            ASSERT_TRUE(db.clients->Locate(client));
            // A client who has no stays, or lost the last one, must be back at zero: the hash has
            // no entry for them and gives an empty amount.
            EXPECT_EQ(Money(db.clients->OrdersPrice()), priceByClient.value(client));
        }
        // Every invoice: its sum is its lines', its paid sum its payments',
        // its print owes what is left.
        auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
        TInvoiceItemsTable *items = InvoiceItems();
        for (const TID &invoice : All(invoices)) {
            TMoney invoiceLines;
            {
                TTableReadLock lock(items);
                for (const TID &item : items->ItemsOfInvoice(invoice)) {
                    items->Locate(item);
                    EXPECT_TRUE(MrrWhole(Money(items->Summ())));
                    invoiceLines += Money(items->Summ());
                }
            }
            TInvoice print;
            TMoney sum, received;
            {
                TTableReadLock lock(invoices);
                ASSERT_TRUE(invoices->Locate(invoice));
                sum = Money(invoices->Price());
                received = Money(invoices->PriceReceived());
                EXPECT_EQ(Money(invoices->PriceNeed()), sum - received);
                // The print is filled from the record the table stands on, so this has to stay
                // inside the lock and after Locate().
                print.FillByCurrentInvoice();
            }
            EXPECT_EQ(sum, invoiceLines);
            EXPECT_EQ(received, paidInvoices.value(invoice));
            // The print caps the prepaid part at the sum of the lines, while the stored PriceNeed
            // above is a plain difference. With lines of 1000 and 1200 received, the print would
            // show 1000 prepaid and 0 to pay, and PriceNeed would be -200.
            EXPECT_EQ(print.PrePrice(), std::min(received, invoiceLines));
            EXPECT_EQ(print.SummToPay(), invoiceLines - std::min(received, invoiceLines));
        }
        // A stay shows in the order dialog as it is stored.
        if (!seen.isEmpty()) {
            // One order, drawn at random, is opened in each check and never saved. There must be
            // an order to draw, hence the condition: the first attempts to make one may all have
            // been refused.
            const TID order = Any(AllOrders());
            OrderFormDialog d(db);
            d.OpenStored(order);
            EXPECT_EQ(d.M.Price, OnOrder(order, [&] { return Money(db.orders->Price()); }));
            EXPECT_EQ(d.M.Paid(), OnOrder(order, [&] { return Money(db.orders->PriceReceived()); }));
        }
        // Every resource order: its receipts within what it received.
        for (const TID &execution : AllResourceOrders()) {
            TTableReadLock lock(db.executions);
            ASSERT_TRUE(db.executions->Locate(execution));
            const TMoney received = Money(db.executions->SummReceived());
            // The cash box rows are matched by their own link to the resource order, so this holds
            // whether or not the order is charged to a stay.
            EXPECT_EQ(received, paidResources.value(execution));
            EXPECT_GE(receipted.value(execution), TMoney());
            EXPECT_LE(receipted.value(execution), received);
        }
    }

    // ---- the print dialog, answered as the user does

    // As offered (only when it offers the mode asked), or a sale or a return
    // typed for the sum.
    void AnswerReceipt(std::optional<TCashRegisterPrintMode> AOffered, TCashRegisterPrintMode AMode,
                       TMoney ASumm)
    {
        // The answer is only stored here and is called when the print dialog comes up, after this
        // method has returned; that is why it captures its arguments by value. With AOffered set,
        // AMode and ASumm are not used, and another mode in the form makes the answer false
        // without pressing OK.
        SetCashRegisterPrintFormAnswer([=](TCashRegisterPrintForm &AForm) {
            if (AOffered) {
                if (AForm.Data().Mode != *AOffered)
                    return false;
            } else {
                (AMode == crpmBack ? AForm.BackRadio() : AForm.SaleRadio())->SetChecked(true);
                AForm.PriceEdit()->SetValue(CurrToDisplayStr(ASumm, false, false));
            }
            if (AForm.Data().Mode != crpmAllItems)
                AForm.NameEdit()->SetValue(QStringLiteral("Проживание"));
            AForm.OKClick();
            // The form's own result decides, not the fact that OK was pressed, so a form that did
            // not accept the values is not reported as accepted.
            return AForm.Form()->result() == mrOk;
        });
    }
    void RandomReceiptAnswer(TMoney AReceived)
    {
        // The typed sums go up to 500 above what was received: with 200 received, anything from
        // 0,01 to 700. Sales and returns that the register has to refuse are thus tried along with
        // the good ones.
        switch (Below(4)) {
        case 0:
            AnswerReceipt(crpmAllItems, crpmAllItems, {});
            break;
        case 1:
            AnswerReceipt(std::nullopt, crpmSale, Kopecks(AReceived + TMoney::FromInt(500)));
            break;
        case 2:
            AnswerReceipt(std::nullopt, crpmBack, Kopecks(AReceived + TMoney::FromInt(500)));
            break;
        default:
            // Whatever it offers for the last payment.
            SetCashRegisterPrintFormAnswer([](TCashRegisterPrintForm &AForm) {
                if (AForm.Data().Mode != crpmAllItems)
                    AForm.NameEdit()->SetValue(QStringLiteral("Проживание"));
                AForm.OKClick();
                return AForm.Form()->result() == mrOk;
            });
        }
    }

    // ---- the dialog's lines

    static void SetRow(OrderFormDialog &AD, const TID &ARow, TMoney APrice, int ADiscount)
    {
        // The row is changed and posted under the lock, and the price is worked out after the lock
        // is released, from the posted row. ADiscount of 0 leaves the row's discount as it was; it
        // does not clear it.
        TOrderCalcTable *calc = AD.M.Calc();
        {
            TTableUpdateLock lock(calc, false);
            ASSERT_TRUE(calc->Locate(ARow));
            calc->Edit();
            calc->Price()->SetValue(APrice);
            if (ADiscount)
                calc->Discount()->SetValue(ADiscount);
            calc->Post();
        }
        AD.M.UpdatePrice();
    }
    // Discounts and lines of several kinds, some of each at random.
    void AddDiscounts(OrderFormDialog &AD)
    {
        // Each kind is drawn on its own with a chance of one in three, so an order may get none of
        // them or all five. The order of the blocks matters: the later ones are limited by the
        // price that the earlier ones left.
        if (Below(3) == 0) {
            const TIDs added = AD.M.AddServiceLines({{Any(services), {}, 0, {}}});
            // The price is 100 to 150099 kopecks, that is 1,00 to 1500,99, and the discount, when
            // there is one, 5 to 34 percent.
            if (!added.isEmpty())
                SetRow(AD, added.first(), TMoney::FromRaw(100 * (100 + Below(150000))),
                       Below(3) == 0 ? 5 + Below(30) : 0);
        }
        if (Below(3) == 0) {
            // The limit of a negative line is taken from M.Price, which must be up to date here.
            // The line may take off up to 200 more than the whole price: at 1000 it can be -1200,
            // which would leave -200, so the rule against stays below nothing is really tried.
            AD.M.UpdatePrice();
            const TMoney typed = Below(2) == 0 ? Kopecks(TMoney::FromInt(3000))
                                               : -Kopecks(AD.M.Price + TMoney::FromInt(200));
            SetRow(AD, AD.M.AddCustomLine(), typed, 0);
        }
        if (Below(3) == 0)
            AD.M.ApplyPercentDiscount(5 + Below(25), Below(2) == 0, Below(2) == 0);
        if (Below(3) == 0) {
            const int code = Below(int(codes.size()));
            AD.M.AddPromoCodeLine(codes[code], QString::number(code));
        }
        // The percent and the promo code have just changed the lines, so the price is worked out
        // again before it limits the fixed discount. That discount is at most the whole price, and
        // with nothing left to pay it is not tried.
        AD.M.UpdatePrice();
        if (Below(3) == 0 && AD.M.Price > TMoney())
            AD.M.ApplyFixedDiscount(Kopecks(AD.M.Price));
    }

    // ---- the operations

    void NewOrder()
    {
        // The stay starts today or up to 19 days later and lasts 1 to 6 nights. Nothing here looks
        // for a free room, so stays may be drawn for the same room and days.
        const TDateTime from = OrderFormToday + Below(20);
        const int nights = 1 + Below(6);
        OrderFormDialog d(db);
        d.OpenNew({Any(rooms)}, from, from + nights);
        d.AddClient(Any(clients));
        AddDiscounts(d);
        step = QStringLiteral("new order of %1 nights for %2").arg(nights).arg(d.M.Price.ToString());
        d.Save();
        ++done["order"];
    }
    void EditOrder()
    {
        const TID order = Any(AllOrders());
        OrderFormDialog d(db);
        d.OpenStored(order);
        switch (Below(3)) {
        case 0: {
            // Shortened or lengthened, and priced again.
            const int nights = int(d.M.DateTo - d.M.DateFrom);
            // Changes the stay by -2 to +2 nights but never below one: 3 nights become 1 to 5, and
            // a single night with a draw of 0 would be -1 and stays 1.
            d.M.DateTo = d.M.DateFrom + std::max(1, nights + Below(5) - 2);
            step = QStringLiteral("the dialog sets %1 nights").arg(int(d.M.DateTo - d.M.DateFrom));
            // The new end date alone does not price the nights; the rooms, services and promo
            // codes are calculated anew for it before the save.
            d.M.UpdateCalc({nucLiving, nucServices, nucPromoCodes}, false);
            ++done["shortened or lengthened"];
            break;
        }
        case 1:
            step = QStringLiteral("the dialog's discounts and lines");
            AddDiscounts(d);
            break;
        default:
            step = QStringLiteral("the dialog's \"Обновить расчет\"");
            d.M.UpdateCalc({nucLiving, nucServices, nucPromoCodes}, false);
            break;
        }
        d.Save();
        ++done["edit"];
    }
    void Reprice()
    {
        const TID room = Any(rooms);
        // Gives 50 to 3000 in steps of 50, half of the time with 33 kopecks more, so that percents
        // of it need rounding.
        const double price = 50.0 * (1 + Below(60)) + (Below(2) == 0 ? 0.33 : 0);
        db.AddIn(db.prices, [&] {
            db.prices->TableAndFieldName()->SetValue(
                TPricesTable::GetTableAndFieldName(db.rooms, db.rooms->PricePerDayField(0)));
            // The first price starts 299 days before OrderFormToday, the second 298, and so on,
            // whichever room it is for. Up to 300 changes in one run start no later than that day;
            // a run with more would set prices for the future.
            db.prices->ValueActualFrom()->SetValue(OrderFormToday - 300 + ++reprices);
            db.prices->RefID()->SetValue(room);
            db.prices->PeriodValues()->SetValue(OrderFormDataBase::Packed(price));
        });
        const TIDs orders = AllOrders();
        TIDs chosen;
        // The draws may repeat, so the same order can be in the list twice, and the orders need
        // not be in the room whose price changed. Both are meant to leave the rules intact.
        for (int i = 0; i < 3; ++i)
            chosen << Any(orders);
        step = QStringLiteral("a room at %1, \"Обновить расчет…\" of 3 orders").arg(price);
        boxes.Clear();
        ASSERT_TRUE(OrdersBatch::RecalculateOrders(db.orders, chosen));
        ++done["recalculation"];
    }
    TIDs LastParts()
    {
        TIDs result;
        TTableReadLock lock(db.orders);
        // An order that leads on to no other is the end of its stay. One that was never split has
        // no such link either, so it belongs to the list too.
        for (const TID &order : db.orders->CollectAll())
            if (db.orders->Locate(order) && db.orders->BindToOrderID()->IsNull())
                result << order;
        return result;
    }
    void Prolong()
    {
        const TID order = Any(LastParts());
        const int days = 1 + Below(3);
        if (Below(2) == 0) {
            step = QStringLiteral("\"Продлить\" by %1").arg(days);
            // The end date is read before the operation starts; its callback then puts the new
            // date into ADate and returns true, as a user who accepts the date dialog.
            const TDateTime to = OnOrder(order, [&] { return db.orders->DateTo()->Value(); });
            ASSERT_TRUE(OrdersBatch::ProlongOrders(db.orders, {order}, [&](TDateTime &ADate) {
                ADate = to + days;
                return true;
            }));
        } else {
            // The daily prolongation of the fixed mode: the added days by
            // the tariff, and the prolongation's price.
            step = QStringLiteral("prolonged by the tariff by %1").arg(days);
            db.InTransaction([&] {
                // The settings and the prolongation share one transaction. The settings are stored
                // first, and the order is located again because ProlongCurrent() works on the
                // record the table stands on. When no new ProlongPrice is drawn, the order keeps
                // the one it has.
                EditRecord(db.orders, order, [&] {
                    db.orders->AutoProlong()->SetValue(true);
                    db.orders->ProlongCalcMode()->SetValue(0);
                    if (Below(2) == 0)
                        db.orders->ProlongPrice()->SetValue(TMoney::FromRaw(100 * (1 + Below(50000))));
                });
                TTableReadLock lock(db.orders);
                ASSERT_TRUE(db.orders->Locate(order));
                db.orders->ProlongCurrent(days);
            });
        }
        ++done["prolong"];
    }
    void Split()
    {
        const TID order = Any(AllOrders());
        OrderFormDialog d(db);
        d.OpenStored(order);
        const int nights = int(d.M.DateTo - d.M.DateFrom);
        if (nights < 2)
            return;
        // Both parts keep at least one night: of 3 nights the split comes after the first or the
        // second. That is why a stay of one night was left alone above. The new room may turn out
        // to be the old one.
        const TDateTime at = d.M.DateFrom + 1 + Below(nights - 1);
        step = QStringLiteral("split at night %1 of %2").arg(int(at - d.M.DateFrom)).arg(nights);
        db.InTransaction([&] { d.M.Resettle(db.orders, at, {Any(rooms)}); });
        ++done["split"];
    }
    void Join()
    {
        TIDs parts;
        {
            TTableReadLock lock(db.orders);
            // Either link makes an order a part of a divided stay, so first, middle and last parts
            // can all be taken out. An undivided order is never deleted here, and the other parts
            // of the stay remain.
            for (const TID &order : db.orders->CollectAll())
                if (db.orders->Locate(order) && (!db.orders->BindFromOrderID()->IsNull() ||
                                                 !db.orders->BindToOrderID()->IsNull()))
                    parts << order;
        }
        if (parts.isEmpty())
            return;
        const TID part = Any(parts);
        step = QStringLiteral("a part taken out of its stay");
        boxes.Clear();
        boxes.Answers = {IDNO}; // only this part
        ASSERT_TRUE(OrdersBatch::DeleteOrders(db.orders, part, [&] { db.orders->DeleteRecords({part}); }));
        ++done["join"];
    }
    // A payment (or a refund) in the dialog; the receipt the user asks for
    // with it prints what the dialog offers for it.
    void Pay(bool ARefund)
    {
        const TID order = Any(AllOrders());
        OrderFormDialog d(db);
        d.OpenStored(order);
        TMoneyTransaction t = d.M.NewPayment();
        t.CashMode = Below(2) == 0 ? cmCash : cmCard;
        if (ARefund) {
            // A refund needs money to give back, and it is at most what was received, written as a
            // negative payment.
            if (d.M.Paid() <= TMoney())
                return;
            t.Money = -Kopecks(d.M.Paid());
        } else {
            const TMoney need = d.M.PriceNeed();
            // A payment may go over what is owed by up to 300, and one of up to 500 is made even
            // when nothing is owed, so overpaid stays are checked as well.
            t.Money = Kopecks(need > TMoney() ? need + TMoney::FromInt(300) : TMoney::FromInt(500));
        }
        step = QStringLiteral("payment of %1").arg(t.Money.ToString());
        d.M.AddPayment(t);
        d.Save();
        ++done[ARefund ? "refund" : "payment"];
        // A refund of money receipted calls for its return, offered once.
        if (ARefund || Below(2) == 0) {
            // The return has to be printed in the same step. With 1000 received and receipted, a
            // refund of 400 leaves 600 received against receipts of 1000, and Check() would fail
            // until the return of 400 brings them down to 600.
            AnswerReceipt(ARefund ? crpmBack : crpmSale, crpmAllItems, {});
            OrderFormDialog r(db);
            // The receipt is asked for from a fresh dialog, which reads the order with the payment
            // already saved.
            r.OpenStored(order);
            if (OrderPrintCashRegisterCheck(r.M))
                ++done["receipt of a payment"];
        }
    }
    void BatchPay()
    {
        TIDs orders = AllOrders(), chosen;
        // Unlike the draws in Reprice(), takeAt() removes what it picks, so the orders are
        // distinct, though they may be parts of one stay.
        for (int i = 0; i < 3 && !orders.isEmpty(); ++i)
            chosen << orders.takeAt(Below(int(orders.size())));
        TMultiPayPlan plan = MultiPayPrepare(chosen);
        if (plan.Orders.isEmpty())
            return;
        // Any sum up to the one offered is tried, so the money may not be enough for all the
        // orders. It is spread over them before the plan is booked, and the transaction carries
        // the whole sum.
        const TMoney money = Kopecks(plan.Offered > TMoney() ? plan.Offered : TMoney::FromInt(1000));
        step = QStringLiteral("one payment of %1 for %2 orders").arg(money.ToString()).arg(plan.Orders.size());
        MultiPaySpread(plan.Orders, money);
        TMoneyTransaction t = TMoneyTransaction::Create();
        t.Money = money;
        MultiPayBook(plan, t);
        ++done["batch payment"];
    }
    // An invoice for what an order owes, paid in part.
    void Invoice()
    {
        const TID order = Any(AllOrders());
        const TMoney need = OnOrder(order, [&] { return Money(db.orders->PriceNeed()); });
        // An invoice is made only for a debt. The payment below is 0,01 up to the whole debt, so
        // this step never pays more than the invoice is for.
        if (need <= TMoney())
            return;
        // value(0) gives an empty ID for an order without clients, where an index would go out of
        // range.
        const TID client = OnOrder(order, [&] { return db.orders->Clients()->Value().value(0); });
        step = QStringLiteral("an invoice for the %1 owed").arg(need.ToString());
        auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
        TID invoice;
        db.InTransaction([&] {
            invoice = AddInvoiceForOrder(QString::number(invoices->RecordCount() + 1), order,
                                         client, need);
        });
        TMoneyTransaction t = TMoneyTransaction::Create();
        t.CashMode = cmBankTransfer;
        t.Money = Kopecks(need);
        TIDs added;
        TInvoiceUtils::Payment(invoice, t, added);
        ++done["invoice"];
    }
    void Receipt()
    {
        const TID order = Any(AllOrders());
        OrderFormDialog d(db);
        d.OpenStored(order);
        step = QStringLiteral("\"Чек\"");
        // The answer must be in place before the print is started. A receipt that was not printed
        // is no failure; it just is not counted.
        RandomReceiptAnswer(d.M.Paid());
        if (OrderPrintCashRegisterCheck(d.M))
            ++done["receipt"];
    }
    // A resource order, new or stored: its price, maybe charged to a stay,
    // maybe paid (a refund too), maybe receipted.
    void ResourceOrder()
    {
        // The model is filled from nothing or from a stored record, changed as the dialog would
        // change it, and written in one transaction at the end. An empty record ID stands for a
        // new order until then.
        auto model = std::make_unique<ResourceOrder::TItemOrderModel>(
            db.resources, db.executions,
            static_cast<TCustomServiceJobsTable *>(ResourceServicesTable));
        TID record;
        const TIDs stored = AllResourceOrders();
        if (stored.isEmpty() || Below(3) == 0) {
            model->Item = Any(resources);
            model->DateFrom = model->DateTo = OrderFormToday + Below(20);
            model->TimeFrom = QStringLiteral("10:00");
            model->TimeTo = QStringLiteral("12:00");
            model->Appending = true;
            model->NewRecord();
        } else {
            record = Any(stored);
            TTableReadLock lock(db.executions);
            ASSERT_TRUE(db.executions->Locate(record));
            // ShowValues() reads the record the table stands on, so the lock and the Locate() must
            // come first.
            model->ShowValues();
        }
        if (Below(2) == 0) {
            TTableUpdateLock lock(model->Calc(), false);
            ASSERT_TRUE(model->Calc()->Locate1(model->Calc()->Mode(), TVariant(int(ResourceOrder::rlmMain))));
            model->Calc()->Edit();
            // The main line gets 1,00 to 2000,99. UpdatePrice() follows in any case, since the
            // payment and the description below use the model's price.
            model->Calc()->Price()->SetValue(TMoney::FromRaw(100 * (100 + Below(200000))));
            model->Calc()->Post();
        }
        model->UpdatePrice();
        if (Below(3) == 0) {
            // One time in three the link is set anew: mostly the order is charged to a random
            // stay, otherwise it is taken off. Moving it must lower the price of the old stay and
            // raise that of the new one, which Check() sees in the lines of both.
            model->ChargeToOrder = Below(3) != 0;
            model->AttachToOrder = model->ChargeToOrder ? Any(AllOrders()) : TID();
        }
        const TMoney received = model->PriceReceivedPrev;
        const bool refund = Below(4) == 0 && received > TMoney();
        if (refund || Below(2) == 0) {
            TMoneyTransaction t = model->NewPayment(cmCash);
            // A refund is at most what was received earlier. A payment is drawn from the full
            // price and 100 more, whatever was paid before, so a resource order can be overpaid.
            t.Money = refund ? -Kopecks(received) : Kopecks(model->Price + TMoney::FromInt(100));
            model->AddPayment(t);
        }
        step = QStringLiteral("a resource order of %1").arg(model->Price.ToString());
        RunAtomicTransaction(&db, etpNormal, [&] {
            TTableUpdateLock lock(db.executions, false);
            if (record.isEmpty()) {
                db.executions->Append();
            } else {
                // Raises when the record is gone, so that the transaction ends instead of editing
                // some other record.
                db.executions->Locate(record, etloRaiseException);
                db.executions->Edit();
            }
            model->ApplyValues({}, {});
            db.executions->Post();
            // The ID of a new order is taken after Post() and handed to AfterApply(), which still
            // runs inside the same transaction. Committed() is called only once the transaction is
            // through; an exception skips it and the receipt.
            record = db.executions->Cur();
            model->AfterApply(record);
        });
        model->Committed();
        ++done["resource order"];
        // A refund of money receipted calls for its return, offered once.
        if (refund || Below(2) == 0) {
            if (refund)
                AnswerReceipt(crpmBack, crpmAllItems, {});
            else
                RandomReceiptAnswer(model->PriceReceivedPrev);
            if (ItemOrderPrintCashRegisterCheck(*model, record, false))
                ++done["resource receipt"];
        }
    }
};

} // namespace

// Makes a few orders first, as most steps need one to work on, then draws the steps one by one.
// Each goes through run, which sorts expected refusals from real errors and checks all the rules,
// after a refused step too.
TEST_P(MoneyRulesRandom, EveryStepKeepsThePriceToTheLinesAndTheReceiptsToTheMoney)
{
    // Seeded after SetUp(), which draws nothing, so every seed starts from the same rooms,
    // clients, codes and services.
    random.seed(GetParam());
    // A step refused as the program refuses it wrote nothing.
    const auto run = [&](const std::function<void()> &AStep) {
        // A refusal can arrive as an exception or as a text in errors, and both are held against
        // the known ones. The list is emptied first, so a message is blamed on the step that
        // caused it.
        errors.clear();
        try {
            AStep();
        } catch (const Exception &E) {
            EXPECT_TRUE(MrrRefusal(E.Message())) << step.toStdString() << ": " << E.Message().toStdString();
        }
        for (const QString &error : std::as_const(errors))
            EXPECT_TRUE(MrrRefusal(error)) << step.toStdString() << ": " << error.toStdString();
        Check();
    };
    // A new order may be refused for its discounts, so up to 20 attempts are made to get three.
    // Without any order the steps would have nothing to draw from.
    for (int i = 0; i < 20 && AllOrders().size() < 3; ++i)
        run([&] { NewOrder(); });
    ASSERT_GE(AllOrders().size(), 3);
    const int steps = MrrSteps();
    // A failed ASSERT leaves only the function it stands in, so the loop has to stop by itself. A
    // failed EXPECT does not stop it, and one broken record can be reported after many later
    // steps; the first report names the step to look at.
    for (int i = 0; i < steps && !HasFatalFailure(); ++i)
        run([&] {
            // The number of cases sets how often a step comes: resource orders 3 of 16, new
            // orders, payments and receipts 2 each, the others 1. The batch payment and the
            // invoice share a case, about 5 of each in 150 steps.
            switch (Below(16)) {
            case 0:
            case 1:
                NewOrder();
                break;
            case 2:
                EditOrder();
                break;
            case 3:
                Reprice();
                break;
            case 4:
                Prolong();
                break;
            case 5:
                Split();
                break;
            case 6:
                Join();
                break;
            case 7:
            case 8:
                Pay(false);
                break;
            case 9:
                Pay(true);
                break;
            case 10:
                if (Below(2) == 0)
                    BatchPay();
                else
                    Invoice();
                break;
            case 11:
            case 12:
                Receipt();
                break;
            default:
                ResourceOrder();
                break;
            }
        });
    // Every kind of step did its work (in the seeds CI runs).
    if (qEnvironmentVariableIsEmpty("TELLOMAR_MONEY_SEEDS") && steps >= 150) {
        // Guards against a run that passes because its steps kept returning early. It is asked
        // only of the built-in seeds at full length, as a short run or another seed may miss a
        // kind by chance. A change in the draws can make a kind vanish here with the program
        // unchanged.
        for (const char *kind : {"order", "edit", "shortened or lengthened", "recalculation",
                                 "prolong", "split", "join", "payment", "refund", "batch payment",
                                 "invoice", "receipt", "receipt of a payment", "resource order",
                                 "resource receipt"})
            EXPECT_GE(done.value(QString::fromLatin1(kind)), 1) << kind;
    }
}

// Each seed is a test of its own, named by its place in the list and not by its value: with the
// variable set, /0 is seed 1 and /41 is seed 42.
INSTANTIATE_TEST_SUITE_P(Seeds, MoneyRulesRandom, ::testing::ValuesIn(MrrSeeds()));
