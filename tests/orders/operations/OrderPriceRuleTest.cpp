// An order's price is the sum of its lines after every operation: orders
// made in the dialog with discounts of several kinds (a fixed amount and a
// percent, a typed line below nothing, promo codes of a percent and of a
// fixed amount), then recalculated, prolonged or split after their rooms'
// price fell. Every part of the stay costs what the stay's lines add up to
// (read straight from the records), never below nothing, and the amount
// told as cut is exactly what the lines' stored sums changed by.
#include "../OrderFormDialog.h"
#include "../PromoCodeFixture.h"

#include "base/values/cuMoneyText.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "orders/operations/unOrdersProlong.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

class OrderPriceRule : public ::testing::Test
{
protected:
    OrderFormDataBase db;
    MessageBoxRecorder boxes;
    TOrderPromoCodesTable *promoLines = static_cast<TOrderPromoCodesTable *>(OrderPromoCodesTable);

    // The room's day price from yesterday on.
    void Reprice(const TID &ARoom, double AValue)
    {
        db.AddIn(db.prices, [&] {
            db.prices->TableAndFieldName()->SetValue(
                TPricesTable::GetTableAndFieldName(db.rooms, db.rooms->PricePerDayField(0)));
            db.prices->ValueActualFrom()->SetValue(OrderFormToday - 1);
            db.prices->RefID()->SetValue(ARoom);
            db.prices->PeriodValues()->SetValue(OrderFormDataBase::Packed(AValue));
        });
    }
    TID AddRoom(const QString &AName, double APrice)
    {
        const TID room = db.AddRoom(AName);
        db.SetDayPrice(room, APrice);
        return room;
    }
    TID AddCode(const QString &AName, int APercent, qint64 AFixed)
    {
        return AddPromoCode(db, AName, APercent, AFixed);
    }
    // A typed line of the dialog ("Особое") with its name and price.
    static void AddTypedLine(OrderFormDialog &ADialog, const QString &AName, qint64 APrice)
    {
        const TID row = ADialog.M.AddCustomLine();
        TOrderCalcTable *calc = ADialog.M.Calc();
        {
            TTableUpdateLock lock(calc, false);
            ASSERT_TRUE(calc->Locate(row));
            calc->Edit();
            calc->CustomName()->SetValue(AName);
            calc->Price()->SetValue(TMoney::FromInt(APrice));
            calc->Post();
        }
        ADialog.M.UpdatePrice();
    }

    TIDs Stay(const TID &AOrder)
    {
        TTableReadLock lock(db.orders);
        EXPECT_TRUE(db.orders->Locate(AOrder));
        return db.orders->GetCurrentAndBindedOrders();
    }
    TMoney Price(const TID &AOrder)
    {
        TTableReadLock lock(db.orders);
        EXPECT_TRUE(db.orders->Locate(AOrder));
        return MoneyOrZero(db.orders->Price());
    }
    // From the records: the sum of the lines of the orders, every kind; with
    // AFixedOnly only the amounts that are not the use of a room or a
    // service (discounts, typed lines, promo codes).
    TMoney Lines(const TIDs &AOrders, bool AFixedOnly = false)
    {
        TMoney sum;
        {
            TTableReadLock lock(db.living);
            db.living->ForEachRead(
                [&] {
                    if (!AOrders.contains(db.living->OrderID()->Value()))
                        return;
                    if (AFixedOnly && db.living->CurrentIsLocationUse())
                        return;
                    const TNullableMoney line = db.living->CurrentSumm();
                    EXPECT_EQ(line.Value.Raw() % 100, 0) << line.Value.ToString().toStdString();
                    sum += line.Value;
                },
                feoNoSetWaitCursor);
        }
        if (!AFixedOnly) {
            TTableReadLock lock(db.orderServices);
            db.orderServices->ForEachRead(
                [&] {
                    if (AOrders.contains(db.orderServices->Order()->Value()))
                        sum += MoneyOrZero(db.orderServices->Summ());
                },
                feoNoSetWaitCursor);
        }
        TTableReadLock lock(promoLines);
        promoLines->ForEachRead(
            [&] {
                if (AOrders.contains(promoLines->Order()->Value()))
                    sum += MoneyOrZero(promoLines->Summ());
            },
            feoNoSetWaitCursor);
        return sum;
    }
    // Every part of the order's stay costs what the stay's lines add up to,
    // whole kopecks and not below nothing.
    void ExpectPricedByLines(const TID &AOrder)
    {
        const TIDs stay = Stay(AOrder);
        const TMoney lines = Lines(stay);
        EXPECT_GE(lines, TMoney());
        EXPECT_EQ(lines.Raw() % 100, 0);
        for (const TID &part : stay)
            EXPECT_EQ(Price(part), lines) << "the stored price is the sum of the stay's lines";
    }
    // The order made in the dialog as the user makes it.
    TID NewOrder(const TID &ARoom, int ANights, const std::function<void(OrderFormDialog &)> &AMore)
    {
        OrderFormDialog d(db);
        d.OpenNew({ARoom}, OrderFormToday, OrderFormToday + ANights);
        AMore(d);
        d.Save();
        return d.M.OrderID;
    }
    template <class F> TMoney On(const TID &AOrder, F &&ADo)
    {
        TMoney cut;
        db.InTransaction([&] {
            TTableReadLock lock(db.orders);
            ASSERT_TRUE(db.orders->Locate(AOrder));
            cut = ADo();
        });
        return cut;
    }
};

// What the orders grid runs on an order: "Обновить расчет…", "Продлить" by
// a night, and a split onto another room.
enum OprStep { oprRecalc, oprProlong, oprSplit };

struct OprCase {
    const char *Name;
    std::function<void(OrderFormDialog &)> Discounts;
    int Nights;
    double After; // the room's day price afterwards
    OprStep Step;
    // The cut in kopecks where the recalculation prices the promo codes
    // again (what the stay's lines would add up to without it); otherwise
    // the cut is what the fixed amounts' stored sums changed by.
    qint64 Cut = 0;
};

} // namespace

// The fixed amounts are cut to what keeps the stay at nothing, after the
// percents: each cut amount's line takes its new sum exactly, whatever
// percent it had, so the cut told is the change of the lines' sums.
TEST_F(OrderPriceRule, AFixedAmountOfAnyKindIsCutExactlyToKeepTheStayAtNothing)
{
    const auto fixedAndPercent = [](qint64 AFixed, int APercent) {
        return [=](OrderFormDialog &AD) {
            AD.M.ApplyFixedDiscount(TMoney::FromInt(AFixed));
            // The dialog's default: "Только для основных позиций".
            AD.M.ApplyPercentDiscount(APercent, false, false);
        };
    };
    const OprCase cases[] = {
        {"3 500 and 10 %, recalculated", fixedAndPercent(3500, 10), 4, 100, oprRecalc},
        {"3 333 and 7 %, recalculated", fixedAndPercent(3333, 7), 4, 100, oprRecalc},
        {"3 500 and 10 %, prolonged", fixedAndPercent(3500, 10), 4, 100, oprProlong},
        {"3 500 and 10 %, split onto a room at 50", fixedAndPercent(3500, 10), 4, 100, oprSplit},
        // A discount line stored with a percent of its own, as the dialog once
        // stored it.
        {"a discount with a percent of its own",
         [](OrderFormDialog &AD) {
             AD.M.ApplyFixedDiscount(TMoney::FromInt(3500));
             AD.M.ApplyPercentDiscount(10, false, false);
             TOrderCalcTable *calc = AD.M.Calc();
             TTableUpdateLock lock(calc, false);
             for (qint32 row = 0; row < calc->RecordCount(); ++row) {
                 calc->SetCurrentRecordIndex(row);
                 calc->Edit();
                 calc->Discount()->SetValue(10);
                 calc->Post();
             }
         },
         4, 100, oprRecalc},
        {"a typed line of −3 500",
         [](OrderFormDialog &AD) {
             AddTypedLine(AD, QStringLiteral("Скидка по договору"), -3500);
         },
         4, 100, oprRecalc},
        {"promo codes of 7 % and of 333",
         [this](OrderFormDialog &AD) {
             AD.M.AddPromoCodeLine(AddCode(QStringLiteral("ЛЕТО7"), 7, 0), "ЛЕТО7");
             AD.M.AddPromoCodeLine(AddCode(QStringLiteral("МИНУС333"), 0, 333), "МИНУС333");
         },
         1, 50, oprRecalc, 350},
        {"two codes of 333, each capped on its own",
         [this](OrderFormDialog &AD) {
             AD.M.AddPromoCodeLine(AddCode(QStringLiteral("МИНУС333"), 0, 333), "МИНУС333");
             AD.M.AddPromoCodeLine(AddCode(QStringLiteral("ЕЩЕ333"), 0, 333), "ЕЩЕ333");
         },
         1, 100, oprRecalc, 10000},
        {"a fixed 100 and a code of 333, split onto a room at 50",
         [this](OrderFormDialog &AD) {
             AD.M.ApplyFixedDiscount(TMoney::FromInt(100));
             AD.M.AddPromoCodeLine(AddCode(QStringLiteral("МИНУС333"), 0, 333), "МИНУС333");
         },
         4, 100, oprSplit},
    };
    int n = 0;
    for (const OprCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ++n;
        const TID room = AddRoom(QStringLiteral("%1").arg(100 + n), 1000);
        const TID cheap = AddRoom(QStringLiteral("%1").arg(200 + n), 50);
        const TID order = NewOrder(room, c.Nights, c.Discounts);
        ExpectPricedByLines(order);
        ASSERT_GT(Price(order), TMoney()) << "the discounts leave the new order a price";

        Reprice(room, c.After);
        const TMoney fixedBefore = Lines(Stay(order), true);
        TMoney cut;
        switch (c.Step) {
        case oprRecalc:
            cut = On(order, [&] {
                TMoney told;
                db.orders->CurrentUpdateCalc(false, &told);
                return told;
            });
            break;
        case oprProlong:
            cut = On(order, [&] {
                TMoney prolonged, recalculated;
                db.orders->ProlongCurrent(1, &prolonged);
                db.orders->CurrentUpdateCalc(false, &recalculated);
                return prolonged + recalculated;
            });
            break;
        case oprSplit:
            cut = On(order, [&] {
                TMoney told;
                db.orders->SeparateCurrentOrder({cheap}, OrderFormToday + 2, &told);
                return told;
            });
            break;
        }
        ExpectPricedByLines(order);
        EXPECT_EQ(Price(order), TMoney()) << "the rooms cost less than the fixed amounts";
        EXPECT_GT(cut, TMoney());
        // The cut told is what the fixed amounts' stored sums changed by.
        EXPECT_EQ(cut, c.Cut ? TMoney::FromRaw(c.Cut * 100) : Lines(Stay(order), true) - fixedBefore);
        const QString told = OrdersRecalcDiscountCutText({{QStringLiteral("З"), cut}});
        EXPECT_TRUE(told.contains(CurrToDisplayStr(cut, true, true))) << told.toStdString();

        // Reopened, the dialog shows what is stored.
        OrderFormDialog d(db);
        d.OpenStored(order);
        EXPECT_EQ(d.M.Price, Price(order));
    }
}

// The dialog's own recalculation of a stored order cuts a fixed discount
// above the new price too, says by how much, and saves what it shows.
TEST_F(OrderPriceRule, TheDialogsRecalculationCutsAndSavesWhatItShows)
{
    const TID room = AddRoom(QStringLiteral("101"), 1000);
    const TID order = NewOrder(room, 4, [](OrderFormDialog &AD) {
        AD.M.ApplyFixedDiscount(TMoney::FromInt(3500));
        AD.M.ApplyPercentDiscount(10, false, true);
    });
    ASSERT_EQ(Price(order), TMoney::FromInt(100));
    Reprice(room, 100);
    const TMoney fixedBefore = Lines({order}, true);
    OrderFormDialog d(db);
    d.OpenStored(order);
    boxes.Clear();
    d.M.UpdateCalc({nucLiving, nucServices, nucPromoCodes}, false);
    EXPECT_EQ(d.M.Price, TMoney());
    ASSERT_EQ(boxes.Texts.size(), 1);
    d.Save();
    ExpectPricedByLines(order);
    const TMoney cut = Lines({order}, true) - fixedBefore;
    // Priced again in full, the rooms lose the percent given by hand.
    EXPECT_EQ(cut, TMoney::FromInt(3500 - 400));
    EXPECT_TRUE(boxes.Texts[0].contains(CurrToDisplayStr(cut, true, true)))
        << boxes.Texts[0].toStdString();
}

// A stay split on its third night whose room then costs 500: recalculating
// either part prices that part's own lines again, and every part carries
// the stay's sum, as do the client's figures.
TEST_F(OrderPriceRule, RecalculatingOnePartOfASplitStayPricesTheWholeStay)
{
    const TID room = AddRoom(QStringLiteral("101"), 1000);
    const TID client = db.AddClient(QStringLiteral("Анна"));
    const TID first = NewOrder(room, 4, [&](OrderFormDialog &AD) { AD.AddClient(client); });
    TID second;
    On(first, [&] {
        second = db.orders->SeparateCurrentOrder({room}, OrderFormToday + 2);
        return TMoney();
    });
    ExpectPricedByLines(first);
    ASSERT_EQ(Price(second), TMoney::FromInt(4000));
    Reprice(room, 500);
    const struct {
        const TID &Part;
        qint64 Stay;
    } steps[] = {{first, 2 * 500 + 2 * 1000}, {second, 4 * 500}};
    for (const auto &step : steps) {
        On(step.Part, [&] {
            db.orders->CurrentUpdateCalc(false);
            return TMoney();
        });
        ExpectPricedByLines(first);
        EXPECT_EQ(Price(first), TMoney::FromInt(step.Stay));
        EXPECT_EQ(Price(second), TMoney::FromInt(step.Stay));
        TTableReadLock lock(db.clients);
        ASSERT_TRUE(db.clients->Locate(client));
        EXPECT_EQ(MoneyOrZero(db.clients->OrdersPrice()), TMoney::FromInt(step.Stay));
    }
}
