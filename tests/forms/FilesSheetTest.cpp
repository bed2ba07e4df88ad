// The files sheet: the folder tree of local and server folders, the history
// of the folders shown, and the server-space gauge.
#include "../shell/ShellFixture.h"
#include "forms/sheets/unFilesSheetSubForm.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace
{

// Gives the captions of the direct children only, in the tree's current order, so a test can
// compare one level at a time.
QStringList FstCaptions(const TDirTree &ATree, int ANode)
{
    QStringList captions;
    for (int child : ATree.Node(ANode).Children)
        captions << ATree.Node(child).Caption;
    return captions;
}

TEST(FilesSheetRulesTest, AServerOnlyFolderShowsWithItsMissingAncestors)
{
    TDirTree tree({}, QStringLiteral("Все файлы"));
    tree.AddLocalFolder({}, QStringLiteral("ClientsFiles"));
    tree.AddServerFolder(QStringLiteral("OrdersFiles\\2026\\"), QStringLiteral("Май"), 0);
    tree.AddServerFolder(QStringLiteral("clientsfiles\\"), QStringLiteral("Паспорта"), 0);
    // With 3 as the last argument a folder is left out when it does not exist locally, and its
    // parent "Old" is not created either. "Kept/Deleted" has the same 3 but is also a local
    // folder, so it stays.
    tree.AddServerFolder(QStringLiteral("Old\\"), QStringLiteral("Gone"), 3);
    tree.AddLocalFolder(QStringLiteral("Kept/"), QStringLiteral("Deleted"));
    tree.AddServerFolder(QStringLiteral("Kept\\"), QStringLiteral("Deleted"), 3);
    // Folders were added in mixed order, so the tree is sorted before its captions are compared.
    tree.Sort();
    EXPECT_EQ(FstCaptions(tree, 0), (QStringList{"ClientsFiles", "Kept", "OrdersFiles"}));
    // Server paths come with backslashes, but nodes are found by a path with forward slashes and
    // one at the end. An unknown path gives 0, which is also the root's index, so 0 has to be
    // ruled out before the node is used.
    const int may = tree.NodeOfPath(QStringLiteral("OrdersFiles/2026/Май/"));
    ASSERT_NE(may, 0);
    EXPECT_TRUE(tree.Node(may).Server);
    EXPECT_FALSE(tree.Node(may).Local);
    // The parent was never added by itself: it was made from the path of the folder below it.
    const int year = tree.Node(may).Parent;
    EXPECT_EQ(tree.Node(year).FullPath, "OrdersFiles/2026/");
    // The server's folder found the local one without regard to case.
    const int clients = tree.NodeOfPath(QStringLiteral("ClientsFiles/"));
    EXPECT_TRUE(tree.Node(clients).Local);
    EXPECT_EQ(FstCaptions(tree, clients), QStringList{"Паспорта"});
    EXPECT_EQ(tree.NodeOfPath(QStringLiteral("Old/Gone/")), 0);
    EXPECT_NE(tree.NodeOfPath(QStringLiteral("Kept/Deleted/")), 0);
}

TEST(FilesSheetRulesTest, ARootKeepsOtherFoldersOutAndHidesTheTotals)
{
    TDirTree tree(QStringLiteral("Templates\\"), QStringLiteral("Шаблоны"));
    tree.AddServerFolder(QStringLiteral("Templates\\"), QStringLiteral("Orders"), 0);
    tree.AddServerFolder(QStringLiteral("ClientsFiles\\"), QStringLiteral("Other"), 0);
    EXPECT_EQ(FstCaptions(tree, 0), QStringList{"Orders"});
    // The totals need all three conditions: the first argument true, no root folder and no
    // external server.
    EXPECT_FALSE(FilesTotalsShown(true, QStringLiteral("Templates/"), false));
    EXPECT_TRUE(FilesTotalsShown(true, {}, false));
    EXPECT_FALSE(FilesTotalsShown(false, {}, false));
    // Files kept on an external server: the space there is not counted.
    EXPECT_FALSE(FilesTotalsShown(true, {}, true));
}

TEST(FilesSheetRulesTest, BackAndForwardRestoreTheFoldersAndANewChoiceClearsForward)
{
    TFilesHistory history;
    history.Go(QString(), false);
    // After the loop C is current and the way back holds the root, A and B. Two steps back make A
    // current, with B and C ahead, the nearest first. One step forward returns to B.
    for (const char *path : {"A/", "B/", "C/"})
        EXPECT_TRUE(history.Go(QString::fromLatin1(path), true));
    // Going to the folder already shown reports false and adds no step, so the next step back
    // still leads to B.
    EXPECT_FALSE(history.Go(QStringLiteral("C/"), true));
    EXPECT_EQ(history.GoBack(), "B/");
    EXPECT_EQ(history.GoBack(), "A/");
    EXPECT_EQ(history.Forward(), (QStringList{"B/", "C/"}));
    EXPECT_EQ(history.GoForward(), "B/");
    EXPECT_EQ(history.Back(), (QStringList{"", "A/"}));
    history.Go(QStringLiteral("D/"), true);
    EXPECT_FALSE(history.CanGoForward());
    // D was chosen while B was shown, so B is the step behind it, and C can no longer be reached.
    EXPECT_EQ(history.GoBack(), "B/");
}

TEST(FilesSheetRulesTest, TheGaugeOfAFullServer)
{
    const qint64 twoGB = 2LL * 1024 * 1024 * 1024;
    // The limit is in megabytes: 50 MB of 100 fill half of the 200. An overfull server gives 197
    // and an empty one still 3, while exactly 100 MB fill all 200. A limit of 0 gives 0, so
    // nothing is divided by it.
    EXPECT_EQ(FilesGaugeUsedWidth(200, twoGB, 100), 197);
    EXPECT_EQ(FilesFreeBytes(twoGB, 100), 0);
    EXPECT_EQ(FilesGaugeUsedWidth(200, 50LL * 1024 * 1024, 100), 100);
    EXPECT_EQ(FilesGaugeUsedWidth(200, 0, 100), 3);
    EXPECT_EQ(FilesGaugeUsedWidth(200, 100LL * 1024 * 1024, 100), 200);
    EXPECT_EQ(FilesGaugeUsedWidth(200, 1, 0), 0);
}

TEST(FilesSheetTest, TheSheetShowsLocalFoldersAndKeepsItsHistory)
{
    GlobalFixture global;
    // Stands in for the disk. Paths end with a slash and the root is empty; any other path has no
    // subfolders, which ends the descent.
    SetFilesSheetFolderLister([](const QString &APath) -> QStringList {
        if (APath.isEmpty())
            return {QStringLiteral("OrdersFiles"), QStringLiteral("ClientsFiles")};
        if (APath == QStringLiteral("OrdersFiles/"))
            return {QStringLiteral("10"), QStringLiteral("9")};
        return {};
    });
    TFilesSheetSubForm sheet;
    sheet.Initialize({}, QStringLiteral("Файлы"), {}, false, false, 0);
    int navigation = 0;
    sheet.SetOnUpdateNavigationButtons([&](QObject *) { ++navigation; });
    sheet.SetFormShowing(true);
    // The sheet itself is never shown, so the check asks whether the panel would be visible within
    // it.
    EXPECT_FALSE(sheet.TotalsPanel()->isVisibleTo(&sheet));
    QTreeWidgetItem *root = sheet.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 2);
    // The lister gave this folder second, so the sheet does the sorting.
    EXPECT_EQ(root->child(0)->text(0), "ClientsFiles");
    QTreeWidgetItem *orders = root->child(1);
    ASSERT_EQ(orders->childCount(), 2);
    // Numbers in names are compared as numbers; plain text order would put "10" before "9".
    EXPECT_EQ(orders->child(0)->text(0), "9");

    // Choosing a tree item sets the path, and setting the path below moves the tree. Both ways
    // must enter the history for GoBack to work.
    sheet.Tree()->setCurrentItem(orders->child(1));
    EXPECT_EQ(sheet.Path(), "OrdersFiles/10/");
    sheet.SetPath(QStringLiteral("ClientsFiles/"));
    EXPECT_EQ(sheet.Tree()->currentItem()->text(0), "ClientsFiles");
    EXPECT_TRUE(sheet.CanGoBack());
    sheet.GoBack();
    EXPECT_EQ(sheet.Path(), "OrdersFiles/10/");
    EXPECT_EQ(sheet.Tree()->currentItem()->text(0), "10");
    EXPECT_TRUE(sheet.CanGoForward());
    EXPECT_GE(navigation, 3);
    // A refill keeps the folder shown.
    sheet.Fill();
    // The current item is asked for again, because the items held above belong to the tree before
    // the refill.
    EXPECT_EQ(sheet.Tree()->currentItem()->text(0), "10");
    sheet.SetFormShowing(false);
    // The lister is shared by all sheets, so it is removed for the tests that follow.
    SetFilesSheetFolderLister({});
}

} // namespace
