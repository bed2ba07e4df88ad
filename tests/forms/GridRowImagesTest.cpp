// The row images of the record pickers go by what the record's image means:
// a room without a picture of its own shows the rooms' icon, never the
// program's image 0 ("add").
#include "../orders/MessageBoxRecorder.h"
#include "OrderFormWindow.h"

#include "forms/binds/unRefsSubForm.h"

#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(GridRowImages, ARoomWithoutAPictureShowsTheRoomsIconInThePicker)
{
    OrderFormDataBase db;
    db.AddRoom(QStringLiteral("101"));
    db.AddRoom(QStringLiteral("102"));
    ASSERT_GT(db.rooms->ImageIndex(), 0);
    TGridFormData data = TGridFormData::CreateForSelectForm(true);
    TGridForm form;
    form.Initialize(QStringLiteral("Выбор позиции"), db.rooms, false, true, data);
    form.show();
    QApplication::processEvents();
    TGridModel &model = form.GridSubForm()->Core().Model();
    ASSERT_EQ(model.rowCount(), 2);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        EXPECT_EQ(model.data(index, TGridModel::ImageIndexRole).toInt(), db.rooms->ImageIndex())
            << row;
    }
    form.hide();
}

// The order dialog's list of items draws a room without a picture with the
// rooms' icon, as the pickers do.
TEST(GridRowImages, TheOrderDialogsItemsShowTheRoomsIcon)
{
    OrderFormDataBase db;
    MessageBoxRecorder boxes;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    const TID order = OrderFormWindow::NewSaved(room);
    OrderFormWindow dialog = OrderFormWindow::Edit(order);
    ASSERT_NE(dialog.Form, nullptr);
    TRefsSubForm *items = dialog->ItemsList();
    ASSERT_NE(items, nullptr);
    ASSERT_TRUE(items->OnGetDrawData);
    QString text = QStringLiteral("101");
    int image = 0;
    items->OnGetDrawData(items, nullptr, text, image);
    EXPECT_EQ(image, db.rooms->ImageIndex());
    EXPECT_NE(image, 0);
}
