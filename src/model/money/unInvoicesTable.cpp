/*
 * Builds the table of invoices issued for orders and the table of their items, and prepares what a
 * printed invoice shows. The sum and the received amount feed the rest to pay and the paid flag,
 * while payment and item summaries are read from the cash box and the item table. The item table
 * copies the order lists of the invoice table, so it needs those lists to exist. Changed data is
 * passed on by resetting calculated fields: items reset the invoices' item summary, invoices reset
 * the orders' invoice field. Registration ties both tables to their global pointers.
 */
#include "model/money/unInvoicesTable.h"

#include "base/files/cuFileUtils.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCounterparties.h"
#include "model/money/unDocumentNumbers.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unOrderFigures.h"
#include "model/persons/unOrderInterfaces.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unModuleDescriptors.h"

#include <QDate>

#include <algorithm>
#include <cmath>

// Registration hands the address of this pointer to both the module and the table descriptor. Code
// that uses it must expect null, as SetInvoiceFormExecutors does.
TTlmTable *InvoicesTable = nullptr;
TTlmTable *InvoiceItemsTable = nullptr;

namespace
{

constexpr TLocalizedString sInvoicesDate{u"Date", u"Дата"};
constexpr int kInvModuleCashbox = 16;
constexpr int kInvModuleAgreements = 16386;

// The form callbacks live outside the table, because they may be set before a table object exists.
// Create picks them up from here.
struct TInvoiceFormExecutors {
    TAddFormExecute Add;
    TEditFormExecute Edit;
};
// The function-local static is built on the first call, so a caller in another unit does not
// depend on the order in which globals are initialised.
TInvoiceFormExecutors &InvoiceFormExecutors()
{
    static TInvoiceFormExecutors executors;
    return executors;
}

TInvoiceQRCodeImageProc &InvoiceQRCodeImageProc()
{
    static TInvoiceQRCodeImageProc proc;
    return proc;
}

// A value of the QR text: no separator inside, at most AMax characters,
// never half of one (the text goes out as UTF-8).
QString QRValue(QString AValue, int AMax)
{
    // The bar separates the fields of the QR text, so one inside a value would end that value
    // early. It is removed before the cut so that it does not use up the limit: "A|B" with a limit
    // of 2 gives "AB", while cutting first would leave "A".
    AValue.remove(QLatin1Char('|'));
    return LeftWholeChars(AValue, AMax);
}

} // namespace

// ---- numbers and QR text

QString PayQRCodeText(const TPayQRCodeData &AData)
{
    // With nothing left to pay, or with an overpayment, the text is empty. GetPayQRCodeFileName
    // takes that as the sign to make no picture.
    if (AData.PriceNeed <= TMoney())
        return {};
    // Each value passes through QRValue with its own length limit. These fields keep their place
    // in the text even when the value is empty.
    QString text = QStringLiteral("ST00012|Name=") + QRValue(AData.Name, 160) +
                   QStringLiteral("|PersonalAcc=") + QRValue(AData.PersonalAcc, 20) +
                   QStringLiteral("|BankName=") + QRValue(AData.BankName, 45) +
                   QStringLiteral("|BIC=") + QRValue(AData.BIC, 9) +
                   QStringLiteral("|CorrespAcc=") + QRValue(AData.CorrespAcc, 20) +
                   QStringLiteral("|PayeeINN=") + QRValue(AData.PayeeINN, 12);
    // KPP is the one field left out when empty. The test is made on the cleaned value, so a KPP
    // made up of nothing but bars is left out too.
    const QString kpp = QRValue(AData.KPP, 9);
    if (!kpp.isEmpty())
        text += QStringLiteral("|KPP=") + kpp;
    text += QStringLiteral("|LastName=") + QRValue(AData.LastName, 45) +
            QStringLiteral("|FirstName=") + QRValue(AData.FirstName, 45) +
            QStringLiteral("|PayerAddress=") + QRValue(AData.PayerAddress.trimmed(), 160) +
            QStringLiteral("|Purpose=") + QRValue(AData.Purpose, 210);
    // The sum goes out as a whole number of kopecks: 1234.56 becomes 123456. The product is a
    // double and may land just beside the whole number, so it is rounded, as plain truncation
    // could lose a kopeck.
    qint64 kopecks = 0;
    TryRoundHalfEven(AData.PriceNeed.ToDouble() * 100, kopecks);
    text += QStringLiteral("|Sum=") + QString::number(kopecks);
    return text;
}

// Works whether the table exists yet or not: the callbacks are stored for a later Create and also
// applied at once to a table already made. Without the second step an existing table would keep
// its old forms.
void SetInvoiceFormExecutors(TAddFormExecute AAdd, TEditFormExecute AEdit)
{
    // The arguments are moved from here, so the lines below must read the stored callbacks and not
    // the parameters.
    InvoiceFormExecutors() = {std::move(AAdd), std::move(AEdit)};
    if (InvoicesTable) {
        InvoicesTable->SetAddFormExecute(InvoiceFormExecutors().Add);
        InvoicesTable->SetEditFormExecute(InvoiceFormExecutors().Edit);
    }
}

// Sets the procedure that draws the QR picture. While none is set, GetPayQRCodeFileName returns an
// empty name.
void SetInvoiceQRCodeImageProc(TInvoiceQRCodeImageProc AProc)
{
    InvoiceQRCodeImageProc() = std::move(AProc);
}

// ---- TInvoicesTable

void TInvoicesTable::Create()
{
    NeedModule(ModuleInvoices);
    SetImageIndex(71);
    SetImageIndex40(36);
    SetTableCaption(QStringLiteral("Счета"));
    SetTableDescription(QStringLiteral("Таблица содержит выставленные к оплате счета. Выставление "
                                       "счетов можно осуществлять через окно заказа."));
    SetSelectRecordOnFirstShowing(srfsLast);
    // Callbacks set before this table was created are applied here; later ones arrive through
    // SetInvoiceFormExecutors.
    if (InvoiceFormExecutors().Add)
        SetAddFormExecute(InvoiceFormExecutors().Add);
    if (InvoiceFormExecutors().Edit)
        SetEditFormExecute(InvoiceFormExecutors().Edit);
    // Templates are set up only for a table with a database. A template that is already in the
    // group is kept, so creating the table again does not add it twice.
    if (DataBase()) {
        TTemplateGroup *group = InitTemplateGroup(QStringLiteral("Invoice"));
        for (const char *name : {"Invoice.doc", "Invoice.xls"})
            if (!group->TemplateByName(QString::fromLatin1(name)))
                group->AddTemplate(QString::fromLatin1(name))->NeedModule(ModuleInvoices);
    }
    // The default sort below uses FDate and FNumber, which CreateFields makes, so it has to follow
    // the base Create.
    TTlmTable::Create();
    SetSortFieldsByDefault({FDate, FNumber});
}

void TInvoicesTable::CreateFields()
{
    const TLookupOrRef agreement =
        AddLookupOrRef(this, QStringLiteral("Agreement"), QStringLiteral("Договор"),
                       {foWidthLonger}, LinkedTable(this, QStringLiteral("Agreements")));
    FAgreement = agreement.ID;
    FAgreement->SetMacro(QStringLiteral("AGREEMENT"));
    agreement.Cell->NeedModule(kInvModuleAgreements);

    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sInvoicesDate),
                         {foRequired, foFixed, foFillNewByNow, foFilter, foShowInSelectForm}, true);
    FDate->SetMacro(QStringLiteral("DATE"));
    FDate->SetDescription(QStringLiteral("Дата выставления счета."));

    FNumber = AddStringField(QStringLiteral("Number"), QStringLiteral("Номер счета"),
                             {foRequired, foFixed, foUseInFacadeSearch, foShowInEditFormCaption,
                              foWidthSmall, foShowInSelectForm});
    FNumber->SetDescription(
        QStringLiteral("Каждая организация может использовать свой формат номера счета."));
    FNumber->SetMacro(QStringLiteral("NUMBER"));
    SetDisplayNameField(FNumber);
    // The mark columns are placed right after the number. MarkNames takes its place from the new
    // index of Marks, so Marks must be moved first.
    if (Marks()) {
        Marks()->SetFieldIndex(FNumber->FieldIndex() + 1);
        if (MarkNames())
            MarkNames()->SetFieldIndex(Marks()->FieldIndex() + 1);
    }
    // The code below reads FOrders for the first order, the order name and the calculation
    // sources, so the order lists must be in place before it.
    CreateOrderFields();

    // The first order can refer to just one table, that of the first list. It stays null when
    // there are no lists or the target is not a TTlmTable.
    TTlmTable *orders = FOrders.isEmpty() ? nullptr : dynamic_cast<TTlmTable *>(FOrders.first()->RefTo());
    const TLookupOrRef first =
        AddLookupOrRef(this, QStringLiteral("FirstOrder"), QStringLiteral("Первый заказ"), {foMinor}, orders);
    FFirstOrder = first.ID;
    FFirstOrder->SetMacro(QStringLiteral("FIRSTORDER"));
    if (!FOrders.isEmpty())
        FFirstOrder->InitCalcByEvent({FOrders.first()}, [this] {
            // Looks at the first list alone, unlike CalcOrder, which goes on to the next list when
            // one is empty. An invoice whose orders are all in the second list therefore gets an
            // order name but no first order.
            const TIDs ids = FOrders.first()->GetIDs();
            if (!ids.isEmpty())
                FFirstOrder->SetValue(ids.first());
        });
    FOrder = AddStringField(QStringLiteral("Order"), QStringLiteral("Заказ"),
                            {foReadOnly, foShowInSelectForm, foNoStore});
    FOrder->SetMacro(QStringLiteral("SOURCE"));
    // The name may come from any of the lists, so each one is a source that triggers the
    // calculation.
    TTlmFieldDynArray orderLists;
    for (TTlmCustomRefField *list : FOrders)
        orderLists << list;
    FOrder->InitCalcByEvent(orderLists, [this] { CalcOrder(); });

    const TCounterpartyFields payer =
        AddCounterpartyFields(this, QStringLiteral("Плательщик - клиент"), QStringLiteral("Payer"),
                              QStringLiteral("Плательщик"), QStringLiteral("PAYER"));
    FClientID = payer.ClientID;
    FPartnerID = payer.PartnerID;
    FIsClient = payer.IsClient;
    FPayer = payer.Name;

    FPrice = AddCurrencyField(QStringLiteral("MoneyToPay"), QStringLiteral("Сумма"),
                              {foFooterSummary, foShowInSelectForm});
    FPrice->SetMacro(QStringLiteral("SUMM"));
    FPrice->SetDescription(QStringLiteral("Сумма счета."));
    FPriceReceived = AddCurrencyField(QStringLiteral("PriceReceived"), QStringLiteral("Оплачено"),
                                      {foFooterSummary, foTransactionDifference, foShowInSelectForm});
    FPriceReceived->SetMacro(QStringLiteral("SUMMRECEIVED"));
    FPriceReceived->SetDescription(QStringLiteral("Оплаченная сумма."));
    FPriceNeed = AddCurrencyField(QStringLiteral("PriceNeed"), QStringLiteral("К оплате"),
                                  {foHideByDefault, foFooterSummary});
    FPriceNeed->SetMacro(QStringLiteral("SUMMTOPAY"));
    FPriceNeed->SetDescription(QStringLiteral("Оставшаяся к оплате сумма."));
    // A sum of 1000 with 300 received leaves 700, and 1200 received gives -200. Empty amounts
    // count as 0. GetPayQRCodeText uses the same formula, so a change here must be made there too.
    FPriceNeed->InitCalcByEvent({FPrice, FPriceReceived}, [this] {
        FPriceNeed->SetValue(MoneyOrZero(FPrice) - MoneyOrZero(FPriceReceived));
    });
    FFullPriceReceived = AddBooleanField(QStringLiteral("FullPriceReceived"), QStringLiteral("Оплачен"),
                                         {foHideByDefault, foFilter});
    FFullPriceReceived->SetMacro(QStringLiteral("FULLSUMMRECEIVED"));
    FFullPriceReceived->SetDescription(QStringLiteral("Счет полностью оплачен."));
    // Empty amounts count as 0, so an invoice with neither a sum nor a payment has the flag set.
    // CurrentColoring relies on this flag to pick out rows.
    FFullPriceReceived->InitCalcByEvent({FPrice, FPriceReceived}, [this] {
        // An overpaid invoice is not fully paid.
        FFullPriceReceived->SetValue(MoneyOrZero(FPriceReceived) == MoneyOrZero(FPrice));
    });

    const QString lastPayHint = QStringLiteral(
        " Используется последний платеж, находящийся в таблице Касса.");
    FLastPaySumm = AddCurrencyField(QStringLiteral("LastPaySumm"), QStringLiteral("Последний платеж"),
                                    {foHideByDefault, foFooterSummary, foPositiveNegativeColoring});
    FLastPaySumm->SetMacro(QStringLiteral("LASTPAYSUMM"));
    FLastPaySumm->SetDescription(QStringLiteral("Сумма последнего платежа по этому заказу.") +
                                 lastPayHint);
    FLastPaySumm->NeedModule(kInvModuleCashbox);
    FLastPayCashMode = AddEnumField(QStringLiteral("LastPayCashMode"),
                                    QStringLiteral("Способ оплаты последнего платежа"), {foHideByDefault});
    // The cash box fills the list of modes itself, so that the raw value CalcLastPay copies from a
    // payment means the same in this field.
    TCashboxTable::FillCashModeEnum(FLastPayCashMode->Enum());
    FLastPayCashMode->SetMacro(QStringLiteral("LASTPAYCASHMODE"));
    FLastPayCashMode->SetDescription(
        QStringLiteral("Способ оплаты последнего платежа по этому заказу.") + lastPayHint);
    FLastPayCashMode->NeedModule(kInvModuleCashbox);
    FLastPayDateTime =
        AddDateTimeFields(QStringLiteral("LastPay"), QStringLiteral("Дата последнего платежа"),
                          QStringLiteral("Время последнего платежа"), {foHideByDefault});
    FLastPayDateTime->Date()->SetMacro(QStringLiteral("LASTPAYDATE"));
    FLastPayDateTime->Time()->SetMacro(QStringLiteral("LASTPAYTIME"));
    FLastPayDateTime->NeedModule(kInvModuleCashbox);
    // One call of CalcLastPay fills the four fields together, whichever of them is asked for. The
    // source list is empty because the values come from the cash box and not from fields of this
    // table.
    for (TTlmField *field : std::initializer_list<TTlmField *>{
             FLastPaySumm, FLastPayCashMode, FLastPayDateTime->Date(), FLastPayDateTime->Time()})
        field->InitCalcByEvent({}, [this] { CalcLastPay(); });
    FCashboxPayments = AddCurrencyField(QStringLiteral("CashboxPayments"),
                                        QStringLiteral("Сумма платежей по кассе"),
                                        {foHideByDefault, foFooterSummary});
    FCashboxPayments->SetMacro(QStringLiteral("CASHBOXPAYMENTS"));
    FCashboxPayments->SetDescription(
        QStringLiteral("Сумма всех платежей по этому заказу, находящихся в таблице Касса."));
    FCashboxPayments->NeedModule(kInvModuleCashbox);
    FCashboxPayments->InitCalcByEvent({}, [this] { CalcCashboxPayments(); });

    FItemNames = AddStringField(QStringLiteral("ItemNames"),
                                QStringLiteral("Наименования всех позиций счета"), {foHideByDefault, foNoStore});
    FItemNames->SetMacro(QStringLiteral("ITEMNAMES"));
    FItemNames->SetDescription(
        QStringLiteral("Наименования всех позиций счета одной строкой через запятую."));
    FItemCount = AddIntegerField(QStringLiteral("ItemCount"), QStringLiteral("Число позиций счета"),
                                 {foHideByDefault}, 0, 0);
    FItemCount->SetMacro(QStringLiteral("ITEMCOUNT"));
    // CalcItems sets both fields in one pass. TInvoiceItemsTable::DataChanged resets them by their
    // names, so renaming either field means changing that list as well.
    for (TTlmField *field : std::initializer_list<TTlmField *>{FItemNames, FItemCount})
        field->InitCalcByEvent({}, [this] { CalcItems(); });
    FUnitedView = AddBooleanField(QStringLiteral("UnitedView"),
                                  QStringLiteral("Объединять схожие позиции"), {foHideByDefault});
    AddNotesField();
}

void TInvoicesTable::CalcOrder()
{
    // The first list that has orders and an open table decides the name. With an empty first list
    // and orders 5 and 8 in the second, the name of order 5 is shown.
    for (TTlmCustomRefField *list : FOrders) {
        const TIDs ids = list->GetIDs();
        auto *table = dynamic_cast<TTlmTable *>(list->RefTo());
        if (ids.isEmpty() || !table || !table->Active())
            continue;
        // The lock covers both the search and the reading of the name, because the name belongs to
        // the record that Locate made current.
        TTableReadLock lock(table);
        if (table->Locate(ids.first()))
            FOrder->SetValue(table->CurrentDisplayName());
        // Leaves after the first usable list even if its order was not found. In that case the
        // field gets no value, and later lists are not tried.
        return;
    }
}

void TInvoicesTable::CalcLastPay()
{
    auto *cashbox = dynamic_cast<TCashboxTable *>(ExistingTable(this, QStringLiteral("Cashbox")));
    if (!cashbox || !cashbox->Active())
        return;
    // The payment found below is the cash box's current record. The lock is held until the last
    // field is copied, so that the four values come from one payment.
    TTableReadLock lock(cashbox);
    // Without a payment the four fields are left unset, so "no payment" stays different from a
    // payment of 0.
    if (!cashbox->LocateLastPayByInvoice(Cur()))
        return;
    FLastPaySumm->SetAsVariant(cashbox->Money()->AsVariant());
    FLastPayCashMode->SetAsVariant(cashbox->CashMode()->AsVariant());
    FLastPayDateTime->Date()->SetAsVariant(cashbox->CreateDateTime()->Date()->AsVariant());
    FLastPayDateTime->Time()->SetAsVariant(cashbox->CreateDateTime()->Time()->AsVariant());
}

void TInvoicesTable::CalcCashboxPayments()
{
    auto *cashbox = dynamic_cast<TCashboxTable *>(ExistingTable(this, QStringLiteral("Cashbox")));
    if (!cashbox || !cashbox->Active())
        return;
    // Taken before the walk, as the callback compares this one invoice with the invoice of each
    // cash box record.
    const TID invoice = Cur();
    bool any = false;
    TMoney sum;
    // Goes through the whole cash box for one invoice, so the cost of a calculation grows with the
    // number of payments.
    cashbox->ForEachRead(
        [&] {
            if (cashbox->Invoice()->Value() == invoice) {
                any = true;
                sum += MoneyOrZero(cashbox->Money());
            }
        },
        feoNoSetWaitCursor);
    // Tells "no payments" from payments that cancel out: 500 and -500 give 0, while an invoice
    // without payments leaves the field unset.
    if (any)
        FCashboxPayments->SetValue(sum);
}

void TInvoicesTable::CalcItems()
{
    auto *items = dynamic_cast<TInvoiceItemsTable *>(ExistingTable(this, QStringLiteral("InvoiceItems")));
    if (!items || !items->Active())
        return;
    QStringList names;
    // ItemsOfInvoice returns the items in the item table's sort order, so the joined names follow
    // that order.
    const TIDs ids = items->ItemsOfInvoice(Cur());
    bool stop = false;
    items->ForEachRead(ids, [&] { names << items->Name()->Value(); }, stop, feoNoSetWaitCursor);
    // Unlike the cash box fields, these are set even when there is nothing to show: an invoice
    // without items gets an empty string and a count of 0.
    FItemNames->SetValue(names.join(QStringLiteral(", ")));
    FItemCount->SetValue(int(ids.size()));
}

QString TInvoicesTable::GenerateNextInvoiceNumber(const TID &APayer, const QString &AOrderKey)
{
    TGenTable *gen = Gen();
    const QString mask = gen && gen->InvoiceNumber() ? gen->InvoiceNumber()->Value() : QString();
    // With this setting the numbers are gathered from the invoices of one payer alone, so two
    // payers can receive the same number.
    const bool byPayer = gen && gen->InvoiceNumberForPayer() && gen->InvoiceNumberForPayer()->Value();
    TDocumentNumbers numbers;
    {
        // The block ends the lock before the number is worked out, as the gathered numbers are
        // enough from there on. Nothing is stored here: the number counts as used once an invoice
        // has been saved with it.
        TTableReadLock lock(this);
        ForEachRead(
            [&] {
                // The payer may be a client or a partner, so an invoice is passed over only when
                // neither field holds the wanted ID.
                if (byPayer && FClientID->Value() != APayer && FPartnerID->Value() != APayer)
                    return;
                numbers.Add(FNumber->Value());
            },
            feoNoSetWaitCursor);
    }
    // The order key is put in before the mask is read for numbering: a mask "A-{ORDERKEY}" with
    // key 12 reaches NextDocumentNumber as "A-12".
    QString withKey = mask;
    withKey.replace(QStringLiteral("{ORDERKEY}"), AOrderKey);
    QString result = NextDocumentNumber(withKey, numbers, LocalDateToday());
    // Without a mask and before any numbered invoice the first one is 1: a
    // new invoice always has a number.
    if (result.isEmpty() && mask.isEmpty())
        result = QStringLiteral("1");
    LogInfo(QStringLiteral("Invoices.GenerateNextInvoiceNumber ") + result);
    return result;
}

QString TInvoicesTable::GenerateInvoiceFileName(const QString &AInvoiceNumber)
{
    // An invoice number can hold characters that file names do not allow, such as the slash in
    // 12/3, so it is cleaned first.
    return QStringLiteral("Invoice") + MakeValidFileName(AInvoiceNumber) + QStringLiteral(".doc");
}

// Returns only the table rows, without the surrounding table tag, which the document that uses
// them has to supply. A missing or closed item table gives an empty string.
QString TInvoicesTable::GetCalcHTMLTableContent(const TID &AInvoice, bool ADiscountColumn)
{
    auto *items = dynamic_cast<TInvoiceItemsTable *>(ExistingTable(this, QStringLiteral("InvoiceItems")));
    if (!items || !items->Active())
        return {};
    // Html holds a row without its leading number cell, because the number is known only after
    // sorting.
    struct Row {
        QString Key;
        QString Html;
    };
    QList<Row> rows;
    // Puts the text in as it is, since the price cell carries markup of its own. Callers must
    // therefore escape each plain value before passing it.
    const auto cell = [](const QString &AAlign, const QString &AText) -> QString {
        return (AAlign.isEmpty() ? QStringLiteral("<td>")
                                 : QStringLiteral("<td align=\"") + AAlign + QStringLiteral("\">")) +
               AText + QStringLiteral("</td>");
    };
    const TIDs ids = items->ItemsOfInvoice(AInvoice);
    bool stop = false;
    items->ForEachRead(
        ids,
        [&] {
            const int kind = items->Kind()->IsNull() ? 0 : items->Kind()->Value();
            Row row;
            // The kind is padded to four digits so that comparing text gives the numeric order:
            // 0002 comes before 0010, while "10" would come before "2". Sort and name are filled
            // in by one call, so a "%3" inside the sort text is not taken for a place marker.
            row.Key = QStringLiteral("%1_%2_%3")
                          .arg(kind, 4, 10, QLatin1Char('0'))
                          .arg(items->Sort()->Value(), items->Name()->Value());
            QString price = items->Price()->IsNull()
                                ? QString()
                                : CurrToDisplayStr(items->Price()->Value(), true, false).toHtmlEscaped();
            // Without a discount column the discount goes into the price cell, so that it still
            // shows. Its text is escaped separately, as escaping the whole cell would spoil the
            // span tag.
            if (!ADiscountColumn && !items->DiscountPercent()->IsNull())
                price += QStringLiteral("<span class=\"discount\">") +
                         QString(QStringLiteral("-") + items->DiscountPercent()->AsDisplayText()).toHtmlEscaped() +
                         QStringLiteral("</span>");
            row.Html = cell(QString(), items->Name()->Value().toHtmlEscaped()) +
                       cell(QStringLiteral("center"), items->Measure()->Value().toHtmlEscaped()) +
                       cell(QStringLiteral("center"), items->Count()->AsDisplayText().toHtmlEscaped()) +
                       cell(QStringLiteral("right"), price);
            if (ADiscountColumn)
                row.Html += cell(QStringLiteral("right"), items->DiscountPercent()->AsDisplayText().toHtmlEscaped());
            row.Html += cell(QStringLiteral("right"),
                             items->Summ()->IsNull()
                                 ? QString()
                                 : CurrToDisplayStr(items->Summ()->Value(), true, false).toHtmlEscaped());
            rows << row;
        },
        stop, feoNoSetWaitCursor);
    // Items that differ only in letter case compare as equal, and the stable sort leaves them in
    // the order ItemsOfInvoice gave.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &A, const Row &B) {
        return A.Key.compare(B.Key, Qt::CaseInsensitive) < 0;
    });
    QString html;
    // Numbers are given after sorting, so they run from 1 in the order the rows are printed.
    for (int i = 0; i < rows.size(); ++i)
        html += QStringLiteral("<tr>") + cell(QStringLiteral("center"), QString::number(i + 1)) +
                rows[i].Html + QStringLiteral("</tr>");
    return html.trimmed();
}

QString TInvoicesTable::GetPayQRCodeText(TMacros *AMacros)
{
    // The payer's details are read back through macros, so AMacros must already hold the PAYER
    // level, which CurrentFillMacros adds.
    const auto value = [AMacros](const char *AText) {
        return AMacros->ReplaceMacrosInText(QString::fromUtf8(AText));
    };
    TPayQRCodeData data;
    data.Name = value("{OWN.NAME}");
    data.PersonalAcc = value("{OWN.RS}");
    data.BankName = value("{OWN.BANK}");
    data.BIC = value("{OWN.BIK}");
    data.CorrespAcc = value("{OWN.KS}");
    data.PayeeINN = value("{OWN.INN}");
    data.KPP = value("{OWN.KPP}");
    data.LastName = value("{PAYER.NAME1}");
    data.FirstName = value("{PAYER.NAME2}");
    // The space between city and address remains when both are empty; PayQRCodeText trims it away.
    data.PayerAddress = value("{PAYER.YCITY} {PAYER.YADDRESS}");
    data.Purpose = QStringLiteral("Оплата по счету № ") + FNumber->Value() + QStringLiteral(" от ") +
                   FDate->AsDisplayText();
    data.PriceNeed = MoneyOrZero(FPrice) - MoneyOrZero(FPriceReceived);
    return PayQRCodeText(data);
}

QString TInvoicesTable::GetPayQRCodeFileName(TMacros *AMacros, int AModuleSize)
{
    const QString text = GetPayQRCodeText(AMacros);
    // The text is empty when nothing is left to pay. The second test matters because calling an
    // empty procedure object would fail.
    if (text.isEmpty() || !InvoiceQRCodeImageProc())
        return {};
    return InvoiceQRCodeImageProc()(text, AModuleSize);
}

// Adds up the full sums of the other invoices that contain the order, whether paid or not. With
// invoices of 1000 for orders 5 and 6 and of 400 for order 5, order 5 gives 1400: an invoice for
// several orders is not split between them.
TMoney TInvoicesTable::GetPrevInvoicesSumm(TTlmCustomRefField *AOrdersField, const TID &AOrder,
                                           const TID &AExceptInvoice)
{
    TMoney sum;
    TTableReadLock lock(this);
    ForEachRead(
        [&] {
            if (Cur() != AExceptInvoice && AOrdersField->GetIDs().contains(AOrder))
                sum += MoneyOrZero(FPrice);
        },
        feoNoSetWaitCursor);
    return sum;
}

QString TInvoicesTable::CurrentDisplayName()
{
    return FNumber->Value() + QStringLiteral(" на ") +
           CurrToDisplayStr(MoneyOrZero(FPrice), true, false);
}

TTlmTableColoring TInvoicesTable::CurrentColoring(TTlmField *AField)
{
    // The whole row is marked, whatever the field. The flag needs equal amounts, so overpaid
    // invoices are marked as well as unpaid ones.
    if (!FFullPriceReceived->Value())
        return tclImportant;
    return TTlmTable::CurrentColoring(AField);
}

TDateTime TInvoicesTable::CurrentDataFileDate()
{
    return FDate->Value();
}

// Joins the lists in the order of FOrders and does not remove repeated IDs.
TIDs TInvoicesTable::CurrentOrderIDs()
{
    TIDs ids;
    for (TTlmCustomRefField *list : FOrders)
        ids << list->GetIDs();
    return ids;
}

void TInvoicesTable::CurrentFillMacros(TMacros *AMacros)
{
    TTlmTable::CurrentFillMacros(AMacros);
    // Define mode describes which macros exist and needs no current invoice. The owner is
    // therefore left empty, and values that depend on an invoice are skipped below.
    const bool define = AMacros->FillMode() == mfmDefine;
    const TID owner = define ? TID() : Cur();

    FillCounterpartyMacros(AMacros, QStringLiteral("PAYER."), QStringLiteral("Плательщик"),
                           {FClientID, FPartnerID, FIsClient, FPayer});

    AMacros->BeginLevel(QStringLiteral("ORDER."), QStringLiteral("Основной заказ"));
    for (TTlmCustomRefField *list : FOrders) {
        auto *table = dynamic_cast<TTlmTable *>(list->RefTo());
        if (!table || !table->Active())
            continue;
        // The first record of the first open order table stands in as a sample, to show which
        // macros an order offers. One sample is enough, so the loop ends; an empty table adds
        // nothing.
        if (define) {
            TTableReadLock lock(table);
            table->First();
            if (!table->Eof())
                table->CurrentFillMacros(AMacros);
            break;
        }
        const TIDs ids = list->GetIDs();
        if (ids.isEmpty())
            continue;
        TTableReadLock lock(table);
        // The loop goes on after a find, so the first order of each filled list adds its macros to
        // the same ORDER level.
        if (table->Locate(ids.first()))
            table->CurrentFillMacros(AMacros);
    }
    AMacros->EndLevel();

    // The orders as the printed invoice names them (messages about the
    // invoice read them too): what they book and what they cost.
    QStringList orderItems;
    TMoney orderSumm;
    if (!define)
        for (TTlmCustomRefField *list : FOrders) {
            auto *table = dynamic_cast<TTlmTable *>(list->RefTo());
            // Only order tables that offer this interface can tell what they book and what it
            // costs; orders of other tables are left out of both values.
            auto *withInvoices = dynamic_cast<IOrdersWithInvoicesTable *>(table);
            if (!table || !table->Active() || !withInvoices)
                continue;
            const TIDs ids = list->GetIDs();
            TTableReadLock lock(table);
            for (const TID &id : ids) {
                if (!table->Locate(id))
                    continue;
                TOrdersWithInvoicesParams params;
                withInvoices->CurrentGetInvoicesParams(params);
                // An item name is listed once, but the cost of each order counts. Two orders of
                // the same item at 100 and 200 give one name and a sum of 300.
                if (!params.Item.isEmpty() && !orderItems.contains(params.Item))
                    orderItems << params.Item;
                orderSumm += params.TotalSumm;
            }
        }
    // Added in define mode too, with empty values, so that both macros appear among those offered.
    AMacros->Add(QStringLiteral("ORDERITEM"), orderItems.join(QStringLiteral(", ")),
                 QStringLiteral("Позиции заказов счета"));
    AMacros->Add(QStringLiteral("ORDERSUMM"),
                 define ? QString() : CurrToDisplayStr(orderSumm, false, true),
                 QStringLiteral("Стоимость заказов счета"));

    // Row sets, the picture and the item tables are added only when describing macros or filling
    // everything; other modes stop at the single values above.
    const bool rows = define || AMacros->FillMode() == mfmAll;
    if (rows) {
        auto *orders = FOrders.isEmpty() ? nullptr : dynamic_cast<TTlmTable *>(FOrders.first()->RefTo());
        if (orders && orders->Active()) {
            // The IDs are collected now and copied into the callback, so the rows do not depend on
            // which invoice is current when the callback runs.
            const TIDs ids = define ? TIDs() : CurrentOrderIDs();
            AMacros->AddRows(QStringLiteral("ORDERS"),
                             TTableMacroRows::CreateCur(orders, owner,
                                                        [orders, ids](const TID &) {
                                                            TTableReadLock lock(orders);
                                                            return orders->SortIDs(ids);
                                                        },
                                                        false),
                             QStringLiteral("Содержащиеся в этом счете заказы"));
        }
        auto *items =
            dynamic_cast<TInvoiceItemsTable *>(ExistingTable(this, QStringLiteral("InvoiceItems")));
        if (items && items->Active()) {
            AMacros->AddRows(QStringLiteral("ITEMS"),
                             TTableMacroRows::CreateCur(
                                 items, owner, [items](const TID &AOwner) { return items->ItemsOfInvoice(AOwner); },
                                 false),
                             QStringLiteral("Позиции"));
            // Similar items are merged in a separate working table, which leaves the real items
            // untouched. The plain pointer is taken before release, because the callback still
            // needs the table after its ownership is handed over.
            auto united = std::make_unique<TCustomInvoiceItemsTable>();
            united->CreateIndependent({});
            TCustomInvoiceItemsTable *unitedTable = united.get();
            AMacros->AddRows(QStringLiteral("ITEMSUNITED"),
                             TTableMacroRows::CreateCur(
                                 united.release(), owner,
                                 [items, unitedTable](const TID &AOwner) {
                                     // Reads the items one by one and lets the working table merge
                                     // each into its rows. The IDs are collected and sorted only
                                     // afterwards, when the merging is finished.
                                     const TIDs ids = items->ItemsOfInvoice(AOwner);
                                     bool stop = false;
                                     items->ForEachRead(ids, [&] { unitedTable->AddRecordUnited(items); },
                                                        stop, feoNoSetWaitCursor);
                                     TTableReadLock lock(unitedTable);
                                     return unitedTable->SortIDs(unitedTable->CollectAll());
                                 },
                                 true),
                             QStringLiteral("Позиции с объединением схожих"));
        }
        // The picture is given as a callback that reads its texts from this same AMacros, so the
        // object must live as long as the callback can run.
        AMacros->AddPictureCur(QStringLiteral("INVOICEPAYQRCODE"), this,
                               QStringLiteral("QR-код счета для использования при оплате в банковской системе"),
                               [this, AMacros] { return GetPayQRCodeFileName(AMacros, 3); });
    }
    // Both macros build the same rows: this one gives the discount a column, the next one shows it
    // inside the price cell.
    AMacros->AddCur(QStringLiteral("CALC-HTMLTABLECONTENT"), this,
                    QStringLiteral("Таблица позиций в формате HTML"),
                    [this] { return GetCalcHTMLTableContent(Cur(), true); });
    AMacros->AddCur(QStringLiteral("CALCND-HTMLTABLECONTENT"), this,
                    QStringLiteral("Таблица позиций без столбца скидки в формате HTML"),
                    [this] { return GetCalcHTMLTableContent(Cur(), false); });
}

void TInvoicesTable::DataChanged()
{
    TTlmTable::DataChanged();
    // The orders calculate their "Invoices" field from this table, so its kept values are dropped
    // when the invoices change. A missing or closed table, or an inactive field, is skipped.
    if (TTlmTable *orders = ExistingTable(this, QStringLiteral("Orders")); orders && orders->Active())
        if (TTlmField *field = orders->FieldByName(QStringLiteral("Invoices")); field && field->Active())
            field->ResetAllValuesCalculated();
}

// ---- TInvoiceItemsTable

void TInvoiceItemsTable::Create()
{
    NeedModule(ModuleInvoices);
    SetTableCaption(QStringLiteral("Позиции в счете"));
    TCustomInvoiceItemsTable::Create();
    LockLogging();
}

void TInvoiceItemsTable::CreateGeneralFields()
{
    // The order lists are copied from the invoice table just below, so its CreateOrderFields must
    // have run by now. With null here the items get no order fields.
    auto *invoices = dynamic_cast<TInvoicesTable *>(LinkedTableOrInMaking(this, QStringLiteral("Invoices")));
    FInvoiceID = AddRefField(QStringLiteral("InvoiceID"), QStringLiteral("Счет"), invoices,
                             {foHideByDefault, foLinkToOwnerTable});
    // Makes one single reference for each order list of the invoice, under the same name and in
    // the same order. Position i thus means the same list in both tables, which the index of
    // RowsByOrder counts on.
    if (invoices)
        for (TTlmCustomRefField *list : invoices->Orders())
            FOrders << AddRefField(list->FieldName(), list->Caption(), list->RefTo(), {foHideByDefault});
    TCustomInvoiceItemsTable::CreateGeneralFields();
}

TIDs TInvoiceItemsTable::ItemsOfInvoice(const TID &AInvoice)
{
    // An empty ID gives no items, so that items without an invoice are not returned for it.
    if (AInvoice.isEmpty())
        return {};
    TTableReadLock lock(this);
    // The index is rebuilt in one pass when the table has changed since the last build, and later
    // calls need just a look-up. The lock covers the check, the rebuild and the reading, and Done
    // follows the filling so that a half-built index does not count as current.
    if (FIndexPass.Stale(this)) {
        FIndex.clear();
        ForEachRead([&] { FIndex[FInvoiceID->Value()].append(Cur()); }, feoNoSetWaitCursor);
        FIndexPass.Done(this);
    }
    const auto found = FIndex.constFind(AInvoice);
    // The index keeps the IDs in the order of the walk, so they are sorted for each request.
    return found == FIndex.cend() ? TIDs() : SortIDs(*found);
}

const QHash<TID, QList<qint32>> &TInvoiceItemsTable::RowsByOrder(int AIndex)
{
    // The method returns a reference, so an index out of range needs an empty map that outlives
    // the call.
    static const QHash<TID, QList<qint32>> none;
    if (AIndex < 0 || AIndex >= FOrders.size())
        return none;
    // Resizing may move the elements and break references returned earlier, so it is done only
    // when the number of order fields differs, in practice on the first call.
    if (FByOrder.size() != size_t(FOrders.size()))
        FByOrder.resize(FOrders.size());
    return FByOrder[AIndex].All(this, FOrders[AIndex]);
}

void TInvoiceItemsTable::DataChanged()
{
    TCustomInvoiceItemsTable::DataChanged();
    // Items affect these two calculated fields of the invoices. Both are reset for all invoices,
    // as the change does not say which invoice it belongs to.
    if (TTlmTable *invoices = ExistingTable(this, QStringLiteral("Invoices")); invoices && invoices->Active())
        for (const char *name : {"ItemNames", "ItemCount"})
            if (TTlmField *field = invoices->FieldByName(QString::fromLatin1(name)); field && field->Active())
                field->ResetAllValuesCalculated();
}

void RegisterInvoicesTable()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work starts, so that a call coming back here during registration returns at
    // once.
    registered = true;
    // The invoices have a reference to the "Agreements" table, so that table is registered along
    // with them.
    RegisterAgreementsTable();
    ModuleDescriptors().Add(0, ModuleInvoices, 460, 71, QStringLiteral("Счета"),
                            QStringLiteral("Выставление и учет счетов, привязка их к заказам. "
                                           "Поддерживается выставление счета сразу на несколько заказов."),
                            QStringLiteral("invoices"), {}, &InvoicesTable);
    TableDescriptors().Add(&InvoicesTable, TableCreatorOf<TInvoicesTable>(),
                           etoAllowTune | etoUseMarksTable | etoArchiving | etoAttachedFiles |
                               etoUseInFacadeSearch,
                           QStringLiteral("Invoices"), QStringLiteral("V"));
    TableDescriptors().Add(&InvoiceItemsTable, TableCreatorOf<TInvoiceItemsTable>(),
                           etoAllowTune | etoArchiving, QStringLiteral("InvoiceItems"),
                           QStringLiteral("V1"));
}
