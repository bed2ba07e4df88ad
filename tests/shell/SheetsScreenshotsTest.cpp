// Screenshots of the start-page sheets and the administration dialogs: the
// sections sheet of a new tab, the search result, the settings dialog of a
// view, every page of the database settings, the file cells dialog and the
// Yandex authorisation. Saved by ScreenshotSaver (scripts/screenshots.sh runs
// them under Xvfb at scale 1 and 2).
#include "../engine/TlmTableFixture.h"
#include "MainFormFixture.h"
#include "ScreenshotSaver.h"
#include "controls/layout/baWrappedForm.h"
#include "controls/widgets/baShellUtils.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableReference.h"
#include "forms/edit/unEditForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/records/unTunedTableForm.h"
#include "forms/setup/unAttachDataBaseForm.h"
#include "forms/setup/unFileCellsMetaForm.h"
#include "forms/setup/unGenForm.h"
#include "forms/sheets/unSheetForms.h"
#include "forms/sheets/unViewsSheetSubForm.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedTableCopy.h"
#include "model/settings/unTunedTables.h"
#include "shell/dialogs/unYandexAuthForm.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"
#include "orders/tables/unOrdersTable.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Sections of the business views to come, in three columns.
class ScreenshotSheetsView : public TView
{
public:
    // Works as a switch for CreateNodes. The view remains registered after the tests, and with the
    // flag off it adds no sections to other windows.
    static bool &Enabled()
    {
        static bool enabled = false;
        return enabled;
    }
    void CreateNodes() override
    {
        if (!Enabled())
            return;
        TViewCell *orders = Container()->Columns(0)->AddCell();
        orders->Add(OrdersTable);
        TViewCell *rooms = Container()->Columns(1)->AddCell();
        rooms->Add(RoomsTable);
        TViewItem *types = rooms->Add(RoomTypesTable);
        // The room types are tied to the rooms as their sibling, so the rooms must already be item
        // 0 of this cell.
        types->SetSiblingTo(rooms->Items(0));
        TViewCell *clients = Container()->Columns(2)->AddCell();
        clients->Add(ClientsTable);
        TViewItem *off = clients->Add([](bool, bool) {}, QStringLiteral("Собственные организации"),
                                      -1, true);
        // This section depends on a module and stands for the switched-off ones in the picture.
        // The first test brings it up with ShowInactive.
        off->ModuleDepending().NeedModule(40);
    }
};

// Opens a logged-in main window with the sections above and a few clients, ready to be
// photographed. The tests bring a sheet or dialog into the wanted state, let its events run with
// Pump and then pass it to Saver. The pauses matter: a picture taken without one could show a
// window that has not finished its layout.
class SheetsScreenshots : public ::testing::Test, public MainFormFixture
{
protected:
    SheetsScreenshots()
    {
        RegisterGridForms();
        RegisterRecordForms();
        RegisterEditForms();
        RegisterSetupForms();
        RegisterSheetForms();
        RegisterView(13, ViewClassOf<ScreenshotSheetsView>());
        // The flag has to be on before LogIn, or the view would stay empty.
        ScreenshotSheetsView::Enabled() = true;
        LogIn(Window, QStringLiteral("Прибой"), {1280, 800});
        TTableReference reference(ClientsTable);
        // All four names contain "иван" at different places, so the search in the first test has
        // several clients to show.
        for (const char *name : {"Иванов Петр Сергеевич", "Иванова Мария Олеговна",
                                 "ООО «Иван-чай»", "Петров Иван Андреевич"})
            AddRecord(ClientsTable,
                      [&] { ClientsTable->NameField()->SetValue(QString::fromUtf8(name)); });
    }
    ~SheetsScreenshots() override
    {
        // The window is closed before the sections are switched off for later tests.
        Window.close();
        ScreenshotSheetsView::Enabled() = false;
    }
    TMainForm Window;
    ScreenshotSaver Saver;
};

// Windows that are only looked at: scripts/screenshots.sh takes them, CTest
// does not.
class SheetsPictures : public SheetsScreenshots
{
};

} // namespace

TEST_F(SheetsScreenshots, SectionsSheetSearchResultAndViewDialog)
{
    // The two views are created before the tab is opened, so the sheet lists them from the start.
    for (const char *name : {"Должники", "Постоянные гости"}) {
        const TID view = AddTunedTableRecords(ClientsTable, {});
        EditRecord(TunedTablesTable, view, [&] {
            TunedTablesTable->NameField()->SetValue(QString::fromUtf8(name));
        });
    }
    Window.NewTab();
    Pump(50);
    auto *sheet = dynamic_cast<TViewsSheetSubForm *>(Window.ActiveTabForm()->Form());
    ASSERT_NE(sheet, nullptr);
    // Shows the switched-off section as well, so that the picture has both kinds. The longer pause
    // lets the sheet lay itself out again.
    sheet->ShowInactive();
    Pump(150);
    EXPECT_EQ(sheet->TunedButtons().size(), 2);
    Saver.Save(&Window, QStringLiteral("sections-sheet"));

    Window.ActiveSheet()->NavigateSearchResult(QStringLiteral("иван"));
    Pump(50);
    Saver.Save(&Window, QStringLiteral("search-result"));

    // The call opens the dialog without handing it back, so it is looked for among the visible
    // top-level windows.
    AddTunedTableBasedOn(ClientsTable, {}, true, false);
    Pump(50);
    TTunedTableForm *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = dynamic_cast<TTunedTableForm *>(widget); form && form->isVisible())
            dialog = form;
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < dialog->TabCount(); ++i) {
        // Each tab gets time to lay itself out before its picture is taken.
        dialog->SetActiveTabIndex(i);
        Pump(30);
        Saver.Save(dialog, QStringLiteral("view-dialog-%1").arg(i + 1));
    }
    dialog->ForceClose();
    // Carries out the pending deferred deletions at once, so that a closed dialog waiting for
    // deletion does not linger into the next steps.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SheetsPictures, DataBaseSettingsPagesFileCellsAndYandexDialogs)
{
    TIntegerDynArray modules = Window.DataBase()->EnabledModules();
    // The modules are added to those already enabled, since the setter takes the whole list. This
    // happens before the settings form is built.
    modules << 1 << 21 << 26 << 40 << 41 << 16384;
    Window.DataBase()->SetEnabledModules(modules);
    // The file stores show their rows: FTP for attached files, Yandex.Disk
    // for the templates.
    EditRecord(GenTable, GenRecordID, [&] {
        Gen()->AttachedFilesOptions().Storage.ExternalServerActive->SetValue(true);
        Gen()->AttachedFilesOptions().Storage.FTP.Password->SetValue(QStringLiteral("secret"));
        Gen()->TemplateFilesOptions().Storage.ExternalServerActive->SetValue(true);
        Gen()->TemplateFilesOptions().Storage.Service->SetValue(3);
    });
    auto *form = new TGenForm();
    // The pages are built from the settings record first, and only then is the edit form inside
    // opened on that record.
    form->Build(Gen());
    form->EditForm()->ExecuteEdit(TEditFormParams(GenTable, GenRecordID),
                                  QStringLiteral("Администрирование базы данных"));
    Pump(50);
    TEditForm *window = form->EditForm();
    for (int i = 0; i < window->TabCount(); ++i) {
        window->SetActiveTabIndex(i);
        Pump(30);
        // Page numbers are padded to two digits, 01 to 09 and then 10, so the files sort in page
        // order.
        Saver.Save(window, QStringLiteral("settings-page-%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    }
    window->ForceClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TTlmFileCellsMeta cells;
    // Only the first two cells are filled; the others keep their default state and are pictured
    // that way.
    cells.Items[0] = {true, QStringLiteral("Паспорт"), 2};
    cells.Items[1] = {true, QStringLiteral("Договор"), 1};
    TFileCellsMetaForm files(QStringLiteral("Рекомендуемые файлы в заказах"), cells);
    files.Form()->show();
    Pump(30);
    Saver.Save(files.Form(), QStringLiteral("file-cells-dialog"));
    files.Form()->hide();

    // Replaces the system call before the dialog exists, so that the test cannot open a browser.
    // In the Windows convention for this call a result above 32 means success, and 42 is such a
    // value.
    SetShellExecute([](const QString &, const QString &, const QString &) { return 42; });
    TYandexAuthForm yandex;
    yandex.show();
    Pump(30);
    Saver.Save(&yandex, QStringLiteral("yandex-auth-dialog"));
    yandex.hide();
    // An empty function takes the replacement away again, so it does not reach the tests that
    // follow.
    SetShellExecute({});
}
