// Saving an order is one piece: a failure at any write step (the record, its
// lines, its forms, the bound order's copy, the payments) leaves the tables
// as they were and the dialog with its payments; the next OK saves once.
#include "../orders/MessageBoxRecorder.h"
#include "OrderFormWindow.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/money/unCustomInvoiceItemsTable.h"

#include <gtest/gtest.h>

#include "shell/unPopupForms.h"

namespace
{

// Raises at the next data change of a table while armed.
class OasFailOnChange
{
public:
    bool Armed = false;
    explicit OasFailOnChange(TTlmTable *ATable) : FTable(ATable)
    {
        FListener = TItfNotifyEvent::Make(this, 1, [this](TItfObject *, NativeInt ANotify,
                                                          NativeInt AChanges, NativeInt) {
            constexpr int data = etcRecordCount | etcCurrentRecordData | etcData;
            if (Armed && ANotify == TlmTableNotifyChanges && (AChanges & data)) {
                Armed = false;
                throw Exception(QStringLiteral("сбой записи"));
            }
        });
        FTable->RegisterListener(FListener);
    }
    ~OasFailOnChange() { FTable->UnregisterListener(FListener); }

private:
    TTlmTable *FTable;
    TItfNotifyEvent FListener;
};

// The forms tab as the save sees it: counts what it wrote, may fail, and
// may arm a failure of what follows it.
class OasForms : public IOrderFormForms
{
public:
    bool Fail = false;
    OasFailOnChange *ArmNext = nullptr;
    int Written = 0;
    void CheckValues(const TIDs &) override {}
    bool Changed() override { return true; }
    void ApplyValues(const TIDs &) override
    {
        if (ArmNext)
            ArmNext->Armed = true;
        if (Fail)
            throw Exception(QStringLiteral("сбой бланков"));
        ++Written;
    }
    void Committed() override { ++CommitCount; }
    int CommitCount = 0;
};

struct OasState {
    TDateTime DateTo;
    int BoundState;
    TMoney Received;
    int Lines;
    int Cashbox;
    bool operator==(const OasState &) const = default;
};

} // namespace

TEST(OrderFormAtomicSave, AFailureAtEachWriteStepLeavesEverythingAndTheNextOKSavesOnce)
{
    OrderFormDataBase db;
    MessageBoxRecorder yes;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    const TID order = OrderFormWindow::NewSaved(room);
    const TID bound = db.AddOrder({{room}, OrderFormToday + 1, OrderFormToday + 2});
    db.EditIn(db.orders, order, [&] { db.orders->BindToOrderID()->SetValue(bound); });
    db.EditIn(db.orders, bound, [&] { db.orders->BindFromOrderID()->SetValue(order); });
    auto state = [&] {
        OasState s;
        TTableReadLock lock(db.orders);
        db.orders->Locate(order);
        s.DateTo = db.orders->DateTo()->Value();
        s.Received = MoneyOrZero(db.orders->PriceReceived());
        db.orders->Locate(bound);
        s.BoundState = db.orders->State()->Value();
        s.Lines = db.living->RecordCount();
        s.Cashbox = db.cashbox->RecordCount();
        return s;
    };

    enum Step { Record, Lines, Forms, Bound, Payments };
    for (Step step : {Record, Lines, Forms, Bound, Payments}) {
        const OasState before = state();
        OrderFormWindow dialog = OrderFormWindow::Edit(order);
        OasForms forms;
        dialog.Model().Forms = &forms;
        // A finish of its own each time, so that the lines change.
        dialog->DateTo()->setDate(QDateFromDate(OrderFormToday + 2 + int(step)));
        dialog.Model().RefreshStale();
        dialog->StateRadio(osLiving)->setChecked(true);
        TMoneyTransaction payment = TMoneyTransaction::Create();
        payment.CashMode = cmCash;
        payment.Money = TMoney::FromInt(500);
        dialog.Model().AddPayment(payment);

        OasFailOnChange ordersFail(db.orders), livingFail(db.living), cashboxFail(db.cashbox);
        ordersFail.Armed = step == Record;
        livingFail.Armed = step == Lines;
        forms.Fail = step == Forms;
        forms.ArmNext = step == Bound ? &ordersFail : nullptr;
        cashboxFail.Armed = step == Payments;
        EXPECT_THROW(dialog.Save(), Exception) << step;
        EXPECT_EQ(state(), before) << step;
        EXPECT_EQ(dialog.Model().MoneyTransactions.size(), 1) << step;
        EXPECT_EQ(dialog.Model().PriceReceivedNow, TMoney::FromInt(500)) << step;
        EXPECT_EQ(forms.CommitCount, 0) << step;

        ordersFail.Armed = livingFail.Armed = cashboxFail.Armed = forms.Fail = false;
        forms.ArmNext = nullptr;
        dialog.Save();
        const OasState after = state();
        EXPECT_EQ(after.DateTo, OrderFormToday + 2 + int(step)) << step;
        EXPECT_EQ(after.BoundState, osLiving) << step;
        EXPECT_EQ(after.Received, before.Received + TMoney::FromInt(500)) << step;
        EXPECT_EQ(after.Cashbox, before.Cashbox + 1) << step;
        EXPECT_EQ(after.Lines, 1) << step;
        EXPECT_EQ(forms.CommitCount, 1) << step;
        EXPECT_TRUE(dialog.Model().MoneyTransactions.isEmpty()) << step;
        // The state back for the next step.
        db.EditIn(db.orders, order, [&] { db.orders->State()->SetValue(osReserved); });
        db.EditIn(db.orders, bound, [&] { db.orders->State()->SetValue(osReserved); });
    }
}
