// The resource-use order dialog's "Чек" on the virtual register: the sale
// offered for a payment is printed once and recorded with the order, so the
// next "Чек" counts it and offers nothing more; the receipts of the order,
// read from the records, hold what it received.
#include "../orders/MessageBoxRecorder.h"
#include "ItemOrderWindow.h"
#include "OrderRegisterFixture.h"

#include "forms/money/unPaymentForm.h"
#include "forms/money/unPaymentFormRules.h"
#include "model/money/unCustomInvoiceItemsTable.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

class ItemOrderReceipt : public RegisterOfDataBaseTest<ItemOrderDataBase>
{
protected:
    TIntegerDynArray Modules() const override { return ItemOrderModules(); }
    void TearDown() override
    {
        SetPaymentFormAnswer({});
        RegisterOfDataBaseTest::TearDown();
    }
    TMoney Received(const TID &ARecord)
    {
        TTableReadLock lock(db.executions);
        EXPECT_TRUE(db.executions->Locate(ARecord));
        return MoneyOrZero(db.executions->SummReceived());
    }
};

} // namespace

TEST_F(ItemOrderReceipt, APaymentIsReceiptedOnceAndRecordedWithTheOrder)
{
    MessageBoxRecorder yes;
    SetPaymentFormAnswer([](TPaymentFormModel &AModel) {
        AModel.AmountText = QStringLiteral("400");
        AModel.PrintCheck = false;
        return true;
    });
    ItemOrderWindow host = ItemOrderWindow::New(db.AddResource(QStringLiteral("Сауна")));
    host.SetPrice(1000);
    QTest::mouseClick(host->PayButton(), Qt::LeftButton);
    host.Save();
    const TID record = host.Record();
    ASSERT_EQ(Received(record), TMoney::FromInt(400));

    // "Чек" twice, each time confirming what the dialog offers.
    QList<TCashRegisterPrintMode> offered;
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        PrintTurn answer;
        AnswerPrint(answer, nullptr, {}, QStringLiteral("Сауна"));
        QTest::mouseClick(host->PrintCashRegButton(), Qt::LeftButton);
        offered << answer.Offered.Mode;
        EXPECT_EQ(answer.Printed, turn == 0);
        if (turn == 1) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].endsWith(QStringLiteral("Такой чек не может быть напечатан.")))
                << errors[0].toStdString();
        }
        EXPECT_EQ(Receipted(), Received(record));
    }
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0], crpmSale);
    EXPECT_EQ(offered[1], crpmAllItems) << "the sale offered again";
    ASSERT_EQ(receipts->RecordCount(), 1);
    TTableReadLock lock(receipts);
    receipts->First();
    EXPECT_EQ(receipts->Order()->Value(), record) << "the receipt is recorded with its order";
}
