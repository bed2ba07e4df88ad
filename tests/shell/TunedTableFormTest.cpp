// User-defined views in the main window: a new view opens in a tab with its
// settings dialog, a second dialog of the same view brings the first one
// forward, and a field deleted while the dialog is open leaves its lists.
#include "../engine/TlmTableFixture.h"
#include "MainFormFixture.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/binds/unRefsSubForm.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/records/unTunedTableForm.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unTunedTables.h"
#include "shell/main/unMainForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Each test starts from a logged-in main window. The fixture base is built before Window and
// destroyed after it, so the window never outlives what the base sets up, and the destructor
// closes Window while the member is still alive.
class TunedTableFormTest : public ::testing::Test, public MainFormFixture
{
protected:
    TunedTableFormTest()
    {
        // Registration comes before the login, so these forms are already known when the window
        // starts opening pages.
        RegisterGridForms();
        RegisterRecordForms();
        RegisterEditForms();
        LogIn(Window, QStringLiteral("Tuned"), {1100, 700});
    }
    ~TunedTableFormTest() override { Window.close(); }
    TMainForm Window;
};

// Returns the first visible dialog among the top-level widgets, or null when there is none. The
// visibility test skips a dialog that is closed but not yet deleted.
TTunedTableForm *TunedTestOpenDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = dynamic_cast<TTunedTableForm *>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

} // namespace

TEST_F(TunedTableFormTest, ANewViewOpensWithItsDialogAndADeletedFieldLeavesItsLists)
{
    // The login may already have opened tabs, so the new one is checked against this count, not
    // against a fixed number.
    const int count = Window.GetSheetCount();
    AddTunedTableBasedOn(ClientsTable, {}, true, false);
    Pump(20);
    ASSERT_EQ(Window.GetSheetCount(), count + 1);
    TFacadeForm *page = Window.ActiveTabForm();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Kind(), fpkTunedTable);
    const TID view = page->TunedTable();
    EXPECT_TRUE(page->Caption().startsWith(QStringLiteral("Новое представление – ")));

    TTunedTableForm *dialog = TunedTestOpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().contains(QStringLiteral("Настройка представления")), true);
    TRefsSubForm *fields = dialog->FieldList()->RefsSubForm();
    TRefsSubForm *filters = dialog->FastFilters()->RefsSubForm();
    ASSERT_GT(fields->Count(), 1);
    // The lines name the fields of the base table.
    for (TRefsSubForm *list : {fields, filters})
        for (int i = 0; i < list->Count(); ++i)
            EXPECT_NE(list->Captions(i), QStringLiteral("(запись не найдена)")) << i;
    // The first line must be the name field of the clients table, with the caption taken from the
    // field itself.
    EXPECT_EQ(fields->Captions(0), ClientsTable->NameField()->Caption());
    // A second opening of the same view brings the same dialog forward.
    ExecuteEditFormOnce(&TunedTableFormExecuteEdit, TEditFormParams(TunedTablesTable, view));
    Pump(20);
    int dialogs = 0;
    // Each visible dialog adds 1 and every other widget adds 0, so a second dialog on the same
    // view would give 2.
    for (QWidget *widget : QApplication::topLevelWidgets())
        dialogs += dynamic_cast<TTunedTableForm *>(widget) && widget->isVisible();
    EXPECT_EQ(dialogs, 1);

    // The field records disappear from the lists as soon as they are deleted.
    const int before = fields->Count();
    // The identifier is taken before the deletion, because afterwards index 0 belongs to another
    // line.
    const TID gone = fields->IDObjects(0)->ID();
    // A field need not be among the fast filters. With 3 filters, 2 must remain if it was there
    // and 3 if it was not.
    const bool wasFilter = filters->IndexByID(gone) >= 0;
    const int filtersBefore = filters->Count();
    // Delete acts on the record that Locate has made current. No events are pumped before the
    // checks below, so both lists must have dropped the line by the time EndUpdate returns.
    TunedFieldsTable->BeginUpdate();
    ASSERT_TRUE(TunedFieldsTable->Locate(gone));
    TunedFieldsTable->Delete();
    TunedFieldsTable->EndUpdate();
    EXPECT_EQ(fields->Count(), before - 1);
    EXPECT_LT(fields->IndexByID(gone), 0);
    EXPECT_EQ(filters->Count(), filtersBefore - (wasFilter ? 1 : 0));
    dialog->ForceClose();
    // Runs the pending deferred deletions of all objects now, rather than leaving them to a later
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TunedTableFormTest, AViewsGridMakesACopyAndOpensItsSettings)
{
    AddTunedTableBasedOn(ClientsTable, {}, true, false);
    Pump(20);
    // The dialog that came with the new view has to go first, or the later lookup could find it
    // instead of the one the grid action opens.
    if (TTunedTableForm *dialog = TunedTestOpenDialog())
        dialog->ForceClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TFacadeForm *page = Window.ActiveTabForm();
    ASSERT_NE(page, nullptr);
    const TID view = page->TunedTable();
    auto *grid = qobject_cast<TGridSubForm *>(page->Form());
    ASSERT_NE(grid, nullptr);
    TGridCore &core = grid->Core();
    for (TGridAction a : {gaEditTuned, gaSaveTunedTable, gaCreateTunedTable}) {
        EXPECT_TRUE(core.Action(a).Visible) << int(a);
        EXPECT_TRUE(core.Action(a).Enabled) << int(a);
    }
    // The settings of the view it shows, its layout saved first.
    core.Model().Columns(0)->Width = 321;
    // The width 321 was set only in the grid's model, so it can reach the stored settings only if
    // this action saves the layout.
    core.ExecuteAction(gaEditTuned);
    Pump(20);
    TTunedTableForm *dialog = TunedTestOpenDialog();
    ASSERT_NE(dialog, nullptr);
    {
        // The block limits the read lock to the lookup, so it is released before the dialog
        // closes. Settings are read from the record that Locate selects.
        TTableReadLock lock(TunedTablesTable);
        ASSERT_TRUE(TunedTablesTable->Locate(view));
        EXPECT_TRUE(static_cast<TTunedTablesTable *>(TunedTablesTable)
                        ->Settings()
                        ->Value()
                        .contains(QStringLiteral("321")));
    }
    dialog->ForceClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A copy of that view in a new tab.
    const int count = Window.GetSheetCount();
    core.ExecuteAction(gaCreateTunedTable);
    Pump(20);
    EXPECT_EQ(Window.GetSheetCount(), count + 1);
    ASSERT_NE(Window.ActiveTabForm(), nullptr);
    EXPECT_EQ(Window.ActiveTabForm()->Kind(), fpkTunedTable);
    // A different identifier shows that the new tab holds a separate view, not a second tab on the
    // same one.
    EXPECT_NE(Window.ActiveTabForm()->TunedTable(), view);
    if (TTunedTableForm *copy = TunedTestOpenDialog())
        copy->ForceClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
