// What the order dialog prints from its calculation: discounts taken off the
// receipt's lines, the buyer's tags, the two-column "CALCLR", a hidden
// service left out, and the order's "INFO" macros renamed for the template.
#include "../orders/MessageBoxRecorder.h"
#include "MacrosOnlyWriter.h"
#include "OrderRegisterFixture.h"
#include "OrderFormWindow.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuMoneyText.h"
#include "documents/unOfficeWriter.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/orders/unOrderReceipt.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "money/unCashRegisterReceipt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

class OrtItems : public TCustomInvoiceItemsTable
{
};

struct OrtLine {
    const char *Name;
    double Price;
};

void OrtFill(TCustomInvoiceItemsTable &AItems, std::initializer_list<OrtLine> ALines)
{
    AItems.CreateIndependent({});
    TTableUpdateLock lock(&AItems, false);
    for (const OrtLine &line : ALines) {
        AItems.Append();
        AItems.ReceiptObjectType()->SetValue(4);
        AItems.Name()->SetValue(QString::fromUtf8(line.Name));
        AItems.Count()->SetValue(1.0);
        AItems.Price()->SetValue(TMoney::FromDouble(line.Price));
        AItems.Post();
    }
}

QStringList OrtPrices(TCustomInvoiceItemsTable &AItems)
{
    QStringList result;
    TTableReadLock lock(&AItems);
    AItems.ForEachRead([&] {
        result << AItems.Name()->Value() + u' ' + QString::number(MoneyOrZero(AItems.Summ()).ToDouble());
    }, feoNoSetWaitCursor);
    return result;
}

} // namespace

TEST(OrderReceipt, DiscountsComeOffTheFirstLinesAndAreNamedAtTheEnd)
{
    OrderFormDataBase db;
    TOrderFormModel model(okItems);
    model.Key = QStringLiteral("А-17");
    OrtItems items;
    OrtFill(items, {{"Проживание", 1000}, {"Ужин", 1000}, {"Скидка", -500}});
    TCashRegisterReceiptJob job;
    OrderReceiptJob(model, &items, true, false, false, job);
    EXPECT_EQ(OrtPrices(items), QStringList({"Проживание 500", "Ужин 1000"}));
    EXPECT_EQ(job.HeadStrings, QStringList{"Заказ А-17"});
    ASSERT_EQ(job.TailStrings.size(), 1);
    EXPECT_TRUE(job.TailStrings[0].startsWith("Применена скидка 500")) << job.TailStrings[0].toStdString();
    TMoney total;
    items.ForEachRead([&] { total += MoneyOrZero(items.Summ()); }, feoNoSetWaitCursor);
    EXPECT_EQ(total, TMoney::FromInt(1500));

    // Discounts above the lines open no receipt.
    OrtItems over;
    OrtFill(over, {{"Ужин", 300}, {"Скидка", -500}});
    try {
        TCashRegisterReceiptJob refused;
        OrderReceiptJob(model, &over, false, false, false, refused);
        FAIL();
    } catch (const Exception &E) {
        EXPECT_TRUE(E.Message().startsWith("Скидки превышают стоимость позиций заказа"));
    }
}

TEST(OrderReceipt, TheBuyersPhoneAsDigitsElseTheEMailAndACompanysINN)
{
    OrderFormDataBase db;
    const TID person = db.AddClient(QStringLiteral("Анна"));
    const TID mailOnly = db.AddClient(QStringLiteral("Борис"));
    const TID company = db.AddClient(QStringLiteral("ООО Ромашка"), 0, true);
    db.EditIn(db.clients, person, [&] {
        db.clients->Phone()->SetValue(QStringLiteral("+7 (912) 345-67-89"));
        db.clients->Email()->SetValue(QStringLiteral("anna@example.org"));
    });
    db.EditIn(db.clients, mailOnly,
              [&] { db.clients->Email()->SetValue(QStringLiteral("boris@example.org")); });
    db.EditIn(db.clients, company, [&] { db.clients->INN()->SetValue(QStringLiteral("7701234567")); });
    struct Case {
        TID Client;
        QString Contact;
        QString INN;
    } cases[] = {{person, "79123456789", ""},
                 {mailOnly, "boris@example.org", ""},
                 {company, "", "7701234567"}};
    for (const Case &c : cases) {
        TOrderFormModel model(okItems);
        model.Clients << std::make_shared<TOrderClientIDObject>(c.Client);
        QString contact, inn;
        OrderReceiptBuyer(model, true, true, contact, inn);
        EXPECT_EQ(contact, c.Contact);
        EXPECT_EQ(inn, c.INN);
        OrderReceiptBuyer(model, false, false, contact, inn);
        EXPECT_TRUE(contact.isEmpty() && inn.isEmpty());
    }
}

TEST(OrderReceipt, TwoColumnsPadTo31AndNeverCut)
{
    OrtItems items;
    OrtFill(items, {{"Проживание", 1500}, {"Всё", 123456789012345.0}});
    const QStringList lines = CalcLeftRightText(&items).split(u'\r');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Проживание");
    EXPECT_EQ(lines[1].size(), 31);
    EXPECT_TRUE(lines[1].startsWith(u' '));
    EXPECT_EQ(lines[3].size(), 31);
    // The whole sum, however long.
    EXPECT_TRUE(lines[3].endsWith(CurrToDisplayStr(TMoney::FromDouble(123456789012345.0), true, false)))
        << lines[3].toStdString();
}

TEST(OrderReceipt, AHiddenServiceIsLeftOutAndInfoMacrosTakeTheOrdersName)
{
    OrderFormDataBase db;
    MessageBoxRecorder yes;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    const TID hidden = db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Служебная"));
        db.services->Hidden()->SetValue(true);
    });
    const TID shown = db.AddIn(db.services, [&] { db.services->NameField()->SetValue(QStringLiteral("Ужин")); });
    OrderFormWindow host = OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 1.5});
    host.Model().AddServiceLines({{hidden, {}, 0, {}}, {shown, {}, 0, {}}});
    OrtItems items;
    items.CreateIndependent({});
    FillInvoiceItemsFromCalc(host.Model(), &items, false);
    QStringList names;
    items.ForEachRead([&] { names << items.Name()->Value(); }, feoNoSetWaitCursor);
    EXPECT_TRUE(names.contains("Ужин")) << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains("Служебная"));
    EXPECT_FALSE(CalcLeftRightText(&items).contains("Служебная"));

    MacrosOnlyWriter writer;
    writer.Macros()->Add(QStringLiteral("INFO3"), QStringLiteral("из заказа"));
    OrderDocumentMacros(host.Model(), &writer, {});
    ASSERT_NE(writer.Macros()->Find("ORDERINFO3"), nullptr);
    EXPECT_EQ(writer.Macros()->Find("ORDERINFO3")->Value(), "из заказа");
    EXPECT_EQ(writer.Macros()->Find("INFO3"), nullptr);
    ASSERT_NE(writer.Macros()->Find("CALCLR"), nullptr);
    EXPECT_TRUE(writer.Macros()->Find("CALCLR")->Value().contains("Ужин"));
    EXPECT_NE(writer.Macros()->Find("PLACEMENT"), nullptr);
}

namespace
{

// The order dialog's "Чек" on the virtual register.
class OrderReceiptRegister : public OrderRegisterTest
{
protected:
    // The order's "Чек" from its dialog, the stored order opened.
    bool PrintFrom(const TID &AOrder)
    {
        OrderFormDialog d(db);
        d.OpenStored(AOrder);
        MessageBoxRecorder boxes;
        return OrderPrintCashRegisterCheck(d.M);
    }
    // From the records: what the stay received, and what its receipts took.
    TMoney Received(const TID &AOrder)
    {
        TTableReadLock lock(db.orders);
        EXPECT_TRUE(db.orders->Locate(AOrder));
        return MoneyOrZero(db.orders->PriceReceived());
    }
    // A stay of four nights at 1 000, stored.
    TID NewStay()
    {
        const TID room = db.AddRoom(QStringLiteral("101"));
        db.SetDayPrice(room, 1000);
        return OrderFormWindow::NewSaved(room, {OrderFormToday + 0.5, OrderFormToday + 4.5});
    }
    // The order in its window, on the calculation where the money is.
    static OrderFormWindow OpenOnCalculation(const TID &AOrder)
    {
        OrderFormWindow host = OrderFormWindow::Edit(AOrder);
        host.Window()->show();
        host.Window()->SetActiveTabIndex(1);
        return host;
    }
};

// The order dialog's payments (each of the money given) and its receipts,
// while it lives.
struct OrtPayments {
    TMoney Next;
    explicit OrtPayments(TMoney AFirst) : Next(AFirst)
    {
        OrderFormHooks().PaymentFormExecute = [this](const TIDs &, TMoneyTransaction &ATransaction,
                                                     bool &) {
            ATransaction.Money = Next;
            return true;
        };
        OrderFormHooks().PrintReceipt = [](TOrderFormModel &AModel) {
            OrderPrintCashRegisterCheck(AModel);
        };
    }
    ~OrtPayments()
    {
        OrderFormHooks().PaymentFormExecute = {};
        OrderFormHooks().PrintReceipt = {};
    }
    OrtPayments(const OrtPayments &) = delete;
    OrtPayments &operator=(const OrtPayments &) = delete;
};

} // namespace

// A receipt of every line records no more than was received and not yet
// taken by a receipt: printed once, it is refused the second time, and from
// the other part of the stay once the stay is split.
TEST_F(OrderReceiptRegister, EveryLineIsReceiptedOnceForTheMoneyReceived)
{
    const TID a = db.AddRoom(QStringLiteral("A")), b = db.AddRoom(QStringLiteral("B"));
    db.SetDayPrice(a, 1000);
    db.SetDayPrice(b, 1000);
    OrderFormDialog d(db);
    d.OpenNew({a}, OrderFormToday, OrderFormToday + 4);
    d.Save();
    const TID order = d.M.OrderID;
    TMoneyTransaction payment = TMoneyTransaction::Create();
    payment.Money = d.M.Price;
    db.InTransaction([&] {
        db.cashbox->AddOrderPayment(payment, order, {}, {});
        db.orders->IncreazePriceReceivedForOrderAndBindedOrders(order, payment.Money);
    });
    ASSERT_EQ(Received(order), TMoney::FromInt(4000));

    EXPECT_TRUE(PrintFrom(order));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(Receipted(), Received(order));

    // Again: nothing is left to receipt.
    EXPECT_FALSE(PrintFrom(order));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("не может быть напечатан"))) << errors[0].toStdString();
    EXPECT_EQ(Receipted(), Received(order));

    // The stay split: its other part received the same money, already taken.
    TID part;
    db.InTransaction([&] { part = d.M.Resettle(db.orders, OrderFormToday + 2, {b}); });
    errors.clear();
    EXPECT_FALSE(PrintFrom(part));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(Receipted(), Received(part));
    EXPECT_EQ(receipts->RecordCount(), 1);
}

// After a part payment "Чек" offers a sale of that payment; printed once, the
// money is receipted: opened again it offers no sale, and a sale typed for
// the same money or a receipt of every line is refused with the message
// every line gives. The receipts hold what the order received.
TEST_F(OrderReceiptRegister, APartPaymentIsReceiptedOnce)
{
    MessageBoxRecorder boxes;
    OrtPayments payments(TMoney::FromInt(1500));
    const TID order = NewStay();
    OrderFormWindow host = OpenOnCalculation(order);
    ASSERT_TRUE(host->PayButton()->isVisible());
    ASSERT_TRUE(host->PrintCashRegButton()->isVisible());
    QTest::mouseClick(host->PayButton(), Qt::LeftButton);
    host.Save();
    ASSERT_EQ(Received(order), TMoney::FromInt(1500));

    // What the user does in the print dialog each "Чек" opens.
    struct Turn {
        bool TypeSale;     // chooses "Отдельная продажа" and types the price
        const char *Price; // typed
        bool Printed;
    };
    const Turn turns[] = {
        {false, nullptr, true},   // the sale offered, as it is
        {false, nullptr, false},  // what is offered now: every line
        {true, "1500", false},    // the same money typed as a sale
        {true, "0,01", false},    // nothing is left at all
    };
    QList<TCashRegisterPrintMode> offeredModes;
    QStringList offeredPrices;
    for (const Turn &turn : turns) {
        SCOPED_TRACE(turn.Price ? turn.Price : "as offered");
        PrintTurn answer;
        if (turn.TypeSale)
            AnswerPrint(answer, &TCashRegisterPrintForm::SaleRadio, QString::fromUtf8(turn.Price));
        else
            AnswerPrint(answer);
        QTest::mouseClick(host->PrintCashRegButton(), Qt::LeftButton);
        offeredModes << answer.Offered.Mode;
        offeredPrices << answer.Offered.Price;
        EXPECT_EQ(answer.Printed, turn.Printed);
        if (turn.Printed) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains(QStringLiteral("больше суммы, полученной по заказу и "
                                                          "еще не пробитой в чеках (0,00")))
                << errors[0].toStdString();
            EXPECT_TRUE(errors[0].endsWith(QStringLiteral("Такой чек не может быть напечатан.")))
                << errors[0].toStdString();
        }
        // From the records: the receipts hold no more than was received.
        EXPECT_EQ(Receipted(), Received(order));
    }
    EXPECT_EQ(receipts->RecordCount(), 1);
    ASSERT_EQ(offeredModes.size(), 4);
    EXPECT_EQ(offeredModes[0], crpmSale);
    EXPECT_EQ(offeredPrices[0], CurrToDisplayStr(TMoney::FromInt(1500), false, false));
    for (qsizetype i = 1; i < offeredModes.size(); ++i)
        EXPECT_EQ(offeredModes[i], crpmAllItems) << "a sale offered again, " << i;
}

// After a refund "Чек" offers its return once: printed, the receipts hold
// what the order received, and opened again "Чек" offers no return; a return
// typed for more than the receipts took and none gave back yet is refused
// with the message a sale for too much gets. From the records, the receipts
// stay between nothing and what was received.
TEST_F(OrderReceiptRegister, ARefundIsReturnedOnceAndNoReturnPassesTheReceipts)
{
    MessageBoxRecorder boxes;
    OrtPayments payments(TMoney::FromInt(1500));
    const TID order = NewStay();
    OrderFormWindow host = OpenOnCalculation(order);
    const auto pay = [&](qint64 AMoney) {
        payments.Next = TMoney::FromInt(AMoney);
        QTest::mouseClick(host->PayButton(), Qt::LeftButton);
        host.Save();
    };
    // What the user does in the print dialog each "Чек" opens.
    struct Turn {
        const char *What;
        qint64 Pay;        // paid (or refunded) before, 0: nothing
        bool TypeBack;     // chooses "Возврат" and types the price
        const char *Price; // typed
        TCashRegisterPrintMode Offered;
        bool Printed;
        qint64 Receipted; // afterwards, from the records
    };
    const Turn turns[] = {
        {"the sale of the payment", 1500, false, nullptr, crpmSale, true, 1500},
        {"the return of the refund", -400, false, nullptr, crpmBack, true, 1100},
        {"nothing more to return", 0, false, nullptr, crpmAllItems, false, 1100},
        {"a return typed for 5 000", 0, true, "5000", crpmAllItems, false, 1100},
    };
    for (const Turn &turn : turns) {
        SCOPED_TRACE(turn.What);
        if (turn.Pay != 0)
            pay(turn.Pay);
        PrintTurn answer;
        if (turn.TypeBack)
            AnswerPrint(answer, &TCashRegisterPrintForm::BackRadio, QString::fromUtf8(turn.Price));
        else
            AnswerPrint(answer);
        QTest::mouseClick(host->PrintCashRegButton(), Qt::LeftButton);
        EXPECT_EQ(answer.Offered.Mode, turn.Offered);
        EXPECT_EQ(answer.Printed, turn.Printed);
        if (!turn.Printed) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].endsWith(QStringLiteral("Такой чек не может быть напечатан.")))
                << errors[0].toStdString();
        }
        if (turn.TypeBack) {
            EXPECT_TRUE(errors.value(0).startsWith(
                QStringLiteral("Сумма чека возврата (%1) больше суммы, пробитой в чеках по "
                               "заказу и еще не возвращенной (%2).")
                    .arg(CurrToDisplayStr(TMoney::FromInt(5000), true, true),
                         CurrToDisplayStr(TMoney::FromInt(1100), true, true))))
                << errors.value(0).toStdString();
        }
        EXPECT_EQ(Receipted(), TMoney::FromInt(turn.Receipted));
        EXPECT_GE(Receipted(), TMoney());
        EXPECT_LE(Receipted(), Received(order));
    }
    EXPECT_EQ(Received(order), TMoney::FromInt(1100));
    EXPECT_EQ(receipts->RecordCount(), 2);
}
