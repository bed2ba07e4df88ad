// The chessboard reads an order's client names by row (the clients' table
// left where it is, only the order's clients read): the names equal what the
// order's looked-up field gives record by record, before and after it kept
// them, and the bars show them after every change of a client or an order.
#include "ChessboardTestUtil.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The names as the field gives them record by record (the old path: the
// clients' table moves to each client).
QString CnOrderNamesByRecord(TOrdersTable *AOrders, const TID &AOrder)
{
    TTableReadLock lock(AOrders);
    if (!AOrders->Locate(AOrder))
        return QStringLiteral("(no order)");
    return AOrders->ClientNames()->Value();
}

struct ChessboardClientNames : ::testing::TestWithParam<int> {
    ChessboardDataBase db;
    QList<TID> rooms;
    QList<TID> clients;
    QList<TID> orders;
    QRandomGenerator random{quint32(GetParam()) * 104729u + 3u};

    QString RandomName()
    {
        static const QString names[] = {
            QStringLiteral("Петров Пётр Петрович"),
            QStringLiteral("Smith John"),
            QStringLiteral("Ёлкина Анна 🙂"),
            QStringLiteral("O'Brien, Patrick"),
            QString(300, QLatin1Char('x')) + QStringLiteral("🙂 long"),
            QStringLiteral("  Иванов  "),
        };
        return names[random.bounded(int(std::size(names)))] + QString::number(random.bounded(50));
    }

    void SetUp() override
    {
        for (int i = 0; i < 6; ++i)
            rooms << db.AddRoom({QString::number(201 + i)});
        for (int i = 0; i < 25; ++i)
            clients << db.AddClient(RandomName());
        for (int i = 0; i < 90; ++i)
            orders << AddOrder(i);
    }

    TIDs RandomClients()
    {
        TIDs ids;
        const int count = random.bounded(4);
        for (int i = 0; i < count; ++i)
            ids << clients[random.bounded(int(clients.size()))];
        // A client no record holds.
        if (random.bounded(15) == 0)
            ids << TID(QStringLiteral("NO-SUCH-CLIENT"));
        return ids;
    }

    TID AddOrder(int AIndex)
    {
        const TDateTime from = ChessToday + random.bounded(-40, 40);
        return db.AddOrder({{rooms[random.bounded(int(rooms.size()))]}, from,
                            from + 1 + random.bounded(6), osLiving, RandomClients(), 0, 0,
                            QStringLiteral("N-%1").arg(AIndex)});
    }

    // Every row read by row equals the field record by record, and reading
    // by row never moves the clients' table.
    void ExpectEqualByRow(const char *AWhen)
    {
        TOrdersTable *o = db.orders;
        TTableReadLock lock(o);
        QStringList byRow;
        const qint32 clientsAt = db.clients->CurrentRecordIndex();
        for (qint32 row = 0; row < o->RecordCount(); ++row) {
            QString text = QStringLiteral("unset");
            ASSERT_TRUE(o->ClientNames()->LookedUpTextAt(row, text)) << AWhen << " row " << row;
            byRow << text;
            EXPECT_EQ(db.clients->CurrentRecordIndex(), clientsAt) << AWhen;
        }
        // Twice: before the field kept its values, and once it has.
        for (int pass = 0; pass < 2; ++pass)
            for (qint32 row = 0; row < o->RecordCount(); ++row) {
                o->SetCurrentRecordIndex(row);
                const QString value = o->ClientNames()->Value();
                EXPECT_EQ(byRow[row], value) << AWhen << " pass " << pass << " row " << row;
                EXPECT_EQ(byRow[row].isNull(), value.isNull()) << AWhen << " row " << row;
                QString kept;
                ASSERT_TRUE(o->ClientNames()->LookedUpTextAt(row, kept));
                EXPECT_EQ(kept, value) << AWhen << " row " << row;
            }
    }

    void RenameClient(const TID &AClient, const QString &AName)
    {
        db.BeginTransaction(etpNormal);
        EditRecord(db.clients, AClient, [&] { db.clients->NameField()->SetValue(AName); });
        db.EndTransaction();
    }
    void DeleteRecord(TTlmTable *ATable, const TID &AID)
    {
        db.BeginTransaction(etpNormal);
        ATable->BeginUpdate();
        ASSERT_TRUE(ATable->Locate(AID));
        ATable->Delete();
        ATable->EndUpdate();
        db.EndTransaction();
    }
    void EditOrder(const TID &AOrder, const std::function<void()> &ASet)
    {
        db.BeginTransaction(etpNormal);
        EditRecord(db.orders, AOrder, ASet);
        db.EndTransaction();
    }
};

// The changes a client's or an order's record may see, in turn, each
// followed by the comparison.
TEST_P(ChessboardClientNames, ByRowEqualsTheFieldRecordByRecord)
{
    ExpectEqualByRow("made");
    for (int round = 0; round < 6; ++round) {
        const TID client = clients[random.bounded(int(clients.size()))];
        const TID order = orders[random.bounded(int(orders.size()))];
        switch (round) {
        case 0:
            RenameClient(client, RandomName());
            break;
        case 1:
            RenameClient(client, QString());
            break;
        case 2:
            DeleteRecord(db.clients, client);
            clients.removeAll(client);
            break;
        case 3:
            EditOrder(order, [&] { db.orders->Clients()->SetValue(RandomClients()); });
            break;
        case 4:
            DeleteRecord(db.orders, order);
            orders.removeAll(order);
            break;
        case 5:
            clients << db.AddClient(RandomName());
            orders << AddOrder(int(orders.size()) + 100);
            break;
        }
        ExpectEqualByRow(("round " + std::to_string(round)).c_str());
    }
}

// The bars after each change and zoom step show the names the field gives.
TEST_P(ChessboardClientNames, BarsShowTheFieldsNamesAfterEachChange)
{
    TChessPage page({1300, 500});
    TOrderMatrixEx *m = page.Matrix();
    TOrderMatrixSubForm *form = page.Page->Form();
    const auto expectBars = [&](const std::string &AWhen) {
        int bars = 0;
        for (TOrderLayer *bar : page.LayersOf<TOrderLayer>()) {
            if (typeid(*bar) != typeid(TOrderLayer) || bar->IsHiddenOrder)
                continue;
            ++bars;
            const QString names = CnOrderNamesByRecord(db.orders, bar->Order());
            EXPECT_EQ(bar->ClientNames, names) << AWhen << " order " << bar->Order().toStdString();
            if (m->ShowOrderClients()) {
                EXPECT_TRUE(bar->Text().endsWith(names)) << AWhen;
            }
        }
        EXPECT_GT(bars, 0) << AWhen;
    };
    expectBars("first fill");
    for (int round = 0; round < 8; ++round) {
        const TID client = clients[random.bounded(int(clients.size()))];
        const TID order = orders[random.bounded(int(orders.size()))];
        switch (round % 4) {
        case 0:
            RenameClient(client, RandomName());
            break;
        case 1:
            // The order moves to other days and another room.
            EditOrder(order, [&] {
                const TDateTime from = ChessToday + random.bounded(-40, 40);
                db.orders->DateFrom()->SetValue(from);
                db.orders->DateTo()->SetValue(from + 2);
                db.orders->Locations()->SetValue({rooms[random.bounded(int(rooms.size()))]});
            });
            break;
        case 2:
            DeleteRecord(db.clients, client);
            clients.removeAll(client);
            break;
        case 3:
            EditOrder(order, [&] { db.orders->Clients()->SetValue(RandomClients()); });
            break;
        }
        // Out and back in: the range fills add the bars of the new days.
        form->ScaleDown();
        expectBars("round " + std::to_string(round) + " out");
        form->ScaleUp();
        expectBars("round " + std::to_string(round) + " in");
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChessboardClientNames, ::testing::Values(1, 2, 3));

} // namespace
