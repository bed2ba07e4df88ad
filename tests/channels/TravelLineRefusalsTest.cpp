// Reservations with values that make no booking are refused, each with a
// reason naming the value as it came, and nothing of them is made or
// confirmed; the text of a reservation goes into the order's note as it is.
#include "TravelLineImportFixture.h"

#include "base/values/cuMoneyText.h"

namespace
{

// Imports reservations through the shared fixture and compares what the database holds afterwards
// with what the delivery report says. The first test spoils one valid reservation per table row,
// imports the whole batch together with a sound one, and pairs report entries with rows by
// position, so the serving order, the numbering of the ids and the report order must agree. The
// second imports a single reservation whose service name looks like a format string and reads back
// the note of the order it made.
TEST_F(TravelLineImportTest, AbsurdValuesAreRefusedWithAReasonNamingTheValue)
{
    struct Case {
        const char *Name;
        // Runs on a fresh, valid reservation with exactly one stay, so Stays[0] exists. Each row
        // changes only the values its reason speaks of, leaving no second cause for the refusal.
        std::function<void(TlReservation &)> Spoil;
        const char *Reason; // the refusal's text holds it
    } cases[] = {
        {"a room quantity below zero",
         [](TlReservation &r) { r.Stays[0].RoomTypes = {{QStringLiteral("101"), -1}}; },
         "Количество номеров категории 101 \"-1\" недопустимо"},
        {"no room at all",
         [](TlReservation &r) { r.Stays[0].RoomTypes = {{QStringLiteral("101"), 0}}; },
         "не заказано ни одного номера"},
        {"an end before the start",
         [](TlReservation &r) {
             r.Stays[0].From = QStringLiteral("2024-05-12");
             r.Stays[0].To = QStringLiteral("2024-05-10");
         },
         "Дата выезда 2024-05-10 раньше даты заезда 2024-05-12"},
        {"a date that is no date",
         [](TlReservation &r) { r.Stays[0].From = QStringLiteral("2024-13-40"); },
         "Дата заезда \"2024-13-40\" не является датой"},
        {"a total money cannot hold", [](TlReservation &r) { r.Total = QStringLiteral("1e308"); },
         "Сумма брони \"1e308\" не является допустимой суммой"},
        {"a total that is no number", [](TlReservation &r) { r.Total = QStringLiteral("NaN"); },
         "Сумма брони \"NaN\" не является допустимой суммой"},
        {"a total below zero", [](TlReservation &r) { r.Total = QStringLiteral("-5000"); },
         "Сумма брони -5000 меньше нуля"},
        {"a stay's total below zero", [](TlReservation &r) { r.Stays[0].Total = QStringLiteral("-1"); },
         "Сумма проживания -1 меньше нуля"},
    };
    QList<TlReservation> served;
    int n = 0;
    for (const Case &c : cases) {
        TlReservation r = Reservation(QStringLiteral("A-%1").arg(++n),
                                      {Stay("2024-05-10", "2024-05-12", "3000")},
                                      QStringLiteral("3000"));
        c.Spoil(r);
        served << r;
    }
    // The sound reservation goes last, after the refused ones, to show that a refusal does not
    // stop the rest of the batch.
    served << Reservation(QStringLiteral("A-good"), {Stay("2024-05-10", "2024-05-12", "3000")},
                          QStringLiteral("3000"));
    // Refused reservations count as handled too: eight rows and the sound one give 9. Both size
    // checks are asserts because the loop below indexes the report by row number.
    ASSERT_EQ(Import(served), int(served.size()));
    const QStringList delivered = Delivered();
    ASSERT_EQ(delivered.size(), served.size());
    n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString id = QStringLiteral("A-%1").arg(++n);
        EXPECT_TRUE(Db.OrdersOf(id).isEmpty());
        EXPECT_TRUE(delivered[n - 1].startsWith(id + QStringLiteral(":refused ")))
            << delivered[n - 1].toStdString();
        EXPECT_TRUE(delivered[n - 1].contains(QString::fromUtf8(c.Reason)))
            << delivered[n - 1].toStdString();
    }
    EXPECT_EQ(Db.OrdersOf(QStringLiteral("A-good")).size(), 1);
    EXPECT_TRUE(delivered.last().startsWith(u"A-good:accepted "));
}

// A service's name holding place markers is text: the note holds it as it
// came and every other part in its own place.
TEST_F(TravelLineImportTest, PlaceMarkersInAServiceNameStayTextInTheNote)
{
    TlReservation r = Reservation(QStringLiteral("R-%"), {Stay("2024-05-10", "2024-05-12", "3000")},
                                  QStringLiteral("3500"));
    // The sum is that of the whole line: quantity 2 with 500 is expected in the note as 500, not
    // 1000, and the total 3500 is 3000 for the stay plus 500.
    r.Services = {{QStringLiteral("77"), QStringLiteral("Трансфер %1 %2 %4"), 2, QStringLiteral("500")}};
    ASSERT_EQ(Import({r}), 1);
    const TID order = Db.OrdersOf(QStringLiteral("R-%")).value(0);
    const QString note = Db.ValueOf<QString>(order, [&] { return Db.orders->Notes()->Value(); });
    const QString line = QStringLiteral("Заказанная услуга \"Трансфер %1 %2 %4\" в количестве 2 на "
                                        "сумму ") +
                         CurrToDisplayStr(TMoney::FromInt(500), false, false) +
                         QStringLiteral(" RUB");
    // Splitting at the line ends makes the match cover a complete line, so text added before or
    // after it would fail.
    EXPECT_TRUE(note.split(QStringLiteral("\r\n")).contains(line)) << note.toStdString();
}

} // namespace
