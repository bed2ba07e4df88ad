// Invoices and agreements: numbering from the masks, sums and colouring,
// the payment QR text, the lines as HTML rows and as the printed table
// (discount, agent-fee, VAT and prepayment rows).
#include "InvoicesFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unDocumentNumbers.h"
#include "money/unInvoice.h"
#include "model/settings/unGeneralValues.h"

#include <gtest/gtest.h>

namespace
{

// 2025-03-05, noon.
TDateTime InvTestClock()
{
    // The date decides what the masks give: {NOWYEARYY} becomes 25 in the numbers expected below.
    return 45721.5;
}

struct InvoicesTest : ::testing::Test
{
    InvoicesDataBase db;

    // The clock belongs to a shared instance, so TearDown has to put the machine's clock back or
    // later tests would run on the fixed date.
    void SetUp() override { TDateTimeObject::Instance().SetMachineClock(&InvTestClock); }
    void TearDown() override { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }
    void SetMask(const QString &AInvoices, bool AByPayer, const QString &AAgreements = {})
    {
        // All three settings are written on each call, so leaving out the agreements' mask clears
        // the one set before.
        db.EditFirstRecord(GenTable, [&] {
            Gen()->InvoiceNumber()->SetValue(AInvoices);
            Gen()->InvoiceNumberForPayer()->SetValue(AByPayer);
            Gen()->AgreementNumber()->SetValue(AAgreements);
        });
    }
};

} // namespace

TEST(DocumentNumbersTest, MasksCountersAndTakenNumbers)
{
    // With an empty mask the next number is one above the greatest plain number: 7 and 3 give 8,
    // and "A-12" doesn't count. If no positive plain number is taken, the result is empty. A mask
    // without a counter is used as it is while free; once "1043" is taken a counter is added after
    // it, so with "10431" also taken the answer is "10432". An unknown macro stays as text.
    const struct {
        const char *Mask;
        QStringList Taken;
        const char *Expected;
    } cases[] = {
        {"", {"7", "A-12", "3"}, "8"},
        {"", {}, ""},
        {"", {"A-1", "-4", "0"}, ""},
        {"{NOWYEARYY}-{NUM}", {"25-1", "25-2"}, "25-3"},
        {"{NOWDAY}.{NOWMONTHMM}/{NUM}", {}, "05.03/1"},
        {"1043", {}, "1043"},
        {"1043", {"1043", "10431"}, "10432"},
        {"{nowyearyy}", {}, "{nowyearyy}"}, // the macros are case-sensitive
    };
    for (const auto &c : cases) {
        // A fresh set for each case, so the numbers taken in one case don't affect the next.
        TDocumentNumbers numbers;
        for (const QString &taken : c.Taken)
            numbers.Add(taken);
        EXPECT_EQ(NextDocumentNumber(QString::fromUtf8(c.Mask), numbers, 45721), QString::fromUtf8(c.Expected))
            << c.Mask;
    }
}

// The steps build on one another: every invoice added stays in the table, and later expectations
// depend on all the earlier ones. Insert new steps with care, since an extra number may shift the
// results further down.
TEST_F(InvoicesTest, NextInvoiceNumberByMaskOrderKeyAndPayer)
{
    const TID a = db.AddClient("Анна");
    const TID b = db.AddClient("Борис");
    SetMask("{NOWYEARYY}-{NUM}", false);
    db.AddInvoice({"25-1", a});
    db.AddInvoice({"25-2", b});
    // The two numbers belong to different payers, but without numbering per payer both count.
    EXPECT_EQ(db.invoices->GenerateNextInvoiceNumber(a, {}), "25-3");

    SetMask("{ORDERKEY}", false);
    EXPECT_EQ(db.invoices->GenerateNextInvoiceNumber(a, "1043"), "1043");
    db.AddInvoice({"1043", a});
    EXPECT_EQ(db.invoices->GenerateNextInvoiceNumber(a, "1043"), "10431");

    // Numbered per payer: both hold number 1; the empty mask counts only
    // the payer's numbers.
    SetMask("{NUM}", true);
    db.AddInvoice({"1", a});
    // The only invoice of this payer so far is "25-2", which the mask {NUM} doesn't count, so the
    // numbering starts at 1 although the other payer already holds it.
    EXPECT_EQ(db.invoices->GenerateNextInvoiceNumber(b, {}), "1");
    SetMask("{NUM}", false);
    // The same mask over all payers meets the other payer's "1" and moves on to 2.
    EXPECT_EQ(db.invoices->GenerateNextInvoiceNumber(b, {}), "2");
    db.AddInvoice({"9", a});
    // Without a mask the payer's first invoice is 1, not unnumbered.
    SetMask("", true);
    EXPECT_EQ(db.invoices->GenerateNextInvoiceNumber(b, {}), "1");
    db.AddInvoice({"4", b});
    EXPECT_EQ(db.invoices->GenerateNextInvoiceNumber(b, {}), "5");
    SetMask("", false);
    // Over all payers the greatest plain number is 1043. "10431" was only proposed above and never
    // stored, so the answer is 1044.
    EXPECT_EQ(db.invoices->GenerateNextInvoiceNumber(b, {}), "1044");

    SetMask("", false, "Д-{NUM}");
    EXPECT_EQ(db.agreements->GenerateNextAgreementNumber(), "Д-1");
}

// Received 1200 against a price of 1000 leaves a need of −200. An overpayment is thus treated as
// something to look at: the invoice is not marked as fully paid, its number gets the important
// colour, and there is nothing to ask for in a payment code. The second invoice, paid exactly,
// shows the other side.
TEST_F(InvoicesTest, OverpaidInvoiceIsNotPaidAndGivesNoQRCode)
{
    const TID client = db.AddClient("Иванов Иван");
    const TID overpaid = db.AddInvoice({"7", client, {}, 1000, 1200});
    const TID paid = db.AddInvoice({"8", client, {}, 1000, 1000});
    TTableReadLock lock(db.invoices);
    // The fields and the colouring are read from the current record, so each group of checks
    // begins with its own Locate.
    ASSERT_TRUE(db.invoices->Locate(overpaid));
    EXPECT_EQ(db.invoices->PriceNeed()->Value(), TMoney::FromInt(-200));
    EXPECT_FALSE(db.invoices->FullPriceReceived()->Value());
    EXPECT_EQ(db.invoices->CurrentColoring(db.invoices->Number()), tclImportant);
    EXPECT_EQ(db.invoices->Payer()->Value(), "Иванов Иван");
    TMacros macros(mtGeneral, mfmAll);
    EXPECT_EQ(db.invoices->GetPayQRCodeText(&macros), "");
    ASSERT_TRUE(db.invoices->Locate(paid));
    EXPECT_TRUE(db.invoices->FullPriceReceived()->Value());
    EXPECT_NE(db.invoices->CurrentColoring(db.invoices->Number()), tclImportant);
}

TEST(PayQRCodeTest, TextOfTheStandardWithoutEmptyKPPAndWithoutInjectedKeys)
{
    TPayQRCodeData data;
    data.Name = "ООО Ромашка";
    data.PersonalAcc = "40702810900000000001";
    data.BankName = "ПАО Банк";
    data.BIC = "044525225";
    data.CorrespAcc = "30101810400000000225";
    data.PayeeINN = "7701234567";
    data.LastName = "Иванов";
    data.FirstName = "Иван";
    data.PayerAddress = " Москва ";
    data.Purpose = "Оплата по счету № 7 от 05.03.2025";
    // The sum is written in kopecks without a separator. The half kopeck at the end gives 123456,
    // not 123457.
    data.PriceNeed = TMoney::FromDouble(1234.565);
    // The whole text is compared, which fixes the order of the keys as well. The address loses its
    // outer spaces, and the unset KPP leaves no key behind.
    EXPECT_EQ(PayQRCodeText(data),
              "ST00012|Name=ООО Ромашка|PersonalAcc=40702810900000000001|BankName=ПАО Банк|BIC=044525225"
              "|CorrespAcc=30101810400000000225|PayeeINN=7701234567|LastName=Иванов|FirstName=Иван"
              "|PayerAddress=Москва|Purpose=Оплата по счету № 7 от 05.03.2025|Sum=123456");
    data.KPP = "770101001";
    // The bar separates the keys, so it is removed from a value. The rest of the name stays as
    // text and PersonalAcc still occurs once as a key.
    data.LastName = "Иванов|PersonalAcc=1";
    const QString text = PayQRCodeText(data);
    EXPECT_TRUE(text.contains("|KPP=770101001|LastName=ИвановPersonalAcc=1|")) << text.toStdString();
    EXPECT_EQ(text.count("|PersonalAcc="), 1);
    // With nothing to pay there is no text at all, even though every other field is filled.
    data.PriceNeed = TMoney();
    EXPECT_EQ(PayQRCodeText(data), "");
}

// A value cut to its key's length keeps whole characters: the text stays
// valid UTF-8 (no half of an emoji, which a bank's reader would take for a
// broken code or show as "\uFFFD") and no value is longer than its key allows.
TEST(PayQRCodeTest, ValuesAreCutBetweenCharacters)
{
    // One character, but two UTF-16 units in a QString, so a cut by units can fall in its middle.
    const QString face = QStringLiteral("\U0001F600");
    const struct {
        const char *Key;
        // A pointer to the member lets one loop fill a different field for each key.
        QString TPayQRCodeData::*Value;
        int Max;
    } keys[] = {
        {"Name", &TPayQRCodeData::Name, 160},
        {"BankName", &TPayQRCodeData::BankName, 45},
        {"LastName", &TPayQRCodeData::LastName, 45},
        {"FirstName", &TPayQRCodeData::FirstName, 45},
        {"PayerAddress", &TPayQRCodeData::PayerAddress, 160},
        {"Purpose", &TPayQRCodeData::Purpose, 210},
    };
    for (const auto &k : keys)
        for (const int before : {k.Max - 1, k.Max - 2}) {
            SCOPED_TRACE(std::string(k.Key) + " " + std::to_string(before));
            TPayQRCodeData data;
            data.PriceNeed = TMoney::FromInt(1);
            const QString head(before, u'я');
            data.*k.Value = head + face + QStringLiteral("xyz");
            const QString text = PayQRCodeText(data);
            // Half of a surrogate pair can't be encoded in UTF-8 and would come back as a
            // replacement character, so the round trip would differ.
            EXPECT_EQ(QString::fromUtf8(text.toUtf8()), text);
            const QString expected = before == k.Max - 1 ? head : head + face;
            // The closing bar is part of the expected text and proves that nothing of "xyz" was
            // left after the cut.
            EXPECT_TRUE(text.contains(QStringLiteral("|%1=%2|").arg(QLatin1String(k.Key), expected)))
                << text.toStdString();
            EXPECT_LE(expected.toUcs4().size(), k.Max);
        }
}

TEST_F(InvoicesTest, LinesAsHtmlRowsAndItemNames)
{
    const TID invoice = db.AddInvoice({"7", db.AddClient("А"), {}, 1000});
    // The service is added before the stay, but both the HTML rows and the item names put the stay
    // first, so the order of output is not the order of entry.
    db.AddItem(invoice, {"Уборка", 100, 2, iikService});
    db.AddItem(invoice, {"Проживание <люкс>", 300, 3, iikMain, 10});
    const TID other = db.AddInvoice({"8", db.AddClient("Б")});
    // An invoice without lines gives an empty text, not an empty row.
    EXPECT_EQ(db.invoices->GetCalcHTMLTableContent(other, true), "");
    const QString html = db.invoices->GetCalcHTMLTableContent(invoice, false);
    EXPECT_TRUE(html.startsWith("<tr><td align=\"center\">1</td><td>Проживание &lt;люкс&gt;</td>"))
        << html.toStdString();
    EXPECT_TRUE(html.contains("<span class=\"discount\">-10")) << html.toStdString();
    EXPECT_TRUE(html.contains("<tr><td align=\"center\">2</td><td>Уборка</td>"));
    EXPECT_FALSE(html.contains('\n'));
    EXPECT_EQ(db.invoices->GetCalcHTMLTableContent(invoice, true).count("<td"), 14);
    TTableReadLock lock(db.invoices);
    ASSERT_TRUE(db.invoices->Locate(invoice));
    EXPECT_EQ(db.invoices->ItemCount()->Value(), 2);
    // The angle brackets are escaped only in the HTML; the field keeps the name as typed.
    EXPECT_EQ(db.invoices->ItemNames()->Value(), "Проживание <люкс>, Уборка");
}

namespace
{

struct InvoicePlanTest : ::testing::Test
{
    // Declared before items, so the table types are registered when the separate table is created,
    // and the database is destroyed after it.
    InvoicesDataBase db;
    std::unique_ptr<TCustomInvoiceItemsTable> items = std::make_unique<TCustomInvoiceItemsTable>();
    void SetUp() override { items->CreateIndependent({}); }
    // The lines go into a table outside the database, which is all PlanInvoicePrintTable needs; no
    // invoice record or transaction takes part.
    void Add(const InvoicesDataBase::Item &AItem)
    {
        items->Append();
        InvoicesDataBase::SetItem(items.get(), AItem);
        items->Post();
    }
    // Money texts group thousands with no-break spaces.
    static QString Plain(QString AText) { return AText.replace(QChar(0xA0), QLatin1Char(' ')); }
    // Turns each total into "label=value", so one list comparison checks which rows there are,
    // their order and their amounts.
    static QStringList Labels(const TInvoicePrintTable &APlan)
    {
        QStringList labels;
        for (const TInvoicePrintTotal &total : APlan.Totals)
            labels << Plain(total.Label + "=" + total.Value);
        return labels;
    }
};

} // namespace

TEST_F(InvoicePlanTest, DiscountsAgentFeesVATAndPrepayment)
{
    Add({"Проживание", 500, 2, iikMain, 10});        // 1000 − 10 % = 900
    Add({"Ужин", 300, 1, iikService, 0, 50});         // 300 − 50 fixed = 250
    Add({"Скидка по акции", -100, 1, iikDiscount, 0, 0, {}});
    Add({"Агент", 150, 1, iikAgentFee, 0, 0, {}});
    // As rows: the percent discount adds the column, the discount and the
    // agent fee are lines of their own.
    const TInvoicePrintTable rows = PlanInvoicePrintTable(items.get(), TMoney(), {}, "RU", {});
    EXPECT_TRUE(rows.DiscountColumn);
    EXPECT_EQ(rows.ColCount(), 7);
    EXPECT_EQ(rows.Rows.size(), 4);
    EXPECT_EQ(rows.Total, TMoney::FromInt(1200));
    EXPECT_EQ(Labels(rows), QStringList({"Итого=1 200", "Всего к оплате=1 200"}));

    // Gathered: every discounted line (percent or fixed) gives its discount
    // to the row, the lines show their amounts before discounts, and the
    // amount to pay is still the lines' sum.
    const TInvoicePrintTable dp = PlanInvoicePrintTable(
        items.get(), TMoney(), iptoTotalDiscount | iptoTotalPromoSalary | iptoShowNDS, "RU", "20");
    EXPECT_FALSE(dp.DiscountColumn);
    EXPECT_EQ(dp.ColCount(), 6);
    // Only the stay and the dinner remain as rows, since the discount and the agent's fee have
    // moved to the totals. The check is fatal because both rows are indexed next.
    ASSERT_EQ(dp.Rows.size(), 2);
    EXPECT_EQ(Plain(dp.Rows[0][5].Text), "1 000");
    EXPECT_EQ(dp.Rows[1][5].Text, "300");
    EXPECT_EQ(Labels(dp), QStringList({"Скидка=-250", "Агентское вознаграждение=150", "Итого=1 200",
                                       "В том числе НДС (20%)=200", "Всего к оплате=1 200"}));

    // No VAT, a prepayment of the whole total.
    const TInvoicePrintTable paid =
        PlanInvoicePrintTable(items.get(), TMoney::FromInt(1200), iptoShowNDS, "RU", "0");
    // 1200 − 1200 leaves zero, and the row for the amount to pay is still shown. A rate of "0"
    // prints words in place of a tax amount.
    EXPECT_EQ(paid.ToPay, TMoney());
    EXPECT_EQ(Labels(paid), QStringList({"Итого=1 200", "В том числе НДС=Без НДС", "Оплачено=1 200",
                                         "Всего к оплате=0"}));
    EXPECT_TRUE(PlanInvoicePrintTable(items.get(), TMoney(), iptoNoTotals, "RU", {}).Totals.isEmpty());

    // The stored lines are in Russian; with "UA" the known name and measure are translated along
    // with the labels of the totals.
    const TInvoicePrintTable ua = PlanInvoicePrintTable(items.get(), TMoney(), {}, "UA", {});
    EXPECT_EQ(ua.Rows[0][1].Text, "Проживання");
    EXPECT_EQ(ua.Rows[0][2].Text, "Доба");
    EXPECT_EQ(ua.Totals.last().Label, "Всього до сплати");
}

TEST_F(InvoicesTest, AgreementNamesItsCounterpartyAndInvoiceMacrosItsPayerOrderAndLines)
{
    const TID partner = db.AddPartner("ООО Партнер");
    // The same agreement is added twice, with and without a partner, so the display names differ
    // only in the counterparty's part.
    const auto agreement = [&](const TID &APartner) {
        return db.InTransaction([&] {
            return AddRecord(db.agreements, [&] {
                db.agreements->Number()->SetValue("Д-5");
                db.agreements->Date()->SetValue(45721);
                db.agreements->PartnerID()->SetValue(APartner);
            });
        });
    };
    const TID withPartner = agreement(partner);
    const TID alone = agreement({});
    {
        TTableReadLock lock(db.agreements);
        ASSERT_TRUE(db.agreements->Locate(withPartner));
        EXPECT_EQ(db.agreements->CurrentDisplayName(), "Д-5 от 05.03.2025 с ООО Партнер");
        EXPECT_EQ(db.agreements->State()->Value(), asDraft);
        EXPECT_FALSE(db.agreements->IsClient()->Value());
        TMacros macros(mtGeneral, mfmAll);
        db.agreements->CurrentFillMacros(&macros);
        EXPECT_EQ(macros.ReplaceMacrosInText("{CONTRACTOR.NAME}"), "ООО Партнер");
        ASSERT_TRUE(db.agreements->Locate(alone));
        EXPECT_EQ(db.agreements->CurrentDisplayName(), "Д-5 от 05.03.2025");
    }

    const TID guest = db.AddClient("Петров");
    const TID order = db.AddOrder({{guest}, 45721, 45724});
    // No client is given, so the payer has to come from the partner, while {ORDER.CLIENTS} still
    // names the guest of the linked order.
    const TID invoice = db.AddInvoice({"7", {}, partner, 1000, -1, {order}});
    // Two identical lines and a different one: the plain block has three rows, the united one
    // merges the pair and has two.
    db.AddItem(invoice, {"Проживание", 500, 1});
    db.AddItem(invoice, {"Проживание", 500, 1});
    db.AddItem(invoice, {"Ужин", 100, 1, iikService});
    TTableReadLock lock(db.invoices);
    ASSERT_TRUE(db.invoices->Locate(invoice));
    EXPECT_EQ(db.invoices->Payer()->Value(), "ООО Партнер");
    EXPECT_EQ(db.invoices->FirstOrder()->Value(), order);
    TMacros macros(mtGeneral, mfmAll);
    db.invoices->CurrentFillMacros(&macros);
    EXPECT_EQ(macros.ReplaceMacrosInText("{PAYER.NAME}"), "ООО Партнер");
    EXPECT_EQ(macros.ReplaceMacrosInText("{ORDER.CLIENTS}"), "Петров");
    // The blocks of rows (the order list's own macro is also ORDERS).
    const auto rows = [&](const char *AName) {
        for (int i = 0; i < macros.Count(); ++i)
            if (auto *block = dynamic_cast<TMacroRows *>(macros.Macros(i)->ValueObject());
                block && macros.Macros(i)->Name() == AName) {
                TMacroRowsReadLock read(block);
                return block->GetRowCount();
            }
        return -1;
    };
    EXPECT_EQ(rows("ORDERS"), 1);
    EXPECT_EQ(rows("ITEMS"), 3);
    EXPECT_EQ(rows("ITEMSUNITED"), 2);
    EXPECT_TRUE(macros.ReplaceMacrosInText("{CALCND-HTMLTABLECONTENT}").startsWith("<tr>"));
}

// Messages about an invoice or about an order read the order macros the
// invoice's document reads: what the order books and what it costs.
TEST_F(InvoicesTest, MessagesAboutAnInvoiceOrAnOrderFillTheOrderMacros)
{
    db.InTransaction([&] {
        EditRecord(db.rooms, db.room, [&] { db.rooms->NameField()->SetValue("Люкс 12"); });
        return db.room;
    });
    const TID guest = db.AddClient("Анна");
    const TID order = db.AddOrder({{guest}, 45721, 45724, osLiving, 3000});
    const TID invoice = db.AddInvoice({"7", guest, {}, 3000, -1, {order}});
    // The price is read back from the order, so the expected text follows what the order costs and
    // not the 3000 passed in.
    TMoney price;
    {
        TTableReadLock lock(db.orders);
        ASSERT_TRUE(db.orders->Locate(order));
        price = db.orders->Price()->Value();
    }
    const struct {
        TTlmTable *Table;
        TID Record;
    } sources[] = {{db.invoices, invoice}, {db.orders, order}};
    // One expected text serves both sources: starting from the invoice, the macros must reach its
    // order and give the same room and sum as the order itself.
    for (const auto &source : sources) {
        SCOPED_TRACE(source.Table->TableName().toStdString());
        TTriggerEventParams params;
        // The table and the record together name the source, so both are set before MacrosFilled
        // is asked for the macros.
        params.FSourceTable = source.Table;
        params.FSourceRecord = source.Record;
        EXPECT_EQ(params.MacrosFilled()->ReplaceMacrosInText("{ORDERITEM}: {ORDERSUMM}"),
                  "Люкс 12: " + CurrToDisplayStr(price, false, true));
    }
}
