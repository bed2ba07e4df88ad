// The import wizard's window: its pages' steps, the sample link, and the
// message when no office suite converts a spreadsheet (the conversion itself
// is tested with the office suite in tests/documents).
#include "../engine/TlmTableFixture.h"
#include "../shell/ShellFixture.h"
#include "base/process/cuExceptions.h"
#include "controls/layout/baWizard.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "documents/office/unOfficeConnection.h"
#include "documents/unCSVTableLoader.h"
#include "forms/pickers/unImportForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Clicks through TImportForm as a user would, with the file dialogs replaced by functions that
// return a path at once. Next takes the file's text to the content page, a second Next parses it
// into temp and shows the records page, and Done copies temp into dest. The form works on the
// tables through params, so the fixture owns both tables and each test's form is destroyed before
// TearDown.
struct ImpFormTestFixture : ::testing::Test {
    GlobalFixture global;
    FakeDataBase db;
    ClientsTestTable *dest =
        db.Add<ClientsTestTable>(QStringLiteral("Clients"), QStringLiteral("C"));
    // Declared before params, which later holds a pointer to it, and destroyed after it.
    ClientsTestTable temp;
    TImportFormParams params = TImportFormParams::Create(dest);
    QTemporaryDir dir;

    void SetUp() override
    {
        dest->SetTableCaption(QStringLiteral("Клиенты"));
        dest->IncRefCount();
        temp.CreateIndependent({});
        params.TempTable = &temp;
    }
    void TearDown() override
    {
        // The dialog functions capture locals of the test by reference, so they must not outlive
        // it.
        SetImportFileDialogs({}, {});
        dest->DecRefCount();
    }
    // The QFile is closed when the method returns, so the bytes are on disk before the caller uses
    // the path. The file itself lives as long as dir.
    QString Write(const QString &AName, const QByteArray &ABytes)
    {
        const QString name = dir.filePath(AName);
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
        return name;
    }
};

} // namespace

TEST_F(ImpFormTestFixture, PagesReadTheFileParseItAndAddTheRecords)
{
    const QString csv = Write(QStringLiteral("clients.csv"),
                              QStringLiteral("Наименование;Телефон;День рождения\r\n"
                                             "Иванов;+7 900;01.02.1980\r\nПетров;;нет\r\n")
                                  .toUtf8());
    // The first function stands in for the open dialog, the second for the save dialog; a test
    // fills just the one it needs.
    SetImportFileDialogs([&](QWidget *) { return csv; }, {});
    TImportForm form(params);
    form.show();
    EXPECT_TRUE(form.DescriptionLabel()->text().contains(QStringLiteral("в таблице Клиенты.")));
    EXPECT_EQ(form.Wizard()->ActivePage(), form.FirstPage());
    form.Wizard()->NextButtonClick();
    EXPECT_EQ(form.Wizard()->ActivePage(), form.FileContentPage());
    EXPECT_TRUE(form.FileMemo()->toPlainText().startsWith(QStringLiteral("Наименование;")));
    form.Wizard()->NextButtonClick();
    EXPECT_EQ(form.Wizard()->ActivePage(), form.RecordsPage());
    EXPECT_EQ(temp.RecordCount(), 2);
    EXPECT_FALSE(form.RemarksPanel()->isHidden());
    EXPECT_TRUE(form.RemarksMemo()->toPlainText().startsWith(QStringLiteral("Строка 3: ")));
    EXPECT_TRUE(form.Wizard()->DoneButton()->isEnabled());
    // Nothing is written to dest by the pages themselves; the records are added at this click.
    form.Wizard()->DoneButtonClick();
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(form.AddedRecords().size(), 2);
    EXPECT_EQ(dest->RecordCount(), 2);
}

// An empty path means the user cancelled. The step then ends with EAbort, which leaves the wizard
// on its page and carries no message to show.
TEST_F(ImpFormTestFixture, CancelledFileDialogStaysOnTheFirstPage)
{
    SetImportFileDialogs([](QWidget *) { return QString(); }, {});
    TImportForm form(params);
    form.show();
    EXPECT_THROW(form.Wizard()->NextButtonClick(), EAbort);
    EXPECT_EQ(form.Wizard()->ActivePage(), form.FirstPage());
}

TEST_F(ImpFormTestFixture, SampleLinkWritesTheSampleFile)
{
    QString offered;
    const QString target = dir.filePath(QStringLiteral("sample.csv"));
    // The dialog gets the suggested name without an extension, and the sample goes to whatever
    // path it returns, here sample.csv.
    SetImportFileDialogs({}, [&](QWidget *, const QString &AName) {
        offered = AName;
        return target;
    });
    TImportForm form(params);
    form.SaveExample();
    EXPECT_EQ(offered, QStringLiteral("Импорт Клиенты"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("Наименование 1;")));
}

TEST_F(ImpFormTestFixture, FailedConversionNamesTheOfficeSuites)
{
    // No suite answers on this pipe and none can be started.
    const QString pipe = OfficePipeName();
    const QString program = OfficeProgram();
    // The process id keeps the pipe name from matching one used by another test process running at
    // the same time.
    SetOfficePipeName(QStringLiteral("tellomar_none_%1").arg(QCoreApplication::applicationPid()));
    SetOfficeProgram(QStringLiteral("/nonexistent/soffice"));
    const QString book = Write(QStringLiteral("book.xlsx"), "not a workbook");
    try {
        LoadImportFileContent(book);
        ADD_FAILURE() << "no conversion";
    } catch (const EAbort &) {
        // A silent abort would leave the user without a reason, so the test insists on an
        // exception with the full text.
        ADD_FAILURE() << "silent abort";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), TCSVTableLoader::ConversionErrorText());
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Microsoft Excel, OpenOffice или LibreOffice ")));
    }
    // Both settings are global. The try block handles the expected exceptions, so these lines run
    // and later tests get the real suite back.
    SetOfficePipeName(pipe);
    SetOfficeProgram(program);
}

TEST_F(ImpFormTestFixture, RecordsPageShowsTheRecordsInAGrid)
{
    // With this procedure set the lines come from memory, so the first Next needs no file dialog.
    params.GetFileContentProc = [](QStringList &ALines) {
        ALines = {QStringLiteral("Наименование;Телефон"), QStringLiteral("Иванов;1"),
                  QStringLiteral("Петров;2")};
    };
    TImportForm form(params);
    form.show();
    form.Wizard()->NextButtonClick();
    form.Wizard()->NextButtonClick();
    ASSERT_EQ(form.Wizard()->ActivePage(), form.RecordsPage());
    TGridSubForm *grid = form.GridSubForm();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isVisibleTo(&form));
    EXPECT_TRUE(grid->Core().FormShowing());
    // The grid shows temp itself and not a copy, which is why deleting from temp further down
    // empties it.
    EXPECT_EQ(grid->Core().Table(), &temp);
    EXPECT_EQ(grid->TreeList()->model()->rowCount(), 2);
    // The first record is the current one; no search box in the wizard.
    EXPECT_EQ(grid->TreeList()->currentIndex().row(), 0);
    EXPECT_TRUE(grid->SearchBox()->isHidden());
    EXPECT_TRUE(form.Wizard()->DoneButton()->isEnabled());

    // Emptying the records the grid shows disables Finish.
    TIDs all;
    // The ids are collected first and deleted afterwards, so the table does not change while it is
    // being walked.
    temp.ForEachRead([&] { all << temp.Cur(); }, {});
    temp.BeginUpdate();
    temp.DeleteRecords(all);
    temp.EndUpdate(true);
    // Lets pending events run, so that the grid and the button have caught up with the change
    // before they are checked.
    QApplication::processEvents();
    EXPECT_EQ(grid->TreeList()->model()->rowCount(), 0);
    EXPECT_FALSE(form.Wizard()->DoneButton()->isEnabled());
}
