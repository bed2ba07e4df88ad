// The main window as staff move through it: choosing sections in the tree
// and going back and forward between them.
#include "MainFormFixture.h"
#include "controls/widgets/baButtonsControl.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "shell/main/unMainForm.h"
#include "shell/sheets/unTreeSheetSubForm.h"
#include "shell/unViews.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace
{

// Two sections with grids (rooms and clients); only while these tests run.
class NavigationSectionsView : public TView
{
public:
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
    tree->SetActiveNode(clients, {}, true, false);
    QApplication::processEvents();

    auto *navigation = Window.findChild<TButtonsControl *>(QStringLiteral("bcNavigation"));
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->isVisible());
    ASSERT_GE(navigation->Buttons().Count(), 1);
    const QRect back = navigation->Buttons().Items(0)->BoundsRect();
    EXPECT_GE(back.width(), 16) << "the back button has room for its picture";
    EXPECT_GE(back.height(), 16);
    EXPECT_TRUE(navigation->rect().contains(back));

    Window.acPrevForm->trigger();
    EXPECT_EQ(tree->ActiveNode(), rooms);
    Window.acNextForm->trigger();
    EXPECT_EQ(tree->ActiveNode(), clients);
}

} // namespace
