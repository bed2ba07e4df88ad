// The free-room finder's list follows the orders: with the chessboard
// filtered by "Свободно" for a period, after any change of the orders (made
// here, brought by a synchronisation from another workstation, or by the
// channel's import) its rows and its notice ("Свободных апартаментов: N,
// можно поселить M чел.") are those a fresh search gives. A room booked
// leaves the list, a room freed comes back.
#include "../../matrix/ChessboardRefill.h"
#include "DeskWorkFixture.h"

#include "matrix/chessboard/unMatrixSubForm.h"
#include "shell/chrome/unMainBars.h"
#include "shell/unPopupForms.h"

#include <QAction>
#include <QCheckBox>
#include <QTimer>

namespace
{

class FreeRoomsFollow : public DeskWorkWindow
{
protected:
    // A shown chessboard page.
    static std::unique_ptr<TMatrixSubForm> Page()
    {
        auto page = std::make_unique<TMatrixSubForm>();
        page->resize(1100, 600);
        page->show();
        QApplication::processEvents();
        page->SetFormShowing(true);
        QApplication::processEvents();
        return page;
    }
    // The finder asked from the page's button, as the user asks it: free
    // from AFrom to ATo.
    static void FindFree(TMatrixSubForm *APage, TDateTime AFrom, TDateTime ATo)
    {
        QAction *finder = nullptr;
        for (QAction *action : APage->findChildren<QAction *>())
            if (action->text() == QStringLiteral("Подбор апартаментов..."))
                finder = action;
        ASSERT_NE(finder, nullptr);
        bool filled = false;
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TMatrixFilterForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            form->NeedFree()->setChecked(true);
            form->FreeFrom()->setDate(QDateFromDate(AFrom));
            form->FreeTo()->setDate(QDateFromDate(ATo));
            filled = true;
            form->OKButton()->click();
        });
        finder->trigger();
        ASSERT_TRUE(filled);
    }
    // The rows' captions and the notice as the page shows them.
    static QStringList Shown(TMatrixSubForm *APage)
    {
        QStringList shown;
        TOrderMatrixEx *matrix = APage->Matrix();
        for (int i = 0; i < matrix->VisibleNodeCount(); ++i)
            shown << matrix->VisibleNodes(i)->Caption();
        shown << APage->FilterNotice()->Caption();
        return shown;
    }
    // What a fresh search over the orders as they are now shows.
    QStringList Fresh(TDateTime AFrom, TDateTime ATo)
    {
        std::unique_ptr<TMatrixSubForm> page = Page();
        FindFree(page.get(), AFrom, ATo);
        QStringList shown = Shown(page.get());
        page->SetFormShowing(false);
        return shown;
    }
    static void Edit(const TID &AOrder, const std::function<void(TOrdersTable *)> &AChange)
    {
        TOrdersTable *orders = Orders();
        orders->DataBase()->BeginTransaction(etpNormal);
        {
            TTableUpdateLock lock(orders, true);
            ASSERT_TRUE(orders->Locate(AOrder));
            orders->Edit();
            AChange(orders);
            orders->Post();
        }
        orders->DataBase()->EndTransaction();
    }
};

} // namespace

TEST_F(FreeRoomsFollow, TheFinderShowsWhatAFreshSearchGivesAfterEveryChangeOfOrders)
{
    const TDateTime from = Today() + 3, to = Today() + 4;
    TOrdersTable *orders = Orders();
    const TID guest = AddClient(QStringLiteral("Смирнов"));
    // Room 101 left the day before, 102 and 103 are booked for the period.
    const TID before = AddOrder(guest, RoomIDs[0], from - 2, from);
    const TID inPeriod = AddOrder(guest, RoomIDs[1], from, to);
    const TID toMove = AddOrder(guest, RoomIDs[2], from - 1, to + 1);
    std::unique_ptr<TMatrixSubForm> page = Page();
    ASSERT_NO_FATAL_FAILURE(FindFree(page.get(), from, to));
    ASSERT_EQ(page->Matrix()->RoomRowCount(), RoomCount - 2);
    ASSERT_EQ(Shown(page.get()), Fresh(from, to));
    const int fills = page->Matrix()->FillNodesCount();

    const auto dateEdits = [&](const TID &AOrder, TDateTime AFrom, TDateTime ATo) {
        return [this, orders, AOrder, AFrom, ATo](TTlmTransaction &ATransaction, int) {
            TKnot *edit = ATransaction.WriteActionEdit(orders->TableName(), AOrder);
            edit->WriteDate(orders->DateFrom()->FieldName(), AFrom);
            edit->WriteDate(orders->DateTo()->FieldName(), ATo);
            return orders->CharName();
        };
    };
    const struct {
        const char *Name;
        std::function<void()> Change;
        int Rows; // rooms listed after it
    } changes[] = {
        {"an order extended into the period here",
         [&] { Edit(before, [&](TOrdersTable *O) { O->DateTo()->SetValue(to); }); }, RoomCount - 3},
        {"another workstation cancels an order of the period",
         [&] {
             Reloads reloads(*this, 1, [&](TTlmTransaction &ATransaction, int) {
                 ATransaction.WriteActionEdit(orders->TableName(), inPeriod)
                     ->WriteInt(orders->State()->FieldName(), osCancelled);
                 return orders->CharName();
             });
             ASSERT_TRUE(reloads.Start());
             reloads.Release();
             ASSERT_TRUE(DeskWork::PumpUntil([&] { return reloads.Finished(); }));
         },
         RoomCount - 2},
        {"another workstation moves an order out of the period",
         [&] {
             Reloads reloads(*this, 1, dateEdits(toMove, to + 5, to + 6));
             ASSERT_TRUE(reloads.Start());
             reloads.Release();
             ASSERT_TRUE(DeskWork::PumpUntil([&] { return reloads.Finished(); }));
         },
         RoomCount - 1},
        {"the channel's import books five rooms for the period",
         [&] {
             Import import(*this, Nights(QStringLiteral("F-"), 5, from));
             ASSERT_TRUE(import.Start());
             ASSERT_TRUE(DeskWork::PumpUntil([&] { return import.Finished(); }));
             ASSERT_EQ(import.Result(), 5);
         },
         RoomCount - 6},
        {"an order of the period moved on by a day here",
         [&] {
             Edit(before, [&](TOrdersTable *O) {
                 O->DateFrom()->SetValue(to);
                 O->DateTo()->SetValue(to + 1);
             });
         },
         RoomCount - 5},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(c.Change());
        ASSERT_NO_FATAL_FAILURE(SettleRefill(page.get()));
        EXPECT_EQ(page->Matrix()->RoomRowCount(), c.Rows);
        EXPECT_EQ(Shown(page.get()), Fresh(from, to));
    }
    // A change that keeps the rooms free as they were makes no new rows.
    const int fillsBefore = page->Matrix()->FillNodesCount();
    EXPECT_GT(fillsBefore, fills);
    Edit(inPeriod, [&](TOrdersTable *O) { O->Notes()->SetValue(QStringLiteral("Поздний заезд")); });
    ASSERT_NO_FATAL_FAILURE(SettleRefill(page.get()));
    EXPECT_EQ(page->Matrix()->FillNodesCount(), fillsBefore);
    page->SetFormShowing(false);
}
