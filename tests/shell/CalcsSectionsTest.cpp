// The settlement sections in the main window, chosen in the section tree:
// each opens its grid with the commands of settlements; the own companies in
// the administration cell, edited with the person card, and their picker.
#include "MainFormFixture.h"
#include "ScreenshotSaver.h"
#include "../engine/TlmTableFixture.h"
#include "documents/unOfficeWriter.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/persons/unOwnCompaniesView.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unBuildingsTables.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/main/unMainForm.h"
#include "shell/sheets/unTreeSheetSubForm.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Each test starts with Window shown and, if both logins worked, in working mode. A fixture
// constructor cannot use gtest's ASSERT macros, so every test checks AppMode() itself before
// touching tables or sections.
class CalcsSections : public ::testing::Test, public MainFormFixture
{
protected:
    // Logs in twice: the first login opens the database whose module list is then changed, the
    // second opens it again under the new list.
    CalcsSections()
    {
        RegisterGridForms();
        RegisterPersonForms();
        Window.resize(1100, 700);
        Window.SetLoginMode();
        Window.show();
        TDataBaseAccount *account = AddLocalAccount(QStringLiteral("Calcs"));
        Window.TrySetWorkingMode(account, QStringLiteral("1"), QStringLiteral("1"));
        // The settlements, partners and own companies on; the tables and
        // sections follow the modules at the next login.
        TIntegerDynArray modules = Window.DataBase()->EnabledModules();
        // Codes already enabled are not added again: a list of {32} becomes {32, 40, 0x100000,
        // 0x2000000}.
        for (const int module : {32, 40, 0x100000, 0x2000000})
            if (!modules.contains(module))
                modules << module;
        GeneralValues()->SetValues(GeneralValueModules, ModuleCodesToCommaText(modules));
        // If the session does not close, there is no second login to bring the new module list
        // into effect.
        if (!Window.CloseUserSession(false))
            return;
        Window.SetLoginMode();
        Window.TrySetWorkingMode(account, QStringLiteral("1"), QStringLiteral("1"));
    }
    // Closes the window while MainFormFixture still exists: members are destroyed after this body,
    // and the bases after the members.
    ~CalcsSections() override { Window.close(); }
    // Walks the tree's entries in order and returns the first node whose item shows ATable,
    // compared by pointer. Entries without a view node or an item are passed over. With no match
    // the result is null, so callers check it.
    TViewNode *TreeNodeOf(TTreeSheetSubForm *ATree, TTlmTable *ATable)
    {
        for (const TTreeSheetEntry &entry : ATree->Entries())
            if (entry.ViewNode && entry.ViewNode->Item() &&
                entry.ViewNode->Item()->Table() == ATable)
                return entry.ViewNode;
        return nullptr;
    }
    TMainForm Window;
};

} // namespace

TEST_F(CalcsSections, BothSettlementSectionsOpenFromTheTreeWithTheirCommands)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    auto *tree = Window.findChild<TTreeSheetSubForm *>();
    ASSERT_NE(tree, nullptr);
    for (TTlmTable *calcs : {SalaryTable, PartnerCalcsTable}) {
        ASSERT_TRUE(calcs && calcs->Active());
        TViewNode *node = TreeNodeOf(tree, calcs);
        ASSERT_NE(node, nullptr) << calcs->TableName().toStdString();
        tree->SetActiveNode(node, {}, true, false);
        // Lets work queued by the choice of the node run before the active sheet is read.
        QApplication::processEvents();
        ASSERT_NE(Window.ActiveSheet(), nullptr);
        // The section's grid: the page itself or the first of its grids.
        QWidget *page = Window.ActiveSheet()->Form()->Form();
        ASSERT_NE(page, nullptr);
        // The cast gives null when the page is not itself a grid. Its descendants are then
        // searched for a grid on this very table, so a grid of another table on the same page is
        // not taken by mistake.
        auto *grid = qobject_cast<TGridSubForm *>(page);
        if (!grid)
            for (TGridSubForm *g : page->findChildren<TGridSubForm *>())
                if (g->Core().Table() == calcs)
                    grid = g;
        ASSERT_NE(grid, nullptr) << page->metaObject()->className();
        EXPECT_EQ(grid->Core().Table(), calcs);
        // Collecting the captions first makes the check independent of the commands' order and of
        // other commands in the grid.
        QStringList commands;
        for (const TCommand &c : grid->Core().Commands())
            commands << c.Caption;
        for (const char *caption : {"Аванс", "Общий расчет", "Оплата"})
            EXPECT_TRUE(commands.contains(QString::fromUtf8(caption)))
                << calcs->TableName().toStdString() << " " << caption;
        // The settlement dialog is the table's own add and edit window.
        EXPECT_TRUE(bool(calcs->AddFormExecute()));
        EXPECT_TRUE(bool(calcs->EditFormExecute()));
    }
}

TEST_F(CalcsSections, OwnCompaniesStandInTheAdministrationCellWithTheirPicker)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ASSERT_TRUE(OwnCompaniesTable && OwnCompaniesTable->Active());
    TViewsContainer *views = Window.ViewsContainer();
    ASSERT_NE(views, nullptr);
    TViewCell *admin = views->AdminCell();
    bool listed = false;
    for (int i = 0; i < admin->ItemCount(); ++i)
        listed = listed || admin->Items(i)->Table() == OwnCompaniesTable;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(bool(OwnCompaniesTable->AddFormExecute()));
    EXPECT_TRUE(bool(OwnCompaniesTable->EditFormExecute()));
    // Fatal, because the hook is called further down.
    ASSERT_TRUE(bool(OfficeWriterHooks().SelectOwnCompany));

    const TID company = AddRecord(OwnCompaniesTable, [&] {
        OwnCompaniesTable->NameField()->SetAsVariant(TVariant(QStringLiteral("ООО Ромашка")));
    });
    QString title;
    bool offersNew = true;
    // SelectOwnCompany below blocks in the picker's modal loop, so the timer has to be armed
    // before it. It fires inside that loop, when the picker is the active modal widget, and plays
    // the user: it reads the form, selects the company and presses OK.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        // offersNew starts as true, so the expectation at the end also fails if this code never
        // ran.
        offersNew = !form->NewButton()->parentWidget()->isHidden() && form->NewButton()->isVisible();
        form->GridSubForm()->Core().SetSelectedIDs({company});
        form->UpdateSelection();
        form->OKButton()->click();
    });
    TID picked;
    EXPECT_TRUE(OfficeWriterHooks().SelectOwnCompany(picked));
    EXPECT_EQ(picked, company);
    EXPECT_EQ(title, QStringLiteral("Выберите собственную организацию"));
    EXPECT_FALSE(offersNew) << "no new companies from the picker";
}

// The settlement sections and the own companies' section.
TEST_F(CalcsSections, Pictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ScreenshotSaver shots;
    // std::pair deduces its types by value, so the literals of different lengths all become const
    // char* and the three pairs share one type, as the braced list requires.
    for (const auto &[table, name] : {std::pair{SalaryTable, "section-salary"},
                                      std::pair{PartnerCalcsTable, "section-partner-calcs"},
                                      std::pair{OwnCompaniesTable, "section-own-companies"}}) {
        // A table that is absent or inactive only loses its picture here; the tests above are the
        // ones that fail on it.
        if (!table || !table->Active())
            continue;
        ASSERT_NE(Window.ShowTable(table, {}), nullptr) << name;
        Pump(100);
        shots.Save(&Window, QString::fromLatin1(name));
    }
}
