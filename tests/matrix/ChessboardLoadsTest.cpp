// The chessboard's bars over the loads of the tables they are made from, on a
// database reopened from its data files. A table's first load (the orders'
// lines read for the order dialog or a report) changes nothing the bars
// read: the next zoom keeps the same bars and makes only the days it adds.
// A change of a record of such a table after its load makes them all again.
#include "ChessboardTestUtil.h"
#include "TestFolder.h"
#include "../model/TestUserSession.h"

#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableReference.h"

#include <memory>

#include <gtest/gtest.h>

namespace
{

// The database in the folder, with the tables of ATables referenced (loaded)
// while it lives (every table when empty).
struct ClDataBase {
    std::unique_ptr<TTlmDataBase> Db;
    QList<TTlmTable *> Used;
    ClDataBase(const QString &AFolder, const QList<TTlmTable **> &ATables)
    {
        Db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr);
        Db->SetDataBaseID(QStringLiteral("CHESSLOADS"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Db->SetEnabledModules(ChessModules());
        SetActiveDataBase(Db.get());
        if (ATables.isEmpty()) {
            for (int i = 0; i < Db->TableCount(); ++i)
                Use(Db->Tables(i));
        } else {
            for (TTlmTable **table : ATables) {
                Db->CheckTableCreated(table);
                if (*table)
                    Use(*table);
            }
        }
    }
    ~ClDataBase()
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

template <class F> TID ClAdd(TTlmTable *ATable, F &&ASet)
{
    ATable->Append();
    ASet();
    ATable->Post();
    return ATable->Cur();
}

struct ChessboardLoads : ::testing::Test {
    void SetUp() override
    {
        RegisterChessboardTables();
        TDateTimeObject::Instance().SetMachineClock(&ChessClock);
    }
    void TearDown() override { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }

    // Three rooms with an order on each of the days around today, every
    // order with its accommodation line, compacted into data files.
    void MakeFolder()
    {
        {
            ClDataBase base(Folder.path(), {});
            TTlmDataBase *db = base.Db.get();
            db->BeginTransaction(etpNormal);
            TIDs rooms;
            for (int r = 0; r < 3; ++r)
                rooms << ClAdd(Rooms(), [&] {
                    Rooms()->NameField()->SetValue(QString::number(101 + r));
                    Rooms()->Places()->SetValue(2);
                });
            TOrdersTable *o = Orders();
            TOrderLivingTable *l = OrderLiving();
            for (int i = -40; i < 40; ++i) {
                const TID room = rooms[(i + 40) % 3];
                const TID order = ClAdd(o, [&] {
                    o->State()->SetValue(i < 0 ? osDeparted : osReserved);
                    o->DateFrom()->SetValue(ChessToday + i);
                    o->DateTo()->SetValue(ChessToday + i + 2);
                    o->Locations()->SetValue(TIDs{room});
                    o->Places()->SetValue(1);
                });
                ClAdd(l, [&] {
                    l->OrderID()->SetValue(order);
                    l->LocationID()->SetValue(room);
                    l->FromDate()->SetValue(ChessToday + i);
                    l->Count()->SetValue(2);
                    l->Price()->SetValue(TMoney::FromInt(1500));
                });
            }
            db->EndTransaction();
        }
        const bool silent = ApplicationSession()->Silent();
        ApplicationSession()->SetSilent(true);
        EXPECT_TRUE(CompoundFolder(Folder.path(), QStringLiteral("Data"), 0, 0, true, false));
        ApplicationSession()->SetSilent(silent);
    }

    // Marks every bar shown, to tell a kept bar from one made again.
    static void MarkBars(TChessPage &APage)
    {
        for (TOrderLayer *bar : APage.LayersOf<TOrderLayer>())
            bar->SetHintTexts({}, QStringLiteral("kept"));
    }
    // Of the bars shown, how many are marked and how many not.
    static std::pair<int, int> MarkedBars(TChessPage &APage)
    {
        std::pair<int, int> counts;
        for (TOrderLayer *bar : APage.LayersOf<TOrderLayer>())
            ++(bar->Notes() == QStringLiteral("kept") ? counts.first : counts.second);
        return counts;
    }

    TestFolder Folder;
    TestUserSession Session;
};

} // namespace

TEST_F(ChessboardLoads, ALinesTablesFirstLoadKeepsTheBarsAndAChangeAfterItMakesThemAgain)
{
    MakeFolder();
    ASSERT_FALSE(HasFatalFailure());
    ClDataBase base(Folder.path(), {&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable,
                                    &BuildingsTable, &ClientsTable, &OrdersTable});
    TTlmTable *lines = OrderLiving();
    ASSERT_NE(lines, nullptr);
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    TOrderMatrixSubForm *form = page.Page->Form();
    ASSERT_GT(m->Layers()->Count(), 0);
    // The chessboard did not need the lines.
    ASSERT_EQ(lines->RefCount(), 0);
    const int layersFills = m->FillLayersCount();
    const int rangeFills = m->FillRangeCount();

    // The lines loaded, as the order dialog or a report loads them.
    MarkBars(page);
    const int version = lines->TableVersion();
    {
        TTableReference loaded(lines);
        ASSERT_GT(lines->RecordCount(), 0);
    }
    EXPECT_NE(lines->TableVersion(), version) << "the load is announced as ever";
    form->ScaleDown();
    EXPECT_EQ(m->FillLayersCount(), layersFills);
    EXPECT_EQ(m->FillRangeCount(), rangeFills + 1);
    const std::pair<int, int> kept = MarkedBars(page);
    EXPECT_GT(kept.first, 0) << "the bars shown before stay";
    EXPECT_GT(kept.second, 0) << "the days the zoom adds get bars of their own";

    // A line changed after the load: the next zoom makes every bar again.
    TTableReference loaded(lines);
    base.Db->BeginTransaction(etpNormal);
    lines->First();
    lines->Edit();
    static_cast<TOrderLivingTable *>(lines)->Price()->SetValue(TMoney::FromInt(1700));
    lines->Post();
    base.Db->EndTransaction();
    form->ScaleDown();
    EXPECT_EQ(m->FillLayersCount(), layersFills + 1);
    EXPECT_EQ(MarkedBars(page).first, 0);
    EXPECT_GT(MarkedBars(page).second, 0);
}
