// The item picker's window: scanned codes, the places of the selection.
#include "../orders/OrderFormDialog.h"

#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/orders/unOrderItemsPicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace
{

// Adds 19 to the default modules; the test below opens its database with this list and requires
// the picker to have a barcode notifier.
TIntegerDynArray OipModulesWithScanner()
{
    TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
    modules << 19;
    return modules;
}

} // namespace

// Tests scanning at two levels. A picker window built directly shows how key presses and codes
// change the selection; then the order dialog's modal picker shows how repeated scans become an
// item count in the model.
TEST(OrderItemsPicker, ScannedCodesSelectItemsAndCountCountableOnes)
{
    OrderFormDataBase db(OipModulesWithScanner());
    const TID bike = db.AddRoom(QStringLiteral("Велосипед"), 1);
    const TID room = db.AddRoom(QStringLiteral("Номер 1"), 2);
    db.EditIn(db.rooms, bike, [&] {
        // Only the bike is counted, so a repeated code raises its count, while the room's repeated
        // code changes nothing.
        db.rooms->UseCount()->SetValue(true);
        db.rooms->Barcode()->SetValue(QStringLiteral("2000001"));
    });
    db.EditIn(db.rooms, room, [&] { db.rooms->Barcode()->SetValue(QStringLiteral("2000002")); });
    OrderFormDialog dialog(db);
    dialog.OpenNew({});

    TFormItemsTable table;
    table.CreateIndependent({});
    TFormItemsParams params;
    params.Period = {OrderFormToday + 0.5, OrderFormToday + 1.5};
    table.Fill(params);
    TGridFormEx form;
    form.Initialize(QStringLiteral("Выберите позиции"), &table, false, false,
                    TGridFormData::CreateForSelectForm(true));
    form.show();
    QApplication::processEvents();
    ASSERT_NE(form.BarcodeNotifier(), nullptr);
    TGridCore &grid = form.GridSubForm()->Core();
    grid.SetSelectedIDs({});

    // A scanner types into the list or the search box: digits, then Enter,
    // which the code takes (the window does not see it).
    auto scan = [](QWidget *ATarget, const QString &ACode) {
        for (QChar c : ACode) {
            // Qt's digit keys are consecutive, so the character 2 becomes Key_0 + 2, which is
            // Key_2. This holds for codes made of digits only.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, c);
            QApplication::sendEvent(ATarget, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(ATarget, &enter);
        // sendEvent returns after the event is handled, so the accepted flag already tells whether
        // Enter was taken.
        return enter.isAccepted();
    };
    EXPECT_TRUE(scan(form.GridSubForm()->TreeList(), QStringLiteral("2000002")));
    EXPECT_EQ(grid.SelectedIDs(), TIDs{room});
    // Enter could also have confirmed the window; it must still be open after the scan.
    EXPECT_TRUE(form.isVisible());
    grid.SetSelectedIDs({});
    EXPECT_TRUE(scan(form.GridSubForm()->SearchBox(), QStringLiteral("2000002")));
    EXPECT_EQ(grid.SelectedIDs(), TIDs{room});
    grid.SetSelectedIDs({});

    form.BarcodeNotifierBarcode(QStringLiteral("9999999")); // unknown: nothing changes
    EXPECT_TRUE(grid.SelectedIDs().isEmpty());
    form.BarcodeNotifierBarcode(QStringLiteral("2000002"));
    form.BarcodeNotifierBarcode(QStringLiteral("2000002")); // an ordinary item again: nothing
    EXPECT_EQ(grid.SelectedIDs(), TIDs{room});
    // The compared ending is exactly nine characters long, and its 2 is the number the room was
    // added with.
    EXPECT_EQ(form.GetStatusText().right(9), QStringLiteral(", мест: 2"));

    // Through the order dialog's picker: the first scan selects, each later
    // one counts once more.
    TOrderItemsPick pick;
    pick.Period = {OrderFormToday + 0.5, OrderFormToday + 1.5};
    pick.Model = &dialog.M;
    TIDs picked;
    // OrderSelectItems blocks while its window is open, so the scans are queued beforehand and run
    // inside the modal event loop.
    QTimer::singleShot(0, [&] {
        auto *picker = qobject_cast<TGridFormEx *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(OrderItemsPickerModel(), &dialog.M);
        // The first scan selects the bike with a count of 1, and the next two raise it to 2 and 3,
        // which the hint shows.
        for (int i = 0; i < 3; ++i)
            picker->BarcodeNotifierBarcode(QStringLiteral("2000001"));
        EXPECT_EQ(picker->LastHint(), QStringLiteral("3"));
        picker->OKButton()->click();
    });
    EXPECT_TRUE(OrderSelectItems(pick, picked));
    EXPECT_EQ(picked, TIDs{bike});
    EXPECT_EQ(dialog.M.SelectedItems, TIDs{bike});
    // The counts run parallel to the selected items: one bike in the list, with 3 at the same
    // index.
    EXPECT_EQ(dialog.M.SelectedItemCounts, QList<int>{3});
    // The picker's model is set only while the picker is open.
    EXPECT_EQ(OrderItemsPickerModel(), nullptr);
}
