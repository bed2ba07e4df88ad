// The section tree sheet: which entries it shows, the remembered expanded
// entries and width, the history of chosen sections, and the split box that
// goes when there is one section only.
#include "ShellFixture.h"
#include "controls/widgets/baSplitBox.h"
#include "shell/sheets/unTreeSheetSubForm.h"
#include "shell/unNotifyItems.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// A view that adds the sections of its list: "-" before a caption makes the
// item unreadable; a leading blank per level nests the node.
template <int N> class TreeTestView : public TView
{
public:
    static QStringList &Captions()
    {
        static QStringList captions;
        return captions;
    }
    void CreateNodes() override
    {
        TViewCell *cell = Container()->Columns(0)->AddCell();
        QList<TViewNode *> levels;
        for (const QString &line : Captions()) {
            const int level = int(line.size() - line.trimmed().size());
            QString caption = line.trimmed();
            const bool readable = !caption.startsWith(u'-');
            if (!readable)
                caption.remove(0, 1);
            TViewItem *item = cell->Add(caption, -1, -1, readable);
            TViewNode *node = AddNode(item, level > 0 ? levels.value(level - 1) : nullptr);
            levels = levels.mid(0, level);
            levels << node;
        }
    }
};

QStringList TreeCaptions(const QList<TTreeSheetEntry> &AEntries)
{
    QStringList list;
    for (const TTreeSheetEntry &e : AEntries)
        list << QString(e.Level, u' ') + e.Caption;
    return list;
}

TEST(TreeSheetTest, AHiddenSectionsChildrenMoveUpToItsShownAncestor)
{
    TViewDescriptors registry;
    registry.Add(0, ViewClassOf<TreeTestView<1>>());
    TreeTestView<1>::Captions() = {"Заказы", " -Скрытый", "  Дочерний", "  Второй", "Клиенты"};
    TNotifyItems notify;
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    const QList<TTreeSheetEntry> entries = BuildTreeSheetEntries(
        container.Nodes(), [](const TViewNode *ANode) { return ANode->Item()->HasReadAccess(); },
        {}, {});
    EXPECT_EQ(TreeCaptions(entries),
              QStringList({"Заказы", " Дочерний", " Второй", "Клиенты"}));
    EXPECT_EQ(entries[1].Owner, 0);
    EXPECT_TRUE(entries[0].HasSubs);
    EXPECT_FALSE(entries[3].HasSubs);
}

TEST(TreeSheetTest, ExpandedEntriesAndWidthAreRemembered)
{
    QList<TTreeSheetEntry> entries(5);
    for (TTreeSheetEntry &e : entries)
        e.HasSubs = true;
    entries[2].Owner = 1;
    entries[1].Expanded = entries[3].Expanded = true;
    EXPECT_EQ(ExpandedNodesText(entries), ".1.3.");
    for (TTreeSheetEntry &e : entries)
        e.Expanded = false;
    ReadExpandedNodes(".1.3.", entries);
    EXPECT_TRUE(entries[1].Expanded);
    EXPECT_TRUE(entries[3].Expanded);
    EXPECT_FALSE(entries[0].Expanded);
    EXPECT_TRUE(TreeSheetEntryVisible(entries, 2));
    entries[1].Expanded = false;
    EXPECT_FALSE(TreeSheetEntryVisible(entries, 2));

    EXPECT_EQ(ClampTreeWidth(10), 30);
    EXPECT_EQ(ClampTreeWidth(257), 257);
    EXPECT_EQ(ClampTreeWidth(900), 500);
}

TEST(TreeSheetTest, TheSameSectionTwiceAddsNoHistoryStep)
{
    TViewNode a(nullptr, nullptr), b(nullptr, nullptr), c(nullptr, nullptr);
    TTreeSheetHistory history;
    EXPECT_TRUE(history.Visit({TID(), nullptr}, {TID(), &a}));
    EXPECT_FALSE(history.CanGoBack()); // nothing was shown before
    EXPECT_TRUE(history.Visit({TID(), &a}, {TID(), &b}));
    EXPECT_FALSE(history.Visit({TID(), &b}, {TID(), &b}));
    EXPECT_EQ(history.BackCount(), 1);
    EXPECT_EQ(history.GoBack({TID(), &b}).second, &a);
    EXPECT_TRUE(history.CanGoForward());
    // A new choice clears the forward list.
    history.Visit({TID(), &a}, {TID(), &c});
    EXPECT_FALSE(history.CanGoForward());
}

TEST(TreeSheetTest, OneSectionHidesTheSplitBox)
{
    GlobalFixture global;
    TreeTestView<2>::Captions() = {"Одна"};
    TreeTestView<3>::Captions() = {"Первая", "Вторая"};
    const struct {
        TViewClass View;
        bool SplitVisible;
    } cases[] = {{ViewClassOf<TreeTestView<2>>(), false}, {ViewClassOf<TreeTestView<3>>(), true}};
    for (const auto &c : cases) {
        TViewDescriptors registry;
        registry.Add(0, c.View);
        TNotifyItems notify;
        QWidget page;
        TViewsContainer container(&page, &notify);
        container.CreateViewsAndForms(registry);
        auto *sheet = new TTreeSheetSubForm(&page);
        sheet->Initialize(&container);
        sheet->FillTree();
        EXPECT_EQ(sheet->SplitBox()->isVisibleTo(sheet), c.SplitVisible);
        ASSERT_FALSE(sheet->Entries().isEmpty());
        // The first section is chosen; its item has no form, so the empty
        // category panel shows.
        EXPECT_EQ(sheet->ActiveNode(), sheet->Entries().first().ViewNode);
        EXPECT_TRUE(sheet->EmptyCategoryPanel()->isVisibleTo(sheet));
        EXPECT_FALSE(sheet->CanGoBack());
        delete sheet;
    }
}

// A section whose form lays out a control of its own.
class TreeTestForm : public QWidget
{
public:
    TreeTestForm() { (new QVBoxLayout(this))->addWidget(new QWidget(this)); }
};

class TreeFormsTestView : public TView
{
public:
    void CreateNodes() override
    {
        TViewCell *cell = Container()->Columns(0)->AddCell();
        AddNode(cell->Add(FormClassOf<TreeTestForm>(), QStringLiteral("Сводка"), -1, -1, true));
        AddNode(cell->Add(FormClassOf<TreeTestForm>(), QStringLiteral("Журнал"), -1, -1, true));
    }
};

// The section's form stands beside the section tree, whatever happens inside
// it: a control of the form shown later (the chessboard's search results)
// must not spread the form over the whole sheet, under the tree.
TEST(TreeSheetTest, TheFormStaysBesideTheTree)
{
    GlobalFixture global;
    TViewDescriptors registry;
    registry.Add(0, ViewClassOf<TreeFormsTestView>());
    TNotifyItems notify;
    QWidget page;
    page.resize(900, 600);
    TViewsContainer container(&page, &notify);
    container.CreateViewsAndForms(registry);
    auto *sheet = new TTreeSheetSubForm(&page);
    sheet->setGeometry(0, 0, 900, 600);
    sheet->Initialize(&container);
    sheet->FillTree();
    page.show();
    QApplication::processEvents();
    QWidget *form = sheet->ActiveForm();
    ASSERT_NE(form, nullptr);
    const int treeRight = sheet->SplitBox()->geometry().right();
    EXPECT_GT(form->x(), treeRight - 1);
    auto *popup = new QWidget(form);
    popup->setGeometry(10, 10, 100, 100);
    popup->show();
    form->updateGeometry();
    QApplication::processEvents();
    EXPECT_GT(form->x(), treeRight - 1);
    EXPECT_EQ(form->geometry().right(), sheet->width() - 1);
    delete sheet;
}

} // namespace
