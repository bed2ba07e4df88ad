// A reservation the channel manager sends again: unchanged (its delivery
// report was lost) it leaves the desk's work alone and is only reported
// delivered again; changed, it keeps the rooms the desk chose while they are
// free. The cancellations made at the desk wait in the database until the
// service answers them.
#include "TravelLineImportFixture.h"

#include "base/process/cuApplicationSession.h"
#include "engine/tables/unTableLinks.h"

namespace
{

class TravelLineRedeliveryTest : public TravelLineImportTest
{
protected:
    TlReservation One(const char *AFrom = "2024-05-10", const char *ATo = "2024-05-12")
    {
        return Reservation(QStringLiteral("R-1"), {Stay(AFrom, ATo, "3000")},
                           QStringLiteral("3000"));
    }
    TID PaymentFor(const TID &AOrder)
    {
        return Db.AddIn(Db.cashbox, [&] {
            Db.cashbox->Order()->SetValue(AOrder);
            Db.cashbox->Money()->SetValue(TMoney::FromInt(1000));
        });
    }
    TID OrderOfPayment(const TID &APayment)
    {
        TTableReadLock lock(Db.cashbox);
        return Db.cashbox->Locate(APayment) ? Db.cashbox->Order()->Value() : TID();
    }
};

// The desk's change of an order whose report was lost, then the same
// reservation again: nothing of the desk's work is undone.
TEST_F(TravelLineRedeliveryTest, AnUnchangedReservationAgainLeavesTheDesksWorkAlone)
{
    struct Case {
        const char *Name;
        bool Cancel;  // the desk cancels the order
        bool Move;    // the desk takes a payment and moves the guest
    } cases[] = {
        {"cancelled at the desk", true, false},
        {"paid and moved at the desk", false, true},
        {"left as it was", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(ImportLosingTheReport({One()}), 1);
        const TIDs made = Db.OrdersOf(QStringLiteral("R-1"));
        ASSERT_EQ(made.size(), 1);
        const QString key = KeyOf(made[0]);
        TID payment;
        TID moved;
        if (c.Cancel)
            Db.EditIn(Db.orders, made[0], [&] { Db.orders->State()->SetValue(osCancelled); });
        if (c.Move) {
            payment = PaymentFor(made[0]);
            for (const TID &room : Rooms)
                if (!RoomsOf(made[0]).contains(room))
                    moved = room;
            Db.EditIn(Db.orders, made[0], [&] { Db.orders->Locations()->SetValue({moved}); });
        }
        Errors.clear();

        ASSERT_EQ(Import({One()}), 1);
        EXPECT_EQ(Db.OrdersOf(QStringLiteral("R-1")), TIDs({made[0]})) << "the same order";
        EXPECT_EQ(StateOf(made[0]), c.Cancel ? osCancelled : osUnprocessed);
        EXPECT_EQ(Delivered(), QStringList({QStringLiteral("R-1:accepted ") + key}));
        if (c.Move) {
            EXPECT_EQ(RoomsOf(made[0]), TIDs({moved}));
            EXPECT_EQ(OrderOfPayment(payment), made[0]);
        }
        // A cancellation made here reaches the service in the same run.
        const QList<QByteArray> cancels = CallsOf(QStringLiteral("CancelRQ"));
        EXPECT_EQ(cancels.size(), c.Cancel ? 1 : 0);
        EXPECT_TRUE(Db.cancellations->Pending().isEmpty());
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();

        Db.InTransaction([&] {
            Db.orders->DeleteRecords(Db.OrdersOf(QStringLiteral("R-1")));
            return TID();
        });
        Db.cancellations->Forget({QStringLiteral("R-1")});
    }
}

// A deleted order's reservation arriving again unchanged is not made anew:
// the deletion goes to the service as a cancellation.
TEST_F(TravelLineRedeliveryTest, AReservationWhoseOrderTheDeskDeletedIsNotMadeAgain)
{
    ASSERT_EQ(ImportLosingTheReport({One()}), 1);
    const TIDs made = Db.OrdersOf(QStringLiteral("R-1"));
    ASSERT_EQ(made.size(), 1);
    const QString key = KeyOf(made[0]);
    Db.InTransaction([&] {
        Db.orders->DeleteRecords(made);
        return TID();
    });
    ASSERT_EQ(Db.cancellations->Pending(), QStringList({QStringLiteral("R-1")}));
    ASSERT_EQ(Import({One()}), 1);
    EXPECT_TRUE(Db.OrdersOf(QStringLiteral("R-1")).isEmpty());
    EXPECT_EQ(Delivered(), QStringList({QStringLiteral("R-1:accepted ") + key}));
    EXPECT_EQ(CallsOf(QStringLiteral("CancelRQ")).size(), 1);
    EXPECT_TRUE(Db.cancellations->Pending().isEmpty());
}

// A changed reservation keeps the room the desk chose while it is free for
// the new dates; a room taken meanwhile gives way to a free one.
TEST_F(TravelLineRedeliveryTest, AChangedReservationKeepsTheRoomTheDeskChoseWhileItIsFree)
{
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "the desk's room taken for the new dates" : "the desk's room free");
        ASSERT_EQ(Import({One()}), 1);
        const TID old = Db.OrdersOf(QStringLiteral("R-1")).value(0);
        TID chosen;
        for (const TID &room : Rooms)
            if (!RoomsOf(old).contains(room))
                chosen = room;
        Db.EditIn(Db.orders, old, [&] { Db.orders->Locations()->SetValue({chosen}); });
        const TID payment = PaymentFor(old);
        TID other;
        if (taken)
            other = Db.AddOrder({chosen}, EncodeDate(2024, 5, 12), EncodeDate(2024, 5, 14));

        TlReservation longer = One("2024-05-10", "2024-05-13");
        longer.Modified = QStringLiteral("2024-05-01T09:00:00");
        ASSERT_EQ(Import({longer}), 1);
        const TIDs now = Db.OrdersOf(QStringLiteral("R-1"));
        ASSERT_EQ(now.size(), 1);
        EXPECT_NE(now[0], old);
        EXPECT_EQ(Db.ValueOf<TDateTime>(now[0], [&] { return Db.orders->DateTo()->Value(); }),
                  EncodeDate(2024, 5, 13));
        const TIDs rooms = RoomsOf(now[0]);
        ASSERT_EQ(rooms.size(), 1);
        if (taken)
            EXPECT_NE(rooms[0], chosen);
        else
            EXPECT_EQ(rooms[0], chosen);
        EXPECT_EQ(OrderOfPayment(payment), now[0]) << "the payment follows the order";

        Db.InTransaction([&] {
            TIDs all = Db.OrdersOf(QStringLiteral("R-1"));
            if (!other.isEmpty())
                all << other;
            Db.orders->DeleteRecords(all);
            return TID();
        });
        Db.cancellations->Forget(Db.cancellations->Pending());
    }
}

// The cancellations wait in the database: one the service did not get stays
// for the next run, two workstations cancelling the same reservation send it
// once, and an answer of the service (even an error) ends it.
TEST_F(TravelLineRedeliveryTest, CancellationsWaitInTheDataBaseUntilTheServiceAnswers)
{
    ASSERT_EQ(Import({One(), Reservation(QStringLiteral("R-2"),
                                         {Stay("2024-05-20", "2024-05-22", "3000")},
                                         QStringLiteral("3000"))}),
              2);
    const TID first = Db.OrdersOf(QStringLiteral("R-1")).value(0);
    Db.EditIn(Db.orders, first, [&] { Db.orders->State()->SetValue(osCancelled); });
    // Cancelled again after a change of mind: still one row.
    Db.EditIn(Db.orders, first, [&] { Db.orders->State()->SetValue(osReserved); });
    Db.EditIn(Db.orders, first, [&] { Db.orders->State()->SetValue(osCancelled); });
    EXPECT_EQ(Db.cancellations->RecordCount(), 1);
    // The same reservation cancelled on another workstation: its own row.
    Db.InTransaction([&] {
        return AppendPosted(Db.cancellations, [&] {
            Db.cancellations->ReservationID()->SetValue(QStringLiteral("R-1"));
            Db.cancellations->MachineID()->SetValue(QStringLiteral("WS2"));
        });
    });
    Db.EditIn(Db.orders, Db.OrdersOf(QStringLiteral("R-2")).value(0),
              [&] { Db.orders->State()->SetValue(osCancelled); });
    EXPECT_EQ(Db.cancellations->RecordCount(), 3);
    EXPECT_EQ(Db.cancellations->Pending(),
              QStringList({QStringLiteral("R-1"), QStringLiteral("R-2")}));

    // The service is away for R-1 and answers R-2 with an error.
    Service.SetReplies(QJsonArray{
        TLConnectStandIn::Reply(u"HotelReadReservationRQ",
                                {{QStringLiteral("ota_body"), TlReservationsBody({})}}),
        TLConnectStandIn::Reply(u"CancelRQ", {{QStringLiteral("body_contains"), QStringLiteral("R-1")},
                                              {QStringLiteral("close"), true}}),
        TLConnectStandIn::Reply(
            u"CancelRQ", {{QStringLiteral("ota_body"),
                           QStringLiteral("<Errors><Error Type=\"3\" Code=\"95\">Reservation "
                                          "already cancelled</Error></Errors>")}})});
    Service.ClearRequests();
    EXPECT_EQ(Sync.SynchronizeOrders(), 0);
    EXPECT_EQ(CallsOf(QStringLiteral("CancelRQ")).size(), 2) << "one call per reservation";
    EXPECT_EQ(Db.cancellations->Pending(), QStringList({QStringLiteral("R-1")}));
    EXPECT_EQ(Db.cancellations->RecordCount(), 2) << "both rows of R-1 wait";

    Service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
        u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), TlReservationsBody({})}})});
    Service.ClearRequests();
    EXPECT_EQ(Sync.SynchronizeOrders(), 0);
    const QList<QByteArray> cancels = CallsOf(QStringLiteral("CancelRQ"));
    ASSERT_EQ(cancels.size(), 1);
    EXPECT_TRUE(cancels[0].contains("R-1"));
    EXPECT_EQ(Db.cancellations->RecordCount(), 0);
}

} // namespace
