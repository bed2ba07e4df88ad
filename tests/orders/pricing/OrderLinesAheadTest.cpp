// The orders' lines read ahead for the order dialog (ReadOrderLinesAhead), on
// a database reopened from its data files: every order's calculation then
// shows what it shows after a plain load, whether the workers that decode
// the lines are still running or done, after an own edit in between, and for
// orders whose lines lie anywhere in the table among other orders'; a lines
// file that cannot be read leaves the read-ahead silent and the calculation
// fails as it fails without it.
#include "../BookingFixture.h"
#include "../../model/TestUserSession.h"

#include "TestFolder.h"

#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "model/settings/unRoomsTables.h"
#include "orders/pricing/unOrderCalcTable.h"

#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <memory>

#include <gtest/gtest.h>

namespace
{

const QString OlaKey = QStringLiteral("LINESAHEAD");

// The database in the folder; with AUse every table referenced (loaded) while
// it lives, else only those the test uses.
struct OlaDataBase {
    std::unique_ptr<TTlmDataBase> Db;
    QList<TTlmTable *> Used;
    OlaDataBase(const QString &AFolder, bool AUse)
    {
        Db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr);
        Db->SetDataBaseID(OlaKey);
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Db->SetEnabledModules({ModuleResources, ModuleDepot, ModulePromoCodes, ModuleServices,
                               16384, 32768});
        SetActiveDataBase(Db.get());
        if (AUse)
            for (int i = 0; i < Db->TableCount(); ++i)
                Use(Db->Tables(i));
    }
    ~OlaDataBase()
    {
        SetActiveDataBase(nullptr);
        for (TTlmTable *table : Used)
            table->DecRefCount();
        Db.reset();
    }
    void Use(TTlmTable *ATable)
    {
        ATable->IncRefCount();
        Used << ATable;
    }
};

template <class F> TID OlaAdd(TTlmTable *ATable, F &&ASet)
{
    ATable->Append();
    ASet();
    ATable->Post();
    return ATable->Cur();
}

// A folder with 400 orders in three rooms, each with one to three lines
// added in a random order (an order's lines lie apart among the others'),
// compacted into data files; answers the orders.
TIDs OlaMakeFolder(const QString &AFolder)
{
    TIDs orders;
    {
        OlaDataBase base(AFolder, true);
        TTlmDataBase *db = base.Db.get();
        QRandomGenerator random(126);
        TIDs rooms;
        db->BeginTransaction(etpNormal);
        for (int r = 0; r < 3; ++r)
            rooms << OlaAdd(Rooms(), [&] {
                Rooms()->NameField()->SetValue(QString::number(101 + r));
            });
        TOrdersTable *o = Orders();
        for (int i = 0; i < 400; ++i)
            orders << OlaAdd(o, [&] {
                o->State()->SetValue(osReserved);
                o->DateFrom()->SetValue(BookingToday + i);
                o->DateTo()->SetValue(BookingToday + i + 3);
                o->Locations()->SetValue(TIDs{rooms[i % 3]});
            });
        QList<int> lines;
        for (int i = 0; i < 400; ++i)
            for (int n = 0; n <= i % 3; ++n)
                lines << i;
        for (int i = int(lines.size()) - 1; i > 0; --i)
            lines.swapItemsAt(i, int(random.bounded(i + 1)));
        TOrderLivingTable *l = OrderLiving();
        for (int i : lines)
            OlaAdd(l, [&] {
                l->OrderID()->SetValue(orders[i]);
                l->LivingKind()->SetValue(0);
                l->LocationID()->SetValue(rooms[i % 3]);
                l->FromDate()->SetValue(BookingToday + i);
                l->Count()->SetValue(1 + random.bounded(3));
                l->Times()->SetValue(3);
                l->TimeMode()->SetValue(int(random.bounded(3)));
                l->Price()->SetValue(TMoney::FromInt(1000 + 10 * random.bounded(100)));
            });
        db->EndTransaction();
    }
    // Compacted as the batch compaction does, asking nobody.
    const bool silent = ApplicationSession()->Silent();
    ApplicationSession()->SetSilent(true);
    EXPECT_TRUE(CompoundFolder(AFolder, QStringLiteral("Data"), 0, 0, true, false));
    ApplicationSession()->SetSilent(silent);
    return orders;
}

// What the calculation of each order shows.
QStringList OlaCalcs(const TIDs &AOrders)
{
    TOrderCalcTable calc;
    calc.CreateIndependent({});
    QStringList rows;
    for (const TID &order : AOrders) {
        calc.ShowValues(order, {});
        for (calc.First(); !calc.Eof(); calc.Next())
            rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(order, calc.ViewName()->Value(), calc.ExistingLivingID()->Value())
                        .arg(calc.Price()->Value().ToDouble())
                        .arg(calc.Count()->Value())
                        .arg(calc.FromDate()->Value());
    }
    return rows;
}

struct OrderLinesAhead : ::testing::Test {
    void SetUp() override
    {
        BookingDataBase::RegisterTables();
        RegisterRoomsTables();
        InstallOrderPricingProcs();
    }
    TestFolder Folder;
    TestUserSession Session;
};

} // namespace

TEST_F(OrderLinesAhead, TheCalculationsEqualAPlainLoads)
{
    const TIDs orders = OlaMakeFolder(Folder.path());
    ASSERT_FALSE(HasFatalFailure());
    QStringList expected;
    {
        OlaDataBase base(Folder.path(), true);
        expected = OlaCalcs(orders);
    }
    // A row for each line: one to three for each of the 400 orders.
    int lines = 0;
    for (int i = 0; i < 400; ++i)
        lines += 1 + i % 3;
    ASSERT_EQ(expected.size(), lines);
    for (const bool waited : {false, true}) {
        OlaDataBase base(Folder.path(), false);
        base.Use(Orders());
        ASSERT_EQ(OrderLiving()->RefCount(), 0);
        ReadOrderLinesAhead(Orders());
        if (waited)
            QThread::msleep(300);
        EXPECT_EQ(OlaCalcs(orders), expected) << waited;
    }
    // An own line added after the read-ahead shows in its order.
    OlaDataBase base(Folder.path(), false);
    base.Use(Orders());
    ReadOrderLinesAhead(Orders());
    TOrderLivingTable *l = OrderLiving();
    base.Db->BeginTransaction(etpNormal);
    const TID added = OlaAdd(l, [&] {
        l->OrderID()->SetValue(orders[7]);
        l->CustomName()->SetValue(QStringLiteral("Поздний заезд"));
        l->Price()->SetValue(TMoney::FromInt(500));
        l->Count()->SetValue(1);
    });
    base.Db->EndTransaction();
    const QStringList rows = OlaCalcs({orders[7]});
    EXPECT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.filter(added).size() == 1) << rows.join(u'\n').toStdString();
}

TEST_F(OrderLinesAhead, AnUnreadableLinesFileFailsAtTheCalculationAsWithout)
{
    const TIDs orders = OlaMakeFolder(Folder.path());
    ASSERT_FALSE(HasFatalFailure());
    const QString file = Folder.path() + QStringLiteral("/Data/OrderLiving.dax");
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        ASSERT_TRUE(damaged.seek(damaged.size() / 2));
        ASSERT_EQ(damaged.write("damaged in the middle"), 21);
    }
    const auto failure = [&](bool AAhead) {
        OlaDataBase base(Folder.path(), false);
        base.Use(Orders());
        if (AAhead) {
            EXPECT_NO_THROW(ReadOrderLinesAhead(Orders()));
        }
        try {
            OlaCalcs({orders[0]});
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("no failure");
    };
    const QString plain = failure(false);
    EXPECT_NE(plain, QStringLiteral("no failure"));
    EXPECT_EQ(failure(true), plain);
}
