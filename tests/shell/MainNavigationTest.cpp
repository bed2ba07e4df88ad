// The main window as staff move through it: choosing sections in the tree
// and going back and forward between them.
#include "MainFormFixture.h"
#include "../engine/TlmTableFixture.h"
#include "controls/widgets/baButtonsControl.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "shell/main/unMainForm.h"
#include "shell/sheets/unTreeSheetSubForm.h"
#include "shell/unViews.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace
{

// Two sections with grids (rooms and clients); only while these tests run.
class NavigationSectionsView : public TView
{
public:
    // The fixture registers the view and has no step that takes it back, so this flag decides
    // whether CreateNodes adds anything. Being static, it can be set without an instance of the
    // view.
    static bool &Enabled()
    {
        static bool enabled = false;
        return enabled;
    }
    static QList<TViewItem *> &Items()
    {
        static QList<TViewItem *> items;
        return items;
    }
    void CreateNodes() override
    {
        if (!Enabled())
            return;
        TViewCell *cell = Container()->Columns(0)->AddCell();
        // SectionNode looks entries up by their place in this list, so the order fixes the numbers
        // the tests use: 0 is rooms, 1 is clients. Each run that adds nodes replaces the list,
        // which then holds the items made last.
        Items() = {cell->Add(RoomsTable), cell->Add(ClientsTable)};
        for (TViewItem *item : Items())
            AddNode(item);
    }
};

class MainNavigation : public ::testing::Test, public MainFormFixture
{
protected:
    MainNavigation()
    {
        RegisterGridForms();
        RegisterView(11, ViewClassOf<NavigationSectionsView>());
        NavigationSectionsView::Enabled() = true;
        Window.resize(1100, 700);
        Window.SetLoginMode();
        Window.show();
        // The flag is already up here, since CreateNodes adds no nodes while it is down. The
        // outcome is not asserted, because a gtest ASSERT cannot be used in a constructor; each
        // test checks AppMode() first instead.
        Window.TrySetWorkingMode(AddLocalAccount(QStringLiteral("Navigation")),
                                 QStringLiteral("1"), QStringLiteral("1"));
    }
    ~MainNavigation() override
    {
        Window.close();
        NavigationSectionsView::Enabled() = false;
    }
    // The tree's entry of a section of the test view.
    TViewNode *SectionNode(TTreeSheetSubForm *ATree, int ASection)
    {
        // Entries without a view node are passed over and the others are matched by the item's
        // address, not by caption. ASection is 0 or 1; nullptr means the tree has no such entry.
        for (const TTreeSheetEntry &entry : ATree->Entries())
            if (entry.ViewNode && entry.ViewNode->Item() == NavigationSectionsView::Items()[ASection])
                return entry.ViewNode;
        return nullptr;
    }

    TMainForm Window;
};

TEST_F(MainNavigation, AfterASecondSectionTheBackButtonShowsAndGoesBack)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    auto *tree = Window.findChild<TTreeSheetSubForm *>();
    ASSERT_NE(tree, nullptr);
    TViewNode *rooms = SectionNode(tree, 0), *clients = SectionNode(tree, 1);
    ASSERT_TRUE(rooms && clients);
    // As a click on the tree's buttons chooses them.
    tree->SetActiveNode(rooms, {}, true, false);
    // Choosing a second section is what gives the back command somewhere to go: rooms becomes the
    // earlier place.
    tree->SetActiveNode(clients, {}, true, false);
    QApplication::processEvents();

    auto *navigation = Window.findChild<TButtonsControl *>(QStringLiteral("bcNavigation"));
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->isVisible());
    ASSERT_GE(navigation->Buttons().Count(), 1);
    const QRect back = navigation->Buttons().Items(0)->BoundsRect();
    EXPECT_GE(back.width(), 16) << "the back button has room for its picture";
    EXPECT_GE(back.height(), 16);
    // The bounds are held against the control's own rectangle, so a button of sufficient size that
    // is cut off at the edge fails too.
    EXPECT_TRUE(navigation->rect().contains(back));

    Window.acPrevForm->trigger();
    EXPECT_EQ(tree->ActiveNode(), rooms);
    // Forward has a target because the step back has just been made, so these two triggers cannot
    // change places.
    Window.acNextForm->trigger();
    EXPECT_EQ(tree->ActiveNode(), clients);
}

TEST_F(MainNavigation, ShowInTableOpensTheSectionWithOnlyTheRecords)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TIDs clients;
    // Of the three records the middle one is not asked for below, so a grid that shows the whole
    // table cannot pass.
    for (const char *name : {"Иванов", "Петров", "Сидоров"})
        clients << AddRecord(ClientsTable, [&] {
            ClientsTable->NameField()->SetAsVariant(TVariant(QString::fromUtf8(name)));
        });
    const TGridMoreHooks &hooks = GridMoreHooks();
    ASSERT_TRUE(hooks.CanShowTable && hooks.ShowTable);
    EXPECT_TRUE(hooks.CanShowTable(ClientsTable));
    hooks.ShowTable(ClientsTable, {clients[0], clients[2]});
    QApplication::processEvents();
    ASSERT_NE(Window.ActiveSheet(), nullptr);
    auto *grid = qobject_cast<TGridSubForm *>(Window.ActiveSheet()->Form()->Form());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Core().Table(), ClientsTable);
    // Two requested records are expected to count as one user filter, not one for each ID.
    EXPECT_EQ(grid->Core().GridFilters().UserFilterCount(), 1);
    // The section's grid fills after it is shown.
    QElapsedTimer waited;
    waited.start();
    // The wait ends with the first node or after 5 seconds; if the grid stays empty, the
    // comparison below fails and the test does not hang.
    while (grid->Core().Model().NodeCount() == 0 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(grid->Core().VisibleIDs(), TIDs({clients[0], clients[2]}));
    // The grid of the main window offers its further commands.
    QStringList additional;
    // Entries of the submenus are collected one level down, and hidden ones are left out, so the
    // checks below concern what the user can see.
    for (QAction *a : grid->MoreMenu()->actions())
        if (a->menu())
            for (QAction *sub : a->menu()->actions())
                if (!sub->isSeparator() && sub->isVisible())
                    additional << sub->text();
    for (const char *caption : {"Обратить выделение", "Скрыть выделенные записи",
                                "Скрыть невыделенные записи", "Обратить фильтр",
                                "Сортировка по умолчанию"})
        EXPECT_TRUE(additional.contains(QString::fromUtf8(caption))) << caption;
    EXPECT_FALSE(additional.contains(QStringLiteral("Вызвать событие...")));
}

} // namespace
