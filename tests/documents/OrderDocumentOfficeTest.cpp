// An order document through a real LibreOffice: the order's items written
// as the invoice's table where "ITEMS" and "ITEMSUA" stood, a hidden service
// left out, read back through the layer and from the saved file.
#include "../orders/MessageBoxRecorder.h"
#include "../orders/OrderFormDialog.h"
#include "OfficeTestSuite.h"

#include "base/values/cuMoneyText.h"
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/money/unMoneyForms.h"
#include "forms/orders/unOrderForm.h"
#include "forms/orders/unOrderReceipt.h"
#include "model/money/unCashboxTables.h"
#include "model/settings/unGeneralValues.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

struct OrderDocumentOffice : OfficeDocumentTest
{
    void TearDown() override
    {
        SetOrderPrintItemsTable({});
        SetOrderPrintPaymentsTable({});
        OrderFormHooks().PaymentFormExecute = {};
        OrderFormHooks().PaymentsPanel = {};
        OfficeDocumentTest::TearDown();
    }
};

} // namespace

TEST_F(OrderDocumentOffice, ItemsStandWhereTheirMacrosStoodWithoutHiddenServices)
{
    OrderFormDataBase db;
    MessageBoxRecorder yes;
    RegisterMoneyForms();
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    const TID hidden = db.AddIn(db.services, [&] {
        db.services->NameField()->SetValue(QStringLiteral("Служебная"));
        db.services->Hidden()->SetValue(true);
    });
    const TID dinner =
        db.AddIn(db.services, [&] { db.services->NameField()->SetValue(QStringLiteral("Ужин")); });
    OrderFormDialog order(db);
    order.OpenNew({room}, OrderFormToday, OrderFormToday + 1);
    order.M.AddServiceLines({{hidden, {}, 0, {}}, {dinner, {}, 0, {}}});
    order.Save();

    const QString tpl = WriteFlatText(
        dir.path() + QStringLiteral("/order.fodt"),
        QStringLiteral("<text:p>Расчет:</text:p><text:p>{ITEMS}</text:p>"
                       "<text:p>Розрахунок:</text:p><text:p>{ITEMSUA}</text:p><text:p>Подпись</text:p>"));
    TWordWriter writer(wwmLibreOpenOfficeWriter, tpl, QString());
    writer.SetShowAtFinish(false);
    ASSERT_TRUE(OrderWriteDocument(order.M, &writer, {}));

    ASSERT_EQ(writer.OpenOffice()->Tables()->Count(), 2);
    const QStringList ru = TextTableRows(writer.OpenOffice(), 0);
    const QStringList ua = TextTableRows(writer.OpenOffice(), 1);
    // The header, the room and the dinner (not the hidden service), then
    // the totals.
    const QString ruText = ru.join(u'\n');
    const QString thousand = CurrToDisplayStr(TMoney::FromInt(1000), false, false);
    ASSERT_EQ(ru.size(), 5) << ruText.toStdString();
    EXPECT_TRUE(ru[0].startsWith(QStringLiteral("№|Наименование|"))) << ruText.toStdString();
    EXPECT_TRUE(ru[1].startsWith(QStringLiteral("1|101|"))) << ruText.toStdString();
    EXPECT_TRUE(ru[1].endsWith(u'|' + thousand)) << ruText.toStdString();
    EXPECT_TRUE(ru[2].startsWith(QStringLiteral("2|Ужин|"))) << ruText.toStdString();
    EXPECT_FALSE(ruText.contains(QStringLiteral("Служебная"))) << ruText.toStdString();
    EXPECT_TRUE(ru[3].endsWith(QStringLiteral("Итого|") + thousand)) << ruText.toStdString();
    // The same lines in both languages: only the captions differ.
    EXPECT_EQ(ua.size(), ru.size());
    EXPECT_NE(ua.first(), ru.first());
    EXPECT_TRUE(ua.join(u'\n').contains(QStringLiteral("Ужин")));

    const QString body = AllText(writer.OpenOffice());
    EXPECT_FALSE(body.contains(QStringLiteral("{ITEMS"))) << body.toStdString();
    const int dinnerAt = body.indexOf(QStringLiteral("Ужин"));
    EXPECT_LT(body.indexOf(QStringLiteral("Расчет:")), dinnerAt);
    EXPECT_LT(dinnerAt, body.indexOf(QStringLiteral("Розрахунок:")));
    EXPECT_LT(body.lastIndexOf(QStringLiteral("Ужин")), body.indexOf(QStringLiteral("Подпись")));

    const QString saved = dir.path() + QStringLiteral("/order.odt");
    writer.OpenOffice()->SaveDocument(saved, QString());
    const QString content = QString::fromUtf8(UnzipPart(saved, QStringLiteral("content.xml")));
    EXPECT_EQ(content.count(QStringLiteral("<table:table ")), 2);
    EXPECT_TRUE(content.contains(QStringLiteral("Ужин")));
    EXPECT_FALSE(content.contains(QStringLiteral("Служебная")));
}

// The shipped "Order" and "ClientOrder" templates, printed for a paid
// order: the guest, the room, the period, the price, what was paid and what
// is left to pay (as the cash box holds them), and the seller.
TEST_F(OrderDocumentOffice, TheShippedOrderTemplatesNameTheStayItsMoneyAndTheSeller)
{
    OrderFormDataBase db;
    MessageBoxRecorder yes;
    RegisterMoneyForms();
    auto *values = static_cast<TGeneralValuesTable *>(GeneralValuesTable);
    db.InTransaction([&] {
        values->BeginUpdate();
        values->SetValues(TID("1"), QStringLiteral("ООО Гостиница Заря"));
        values->SetValues(TID("7"), QStringLiteral("7701234567"));
        values->EndUpdate();
    });
    const TID room = db.AddRoom(QStringLiteral("Люкс 12"));
    db.SetDayPrice(room, 1000);
    const TID guest = db.AddClient(QStringLiteral("Петров Пётр"));
    OrderFormDialog order(db);
    order.OpenNew({room}, OrderFormToday, OrderFormToday + 3);
    order.AddClient(guest);
    TMoneyTransaction payment = order.M.NewPayment();
    payment.Money = TMoney::FromInt(1200);
    order.M.AddPayment(payment);
    order.Save();
    TMoney price, paid;
    {
        TTableReadLock lock(db.orders);
        ASSERT_TRUE(db.orders->Locate(order.M.OrderID));
        price = db.orders->Price()->Value();
    }
    {
        TTableReadLock lock(db.cashbox);
        db.cashbox->ForEachRead(
            [&] {
                if (db.cashbox->Order()->Value() == order.M.OrderID)
                    paid += db.cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
    }
    ASSERT_EQ(price, TMoney::FromInt(3000));
    ASSERT_EQ(paid, TMoney::FromInt(1200));

    const struct {
        const char *Template;
        TID Client;
    } cases[] = {{"Order.doc", {}}, {"ClientOrder.doc", guest}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Template);
        const QString file = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/") + QLatin1String(c.Template);
        ASSERT_TRUE(QFile::exists(file));
        TWordWriter writer(wwmLibreOpenOfficeWriter, file, QString());
        writer.SetShowAtFinish(false);
        ASSERT_TRUE(OrderWriteDocument(order.M, &writer, c.Client));
        const QString text = AllText(writer.OpenOffice()).simplified();
        EXPECT_FALSE(text.contains(u'{')) << text.toStdString();
        EXPECT_TRUE(text.contains(c.Client.isEmpty() ? QStringLiteral("Гости: Петров Пётр")
                                                     : QStringLiteral("Гость Петров Пётр")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Номер: Люкс 12"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("с 01.01.2024")) &&
                    text.contains(QStringLiteral("по 04.01.2024")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("суток: 3"))) << text.toStdString();
        EXPECT_TRUE(DocumentHasMoney(text, QStringLiteral("Стоимость заказа: "), price))
            << text.toStdString();
        EXPECT_TRUE(DocumentHasMoney(text, QStringLiteral("Оплачено: "), paid)) << text.toStdString();
        EXPECT_TRUE(DocumentHasMoney(text, QStringLiteral("К оплате: "), price - paid))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Исполнитель: ООО Гостиница Заря, ИНН 7701234567")))
            << text.toStdString();
    }
}
