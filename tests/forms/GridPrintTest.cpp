// The grid's printing without the office suite: the header captions, the
// page and title rules, the cells by the currency mode, the offered and
// preselected columns, the question before an empty print, the template
// menu, the mode dialog and the print by template through a writer of a
// text buffer.
#include "../common/TestFolder.h"
#include "../engine/TlmTableFixture.h"
#include "../shell/ShellFixture.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuSystemUtils.h"
#include "documents/unOfficeWriter.h"
#include "engine/tables/unTemplates.h"
#include "forms/grid/unGridCore.h"
#include "forms/print/unGridPrint.h"
#include "forms/print/unPrintByTemplate.h"
#include "forms/print/unPrintForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Grid printing is tested here without an office program, from small rules on captions and cells
// up to a whole print by template. The fixture makes a fake database active, answers message boxes
// from a preset value and has text writers created in place of office ones. A template is a file
// holding one macro; the writer loads it as text, the printing code replaces the macro, and the
// writer's destructor adds the result to the fixture's list, which the tests compare. Records are
// usually added before the grid is shown, and an answer to a modal dialog has to be queued before
// the call that opens it.
class GpRowsTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmStringField *Code = nullptr;
    TTlmCurrencyField *Amount = nullptr;
    TTlmMemoField *Notes = nullptr;
    TTlmStringField *Secret = nullptr;
    TTlmStringField *Tech = nullptr;

protected:
    void CreateFields() override
    {
        Name = AddNameField();
        Code = AddStringField(QStringLiteral("Code"), QStringLiteral("Код"));
        // The foPrintTotal option makes this the field that the column choice reports for totals.
        Amount = AddCurrencyField(QStringLiteral("Amount"), QStringLiteral("Сумма"), {foPrintTotal});
        Notes = AddMemoField(QStringLiteral("Notes"), QStringLiteral("Примечание"));
        // This field and the next carry the two options, hidden and low-level, that keep a field
        // out of the offered columns.
        Secret = AddStringField(QStringLiteral("Secret"), QStringLiteral("Скрытое"), {foHidden});
        Tech = AddStringField(QStringLiteral("Tech"), QStringLiteral("Служебное"), {foLowLevel});
    }
};

class GpUI : public TSystemUIHandler
{
public:
    QStringList Texts;
    // The answer is "no" unless a test sets another, so an unexpected question does not lead on to
    // printing.
    int Answer = IDNO;
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &AText, const QString &, int) override
    {
        Texts << AText;
        return Answer;
    }
};

// A document that is a text: the template's; when it goes it tells what it
// became and whether its set held the rows of the selected records.
class GpTextWriter : public TOfficeWriter
{
public:
    QString Text;
    // The fixture's list, which outlives the writer; while it is null the destructor reports
    // nothing.
    QStringList *Done = nullptr;
    // The text is complete only when the writer goes, so it is reported here. The base part still
    // exists at this point, which keeps Macros() usable. The "+RECORDS" ending shows that the
    // macro set had the records' rows, which this writer does not put into its text.
    ~GpTextWriter() override
    {
        if (Done)
            *Done << Text + (Macros()->Find("RECORDS") ? "+RECORDS" : "");
    }
    QStringList MacroNames;
    // A plain substring search: the text must come as it stands in the template, braces included.
    bool MacroExists(const QString &AText) override { return Text.contains(AText); }
    TMacrosTarget Target() override { return mtWord; }
    void ReplacePicture(const QString &, const QString &) override {}
    // Notes the macro's name and leaves the text alone, so rows never show up in the expected
    // results.
    void FillRows(TMacro *AMacro, TMacroRows *, const QStringList &) override
    {
        MacroNames << AMacro->Name();
    }
    // Replaces every occurrence, so "{NAME}" turns into the record's name wherever it stands.
    void ReplaceText(const QString &AMacroText, const QString &AValue) override
    {
        MacroNames << AMacroText;
        Text.replace(AMacroText, AValue);
    }
    // Gets the bare name and adds the braces itself, unlike MacroExists. There is no cursor to
    // move, so it just tells whether the macro is there.
    bool GoToMacro(const QString &AName, TOfficeWriterTextFormatting *) override
    {
        return Text.contains("{" + AName + "}");
    }
};

struct GridPrintFixture : ::testing::Test {
    GlobalFixture global;
    TestFolder folder;
    FakeDataBase db;
    GpRowsTable *rows = nullptr;
    GpUI ui;
    // Declared after the database and so destroyed before it, since members go in reverse order.
    TGridCore grid;
    // Copied when the fixture is built, because tests change the print confirmation in the global
    // settings.
    TGlobalSettings saved = GlobalSettings();
    QStringList made; // what each writer's document became, as it went

    void SetUp() override
    {
        // The ending slash matters: WriteFile joins relative paths straight onto this folder.
        db.Folder = folder.path() + "/";
        rows = db.Add<GpRowsTable>(QStringLiteral("GpRows"), QStringLiteral("G"));
        rows->IncRefCount();
        SetActiveDataBase(&db);
        SetSystemUIHandler(&ui);
        // The first factory gets the template's path and gives a text writer; the second is left
        // empty, as these tests use text templates.
        SetOfficeWriterFactories(
            [this](const QString &ATemplate, const QString &) {
                auto w = std::make_unique<GpTextWriter>();
                w->SetShowAtFinish(false);
                QFile f(ATemplate);
                // A template that cannot be opened leaves the text empty, which then shows up as a
                // wrong result in the list.
                if (f.open(QIODevice::ReadOnly))
                    w->Text = QString::fromUtf8(f.readAll());
                w->Done = &made;
                return std::unique_ptr<TOfficeWriter>(std::move(w));
            },
            {});
    }
    void TearDown() override
    {
        // The factory captures the fixture, so it must be dropped before the fixture is destroyed.
        SetOfficeWriterFactories({}, {});
        SetSystemUIHandler(nullptr);
        SetActiveDataBase(nullptr);
        GlobalSettings() = saved;
        rows->DecRefCount();
    }
    // With the defaults a record has only a name, a zero amount and an empty note, which is what
    // the tests on notes rely on.
    TID Add(const QString &AName, const QString &ACode = {}, double AAmount = 0,
            const QString &ANotes = {})
    {
        return AddRecord(rows, [&] {
            rows->Name->SetValue(AName);
            rows->Code->SetValue(ACode);
            rows->Amount->SetValue(TMoney::FromDouble(AAmount));
            rows->Notes->SetValue(ANotes);
        });
    }
    void Show()
    {
        grid.InitializeEx({}, rows, TGridFormOptions(gfoWaitForRecordsFilled), {}, {}, {});
        grid.SetFormShowing(true);
    }
    // Creates missing folders, so a test can write into a nested template folder directly. The
    // content is the same whatever the extension is, and the full path is returned for use as the
    // template.
    QString WriteFile(const QString &ARelative)
    {
        const QString path = db.Folder + ARelative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{NAME}");
        return path;
    }
    // The timer fires at the next turn of an event loop, which is the one the modal dialog itself
    // runs. Call this before the code that opens the dialog, since that call does not return until
    // the dialog is closed.
    template <class T> static void OnDialog(std::function<void(T *)> AWork)
    {
        QTimer::singleShot(0, [AWork] {
            auto *form = qobject_cast<T *>(QApplication::activeModalWidget());
            // Fails when no modal window is open or when it is of another type than the test
            // expects.
            ASSERT_NE(form, nullptr);
            AWork(form);
        });
    }
};

} // namespace

TEST_F(GridPrintFixture, HeaderCaptionsPagesAndTitleSpans)
{
    const QString forty(40, QLatin1Char('x'));
    EXPECT_EQ(GridPrintHeaderCaption(forty), QString(30, QLatin1Char('x')) + "...");
    // Captions up to 32 characters stay whole, although a longer one is cut to 30: the dots are
    // added from 33 on.
    EXPECT_EQ(GridPrintHeaderCaption(QString(32, QLatin1Char('y'))), QString(32, QLatin1Char('y')));
    EXPECT_EQ(GridPrintHeaderCaption(QString(33, QLatin1Char('z'))), QString(30, QLatin1Char('z')) + "...");
    // The cut keeps whole characters: never half of an emoji.
    const QString bed = QStringLiteral("\U0001F6CF");
    // The emoji takes two UTF-16 units, the 30th and 31st here. A cut at 30 would split it, so the
    // caption ends after 29.
    EXPECT_EQ(GridPrintHeaderCaption(QString(29, u'x') + bed + "yyy"), QString(29, u'x') + "...");
    // With 28 letters before it the emoji takes units 29 and 30 and just fits.
    EXPECT_EQ(GridPrintHeaderCaption(QString(28, u'x') + bed + "yyy"), QString(28, u'x') + bed + "...");
    // The page turns to landscape from nine columns on.
    EXPECT_TRUE(GridPrintLandscape(9));
    EXPECT_FALSE(GridPrintLandscape(8));
    // The title cell and 4 more: 5 cells over 2 ticked columns; 8 over 8.
    EXPECT_EQ(GridPrintTitleMergeCount(2), 4);
    EXPECT_EQ(GridPrintTitleMergeCount(8), 7);
}

TEST_F(GridPrintFixture, CellsFollowTheCurrencyModeAndTextsStayTexts)
{
    Add("Первая", "007", 1234.5);
    // Cells are read from the table's current record, so one has to be made current first.
    rows->First();
    // Mode 0 gives a number to the spreadsheet only, mode 1 gives text to both targets, and mode 2
    // gives a number to both.
    struct Case {
        int Mode;
        bool Spreadsheet;
        bool Number;
    } cases[] = {{0, false, false}, {0, true, true}, {1, false, false},
                 {1, true, false},  {2, false, true}, {2, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mode << " " << c.Spreadsheet);
        const TTlmDisplayValueOptions options = GridPrintDisplayOptions(c.Mode, c.Spreadsheet);
        const TGridPrintCell amount = GridPrintCell(rows->Amount, options);
        EXPECT_EQ(amount.Value.Type() == TVarType::Float, c.Number) << amount.Text.toStdString();
        // When the cell is no number, its value must be the very text that is displayed.
        if (c.Number)
            EXPECT_DOUBLE_EQ(amount.Value.ToFloat(), 1234.5);
        else
            EXPECT_EQ(amount.Value.ToText(), amount.Text);
        EXPECT_EQ(amount.Alignment, rows->Amount->Alignment());
        const TGridPrintCell code = GridPrintCell(rows->Code, options);
        // A code of digits must not become a number in any mode: "007" would lose its zeros and
        // turn into 7.
        EXPECT_EQ(code.Value.Type(), TVarType::Text);
        EXPECT_EQ(code.Value.ToText(), "007");
    }
    // Mode 2 gives the word processor the plain number.
    EXPECT_EQ(GridPrintCell(rows->Amount, GridPrintDisplayOptions(2, false)).Text, "1234,5");
    // The word processor's money is the formatted text in mode 0.
    EXPECT_EQ(GridPrintCell(rows->Amount, GridPrintDisplayOptions(0, false)).Text,
              rows->Amount->AsDisplayText());
}

TEST_F(GridPrintFixture, NotesStartUntickedWithoutANoteAndHiddenFieldsAreNeverOffered)
{
    Add("Первая");
    Add("Вторая");
    Show();
    TGridPrintColumns columns = GridPrintColumns(grid);
    // Neither record has a note, so the column can still be chosen but does not start ticked.
    EXPECT_FALSE(columns.AnyNotes);
    EXPECT_TRUE(columns.Offered.contains(rows->Notes));
    EXPECT_FALSE(columns.Preselected.contains(rows->Notes));
    EXPECT_TRUE(columns.Preselected.contains(rows->Name));
    EXPECT_FALSE(columns.Offered.contains(rows->Secret));
    EXPECT_FALSE(columns.Offered.contains(rows->Tech));
    EXPECT_EQ(columns.TotalsField, rows->Amount);

    // One note among three records is enough to have the column ticked from the start.
    Add("Третья", {}, 0, "заметка");
    QCoreApplication::processEvents();
    // The grid was shown before this record was added, so it is filled again before the columns
    // are asked for.
    grid.Fill(false);
    // The columns were worked out for the earlier rows and have to be collected anew.
    columns = GridPrintColumns(grid);
    EXPECT_TRUE(columns.AnyNotes);
    EXPECT_TRUE(columns.Preselected.contains(rows->Notes));
}

TEST_F(GridPrintFixture, TheStoreKeyAndTheTitle)
{
    Show();
    EXPECT_EQ(GridPrintStoreKey(grid), "GpRows");
    // A name set on the grid takes the place of the table's name as the key.
    grid.PrintStoreName = "Своё";
    EXPECT_EQ(GridPrintStoreKey(grid), "Своё");
    // This caption counts as no title, so the print gets an empty one.
    grid.Caption = "GridSubForm";
    EXPECT_EQ(GridPrintTitle(grid), QString());
    grid.Caption = "Клиенты";
    EXPECT_EQ(GridPrintTitle(grid), "Клиенты");
}

TEST_F(GridPrintFixture, AnEmptyGridAsksFirstAndNoPrintsNothing)
{
    Show();
    // With "no" the call must return after the question; a print form opened here would wait for
    // an answer that nobody gives.
    ui.Answer = IDNO;
    GridPrintRecords(grid);
    ASSERT_EQ(ui.Texts.size(), 1);
    EXPECT_TRUE(ui.Texts[0].startsWith("На печать не пойдет ни одной записи таблицы."));
    EXPECT_TRUE(ui.Texts[0].endsWith("Продолжить?"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(GridPrintFixture, RecordsRowsOnlyOutsideThePlainValuesMode)
{
    const TID a = Add("Первая"), b = Add("Вторая");
    rows->Locate(a);
    // Both sets are for the same target and are filled from the same two records, so the mode
    // alone makes the difference.
    TMacros all(mtWord, mfmAll), plain(mtWord, mfmPlainValues);
    TGridTableMacrosFiller(rows, {a, b}).FillMacros(&all);
    TGridTableMacrosFiller(rows, {a, b}).FillMacros(&plain);
    EXPECT_NE(all.Find("RECORDS"), nullptr);
    EXPECT_EQ(plain.Find("RECORDS"), nullptr);
    // Shows that the plain set was filled at all; otherwise the missing RECORDS would prove
    // nothing.
    EXPECT_NE(plain.Find("NAME"), nullptr);
}

TEST_F(GridPrintFixture, TemplatesAreSortedByNumberWithFoldersFirst)
{
    // Sorted as text, "10" would come before "2". Numbers are compared by value and stand before
    // the other names.
    EXPECT_EQ(SortedTemplateFiles({"/t/10.odt", "/t/2.odt", "/t/b.odt", "/t/A.odt"}),
              QStringList({"/t/2.odt", "/t/10.odt", "/t/A.odt", "/t/b.odt"}));
    TTemplateGroup *group = Templates().NeedGroup("GpGroup");
    QMenu menu;
    // An item that is already in the menu; it must stay first when templates are added.
    menu.addAction("Печать...");
    // No templates: the hint only when asked for.
    EXPECT_TRUE(FillPrintByTemplateMenu(&menu, nullptr, group, false, {}).isEmpty());
    const QList<QAction *> hint = FillPrintByTemplateMenu(&menu, nullptr, group, true, {});
    ASSERT_EQ(hint.size(), 1);
    EXPECT_EQ(hint[0]->text(), "(задайте шаблон в разделе Администрирование – Шаблоны)");
    // Takes the hint out again, so that the captions compared below come from templates alone.
    for (QAction *a : hint)
        menu.removeAction(a);

    // Written with 10 before 2 and the folder last, so the expected order cannot come from the
    // order of creation.
    WriteFile("Templates/GpGroup/10.odt");
    WriteFile("Templates/GpGroup/2.odt");
    const QString inner = WriteFile("Templates/GpGroup/Акты/Акт.xls");
    const QList<QAction *> added = FillPrintByTemplateMenu(&menu, nullptr, group, true, {});
    QStringList captions;
    for (QAction *a : menu.actions())
        captions << a->text();
    EXPECT_EQ(captions, QStringList({"Печать...", "Акты", "2", "10"}));
    // Counts the folder and the two files at the top level; the file inside the folder belongs to
    // the submenu.
    EXPECT_EQ(added.size(), 3);
    QAction *folder = menu.actions()[1];
    ASSERT_NE(folder->menu(), nullptr);
    EXPECT_EQ(folder->toolTip(), group->LocalPath() + "Акты/");
    ASSERT_EQ(folder->menu()->actions().size(), 1);
    EXPECT_EQ(folder->menu()->actions()[0]->text(), "Акт");
    // The caption has lost its extension and folder, but the item still leads back to the full
    // path.
    EXPECT_EQ(TemplateMenuItemFile(folder->menu()->actions()[0]), inner);
    EXPECT_EQ(menu.actions()[2]->toolTip(), group->LocalPath() + "2.odt");
}

// Names of templates and their folders with "&" show as they are in the
// menu and take no shortcut letter; a click still prints the file named.
TEST_F(GridPrintFixture, TemplateNamesWithAmpersandsShowAsTheyAre)
{
    TTemplateGroup *group = Templates().NeedGroup("GpAmpGroup");
    const QString inner = WriteFile("Templates/GpAmpGroup/Акты & счета/Акт &Ко.odt");
    const QString outer = WriteFile("Templates/GpAmpGroup/Иванов & Ко.odt");
    QMenu menu;
    // The program's own item, whose single "&" marks a shortcut letter that must survive.
    menu.addAction("&Печать...");
    QStringList clicked;
    FillPrintByTemplateMenu(&menu, nullptr, group, true,
                            [&](const QString &AFile) { clicked << AFile; });
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    ASSERT_NE(actions[1]->menu(), nullptr);
    ASSERT_EQ(actions[1]->menu()->actions().size(), 1);
    const struct {
        QAction *action;
        const char *shown;
    } cases[] = {{actions[1], "Акты & счета"},
                 {actions[2], "Иванов & Ко"},
                 {actions[1]->menu()->actions()[0], "Акт &Ко"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        // Qt derives iconText from the text by removing the shortcut marks, so a name's "&" is
        // seen here only if it was doubled in the text.
        EXPECT_EQ(c.action->iconText(), QString::fromUtf8(c.shown)) << "the caption Qt shows";
        // A single "&" before a letter would give a shortcut such as Alt with that letter; a
        // doubled one gives none.
        EXPECT_TRUE(QKeySequence::mnemonic(c.action->text()).isEmpty()) << "no shortcut letter";
    }
    EXPECT_FALSE(QKeySequence::mnemonic(actions[0]->text()).isEmpty())
        << "the program's own caption keeps its letter";
    // The outer file is clicked first and the nested one second, which is the order expected in
    // the list.
    actions[2]->trigger();
    actions[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(clicked, QStringList({outer, inner}));
}

TEST_F(GridPrintFixture, ThePageModeIsOfferedForTextTemplatesOnly)
{
    TPrintMultiForm1 text(true), book(false);
    EXPECT_TRUE(text.SingleButton()->isChecked());
    // The forms are never shown, so isVisible would be false for both; isHidden tells whether the
    // button itself was hidden.
    EXPECT_FALSE(text.PagesButton()->isHidden());
    EXPECT_TRUE(book.PagesButton()->isHidden());
    text.PagesButton()->setChecked(true);
    EXPECT_EQ(text.Mode(), pmmPages);
    text.FilesButton()->setChecked(true);
    EXPECT_EQ(text.Mode(), pmmFiles);
}

TEST_F(GridPrintFixture, OneRecordNeverAsksTheModeAndGetsTheRecordsRows)
{
    Templates().NeedGroup("GpRowsGroup");
    const TID a = Add("Первая");
    Add("Вторая");
    Show();
    // Two records exist but one is selected, and the selection decides how many are printed.
    grid.SetSelectedIDs({a});
    int extra = 0;
    // Called once for the single document. The extra macro does not occur in the template, so the
    // resulting text stays the same.
    grid.OnFillMacros = [&](TGridCore *, TMacros *AMacros) {
        ++extra;
        AMacros->Add("MYOWN", "своё");
    };
    // Turns off the confirmation form; no dialog answer is queued here, so any modal form would
    // hold the test up.
    GlobalSettings().PrintConfirm = 0;
    GridPrintByTemplate(grid, WriteFile("Templates/GpRowsGroup/Один.odt"));
    // The macro became the record's name, and the set also held the records' rows.
    EXPECT_EQ(made, QStringList{"Первая+RECORDS"});
    EXPECT_EQ(extra, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(GridPrintFixture, ADocumentPerRecordHasNoRecordsRowsAndACancelledQuestionPrintsNothing)
{
    const TID a = Add("Первая"), b = Add("Вторая");
    Show();
    grid.SetSelectedIDs({a, b});
    const QString file = WriteFile("Templates/GpRowsGroup/Каждый.odt");
    GlobalSettings().PrintConfirm = 1;
    // Queued before the print call, which opens the confirmation form and waits for it; rejecting
    // it must leave the list of documents empty.
    OnDialog<TPrintForm>([](TPrintForm *AForm) { AForm->reject(); });
    GridPrintByTemplate(grid, file);
    EXPECT_TRUE(made.isEmpty());

    // Without the confirmation the first form to appear is the one that asks for the mode, as two
    // records are selected.
    GlobalSettings().PrintConfirm = 0;
    QStringList titles;
    OnDialog<TPrintMultiForm1>([&](TPrintMultiForm1 *AForm) {
        titles << AForm->windowTitle();
        // Chooses a separate document for each record instead of the preselected single mode.
        AForm->FilesButton()->setChecked(true);
        AForm->accept();
    });
    GridPrintByTemplate(grid, file);
    EXPECT_EQ(titles, QStringList{"Печать 2 записей"});
    // One document per selected record, in the order of selection. Without "+RECORDS" at the end,
    // neither set held the records' rows.
    EXPECT_EQ(made, QStringList({"Первая", "Вторая"}));
}
