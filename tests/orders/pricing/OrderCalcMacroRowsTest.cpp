// The calculation of an order offered to document templates as row blocks
// ("CALC", "JOBS"): the lines of the order and its bound orders, sorted.
#include "../PricingFixture.h"

#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"

#include <gtest/gtest.h>

namespace
{

// Two orders bound to each other make one stay: first holds room 101, a discount and a service,
// second holds room 102. Macros fills a macro set from one of the orders, and Rows flattens a row
// block into text, so the tests compare plain string lists. The lines must go on being added in
// another order than the expected one, or the sorting would no longer be tested.
class OrderCalcMacroRowsTest : public ::testing::Test
{
protected:
    PricingDataBase db;
    TOrdersTable *orders = db.orders;
    TID room = db.AddRoom(QStringLiteral("101"));
    TID other = db.AddRoom(QStringLiteral("102"));
    TID first, second;

    OrderCalcMacroRowsTest()
    {
        const auto order = [&](TDateTime AFrom, const TID &ARoom) {
            return db.AddIn(orders, [&] {
                orders->State()->SetValue(osLiving);
                orders->DateFrom()->SetValue(AFrom);
                orders->DateTo()->SetValue(AFrom + 2);
                orders->Locations()->SetValue({ARoom});
            });
        };
        first = order(BookingToday, room);
        second = order(BookingToday + 2, other);
        // Each order names the other, so both have to exist before either link can be written.
        db.InTransaction([&] {
            EditRecord(orders, first, [&] { orders->BindToOrderID()->SetValue(second); });
            EditRecord(orders, second, [&] { orders->BindFromOrderID()->SetValue(first); });
        });
        const TID tea = db.AddIn(db.services, [&] {
            db.services->NameField()->SetValue(QStringLiteral("Чай"));
            db.services->Measure()->SetValue(QStringLiteral("шт."));
        });
        // Added out of their order: a service, a discount, then the rooms.
        db.AddIn(db.orderServices, [&] {
            db.orderServices->Order()->SetValue(first);
            db.orderServices->Service()->SetValue(tea);
            db.orderServices->AddMode()->SetValue(0);
            db.orderServices->Count()->SetValue(2.0);
            db.orderServices->Price()->SetValue(TMoney::FromInt(50));
        });
        Line(first, {}, olkDiscount, -300);
        Line(second, other, olkLocation, 1500);
        Line(first, room, olkLocation, 1000);
    }
    // A row's sum is price × Count × Times: the room at 1000 gives 1000 × 1 × 2 = 2000, while the
    // discount, with Times 1, stays at -300.
    void Line(const TID &AOrder, const TID &ARoom, int AKind, int APrice)
    {
        db.AddIn(db.living, [&] {
            db.living->OrderID()->SetValue(AOrder);
            db.living->LivingKind()->SetValue(AKind);
            db.living->LocationID()->SetValue(ARoom);
            db.living->TimeMode()->SetValue(0);
            db.living->Count()->SetValue(1.0);
            db.living->Times()->SetValue(AKind == olkLocation ? 2.0 : 1.0);
            db.living->Price()->SetValue(TMoney::FromInt(APrice));
        });
    }
    // The order's macros in the mode.
    std::unique_ptr<TMacros> Macros(const TID &AOrder, TMacrosFillMode AMode)
    {
        auto macros = std::make_unique<TMacros>(mtGeneral, AMode);
        TTableReadLock lock(orders);
        // CurrentFillMacros works on the current record, hence the lock and the Locate before it.
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing order is
        // reported and the run goes on.
        EXPECT_TRUE(orders->Locate(AOrder));
        orders->CurrentFillMacros(macros.get());
        return macros;
    }
    // "NAME|SUMM" of every row of a rows macro.
    static QStringList Rows(TMacros *AMacros, const QString &AName)
    {
        TMacro *macro = AMacros->Find(AName);
        // A missing macro gives one marker row, which keeps it apart from a block that exists but
        // has no rows.
        if (!macro)
            return {QStringLiteral("<none>")};
        auto *rows = static_cast<TMacroRows *>(macro->ValueObject());
        QStringList result;
        rows->BeginRead();
        for (rows->First(); !rows->Eof(); rows->Next())
            result << rows->GetValue(QStringLiteral("NAME")) + u'|' +
                          rows->GetValue(QStringLiteral("SUMM"));
        rows->EndRead();
        return result;
    }
};

// Starting from either order has to give the same four rows, so the lines of the other one are
// found through the binding in both directions.
TEST_F(OrderCalcMacroRowsTest, EveryPartListsTheLinesOfTheWholeStayByKindAndName)
{
    for (const TID &part : {first, second}) {
        const std::unique_ptr<TMacros> macros = Macros(part, mfmAll);
        const QStringList jobs = Rows(macros.get(), QStringLiteral("JOBS"));
        // Rooms first, then the discount, then the service.
        EXPECT_EQ(jobs, QStringList({QStringLiteral("101, сут.|2\u00A0000"),
                                     QStringLiteral("102, сут.|3\u00A0000"),
                                     QStringLiteral("Скидка|-300"),
                                     QStringLiteral("Чай, шт.|100")}));
        EXPECT_EQ(Rows(macros.get(), QStringLiteral("CALC")), jobs);
    }
}

// In mfmDefine both macros are found and described, but the block has no rows; in mfmPlainValues
// neither is found. CALC is marked deprecated and JOBS is not, though both list the same rows.
TEST_F(OrderCalcMacroRowsTest, DescribedInEveryRowModeAndAbsentFromPlainValues)
{
    const std::unique_ptr<TMacros> defined = Macros(first, mfmDefine);
    TMacro *jobs = defined->Find(QStringLiteral("JOBS"));
    TMacro *calc = defined->Find(QStringLiteral("CALC"));
    ASSERT_TRUE(jobs && calc);
    EXPECT_EQ(jobs->Description(), QStringLiteral("Расчет"));
    EXPECT_FALSE(jobs->Options().testFlag(moDeprecated));
    EXPECT_TRUE(calc->Options().testFlag(moDeprecated));
    // Listing the macros reads no order.
    EXPECT_TRUE(Rows(defined.get(), QStringLiteral("JOBS")).isEmpty());
    const std::unique_ptr<TMacros> plain = Macros(first, mfmPlainValues);
    EXPECT_EQ(plain->Find(QStringLiteral("JOBS")), nullptr);
    EXPECT_EQ(plain->Find(QStringLiteral("CALC")), nullptr);
}

} // namespace
