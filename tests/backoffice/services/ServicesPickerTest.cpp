// The services and goods picker: services meant for orders of a mark, the
// scanner in the search box, and the order dialog's lines it adds.
#include "../../forms/OrderFormWindow.h"
#include "backoffice/services/unSelectServices.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "orders/pricing/unOrderCalcTable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Works the picker's modal dialog from inside. A zero-delay timer is queued before the blocking
// call that opens the window, and its callback reads or selects rows and then closes the window,
// which lets the call return. Each test builds its own SptCatalogue, whose three services are a
// plain one, one with an order mark and one with a barcode. What the callback sees is stored in
// locals of the test and mostly checked after the dialog has closed.
constexpr int kSptScanner = 19;

TIntegerDynArray SptModules()
{
    TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
    modules << kSptScanner << ModuleIndependentSales;
    return modules;
}

struct SptCatalogue {
    // Built by its own initializer, so the database already exists when the constructor's body
    // adds the services through it.
    OrderFormDataBase db{SptModules()};
    TID mark, plain, marked, scanned;

    SptCatalogue()
    {
        // An order mark as the orders carry it.
        mark = QStringLiteral("VIPMARK");
        plain = db.AddIn(db.services, [&] { db.services->NameField()->SetValue(QStringLiteral("Завтрак")); });
        marked = db.AddIn(db.services, [&] {
            db.services->NameField()->SetValue(QStringLiteral("Шампанское"));
            db.services->OrdersMark()->SetValue(mark);
        });
        scanned = db.AddIn(db.services, [&] {
            db.services->NameField()->SetValue(QStringLiteral("Вода"));
            db.services->Barcode()->SetValue(QStringLiteral("4600000000017"));
        });
    }
};

// Runs the picker; AInside works on its open window and closes it.
bool SptPick(const std::function<void(TGridFormWithBarcodeScanner *)> &AInside, const TIDs &AMarks,
             TIDs &AIDs)
{
    // The picker blocks in its own event loop, so the callback has to be queued before the call;
    // it runs once that loop turns.
    QTimer::singleShot(0, [AInside] {
        auto *form = qobject_cast<TGridFormWithBarcodeScanner *>(QApplication::activeModalWidget());
        if (!form) {
            ADD_FAILURE() << "no picker";
            // Closing whatever modal window is up lets the blocked call return, so an unexpected
            // dialog ends in a failed test and not in a hang.
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
            return;
        }
        AInside(form);
    });
    return SelectServices(QStringLiteral("Выберите услуги и товары"), true, AMarks, nullptr, AIDs);
}

void SptType(QWidget *AWidget, const QString &AText)
{
    for (QChar c : AText) {
        // Only digits get their real key code, so '4' is sent as Qt::Key_0 + 4. Any other
        // character goes out as Key_A and is told apart by the event's text alone.
        QKeyEvent press(QEvent::KeyPress, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A,
                        Qt::NoModifier, QString(c));
        QApplication::sendEvent(AWidget, &press);
    }
}

void SptEnter(QWidget *AWidget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(AWidget, &press);
}

} // namespace

TEST(ServicesPicker, AServiceForMarkedOrdersIsOfferedOnlyToOrdersWithTheMark)
{
    SptCatalogue c;
    EXPECT_EQ(ServicesHiddenByOrderMarks(c.db.services, {}), TIDs{c.marked});
    EXPECT_TRUE(ServicesHiddenByOrderMarks(c.db.services, {c.mark}).isEmpty());
    // The first pass has no marks and expects the marked service to be absent, the second passes
    // the mark and expects it; hence !marks.isEmpty() below. The plain service is expected in
    // both.
    for (const TIDs &marks : {TIDs(), TIDs{c.mark}}) {
        TIDs visible, picked;
        SptPick(
            [&](TGridFormWithBarcodeScanner *AForm) {
                visible = AForm->GridSubForm()->Core().VisibleIDs();
                AForm->done(mrCancel);
            },
            marks, picked);
        EXPECT_TRUE(visible.contains(c.plain));
        EXPECT_EQ(visible.contains(c.marked), !marks.isEmpty());
    }
}

TEST(ServicesPicker, AScanWhileTypingClearsTheSearchBoxAndSelects)
{
    SptCatalogue c;
    TIDs picked;
    QString searchAfter;
    TIDs selectedAfterScan, selectedAfterSecondScan;
    const bool ok = SptPick(
        [&](TGridFormWithBarcodeScanner *AForm) {
            ASSERT_NE(AForm->BarcodeNotifier(), nullptr);
            TGridCore &grid = AForm->GridSubForm()->Core();
            QLineEdit *search = AForm->GridSubForm()->SearchBox();
            search->setFocus();
            AForm->activateWindow();
            // Lets the pending focus and activation events be handled before the first key is
            // sent.
            QApplication::processEvents();
            SptType(search, QStringLiteral("Зав"));
            // Sets the typed part directly, so the box surely holds text when the scan begins,
            // whatever the key events left in it.
            search->setText(QStringLiteral("Зав"));
            SptType(search, QStringLiteral("4600000000017"));
            SptEnter(search);
            searchAfter = search->text();
            selectedAfterScan = grid.SelectedIDs();
            // The second scan goes to the list and not to the search box, so both places that can
            // hold the focus are covered.
            SptType(AForm->GridSubForm()->TreeList(), QStringLiteral("4600000000017"));
            SptEnter(AForm->GridSubForm()->TreeList());
            selectedAfterSecondScan = grid.SelectedIDs();
            AForm->done(mrOk);
        },
        {}, picked);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(searchAfter.isEmpty());
    // value(0) yields an empty ID when nothing is selected, so a missed scan fails this comparison
    // without an index error.
    EXPECT_EQ(selectedAfterScan.value(0), c.scanned);
    EXPECT_EQ(selectedAfterSecondScan, selectedAfterScan) << "a second scan changes nothing";
    EXPECT_TRUE(picked.contains(c.scanned));
}

TEST(ServicesPicker, TheOrderDialogsServiceCommandAddsThePickedLines)
{
    SptCatalogue c;
    const TID room = c.db.AddRoom(QStringLiteral("101"));
    // The hook is shared by the whole process; it is kept here and put back after the click, so
    // later tests find it as it was.
    const auto saved = OrderFormHooks().SelectServices;
    InstallSelectServices();
    OrderFormWindow host =
        OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 1.5});
    TOrderCalcFormTable *calc = host.Model().Calc();
    const int before = calc->RecordCount();
    // Queued before AddServicesClicked, which does not return until the picker it opens is closed.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TGridFormWithBarcodeScanner *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->GridSubForm()->Core().SetSelectedIDs({c.plain, c.scanned});
        form->done(mrOk);
    });
    host->AddServicesClicked();
    OrderFormHooks().SelectServices = saved;
    // Two services were picked, so exactly two lines come on top of those the order already had;
    // the lookups below show that they are the picked ones.
    EXPECT_EQ(calc->RecordCount(), before + 2);
    EXPECT_TRUE(calc->Locate1(calc->Service(), TVariant(c.plain)));
    EXPECT_TRUE(calc->Locate1(calc->Service(), TVariant(c.scanned)));
}
