// Screenshots of the order dialog's small dialogs: the cancel question and
// the guests-to-places dialog (see FormsScreenshotsTest.cpp for the folder).
#include "../orders/OrderFormFixture.h"
#include "../shell/ScreenshotSaver.h"
#include "../shell/ShellFixture.h"

#include "forms/orders/unClientToItemsAssocsForm.h"
#include "forms/orders/unOrderCancelForm.h"
#include "../orders/MessageBoxRecorder.h"
#include "OrderFormWindow.h"

#include <gtest/gtest.h>

namespace
{

// Opens the order dialog and two of its small dialogs over a fresh order database and saves a
// picture of each state. Each test builds its own OrderFormDataBase before any form, so the form
// is destroyed first. The order dialog is opened twice: once to calculate and save the order, and
// again to show what was stored.
class FormsOrdersPictures : public ::testing::Test
{
protected:
    void Save(QWidget *AWindow, const QString &AName) { m_saver.SaveShown(AWindow, AName); }
    GlobalFixture m_global;
    ScreenshotSaver m_saver;
};

} // namespace

TEST_F(FormsOrdersPictures, OrderCancelDialog)
{
    OrderFormDataBase db;
    TOrderCancelForm form({{}, {}, TMoney::FromInt(12500), TMoney::FromInt(3000),
                           TMoney::FromInt(12500)});
    // The box is ticked by hand, so the picture shows the dialog with a penalty chosen.
    form.PenaltyBox()->SetChecked(true);
    Save(form.Form(), QStringLiteral("order-cancel-dialog"));
}

TEST_F(FormsOrdersPictures, GuestsToPlacesDialog)
{
    OrderFormDataBase db;
    const TID dorm = db.AddRoom(QStringLiteral("Дорм 12"), 4);
    const TID single = db.AddRoom(QStringLiteral("Номер 3"), 1);
    // The list gets its full size at once, because the guests below keep pointers to its elements
    // and growing it later could move them. It also has to outlive the form.
    QList<TClientToItemsAssocs> assocs(3);
    const QList<TAssocsClient> guests{
        {db.AddClient(QStringLiteral("Анна Петрова")), {}, &assocs[0]},
        {db.AddClient(QStringLiteral("Борис Смирнов")), {}, &assocs[1]},
        {db.AddClient(QStringLiteral("Вера Орлова")), {}, &assocs[2]}};
    // The first and third guests get a room and the second none, so the picture has both assigned
    // and unassigned guests.
    assocs[0].Add(dorm, 2);
    assocs[2].Add(single, 0);
    TClientToItemsAssocsForm form;
    form.setWindowTitle(QStringLiteral("Соответствия позиций"));
    form.Fill({dorm, single}, guests);
    Save(&form, QStringLiteral("guests-to-places-dialog"));
}

TEST_F(FormsOrdersPictures, OrderDialog)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("Номер 12"), 2);
    db.SetDayPrice(room, 3500);
    // Four services flagged for fast selection exist before the order window opens.
    for (const char *name : {"Завтрак", "Парковка", "Трансфер", "Поздний выезд"})
        db.AddIn(db.services, [&] {
            db.services->NameField()->SetValue(QString::fromUtf8(name));
            db.services->FastSelect()->SetValue(true);
        });
    const TID anna = db.AddClient(QStringLiteral("Анна Петрова"), GenderFemale);
    const TID boris = db.AddClient(QStringLiteral("Борис Смирнов"), GenderMale);
    const TID order = db.AddOrder({{room}, OrderFormToday, OrderFormToday + 3, -1, -1, osReserved,
                                   {anna, boris}});
    {
        // The recorder lives through the calculation and the save, and the block closes this
        // window before the order is opened again.
        MessageBoxRecorder yes;
        OrderFormWindow created = OrderFormWindow::Edit(order);
        created.Model().UpdateCalc({nucLiving, nucServices}, false);
        created.Save();
    }
    OrderFormWindow host = OrderFormWindow::Edit(order);
    // expandedTo takes the larger value for each side, so a window of 800 x 700 becomes 900 x 700
    // and is never shrunk.
    host.Window()->resize(host.Window()->size().expandedTo(QSize(900, 640)));
    Save(host.Window(), QStringLiteral("order-dialog-main"));
    // Tab indexes start at 0, so this is the second tab; the same window serves both pictures.
    host.Window()->SetActiveTabIndex(1);
    Save(host.Window(), QStringLiteral("order-dialog-calculation"));
}
