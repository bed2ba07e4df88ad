// The order dialog on an edit window: opening, the head's rules, the
// calculation's commands, cancelling.
#include "../orders/MessageBoxRecorder.h"
#include "OrderFormWindow.h"

#include "base/process/cuApplicationSession.h"
#include "controls/widgets/baComEdit.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridDelegates.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/orders/unOrderCancelForm.h"
#include "model/money/unBSOTable.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unPopupForms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace
{

const TDateTimePeriod kOftDay{OrderFormToday + 0.5, OrderFormToday + 1.5};

// Sets a program setting for the test's lifetime.
template <class T> struct OftSetting {
    T &Ref;
    T Old;
    // Old is copied from the setting before the body overwrites it. The destructor puts it back
    // even when an ASSERT leaves the test early, so the change does not leak into other tests.
    OftSetting(T &ARef, T AValue) : Ref(ARef), Old(ARef) { Ref = AValue; }
    ~OftSetting() { Ref = Old; }
};

// Answers the cancel question once it shows: a penalty of APenalty, with a
// form for it when asked.
void OftConfirmCancelLater(const QString &APenalty, bool AWithForm)
{
    // Has to be called before the click that opens the question. That click blocks in the dialog's
    // own event loop, and the timer fires from inside it.
    QTimer::singleShot(0, [APenalty, AWithForm] {
        auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        // The box for the form is enabled only once the penalty box is checked, and a click on a
        // disabled box does nothing. So the penalty box has to come first among the window's
        // children.
        for (QCheckBox *box : window->findChildren<QCheckBox *>())
            if (box->text() == QStringLiteral("Удержать неустойку") ||
                (AWithForm && box->text() == QStringLiteral("Оформить БСО на сумму неустойки")))
                box->click();
        // The amount goes into the first edit that is not read-only, and the loop stops there so
        // that no other edit is overwritten.
        for (TComEdit *edit : window->findChildren<TComEdit *>())
            if (!edit->isReadOnly()) {
                edit->setText(APenalty);
                break;
            }
        for (QPushButton *button : window->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("OK"))
                button->click();
    });
}

// Line editors that take Ctrl+D for themselves, as they do under the X11 key
// bindings (the selected text or the next letter goes).
class OftX11LineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    // The key is used up here and not passed on. A grid that only waited for unhandled keys would
    // not see Ctrl+D.
    void keyPressEvent(QKeyEvent *AEvent) override
    {
        if (AEvent->key() == Qt::Key_D && AEvent->modifiers() == Qt::ControlModifier)
            del();
        else
            QLineEdit::keyPressEvent(AEvent);
    }
};

class OftX11Delegate : public TGridItemDelegate
{
public:
    using TGridItemDelegate::TGridItemDelegate;

protected:
    // Lets the base class choose the editor and swaps only line edits; editors of other kinds are
    // returned as they are. The unused one is deleted at once, otherwise it would stay behind as a
    // child of AParent.
    QWidget *CreateFamilyEditor(QWidget *AParent, const TGridColumn &AColumn) const override
    {
        QWidget *editor = TGridItemDelegate::CreateFamilyEditor(AParent, AColumn);
        if (!qobject_cast<QLineEdit *>(editor))
            return editor;
        delete editor;
        return new OftX11LineEdit(AParent);
    }
};

} // namespace

TEST(OrderForm, ANewOrderOpensPricedWithItsStateAndCaption)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    // Two nights at 3000 a day, which gives the 6000 expected below. A new order starts as
    // reserved and cannot be cancelled yet.
    OrderFormWindow host = OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 2.5});
    TOrderForm &form = *host.Form;
    EXPECT_EQ(form.ItemsList()->Value(), TIDs{room});
    EXPECT_TRUE(form.StateRadio(osReserved)->isChecked());
    EXPECT_FALSE(form.StateRadio(osCancelled)->isEnabled());
    EXPECT_EQ(form.Model().Price, TMoney::FromInt(6000));
    EXPECT_TRUE(host.Window()->windowTitle().contains(QStringLiteral("Бронь ") + form.Model().Key));
    EXPECT_TRUE(host.Window()->windowTitle().contains(QStringLiteral("к оплате 6\u00A0000")));
    // Only the first five characters are compared, the digits with their no-break space, so
    // whatever follows the amount does not matter here.
    EXPECT_EQ(form.PriceLabel()->text().left(5), QStringLiteral("6\u00A0000"));
    // Moving the start onto the finish pushes the finish a day on.
    form.DateFrom()->setDate(QDate(2024, 1, 3));
    // The finish was 3 January, the same day as the new start, so it moves to the 4th. One night
    // is left and the price falls to 3000.
    EXPECT_EQ(form.DateTo()->date(), QDate(2024, 1, 4));
    EXPECT_EQ(form.Model().Price, TMoney::FromInt(3000));
    host.Save();
    TTableReadLock lock(db.orders);
    ASSERT_TRUE(db.orders->Locate(host.Record()));
    // A whole day is expected although the window was opened with a noon start: the fraction is
    // not stored for this order.
    EXPECT_EQ(db.orders->DateFrom()->Value(), OrderFormToday + 2);
}

// The arrival and departure take dates typed as people type them, with or
// without the dots; a day that does not exist is refused with a message and
// the period stays. (The dates had taken no typed digit at all.)
TEST(OrderForm, TypedDatesSetThePeriodAndAWrongOneIsRefused)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    OrderFormWindow host = OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 2.5});
    TOrderForm &form = *host.Form;
    // Types as a user would, one press and release for each character, over a selection so that
    // the old date is replaced. For digits and the dot the character's code is also Qt's key code.
    const auto type = [](TDateEdit *AEdit, const QString &AText) {
        AEdit->setFocus();
        AEdit->selectAll();
        for (const QChar ch : AText) {
            QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(AEdit, &press);
            QKeyEvent release(QEvent::KeyRelease, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(AEdit, &release);
        }
        // Leaving the edit ends the date.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        // Sent by hand because the events go straight to the edit and the focus does not really
        // move. Without it the typed date would not be taken as finished.
        QApplication::sendEvent(AEdit, &out);
    };
    MessageBoxRecorder boxes;
    // From 1 to 5 January is four nights, 12000. Moving the start to the 2nd below leaves three,
    // 9000, and neither entry may bring up a message.
    type(form.DateTo(), QStringLiteral("05012024"));
    EXPECT_EQ(form.DateTo()->date(), QDate(2024, 1, 5));
    EXPECT_EQ(form.Model().Price, TMoney::FromInt(12000));
    type(form.DateFrom(), QStringLiteral("2.1.2024"));
    EXPECT_EQ(form.DateFrom()->date(), QDate(2024, 1, 2));
    EXPECT_EQ(form.Model().Price, TMoney::FromInt(9000));
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.value(0).toStdString();
    // February has no 31st. One message is expected, and both the date and the text shown must go
    // back to 5 January, so that the field does not display what the order does not hold.
    type(form.DateTo(), QStringLiteral("31.02.2024"));
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("не принята"))) << boxes.Texts[0].toStdString();
    EXPECT_EQ(form.DateTo()->date(), QDate(2024, 1, 5));
    EXPECT_EQ(form.DateTo()->text(), QStringLiteral("05.01.2024"));
    host.Save();
    TTableReadLock lock(db.orders);
    ASSERT_TRUE(db.orders->Locate(host.Record()));
    // The refused date left no trace in the record: it holds 2 January to 5 January, the last two
    // dates that were accepted.
    EXPECT_EQ(db.orders->DateFrom()->Value(), OrderFormToday + 1);
    EXPECT_EQ(db.orders->DateTo()->Value(), OrderFormToday + 4);
}

TEST(OrderForm, HoursUnderADayOpenHourlyOnlyWithTheModule)
{
    // Six hours of one day, 12:00 to 18:00. The flag passed with it to New says that the times
    // count.
    const TDateTimePeriod hours{OrderFormToday + 0.5, OrderFormToday + 0.75};
    {
        // The block destroys the first dialog and its database before a second database with other
        // modules is built.
        OrderFormDataBase db;
        const TID room = db.AddRoom(QStringLiteral("101"));
        OrderFormWindow host = OrderFormWindow::New(okItems, room, hours, true);
        EXPECT_TRUE(host->PricePerHour()->isChecked());
        EXPECT_EQ(host->TimeFrom()->text(), QStringLiteral("12:00"));
    }
    TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
    modules.removeAll(32768);
    OrderFormDataBase db(modules);
    const TID room = db.AddRoom(QStringLiteral("101"));
    OrderFormWindow host = OrderFormWindow::New(okItems, room, hours, true);
    // The same period falls back to the price per day, and both the time edit and the hourly
    // choice are hidden rather than disabled.
    EXPECT_TRUE(host->PricePerDay()->isChecked());
    EXPECT_TRUE(host->TimeFrom()->isHidden());
    EXPECT_TRUE(host->PricePerHour()->isHidden());
}

TEST(OrderForm, OrdersWithoutItemsRepairOrdersAndPrepaidOrdersLimitTheirHead)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    {
        // An order with no items. It is stored with a period of six days, but the dialog opens on
        // its second tab and the model makes the finish equal to the start.
        const TID services = db.AddOrder({{}, OrderFormToday + 3, OrderFormToday + 9});
        OrderFormWindow host = OrderFormWindow::Edit(services);
        EXPECT_TRUE(host->DateFrom()->isHidden());
        EXPECT_TRUE(host->ItemsList()->isHidden());
        EXPECT_TRUE(host->StateRadio(osRepair)->isHidden());
        EXPECT_EQ(host.Window()->ActiveTabIndex(), 1);
        EXPECT_EQ(host.Model().DateTo, host.Model().DateFrom);
    }
    {
        const TID repair = db.AddOrder({{room}, OrderFormToday, OrderFormToday + 1, -1, -1,
                                        osRepair});
        OrderFormWindow host = OrderFormWindow::Edit(repair);
        // Goes through states 0 to 6: a repair order offers no state to choose at all. Its items
        // can be seen but not changed.
        for (int state = 0; state < 7; ++state)
            EXPECT_TRUE(host->StateRadio(state)->isHidden()) << state;
        EXPECT_TRUE(host->ItemsList()->ReadOnly());
        EXPECT_FALSE(host->SelectItemsButton()->isEnabled());
    }
    const TID paid = db.AddOrder({{room}, OrderFormToday + 4, OrderFormToday + 6});
    db.EditIn(db.orders, paid, [&] { db.orders->PriceReceived()->SetValue(TMoney::FromInt(500)); });
    // The right is denied only now, when the order already holds a payment of 500. The start is
    // then locked while the finish stays open.
    db.session.DeniedWrite = {QStringLiteral("Orders.DateFrom")};
    {
        OrderFormWindow host = OrderFormWindow::Edit(paid);
        EXPECT_FALSE(host->DateFrom()->isEnabled());
        EXPECT_FALSE(host->TimeFrom()->isEnabled());
        EXPECT_TRUE(host->DateTo()->isEnabled());
    }
    const TID unpaid = db.AddOrder({{room}, OrderFormToday + 7, OrderFormToday + 8});
    // The same right is still denied, but nothing has been paid on this order, so its start can be
    // changed. The lock needs both conditions together.
    OrderFormWindow host = OrderFormWindow::Edit(unpaid);
    EXPECT_TRUE(host->DateFrom()->isEnabled());
    db.session.DeniedWrite.clear();
}

TEST(OrderForm, ItemsButtonsFollowTheSetting)
{
    OrderFormDataBase db;
    // Set before the dialog opens, and declared before it too, so the old value returns only after
    // the dialog is gone. With 3 the single select button gives way to separate add and delete
    // buttons.
    OftSetting<int> setting(GlobalSettings().OrderFormSelectItemsButton, 3);
    OrderFormWindow host = OrderFormWindow::New(okItems, {}, kOftDay);
    EXPECT_TRUE(host->SelectItemsButton()->isHidden());
    EXPECT_FALSE(host->AddItemsButton()->isHidden());
    EXPECT_FALSE(host->DeleteItemButton()->isHidden());
    EXPECT_TRUE(host->ItemsList()->Options() & erfUseDeleteButton);
}

TEST(OrderForm, PrepaidOrdersKeepTheirItemsWithoutTheRight)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID order = db.AddOrder({{room}});
    db.EditIn(db.orders, order, [&] { db.orders->PriceReceived()->SetValue(TMoney::FromInt(500)); });
    db.session.DeniedWrite = {QStringLiteral("Orders.RemoveItems")};
    OrderFormWindow host = OrderFormWindow::Edit(order);
    // The deletion step is called directly and must refuse by exception. ADD_FAILURE is reached
    // only if it returns, and another type of exception would fail the test as well.
    try {
        host->ItemsDeleting();
        ADD_FAILURE();
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("У вас нет прав на удаление позиций из предоплаченных заказов"));
    }
    EXPECT_EQ(host->ItemsList()->Value(), TIDs{room});
    db.session.DeniedWrite.clear();
}

TEST(OrderForm, FinishingUnpaidWarnsAndOffersToday)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    MessageBoxRecorder boxes;
    TID order;
    {
        // From noon yesterday to noon in three days. The past start brings up a question on
        // saving, which the recorder answers.
        OrderFormWindow created =
            OrderFormWindow::New(okItems, room, {OrderFormToday - 1 + 0.5, OrderFormToday + 3.5});
        created->StateRadio(osLiving)->setChecked(true);
        created.Save(); // asked whether to start in the past: yes
        order = created.Record();
    }
    OrderFormWindow host = OrderFormWindow::Edit(order);
    // Drops what was recorded while the order was created, so that the count of two below covers
    // only the click on the departed state.
    boxes.Clear();
    // Answers are used in the order the boxes appear: OK to the warning about the unpaid rest,
    // then yes to finishing today. That moves the finish from 4 January to the 1st.
    boxes.Answers = {IDOK, IDYES};
    host->StateRadio(osDeparted)->click();
    ASSERT_EQ(boxes.Texts.size(), 2);
    EXPECT_EQ(boxes.Texts[0], QStringLiteral("Заказ оплачен не полностью, необходимо произвести "
                                             "доплату/возврат."));
    EXPECT_EQ(host->DateTo()->date(), QDate(2024, 1, 1));
}

TEST(OrderForm, ADismissedCancelPutsTheStateBackAPenaltyReplacesTheLines)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    TID order;
    {
        OrderFormWindow created =
            OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 3.5});
        created.Save();
        order = created.Record();
    }
    OrderFormWindow host = OrderFormWindow::Edit(order);
    // Dismissed: the reserved state comes back through the posted call.
    QTimer::singleShot(0, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    host->StateRadio(osCancelled)->click();
    QApplication::processEvents();
    EXPECT_TRUE(host->StateRadio(osReserved)->isChecked());
    // Confirmed with a penalty of 500: one line remains.
    OftConfirmCancelLater(QStringLiteral("500"), false);
    host->StateRadio(osCancelled)->click();
    QApplication::processEvents();
    EXPECT_TRUE(host->StateRadio(osCancelled)->isChecked());
    TOrderCalcFormTable *calc = host.Model().Calc();
    // The line for the three nights is gone and the penalty is the only one left, so the order's
    // price is the penalty's 500 and not 3000.
    ASSERT_EQ(calc->RecordCount(), 1);
    calc->First();
    EXPECT_EQ(calc->CustomName()->Value(), OrderPenaltyLineName);
    EXPECT_EQ(host.Model().Price, TMoney::FromInt(500));
}

TEST(OrderForm, SixBoxesOfEightFastSelectServicesAndAutomaticLinesStay)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    // Added in reverse alphabetical order, so the boxes can come out from А to Е only if they are
    // sorted by name. With eight services and six boxes, Ж and З are left out.
    for (const char *name : {"З", "Ж", "Е", "Д", "Г", "В", "Б", "А"})
        db.AddIn(db.services, [&] {
            db.services->NameField()->SetValue(QString::fromUtf8(name));
            db.services->FastSelect()->SetValue(true);
        });
    OrderFormWindow host = OrderFormWindow::New(okItems, room, kOftDay);
    const QList<QCheckBox *> &boxes = host->FastSelectBoxes();
    ASSERT_EQ(boxes.size(), 6);
    EXPECT_EQ(boxes.first()->text(), QStringLiteral("А"));
    EXPECT_EQ(boxes.last()->text(), QStringLiteral("Е"));
    // The accommodation line is already there, so checking a box makes two lines, and unchecking
    // it takes away that service's line alone.
    boxes[1]->click();
    EXPECT_EQ(host.Model().Calc()->RecordCount(), 2);
    boxes[1]->click();
    EXPECT_EQ(host.Model().Calc()->RecordCount(), 1);

    // The accommodation line refuses deletion.
    MessageBoxRecorder messages;
    TIDs lines = {host.Model().Calc()->Cur()};
    host->CalcGrid()->Core().SetSelectedIDs(lines);
    // The handler gets the list by reference and takes out the lines that may not go. An empty
    // list afterwards means the deletion was refused, and one message must say why.
    host->CalcGrid()->Core().OnBeforeDeleting(nullptr, lines);
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(messages.Texts[0].startsWith(QStringLiteral("Эту запись нельзя удалить, т.к.")));
}

TEST(OrderForm, APenaltyFormGoesToTheOrdersFormsWithThePenalty)
{
    OrderFormDataBase db;
    MessageBoxRecorder yes;
    auto *bso = static_cast<TBookingBSOTable *>(BSOTable);
    // The only free form in the database. The helper that answers the cancel question does not
    // pick a form, and OK refuses when none is chosen, so the dialog must have preselected this
    // one.
    const TID form = db.AddIn(bso, [&] {
        bso->NameField()->SetValue(QStringLiteral("АА000001"));
        bso->Date()->SetValue(OrderFormToday - 10);
    });
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    TID order;
    {
        OrderFormWindow created = OrderFormWindow::New(okItems, room, kOftDay);
        created.Save();
        order = created.Record();
    }
    OrderFormWindow host = OrderFormWindow::Edit(order);
    // Asks for the form as well as the penalty. The form must end up with the 300 of the penalty
    // and not with the order's price of 1000.
    OftConfirmCancelLater(QStringLiteral("300"), true);
    host->StateRadio(osCancelled)->click();
    QApplication::processEvents();
    ASSERT_TRUE(host->StateRadio(osCancelled)->isChecked());
    // The table is read only after the save, to see that the form was written together with its
    // order.
    host.Save();
    TTableReadLock lock(bso);
    ASSERT_TRUE(bso->Locate(form));
    EXPECT_EQ(bso->OrderID()->Value(), order);
    EXPECT_EQ(bso->Money()->Value(), TMoney::FromInt(300));
}

TEST(OrderForm, ACancelledDatePromptSkipsOnlyThatService)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    // This service is bound to an execution date, so adding it brings up a date prompt; the plain
    // one is added without a question.
    const TID dated = db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Экскурсия"));
        db.services->BindMode()->SetValue(sbmExecutionDate);
    });
    const TID plain = db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Завтрак"));
    });
    OrderFormHooks().SelectServices = [&](const TIDs &, bool, TIDs &AServices) {
        // Both services are handed over in one choice, so closing the prompt of one must not throw
        // away the other.
        AServices = {plain, dated};
        return true;
    };
    OrderFormWindow host = OrderFormWindow::New(okItems, room, kOftDay);
    const int before = host.Model().Calc()->RecordCount();
    QTimer::singleShot(0, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close(); // the date prompt of the dated service
    });
    host->AddServicesClicked();
    // The hook is global and captures this test's locals by reference, so it is cleared as soon as
    // the click has returned.
    OrderFormHooks().SelectServices = {};
    TOrderCalcFormTable *calc = host.Model().Calc();
    // Exactly one line more than before, and the two lookups show that it is the plain service's.
    EXPECT_EQ(calc->RecordCount(), before + 1);
    EXPECT_TRUE(calc->Locate1(calc->Service(), TVariant(plain)));
    EXPECT_FALSE(calc->Locate1(calc->Service(), TVariant(dated)));
}

TEST(OrderForm, AScannedCodeSelectsItsItemAndItsEnterPressesNoButton)
{
    TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
    modules << 19;
    OrderFormDataBase db(modules);
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.EditIn(db.rooms, room, [&] { db.rooms->Barcode()->SetValue(QStringLiteral("4600001")); });
    OrderFormWindow host = OrderFormWindow::New(okItems, room, kOftDay);
    ASSERT_NE(host->BarcodeNotifier(), nullptr);
    // The scanned keys must arrive while the list has the focus in an active window. The ASSERT
    // below separates a focus problem on the test machine from a failure of the scan.
    host.Window()->activateWindow();
    QApplication::setActiveWindow(host.Window());
    QListWidget *list = host->ItemsList()->List();
    list->setFocus();
    // Starts with nothing selected, so that the selection found at the end can only come from the
    // code.
    list->clearSelection();
    QApplication::processEvents();
    ASSERT_TRUE(list->hasFocus());
    int applied = 0;
    QObject::connect(host.Window()->OKButton(), &QPushButton::clicked, [&] { ++applied; });
    // A scanner types like a keyboard, so each digit is sent as a key press. Qt's digit keys
    // follow one another, so Key_0 plus 4 is Key_4.
    for (QChar c : QStringLiteral("4600001")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(list, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // Return closes the code. In a dialog it would normally press the default button, so the
    // counter on OK must stay at zero and the window must stay open.
    QApplication::sendEvent(list, &enter);
    EXPECT_EQ(host->ItemsList()->SelectedIDs(), TIDs{room});
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(host.Window()->isVisible());
}

TEST(OrderForm, APaymentWithAReceiptIsSavedBeforeTheReceiptAFailedPrintSaysSo)
{
    OrderFormDataBase db;
    MessageBoxRecorder boxes;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    // Stays at -1 if the receipt hook is not called at all, which keeps that case apart from
    // printing with an empty cash box.
    int cashboxWhenPrinted = -1;
    // Takes the place of the payment window: it pays by card, asks for a receipt and returns true
    // as if accepted. The amount is left as the dialog proposed it.
    OrderFormHooks().PaymentFormExecute = [](const TIDs &, TMoneyTransaction &ATransaction,
                                             bool &APrintReceipt) {
        ATransaction.CashMode = cmCard;
        APrintReceipt = true;
        return true;
    };
    // Counts the cash box records at the moment of printing and then fails. This shows both that
    // the payment came first and what the user is told when the printer does not answer.
    OrderFormHooks().PrintReceipt = [&](TOrderFormModel &) {
        cashboxWhenPrinted = db.cashbox->RecordCount();
        throw Exception(QStringLiteral("принтер не отвечает"));
    };
    TID order;
    {
        OrderFormWindow created = OrderFormWindow::New(okItems, room, kOftDay);
        created.Save();
        order = created.Record();
    }
    OrderFormWindow host = OrderFormWindow::Edit(order);
    EXPECT_FALSE(host->PayButton()->isHidden());
    boxes.Clear();
    host->PayClicked();
    OrderFormHooks().PaymentFormExecute = {};
    OrderFormHooks().PrintReceipt = {};
    EXPECT_EQ(cashboxWhenPrinted, 1); // the payment was in the cash box first
    EXPECT_EQ(db.cashbox->RecordCount(), 1);
    ASSERT_FALSE(boxes.Texts.isEmpty());
    EXPECT_TRUE(boxes.Texts.last().startsWith(QStringLiteral("Оплата сохранена, но чек не напечатан")));
    // The payment list is empty, so the next save cannot write the same payment again. The 1000
    // for the one night has moved to the sum received earlier.
    EXPECT_TRUE(host.Model().MoneyTransactions.isEmpty());
    EXPECT_EQ(host.Model().PriceReceivedPrev, TMoney::FromInt(1000));
}

// An order written without a price list (by an import, an older program or a
// script) is priced by the main list; its dialog must say so and recalculate
// by it, not switch it to a manual calculation that drops every line.
TEST(OrderForm, AnOrderWithoutAPriceListOpensOnTheMainListAndRecalculatesByIt)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    const TID order = db.AddOrder({.Items = {room}, .To = OrderFormToday + 2});
    // Clearing leaves the field without a value, which is not the same as storing 0, the number of
    // the main list that the box is expected to show.
    db.EditIn(db.orders, order, [&] { db.orders->PriceNumber()->Clear(); });
    OrderFormWindow host = OrderFormWindow::Edit(order);
    TOrderForm &form = *host.Form;
    EXPECT_EQ(form.PriceNumberBox()->currentData().toInt(), 0);
    form.DateTo()->setDate(QDateFromDate(OrderFormToday + 3));
    // If the dialog offers a recalculation instead of doing it at once, the click accepts it.
    // Three nights at 3000 then give 9000.
    if (form.StaleBar()->isVisible())
        form.StaleBar()->click();
    EXPECT_EQ(form.Model().Price, TMoney::FromInt(9000));
    EXPECT_GT(form.Model().Calc()->RecordCount(), 0);
}

// The window is sized when it first shows; it must still open on the screen,
// over its owner, and not hang off the bottom right corner.
TEST(OrderForm, TheWindowOpensOnTheScreen)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    QWidget owner;
    // Twenty pixels smaller than the screen on each side, so a window placed over it has room to
    // be on the screen.
    owner.setGeometry(owner.screen()->availableGeometry().adjusted(20, 20, -20, -20));
    owner.show();
    owner.activateWindow();
    QApplication::processEvents();
    // The order window takes the active window as its owner, so the test cannot go on unless the
    // owner really became active.
    ASSERT_EQ(QApplication::activeWindow(), &owner);
    OrderFormWindow host = OrderFormWindow::New(okItems, room, kOftDay);
    QApplication::processEvents();
    EXPECT_EQ(host.Window()->parentWidget(), &owner);
    const QRect area = host.Window()->screen()->availableGeometry();
    const QRect frame = host.Window()->frameGeometry();
    // As much of it shows as the screen can hold.
    EXPECT_EQ(area.intersected(frame).size(), frame.size().boundedTo(area.size()))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

// A line in free form is named in its own cell, as its price is typed in its
// cell; the name is saved with the order.
TEST(OrderForm, AFreeFormLineIsNamedInItsCell)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    TID order;
    {
        OrderFormWindow host = OrderFormWindow::New(okItems, room, kOftDay);
        host.Window()->SetActiveTabIndex(1); // the calculation
        host->AddCustomClicked();
        QApplication::processEvents();
        TGridCore &grid = host->CalcGrid()->Core();
        TOrderCalcFormTable *calc = host.Model().Calc();
        // A new free line starts out with this name. Locating it also makes it the table's current
        // record, which the next line uses to find its row in the grid.
        ASSERT_TRUE(calc->Locate1(calc->CustomName(), TVariant(QStringLiteral("Особое"))));
        TGridNode *node = grid.FindNodeByRecordIndex(calc->CurrentRecordIndex());
        ASSERT_NE(node, nullptr);
        // The cell belongs to the ViewName column, while the name is looked up in CustomName
        // afterwards. The test so covers the way from the displayed field to the stored one.
        const QModelIndex name = grid.Model().IndexOf(
            node, grid.Model().ColumnIndex(grid.FieldToColumn(host.Model().Calc()->ViewName())));
        ASSERT_TRUE(grid.Model().flags(name).testFlag(Qt::ItemIsEditable));
        // The new line's name cell is the grid's current cell: typing names it.
        EXPECT_EQ(host->CalcGrid()->TreeList()->currentIndex(), name);
        EXPECT_TRUE(grid.Model().setData(name, QStringLiteral("Трансфер")));
        // Posts the edit in the grid before the order is saved.
        grid.Post();
        host.Save();
        order = host.Record();
    }
    // The first dialog is closed by now, so the name found here was read back from the saved order
    // and not from the old calculation.
    OrderFormWindow host = OrderFormWindow::Edit(order);
    TOrderCalcFormTable *calc = host.Model().Calc();
    EXPECT_TRUE(calc->Locate1(calc->CustomName(), TVariant(QStringLiteral("Трансфер"))));
}

// Ctrl+D deletes the line also while its name is being typed, however the
// editor would take the key itself.
TEST(OrderForm, CtrlDInTheNameEditorDeletesTheLine)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    OrderFormWindow host = OrderFormWindow::New(okItems, room, kOftDay);
    host.Window()->SetActiveTabIndex(1); // the calculation
    host->AddCustomClicked();
    QApplication::processEvents();
    TOrderCalcFormTable *calc = host.Model().Calc();
    // Counted with the new line included, so one less at the end means that just this line was
    // deleted.
    const int lines = calc->RecordCount();
    ASSERT_TRUE(calc->Locate1(calc->CustomName(), TVariant(QStringLiteral("Особое"))));
    TGridTreeView *tree = host->CalcGrid()->TreeList();
    // The editor may already be open, made by the old delegate. It has to be closed so that the
    // next one comes from the delegate that takes Ctrl+D for itself.
    host->CalcGrid()->Core().View()->CloseEditor();
    // The tree is passed as the parent and so deletes the delegate; setItemDelegate itself does
    // not take ownership.
    tree->setItemDelegate(new OftX11Delegate(&host->CalcGrid()->Core(), tree));
    tree->edit(tree->currentIndex());
    // Proves that the open editor really is the one that uses up Ctrl+D; with an ordinary editor
    // the test would pass without testing anything.
    auto *line = dynamic_cast<OftX11LineEdit *>(tree->indexWidget(tree->currentIndex()));
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("Трансфер"));
    // With the text selected, an editor that got the key first would merely empty itself and the
    // line would stay.
    line->selectAll();
    MessageBoxRecorder confirm;
    confirm.Answers = {IDOK};
    QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier, QStringLiteral("\x04"));
    QApplication::sendEvent(line, &press);
    QApplication::processEvents();
    EXPECT_EQ(calc->RecordCount(), lines - 1);
    // Both names are looked for: the old one would mean the line survived, the new one that the
    // unfinished typing was written on the way. The editor must be gone too, and the user asked
    // just once.
    EXPECT_FALSE(calc->Locate1(calc->CustomName(), TVariant(QStringLiteral("Особое"))));
    EXPECT_FALSE(calc->Locate1(calc->CustomName(), TVariant(QStringLiteral("Трансфер"))));
    EXPECT_EQ(tree->indexWidget(tree->currentIndex()), nullptr);
    EXPECT_EQ(confirm.Texts.size(), 1);
}

// Without agents the places box stands beside its caption, not across the
// window at the right edge.
TEST(OrderForm, ThePlacesBoxStandsBesideItsCaption)
{
    TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
    modules.removeAll(8388607); // agents
    OrderFormDataBase db(modules);
    const TID room = db.AddRoom(QStringLiteral("101"));
    OrderFormWindow host = OrderFormWindow::New(okItems, room, kOftDay);
    QApplication::processEvents();
    const QLabel *caption = nullptr;
    for (const QLabel *label : host.Window()->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Всего") && label->isVisible())
            caption = label;
    ASSERT_NE(caption, nullptr);
    const TComEdit *places = host->PlacesEdit();
    ASSERT_TRUE(places->isVisible());
    // Measured from the end of the caption's text and not of its widget, which the layout may
    // stretch. A stretched caption would otherwise hide the gap this test is about.
    const int gap = places->mapTo(host.Window(), QPoint(0, 0)).x() -
                    caption->mapTo(host.Window(), QPoint(caption->sizeHint().width(), 0)).x();
    EXPECT_LT(gap, 40) << gap;
}

// A screen smaller than the window (a small laptop, a large scale): the
// window shrinks to the screen, its OK and Cancel stay on it.
TEST(OrderForm, TheWindowFitsASmallScreen)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    OrderFormWindow host = OrderFormWindow::New(okItems, room, kOftDay);
    QApplication::processEvents();
    const QRect area = host.Window()->screen()->availableGeometry();
    const QRect frame = host.Window()->frameGeometry();
    // The whole frame has to fit, title bar and borders included. This is stricter than the test
    // of the window's place, which lets a frame larger than the screen pass.
    EXPECT_TRUE(area.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in "
        << area.width() << "x" << area.height();
    // The far corner of the button in screen coordinates; if that is on the screen, the button is
    // not cut off at the right or bottom.
    const QPoint ok = host.Window()->OKButton()->mapToGlobal(
        host.Window()->OKButton()->rect().bottomRight());
    EXPECT_TRUE(area.contains(ok));
}

// A line's comment is edited as the memo's text under the prompt "Укажите
// комментарий к этой записи.": Cancel keeps it, OK takes the edited text.
TEST(OrderForm, ALinesCommentIsTheTextUnderItsPrompt)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    OrderFormWindow host = OrderFormWindow::New(okItems, room, kOftDay);
    struct Seen {
        QStringList Labels;
        QString Memo;
    };
    // Reads the memo window once it shows, then types AText (when given)
    // and presses the button captioned AButton.
    auto answer = [](Seen &ASeen, const QString &AText, const QString &AButton) {
        // The timer fires inside the memo window's own event loop, after this function has
        // returned. The text and caption are therefore copied, while ASeen must live in the test
        // until the window closes.
        QTimer::singleShot(0, [&ASeen, AText, AButton] {
            auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            for (QLabel *label : window->findChildren<QLabel *>())
                if (label->isVisible() && !label->text().isEmpty())
                    ASeen.Labels << label->text();
            auto *memo = window->findChild<QPlainTextEdit *>();
            ASSERT_NE(memo, nullptr);
            ASeen.Memo = memo->toPlainText();
            // A null string means leave the memo alone. An empty string that is not null would
            // clear it, so the two must not be mixed up.
            if (!AText.isNull())
                memo->setPlainText(AText);
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
                if (button->text() == AButton) {
                    button->click();
                    return;
                }
            // Reached only when no button has that caption. It closes the window so that the test
            // fails instead of waiting in the modal loop for good.
            window->close();
        });
    };
    QString notes = QStringLiteral("Поздний заезд\nпосле полуночи");
    Seen cancelled;
    answer(cancelled, QString(), QStringLiteral("Отмена"));
    EXPECT_FALSE(host->EditLineNotes(QStringLiteral("Завтрак"), notes));
    EXPECT_EQ(notes, QStringLiteral("Поздний заезд\nпосле полуночи"));
    EXPECT_EQ(cancelled.Memo, notes);
    EXPECT_TRUE(cancelled.Labels.contains(QStringLiteral("Укажите комментарий к этой записи.")))
        << cancelled.Labels.join(u'|').toStdString();
    // The comment belongs in the memo and not among the labels; both line breaks and text must
    // arrive there unchanged.
    EXPECT_FALSE(cancelled.Labels.contains(notes));

    Seen edited;
    answer(edited, QStringLiteral("Ранний заезд"), QStringLiteral("OK"));
    // The same variable is edited again, so the memo must open with the text that Cancel left in
    // place, and OK then replaces it through the reference.
    EXPECT_TRUE(host->EditLineNotes(QStringLiteral("Завтрак"), notes));
    EXPECT_EQ(edited.Memo, QStringLiteral("Поздний заезд\nпосле полуночи"));
    EXPECT_EQ(notes, QStringLiteral("Ранний заезд"));
}

// "Вызвать событие..." in the order dialog fires the picked event by hand
// with the order's guests as the event's persons.
TEST(OrderForm, ACalledEventCarriesTheOrdersGuests)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    const TID guest = db.AddClient(QStringLiteral("Иванов Иван"));
    const TID order = db.AddOrder({{room}, OrderFormToday, OrderFormToday + 1, -1, -1, osReserved,
                                   {guest}});
    OrderFormWindow host = OrderFormWindow::Edit(order);
    ASSERT_TRUE(host.Form);
    // Answers for the window that picks an event, so that CallTrigger runs through without a
    // dialog.
    EditFormHooks().EventPicker = [](const QString &, TTlmTable *, int &AEvent) {
        AEvent = TriggerOrderCreated;
        return true;
    };
    struct Fired {
        int Event;
        TTriggerEventProcessKind Kind;
        TID Record;
        TTlmTable *PersonsTable;
        TIDs Persons;
    };
    QList<Fired> fired;
    // Notes each event instead of processing it. The values are copied out of AParams, so they can
    // be checked after the call is over.
    TTlmTable::SetTriggerProcessor(
        [&](int AEvent, TTriggerEventParams &AParams, TTriggerEventProcessKind AKind) {
            fired.append({AEvent, AKind, AParams.FSourceRecord, AParams.FPersonsTable,
                          AParams.FPersons});
        });
    host.Window()->CallTrigger();
    // Both global handlers are removed before the ASSERT, which could leave the test early while
    // the processor still refers to the local list.
    TTlmTable::SetTriggerProcessor({});
    EditFormHooks().EventPicker = {};
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired[0].Event, TriggerOrderCreated);
    EXPECT_EQ(fired[0].Kind, tepkManual);
    EXPECT_EQ(fired[0].Record, order);
    // The IDs alone do not say whose they are; the table beside them must be the clients' one. The
    // cast only brings both pointers to the same type for the comparison.
    EXPECT_EQ(fired[0].PersonsTable, static_cast<TTlmTable *>(db.clients));
    EXPECT_EQ(fired[0].Persons, TIDs{guest});
}
