// Pictures of the print dialogs, the about, what's-new, macro list and
// self-check pages and the connection dialog (scripts/screenshots.sh).
#include "../shell/ScreenshotSaver.h"
#include "../shell/ShellFixture.h"
#include "base/process/cuApplicationSession.h"
#include "base/files/cuIniFile.h"
#include "engine/tables/unMacros.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/print/unPrintForm.h"
#include "forms/sheets/unAboutSheetSubForm.h"
#include "forms/sheets/unMacroListSheetSubForm.h"
#include "forms/sheets/unSelfCheckSheetSubForm.h"
#include "forms/setup/unAttachDataBaseForm.h"
#include "shell/dialogs/unClientConnectionPanel.h"
#include "shell/dialogs/unConnectionSettingsForm.h"
#include "shell/unDataBaseAccounts.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace
{

// Renders real dialogs and sheets and hands each one to a screenshot saver under a fixed name. A
// test builds its widget, puts sample state into it and calls Shoot, which shows the widget, lets
// pending events run, saves the picture and hides the widget again. State therefore has to be set
// before Shoot. Nothing here judges how a picture looks. The global fixture supplies the folder
// for the files that the pages and forms are given.
struct PagesPictures : ::testing::Test {
    GlobalFixture global;
    ScreenshotSaver saver;
    void Shoot(QWidget *AWidget, const char *AName, QSize ASize = {})
    {
        // A default QSize is -1 by -1 and so not valid: callers that pass no size keep the
        // widget's own.
        if (ASize.isValid())
            AWidget->resize(ASize);
        AWidget->show();
        // show() leaves layout and painting to the event queue, so the queue is run before the
        // picture is taken.
        QApplication::processEvents();
        saver.Save(AWidget, QString::fromLatin1(AName));
        // Hiding leaves the widget alive, so one form can be changed and shot several times, as
        // the connection tests do.
        AWidget->hide();
    }
};

TEST_F(PagesPictures, PrintDialogs)
{
    TPrintForm print;
    print.setWindowTitle(QStringLiteral("Печать"));
    Shoot(&print, "PrintForm");
    TItemsPrintForm items;
    items.Setup(QStringLiteral("Pictures"), QStringLiteral("Печать"),
                QStringLiteral("Выберите столбцы для печати:"), true, true, false);
    items.Table()->Fill({QStringLiteral("Номер"), QStringLiteral("Клиент"),
                         QStringLiteral("Сумма, руб."), QStringLiteral("Дата заезда")},
                        {1, 2, 3, 4}, {1, 3});
    Shoot(&items, "ItemsPrintForm");
}

TEST_F(PagesPictures, AboutAndWhatsNew)
{
    ApplicationSession()->SetMachineID(QStringLiteral("7F3A2C"));
    TAboutSheetSubForm about;
    about.SetOnlineAccount(QStringLiteral("hotel7"));
    about.SetFormShowing(true);
    Shoot(&about, "AboutSheet", {900, 520});
    SetAboutProgramFolder(global.folder().path());
    QFile file(global.folder().path() + QStringLiteral("/WhatsNew.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("Версия 8.39\n- Проверка безопасности и стабильности.\n"
                              "- Вопросы: support@tellomar.ru\n\nПодробнее: "
                              "https://tellomar.ru/news\nи в справке.\n\nВерсия 8.38\n"
                              "- Печать выбранных столбцов.\n")
                   .toUtf8());
    // QFile buffers its writes; closing puts the whole text on disk before the what's-new page is
    // built.
    file.close();
    TWhatsNewSheetSubForm whatsNew;
    Shoot(&whatsNew, "WhatsNewSheet", {900, 520});
    // The folder is set through a free function and not on the page, so it is reset here rather
    // than left pointing into this fixture's folder.
    SetAboutProgramFolder({});
}

TEST_F(PagesPictures, MacroList)
{
    TMacroListSheetSubForm sheet;
    sheet.Initialize(nullptr);
    sheet.SetFormShowing(true);
    sheet.Grid()->Core().FullExpand();
    Shoot(&sheet, "MacroListSheet", {1000, 600});
    // Shoot only hides the widget; the form's own showing state is ended separately.
    sheet.SetFormShowing(false);
}

TEST_F(PagesPictures, SelfCheck)
{
    // Declared before the page, which holds its address, so that it is destroyed after the page.
    TIniFile ini(global.folder().path() + QStringLiteral("/State.ini"));
    TSelfCheckSheetSubForm page(&ini, true);
    page.Item(sciTime)->SetVerdict(SelfCheckGood());
    page.Item(sciCompound)->SetVerdict(TransactionFilesVerdict(6000));
    Shoot(&page, "SelfCheckSheet", {1100, 900});
}

TEST_F(PagesPictures, ConnectionSettings)
{
    TKeyInfo info;
    info.DataBaseName = QStringLiteral("Гостиница");
    info.Server.Host = rhClient;
    TDataBaseAccounts accounts(global.folder().path() + QStringLiteral("/Accounts.txt"),
                               global.folder().path() + QStringLiteral("/DB"));
    // The form is given the account that the list returned, so the list is declared first and
    // outlives the form.
    TDataBaseAccount *account = accounts.AddUserKey(MakeAccountKey(info), info);
    TConnectionSettingsForm form(account);
    form.ServiceBox()->setCurrentIndex(0);
    form.ETPURL()->setText(QStringLiteral("store.example.ru"));
    form.ETPAccount()->setText(QStringLiteral("hotel"));
    Shoot(&form, "ConnectionSettingsForm");
    // Every kind's panel.
    const char *kinds[] = {"ETP", "FTP", "YandexDisk", "Folder", "HTTP"};
    form.FTPHost()->setText(QStringLiteral("ftp.example.ru"));
    form.FTPAccount()->setText(QStringLiteral("hotel"));
    form.FolderPath()->setText(QStringLiteral("/mnt/office/tellomar"));
    form.ClientPanel()->HTTPLink()->setText(QStringLiteral("https://example.ru/tellomar/"));
    form.ClientPanel()->HTTPDir()->setText(QStringLiteral("hotel1"));
    // The index picks both the service entry and the name, so the names must keep the box's order.
    // Entry 0 was pictured above without a suffix, and the loop adds "-FTP" to "-HTTP".
    for (int i = 1; i < 5; ++i) {
        form.ServiceBox()->setCurrentIndex(i);
        // The temporary string lives until the whole call ends, so its c_str() stays valid inside
        // Shoot.
        Shoot(&form, (std::string("ConnectionSettingsForm-") + kinds[i]).c_str());
    }
}

TEST_F(PagesPictures, AttachDataBase)
{
    TAttachDataBaseForm form;
    Shoot(&form, "AttachDataBaseForm-Local");
    // Each picture builds on the state before it: the own store is chosen first, then its
    // connection panel is switched to entry 1, which the file name calls FTP.
    form.OwnStoreButton()->setChecked(true);
    form.Connection()->FolderPath()->setText(QStringLiteral("/mnt/office/tellomar"));
    Shoot(&form, "AttachDataBaseForm-OwnStore");
    form.Connection()->ServiceBox()->setCurrentIndex(1);
    Shoot(&form, "AttachDataBaseForm-FTP");
}

} // namespace
