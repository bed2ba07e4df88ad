/*
 * Spreads a payment of an invoice over the balance top-up and the orders it covers, and raises the
 * trigger events that announce invoices. Payment first works out the shares from the invoice's
 * lines, or from the invoice's own order references when no line names an order. One transaction
 * then raises the received sums and appends the cash box records; order payment events are fired,
 * or handed to the caller, after it. The mailing half picks an invoice's attached files and the
 * event that fits its first line. The tables share a cursor, so each access locates its record
 * under a lock.
 */
#include "money/unInvoiceUtils.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/persons/unOrderInterfaces.h"
#include "money/unOrdersUtils.h"
#include "orders/tables/unOrdersTable.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace
{

// One order met while paying an invoice.
struct TIuOrderShare {
    TID ID;
    // Display text of the order's key field, used to sort the shares; it stays empty when the
    // table has no such interface or the order is not found.
    QString Text;
    TMoney Price;    // its share of the invoice
    TMoney AddMoney; // the part of this payment it takes
};

// The orders of one order table of the invoice, in the order of the lines'
// reference fields.
struct TIuOrderList {
    // Null when the reference field does not lead to a table; the entry is still kept so that list
    // indexes match the field indexes.
    TTlmTable *Table = nullptr;
    QList<TIuOrderShare> Orders;
    // Finds the share of an order or appends one with zero money, so several lines for one order
    // add up in one entry: lines of 100 and 50 give a Price of 150. The returned reference is good
    // only until the next append to Orders, which may move the elements.
    TIuOrderShare &Need(const TID &AOrder)
    {
        for (TIuOrderShare &share : Orders)
            if (share.ID == AOrder)
                return share;
        TIuOrderShare share;
        share.ID = AOrder;
        if (auto *orders = dynamic_cast<IOrdersTable *>(Table)) {
            TTableReadLock lock(Table);
            if (Table->Locate(AOrder))
                if (TTlmField *key = orders->KeyField())
                    share.Text = key->AsDisplayText();
        }
        Orders.append(share);
        return Orders.last();
    }
};

// A missing field and a null value both count as zero, so callers can add without checks.
TMoney IuMoney(TTlmCurrencyField *AField)
{
    return AField && !AField->IsNull() ? AField->Value() : TMoney();
}

// The cash box reference that names an order of the table.
TTlmRefField *IuSourceFor(TCashboxTable *ACashbox, TTlmTable *AOrders)
{
    // The main order reference wins over the additional sources. Null means the cash box cannot
    // name orders of this table, and Payment then writes no order records for it.
    if (ACashbox->Order() && ACashbox->Order()->RefTo() == AOrders)
        return ACashbox->Order();
    for (TTlmRefField *field : ACashbox->Sources())
        if (field->RefTo() == AOrders)
            return field;
    return nullptr;
}

} // namespace

// Files belong to an invoice by name: its ID, a hyphen, then anything. The hyphen keeps an ID from
// matching files of a longer ID that begins the same way. Paths come back sorted by name; the list
// is empty without a database, a folder or an ID.
QStringList TInvoiceUtils::InvoiceAttachedFiles(const TID &AInvoice)
{
    QStringList files;
    TInvoicesTable *invoices = Invoices();
    TTlmCustomDataBase *db = invoices ? invoices->DataBase() : nullptr;
    if (!db || AInvoice.isEmpty())
        return files;
    const QString folder = db->AttachedFilesPath(invoices);
    if (folder.isEmpty())
        return files;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList({AInvoice + QStringLiteral("-*")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// The kind of the first line decides for the whole invoice, so an invoice that opens with a
// prepayment line is announced as a prepayment whatever follows. With no lines, no kind or an
// unavailable table it falls back to the plain event.
int TInvoiceUtils::InvoiceEventOf(const TID &AInvoice)
{
    TInvoiceItemsTable *items = InvoiceItems();
    if (!items || !items->Active())
        return TriggerInvoiceIssued;
    const TIDs ids = items->ItemsOfInvoice(AInvoice);
    if (ids.isEmpty())
        return TriggerInvoiceIssued;
    TTableReadLock lock(items);
    if (!items->Locate(ids.first()) || items->Kind()->IsNull())
        return TriggerInvoiceIssued;
    switch (items->Kind()->Value()) {
    case iikBalanceTopUp:
        return TriggerInvoiceBalanceIssued;
    case iikPrePayment:
        return TriggerInvoicePrePriceIssued;
    default:
        return TriggerInvoiceIssued;
    }
}

// Works on the table's current record. ierNoFile means there was nothing to attach or the table is
// of another type, ierNoRule that the event was processed but nothing handled it.
TInvoiceEmailResult TInvoiceUtils::EmailFileOfCurrent(TTlmTable *AInvoices)
{
    auto *invoices = dynamic_cast<TInvoicesTable *>(AInvoices);
    if (!invoices)
        return ierNoFile;
    TID invoice, partner, client;
    {
        // The values are copied out under the lock because the cursor may move once it is
        // released; the rest of the method uses the copies.
        TTableReadLock lock(invoices);
        invoice = invoices->Cur();
        partner = invoices->PartnerID()->Value();
        client = invoices->ClientID()->Value();
    }
    LogInfo(QStringLiteral("Invoices.EmailFile ") + invoice);
    const QStringList files = InvoiceAttachedFiles(invoice);
    if (files.isEmpty())
        return ierNoFile;
    TTriggerEventParams params;
    params.SetSource(invoices, invoice);
    // A partner takes precedence over a client. With neither, the event is still processed, with
    // no persons set.
    if (!partner.isEmpty()) {
        params.FPersonsTable = ExistingTable(invoices, QStringLiteral("Partners"));
        params.FPersons = {partner};
    } else {
        params.FPersonsTable = ExistingTable(invoices, QStringLiteral("Clients"));
        if (!client.isEmpty())
            params.FPersons = {client};
    }
    // Must stay parallel to files: the name at each position is the one shown for the path at the
    // same position.
    QStringList shortNames;
    for (const QString &file : files)
        shortNames << RemoveIDPrefix(QFileInfo(file).fileName());
    params.SetFilesToAttach(files, shortNames);
    const int handled = ProcessTriggerEvent(tepkManual, InvoiceEventOf(invoice), params);
    return handled > 0 ? ierSent : ierNoRule;
}

// Money is shared out in a fixed order: top-up lines, then order shares, then any surplus to the
// first order. Negative money, a refund, follows the same path with the bounds mirrored. AIDs
// receives the new cash box records and stays empty if an exception leaves the method.
void TInvoiceUtils::Payment(const TID &AInvoice, const TMoneyTransaction &ATransaction, TIDs &AIDs,
                            bool ABalancePop, QList<TOrderPaymentEvent> *ADeferredEvents)
{
    LogInfo(QStringLiteral("Invoices.Payment ") + AInvoice);
    AIDs.clear();
    TInvoicesTable *invoices = Invoices();
    TInvoiceItemsTable *items = InvoiceItems();
    auto *cashbox =
        invoices ? dynamic_cast<TCashboxTable *>(ExistingTable(invoices, QStringLiteral("Cashbox")))
                 : nullptr;
    if (!invoices || !cashbox || !cashbox->Active())
        throw Exception(QStringLiteral("Касса недоступна"));

    TID client, partner;
    QList<TIuOrderList> lists;
    TMoney topUp;
    {
        TTableReadLock lock(invoices);
        if (!invoices->Locate(AInvoice))
            throw Exception(QStringLiteral("Счет не найден"));
        client = invoices->ClientID()->Value();
        partner = invoices->PartnerID()->Value();
    }
    // The shares: the lines that name orders, list by list.
    if (items && items->Active())
        for (TTlmRefField *field : items->Orders()) {
            // One list per reference field, even when its table is null, because the lines below
            // address lists by field index.
            TIuOrderList list;
            list.Table = dynamic_cast<TTlmTable *>(field->RefTo());
            lists << list;
        }
    int references = 0;
    if (items && items->Active()) {
        const TIDs ids = items->ItemsOfInvoice(AInvoice);
        // References are gathered first and resolved after the lock on the lines is released,
        // since Need takes a read lock on the order table.
        QList<QPair<int, QPair<TID, TMoney>>> met;
        {
            TTableReadLock lock(items);
            for (const TID &id : ids) {
                if (!items->Locate(id))
                    continue;
                const TMoney summ = IuMoney(items->Summ());
                // Top-up money goes to the client's balance, so such a line gives no order share
                // even if it names an order.
                if (!items->Kind()->IsNull() && items->Kind()->Value() == iikBalanceTopUp) {
                    topUp += summ;
                    continue;
                }
                for (int i = 0; i < items->Orders().size(); ++i)
                    if (!items->Orders()[i]->IsNull())
                        met.append({i, {items->Orders()[i]->Value(), summ}});
            }
        }
        for (const auto &[index, order] : met) {
            if (!lists[index].Table)
                continue;
            lists[index].Need(order.first).Price += order.second;
            ++references;
        }
    }
    // These orders get a Price of zero, so the sharing loop gives them nothing and the whole
    // remainder reaches the first of them as surplus.
    if (references == 0) {
        // No line names an order: the invoice's own orders, with no share.
        QList<QPair<TTlmTable *, TIDs>> own;
        {
            TTableReadLock lock(invoices);
            invoices->Locate(AInvoice);
            for (TTlmCustomRefField *field : invoices->Orders())
                own.append({dynamic_cast<TTlmTable *>(field->RefTo()), field->GetIDs()});
        }
        for (const auto &[table, ids] : own) {
            if (!table || ids.isEmpty())
                continue;
            auto found = std::find_if(
                lists.begin(), lists.end(),
                [table = table](const TIuOrderList &AList) { return AList.Table == table; });
            // Appending may invalidate iterators, hence found is taken again from the end of the
            // list.
            if (found == lists.end()) {
                TIuOrderList list;
                list.Table = table;
                lists << list;
                found = lists.end() - 1;
            }
            for (const TID &id : ids)
                found->Need(id);
        }
    }
    // Fixes which order is paid first when the money does not cover all. The comparison is
    // textual, so "10" comes before "9"; equal texts keep the order in which they were met.
    for (TIuOrderList &list : lists)
        std::stable_sort(
            list.Orders.begin(), list.Orders.end(),
            [](const TIuOrderShare &A, const TIuOrderShare &B) { return A.Text < B.Text; });

    TMoney rest = ATransaction.Money;
    // The balance part.
    TMoney balancePart;
    if (rest != TMoney() && topUp != TMoney() && !client.isEmpty()) {
        // Clamped to the top-up sum in either direction. With a top-up of 300, a payment of 500
        // gives 300 to the balance and leaves 200; a refund of -500 gives -300 and leaves -200.
        // Without a client the money stays in rest for the orders.
        balancePart = rest > TMoney() ? std::min(rest, topUp) : std::max(rest, -topUp);
        rest -= balancePart;
    }
    // The shares, list by list.
    for (TIuOrderList &list : lists) {
        for (TIuOrderShare &share : list.Orders) {
            if (rest == TMoney())
                break;
            // For shares of 100 and 50, a payment of 120 gives 100 and 20, while 180 gives 100 and
            // 50 and leaves 30 as surplus, so the first order ends with 130.
            const TMoney part =
                rest > TMoney() ? std::min(rest, share.Price) : std::max(rest, -share.Price);
            share.AddMoney += part;
            rest -= part;
        }
        if (rest == TMoney())
            break;
    }
    // A surplus goes to the first order.
    if (rest != TMoney())
        for (TIuOrderList &list : lists)
            if (!list.Orders.isEmpty()) {
                list.Orders.first().AddMoney += rest;
                rest = TMoney();
                break;
            }

    QList<TOrderPaymentEvent> paid;
    TIDs added;
    RunAtomicTransaction(invoices->DataBase(), etpNormal, [&] {
        // Both lists start empty on each run of the body, so a repeated run cannot keep entries of
        // an earlier one.
        added.clear();
        paid.clear();
        {
            TTableUpdateLock lock(invoices, true);
            // Located again because the earlier lock was released; the received sum is also read
            // here, under the update lock, so the payment is added to the current value.
            if (!invoices->Locate(AInvoice))
                throw Exception(QStringLiteral("Счет не найден"));
            invoices->Edit();
            invoices->PriceReceived()->SetValue(IuMoney(invoices->PriceReceived()) +
                                                ATransaction.Money);
            invoices->Post();
        }
        TTableUpdateLock cash(cashbox, false);
        if (ABalancePop)
            cashbox->AddBalancePopForPayment(ATransaction);
        TIDs records;
        if (balancePart != TMoney()) {
            TMoneyTransaction part = ATransaction;
            part.Money = balancePart;
            records << AppendPosted(cashbox, [&] {
                cashbox->CurrentFillByTransaction(part);
                // The balance record names the client as well as the invoice.
                if (cashbox->Client())
                    cashbox->Client()->SetValue(client);
                cashbox->Invoice()->SetValue(AInvoice);
            });
        }
        if (rest != TMoney()) {
            TMoneyTransaction part = ATransaction;
            part.Money = rest;
            // Paid from a personal account, the money leaves it through the
            // take-out alone: this record pays the invoice, not the account.
            part.BalanceClient.clear();
            records << AppendPosted(cashbox, [&] {
                cashbox->CurrentFillByTransaction(part);
                cashbox->Invoice()->SetValue(AInvoice);
            });
        }
        for (const TIuOrderList &list : lists) {
            auto *prices = dynamic_cast<IOrdersWithPricesTable *>(list.Table);
            TTlmRefField *source = list.Table ? IuSourceFor(cashbox, list.Table) : nullptr;
            if (!prices || !source)
                continue;
            auto *orders = dynamic_cast<TOrdersTable *>(list.Table);
            TTableUpdateLock lock(list.Table, true);
            for (const TIuOrderShare &share : list.Orders) {
                if (share.AddMoney == TMoney())
                    continue;
                TOrderPaymentEvent order;
                order.Table = list.Table;
                order.ID = share.ID;
                order.AddMoney = share.AddMoney;
                if (list.Table->Locate(share.ID)) {
                    // Read before the order is changed, because After is computed from this value
                    // and not read back.
                    order.Before = IuMoney(prices->PriceReceivedField());
                    order.Price = IuMoney(prices->PriceField());
                    if (orders)
                        order.PrePrice = IuMoney(orders->PrePrice());
                    // This table type has its own method that also carries the money to bound
                    // orders; other tables just get the sum added to their received field.
                    if (orders) {
                        orders->IncreazePriceReceivedForOrderAndBindedOrders(share.ID,
                                                                             share.AddMoney);
                    } else {
                        list.Table->Edit();
                        prices->PriceReceivedField()->SetValue(order.Before + share.AddMoney);
                        list.Table->Post();
                    }
                    order.After = order.Before + share.AddMoney;
                }
                // Each order gets its own cash box record with its part of the sum; the other
                // details come from the same transaction. An order that cannot be located still
                // gets its record and event, with the sums before and after left unset.
                TMoneyTransaction part = ATransaction;
                part.Money = share.AddMoney;
                records << AppendPosted(cashbox, [&] {
                    cashbox->CurrentFillByTransaction(part);
                    cashbox->Invoice()->SetValue(AInvoice);
                    source->SetValue(share.ID);
                });
                paid << order;
            }
        }
        added = records;
    });
    // Handed over only after the transaction has returned: first the balance record, then the
    // unassigned remainder, then the orders.
    AIDs = added;
    // The caller takes over firing the events. They are appended, so one list can gather several
    // payments.
    if (ADeferredEvents) {
        *ADeferredEvents += paid;
        return;
    }
    TTlmTable *persons = ExistingTable(invoices, partner.isEmpty() ? QStringLiteral("Clients")
                                                                   : QStringLiteral("Partners"));
    FireOrderPaymentEvents(paid, persons, partner.isEmpty() ? client : partner);
}

void RegisterInvoiceEvents()
{
    // Repeated calls do nothing, so the events are added once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const struct {
        int ID;
        const char *Caption;
        int Module;
    } events[] = {
        {TriggerInvoiceIssued, "Выставлен счет", 0},
        {TriggerInvoicePrePriceIssued, "Выставлен счет на предоплату", 0},
        {TriggerInvoiceBalanceIssued, "Выставлен счет на пополнение баланса", ModuleClientBalance},
    };
    for (const auto &event : events) {
        TTriggerEvent &added = TriggerEvents().Add(
            &InvoicesTable, event.ID, QString::fromUtf8(event.Caption), meoMultiPersons);
        added.NeedModule(16384);
        // Zero stands for no additional module; only the balance event asks for one.
        if (event.Module)
            added.NeedModule(event.Module);
    }
}
