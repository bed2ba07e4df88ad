// The import of the channel manager's reservations into orders, against the
// stand-in of the service: what becomes of each reservation in the database,
// what is confirmed or refused, and what is taken back.
#include "TravelLineImportFixture.h"

namespace
{

// The total of 7500 is 7000 for the stay and 500 for a service whose code, 77, this test leaves
// unmapped. The order must end with one room, one line and a price of 7000, so the service's 500
// shows up neither in the price nor as a difference line.
TEST_F(TravelLineImportTest, OneStayBecomesAnUnprocessedOrderAndIsConfirmedWithItsKey)
{
    TlReservation r = Reservation(QStringLiteral("R-1"), {Stay("2024-05-10", "2024-05-12", "7000")},
                                  QStringLiteral("7500"));
    r.Services = {{QStringLiteral("77"), QStringLiteral("Трансфер"), 1, QStringLiteral("500")}};
    ASSERT_EQ(Import({r}), 1) << Errors.join(u'\n').toStdString();
    const TIDs orders = Db.OrdersOf(QStringLiteral("R-1"));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(StateOf(orders[0]), osUnprocessed);
    EXPECT_EQ(RoomsOf(orders[0]).size(), 1);
    // The unmapped service is in the note and out of the price.
    EXPECT_EQ(PriceOf(orders[0]), TMoney::FromInt(7000));
    const QString note =
        Db.ValueOf<QString>(orders[0], [&] { return Db.orders->Notes()->Value(); });
    EXPECT_TRUE(note.contains(QStringLiteral("Заказанная услуга \"Трансфер\" в количестве 1")))
        << note.toStdString();
    EXPECT_TRUE(note.startsWith(QStringLiteral("Ваучер: R-1\r\n")));
    // A line reads as its name, a colon and its amount. The line of a stay has no name, hence the
    // leading colon.
    EXPECT_EQ(Db.LinesOf(orders[0]), QStringList({QStringLiteral(":7000")}));
    // The key is read from the order itself, so the report must carry the very key that was
    // stored.
    EXPECT_EQ(Delivered(), QStringList({QStringLiteral("R-1:accepted ") + KeyOf(orders[0])}));
    EXPECT_TRUE(Errors.isEmpty());
}

// Two stays on the same dates become one order with two rooms and a line for each stay. Stays on
// different dates become an order each, tied together through BindToOrderID and BindFromOrderID
// and sharing one key, so the service still sees a single reservation.
TEST_F(TravelLineImportTest, StaysMergeOnEqualDatesAndBindOnDifferentOnes)
{
    const TID service = Db.AddMappedService(QStringLiteral("Завтрак"), QStringLiteral("55"));
    TlReservation same = Reservation(
        QStringLiteral("R-same"),
        {Stay("2024-05-10", "2024-05-12", "3000"), Stay("2024-05-10", "2024-05-12", "4000")},
        QStringLiteral("7000"));
    // The stays make 3000 + 4500 = 7500 and the mapped service adds 400, which is 7900. The total
    // is 8100, so 200 is left over and becomes the difference line of the first order.
    TlReservation apart = Reservation(
        QStringLiteral("R-apart"),
        {Stay("2024-05-20", "2024-05-22", "3000"), Stay("2024-05-22", "2024-05-25", "4500")},
        QStringLiteral("8100"));
    apart.Services = {{QStringLiteral("55"), QStringLiteral("Завтрак"), 2, QStringLiteral("400")}};
    ASSERT_EQ(Import({same, apart}), 2);

    const TIDs merged = Db.OrdersOf(QStringLiteral("R-same"));
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(RoomsOf(merged[0]).size(), 2);
    EXPECT_EQ(Db.LinesOf(merged[0]),
              QStringList({QStringLiteral(":3000"), QStringLiteral(":4000")}));

    const TIDs bound = Db.OrdersOf(QStringLiteral("R-apart"));
    ASSERT_EQ(bound.size(), 2);
    // The links are checked from both ends: the second order points back to the first, and the
    // first points on to the second.
    EXPECT_EQ(Db.ValueOf<TID>(bound[1], [&] { return Db.orders->BindFromOrderID()->Value(); }),
              bound[0]);
    EXPECT_EQ(Db.ValueOf<TID>(bound[0], [&] { return Db.orders->BindToOrderID()->Value(); }),
              bound[1]);
    EXPECT_EQ(KeyOf(bound[0]), KeyOf(bound[1]));
    // Only the first order has the difference; each costs its own lines and
    // together they cost the reservation.
    EXPECT_EQ(Db.LinesOf(bound[0]), QStringList({QStringLiteral(":3000"), QStringLiteral("Дельта:200")}));
    EXPECT_EQ(Db.LinesOf(bound[1]), QStringList({QStringLiteral(":4500")}));
    TMoney total;
    for (const TID &order : bound) {
        // The first order costs 3000 + 200 + 400 = 3600 and the second 4500, which together make
        // 8100. The 400 of the service is missing from LinesOf but must be counted in both the
        // price and LinesSumOf.
        EXPECT_EQ(PriceOf(order), Db.LinesSumOf(order));
        total += PriceOf(order);
    }
    EXPECT_EQ(total, TMoney::FromInt(8100));
    bool serviceLine = false;
    bool stop = false;
    Db.orderServices->ForEachRead(
        [&] {
            // The price is that of one unit: 400 for a quantity of 2 gives 200. It equals the
            // difference line's 200 only by the choice of numbers. The service belongs to the
            // first order of the bound pair.
            serviceLine = Db.orderServices->Order()->Value() == bound[0] &&
                          Db.orderServices->Service()->Value() == service &&
                          Db.orderServices->Price()->Value() == TMoney::FromInt(200);
        },
        feoNoSetWaitCursor, stop);
    EXPECT_TRUE(serviceLine);
}

// A stay that comes with a price of 0 is priced from the reservation: 6000 in total less 1000 for
// the service leaves 5000. The service is taken off although its code, 99, has no mapping here.
TEST_F(TravelLineImportTest, AZeroStayTakesTheTotalLessServices)
{
    TlReservation r = Reservation(QStringLiteral("R-0"), {Stay("2024-05-10", "2024-05-12", "0")},
                                  QStringLiteral("6000"));
    r.Services = {{QStringLiteral("99"), QStringLiteral("Сауна"), 1, QStringLiteral("1000")}};
    ASSERT_EQ(Import({r}), 1);
    const TIDs orders = Db.OrdersOf(QStringLiteral("R-0"));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(Db.LinesOf(orders[0]), QStringList({QStringLiteral(":5000")}));
}

// One room is occupied from 9 to 15 May, so two of the three are free. The first reservation takes
// both for 10 to 12 May, and the second, from 11 May, finds none left for its first night. The
// outcome depends on the reservations being handled in the order they were served.
TEST_F(TravelLineImportTest, ATypeAskedTwiceGetsTwoRoomsAndTooFewRoomsRefuse)
{
    Db.AddOrder({Rooms[0]}, EncodeDate(2024, 5, 9), EncodeDate(2024, 5, 15));
    const TlReservation two = Reservation(
        QStringLiteral("R-two"), {Stay("2024-05-10", "2024-05-12", "7000", 2)}, QStringLiteral("7000"));
    const TlReservation none = Reservation(
        QStringLiteral("R-none"), {Stay("2024-05-11", "2024-05-13", "3000")}, QStringLiteral("3000"));
    // The result is 2 although one of them is refused: a refusal is also an answer to the service.
    ASSERT_EQ(Import({two, none}), 2);
    const TIDs orders = Db.OrdersOf(QStringLiteral("R-two"));
    ASSERT_EQ(orders.size(), 1);
    TIDs rooms = RoomsOf(orders[0]);
    // Both lists are sorted because which of the two free rooms comes first does not matter, only
    // that the occupied one is not taken.
    std::sort(rooms.begin(), rooms.end());
    TIDs free = {Rooms[1], Rooms[2]};
    std::sort(free.begin(), free.end());
    EXPECT_EQ(rooms, free);
    EXPECT_TRUE(Db.OrdersOf(QStringLiteral("R-none")).isEmpty());
    const QStringList delivered = Delivered();
    ASSERT_EQ(delivered.size(), 2);
    // The message names the type by the service's code, not by the local name. The comparison
    // stops before the dates, so their format is not pinned down here.
    EXPECT_TRUE(delivered[1].startsWith(
        QStringLiteral("R-none:refused Нет свободных номеров категории 101 на период с ")))
        << delivered[1].toStdString();
}

// Two forms of cancellation are sent for reservations imported before: one comes back without any
// stays, the other keeps its stay but is marked as cancelled. Both must leave exactly one order,
// in the cancelled state.
TEST_F(TravelLineImportTest, NoStaysCancelKeepingTheKeyAndCancelledStaysGiveCancelledOrders)
{
    ASSERT_EQ(Import({Reservation(QStringLiteral("R-c"), {Stay("2024-05-10", "2024-05-12", "1000")},
                                  QStringLiteral("1000")),
                      Reservation(QStringLiteral("R-x"), {Stay("2024-05-10", "2024-05-12", "1000")},
                                  QStringLiteral("1000"))}),
              2);
    // The key is taken before the second import, so that the later check can tell a kept key from
    // a newly made one.
    const QString key = KeyOf(Db.OrdersOf(QStringLiteral("R-c")).first());
    TlReservation gone = Reservation(QStringLiteral("R-c"), {}, QStringLiteral("0"));
    TlReservation cancelled =
        Reservation(QStringLiteral("R-x"), {Stay("2024-05-10", "2024-05-12", "1000")},
                    QStringLiteral("1000"));
    cancelled.Cancelled = true;
    ASSERT_EQ(Import({gone, cancelled}), 2);
    const TIDs c = Db.OrdersOf(QStringLiteral("R-c"));
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(StateOf(c[0]), osCancelled);
    EXPECT_EQ(Delivered().value(0), QStringLiteral("R-c:accepted ") + key);
    const TIDs x = Db.OrdersOf(QStringLiteral("R-x"));
    ASSERT_EQ(x.size(), 1);
    EXPECT_EQ(StateOf(x[0]), osCancelled);
    // A cancelled order holds no rooms, so they are free for other reservations.
    EXPECT_TRUE(RoomsOf(x[0]).isEmpty());
    // Nothing the import cancelled goes back as a local cancellation.
    EXPECT_TRUE(Db.cancellations->Pending().isEmpty());
    EXPECT_TRUE(CallsOf(QStringLiteral("CancelRQ")).isEmpty());
}

// Each case imports a reservation under its lock settings, puts the order into the case's state,
// then sends the same reservation with a longer stay and a new price. A locked order must survive
// and the change be refused; an unlocked one is replaced by a new order.
TEST_F(TravelLineImportTest, LockRulesRefuseChangesOfExistingOrdersOnly)
{
    struct Case {
        const char *Name;
        int State;
        bool LockAll;
        int LockHours;
        bool LockPayed;
        qint64 Received;
        bool Locked;
    } cases[] = {
        {"departed", osDeparted, false, 0, false, 0, true},
        {"all", osUnprocessed, true, 0, false, 0, true},
        {"hours", osUnprocessed, false, 24 * 10, false, 0, true},
        {"hours far", osUnprocessed, false, 24, false, 0, false},
        {"payed", osUnprocessed, false, 0, true, 100, true},
        {"payed none", osUnprocessed, false, 0, true, 0, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case has an ID of its own, from L-1 to L-6, so the first import of a case never
        // meets orders of an earlier one.
        const QString id = QStringLiteral("L-%1").arg(++n);
        Db.EditFirstRecord(Gen(), [&] {
            Gen()->TravelLineLockAll()->SetValue(c.LockAll);
            Gen()->TravelLineLockHours()->SetValue(c.LockHours);
            Gen()->TravelLineLockPayed()->SetValue(c.LockPayed);
        });
        // A reservation without orders is never refused.
        ASSERT_EQ(Import({Reservation(id, {Stay("2024-05-06", "2024-05-07", "1000")},
                                      QStringLiteral("1000"))}),
                  1);
        ASSERT_TRUE(Delivered().value(0).contains(u":accepted"))
            << Delivered().join(u' ').toStdString() << Errors.join(u' ').toStdString();
        const TID order = Db.OrdersOf(id).value(0);
        // The state and the money received are set after the first import because they belong to
        // the order, which does not exist before it.
        Db.EditIn(Db.orders, order, [&] {
            Db.orders->State()->SetValue(c.State);
            Db.orders->PriceReceived()->SetValue(TMoney::FromInt(c.Received));
        });
        ASSERT_EQ(Import({Reservation(id, {Stay("2024-05-06", "2024-05-08", "2000")},
                                      QStringLiteral("2000"))}),
                  1);
        EXPECT_EQ(Delivered().value(0).contains(u":refused Корректировки по заказу не приняты"),
                  c.Locked);
        // An accepted change does not edit the order in place but replaces it, so the old ID is
        // found only when the change was refused.
        EXPECT_EQ(Db.OrdersOf(id).contains(order), c.Locked);
        // The next case finds the rooms free again.
        Db.InTransaction([&] {
            Db.orders->DeleteRecords(Db.OrdersOf(id));
            return TID();
        });
        Db.EditFirstRecord(Gen(), [&] {
            Gen()->TravelLineLockAll()->SetValue(false);
            Gen()->TravelLineLockHours()->SetValue(0);
            Gen()->TravelLineLockPayed()->SetValue(false);
        });
    }
}

// A changed reservation gets new orders, so whatever pointed to the old one has to be moved or it
// would point to an order that is gone. The new stays have different dates and give two orders;
// the invoice, its item and the payment must all end on the first.
TEST_F(TravelLineImportTest, ReimportMovesInvoicesItemsAndPaymentsToTheFirstNewOrder)
{
    ASSERT_EQ(Import({Reservation(QStringLiteral("R-p"), {Stay("2024-05-10", "2024-05-12", "3000")},
                                  QStringLiteral("3000"))}),
              1);
    const TID old = Db.OrdersOf(QStringLiteral("R-p")).first();
    TTlmCustomRefField *invoiceOrders = Db.invoices->Orders().first();
    const TID invoice = Db.AddIn(Db.invoices, [&] { invoiceOrders->SetAsVariant(TVariant(old)); });
    const TID item = Db.AddIn(Db.invoiceItems, [&] {
        Db.invoiceItems->InvoiceID()->SetValue(invoice);
        Db.invoiceItems->Orders().first()->SetValue(old);
    });
    const TID payment = Db.AddIn(Db.cashbox, [&] {
        Db.cashbox->Order()->SetValue(old);
        Db.cashbox->Money()->SetValue(TMoney::FromInt(1000));
    });
    ASSERT_EQ(Import({Reservation(QStringLiteral("R-p"),
                                  {Stay("2024-05-10", "2024-05-12", "1000"),
                                   Stay("2024-05-12", "2024-05-14", "2000")},
                                  QStringLiteral("3000"))}),
              1);
    const TIDs now = Db.OrdersOf(QStringLiteral("R-p"));
    ASSERT_EQ(now.size(), 2);
    EXPECT_FALSE(now.contains(old));
    {
        TTableReadLock lock(Db.invoices);
        ASSERT_TRUE(Db.invoices->Locate(invoice));
        // The whole list is compared: the new order takes the place of the old one, and the second
        // new order is not added.
        EXPECT_EQ(invoiceOrders->GetIDs(), TIDs({now[0]}));
    }
    {
        // The reading locks of the invoices and of their items each end with their block, so the
        // test holds one table at a time.
        TTableReadLock lock(Db.invoiceItems);
        ASSERT_TRUE(Db.invoiceItems->Locate(item));
        EXPECT_EQ(Db.invoiceItems->Orders().first()->Value(), now[0]);
    }
    TTableReadLock lock(Db.cashbox);
    ASSERT_TRUE(Db.cashbox->Locate(payment));
    EXPECT_EQ(Db.cashbox->Order()->Value(), now[0]);
}

// Replacing the orders of a reservation must be all or nothing. If the old order were removed
// before the rooms for the new one were found, a refusal would lose both the booking and the link
// of its payment.
TEST_F(TravelLineImportTest, ARefusedChangeKeepsTheEarlierOrdersAndPayments)
{
    ASSERT_EQ(Import({Reservation(QStringLiteral("R-k"), {Stay("2024-05-10", "2024-05-12", "3000")},
                                  QStringLiteral("3000"))}),
              1);
    const TID old = Db.OrdersOf(QStringLiteral("R-k")).first();
    const TID payment = Db.AddIn(Db.cashbox, [&] {
        Db.cashbox->Order()->SetValue(old);
        Db.cashbox->Money()->SetValue(TMoney::FromInt(1000));
    });
    // Four rooms asked, three exist: the change is refused.
    ASSERT_EQ(Import({Reservation(QStringLiteral("R-k"), {Stay("2024-05-10", "2024-05-12", "9000", 4)},
                                  QStringLiteral("9000"))}),
              1);
    EXPECT_TRUE(Delivered().value(0).startsWith(QStringLiteral("R-k:refused Нет свободных номеров")));
    // The same ID must still be there: an equal order created anew would not do, as the payment
    // refers to this one.
    EXPECT_EQ(Db.OrdersOf(QStringLiteral("R-k")), TIDs({old}));
    EXPECT_EQ(Db.LinesOf(old), QStringList({QStringLiteral(":3000")}));
    TTableReadLock lock(Db.cashbox);
    ASSERT_TRUE(Db.cashbox->Locate(payment));
    EXPECT_EQ(Db.cashbox->Order()->Value(), old);
}

// One reservation the program cannot take is refused with its reason; the
// others of the fetch are imported and confirmed all the same.
TEST_F(TravelLineImportTest, ABadRoomTypeCodeRefusesThatReservationAlone)
{
    TlReservation first = Reservation(QStringLiteral("R-1"), {Stay("2024-05-10", "2024-05-12", "3000")},
                                      QStringLiteral("3000"));
    TlReservation bad = Reservation(QStringLiteral("R-bad"), {Stay("2024-05-10", "2024-05-12", "1")},
                                    QStringLiteral("1"));
    // No mapping exists for the code ABC. The reservation stands between two good ones, so the
    // test shows both that the earlier one is kept and that the later one is still reached.
    bad.Stays[0].RoomTypes = {{QStringLiteral("ABC"), 1}};
    TlReservation last = Reservation(QStringLiteral("R-2"), {Stay("2024-05-20", "2024-05-22", "3000")},
                                     QStringLiteral("3000"));
    ASSERT_EQ(Import({first, bad, last}), 3) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Db.OrdersOf(QStringLiteral("R-1")).size(), 1);
    EXPECT_TRUE(Db.OrdersOf(QStringLiteral("R-bad")).isEmpty());
    EXPECT_EQ(Db.OrdersOf(QStringLiteral("R-2")).size(), 1);
    const QStringList delivered = Delivered();
    ASSERT_EQ(delivered.size(), 3);
    EXPECT_TRUE(delivered[0].startsWith(u"R-1:accepted "));
    EXPECT_EQ(delivered[1], QStringLiteral("R-bad:refused В программе не назначено соответствие "
                                           "категории номеров ABC сервиса TravelLine"));
    EXPECT_TRUE(delivered[2].startsWith(u"R-2:accepted "));
    // A refusal is told to the service in the report and is not raised as an error of the run.
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// An order cancelled at the desk leaves its reservation's ID in the list of pending cancellations.
// The ID may leave the list only after the service has answered; if it went when the request was
// sent, a broken connection would lose the cancellation.
TEST_F(TravelLineImportTest, ACancellationMadeWhileTheServiceIsDownArrivesNextRun)
{
    ASSERT_EQ(Import({Reservation(QStringLiteral("R-d"), {Stay("2024-05-10", "2024-05-12", "3000")},
                                  QStringLiteral("3000"))}),
              1);
    const TID order = Db.OrdersOf(QStringLiteral("R-d")).first();
    Db.EditIn(Db.orders, order, [&] { Db.orders->State()->SetValue(osCancelled); });
    ASSERT_EQ(Db.cancellations->Pending(), QStringList({QStringLiteral("R-d")}));
    Service.SetReplies(QJsonArray{
        TLConnectStandIn::Reply(u"HotelReadReservationRQ",
                                {{QStringLiteral("ota_body"), TlReservationsBody({})}}),
        TLConnectStandIn::Reply(u"CancelRQ", {{QStringLiteral("close"), true}})});
    // The result is 0 and not -1, since the fetch itself succeeded and brought no reservations.
    // The failed cancellation shows only in Errors and in the ID that is still pending.
    EXPECT_EQ(Sync.SynchronizeOrders(), 0);
    EXPECT_EQ(Db.cancellations->Pending(), QStringList({QStringLiteral("R-d")}));
    EXPECT_FALSE(Errors.isEmpty());
    Service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
        u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), TlReservationsBody({})}})});
    // The failed attempt was recorded too, so the calls are cleared to count only the one of the
    // second run.
    Service.ClearRequests();
    EXPECT_EQ(Sync.SynchronizeOrders(), 0);
    EXPECT_TRUE(Db.cancellations->Pending().isEmpty());
    const QList<QByteArray> cancels = CallsOf(QStringLiteral("CancelRQ"));
    ASSERT_EQ(cancels.size(), 1);
    EXPECT_TRUE(cancels[0].contains("R-d"));
}

// Four reservations carry the same guest name. The two without an email get separate clients,
// because a name alone does not prove the same person; the two with the same email share one.
TEST_F(TravelLineImportTest, GuestsAreOneClientOnlyWithTheSameNameAndEmail)
{
    int day = 0;
    const auto guest = [&](const char *AID, const char *AEmail, const char *APhone) {
        // Each reservation gets a night of its own, 1 to 2 June for the first and 2 to 3 June for
        // the second, so four of them never compete for the three rooms.
        ++day;
        const QByteArray from = QStringLiteral("2024-06-%1").arg(day, 2, 10, QLatin1Char('0')).toLatin1();
        const QByteArray to = QStringLiteral("2024-06-%1").arg(day + 1, 2, 10, QLatin1Char('0')).toLatin1();
        TlReservation r = Reservation(QString::fromLatin1(AID),
                                      {Stay(from.constData(), to.constData(), "1000")},
                                      QStringLiteral("1000"));
        r.Guests = {{QStringLiteral("1"), QStringLiteral("Пётр"), QStringLiteral("Смирнов")}};
        // An empty email leaves out the booker altogether, so the guest's name is all the import
        // has to go by.
        if (*AEmail) {
            r.BookerGiven = QStringLiteral("Пётр");
            r.BookerSurname = QStringLiteral("Смирнов");
            r.BookerEmail = QString::fromLatin1(AEmail);
            r.BookerPhone = QString::fromLatin1(APhone);
        }
        return r;
    };
    ASSERT_EQ(Import({guest("G-1", "", ""), guest("G-2", "", ""),
                      guest("G-3", "petr@example.ru", "+7 900 1"),
                      guest("G-4", "petr@example.ru", "+7 900 2")}),
              4);
    const auto clientOf = [&](const char *AID) {
        const TID order = Db.OrdersOf(QString::fromLatin1(AID)).value(0);
        return Db.ValueOf<TIDs>(order, [&] { return Db.orders->Clients()->Value(); }).value(0);
    };
    EXPECT_NE(clientOf("G-1"), clientOf("G-2"));
    EXPECT_EQ(clientOf("G-3"), clientOf("G-4"));
    TTableReadLock lock(Db.clients);
    ASSERT_TRUE(Db.clients->Locate(clientOf("G-3")));
    EXPECT_EQ(Db.clients->NameField()->Value(), QStringLiteral("Смирнов Пётр"));
    // The two reservations of the shared client differ in phone, and the later one wins.
    EXPECT_EQ(Db.clients->Phone()->Value(), QStringLiteral("+7 900 2"));
}

// The fetch comes first in a run, and when its connection breaks the run ends with -1. A room
// change is made beforehand so that there is something to send: it must not go out and must still
// be listed as changed afterwards.
TEST_F(TravelLineImportTest, AFailedFetchReportsAConnectionErrorAndRunsNothingElse)
{
    Service.SetReplies(QJsonArray{
        TLConnectStandIn::Reply(u"HotelReadReservationRQ", {{QStringLiteral("close"), true}})});
    Db.orders->OrderLocationChanged(Rooms[0], {EncodeDate(2024, 5, 10), EncodeDate(2024, 5, 11)});
    EXPECT_EQ(Sync.SynchronizeOrders(), -1);
    EXPECT_EQ(ConnectionErrors, 1);
    EXPECT_TRUE(CallsOf(QStringLiteral("HotelAvailNotifRQ")).isEmpty());
    EXPECT_FALSE(Db.orders->LastChangedLocations().isEmpty());
    // The password never reaches the log.
    EXPECT_FALSE(Log.Text().contains(QStringLiteral("secret")));
}

} // namespace
