// The room's card shows every control of its pages whole, at the size it
// opens with and when it is made narrower: the comment never covers the
// button that gives the room prices of its own.
#include "../DemoWindowFixture.h"
#include "WidgetOverlaps.h"
#include "backoffice/rooms/unItemForms.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditFormOnce.h"
#include "matrix/chessboard/unOrdersView.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

class ItemFormLayout : public ::testing::Test, public DemoWindowFixture
{
protected:
    ItemFormLayout() : DemoWindowFixture(&RegisterOrdersView) {}
};

} // namespace

TEST_F(ItemFormLayout, TheCommentLeavesThePricesButtonFree)
{
    TID id;
    {
        TTableReadLock lock(RoomsTable);
        ASSERT_TRUE(RoomsTable->Locate1(RoomsTable->NameField(), TVariant(QStringLiteral("Домик 1"))));
        id = RoomsTable->Cur();
    }
    TEditFormParams room(RoomsTable, id);
    ItemFormExecuteEdit(room);
    auto *item = NewestVisibleWindow<TItemForm>();
    ASSERT_NE(item, nullptr);
    QApplication::processEvents();
    QPushButton *prices = nullptr;
    for (QPushButton *b : item->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Задать особые прайсы"))
            prices = b;
    ASSERT_NE(prices, nullptr);
    for (int width : {item->width(), 760, 640}) {
        item->resize(width, item->height());
        QApplication::processEvents();
        ASSERT_TRUE(prices->isVisible()) << width;
        const QStringList overlaps = WidgetOverlaps(prices->window());
        EXPECT_TRUE(overlaps.isEmpty()) << width << ": " << overlaps.join(u'\n').toStdString();
    }
    item->ForceClose();
}
