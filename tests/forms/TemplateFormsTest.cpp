// The windows of print templates: the file dialog of the file store (with
// the access tab for templates only), the template picker, and the order's
// QR-code picture as the order forms draw it.
#include "../common/Screenshots.h"
#include "../common/TestFolder.h"
#include "../orders/BusinessFixture.h"
#include "../shell/ShellFixture.h"
#include "OpenWindows.h"
#include "base/files/cuFileUtils.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTemplateFilesTable.h"
#include "engine/tables/unTemplates.h"
#include "forms/documents/unTemplateForms.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unOrderForm.h"
#include "forms/pickers/unGridForm.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Staff with marks and the file-server table of a database folder.
struct TplFormsDataBase {
    // Declared first so that it is destroyed last: db keeps its path.
    TestFolder folder;
    FakeDataBase db;
    PersonsTestTable *persons = nullptr;
    TFileServerFilesTable *server = nullptr;

    TplFormsDataBase()
    {
        RegisterMarksTableClass();
        // The slash at the end is needed because AddFile joins paths by plain addition.
        db.Folder = folder.path() + "/";
        db.Modules = {FileServerModule};
        persons = db.Add<PersonsTestTable>("Persons", "P", etoUseMarksTable);
        persons->IncRefCount();
        server = static_cast<TFileServerFilesTable *>(
            db.CreateTable(&FileServerFilesTable, TableCreatorOf<TFileServerFilesTable>(),
                           etoAllowTune | etoUseMarksTable, "FileServerFiles", "F"));
        // Called after Modules is set, since the table's active state is taken from the modules of
        // the database.
        server->UpdateActiveByModules();
        server->IncRefCount();
        SetActiveDataBase(&db);
    }
    ~TplFormsDataBase()
    {
        // Windows go first, while the tables they show are still there. The references taken in
        // the constructor are dropped only after that.
        FreeRecordWindows();
        SetActiveDataBase(nullptr);
        server->DecRefCount();
        persons->DecRefCount();
        // CreateTable was given the address of this global, so it is reset to keep later tests
        // from using the table of this database.
        FileServerFilesTable = nullptr;
        TTlmCustomTable::SetMarksTableClass(nullptr);
    }
    // A copy would drop the same references a second time in its destructor.
    TplFormsDataBase(const TplFormsDataBase &) = delete;
    TplFormsDataBase &operator=(const TplFormsDataBase &) = delete;

    // Adds a record and an empty file on disk to match it. APath must end with a separator, since
    // the name is appended directly.
    TID AddFile(const QString &APath, const QString &AName)
    {
        const TID id = AddRecord(server, [&] {
            server->Path->SetValue(APath);
            server->RealName->SetValue(AName);
        });
        // The record keeps the backslashes, while the disk path needs slashes: "Templates\Order\"
        // becomes "Templates/Order/" under the database folder.
        QString local = APath;
        local.replace('\\', '/');
        QDir().mkpath(db.Folder + local);
        QFile file(db.Folder + local + AName);
        // Opening for writing creates the file. EXPECT is used because ASSERT works only in
        // functions that return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return id;
    }
};

class TemplateForms : public ::testing::Test
{
protected:
    GlobalFixture global;
    TestFolder shots;
    void Save(QWidget *AWindow, const QString &AName)
    {
        SaveScreenshot(AWindow, AName, shots.path());
    }

    // Opens the file's dialog and hands it to ACheck.
    void WithFileForm(TplFormsDataBase &D, const TID &AID,
                      const std::function<void(TFileForm *)> &ACheck)
    {
        TEditFormParams params(D.server, AID);
        FileFormExecuteEdit(params);
        // The dialog is not handed back by the call above, so it is found as the newest visible
        // window of its type.
        auto *form = NewestVisibleWindow<TFileForm>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle().left(4), "Файл");
        ACheck(form);
        // Reached even when an ASSERT inside ACheck fails, since that leaves only ACheck itself.
        // The next call therefore finds no old dialog.
        delete form;
    }
};

TEST_F(TemplateForms, TemplatePathsAreThoseUnderTemplates)
{
    // A template path needs "Templates" in this exact case and a folder below it. Either kind of
    // slash will do.
    const struct {
        const char *Path;
        bool Template;
    } cases[] = {
        {"Templates\\Order\\", true},
        {"Templates/Order/", true},
        {"Templates\\", false},
        {"templates\\Order\\", false},
        {"TEMPLATES\\", false},
        {"OrdersFiles\\", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileFormIsTemplatePath(c.Path), c.Template) << c.Path;
}

TEST_F(TemplateForms, OnlyATemplatesFileDialogHasThePrintAccessTab)
{
    TplFormsDataBase d;
    const TID tpl = d.AddFile("Templates\\Order\\", "R1-Заказ.odt");
    const TID attached = d.AddFile("OrdersFiles\\", "R2-Договор.pdf");
    WithFileForm(d, tpl, [](TFileForm *AForm) {
        EXPECT_TRUE(AForm->IsTemplate());
        ASSERT_NE(AForm->AccessTab(), nullptr);
        EXPECT_EQ(AForm->GetTabCaption(AForm->AccessTab()), "Доступ при печати");
    });
    WithFileForm(d, attached, [](TFileForm *AForm) {
        EXPECT_FALSE(AForm->IsTemplate());
        EXPECT_EQ(AForm->AccessTab(), nullptr);
        // The captions are searched as well, so a tab that is present but not returned by
        // AccessTab would be noticed.
        for (int i = 0; i < AForm->TabCount(); ++i)
            EXPECT_NE(AForm->GetTabCaption(AForm->Tabs(i)), "Доступ при печати");
    });
    TAddFormParams add(d.server);
    // Adding a file record through this dialog is refused: the call returns false and no window
    // opens.
    EXPECT_FALSE(FileFormExecuteAdd(add));
    EXPECT_EQ(NewestVisibleWindow<TFileForm>(), nullptr);
}

TEST_F(TemplateForms, ThePickerOffersSeveralTemplatesAndGivesThePickedFile)
{
    TplFormsDataBase d;
    RegisterDocumentForms();
    // The group name is also the name of the folder under Templates, where the two files are added
    // next.
    TTemplateGroup *group = Templates().NeedGroup("TplFormsOrder");
    d.AddFile("Templates\\TplFormsOrder\\", "R1-Счет.odt");
    d.AddFile("Templates\\TplFormsOrder\\", "R2-Договор.odt");
    QString caption;
    int rows = 0;
    // AskUserTemplateFile blocks in the picker's own event loop, so the answer is queued
    // beforehand. The timer fires inside that loop, when the picker is the active modal window.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        caption = form->windowTitle();
        TGridCore &core = form->GridSubForm()->Core();
        rows = core.Model().rowCount();
        auto *table = static_cast<TTemplateFilesTable *>(core.Table());
        TID pick;
        // The record is looked up by file name, so the test does not depend on the order of rows
        // in the grid.
        for (table->First(); !table->Eof(); table->Next())
            if (table->NameField()->Value() == "R1-Счет.odt")
                pick = table->Cur();
        core.SetSelectedIDs({pick});
        // Accepts the selected row and ends the modal loop, which lets AskUserTemplateFile return.
        form->OKButton()->click();
    });
    QString file;
    ASSERT_TRUE(group->AskUserTemplateFile({}, file));
    EXPECT_EQ(caption, "Выберите шаблон");
    EXPECT_EQ(rows, 2);
    // The path comes back whole and with slashes, although the record was stored with backslashes.
    EXPECT_EQ(file, d.db.Folder + "Templates/TplFormsOrder/R1-Счет.odt");
}

TEST_F(TemplateForms, Screenshots)
{
    TplFormsDataBase d;
    RegisterDocumentForms();
    d.AddFile("Templates\\TplShotsOrder\\", "R1-Счет на оплату.docx");
    d.AddFile("Templates\\TplShotsOrder\\", "R2-Договор аренды.odt");
    d.AddFile("Templates\\TplShotsOrder\\", "R3-Акт выполненных работ.xlsx");
    const TID tpl = d.AddFile("Templates\\TplShotsOrder\\", "R4-Подтверждение брони.doc");
    // Queued before the picker opens, as it blocks the test. Closing the form ends it without a
    // choice, and the result is not used here.
    QTimer::singleShot(0, [&] {
        QWidget *form = QApplication::activeModalWidget();
        ASSERT_NE(form, nullptr);
        SaveScreenshot(form, "template-picker", shots.path());
        form->close();
    });
    QString file;
    Templates().NeedGroup("TplShotsOrder")->AskUserTemplateFile({}, file);
    WithFileForm(d, tpl, [&](TFileForm *AForm) {
        Save(AForm, "template-file-dialog");
        // The tab is switched between the two pictures, so the second one shows the access page.
        AForm->SetActiveTab(AForm->AccessTab());
        Save(AForm, "template-file-dialog-access");
    });
}

TEST(OrderQRCodeMacro, ListedWhenDefiningAbsentInPlainValuesAndDecodesToTheOrder)
{
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    // The picture is read by a separate program, and the test fails rather than being skipped when
    // that program is not installed.
    ASSERT_FALSE(zbarimg.isEmpty()) << "zbarimg (zbar-tools) is missing: scripts/install-deps.sh";
    BusinessDataBase db;
    RegisterOrderForms();
    const TID order = db.AddOrder({});
    // CurrentFillMacros works on the current record, so the table must stand on the order first.
    ASSERT_TRUE(db.orders->Locate(order));
    // When macros are being defined the code is listed with its description and a picture object.
    // The plain-values set below leaves it out.
    TMacros define(mtDefine, mfmDefine);
    db.orders->CurrentFillMacros(&define);
    TMacro *listed = define.Find("ORDERQRCODE");
    ASSERT_NE(listed, nullptr);
    EXPECT_NE(dynamic_cast<TMacroPictureValueObject *>(listed->ValueObject()), nullptr);
    EXPECT_TRUE(listed->Description().endsWith(
        "QR-код для быстрого поиска заказа в мобильном приложении Tellomar"));
    TMacros plain(mtGeneral, mfmPlainValues);
    db.orders->CurrentFillMacros(&plain);
    EXPECT_EQ(plain.Find("ORDERQRCODE"), nullptr);

    TMacros all(mtHTML, mfmAll);
    db.orders->CurrentFillMacros(&all);
    // The value of the macro is the path of a picture file, which is what the reader program
    // needs.
    const QString image = all.Find("ORDERQRCODE")->Value();
    ASSERT_TRUE(QFile::exists(image));
    EXPECT_TRUE(image.endsWith(".jpg"));
    QProcess zbar;
    // With --raw the program prints only the decoded data, without the kind of code before it, and
    // -q silences its summary.
    zbar.start(zbarimg, {"--raw", "-q", image});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    QString decoded = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    // A byte order mark in the output is not white space and survives trimmed(), so it is removed
    // separately before the comparison.
    decoded.remove(QChar(0xFEFF));
    EXPECT_EQ(decoded, "Tellomar:Test:" + order);
    // In HTML the picture is embedded as base64 data, so the page does not depend on the temporary
    // file.
    EXPECT_TRUE(
        all.ReplaceMacrosInHTML("{ORDERQRCODE}").startsWith("<img src=\"data:image/jpeg;base64,"));
    // Comes last because the decoding above still reads the picture file.
    DeleteTemporaryFiles();
}

} // namespace
