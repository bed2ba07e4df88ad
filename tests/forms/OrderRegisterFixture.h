#pragma once
// The order dialogs' data beside the virtual register: an orders' database
// (the order dialog's, or the resource orders' one) with the receipts table
// and the invoice lines, the print dialog answered "Все позиции заказа" and
// OK, and the errors a refused print hands to the application collected.
#include "../money/CashRegisterFixture.h"
#include "../orders/OrderFormDialog.h"

#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baPlatform.h"
#include "forms/money/unCashRegisterPrintForm.h"
#include "model/money/unCashRegisterTables.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

template <class TDataBase> class RegisterOfDataBaseTest : public CashRegisterTest
{
protected:
    TDataBase db;
    TCashRegisterReceiptsTable *receipts = nullptr;
    QStringList errors;

    // The database's modules, to which the register's is added.
    virtual TIntegerDynArray Modules() const { return OrderFormDataBase::DefaultModules(); }

    void SetUp() override
    {
        CashRegisterTest::SetUp();
        RegisterCashRegisterTables();
        TIntegerDynArray modules = Modules();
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
    // From the records: every receipt's sales less its returns.
    TMoney Receipted()
    {
        TMoney sum;
        TTableReadLock lock(receipts);
        receipts->ForEachRead(
            [&] { sum += MoneyOrZero(receipts->MoneyIn()) - MoneyOrZero(receipts->MoneyOut()); },
            feoNoSetWaitCursor);
        return sum;
    }

    // What the user does in the print dialog the next "Чек" opens: with a
    // radio (SaleRadio, BackRadio) chooses it and types the price, names the
    // line of a sale or a return (Qt Test's keys are Latin: inserted), and
    // presses OK. What the dialog offered and whether it printed are kept.
    struct PrintTurn {
        TCashRegisterPrintFormData Offered;
        bool Printed = false;
    };
    void AnswerPrint(PrintTurn &ATurn,
                     TRadioButtonWrap *(TCashRegisterPrintForm::*ARadio)() const = nullptr,
                     const QString &APrice = {}, const QString &AName = QStringLiteral("Проживание"))
    {
        errors.clear();
        SetCashRegisterPrintFormAnswer([&ATurn, ARadio, APrice, AName](TCashRegisterPrintForm &AForm) {
            AForm.Form()->show();
            ATurn.Offered = AForm.Data();
            if (ARadio) {
                QTest::mouseClick((AForm.*ARadio)()->RadioButton(), Qt::LeftButton);
                QLineEdit *price = AForm.PriceEdit()->Edit();
                price->selectAll();
                QTest::keyClicks(price, APrice);
            }
            if (!AForm.AllItemsRadio()->Checked())
                AForm.NameEdit()->ComboBox()->lineEdit()->insert(AName);
            QTest::mouseClick(AForm.OKButton()->Button(), Qt::LeftButton);
            ATurn.Printed = AForm.Form()->result() == mrOk;
            AForm.Form()->hide();
            return ATurn.Printed;
        });
    }

private:
    TApplicationExceptionHandler FOldHandler;
};

using OrderRegisterTest = RegisterOfDataBaseTest<OrderFormDataBase>;
