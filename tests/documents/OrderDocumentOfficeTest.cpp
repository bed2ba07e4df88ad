// An order document through a real LibreOffice: the order's items written
// as the invoice's table where "ITEMS" and "ITEMSUA" stood, a hidden service
// left out, read back through the layer and from the saved file; the same
// document from every window that prints an order.
#include "../orders/MessageBoxRecorder.h"
#include "../forms/MacrosOnlyWriter.h"
#include "../orders/OrderFormDialog.h"
#include "OfficeTestSuite.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuMoneyText.h"
#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/grid/unGridCore.h"
#include "forms/money/unMoneyForms.h"
#include "forms/orders/unOrderForm.h"
#include "forms/orders/unOrderReceipt.h"
#include "forms/print/unGridPrint.h"
#include "forms/print/unPrintByTemplate.h"
#include "matrix/printouts/unClientCardsPrint.h"
#include "model/money/unCashboxTables.h"
#include "model/settings/unGeneralValues.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace
{

struct OrderDocumentOffice : OfficeDocumentTest
{
    std::optional<TGlobalSettings> savedSettings;
    // The writers and fillers every window prints an order with, and no
    // print dialog asked first.
    void PrintAsEveryWindow()
    {
        RegisterMoneyForms();
        RegisterOfficeWriters();
        RegisterOrderTemplateFillers();
        savedSettings = GlobalSettings();
        GlobalSettings().PrintConfirm = 0;
    }
    void TearDown() override
    {
        if (savedSettings)
            GlobalSettings() = *savedSettings;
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

namespace
{

// The text documents the suite has open, as the user sees them.
QList<TOOValue> OpenTextDocuments()
{
    QList<TOOValue> result;
    const TOOValue desktop =
        OOCall(OOServiceManager(), "CreateInstance", {QStringLiteral("com.sun.star.frame.Desktop")});
    const TOOValue components = OOCall(OOCall(desktop, "GetComponents"), "CreateEnumeration");
    while (OOToBool(OOCall(components, "HasMoreElements"))) {
        const TOOValue component = OOCall(components, "NextElement");
        if (OOToBool(OOCall(component, "SupportsService", {QStringLiteral("com.sun.star.text.TextDocument")})))
            result << component;
    }
    return result;
}

// The whole text of a document, its tables' too.
QString OpenDocumentText(const TOOValue &ADocument)
{
    const TOOValue cursor = OOCall(OOCall(ADocument, "GetText"), "CreateTextCursor");
    OOCall(cursor, "GotoStart", {false});
    OOCall(cursor, "GotoEnd", {true});
    return OOToString(OOCall(cursor, "GetString")).simplified();
}

// The texts of the documents a print leaves open for the user, closed then.
QStringList PrintedTexts(const std::function<void()> &APrint)
{
    const QList<TOOValue> before = OpenTextDocuments();
    APrint();
    QStringList texts;
    for (const TOOValue &document : OpenTextDocuments()) {
        if (std::any_of(before.begin(), before.end(),
                        [&](const TOOValue &AOld) { return OOSame(AOld, document); }))
            continue;
        texts << OpenDocumentText(document);
        OOCall(document, "Close", {true});
    }
    return texts;
}

// The orders' grid prints its selected orders with the template, the mode of
// several orders answered as asked (none: one order, not asked).
void PrintFromOrdersGrid(TGridCore &AGrid, const QString &AFile, std::optional<TPrintMultiMode> AMode)
{
    if (AMode)
        QTimer::singleShot(0, [AMode] {
            auto *form = qobject_cast<TPrintMultiForm1 *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            (*AMode == pmmFiles    ? form->FilesButton()
             : *AMode == pmmPages ? form->PagesButton()
                                  : form->SingleButton())
                ->setChecked(true);
            form->accept();
        });
    GridPrintByTemplate(AGrid, AFile);
}

} // namespace

// The shipped order template printed through every window that prints an
// order: the dialog, the orders' grid for one order and for two (one
// document, a page or a document for each), and the chessboard's client
// cards. Each reads as the dialog's document of its order: the room, the
// lines, no macro left.
TEST_F(OrderDocumentOffice, EveryWindowPrintsAnOrderAsItsDialogDoes)
{
    OrderFormDataBase db;
    MessageBoxRecorder yes;
    PrintAsEveryWindow();
    const TID dinner =
        db.AddIn(db.services, [&] { db.services->NameField()->SetValue(QStringLiteral("Ужин")); });
    struct {
        const char *Room;
        const char *Guest;
        TID Order;
        QString Text; // as the dialog prints it
    } orders[] = {{"Люкс 12", "Петров Пётр", {}, {}}, {"Люкс 14", "Сидоров Иван", {}, {}}};
    const QString file = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/Order.doc");
    for (auto &o : orders) {
        const TID room = db.AddRoom(QString::fromUtf8(o.Room));
        db.SetDayPrice(room, 1000);
        OrderFormDialog order(db);
        order.OpenNew({room}, OrderFormToday, OrderFormToday + 2);
        order.AddClient(db.AddClient(QString::fromUtf8(o.Guest)));
        order.M.AddServiceLines({{dinner, {}, 0, {}}});
        order.Save();
        o.Order = order.M.OrderID;
        const QStringList texts = PrintedTexts([&] { OrderPrintDocument(order.M, file, {}); });
        ASSERT_EQ(texts.size(), 1);
        o.Text = texts.first();
        SCOPED_TRACE(o.Text.toStdString());
        EXPECT_FALSE(o.Text.contains(u'{'));
        EXPECT_TRUE(o.Text.contains(QStringLiteral("Номер: ") + QString::fromUtf8(o.Room)));
        EXPECT_TRUE(o.Text.contains(QStringLiteral("Ужин")));
    }

    TGridCore grid;
    grid.InitializeEx({}, db.orders, TGridFormOptions(gfoWaitForRecordsFilled), {}, {}, {});
    grid.SetFormShowing(true);
    // The grid's print, the mode of several orders answered as asked.
    const auto gridPrint = [&grid, &file](std::optional<TPrintMultiMode> AMode) {
        return std::function<QStringList()>([&grid, &file, AMode] {
            return PrintedTexts([&] { PrintFromOrdersGrid(grid, file, AMode); });
        });
    };
    const TIDs both = {orders[0].Order, orders[1].Order};
    const struct {
        const char *Path;
        TIDs Selected;
        std::function<QStringList()> Print;
        QStringList Expected;
    } paths[] = {
        {"the orders' grid, one order", {orders[0].Order}, gridPrint({}), {orders[0].Text}},
        {"the orders' grid, two orders in one document", both, gridPrint(pmmSingle), {orders[0].Text}},
        {"the orders' grid, a page for each",
         both,
         gridPrint(pmmPages),
         {orders[0].Text + u' ' + orders[1].Text}},
        {"the orders' grid, a document for each",
         both,
         gridPrint(pmmFiles),
         {orders[0].Text, orders[1].Text}},
        {"the chessboard's client cards",
         {},
         [&] {
             const TDatePeriod period{OrderFormToday, OrderFormToday};
             TWordWriter word(wwmLibreOpenOfficeWriter, QString(), QString());
             word.SetShowAtFinish(false);
             WriteClientOrderCards(&word, file, period, ClientOrderCardGuests(period));
             return QStringList{AllText(word.OpenOffice()).simplified()};
         },
         // Under the heading, the guests' cards in the order of their names.
         {QStringLiteral("Клиенты на 01.01.2024 ") + orders[0].Text + u' ' + orders[1].Text}},
    };
    for (const auto &p : paths) {
        SCOPED_TRACE(p.Path);
        grid.SetSelectedIDs(p.Selected);
        // Documents in any order.
        QStringList texts = p.Print();
        QStringList expected = p.Expected;
        texts.sort();
        expected.sort();
        EXPECT_EQ(texts.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }
}

// Every window that prints orders reads each order's macros a few times, not
// once for every macro before it: the links the owner trees' indexed reads
// follow, per order, stay within a small multiple of the macros of one
// order's document, on every path.
TEST_F(OrderDocumentOffice, EveryPrintOfAnOrderReadsItsMacrosAFewTimes)
{
    OrderFormDataBase db;
    MessageBoxRecorder yes;
    PrintAsEveryWindow();
    const QString file = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/Order.doc");
    std::vector<std::unique_ptr<OrderFormDialog>> dialogs;
    TIDs ids;
    for (const char *guest : {"Петров Пётр", "Сидоров Иван", "Иванова Мария"}) {
        const TID room = db.AddRoom(QString::fromUtf8(guest).section(u' ', 0, 0));
        db.SetDayPrice(room, 1000);
        dialogs.push_back(std::make_unique<OrderFormDialog>(db));
        OrderFormDialog &order = *dialogs.back();
        order.OpenNew({room}, OrderFormToday, OrderFormToday + 2);
        order.AddClient(db.AddClient(QString::fromUtf8(guest)));
        order.Save();
        ids << order.M.OrderID;
    }
    int macros = 0;
    {
        MacrosOnlyWriter writer;
        ASSERT_TRUE(OrderWriteStoredDocument(ids.first(), &writer, {}));
        macros = writer.Macros()->Count();
    }
    ASSERT_GT(macros, 100);

    TGridCore grid;
    grid.InitializeEx({}, db.orders, TGridFormOptions(gfoWaitForRecordsFilled), {}, {}, {});
    grid.SetFormShowing(true);
    grid.SetSelectedIDs(ids);
    const struct {
        const char *Path;
        std::function<void()> Print;
    } paths[] = {
        {"the order dialog",
         [&] {
             for (auto &order : dialogs)
                 OrderPrintDocument(order->M, file, {});
         }},
        {"the orders' grid, a page for each", [&] { PrintFromOrdersGrid(grid, file, pmmPages); }},
        {"the orders' grid, a document for each",
         [&] { PrintFromOrdersGrid(grid, file, pmmFiles); }},
        {"the chessboard's client cards",
         [&] {
             const TDatePeriod period{OrderFormToday, OrderFormToday};
             TWordWriter word(wwmLibreOpenOfficeWriter, QString(), QString());
             word.SetShowAtFinish(false);
             const QList<TClientInOrders> guests = ClientOrderCardGuests(period);
             ASSERT_EQ(guests.size(), ids.size());
             WriteClientOrderCards(&word, file, period, guests);
         }},
    };
    for (const auto &p : paths) {
        SCOPED_TRACE(p.Path);
        quint64 steps = 0;
        const QStringList texts = PrintedTexts([&] {
            const quint64 before = TNode::SubWalkSteps();
            p.Print();
            steps = TNode::SubWalkSteps() - before;
        });
        for (const QString &text : texts)
            EXPECT_FALSE(text.contains(u'{')) << text.toStdString();
        // A pass over the macros for each name the order's own take (some
        // two dozen) stays within this; a walk from the first macro for each
        // one read is some macros * macros / 2 links per order.
        EXPECT_LE(steps / quint64(ids.size()), quint64(32 * macros)) << macros << " macros";
    }
}
