// The order's checks that read the tables: capacity and gender, overlaps.
#include "../MessageBoxRecorder.h"
#include "../OrderFormFixture.h"

#include "orders/form/unOrderFormChecks.h"

#include <gtest/gtest.h>

// The stored order ends on 2024-01-03 at 12:00. A period that starts at that very moment only
// touches it, while one from 11:00 shares an hour with it and conflicts.
TEST(OrderFormChecks, OrdersTouchingAtNoonDoNotOverlapAnHourEarlierTheyDo)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.AddOrder({{room}, OrderFormToday, OrderFormToday + 2, EncodeTime(14, 0), EncodeTime(12, 0)});
    const TDateTime day = OrderFormToday + 2;
    EXPECT_TRUE(OrderIntersectingItems({room}, {day + 0.5, day + 3.5}, {}).isEmpty());
    EXPECT_EQ(OrderIntersectingItems({room}, {day + EncodeTime(11, 0), day + 3.5}, {}), TIDs{room});
    MessageBoxRecorder boxes;
    // No has to be queued, since an empty queue answers Yes and the check would then pass.
    boxes.Answers = {IDNO};
    EXPECT_FALSE(CheckOrderIntersections({room}, {day + EncodeTime(11, 0), day + 3.5}, {}));
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("Пересекающиеся позиции: 101\r\n\r\n"
                                                       "Продолжить?")));
    // Only this bit is tested, because the flags also carry others. It makes the second button the
    // default.
    EXPECT_TRUE(boxes.Flags[0] & MB_DEFBUTTON2);
    EXPECT_EQ(boxes.Captions[0], QStringLiteral("Подтверждение"));
}

TEST(OrderFormChecks, AlwaysFreeCancelledDepartedAndTheOrderItselfNeverConflict)
{
    OrderFormDataBase db;
    const TID a = db.AddRoom(QStringLiteral("A")), b = db.AddRoom(QStringLiteral("B"));
    // B also gets an order in the same period below, so only this flag keeps it out of the result.
    db.EditIn(db.rooms, b, [&] { db.rooms->AlwaysFree()->SetValue(true); });
    const TID self = db.AddOrder({{a}});
    db.AddOrder({{a}, OrderFormToday, OrderFormToday + 1, -1, -1, osCancelled});
    db.AddOrder({{a}, OrderFormToday, OrderFormToday + 1, -1, -1, osDeparted});
    db.AddOrder({{b}});
    const TDateTimePeriod period{OrderFormToday + 0.5, OrderFormToday + 1.5};
    // Passing self leaves that order out. What remains on A is cancelled or departed, and B is
    // always free.
    EXPECT_TRUE(OrderIntersectingItems({a, b}, period, self).isEmpty());
    // The same call without an order to leave out finds A through self, which proves that the
    // period does overlap and the empty result above is not an accident of dates.
    EXPECT_EQ(OrderIntersectingItems({a, b}, period, {}), TIDs{a});
}

TEST(OrderFormChecks, CapacityAndGender)
{
    OrderFormDataBase db;
    const TID male = db.AddRoom(QStringLiteral("М"), 1, gmMale);
    const TID female = db.AddRoom(QStringLiteral("Ж"), 1, gmFemale);
    const TID mixed = db.AddRoom(QStringLiteral("С"), 1, gmMixed);
    const TID man = db.AddClient(QStringLiteral("Иван"), GenderMale);
    const TID woman = db.AddClient(QStringLiteral("Анна"), GenderFemale);
    const TID woman2 = db.AddClient(QStringLiteral("Мария"), GenderFemale);
    MessageBoxRecorder boxes;
    // Places is the number of people to settle, not of rooms: the last case has one client but 3
    // here, and the question speaks of 3 people on 1 place.
    struct Case {
        TIDs Clients, Items;
        int Places, Addit;
        QString Asked; // empty: nothing asked
    };
    // Each room has one place. Two women fit one in the female room, so the other would go to the
    // male one and the question comes; a mixed room, or 1 in Addit, is enough to avoid it.
    const Case cases[] = {
        {{man, woman}, {male, female}, 2, 0, {}},
        {{woman, woman2}, {male, female}, 2, 0,
         QStringLiteral("Действительно поселить женщину в мужской номер?")},
        {{man, man}, {male, female}, 2, 0,
         QStringLiteral("Действительно поселить мужчину в женский номер?")},
        {{woman, woman2}, {male, female, mixed}, 2, 0, {}},
        {{woman, woman2}, {male, female}, 2, 1, {}},
        {{man}, {male}, 3, 0,
         QStringLiteral("Клиенты (3 чел.) не вмещаются на выбранные места: 1 место.\r\n\r\nПродолжить?")},
    };
    for (const Case &c : cases) {
        // Also drops the No left over from a case that asked nothing.
        boxes.Clear();
        boxes.Answers = {IDNO};
        const bool passed = CheckOrderCapacity({c.Clients, c.Items, c.Places, c.Addit});
        EXPECT_EQ(passed, c.Asked.isEmpty()) << c.Asked.toStdString();
        // Comparing the whole list checks that exactly one question was asked, or none.
        EXPECT_EQ(boxes.Texts, c.Asked.isEmpty() ? QStringList() : QStringList({c.Asked}));
    }
}
