// The view of the daily prolongation: its tick runs the prolongation, and a
// failure goes to the application's exception handler while the views after
// it still get their tick.
#include "../model/TestUserSession.h"
#include "../orders/BusinessFixture.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmStringFields.h"
#include "orders/operations/unOrdersProlong.h"
#include "orders/pricing/unOrderPricing.h"
#include "shell/unOrdersProlongView.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace
{

// Two views are registered in order, the prolongation first and a tick counter after it, and one
// container ticks them three times. On the first tick the pricing function throws: the message
// must reach the installed handler and the counter must still rise. The other two ticks run with a
// pricing function that returns a row, after which the order's end date is read back from the
// table. The database, pricing functions and handler are set through global calls, so the test
// resets them when it is done.
int gProlViewTicks = 0;

class ProlViewCounter : public TView
{
public:
    void SeldomTimer() override { ++gProlViewTicks; }
};

TEST(OrdersProlongView, TheTickProlongsAndAFailureGoesToTheHandler)
{
    BusinessDataBase db;
    // The prolonged order's price is read back from its lines.
    SetActiveDataBase(&db);
    const auto inactive = qScopeGuard([] { SetActiveDataBase(nullptr); });
    TestUserSession session;
    TOrdersTable *orders = db.orders;
    const TDateTime today = LocalDateToday();
    const TID stay = db.InTransaction([&] {
        return AddRecord(orders, [&] {
            orders->State()->SetValue(osLiving);
            // The stay ends today, so a single prolongation moves its end to today + 1, the date
            // expected at the bottom; a second one would give today + 2.
            orders->DateFrom()->SetValue(today - 2);
            orders->DateTo()->SetValue(today);
            orders->Locations()->SetValue({db.room});
            orders->AutoProlong()->SetValue(true);
            orders->ProlongCalcMode()->SetValue(0);
        });
    });
    SetOrderCalcPricingProc(
        [](TOrdersTable *, const TDateTimePeriod &) -> QList<TOrderPricingRow> {
            throw Exception(QStringLiteral("тариф недоступен"));
        });
    QStringList handled;
    TApplicationExceptionHandler previous =
        SetApplicationExceptionHandler([&](const std::exception_ptr &AError) {
            try {
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                handled << E.Message();
            }
        });
    TViewDescriptors registry;
    registry.Add(0, ViewClassOf<TOrdersProlongView>());
    registry.Add(1, ViewClassOf<ProlViewCounter>());
    {
        TViewsContainer container(nullptr, nullptr);
        container.CreateViewsAndForms(registry);
        container.SeldomTimer();
        EXPECT_EQ(handled, QStringList({QStringLiteral("тариф недоступен")}));
        EXPECT_EQ(gProlViewTicks, 1);
        InstallOrderPricingProcs();
        SetOrderCalcPricingProc([](TOrdersTable *AOrders, const TDateTimePeriod &APeriod) {
            return QList<TOrderPricingRow>{{AOrders->Locations()->Value().first(),
                                            DateOf(APeriod.Start), 1, 1, TMoney::FromInt(100)}};
        });
        container.SeldomTimer();
        container.SeldomTimer(); // the same day: nothing more
        // Still the one message of the first tick. The counter stands at 3, since it is ticked on
        // each round whatever the prolongation does.
        EXPECT_EQ(handled.size(), 1);
        EXPECT_EQ(gProlViewTicks, 3);
    }
    InstallOrderPricingProcs();
    // The handler writes to the local list by reference, so it is replaced before that list goes,
    // and ahead of the ASSERT that could leave the test early.
    SetApplicationExceptionHandler(previous);
    TTableReadLock lock(orders);
    ASSERT_TRUE(orders->Locate(stay));
    EXPECT_EQ(orders->DateTo()->Value(), today + 1);
}

} // namespace
