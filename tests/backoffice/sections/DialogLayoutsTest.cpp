// The order dialog of the demo, in each state its orders are in: no control
// of its main and calculation pages covers another or runs out of the
// window (the prepayment had covered the loyalty card's button), and every
// tab is named beside its picture, whole where the strip has room. The
// record windows of clients, rooms and services are as high as their
// fullest page needs: no page scrolls, none is left mostly empty.
#include "../DemoWindowFixture.h"
#include "WidgetOverlaps.h"
#include "controls/widgets/baChromeTabs.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditForm.h"
#include "forms/edit/unEditFormRules.h"
#include "forms/orders/unOrderForm.h"
#include "matrix/chessboard/unOrdersView.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <QScrollArea>

#include <functional>

#include <QApplication>
#include <QSet>

#include <gtest/gtest.h>

namespace
{

class DialogLayouts : public ::testing::Test, public DemoWindowFixture
{
protected:
    DialogLayouts() : DemoWindowFixture(&RegisterOrdersView) { QApplication::processEvents(); }
};

} // namespace

TEST_F(DialogLayouts, TheOrderDialogsPagesShowEveryControlWhole)
{
    QList<TID> orders;
    {
        TOrdersTable *table = Orders();
        TTableReadLock lock(table);
        QSet<int> states;
        for (table->First(); !table->Eof(); table->Next())
            if (!states.contains(table->State()->Value())) {
                states.insert(table->State()->Value());
                orders << table->Cur();
            }
    }
    ASSERT_GE(orders.size(), 2);
    for (const TID &id : orders) {
        TEditFormParams params(Orders(), id);
        Orders()->EditFormExecute()(params);
        QApplication::processEvents();
        TEditForm *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *edit = qobject_cast<TEditForm *>(widget);
                edit && edit->isVisible() && qobject_cast<TOrderForm *>(edit->SatelliteForm()))
                window = edit;
        ASSERT_NE(window, nullptr);
        // At the size it takes on a screen that has room for it (the test's
        // screen is smaller).
        window->resize(window->NaturalSize());
        QApplication::processEvents();
        const TChromeTabs *strip = window->TabStrip();
        for (int tab = 0; tab < strip->count(); ++tab) {
            if (!strip->isTabVisible(tab))
                continue;
            EXPECT_FALSE(strip->tabText(tab).trimmed().isEmpty()) << id.toStdString() << " tab " << tab;
            EXPECT_FALSE(strip->TabCaptionCut(tab))
                << id.toStdString() << " " << strip->tabText(tab).toStdString();
        }
        for (int tab : {0, 1}) {
            window->SetActiveTabIndex(tab);
            QApplication::processEvents();
            const QStringList overlaps = WidgetOverlaps(window);
            EXPECT_TRUE(overlaps.isEmpty())
                << id.toStdString() << " tab " << tab << ": " << overlaps.join(u'\n').toStdString();
        }
        window->ForceClose();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DialogLayouts, RecordWindowsAreAsHighAsTheirPagesNeed)
{
    auto *clients = dynamic_cast<TClientsTable *>(ClientsTable);
    ASSERT_NE(clients, nullptr);
    // The first record of the table that the filter takes.
    const struct {
        const char *name;
        TTlmTable *table;
        std::function<bool()> take;
    } cases[] = {{"client", ClientsTable, [&] { return !clients->IsCompany()->Value(); }},
                 {"room", RoomsTable, [] { return true; }},
                 {"service", ServicesTable, [] { return true; }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.table, nullptr);
        ASSERT_TRUE(bool(c.table->EditFormExecute()));
        TID id;
        {
            TTableReadLock lock(c.table);
            for (c.table->First(); !c.table->Eof() && id.isEmpty(); c.table->Next())
                if (c.take())
                    id = c.table->Cur();
        }
        ASSERT_FALSE(id.isEmpty());
        TEditFormParams params(c.table, id);
        c.table->EditFormExecute()(params);
        QApplication::processEvents();
        TEditForm *window = NewestVisibleWindow<TEditForm>();
        ASSERT_NE(window, nullptr);
        // At the size it takes on a screen that has room for it (the test's
        // screen may be smaller).
        window->resize(window->NaturalSize());
        QApplication::processEvents();
        // The lowest control of every page of field rows.
        int lowest = 0;
        int pageHeight = 0;
        for (int i = 0; i < window->TabCount(); ++i) {
            TEditFormTabObject *tab = window->Tabs(i);
            if (!window->TabStrip()->isTabVisible(i) || !tab->Wrapper)
                continue;
            window->SetActiveTabIndex(i);
            QApplication::processEvents();
            const std::string page = window->TabStrip()->tabText(i).toStdString();
            QScrollArea *box = tab->Wrapper->ScrollBox();
            ASSERT_NE(box, nullptr);
            pageHeight = tab->Panel->height();
            EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << page << " scrolls";
            for (QWidget *control :
                 box->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (control->isVisibleTo(box->widget()))
                    lowest = std::max(lowest, control->geometry().bottom() + 1);
            const QStringList overlaps = WidgetOverlaps(window);
            EXPECT_TRUE(overlaps.isEmpty()) << page << ": " << overlaps.join(u'\n').toStdString();
        }
        // No more room below the fullest page than two rows of fields.
        EXPECT_LE(pageHeight, std::max(EditFormLeastTabHeight, lowest + 2 * 32))
            << "pages " << pageHeight << " high, their controls end at " << lowest;
        window->ForceClose();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
