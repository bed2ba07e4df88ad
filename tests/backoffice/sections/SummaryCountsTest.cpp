// The start page's counts and the grid filters of its buttons, with the
// clock set, and the order search by a client's phone.
#include "../../orders/BusinessFixture.h"

#include "backoffice/sections/unSummaryCounts.h"
#include "engine/services/unGridFilters.h"
#include "orders/operations/unOrdersSearch.h"

#include <gtest/gtest.h>

namespace
{

// 2026-03-10, noon.
constexpr TDateTime ScToday = 46091;
TDateTime &ScNow()
{
    static TDateTime now = ScToday + 0.5;
    return now;
}
TDateTime ScClock()
{
    return ScNow();
}

class SummaryCounts : public ::testing::Test
{
protected:
    SummaryCounts() { TDateTimeObject::Instance().SetMachineClock(&ScClock); }
    ~SummaryCounts() override
    {
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
        ScNow() = ScToday + 0.5;
    }
    TID Add(int AState, TDateTime AFrom, TDateTime ATo, int APlaces = 1, TDateTime ACreated = ScToday)
    {
        ScNow() = ACreated + 0.5;
        const TID id = db.AddOrder({{}, AFrom, ATo, AState});
        db.InTransaction([&] {
            EditRecord(db.orders, id, [&] { db.orders->Places()->SetValue(APlaces); });
            return id;
        });
        ScNow() = ScToday + 0.5;
        return id;
    }
    TSummaryCounts Count(int AReserved = 0, int AFinishing = 0)
    {
        return CountSummaryOrders(db.orders, ScToday, AReserved, AFinishing);
    }
    // How many orders the button's filters let through.
    int Accepted(int AButton, int AReserved, int AFinishing)
    {
        TGridFilters filters;
        filters.SetTable(db.orders);
        FillSummaryFilters(db.orders, AButton, AReserved, AFinishing, filters);
        int n = 0;
        TTableReadLock lock(db.orders);
        for (int i = 0; i < db.orders->RecordCount(); ++i) {
            db.orders->SetCurrentRecordIndex(i);
            n += filters.CurrentAccepted() ? 1 : 0;
        }
        return n;
    }

    BusinessDataBase db;
};

TEST_F(SummaryCounts, ButtonsCountTheirOrders)
{
    // Made today for next week: created, and a booking for the open windows.
    Add(osReserved, ScToday + 7, ScToday + 9);
    EXPECT_EQ(Count(0, 0).Values, (std::array<int, 5>{1, 0, 0, 0, 0}));
    EXPECT_EQ(Count(3, 0).Values, (std::array<int, 5>{1, 1, 0, 0, 0}));
    EXPECT_EQ(Count(5, 0).Values[sbReserved], 1);
    EXPECT_EQ(Count(1, 0).Values[sbReserved], 0);
    // Cancelled today: nowhere.
    Add(osCancelled, ScToday, ScToday + 2);
    EXPECT_EQ(Count(3, 0).Values, (std::array<int, 5>{1, 1, 0, 0, 0}));
    // Staying, ending today, made last week: in process and, today only, finishing.
    Add(osLiving, ScToday - 3, ScToday, 1, ScToday - 7);
    EXPECT_EQ(Count(0, 0).Values, (std::array<int, 5>{1, 0, 1, 1, 0}));
    // A booking long past counts only when the booking window has no bounds.
    Add(osUnprocessed, ScToday - 30, ScToday - 28, 1, ScToday - 40);
    EXPECT_EQ(Count(3, 0).Values[sbReserved], 1);
    EXPECT_EQ(Count(4, 0).Values[sbReserved], 2);
    // Left today.
    Add(osDeparted, ScToday - 2, ScToday, 1, ScToday - 5);
    EXPECT_EQ(Count(0, 0).Values[sbFinished], 1);
    // Staying until the day after tomorrow: finishing with windows 2, 3, 4, 5.
    Add(osLiving, ScToday - 1, ScToday + 2, 1, ScToday - 5);
    for (const auto &[mode, finishing] : {std::pair{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}})
        EXPECT_EQ(Count(0, mode).Values[sbFinishing], finishing) << mode;

    // Each button's filters let through exactly what it counts.
    for (int mode : {0, 1, 2, 3, 4, 5, 9}) {
        const TSummaryCounts counts = Count(mode, mode);
        for (int b = 0; b < SummaryButtonCount; ++b)
            EXPECT_EQ(Accepted(b, mode, mode), counts.Values[size_t(b)]) << "mode " << mode << " button " << b;
    }
}

TEST_F(SummaryCounts, PlacesShowBesideOrders)
{
    Add(osLiving, ScToday - 1, ScToday + 1, 2);
    Add(osLiving, ScToday, ScToday + 3, 3);
    const TSummaryCounts counts = Count();
    EXPECT_EQ(SummaryCountText(counts.Values[sbInProcess], counts.Places[sbInProcess]), QStringLiteral("2/5"));
    EXPECT_EQ(SummaryCountText(1, 1), QStringLiteral("1"));
    EXPECT_EQ(SummaryCountText(0, 0), QString());
    EXPECT_EQ(SummaryButtonTexts(sbCreated).Hint,
              QStringLiteral("Заказы, оформленные сегодня (число заказов / число мест)"));
}

TEST_F(SummaryCounts, TypedPhoneFindsTheClientsOrders)
{
    const TID client = db.AddClient(QStringLiteral("Смирнов Алексей"));
    const TID other = db.AddClient(QStringLiteral("Попов Дмитрий"));
    db.InTransaction([&] {
        EditRecord(db.clients, client, [&] {
            db.clients->FieldByName(QStringLiteral("Phone"))->SetAsVariant(TVariant(QStringLiteral("+7 921 555-10-20")));
        });
        return client;
    });
    const TID first = db.AddOrder({{client}, ScToday, ScToday + 2});
    const TID second = db.AddOrder({{client, other}, ScToday + 5, ScToday + 7});
    db.AddOrder({{other}, ScToday, ScToday + 1});
    TIDs found = SearchOrdersByText(db.orders, QStringLiteral("9215551020"));
    std::sort(found.begin(), found.end());
    TIDs expected{first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(SearchOrdersByText(db.orders, QString()).isEmpty());
}

} // namespace
