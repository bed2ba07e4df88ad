#pragma once
// The order dialog's data beside the virtual register: the orders' database
// with the receipts table and the invoice lines, the print dialog answered
// "Все позиции заказа" and OK, and the errors a refused print hands to the
// application collected.
#include "../money/CashRegisterFixture.h"
#include "../orders/OrderFormDialog.h"

#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baPlatform.h"
#include "forms/money/unCashRegisterPrintForm.h"
#include "model/money/unCashRegisterTables.h"

class OrderRegisterTest : public CashRegisterTest
{
protected:
    OrderFormDataBase db;
    TCashRegisterReceiptsTable *receipts = nullptr;
    QStringList errors;

    void SetUp() override
    {
        CashRegisterTest::SetUp();
        RegisterCashRegisterTables();
        TIntegerDynArray modules = OrderFormDataBase::DefaultModules();
        modules << ModuleCashRegister;
        db.Make({&InvoiceItemsTable, &CashRegisterReceiptsTable}, modules);
        receipts = static_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
        SetCashRegisterPrintFormAnswer([](TCashRegisterPrintForm &AForm) {
            AForm.AllItemsRadio()->SetChecked(true);
            AForm.OKClick();
            return AForm.Form()->result() == mrOk;
        });
        FOldHandler = SetApplicationExceptionHandler([this](const std::exception_ptr &AError) {
            try {
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                errors << E.Message();
            }
        });
    }
    void TearDown() override
    {
        SetApplicationExceptionHandler(FOldHandler);
        SetCashRegisterPrintFormAnswer({});
        CashRegisterTest::TearDown();
    }

private:
    TApplicationExceptionHandler FOldHandler;
};
