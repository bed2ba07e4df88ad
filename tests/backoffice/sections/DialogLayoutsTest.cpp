// The order dialog of the demo, in each state its orders are in: no control
// of its main and calculation pages covers another or runs out of the
// window (the prepayment had covered the loyalty card's button), and every
// tab is named beside its picture, whole where the strip has room.
#include "../DemoWindowFixture.h"
#include "WidgetOverlaps.h"
#include "controls/widgets/baChromeTabs.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditForm.h"
#include "forms/orders/unOrderForm.h"
#include "matrix/chessboard/unOrdersView.h"
#include "orders/tables/unOrdersTable.h"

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
