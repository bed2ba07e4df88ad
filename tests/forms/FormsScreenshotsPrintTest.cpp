// Pictures of the print windows and the resource-use order dialog: the
// print-mode question, a grid's "more" menu with the templates of its
// table's group, and the resource-use dialog's two tabs (see
// FormsScreenshotsTest.cpp for the folder).
#include "../orders/BookingFixture.h"
#include "../shell/ScreenshotSaver.h"
#include "../shell/ShellFixture.h"
#include "../common/TestFolder.h"

#include "engine/tables/unTemplates.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unItemOrderForm.h"
#include "forms/print/unGridPrint.h"
#include "forms/print/unPrintByTemplate.h"
#include "orders/form/unOrderFormHooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace
{

// Saves pictures of the print-mode question, the template menus and the two tabs of the
// resource-use dialog. The menu tests write empty template files into a temporary folder, make a
// fake database with that folder the active one, and let FillPrintByTemplateMenu build the menu
// from the files. The dialog test opens its window through the registered executor and then
// searches for it among the application's windows. Both kinds change state shared by the whole
// process, the active database or the hooks, and reset it at the end.
class FormsScreenshotsPrint : public ::testing::Test
{
protected:
    void Save(QWidget *AWindow, const QString &AName) { m_saver.SaveShown(AWindow, AName); }
    GlobalFixture m_global;
    ScreenshotSaver m_saver;
};

// Windows that are only looked at: scripts/screenshots.sh takes them, CTest
// does not.
class FormsPrintPictures : public FormsScreenshotsPrint
{
};

// The resource-use dialog opened by its executor, closed at the end.
TItemOrderForm *FppOpenResourceDialog(const TID &AItem, const TDateTimePeriod &APeriod)
{
    TAddFormParams params(ResourceExecutionTable);
    // The call hands back no window here, so the loop below has to find it.
    ResourceExecutionFormExecuteAddEx(params, AItem, APeriod, {});
    // Looks for a visible edit window whose satellite is the resource-use form. Windows that are
    // hidden, such as closed ones still waiting for deletion, are passed over.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TEditForm *>(w); window && window->isVisible())
            if (auto *form = qobject_cast<TItemOrderForm *>(window->SatelliteForm()))
                return form;
    return nullptr;
}

} // namespace

TEST_F(FormsPrintPictures, PrintModeDialog)
{
    TPrintMultiForm1 form(true);
    form.setWindowTitle(QStringLiteral("Печать 12 записей"));
    Save(&form, QStringLiteral("print-mode-dialog"));
}

// Empty template files of the group under the database's folder.
static void FppWriteTemplates(const FakeDataBase &ADb, const char *AGroup,
                              std::initializer_list<const char *> ANames)
{
    for (const char *name : ANames) {
        // For the group FppGroup and the name "Договор.odt" the path ends in
        // Templates/FppGroup/Договор.odt; a name may hold a subfolder of its own.
        const QString path = ADb.Folder + "Templates/" + QString::fromUtf8(AGroup) + u'/' +
                             QString::fromUtf8(name);
        // Creates the missing folders on the way, the group's and a name's own; opening a file for
        // writing would not. It also succeeds if they exist.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
}

TEST_F(FormsScreenshotsPrint, PrintByTemplateMenu)
{
    TestFolder folder;
    FakeDataBase db;
    // The slash is needed, because FppWriteTemplates appends "Templates/" directly to the folder.
    db.Folder = folder.path() + "/";
    SetActiveDataBase(&db);
    FppWriteTemplates(db, "FppGroup",
                      {"Акты/Акт выполненных работ.odt", "Акты/Акт сверки.ods", "Договор.odt",
                       "Счет 2.xlsx", "Счет 10.xlsx"});
    QMenu menu;
    menu.addAction(QStringLiteral("Удалить"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Печать... (Ctrl+P)"));
    menu.addSeparator();
    // Five files give four actions: the two under "Акты" share one submenu, and the other three
    // stand beside it.
    const QList<QAction *> added = FillPrintByTemplateMenu(
        &menu, nullptr, Templates().NeedGroup(QStringLiteral("FppGroup")), true, {});
    // The checks below index the list, so a wrong count has to stop the test here.
    ASSERT_EQ(added.size(), 4);
    EXPECT_EQ(added[0]->text(), QStringLiteral("Акты"));
    menu.popup(QPoint(40, 40));
    Save(&menu, QStringLiteral("print-by-template-menu"));
    // The submenu is popped up at its own place, to the right of the main menu, and saved as a
    // separate picture.
    added[0]->menu()->popup(QPoint(300, 40));
    Save(added[0]->menu(), QStringLiteral("print-by-template-submenu"));
    menu.hide();
    // The fake database is a local object, so the active pointer is cleared before it goes out of
    // scope.
    SetActiveDataBase(nullptr);
}

// Names with "&" show as they are, with no underlined letter.
TEST_F(FormsScreenshotsPrint, PrintByTemplateMenuWithAmpersands)
{
    TestFolder folder;
    FakeDataBase db;
    db.Folder = folder.path() + "/";
    SetActiveDataBase(&db);
    FppWriteTemplates(db, "FppAmpGroup",
                      {"Акты & счета/Акт сверки.odt", "Договор «Иванов & Ко».odt", "Счет &Ко.xlsx"});
    QMenu menu;
    // Here the ampersand does mark a shortcut letter, in contrast to those in the file names.
    menu.addAction(QStringLiteral("&Удалить"));
    menu.addSeparator();
    const QList<QAction *> added = FillPrintByTemplateMenu(
        &menu, nullptr, Templates().NeedGroup(QStringLiteral("FppAmpGroup")), true, {});
    ASSERT_EQ(added.size(), 3);
    // Qt derives iconText from the text by removing shortcut marks and turning a doubled ampersand
    // into one. The name comes back whole only if its ampersand was doubled in the menu text; the
    // extension is gone as well.
    EXPECT_EQ(added[1]->iconText(), QStringLiteral("Договор «Иванов & Ко»"));
    menu.popup(QPoint(40, 40));
    Save(&menu, QStringLiteral("print-by-template-menu-ampersands"));
    menu.hide();
    SetActiveDataBase(nullptr);
}

TEST_F(FormsScreenshotsPrint, ResourceUseOrderDialog)
{
    BookingDataBase db;
    // Registration comes first, since the executor called below depends on the hooks that the end
    // of the test clears.
    RegisterItemOrderForms();
    const TID sauna = db.AddResource(QStringLiteral("Сауна с бассейном"));
    const TID towel = db.AddService(QStringLiteral("Полотенце"));
    // Times are fractions of a day: tomorrow from 10/24 to 13/24 is 10:00 to 13:00, three hours.
    TItemOrderForm *form =
        FppOpenResourceDialog(sauna, {BookingToday + 1 + 10.0 / 24, BookingToday + 1 + 13.0 / 24});
    ASSERT_NE(form, nullptr);
    TEditForm *window = form->EditForm();
    EXPECT_EQ(window->windowTitle().contains(QStringLiteral("Заказ, продолжительность")), true);
    // A period of a few hours is expected to open with the hourly choice already made.
    EXPECT_TRUE(form->PerHourRadio()->isChecked());
    // The service is added through the model, without a click, so the order holds more than the
    // sauna.
    form->Model().AddServices({towel});
    window->resize(720, 480);
    Save(window, QStringLiteral("resource-order-dialog"));
    window->SetActiveTabIndex(1);
    Save(window, QStringLiteral("resource-order-dialog-calculation"));
    window->ForceClose();
    // processEvents does not carry out deferred deletions here, so they are sent explicitly, and
    // repeated because destroying one object can post work for another. The window is thus gone
    // before the database.
    for (int round = 0; round < 3; ++round) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // All three executors are emptied, so later tests do not call forms registered for this one.
    ResourceExecutionFormExecuteAddHook() = {};
    ResourceExecutionFormExecuteEditHook() = {};
    ResourceExecutionFormExecuteAddExHook() = {};
}
