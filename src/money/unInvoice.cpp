/*
 * Prints an invoice from a template: FillByCurrentInvoice gathers the current invoice, its orders
 * and its lines into a TInvoice, and FillMacros and the item tables are written from that copy, so
 * filling comes first. PrintWithTemplate runs the printing: macros, their replacement, item
 * tables, printer and file, with the progress window's cancel tested between the steps.
 * PlanInvoicePrintTable works out the cells and totals without touching a document, and
 * PrintInvoiceTable puts that plan into Word cells. RegisterInvoicePrinting declares the macro
 * names to the template group.
 */
#include "money/unInvoice.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/files/cuFileUtils.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuProgress.h"
#include "documents/unOfficeWriter.h"
#include "documents/unExcelWriter.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unInvoicesTable.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/persons/unOrderInterfaces.h"
#include "model/settings/unGeneralValues.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace
{

constexpr TLocalizedString sInvoiceName{u"Name", u"Наименование"};

// The rate stays the text typed in the settings. Empty, also without general values, it makes
// PrintWithTemplate leave out the VAT row; a text that is no number leads to the row "Без НДС".
QString InvVATRate()
{
    TGeneralValuesTable *values = GeneralValues();
    return values ? values->GetValues(QStringLiteral("16")) : QString();
}

QString InvCurrencyText()
{
    return ApplicationSession()->CurrencyString();
}

TMoney InvMoney(TTlmCurrencyField *AField)
{
    return MoneyOrZero(AField);
}

} // namespace

// Macros and table cells both format their sums here, so they round alike and follow the one
// setting for showing cents.
QString InvoiceMoneyText(TMoney AValue)
{
    return CurrToDisplayStr(AValue.RoundToCents(), false, GlobalSettings().PrintInvoiceCents);
}

// Goes over the lines twice under one read lock. The first pass sets aside discounts and agent
// fees and decides whether there is a discount column; the second builds the rows, which need both
// answers. Any language but "UA" gives the Russian texts.
TInvoicePrintTable PlanInvoicePrintTable(TCustomInvoiceItemsTable *AItems, TMoney APrePrice,
                                         TInvoicePrintTableOptions AOptions, const QString &ALanguage,
                                         const QString &AVATRate)
{
    const bool ua = ALanguage == QLatin1String("UA");
    const bool totalDiscount = AOptions.testFlag(iptoTotalDiscount);
    const bool totalPromo = AOptions.testFlag(iptoTotalPromoSalary);
    TInvoicePrintTable plan;
    TMoney discount, promo;
    TIDs kept;
    TTableReadLock lock(AItems);
    // The rows follow this sorted order, since kept is filled in it and the second pass walks
    // kept.
    const TIDs all = AItems->SortIDs(AItems->CollectAll());
    bool stop = false;
    AItems->ForEachRead(
        all,
        [&] {
            const int kind = AItems->Kind()->IsNull() ? 0 : AItems->Kind()->Value();
            const TMoney summ = InvMoney(AItems->Summ());
            // The fee leaves the rows and comes back as a row of the totals; without the option it
            // prints as a line like the others.
            if (totalPromo && kind == iikAgentFee) {
                promo += summ;
                return;
            }
            // Discounts are gathered with their sign, so the sum is normally below zero: a
            // discount line adds its Summ as it is, and a line reduced from 1000 to 900 adds 900 −
            // 1000 = −100.
            if (totalDiscount && kind == iikDiscount) {
                discount += summ;
                return;
            }
            // Every discounted line (by percent or by a fixed sum) gives its
            // discount to the discount row, so the amount to pay is the
            // lines' sum.
            if (totalDiscount)
                discount += summ - InvMoney(AItems->PreSumm());
            else if (!AItems->DiscountPercent()->IsNull() && AItems->DiscountPercent()->Value() != 0)
                plan.DiscountColumn = true;
            kept << AItems->Cur();
        },
        stop, feoNoSetWaitCursor);
    // When the discounts come to nothing there is no discount row, and the rows show Summ instead
    // of PreSumm.
    const bool discountRow = totalDiscount && discount != TMoney();

    const QString currency = InvCurrencyText();
    // The number in each cell is an index into aligns in PrintInvoiceTable: 0 left, 1 centre, 2
    // right. The rows below add their cells in the same column order, so a column added or moved
    // here must be changed there too.
    plan.Header << TInvoicePrintCell{QStringLiteral("№"), 1}
                << TInvoicePrintCell{ua ? QStringLiteral("Найменування") : LoadLocalizedString(sInvoiceName), 1}
                << TInvoicePrintCell{ua ? QStringLiteral("Одиниці\rвиміру") : QStringLiteral("Ед. изм."), 1}
                << TInvoicePrintCell{ua ? QStringLiteral("К-сть") : QStringLiteral("Количе-\rство"), 1}
                << TInvoicePrintCell{(ua ? QStringLiteral("Ціна, ") : QStringLiteral("Цена, ")) + currency, 1};
    // Never together with the discount row, as only the pass without iptoTotalDiscount sets the
    // flag. The table thus has six columns, or seven with this one.
    if (plan.DiscountColumn)
        plan.Header << TInvoicePrintCell{ua ? QStringLiteral("Снижка, %") : QStringLiteral("Скидка, %"), 1};
    plan.Header << TInvoicePrintCell{(ua ? QStringLiteral("Сума, ") : QStringLiteral("Сумма, ")) + currency, 1};

    const QString dash = QStringLiteral("—");
    TMoney lines;
    int number = 0;
    AItems->ForEachRead(
        kept,
        [&] {
            QList<TInvoicePrintCell> row;
            row << TInvoicePrintCell{QString::number(++number), 1};
            QString name = AItems->Name()->Value();
            // Only the start of the name is replaced; 10 is the length of "Проживание", and what
            // follows it, such as a room or dates, is kept.
            if (ua && name.startsWith(QStringLiteral("Проживание")))
                name = QStringLiteral("Проживання") + name.mid(10);
            row << TInvoicePrintCell{name, 0};
            QString measure = AItems->Measure()->Value();
            if (ua && measure == QStringLiteral("сут."))
                measure = QStringLiteral("Доба");
            row << TInvoicePrintCell{measure.isEmpty() ? dash : measure, 1};
            row << TInvoicePrintCell{AItems->Count()->IsNull() ? dash : AItems->Count()->AsDisplayText(), 1};
            if (AItems->Price()->IsNull())
                row << TInvoicePrintCell{dash, 1};
            else
                row << TInvoicePrintCell{InvoiceMoneyText(AItems->Price()->Value()), 2};
            if (plan.DiscountColumn)
                row << TInvoicePrintCell{AItems->DiscountPercent()->IsNull()
                                             ? dash
                                             : AItems->DiscountPercent()->AsDisplayText(),
                                         1};
            // With a discount row below, the line shows its sum before the discount; showing Summ
            // would take the discount off twice.
            const TMoney amount = discountRow ? InvMoney(AItems->PreSumm()) : InvMoney(AItems->Summ());
            lines += amount;
            row << TInvoicePrintCell{InvoiceMoneyText(amount), 2};
            plan.Rows << row;
        },
        stop, feoNoSetWaitCursor);

    // Adding the set-aside sums back gives the sum of all lines again. A line of 1000 reduced to
    // 900 and a fee of 50 make 1000 − 100 + 50 = 950; with 300 paid before, 650 is left to pay.
    plan.Total = lines + discount + promo;
    plan.ToPay = plan.Total - APrePrice;
    // Total and ToPay are set by now, so a caller that wants no totals rows still gets both sums.
    if (AOptions.testFlag(iptoNoTotals))
        return plan;
    if (discountRow)
        plan.Totals << TInvoicePrintTotal{QStringLiteral("Скидка"), InvoiceMoneyText(discount)};
    if (totalPromo && promo != TMoney())
        plan.Totals << TInvoicePrintTotal{QStringLiteral("Агентское вознаграждение"), InvoiceMoneyText(promo)};
    plan.Totals << TInvoicePrintTotal{ua ? QStringLiteral("Разом") : QStringLiteral("Итого"),
                                      InvoiceMoneyText(plan.Total)};
    if (AOptions.testFlag(iptoShowNDS)) {
        double rate = 0;
        // The lower bound keeps the divisor 100 + rate above zero. A zero rate, or a text that
        // does not read as a number, takes the other branch.
        if (TryTextToFloat(AVATRate.trimmed(), rate) && rate != 0 && rate > -100) {
            // The VAT included in the total: total × rate / (100 + rate).
            const qint64 scaled = qint64(std::llround(rate * 10000));
            // Rate and hundred are both scaled by 10000 to work in whole numbers: at 20 %, a total
            // of 1200 gives 1200 × 200000 / 1200000 = 200.
            const TMoney vat = MoneyMulDivToCents(plan.Total, scaled, 1000000 + scaled);
            plan.Totals << TInvoicePrintTotal{QStringLiteral("В том числе НДС (") + AVATRate.trimmed() +
                                                  QStringLiteral("%)"),
                                              InvoiceMoneyText(vat)};
        } else {
            plan.Totals << TInvoicePrintTotal{QStringLiteral("В том числе НДС"), QStringLiteral("Без НДС")};
        }
    }
    // Left out when nothing was paid; the amount to pay below is printed either way.
    if (APrePrice != TMoney())
        plan.Totals << TInvoicePrintTotal{ua ? QStringLiteral("Передоплата") : QStringLiteral("Оплачено"),
                                          InvoiceMoneyText(APrePrice)};
    plan.Totals << TInvoicePrintTotal{ua ? QStringLiteral("Всього до сплати") : QStringLiteral("Всего к оплате"),
                                      InvoiceMoneyText(plan.ToPay)};
    return plan;
}

// ---- TInvoice

TInvoice::TInvoice() : FInvoiceDate(LocalDateToday()), FItems(std::make_unique<TCustomInvoiceItemsTable>())
{
    // The invoice's own table of lines: FillByCurrentInvoice copies the stored lines into it, and
    // macros and printing read them here.
    FItems->CreateIndependent({});
}

TInvoice::~TInvoice() = default;

// FillByCurrentInvoice holds FPrePrice between zero and the sum of the lines, so with a positive
// sum the result does not fall below zero.
TMoney TInvoice::SummToPay() const
{
    TMoney sum;
    FItems->ForEachRead([&] { sum += InvMoney(FItems->Summ()); }, feoNoSetWaitCursor);
    return sum - FPrePrice;
}

// Works on the record under the cursor of the invoices table, so the caller locates the invoice
// first. Lines are added to FItems and nothing here empties it, so an object is filled once.
void TInvoice::FillByCurrentInvoice()
{
    LogInfo(QStringLiteral("Invoice.FillByCurrentInvoice.Begin"));
    TInvoicesTable *invoices = Invoices();
    const TID invoice = invoices->Cur();
    auto *clients = dynamic_cast<TTlmTable *>(invoices->ClientID()->RefTo());
    QStringList keys, names, items;
    TDateTimePeriod period;
    bool useFrom = false, useTo = false;
    TMoney living, total, prev;
    // Optional because the client field may lead to no table; otherwise it is held over all
    // orders, as each of them looks its clients up.
    std::optional<TTableReadLock> clientsLock;
    if (clients)
        clientsLock.emplace(clients);
    for (TTlmCustomRefField *list : invoices->Orders()) {
        auto *table = dynamic_cast<TTlmTable *>(list->RefTo());
        auto *asOrders = dynamic_cast<IOrdersTable *>(table);
        auto *withClients = dynamic_cast<IOrdersWithClientsTable *>(table);
        auto *withInvoices = dynamic_cast<IOrdersWithInvoicesTable *>(table);
        // Each list field leads to its own table of orders. One that is switched off or lacks one
        // of the three interfaces adds nothing to the invoice.
        if (!table || !table->Active() || !asOrders || !withClients || !withInvoices)
            continue;
        const TIDs ids = list->GetIDs();
        for (const TID &order : ids) {
            {
                TTableReadLock lock(table);
                // An order that is not found is passed over whole, its earlier invoices included.
                if (!table->Locate(order))
                    continue;
                if (TTlmField *key = asOrders->KeyField(); key && key->HasValue())
                    keys << key->AsDisplayText();
                if (TTlmCustomRefField *orderClients = withClients->ClientsField(); orderClients && clients)
                    for (const TID &client : orderClients->GetIDs())
                        if (clients->Locate(client)) {
                            // Companies are kept out of the list of names; in a client table that
                            // is no persons table each client found is named.
                            auto *persons = dynamic_cast<TCustomPersonsTable *>(clients);
                            if (!persons || !persons->CurrentIsCompany())
                                names << clients->CurrentDisplayName();
                        }
                TOrdersWithInvoicesParams params;
                withInvoices->CurrentGetInvoicesParams(params);
                // The period grows to hold all orders: days 3 to 5 and 4 to 9 give 3 to 9. A start
                // of 0 means not set and must not win as the earliest.
                if (params.Period.Start != 0 && (period.Start == 0 || params.Period.Start < period.Start))
                    period.Start = params.Period.Start;
                if (params.Period.Finish > period.Finish)
                    period.Finish = params.Period.Finish;
                // One order that uses its time is enough for the invoice to show it.
                useFrom = useFrom || params.UseTimeFrom;
                useTo = useTo || params.UseTimeTo;
                living += params.LivingSumm;
                total += params.TotalSumm;
                // A repeated item text is named once, while the sums above still count each order.
                if (!params.Item.isEmpty() && !items.contains(params.Item))
                    items << params.Item;
            }
            // Placed after the inner block, so the lock on the orders table is released before the
            // invoices are read.
            prev += invoices->GetPrevInvoicesSumm(list, order, invoice);
            // The next list field reads its orders from the current record, so the cursor has to
            // be back on this invoice before the loop goes on.
            invoices->Locate(invoice);
        }
    }
    clientsLock.reset();
    invoices->Locate(invoice);
    FInvoiceNumber = invoices->Number()->Value();
    FInvoiceDate = invoices->Date()->Value();
    // A partner, when set, takes the client's place as the one whose fields FillMacros puts into
    // the template.
    if (!invoices->PartnerID()->IsNull()) {
        FPersons = dynamic_cast<TTlmTable *>(invoices->PartnerID()->RefTo());
        FPerson = invoices->PartnerID()->Value();
    } else {
        FPersons = clients;
        FPerson = invoices->ClientID()->Value();
    }
    FOrderKey = keys.join(QStringLiteral(", "));
    FOrderPeriod = period;
    FOrderClientNames = names.join(QStringLiteral(", "));
    FOrderItem = items.join(QStringLiteral(", "));
    FOptions = {};
    if (!useFrom)
        FOptions |= ioEmptyTimeFrom;
    if (!useTo)
        FOptions |= ioEmptyTimeTo;
    FLivingSumm = living;
    FTotalSumm = total;
    FPrevInvoicesSumm = prev;

    const bool united = invoices->UnitedView()->Value();
    TInvoiceItemsTable *source = InvoiceItems();
    if (source && source->Active()) {
        const TIDs ids = source->ItemsOfInvoice(invoice);
        bool stop = false;
        source->ForEachRead(
            ids,
            [&] {
                if (united)
                    FItems->AddRecordUnited(source);
                else
                    FItems->AddRecord(source);
            },
            stop, feoNoSetWaitCursor);
    }
    // Already paid: what the invoice itself received, as the invoices
    // section and the invoice dialog show it (money its orders received
    // otherwise is theirs, not this invoice's); never more than the lines.
    invoices->Locate(invoice);
    const TMoney paid = InvMoney(invoices->PriceReceived());
    TMoney lines;
    FItems->ForEachRead([&] { lines += InvMoney(FItems->Summ()); }, feoNoSetWaitCursor);
    // std::clamp needs a lower bound no higher than the upper one, hence the test first. Lines of
    // 500 with 700 received give 500, with −50 received give 0; lines of zero or below give 0.
    FPrePrice = lines > TMoney() ? std::clamp(paid, TMoney(), lines) : TMoney();
    LogInfo(QStringLiteral("Invoice.FillByCurrentInvoice.End"));
}

// PrintWithTemplate calls this after the invoices table has added its own macros, so some names
// may already be present.
void TInvoice::FillMacros(TMacros *AMacros)
{
    TMoney summ, discount, preLiving;
    TIDs services;
    int dpCount = 0;
    FItems->ForEachRead(
        [&] {
            const int kind = FItems->Kind()->IsNull() ? 0 : FItems->Kind()->Value();
            summ += InvMoney(FItems->Summ());
            // Here the discount is counted as a positive figure, the opposite sign to
            // PlanInvoicePrintTable. A line reduced from 1000 to 900 adds 100, and a discount line
            // of −50 adds 50, together 150.
            if (kind == iikDiscount)
                discount -= InvMoney(FItems->Summ());
            else
                discount += InvMoney(FItems->PreSumm()) - InvMoney(FItems->Summ());
            if (kind == iikMain)
                preLiving += InvMoney(FItems->PreSumm());
            if (kind == iikService)
                services << FItems->Cur();
            // Counts the lines that the ITEMSDP table prints as rows, since its options move these
            // two kinds into the totals.
            if (kind != iikDiscount && kind != iikAgentFee)
                ++dpCount;
        },
        feoNoSetWaitCursor);
    AMacros->Add(QStringLiteral("INVOICENUMBER"),
                 FInvoiceNumber.isEmpty() ? QStringLiteral("________") : FInvoiceNumber);
    AMacros->AddDate(QString(), QString(), FInvoiceDate);
    if (FPersons)
        FillTableMacrosByID(AMacros, FPersons, FPerson);
    // The macros below are then missing, but the caller tests for a cancel again before it writes
    // tables, prints or saves.
    if (TProgress::Cancelled())
        return;
    AMacros->Add(QStringLiteral("ORDERKEY"), FOrderKey);
    // An order period with neither end set adds no dates, days or sums per day.
    if (FOrderPeriod.Start != 0 || FOrderPeriod.Finish != 0) {
        AMacros->AddDate(QStringLiteral("ORDER"), QStringLiteral("FROM"), DateOf(FOrderPeriod.Start));
        AMacros->AddDate(QStringLiteral("ORDER"), QStringLiteral("TO"), DateOf(FOrderPeriod.Finish));
        const auto time = [](TDateTime AValue) {
            return QTimeFromDateTime(AValue).toString(QStringLiteral("hh:mm"));
        };
        // Empty text instead of a midnight that no order asked for.
        AMacros->Add(QStringLiteral("ORDERTIMEFROM"),
                     FOptions.testFlag(ioEmptyTimeFrom) ? QString() : time(FOrderPeriod.Start));
        AMacros->Add(QStringLiteral("ORDERTIMETO"),
                     FOptions.testFlag(ioEmptyTimeTo) ? QString() : time(FOrderPeriod.Finish));
        // At least one day, so that an arrival and departure on one date do not divide by zero.
        // From day 3 to day 5 is 2 days, and a living sum of 3000 gives 1500 a day.
        const int days = std::max(1, int(DateOf(FOrderPeriod.Finish) - DateOf(FOrderPeriod.Start)));
        AMacros->Add(QStringLiteral("ORDERDAYS"), days);
        const TMoney perDay = MoneyMulDivToCents(FLivingSumm, 1, days);
        AMacros->Add(QStringLiteral("SUMMPERDAY"), InvoiceMoneyText(perDay));
        AMacros->Add(QStringLiteral("SUMMPERDAYTEXT"), CurrToWords(perDay));
    }
    AMacros->Add(QStringLiteral("CLIENTNAMES"), FOrderClientNames);
    // The invoices table gave some of these already (its "SUMM" is the
    // invoice's price): the printed values stand.
    for (const QString &name : {QStringLiteral("ORDERITEM"), QStringLiteral("ORDERSUMM"),
                                QStringLiteral("SUMM"), QStringLiteral("SUMMTEXT")})
        delete AMacros->Find(name);
    AMacros->Add(QStringLiteral("ORDERITEM"), FOrderItem);
    AMacros->Add(QStringLiteral("ITEMDPCOUNT"), dpCount,
                 QStringLiteral("Число позиций без учета скидок и агентского вознаграждения"));
    // SUMM is what remains to be paid, not the sum of the lines: 850 with 300 already paid prints
    // 550, the figure ToPay gives for the same lines.
    const TMoney toPay = summ - FPrePrice;
    AMacros->Add(QStringLiteral("SUMM"), InvoiceMoneyText(toPay));
    AMacros->Add(QStringLiteral("SUMMTEXT"), CurrToWords(toPay.RoundToCents()));
    AMacros->Add(QStringLiteral("LIVINGSUMM"), InvoiceMoneyText(FLivingSumm));
    AMacros->Add(QStringLiteral("PRELIVINGSUMM"), InvoiceMoneyText(preLiving));
    AMacros->Add(QStringLiteral("DISCOUNTSUMM"), InvoiceMoneyText(discount));
    // Adding the positive discount gives the sum before it: 850 + 150 = 1000.
    AMacros->Add(QStringLiteral("SUBDISCOUNTSUMM"), InvoiceMoneyText(summ + discount));
    AMacros->Add(QStringLiteral("ORDERSUMM"), InvoiceMoneyText(FTotalSumm));
    AMacros->Add(QStringLiteral("PREVINVOICESSUMM"), InvoiceMoneyText(FPrevInvoicesSumm));
    // The repeated service rows are added only in these two modes; the plain values above are
    // added in each.
    if (AMacros->FillMode() == mfmDefine || AMacros->FillMode() == mfmAll) {
        TTableReadLock lock(FItems.get());
        // The rows work on a plain pointer to FItems, so this object must outlive the use of the
        // macros.
        AMacros->AddRows(QStringLiteral("SERVICEITEMS"),
                         std::make_unique<TTableMacroRows>(FItems.get(), FItems->SortIDs(services), false),
                         QStringLiteral("Услуги и товары в счете"));
    }
}

TMoney TInvoice::PrintInvoiceTable(TWordWriter *AWord, TCustomInvoiceItemsTable *AItems, TMoney APrePrice,
                                   TInvoicePrintTableOptions AOptions,
                                   const TOfficeWriterTextFormatting *ATextFormatting,
                                   const QString &ALanguage)
{
    LogInfo(QStringLiteral("PrintInvoice.Table.") + QString::number(AItems->RecordCount()));
    const TInvoicePrintTable plan = PlanInvoicePrintTable(AItems, APrePrice, AOptions, ALanguage, InvVATRate());
    const int cols = plan.ColCount();
    // One header row, then the lines, then the totals; WriteTable needs the full size before any
    // cell is entered.
    const int rows = 1 + int(plan.Rows.size()) + int(plan.Totals.size());
    AWord->WriteTable(cols, rows, true, true);
    // The order is fixed by the alignment numbers in the plan's cells.
    static const TWordAlignment aligns[] = {waLeft, waCenter, waRight};
    // Columns and rows count from 1 in the document and from 0 in the plan, and the header takes
    // row 1: hence c + 1 and r + 2 below.
    const auto put = [AWord](int ACol, int ARow, const QString &AText, int AAlign, bool ABold) {
        AWord->EnterCell(ACol, ARow);
        AWord->SetAlignment(aligns[AAlign]);
        AWord->Write(AText, ABold ? TOfficeFontStyles(wfsBold) : TOfficeFontStyles(), AWord->Color());
    };
    for (int c = 0; c < cols; ++c)
        put(c + 1, 1, plan.Header[c].Text, 1, true);
    for (int r = 0; r < plan.Rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            put(c + 1, r + 2, plan.Rows[r][c].Text, plan.Rows[r][c].Align, false);
    // With three lines, rows 2 to 4 hold them and the totals start in row 5.
    const int firstTotal = 2 + int(plan.Rows.size());
    for (int t = 0; t < plan.Totals.size(); ++t) {
        put(cols - 1, firstTotal + t, plan.Totals[t].Label, 2, false);
        put(cols, firstTotal + t, plan.Totals[t].Value, 2, false);
    }
    if (!TProgress::Cancelled()) {
        for (int t = 0; t < plan.Totals.size(); ++t) {
            // Joins the unused cells left of the label. With six columns the first cell takes in 3
            // more, which leaves columns 5 and 6 for label and value. Done after all text is in,
            // because merging changes how the cells of a row are counted.
            AWord->EnterCell(1, firstTotal + t);
            AWord->TableCellClearBorders(true, false, false, true);
            AWord->MergeCell(cols - 3, 0);
        }
        AWord->ExitTable();
        // A macro that set neither a font name nor a size leaves the table's formatting as it is.
        if (ATextFormatting && (!ATextFormatting->FontName.isEmpty() || ATextFormatting->FontSize > 0))
            AWord->TableSetTextFormatting(*ATextFormatting);
        AWord->TableAutoFit();
    }
    // Comes from the plan, so it is the full amount even when the printing was cancelled.
    return plan.ToPay;
}

bool TInvoice::Print(const TID &AInvoice, bool AForcePrint, const QString &ASaveToFile)
{
    LogInfo(QStringLiteral("Invoice.Print.") + FInvoiceNumber);
    TTemplateGroup *group = Templates().NeedGroup(QStringLiteral("Invoice"));
    QString stored;
    // Without a chosen template the method ends before any progress window is shown.
    if (!group->AskUserTemplateFile(QString(), stored))
        return false;
    return PrintWithTemplate(Templates().DecodeUserTemplateFile(stored), AInvoice, AForcePrint,
                             ASaveToFile);
}

bool TInvoice::PrintWithTemplate(const QString &ATemplateFile, const TID &AInvoice, bool AForcePrint,
                                 const QString &ASaveToFile)
{
    TProgress::Show(QString(), {poAllowCancel, poShowImmediately});
    // Its destructor closes the progress window on every way out, an exception included. Declared
    // before the writer, it is destroyed after it, so the window stays until the writer is gone.
    struct HideProgress {
        ~HideProgress() { TProgress::Hide(); }
    } hide;
    TProgress::SetProgress(FInvoiceNumber.isEmpty()
                               ? QStringLiteral("Печать счета...")
                               : QStringLiteral("Печать счета ") + FInvoiceNumber + QStringLiteral("..."));
    std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(ATemplateFile);
    writer->SetShowAtFinish(FShowAtFinish);
    // Null for a template of another kind, such as a workbook: no item table is written then, and
    // saving takes the other branch.
    auto *word = dynamic_cast<TWordWriter *>(writer.get());
    if (!TProgress::Cancelled()) {
        TInvoicesTable *invoices = Invoices();
        {
            // The table's macros go first, because FillMacros then replaces the ones whose printed
            // value differs. An invoice that is not found adds none, and the fields of this object
            // still print.
            TTableReadLock lock(invoices);
            if (invoices->Locate(AInvoice))
                invoices->CurrentFillMacros(writer->Macros());
        }
        FillMacros(writer->Macros());
        writer->ReplaceMacros(true, QStringLiteral("Печать счета"));
    }
    if (word && !TProgress::Cancelled()) {
        TInvoicePrintTableOptions nds;
        if (!InvVATRate().isEmpty())
            nds |= iptoShowNDS;
        // The first two tables keep each discount in its line and differ in language; ITEMSDP
        // gathers discounts and agent fees into the totals. A template may hold any of them, and a
        // macro that GoToMacro does not find is skipped.
        const struct {
            const char *Macro;
            TInvoicePrintTableOptions Options;
            const char *Language;
        } tables[] = {
            {"ITEMSTABLE", nds, "RU"},
            {"ITEMSTABLEUA", nds, "UA"},
            {"ITEMSDP", nds | iptoTotalDiscount | iptoTotalPromoSalary, "RU"},
        };
        word->SetAutoMoveCursor(false);
        for (const auto &table : tables) {
            TOfficeWriterTextFormatting formatting;
            if (word->GoToMacro(QString::fromLatin1(table.Macro), &formatting))
                PrintInvoiceTable(word, FItems.get(), FPrePrice, table.Options, &formatting,
                                  QString::fromLatin1(table.Language));
        }
    }
    // A forced print goes to the printer without being shown, whatever FShowAtFinish asked for
    // above.
    if (AForcePrint && !TProgress::Cancelled()) {
        writer->SetShowAtFinish(false);
        writer->SendToPrinter();
    }
    if (!ASaveToFile.isEmpty() && !TProgress::Cancelled()) {
        // Creates the missing folders of the path, so that saving does not fail for want of one.
        QDir().mkpath(QFileInfo(ASaveToFile).absolutePath());
        if (word)
            word->SaveToFile(ASaveToFile);
        else if (auto *excel = dynamic_cast<TExcelWriter *>(writer.get())) {
            // A workbook keeps a workbook's extension whatever the file name
            // proposed ("Invoice….doc" names the text form).
            QString file = ASaveToFile;
            const QString suffix = QFileInfo(file).suffix().toLower();
            // "Invoice.doc" becomes "Invoice.xls" and "Invoice" gets ".xls" added, while
            // "Invoice.xlsx" stays. Cutting only the suffix keeps the dot, so the new one is added
            // without it.
            if (suffix != QStringLiteral("xls") && suffix != QStringLiteral("xlsx") && suffix != QStringLiteral("ods"))
                file = suffix.isEmpty() ? file + QStringLiteral(".xls")
                                        : file.left(file.size() - suffix.size()) + QStringLiteral("xls");
            excel->SaveToFile(file);
        }
    }
    // Read before the writer is destroyed, so the result speaks for the steps above and not for
    // what happens while the document is finished.
    const bool cancelled = TProgress::Cancelled();
    writer.reset();
    if (!cancelled)
        LogInfo(QStringLiteral("Invoice.Print.End"));
    return !cancelled;
}

// ---- TInvoiceMacrosFiller

void TInvoiceMacrosFiller::FillMacros(TMacros *AMacros)
{
    // Declares names and descriptions with empty values; the values come from
    // TInvoice::FillMacros, so a macro added there is declared here too. The base class runs first
    // because the test below has to see the names it adds.
    TMacrosFiller::FillMacros(AMacros);
    AMacros->Add(QStringLiteral("INVOICENUMBER"), QString(), QStringLiteral("Номер счета"), moDeprecated);
    AMacros->Add(QStringLiteral("ORDERKEY"), QString(), QStringLiteral("Номер заказа"), moDeprecated);
    AMacros->AddDate(QStringLiteral("ORDER"), QStringLiteral("FROM"), 0);
    AMacros->AddDate(QStringLiteral("ORDER"), QStringLiteral("TO"), 0);
    for (const char *name : {"ORDERTIMEFROM", "ORDERTIMETO", "ORDERDAYS", "SUMMPERDAY", "SUMMPERDAYTEXT", "ORDERITEM",
                             "ORDERSUMM"})
        if (!AMacros->Find(QString::fromLatin1(name))) // the table declares some
            AMacros->Add(QString::fromLatin1(name), QString());
    const struct {
        const char *Name;
        const char *Description;
    } described[] = {
        {"CLIENTNAMES", "Имена клиентов через запятую"},
        {"ITEMDPCOUNT", "Число позиций без учета скидок и агентского вознаграждения"},
        {"PRELIVINGSUMM", "Основная стоимость без учета скидок"},
        {"LIVINGSUMM", "Основная стоимость"},
        {"SUBDISCOUNTSUMM", "Сумма счета без учета скидок"},
        {"DISCOUNTSUMM", "Общая сумма скидок"},
        {"PREVINVOICESSUMM", "Общая стоимость счетов, выставленных на этот заказ ранее"},
    };
    // The names are plain Latin, but the descriptions are Cyrillic in UTF-8 and would come out
    // garbled through fromLatin1.
    for (const auto &macro : described)
        AMacros->Add(QString::fromLatin1(macro.Name), QString(), QString::fromUtf8(macro.Description));
}

// May be called repeatedly: the filler is registered on the first call only.
void RegisterInvoicePrinting()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Templates().NeedGroup(QStringLiteral("Invoice"))->RegisterMacrosFiller([]() -> std::unique_ptr<TMacrosFiller> {
        // InvoicesTable is read each time a filler is made, not at registration, so the table may
        // be set up later.
        return std::make_unique<TInvoiceMacrosFiller>(InvoicesTable);
    });
}
