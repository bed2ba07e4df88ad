// Pictures of the rooms section on a fresh demo database: the rooms beside
// their categories and buildings, the map page opened from the section tree,
// the room and category dialogs and the add-rooms wizard.
#include "../DemoWindowFixture.h"
#include "ScreenshotSaver.h"
#include "backoffice/rooms/unAddItemsForm.h"
#include "backoffice/rooms/unItemForms.h"
#include "backoffice/rooms/unItemPositionsView.h"
#include "backoffice/sections/unBackOffice.h"
#include "controls/layout/baWizard.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/records/unRecordForms.h"
#include "forms/sheets/unSheetForms.h"
#include "matrix/chessboard/unOrdersView.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

// Opens the rooms section in a main window over the demo database and saves a picture at each
// stop: section, new tab, map page, room and category dialogs, wizard. One window serves the whole
// test, so each step starts from what the step before left open, and dialogs are closed before the
// next one is looked up. Named turns a caption into a record ID, and Settle runs the event loop
// until late filling is done.
class ItemsPictures : public ::testing::Test, public DemoWindowFixture
{
protected:
    ItemsPictures() : DemoWindowFixture(&RegisterOrdersView) {}

    // The grids fill a moment after they show.
    static void Settle()
    {
        // The loop runs for the full 400 ms instead of waiting for a signal; the short sleep keeps
        // it from spinning.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 400) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
    }
    static TID Named(TTlmTable *ATable, const QString &AName)
    {
        TTableReadLock lock(ATable);
        // An unknown name gives an empty ID, not a failure.
        return ATable->Locate1(ATable->NameField(), TVariant(AName)) ? ATable->Cur() : TID();
    }
    ScreenshotSaver Shots;
};

} // namespace

TEST_F(ItemsPictures, Pictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TViewItem *rooms = Window.ViewsContainer()->FindItem(RoomsTable);
    ASSERT_NE(rooms, nullptr);
    ASSERT_NE(Open(rooms->Caption()), nullptr);
    Settle();
    Shots.Save(&Window, QStringLiteral("section-rooms"));
    // The sections sheet of a new tab: the buildings beside the categories.
    Window.NewTab();
    Settle();
    Shots.Save(&Window, QStringLiteral("section-panel-rooms"));

    auto *map = dynamic_cast<TItemPositionsSubForm *>(Open(QStringLiteral("Расположение позиций")));
    Settle();
    ASSERT_NE(map, nullptr);
    // The demo's plan with its ten rooms; one of them chosen.
    EXPECT_GT(map->Map().width(), 1);
    // The count rests on the demo data: placing another demo room on the map changes it.
    EXPECT_EQ(map->State().Items().size(), 10);
    map->State().SelectID(Named(RoomsTable, QStringLiteral("103")));
    // The selection was set on the state directly, past the widget's mouse handling, so the box is
    // asked to repaint before the picture.
    map->Box()->viewport()->update();
    QApplication::processEvents();
    Shots.Save(&Window, QStringLiteral("section-item-positions"));

    TEditFormParams room(RoomsTable, Named(RoomsTable, QStringLiteral("104")));
    ItemFormExecuteEdit(room);
    auto *item = NewestVisibleWindow<TItemForm>();
    ASSERT_NE(item, nullptr);
    // Opens the further price lists, so that the picture shows the whole price grid.
    item->MorePricesClick();
    Settle();
    Shots.Save(item, QStringLiteral("dialog-item"));
    item->SetActiveTabIndex(1);
    Settle();
    Shots.Save(item, QStringLiteral("dialog-item-details"));
    item->ForceClose();

    TEditFormParams type(RoomTypesTable, Named(RoomTypesTable, QStringLiteral("Люкс")));
    ItemTypeFormExecuteEdit(type);
    auto *category = NewestVisibleWindow<TItemTypeForm>();
    ASSERT_NE(category, nullptr);
    category->MorePricesClick();
    QApplication::processEvents();
    Shots.Save(category, QStringLiteral("dialog-item-type"));
    category->ForceClose();

    TAddItemsForm wizard(QStringLiteral("Добавление позиций"), &Window);
    wizard.show();
    // The wizard opens on a page before the names, so one step is needed to reach them.
    wizard.Wizard()->NextButtonClick();
    QApplication::processEvents();
    Shots.Save(&wizard, QStringLiteral("dialog-add-items-names"));
    wizard.Wizard()->NextButtonClick();
    QApplication::processEvents();
    Shots.Save(&wizard, QStringLiteral("dialog-add-items-extra"));
    wizard.close();
}
