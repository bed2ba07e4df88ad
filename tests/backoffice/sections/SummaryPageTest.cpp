// The start page in the main window on a fresh demo database: the section
// tree opens on it, a transaction of many orders recounts once, the typed
// phone lists its client's orders, and the document watch finds the demo's
// foreign guest.
#include "../DemoWindowFixture.h"
#include "ScreenshotSaver.h"
#include "backoffice/sections/unBackOffice.h"
#include "backoffice/sections/unPersonDocumentLimitsWatchView.h"
#include "backoffice/sections/unSummarySubForm.h"
#include "controls/widgets/baButtonsControl.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/records/unRecordForms.h"
#include "forms/sheets/unSheetForms.h"
#include "model/persons/unClientsTable.h"
#include "orders/operations/unOrdersSearch.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/sheets/unTreeSheetSubForm.h"
#include "shell/unNotifyItems.h"
#include "shell/unPostProc.h"
#include "shell/unViews.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>

#include <gtest/gtest.h>

namespace
{

// Drives the start page inside a live main window and reads its counts, grid, search form and menu
// through the page's own accessors. Tests get the page from Page() and assert it, since another
// form in the active tab gives null. Those that compare counts first call SettleRecounts, because
// the window's startup work goes on changing orders after the page has appeared. A second fixture,
// at the end, logs in to a database whose document watch module is off and checks the page without
// its sixth button.
class SummaryPage : public ::testing::Test, public DemoWindowFixture
{
protected:
    // The bases are built before this body runs, so events posted while the window was being set
    // up are delivered before a test asks for the page.
    SummaryPage() { QApplication::processEvents(); }
    // The page the tree shows.
    TSummarySubForm *Page()
    {
        // Null comes back in three cases: no active tab, a tab that holds something other than the
        // section tree, or a tree showing another section. Callers assert the result before using
        // it.
        auto *tree = Window.ActiveTabForm() ? dynamic_cast<TTreeSheetSubForm *>(Window.ActiveTabForm()->Form())
                                            : nullptr;
        return tree ? dynamic_cast<TSummarySubForm *>(tree->ActiveForm()) : nullptr;
    }
    // Waits until whatever the start left pending is done: the window's first
    // timer has run its jobs (the document watch among them changes orders),
    // no recount waits on its timer and none was made over a quiet spell (a
    // loaded machine can hold a late one back well beyond the refresh delay).
    // The demo's fill changes the orders after the page's first count, so its
    // counts are the demo's only once its recount has run. Gives the page's
    // recounts so far.
    int SettleRecounts(TSummarySubForm *APage)
    {
        // The timers are looked up anew on each call, so one created during an earlier pass is
        // seen as well. Only an active timer with the recount's key counts as pending.
        const auto recountPending = [APage] {
            const auto timers = APage->findChildren<TPostProcTimer *>();
            return std::any_of(timers.begin(), timers.end(), [](TPostProcTimer *t) {
                return t->isActive() && t->Key() == QByteArrayLiteral("Summary.Recount");
            });
        };
        // No recount count is negative, so the loop makes at least one pass. With nothing pending
        // and a count of 2, the first pass stores 2 and pumps; the next check finds 2 again and
        // stops.
        int recounts = -1;
        // At most 100 passes are made. After that the last count read is returned without a
        // failure, and the caller's own expectations decide.
        for (int i = 0; i < 100 && (Window.FirstTimer().isActive() || recountPending() ||
                                    recounts != APage->RecountCount());
             ++i) {
            // Read before pumping: a recount made during the pump then differs from the stored
            // number and brings another pass.
            recounts = APage->RecountCount();
            Pump(150);
        }
        return recounts;
    }
};

TEST_F(SummaryPage, TreeOpensOnTheStartPage)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    auto *first = static_cast<TViewNode *>(Window.ViewsContainer()->Nodes()->FirstSub());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Item()->Caption(), QStringLiteral("Старт"));
    TSummarySubForm *page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->GetFormShowing());
    EXPECT_EQ(page->CaptionLabel()->font().weight(), QFont::Light);
    EXPECT_FALSE(page->CaptionLabel()->text().isEmpty());
    // The demo runs the document watch: the sixth button.
    EXPECT_GE(page->PersonDocumentLimitsButtonIndex(), 0);
    // Only the waiting matters here, so the returned number is dropped. The next check asks for at
    // least one order in process, not for a figure tied to the demo's data.
    SettleRecounts(page);
    EXPECT_GT(page->Counts().Values[sbInProcess], 0);
}

TEST_F(SummaryPage, ManyOrdersInOneTransactionRecountOnce)
{
    TSummarySubForm *page = Page();
    ASSERT_NE(page, nullptr);
    // Both baselines are taken after settling; a late startup recount would otherwise be added to
    // the one that the transaction causes.
    const int recounts = SettleRecounts(page);
    const int created = page->Counts().Values[sbCreated];
    TOrdersTable *orders = Orders();
    // The orders run one night each, from today + 40 to + 41 up to today + 139 to + 140. They lie
    // in the future but are made today, so they belong to the created count.
    RunAtomicTransaction(Window.DataBase(), etpNormal, [&] {
        for (int i = 0; i < 100; ++i)
            AppendPosted(orders, [&] {
                orders->State()->SetValue(osReserved);
                orders->DateFrom()->SetValue(LocalDateToday() + 40 + i);
                orders->DateTo()->SetValue(LocalDateToday() + 41 + i);
            });
    });
    // This wait ends at the first new recount or after 40 passes.
    for (int i = 0; i < 40 && page->RecountCount() == recounts; ++i)
        Pump(50);
    // The extra time lets a second recount show itself; without it the exact comparison below
    // could be made too early to notice one.
    Pump(200);
    EXPECT_EQ(page->RecountCount(), recounts + 1);
    EXPECT_EQ(page->Counts().Values[sbCreated], created + 100);
    // The checked button filters the grid: made today, the new ones among them.
    page->CheckButton(sbCreated);
    Pump(100);
    // A lower bound, because orders which the demo itself made today pass the same filter.
    EXPECT_GE(page->GridSubForm()->Core().VisibleIDs().size(), qsizetype(100));
}

TEST_F(SummaryPage, TypedPhoneListsTheClientsOrders)
{
    TSummarySubForm *page = Page();
    ASSERT_NE(page, nullptr);
    // The expected list comes from the search function itself and must not be empty, or an empty
    // grid would match it and prove nothing.
    const TIDs expected = SearchOrdersByText(Orders(), QStringLiteral("9215551020"));
    ASSERT_FALSE(expected.isEmpty());
    page->SearchBox()->setText(QStringLiteral("9215551020"));
    page->Search();
    Pump(50);
    ASSERT_NE(page->SearchForm(), nullptr);
    TIDs shown = page->SearchForm()->Core().VisibleIDs();
    TIDs wanted = expected;
    // The grid has its own row order, so both lists are sorted and only their contents are
    // compared.
    std::sort(shown.begin(), shown.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(shown, wanted);
    // Clearing the box is enough to drop the result form: neither Search() nor a pump comes before
    // the check.
    page->SearchBox()->clear();
    EXPECT_EQ(page->SearchForm(), nullptr);
}

TEST_F(SummaryPage, WatchFindsTheForeignGuest)
{
    auto *watch = dynamic_cast<TPersonDocumentLimitsWatchView *>(
        Window.ViewsContainer()->FindView(ViewClassOf<TPersonDocumentLimitsWatchView>()));
    ASSERT_NE(watch, nullptr);
    ASSERT_NE(watch->NotifyItem(), nullptr);
    // Run directly, so the result does not hang on when the window's timer last did this job.
    watch->Process();
    TClientsTable *clients = Clients();
    // Locate1 moves the table's current record, and Cur() and the field read below depend on it
    // staying there, so the lock is held to the end of the test.
    TTableReadLock lock(clients);
    ASSERT_TRUE(clients->Locate1(clients->NameField(), TVariant(QStringLiteral("Шмидт Томас"))));
    EXPECT_TRUE(watch->WarnClients().contains(clients->Cur()));
    EXPECT_EQ(clients->DocumentLimitsDocs()->Value(), QStringLiteral("Виза"));
    // The notification shows one number for both groups, clients and employees together.
    EXPECT_EQ(watch->NotifyItem()->Count(), watch->WarnClients().size() + watch->WarnEmployees().size());
}

TEST_F(SummaryPage, CountTilesStayOnANarrowPage)
{
    TSummarySubForm *page = Page();
    ASSERT_NE(page, nullptr);
    const QSize wide = Window.size();
    for (const int width : {960, 1280}) {
        Window.resize(width, 700);
        Pump(100);
        // The page must itself end inside the window. Otherwise a tile could lie within the page
        // and still be out of sight.
        ASSERT_LE(page->mapTo(&Window, QPoint(page->width(), 0)).x(), Window.width()) << width;
        TButtonsControl *bar = page->GridSubForm()->CommandBar();
        std::vector<int> buttons;
        for (int b = 0; b < SummaryButtonCount; ++b)
            buttons.push_back(page->CountCommand(b));
        // The documents button joins the five count buttons, so all six are held to the same
        // layout rules.
        buttons.push_back(page->PersonDocumentLimitsButtonIndex());
        QList<QRect> tiles;
        const int listTop = page->GridSubForm()->TreeList()->mapTo(page, QPoint(0, 0)).y();
        for (const int command : buttons) {
            TDifButton *button = page->GridSubForm()->CommandButton(command);
            ASSERT_NE(button, nullptr) << command;
            // The button's rectangle is relative to the command bar. It is mapped to the page,
            // like the top of the list above, so that the two can be compared.
            const QRect tile(bar->mapTo(page, button->BoundsRect().topLeft()),
                             button->BoundsRect().size());
            EXPECT_TRUE(page->rect().contains(tile))
                << width << " " << button->Caption().toStdString() << " at " << tile.x() << "+"
                << tile.width() << " on a page " << page->width() << " wide";
            // QRect::bottom() is top + height - 1: a tile 60 high at y = 100 has its bottom at
            // 159.
            EXPECT_LE(tile.bottom(), listTop) << width << " " << button->Caption().toStdString();
            // Each tile is compared with those before it, so every pair is checked once. Tiles
            // that merely touch do not intersect.
            for (const QRect &other : std::as_const(tiles))
                EXPECT_FALSE(other.intersects(tile))
                    << width << " " << button->Caption().toStdString();
            tiles << tile;
        }
    }
    // The tiles take back their room on a wide page.
    const TDifButton *first = page->GridSubForm()->CommandButton(page->CountCommand(0));
    // The window still has the loop's last width, 1280, when this is measured; the first tile must
    // be wider than 120 there.
    EXPECT_GT(first->BoundsRect().width(), 40 + 80);
    Window.resize(wide);
}

TEST_F(SummaryPage, EveryCommandOfTheMoreMenuHasItsOwnPicture)
{
    TSummarySubForm *page = Page();
    ASSERT_NE(page, nullptr);
    QList<QImage> pictures;
    for (QAction *action : page->MoreMenu()->actions()) {
        // Separators and hidden commands show no picture to the user, so they are left out of the
        // comparison.
        if (action->isSeparator() || !action->isVisible())
            continue;
        ASSERT_FALSE(action->icon().isNull()) << action->text().toStdString();
        // Icons are compared as 16 by 16 images, by their pixels, so two separate icon objects
        // with the same drawing count as a repeat.
        const QImage picture = action->icon().pixmap(16, 16).toImage();
        EXPECT_FALSE(pictures.contains(picture)) << action->text().toStdString();
        pictures << picture;
    }
    // Guards against a menu with few or no visible commands, for which the loop would have nothing
    // to compare.
    EXPECT_GE(pictures.size(), 3);
}

TEST_F(SummaryPage, Pictures)
{
    ASSERT_NE(Page(), nullptr);
    auto *watch = dynamic_cast<TPersonDocumentLimitsWatchView *>(
        Window.ViewsContainer()->FindView(ViewClassOf<TPersonDocumentLimitsWatchView>()));
    // The watch runs before the pump so that its outcome can reach the window before the picture
    // is taken.
    if (watch)
        watch->Process();
    Pump(100);
    ScreenshotSaver shots;
    shots.Save(&Window, QStringLiteral("section-start"));
}

} // namespace

namespace
{

class SummaryPageWithoutWatch : public ::testing::Test, public MainFormFixture
{
protected:
    // Window, a member, already exists here, but the forms still have to be registered before the
    // test logs in and the section tree opens.
    SummaryPageWithoutWatch()
    {
        RegisterGridForms();
        RegisterBackOffice();
    }
    ~SummaryPageWithoutWatch() override
    {
        // Objects waiting for deleteLater() are removed explicitly while Window still exists;
        // processEvents() alone does not promise to delete them.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Window.close();
    }
    TMainForm Window;
};

TEST_F(SummaryPageWithoutWatch, FiveButtonsAndNoDocumentsButton)
{
    LogIn(Window, QStringLiteral("NoWatch"), QSize(1100, 700));
    ASSERT_EQ(Window.AppMode(), amWorking);
    // The precondition of the whole test: with the module on, the sixth button would be
    // legitimate.
    ASSERT_FALSE(Window.DataBase()->ModuleEnabled(ModuleDocumentLimitsWatchView));
    auto *tree = dynamic_cast<TTreeSheetSubForm *>(Window.ActiveTabForm()->Form());
    ASSERT_NE(tree, nullptr);
    auto *page = dynamic_cast<TSummarySubForm *>(tree->ActiveForm());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PersonDocumentLimitsButtonIndex(), -1);
    for (int b = 0; b < SummaryButtonCount; ++b)
        EXPECT_GE(page->CountCommand(b), 0);
    // An exact number, so an extra command of any kind in the grid's bar is noticed, not only the
    // documents one.
    EXPECT_EQ(page->GridSubForm()->Core().Commands().size(), size_t(SummaryButtonCount));
    auto *watch = dynamic_cast<TPersonDocumentLimitsWatchView *>(
        Window.ViewsContainer()->FindView(ViewClassOf<TPersonDocumentLimitsWatchView>()));
    // The view is registered even with its module off; what it lacks is the notification item, so
    // code using the view must allow for a null NotifyItem().
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->NotifyItem(), nullptr);
}

} // namespace
