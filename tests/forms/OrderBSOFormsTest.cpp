// The forms tab of the order dialogs and the range dialog: the tab's add
// command goes through the select window over the free forms, the range
// dialog shows the last number while typing and keeps itself open on bad
// input; and their screenshots.
#include "../orders/BusinessFixture.h"
#include "../model/TestUserSession.h"
#include "../common/Screenshots.h"
#include "../shell/ShellFixture.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/bso/unMultiBSOForm.h"
#include "forms/bso/unOrderBSOSubForm.h"
#include "forms/grid/unGridSubForm.h"
#include "orders/tables/unBookingTables.h"
#include "orders/operations/unOrderBSO.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// The fixture's first member, so this constructor registers the booking tables before db is
// constructed below it; members are initialised in the order they are declared, and moving it down
// would change that.
struct BSOFormsRegistered {
    BSOFormsRegistered() { RegisterBookingTables(); }
};

class OrderBSOForms : public ::testing::Test
{
protected:
    BSOFormsRegistered registered;
    GlobalFixture global;
    BusinessDataBase db{BusinessModules() << ModuleBSO};
    TestUserSession session;
    // Read only after db exists, which the declaration order ensures. The cast yields nullptr if
    // BSOTable is not a booking table, and the fixture does not check for that.
    TBookingBSOTable *bso = dynamic_cast<TBookingBSOTable *>(BSOTable);
    TID order = db.AddOrder({});

    // The handler a test installs captures that test's locals by reference. The destructor runs
    // after the test body even when an ASSERT ended it early, so no later test can call into dead
    // variables.
    ~OrderBSOForms() override { SetSelectBSOFormExecute({}); }

    // Adds one form in its own transaction and returns its ID. Without AOrder the form stays free
    // and its sum is not set; with an order it gets a sum of 2500 as well.
    TID AddForm(const QString &AName, TDateTime ADate, const TID &AOrder = {})
    {
        return db.InTransaction([&] {
            return AddRecord(bso, [&] {
                bso->NameField()->SetValue(AName);
                bso->Date()->SetValue(ADate);
                bso->OrderID()->SetValue(AOrder);
                if (!AOrder.isEmpty())
                    bso->Money()->SetValue(TMoney::FromInt(2500));
            });
        });
    }
    void Save(QWidget *AWindow, const QString &AName)
    {
        SaveScreenshot(AWindow, AName, m_temp.path());
    }
    TestFolder m_temp;
};

TEST_F(OrderBSOForms, TheAddCommandPicksAFreeFormAndTheFirstTakesTheOrdersSum)
{
    // One form is already bound to the order and two are free. The later-dated free form is added
    // first, so the order of adding and the order of dates differ and the checks can tell them
    // apart.
    const TID linked = AddForm(QStringLiteral("АБ000001"), EncodeDate(2024, 3, 1), order);
    const TID later = AddForm(QStringLiteral("АБ000003"), EncodeDate(2024, 3, 5));
    const TID earlier = AddForm(QStringLiteral("АБ000002"), EncodeDate(2024, 3, 2));
    TOrderBSOSubForm tab;
    tab.show();
    tab.Init(bso->OrderID());
    tab.OnGetMoney = [](TMoney &AMoney) { AMoney = TMoney::FromInt(1200); };
    int changes = 0;
    tab.OnDataChanged = [&] { ++changes; };
    TIDs offered;
    TID chosen;
    TID pick;
    // Takes the place of the select window: it notes the free forms offered and the one
    // preselected, then answers with pick. An empty pick returns false, as a dismissed window
    // would.
    SetSelectBSOFormExecute([&](TBSOTable *, const TIDs &AFree, TID &ABSO) {
        offered = AFree;
        chosen = ABSO;
        ABSO = pick;
        return !pick.isEmpty();
    });
    bool handled = false;
    // A dismissed choice still counts as handled, otherwise the grid would go on with its own
    // adding. The preselected form is the earliest by date, 2 March before 5 March, although the
    // offer lists the 5 March form first.
    tab.GridSubFormAdding(nullptr, false, handled); // nothing picked
    EXPECT_TRUE(handled);
    EXPECT_EQ(offered, TIDs({later, earlier}));
    EXPECT_EQ(chosen, earlier);
    EXPECT_EQ(tab.Forms().Table()->RecordCount(), 0);
    EXPECT_EQ(changes, 0);

    pick = later;
    tab.GridSubFormAdding(nullptr, false, handled);
    ASSERT_EQ(tab.Forms().Table()->RecordCount(), 1);
    EXPECT_TRUE(tab.BSOChanged());
    EXPECT_GT(changes, 0);
    {
        // The lock holds while the cursor is moved to the first record and its sum is read. The
        // 1200 comes from OnGetMoney, which shows that the first form picked takes the order's
        // sum.
        TTableReadLock lock(tab.Forms().Table());
        tab.Forms().Table()->First();
        EXPECT_EQ(tab.Forms().Table()->Money()->Value(), TMoney::FromInt(1200));
    }
    EXPECT_EQ(tab.GridSubForm()->Core().SelectedIDs(), TIDs({tab.Forms().Table()->Cur()}));
    // Still true from the call before, so it has to be reset or the copy check would prove
    // nothing.
    handled = false;
    tab.GridSubFormAdding(nullptr, true, handled); // a copy is the grid's own
    EXPECT_FALSE(handled);

    // Filled from the order: the linked form, then the cancel dialog's one.
    tab.ShowValues(order);
    // Showing the order again drops the unsaved pick: the tab holds only the form bound in the
    // tables and no longer counts as changed.
    EXPECT_FALSE(tab.BSOChanged());
    EXPECT_EQ(tab.Forms().Table()->RecordCount(), 1);
    // A penalty form brings its own sum, so 300 is expected in the table at the end and not the
    // 1200 that OnGetMoney would give.
    tab.AddPenaltyBSO(earlier, TMoney::FromInt(300));
    EXPECT_EQ(tab.Forms().Table()->RecordCount(), 2);
    // The order of a save: the check before the transaction, the writing inside it, ValuesApplied
    // once it has ended. The empty TID is there only because the callback has to return one.
    tab.CheckValues(order);
    db.InTransaction([&] {
        tab.ApplyValues(order);
        return TID();
    });
    tab.ValuesApplied();
    TTableReadLock lock(bso);
    ASSERT_TRUE(bso->Locate(earlier));
    EXPECT_EQ(bso->OrderID()->Value(), order);
    EXPECT_EQ(bso->Money()->Value(), TMoney::FromInt(300));
    EXPECT_TRUE(bso->Locate(linked));
}

TEST_F(OrderBSOForms, TheRangeDialogShowsTheLastNumberAndStaysOpenOnBadInput)
{
    QStringList errors;
    // The handler writes into the local errors, so the previous one is put back at the end of the
    // test. The checks in between are EXPECTs, which do not return early and skip that.
    TApplicationExceptionHandler previous =
        SetApplicationExceptionHandler([&](const std::exception_ptr &AError) {
            try {
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                errors << E.Message();
            }
        });
    TMultiBSOForm form(QStringLiteral("Добавление набора БСО"), bso);
    EXPECT_EQ(form.CountEdit()->Value(), QStringLiteral("20"));
    form.FirstEdit()->Edit()->setText(QStringLiteral("БН000998"));
    form.CountEdit()->Edit()->setText(QStringLiteral("3"));
    // The last number is the first plus the count less one, with prefix and zero padding kept:
    // 000998 + 3 - 1 gives 001000.
    EXPECT_EQ(form.LastEdit()->Value(), QStringLiteral("БН001000"));
    // A count of zero has no last number, so the field goes empty while typing; the refusal itself
    // comes only with OK.
    form.CountEdit()->Edit()->setText(QStringLiteral("0"));
    EXPECT_TRUE(form.LastEdit()->Value().isEmpty());
    form.OKClick();
    EXPECT_EQ(errors, QStringList({QStringLiteral("Число бланков должно быть больше нуля")}));
    EXPECT_EQ(bso->RecordCount(), 0);
    EXPECT_NE(form.Form()->result(), int(mrOk));

    // Puts a number from the middle of the range 000998 to 001000 into the table beforehand. OK
    // then adds the other two, which makes three records in all.
    AddForm(QStringLiteral("БН000999"), EncodeDate(2024, 3, 1));
    form.CountEdit()->Edit()->setText(QStringLiteral("3"));
    form.OKClick();
    // A number already present is no error: the count of errors stays at the one from before, the
    // dialog closes with mrOk and the number is reported through Skipped.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(form.Form()->result(), int(mrOk));
    EXPECT_EQ(form.Skipped(),
              QStringList({QStringLiteral("Бланк БН000999 проигнорирован, т.к. уже был внесен ранее")}));
    EXPECT_EQ(bso->RecordCount(), 3);
    SetApplicationExceptionHandler(previous);
}

TEST_F(OrderBSOForms, Pictures)
{
    AddForm(QStringLiteral("АБ000001"), EncodeDate(2024, 3, 1), order);
    const TID second = AddForm(QStringLiteral("АБ000002"), EncodeDate(2024, 3, 2), order);
    db.InTransaction([&] {
        EditRecord(bso, second, [&] { bso->Notes()->SetAsVariant(TVariant(QStringLiteral("Залог"))); });
        return TID();
    });
    // This tab is not shown before its picture is taken, so its size has to be set by hand.
    TOrderBSOSubForm tab;
    tab.Init(bso->OrderID());
    tab.ShowValues(order);
    tab.resize(640, 260);
    Save(&tab, QStringLiteral("order-bso-tab"));

    TMultiBSOForm form(QStringLiteral("Добавление набора БСО"), bso);
    // The count is left at its preset 20, so the range in the picture runs from 000998 to 001017.
    form.FirstEdit()->Edit()->setText(QStringLiteral("БН000998"));
    form.Form()->show();
    Save(form.Form(), QStringLiteral("multi-bso"));
}

} // namespace
