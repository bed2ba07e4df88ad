// The history tab of the order dialog's window on a database on disk: an
// undo reloads the tables and then closes the window.
#include "../model/TestUserSession.h"
#include "../orders/MessageBoxRecorder.h"
#include "../engine/TlmTableFixture.h"
#include "OrderFormWindow.h"
#include "TestFolder.h"

#include "engine/services/unLogTable.h"
#include "engine/storage/unTlmDataBase.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unHistorySubForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/records/unTunedFieldsForm.h"

#include <gtest/gtest.h>

// Drives an order window over a database in a temporary folder. Two committed transactions, one
// adding the order and one moving its end date, give the history something to undo. The grid's
// undo command is then run through its click handler, and the test checks that the window is
// destroyed and that the earlier date is back in the table. The steps at the end empty the global
// registrations before the database is destroyed.
TEST(OrderHistoryUndo, TheOrdersWindowClosesAfterAnUndo)
{
    OrderFormDataBase::RegisterTables();
    RegisterLogTable();
    TestFolder folder;
    TestUserSession session;
    MessageBoxRecorder boxes;
    auto db = std::make_unique<TTlmDataBase>(folder.path(), QStringLiteral("Data"), nullptr);
    db->SetDataBaseID(QStringLiteral("ORDHIST"));
    db->SetBackupTransactions(false);
    db->SetBackupDataFiles(false);
    SetActiveDataBase(db.get());
    QList<TTlmTable *> used;
    // Holds a reference on each table for the whole test; the list remembers them so that each is
    // released once at the end.
    for (int i = 0; i < db->TableCount(); ++i) {
        db->Tables(i)->IncRefCount();
        used << db->Tables(i);
    }
    TOrdersTable *orders = Orders();
    ASSERT_NE(orders, nullptr);
    ASSERT_NE(db->TableByName(QStringLiteral("Log")), nullptr);
    db->BeginTransaction(etpNormal);
    const TID order = AddRecord(orders, [&] {
        orders->State()->SetValue(osReserved);
        orders->DateFrom()->SetValue(45292);
        orders->DateTo()->SetValue(45293);
        orders->Key()->SetValue(orders->GenerateNextOrderKey());
        orders->PriceNumber()->SetValue(0);
    });
    db->EndTransaction();
    db->BeginTransaction(etpNormal);
    // The end date goes from 45293 to 45294 in a transaction of its own, so undoing it must leave
    // the order in place with 45293.
    EditRecord(orders, order, [&] { orders->DateTo()->SetValue(45294); });
    db->EndTransaction();
    RegisterRecordForms();
    {
        OrderFormWindow host = OrderFormWindow::Edit(order);
        ASSERT_NE(host.Form, nullptr);
        // A QPointer becomes null when its window is deleted, so it can still be tested after the
        // undo.
        QPointer<TEditForm> window = host.Window();
        ASSERT_NE(window->HistoryTab(), nullptr);
        window->SetActiveTab(window->HistoryTab());
        auto *history = dynamic_cast<THistorySubForm *>(window->HistorySubForm());
        ASSERT_NE(history, nullptr);
        history->FillNow();
        TGridCore &grid = history->GridSubForm()->Core();
        // The enabled state is read only after the history is filled and the commands are updated.
        grid.UpdateCommands();
        ASSERT_TRUE(grid.CommandState(history->UndoCommand()).Enabled);
        grid.Commands()[size_t(history->UndoCommand())].OnClick(history->GridSubForm());
        // Closed at once, without the advice to close it.
        EXPECT_TRUE(!window || !window->isVisible());
        ASSERT_EQ(boxes.Texts.size(), 2);
        EXPECT_TRUE(boxes.Texts.first().startsWith(QStringLiteral("Действительно отменить")));
        // Deferred deletions are sent explicitly, since processEvents alone may leave them
        // waiting; further rounds catch what an earlier one posts.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(host.Form.isNull());
        EXPECT_TRUE(window.isNull());
        ASSERT_TRUE(orders->Locate(order));
        EXPECT_EQ(orders->DateTo()->Value(), 45293);
    }
    EditFormHooks() = {};
    TunedFieldFormProcs() = {};
    GridCommandBodies()[gaFieldList] = {};
    GridCommandBodies()[gaMarksTable] = {};
    TTlmCustomTable::SetUniFormExecutors({}, {});
    // The active database is cleared first and the table references are dropped while the database
    // still exists.
    SetActiveDataBase(nullptr);
    for (TTlmTable *table : used)
        table->DecRefCount();
    db.reset();
}
