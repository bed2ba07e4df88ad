/*
 * Brings bank payments into the cash box or the budget by two paths. On the first,
 * Bank1CGetRecords fills a working table whose rows look up their order or invoice as they are
 * posted, and Bank1CAddRecords later copies those rows to the destination. On the second,
 * ImportBankRegisterTable takes the payments of a register straight to the budget without a
 * working table. Both check against the same kind of index of earlier imports, build their records
 * through BitTransaction and write inside one atomic transaction. The working table must know its
 * destination before its fields are made, since that decides which fields exist.
 */
#include "money/unBankImportTables.h"

#include "base/files/cuCSVTable.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/settings/unGenTable.h"
#include "money/unInvoiceUtils.h"
#include "money/unOrdersUtils.h"
#include "orders/tables/unOrdersTable.h"

#include <cmath>

namespace
{

// Made at first use and holding an empty function until SetBankImportAsk fills it; while it is
// empty, Bank1CAddRecords shows its own message box.
TBankImportAsk &BitAsk()
{
    static TBankImportAsk ask;
    return ask;
}

// Splitting keeps empty lines and any carriage return, and an empty value yields one empty line,
// not an empty list, so users of the result must cope with empty lines.
QStringList BitLines(TTlmMemoField *AField)
{
    return AField && AField->Active() ? AField->Value().split(u'\n') : QStringList();
}

// An absent, inactive or null field all come out as an empty identifier, so callers need only one
// isEmpty test.
TID BitRef(TTlmRefField *AField)
{
    return AField && AField->Active() && !AField->IsNull() ? AField->Value() : TID();
}

// Null when the table is absent, of another class or not active; callers test the pointer before
// each use.
TOrdersTable *BitOrders()
{
    auto *orders = dynamic_cast<TOrdersTable *>(OrdersTable);
    return orders && orders->Active() ? orders : nullptr;
}

TInvoicesTable *BitInvoices()
{
    TInvoicesTable *invoices = Invoices();
    return invoices && invoices->Active() ? invoices : nullptr;
}

// The transaction of a row at its date plus the time of day now.
TMoneyTransaction BitTransaction(TDateTime ADate, TMoney AMoney, const QString &AExternalID,
                                 const QString &ANotes)
{
    // The whole part of a TDateTime is the day and the fraction the time: a row dated 45000
    // imported when now is 45010.75 is recorded at 45000.75.
    const TDateTime now = TDateTimeObject::Instance().LocalDateTime();
    TMoneyTransaction t = TMoneyTransaction::Create(std::floor(ADate) + (now - std::floor(now)));
    t.CashMode = cmBankTransfer;
    t.Money = AMoney;
    t.ExternalSystemID = AExternalID;
    t.Notes = ANotes;
    return t;
}

} // namespace

// ---------------------------------------------------------------- the working table

void T1CPaymentsTable::CreateIndependentEx(TCustomCashboxTable *ACashboxTable)
{
    // Set before the table is created, because CreateFields asks ForCashbox, which looks at this
    // pointer.
    FCashboxTable = ACashboxTable;
    CreateIndependent({});
}

bool T1CPaymentsTable::ForCashbox() const
{
    return dynamic_cast<TCashboxTable *>(FCashboxTable) != nullptr;
}

void T1CPaymentsTable::CreateFields()
{
    // Hidden from the user but carried to the destination, where BankImportedIndexOf reads it back
    // to recognise the payment at the next import.
    FExternalSystemID =
        AddStringField(QStringLiteral("ExternalSystemID"), QString(), {foHidden, foRequired});
    FNumber = AddStringField(QStringLiteral("Name"), QStringLiteral("Номер п/п"));
    SetDisplayNameField(FNumber);
    FDate = AddDateField(QStringLiteral("Date"), QStringLiteral("Дата"), {foRequired}, true);
    FPayer = AddStringField(QStringLiteral("Payer"), QStringLiteral("Плательщик"), {foWidthLonger});
    FPayerINN = AddStringField(QStringLiteral("PayerINN"), QStringLiteral("ИНН плательщика"),
                               {foMinor, foWidthSmaller});
    FTarget = AddStringField(QStringLiteral("Target"), QStringLiteral("Назначение платежа"),
                             {foWidthLonger});
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Сумма"),
                             {foRequired, foFooterSummary});
    // For the budget the order, invoice and source fields stay null. The rest of the class tests
    // these pointers, FSource above all, instead of asking for the destination again.
    if (!ForCashbox())
        return;
    TOrdersTable *orders = BitOrders();
    TInvoicesTable *invoices = BitInvoices();
    // Without an active orders or invoices table its reference field is not made, so Order() and
    // Invoice() may return null even for the cash box; BitRef turns that into an empty identifier.
    if (orders)
        FOrder = AddRefField(QStringLiteral("Order"), QStringLiteral("Заказ"), orders,
                             {foHideByDefault});
    if (invoices)
        FInvoice = AddRefField(QStringLiteral("Invoice"), QStringLiteral("Счет"), invoices,
                               {foHideByDefault});
    FSource = AddStringField(QStringLiteral("Source"), QStringLiteral("Целевой объект"),
                             {foReadOnly, foWidthLong});
}

void T1CPaymentsTable::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::BeforePost(AInsertingIndex, AEditingIndex);
    // The order or invoice of the purpose, found again whenever a row is
    // stored (also after an edit of its purpose).
    if (FSource) {
        // The order of the two matters: CalcSource takes its text from the references CalcTarget
        // has just set.
        CalcTarget();
        CalcSource();
    }
}

// Links the row to the order or the invoice its purpose names, at most one of them. It runs at
// every post, so a link put into these fields by hand is replaced by what the purpose gives.
void T1CPaymentsTable::CalcTarget()
{
    QString key, number;
    TGenTable *gen = Gen();
    const QStringList masks = gen ? BitLines(gen->ImportPaymentsFromBankMasks()) : QStringList();
    TOrdersTable *orders = BitOrders();
    // Without an orders table a key length of 6 still applies. A key found that way cannot be
    // looked up, and it also keeps the invoice search from running.
    ParsePaymentTarget(FTarget->Value(), orders ? orders->GetOrderKeyLength() : 6, masks, key, number);
    TID order, invoice;
    if (!key.isEmpty() && orders) {
        TTableReadLock lock(orders);
        if (orders->Locate1(orders->Key(), TVariant(key)))
            order = orders->Cur();
    }
    // A key that names no order gives no invoice either.
    if (key.isEmpty() && !number.isEmpty())
        if (TInvoicesTable *invoices = BitInvoices()) {
            TTableReadLock lock(invoices);
            if (invoices->Locate1(invoices->Number(), TVariant(number)))
                invoice = invoices->Cur();
        }
    // Written even when nothing was found, so that a link from an earlier purpose does not survive
    // an edit of that purpose.
    if (FOrder)
        FOrder->SetValue(order);
    if (FInvoice)
        FInvoice->SetValue(invoice);
}

// Builds the text of the linked object from the display name of the order, else of the invoice. An
// empty result marks a row without a target, which CurrentColoring highlights and Bank1CAddRecords
// counts.
void T1CPaymentsTable::CalcSource()
{
    QString source;
    // A source already found ends the later call at once, so the order takes precedence over the
    // invoice.
    const auto nameOf = [&source](TTlmTable *ATable, TTlmRefField *AField) {
        if (!ATable || !AField || AField->IsNull() || !source.isEmpty())
            return;
        TTableReadLock lock(ATable);
        if (ATable->Locate(AField->Value()))
            source = ATable->CurrentDisplayName();
    };
    nameOf(BitOrders(), FOrder);
    nameOf(BitInvoices(), FInvoice);
    FSource->SetValue(source);
}

TTlmTableColoring T1CPaymentsTable::CurrentColoring(TTlmField *AField)
{
    // AField plays no part here, so every cell of a row without a target gets the colour. Budget
    // rows have no FSource and keep the usual colouring.
    if (FSource && FSource->Value().isEmpty())
        return tclImportant;
    return TTlmTable::CurrentColoring(AField);
}

// ---------------------------------------------------------------- the exchange import

TBankImportedIndex BankImportedIndexOf(TCustomCashboxTable *ATable)
{
    // A table without an identifier field gives an empty index, and then no payment counts as
    // imported before.
    TBankImportedIndex index;
    if (!ATable || !ATable->ExternalSystemID())
        return index;
    TTableReadLock lock(ATable);
    ATable->ForEachRead(
        [&] {
            const QString id = ATable->ExternalSystemID()->Value();
            // Records sharing an identifier collect in one list: a payment of 100 spread over two
            // orders as 60 and 40 is held as {60, 40}, which BankPaymentImported can add up again.
            if (!id.isEmpty())
                index[id].append(ATable->Money()->IsNull() ? TMoney() : ATable->Money()->Value());
        },
        feoNoSetWaitCursor);
    return index;
}

void Bank1CGetRecords(T1CPaymentsTable *AWork, const QStringList &ALines, QStringList &ARemarks)
{
    TGenTable *gen = Gen();
    // Mode 0, the document's date, holds unless the setting is present, active and filled.
    int dateMode = 0;
    if (gen && gen->ImportPaymentsFromBankDateMode() &&
        gen->ImportPaymentsFromBankDateMode()->Active() &&
        !gen->ImportPaymentsFromBankDateMode()->IsNull())
        dateMode = gen->ImportPaymentsFromBankDateMode()->Value();
    const QStringList ignores =
        gen ? BitLines(AWork->ForCashbox() ? gen->ImportPaymentsFromBankIgnores()
                                           : gen->ImportPaymentsFromBankBudgetIgnores())
            : QStringList();
    // Parsed before the working table is emptied, so a file without its header line raises while
    // the former rows are still there.
    const TBankExchange parsed =
        ParseBankExchange(ALines, dateMode, ignores, BankImportedIndexOf(AWork->CashboxTable()));
    {
        TTableUpdateLock lock(AWork, false);
        AWork->DeleteRecords(AWork->CollectAll(), feoNoSetWaitCursor);
        for (const TBankPayment &payment : parsed.Payments) {
            AWork->Append();
            AWork->ExternalSystemID()->SetValue(payment.ExternalID);
            AWork->Number()->SetValue(payment.Number);
            AWork->Date()->SetValue(payment.Date);
            AWork->Payer()->SetValue(payment.Payer);
            AWork->PayerINN()->SetValue(payment.PayerINN);
            AWork->Target()->SetValue(payment.Target);
            AWork->Summ()->SetValue(payment.Summ);
            // Posting runs BeforePost, which looks for the order or invoice in the purpose; the
            // purpose therefore has to be set by now.
            AWork->Post();
        }
    }
    ARemarks += parsed.Remarks();
}

void SetBankImportAsk(TBankImportAsk AAsk)
{
    BitAsk() = std::move(AAsk);
}

bool Bank1CAddRecords(T1CPaymentsTable *AWork, TIDs &AIDs)
{
    // Emptied first, so the caller holds no identifiers when the user declines or the transaction
    // raises.
    AIDs.clear();
    TCustomCashboxTable *destination = AWork->CashboxTable();
    auto *cashbox = dynamic_cast<TCashboxTable *>(destination);
    // Only cash box rows have a Source field to count; budget rows are added without a question.
    if (cashbox) {
        int unknown = 0;
        {
            TTableReadLock lock(AWork);
            AWork->ForEachRead([&] { unknown += AWork->Source()->Value().isEmpty(); },
                               feoNoSetWaitCursor);
        }
        if (unknown > 0) {
            // The comparison with IDYES belongs to the message box alone; a function that was set
            // answers with its own bool.
            const bool goOn =
                BitAsk()
                    ? BitAsk()(unknown)
                    : ShowMessageBox(
                          QStringLiteral("Для некоторых платежей (%1 шт.) не удалось определить "
                                         "целевой объект.\n\nЕсли продолжить, такой платеж будет "
                                         "добавлен без привязки к какому-либо объекту в базе "
                                         "данных.\nПродолжить?")
                              .arg(unknown),
                          QStringLiteral("Внимание"), MB_YESNO | MB_ICONWARNING) == IDYES;
            if (!goOn)
                return false;
        }
    }
    // A plain copy of a working row, taken before the transaction so that the writing below does
    // not depend on the working table's current record.
    struct TRow {
        TDateTime Date;
        TMoney Summ;
        QString ExternalID, Notes;
        TID Order, Invoice;
    };
    QList<TRow> rows;
    {
        TTableReadLock lock(AWork);
        AWork->ForEachRead(
            [&] {
                TRow row;
                row.Date = AWork->Date()->Value();
                row.Summ = AWork->Summ()->Value();
                row.ExternalID = AWork->ExternalSystemID()->Value();
                // All five texts go into one arg call, so a "%1" inside a payer's name or a
                // purpose stays as it is and is not filled by a later argument.
                row.Notes =
                    QStringLiteral("П/п %1 от %2, плательщик %3, ИНН %4, назначение платежа: %5")
                        .arg(AWork->Number()->Value(), AWork->Date()->AsDisplayText(),
                             AWork->Payer()->Value(), AWork->PayerINN()->Value(),
                             AWork->Target()->Value());
                row.Order = BitRef(AWork->Order());
                row.Invoice = BitRef(AWork->Invoice());
                rows << row;
            },
            feoNoSetWaitCursor);
    }
    TGenTable *gen = Gen();
    // One operation and one subtype serve all rows, taken from the cash box settings or the budget
    // settings by destination.
    const TID operation = gen ? BitRef(cashbox ? gen->ImportPaymentsFromBankOperation()
                                               : gen->ImportPaymentsFromBankBudgetOperation())
                              : TID();
    const TID subtype = gen ? BitRef(cashbox ? gen->ImportPaymentsFromBankSubtype()
                                             : gen->ImportPaymentsFromBankBudgetSubtype())
                            : TID();
    TOrdersTable *orders = BitOrders();
    TIDs added;
    QList<TOrderPaymentEvent> events;
    RunAtomicTransaction(destination->DataBase(), etpNormal, [&] {
        // Both lists start empty at each run of the body, so if it is run again nothing of the
        // earlier attempt is counted twice.
        added.clear();
        events.clear();
        TTableUpdateLock lock(destination, false);
        for (const TRow &row : rows) {
            TMoneyTransaction t = BitTransaction(row.Date, row.Summ, row.ExternalID, row.Notes);
            t.Operation = operation;
            if (!subtype.isEmpty())
                t.Subtypes = {subtype};
            // The invoice comes first, and its payment may give several records. An order payment
            // raises the order's received amount and adds the record in the same transaction, so
            // neither stands without the other. A row with no link, or any budget row, becomes a
            // plain payment.
            if (cashbox && !row.Invoice.isEmpty()) {
                TIDs ids;
                TInvoiceUtils::Payment(row.Invoice, t, ids, false, &events);
                added += ids;
            } else if (cashbox && !row.Order.isEmpty() && orders) {
                orders->IncreazePriceReceivedForOrderAndBindedOrders(row.Order, row.Summ);
                added << cashbox->AddOrderPayment(t, row.Order, TID(), TID());
            } else {
                added << destination->AddPayment(t);
            }
        }
    });
    AIDs = added;
    // Collected during the transaction and fired only after it has returned, so that nobody is
    // told of payments that were rolled back.
    FireOrderPaymentEvents(events, nullptr, TID());
    return true;
}

// ---------------------------------------------------------------- the bank register

TID FindOperationByTarget(const QString &APurpose)
{
    auto *operations = dynamic_cast<TCashboxOperationsTable *>(CashboxOperationsTable);
    if (APurpose.isEmpty() || !operations || !operations->Active())
        return {};
    // Operations are judged by today's date, not by the date of the payment.
    const TDateTime today = LocalDateToday();
    TID found;
    bool stop = false;
    TTableReadLock lock(operations);
    operations->ForEachRead(
        [&] {
            if (!operations->CurrentIsActualOnDate(false, today) ||
                !operations->UseInBudget()->Value())
                return;
            for (const QString &line : operations->ImportNames()->Value().split(u'\n')) {
                // Carriage returns are dropped so that texts with Windows line ends still match.
                // Empty lines are skipped because every purpose contains the empty text. The
                // comparison is case-sensitive.
                const QString text = QString(line).remove(u'\r');
                if (!text.isEmpty() && APurpose.contains(text)) {
                    found = operations->Cur();
                    // The return leaves only this record's visit; the flag ends the walk, so the
                    // first matching operation stays.
                    stop = true;
                    return;
                }
            }
        },
        feoNoSetWaitCursor, stop);
    return found;
}

bool ImportBankRegisterTable(const TCSVTable &ATable, TIDs &AIDs, QStringList &AReport)
{
    LogInfo(QStringLiteral("ImportPaymentsFromSberbank"));
    AIDs.clear();
    auto *budget = dynamic_cast<TBudgetTable *>(BudgetTable);
    if (!budget || !budget->Active())
        return false;
    const QList<TBankRegisterPayment> payments = ReadBankRegister(ATable, AReport);
    TGenTable *gen = Gen();
    const TID subtype = gen ? BitRef(gen->ImportPaymentsFromBankBudgetSubtype()) : TID();
    // Read once before the loop and extended below with each payment added, so a second row with
    // the same identifier and amount in this register is reported as a duplicate.
    TBankImportedIndex existing = BankImportedIndexOf(budget);
    bool cancelled = false;
    // The rows the reader refused are reported in their place among the
    // rest: the report is kept in row order.
    QList<QPair<int, QString>> report;
    // The row number is the second word of the message: "12:" or "12," becomes 12. A word that is
    // not a number gives 0 and sorts to the front.
    for (const QString &line : AReport)
        report.append({line.section(u' ', 1, 1).remove(u',').remove(u':').toInt(), line});
    AReport.clear();
    TIDs added;
    RunAtomicTransaction(budget->DataBase(), etpNormal, [&] {
        added.clear();
        TTableUpdateLock lock(budget, false);
        for (const TBankRegisterPayment &payment : payments) {
            if (!TProgress::Ping()) {
                // Leaving by break and not by an exception lets the transaction end normally,
                // which is why the records added so far stay.
                cancelled = true;
                break;
            }
            if (BankPaymentImported(existing, payment.ExternalID, QString(), payment.Summ)) {
                report.append(
                    {payment.Row, BankRegisterDuplicateText(payment.Row, payment.ExternalID)});
                continue;
            }
            TMoneyTransaction t =
                BitTransaction(payment.Date, payment.Summ, payment.ExternalID, payment.Notes);
            // Searched for each payment by its purpose, unlike the exchange import, which uses one
            // operation from the settings.
            t.Operation = FindOperationByTarget(payment.Target);
            if (!subtype.isEmpty())
                t.Subtypes = {subtype};
            added << budget->AddPayment(t);
            existing[payment.ExternalID].append(payment.Summ);
        }
    });
    AIDs = added;
    // Stable, so messages with the same row number keep the order in which they were reported.
    std::stable_sort(report.begin(), report.end(),
                     [](const auto &A, const auto &B) { return A.first < B.first; });
    for (const auto &line : report)
        AReport << line.second;
    // Added after sorting so that it stays last; after a cancellation it counts the records added
    // until then.
    AReport << QStringLiteral("Всего успешно обработано платежных поручений: %1")
                   .arg(IntToGroupedStr(AIDs.size()));
    return !cancelled;
}
