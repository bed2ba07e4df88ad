/*
 * Keeps an invoice dialog's data in three tables of its own: the chosen orders, the items behind
 * them and the shown rows. Changes flow down: a change of orders refills the items while the form
 * is showing, and a change of items rebuilds the shown rows. Edits and deletions of shown rows
 * flow back up to the items, and two lock counters keep the two directions from triggering each
 * other. Load brings in a stored invoice; ApplyOrders and Save write the result back, and
 * Committed must follow once the save has been committed.
 */
#include "money/unInvoiceFormModel.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unInvoicesTable.h"
#include "model/persons/unOrderInterfaces.h"

#include <cmath>

namespace
{

constexpr TLocalizedString sInvoiceFormDate{u"Date", u"Дата"};
// The kind of an earlier prepayment returned as a negative line.
constexpr int kIfmReturnedPrePayment = 100;
// Doubles as a marker: ComparePrevInvoiceItems looks for it at the end of a name, so a line
// corrected against several earlier invoices gets it once.
const QString kIfmCorrection = QStringLiteral(" (корректировка)");

// Null when there is no invoices table, the index is out of range, the reference does not lead to
// a TTlmTable, or that table is not active. Callers treat null as "skip this list".
TTlmTable *IfmListTable(int AIndex)
{
    TInvoicesTable *invoices = Invoices();
    if (!invoices || AIndex < 0 || AIndex >= invoices->Orders().size())
        return nullptr;
    auto *table = dynamic_cast<TTlmTable *>(invoices->Orders()[AIndex]->RefTo());
    return table && table->Active() ? table : nullptr;
}

// Gives null fields an empty variant, so two unset prices or discounts compare as equal without
// reading a value from a null field.
TVariant IfmValue(TTlmField *AField)
{
    return AField->IsNull() ? TVariant() : AField->AsVariant();
}

} // namespace

// ---- the orders

void TInvoiceOrdersFormTable::Create()
{
    if (TInvoicesTable *invoices = Invoices())
        SetImageIndex(invoices->ImageIndex());
    // The base call comes before the sort setting because FDate has no value until CreateFields
    // has run.
    TTlmTable::Create();
    SetSortFieldsByDefault({FDate});
}

// Builds one hidden reference field for each order list of the invoices table, in the same
// sequence. The position is the contract of the whole model: index i means the same list in
// FInvoices->Orders(), here and in the items table. AddOrder sets just one of these fields in a
// row.
void TInvoiceOrdersFormTable::CreateFields()
{
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sInvoiceFormDate), {}, true);
    if (TInvoicesTable *invoices = Invoices())
        for (TTlmCustomRefField *list : invoices->Orders())
            FOrders << AddRefField(list->FieldName(), list->Caption(), list->RefTo(), {foHidden});
    FOrder = AddStringField(QStringLiteral("Order"), QStringLiteral("Заказ"), {foReadOnly, foWidthLong, foNoStore});
    TTlmFieldDynArray refs;
    for (TTlmRefField *ref : FOrders)
        refs << ref;
    // Recalculated when one of the references changes. The first set reference whose table is
    // available decides the name; if its order cannot be located, the name gets no value and later
    // lists are not tried.
    FOrder->InitCalcByEvent(refs, [this] {
        for (int i = 0; i < FOrders.size(); ++i)
            if (TTlmTable *table = FOrders[i]->IsNull() ? nullptr : IfmListTable(i)) {
                TTableReadLock lock(table);
                if (table->Locate(FOrders[i]->Value()))
                    FOrder->SetValue(table->CurrentDisplayName());
                return;
            }
    });
    SetDisplayNameField(FOrder);
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Стоимость"), {foFooterSummary});
    FPriceReceived = AddCurrencyField(QStringLiteral("PriceReceived"), QStringLiteral("Оплачено"), {foFooterSummary});
    FPriceNeed = AddCurrencyField(QStringLiteral("PriceNeed"), QStringLiteral("К оплате"), {foFooterSummary});
    // Stays unset while both sums are empty; otherwise an empty one counts as zero. A price of
    // 1000 with 400 received gives 600, and a price of 1000 with nothing received gives 1000.
    FPriceNeed->InitCalcByEvent({FPrice, FPriceReceived}, [this] {
        if (FPrice->HasValue() || FPriceReceived->HasValue())
            FPriceNeed->SetValue(MoneyOrZero(FPrice) - MoneyOrZero(FPriceReceived));
    });
}

// Takes the picture from the order's own table, by the same first-set-reference rule as the Order
// field; -1 means no picture.
int TInvoiceOrdersFormTable::CurrentImageIndex()
{
    for (int i = 0; i < FOrders.size(); ++i)
        if (TTlmTable *table = FOrders[i]->IsNull() ? nullptr : IfmListTable(i)) {
            TTableReadLock lock(table);
            return table->Locate(FOrders[i]->Value()) ? table->CurrentImageIndex() : -1;
        }
    return -1;
}

// Refilling the items throws away the present ones, so it is tied to Showing: Load switches that
// off while it puts in the stored orders and items.
void TInvoiceOrdersFormTable::DataChanged()
{
    TTlmTable::DataChanged();
    if (FOwner->Showing())
        FOwner->UpdateItems();
    FOwner->Changed();
}

// ---- the underlying items

void TInvoiceItemsFormTable::CreateGeneralFields()
{
    if (TInvoicesTable *invoices = Invoices())
        for (TTlmCustomRefField *list : invoices->Orders())
            FOrders << AddRefField(list->FieldName(), list->Caption(), list->RefTo(), {foHidden});
    // Links a line to the stored invoice item it came from. Null marks a line that has not been
    // stored yet; Save uses this to choose between editing and appending.
    FExistingItemID =
        AddRefField(QStringLiteral("ExistingItemID"), QString(), InvoiceItemsTable, {foHidden});
    TCustomInvoiceItemsTable::CreateGeneralFields();
}

// While UpdateItems has set a fill order, each posted line is stamped with that order here, so the
// code that fills the lines need not know about the order columns. An index of -1 or an empty
// order turns the stamping off.
void TInvoiceItemsFormTable::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomInvoiceItemsTable::BeforePost(AInsertingIndex, AEditingIndex);
    if (FFillOrdersFieldIndex >= 0 && FFillOrdersFieldIndex < FOrders.size() && !FFillOrder.isEmpty())
        FOrders[FFillOrdersFieldIndex]->SetValue(FFillOrder);
}

// The stored row is not touched yet, only remembered; Save deletes it later. Lines without a link
// leave nothing to delete.
void TInvoiceItemsFormTable::BeforeDelete()
{
    TCustomInvoiceItemsTable::BeforeDelete();
    if (!FExistingItemID->IsNull())
        FOwner->FDeletedExistingItems.append(FExistingItemID->Value());
}

// The counter is above zero while a shown row is writing its values down. Rebuilding the shown
// rows at that moment would delete the very row being posted.
void TInvoiceItemsFormTable::DataChanged()
{
    TCustomInvoiceItemsTable::DataChanged();
    if (FOwner->FItemsToViewLockCount == 0)
        FOwner->UpdateViewItems();
    FOwner->Changed();
}

// ---- the shown items

void TInvoiceViewItemsFormTable::Create()
{
    SetTableDescription(QStringLiteral("Перед печатью счета можно переименовать или удалить позиции, "
                                       "скорректировать цену и количество."));
    TCustomInvoiceItemsTable::Create();
    SetSortFieldsByDefault({Kind(), Sort(), UniteName(), Name()});
}

void TInvoiceViewItemsFormTable::CreateGeneralFields()
{
    TCustomInvoiceItemsTable::CreateGeneralFields();
    // The ids of the items a shown row stands for: one in the plain view, possibly several in the
    // united view. BeforePost and BeforeDelete find their targets through it.
    FItems = AddRefsField(QStringLiteral("Items"), QString(), FOwner->ItemsTable(), {foHidden});
}

// A united row's count cannot be edited, since one number does not say how to share it among
// several items. Rows with one item or none stay editable.
bool TInvoiceViewItemsFormTable::CanEditCell(TTlmField *AField)
{
    return AField != Count() || FItems->Value().size() <= 1;
}

// Copies an edited row to each item it stands for, so renaming a united row of three items renames
// all three. Does nothing while UpdateViewItems is itself posting rows, because those values have
// just come from the items.
void TInvoiceViewItemsFormTable::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomInvoiceItemsTable::BeforePost(AInsertingIndex, AEditingIndex);
    if (FOwner->FViewToItemsLockCount != 0)
        return;
    TInvoiceItemsFormTable *items = FOwner->ItemsTable();
    const TIDs ids = FItems->Value();
    ++FOwner->FItemsToViewLockCount;
    try {
        // Declared inside the try block so that it is released while the counter is still raised,
        // both on success and when an exception unwinds.
        TTableUpdateLock lock(items, false);
        for (const TID &id : ids) {
            if (!items->Locate(id))
                continue;
            items->Edit();
            items->Name()->Copy(Name());
            items->Measure()->Copy(Measure());
            // With several items, copying would give each of them the whole count of the united
            // row.
            if (ids.size() == 1)
                items->Count()->Copy(Count());
            items->Price()->Copy(Price());
            items->DiscountPercent()->Copy(DiscountPercent());
            items->DiscountFixed()->Copy(DiscountFixed());
            items->Post();
        }
    } catch (...) {
        --FOwner->FItemsToViewLockCount;
        throw;
    }
    --FOwner->FItemsToViewLockCount;
}

// Deleting a shown row deletes all the items behind it, and their own BeforeDelete then queues any
// stored rows for Save. Rows removed by a rebuild are let through without touching the items.
void TInvoiceViewItemsFormTable::BeforeDelete()
{
    TCustomInvoiceItemsTable::BeforeDelete();
    if (FOwner->FViewToItemsLockCount != 0)
        return;
    ++FOwner->FItemsToViewLockCount;
    try {
        FOwner->ItemsTable()->DeleteRecords(FItems->Value(), feoNoSetWaitCursor);
    } catch (...) {
        --FOwner->FItemsToViewLockCount;
        throw;
    }
    --FOwner->FItemsToViewLockCount;
}

void TInvoiceViewItemsFormTable::DataChanged()
{
    TCustomInvoiceItemsTable::DataChanged();
    FOwner->Changed();
}

// ---- TInvoiceFormModel

TInvoiceFormModel::TInvoiceFormModel(bool APayerIsPartner)
    : FInvoices(::Invoices()), FPayerIsPartner(APayerIsPartner),
      FOrders(std::make_unique<TInvoiceOrdersFormTable>(this)),
      FItems(std::make_unique<TInvoiceItemsFormTable>(this)),
      FViewItems(std::make_unique<TInvoiceViewItemsFormTable>(this))
{
    // The items table is created before the shown one, whose Items field refers to it.
    FOrders->CreateIndependent({});
    FItems->CreateIndependent({});
    FViewItems->CreateIndependent({});
}

// Cuts the callbacks before the tables go: with OnChanged empty, Showing off and both counters
// raised, a table that reports changes while closing cannot refill a neighbour that is already
// gone. The shown rows go first because they refer to the items.
TInvoiceFormModel::~TInvoiceFormModel()
{
    OnChanged = nullptr;
    FShowing = false;
    ++FItemsToViewLockCount;
    ++FViewToItemsLockCount;
    FViewItems.reset();
    FItems.reset();
    FOrders.reset();
}

void TInvoiceFormModel::Changed()
{
    if (OnChanged)
        OnChanged();
}

// The rows are rebuilt from the items, which already hold the values copied down from edited rows.
void TInvoiceFormModel::SetUnitedView(bool AValue)
{
    if (FUnitedView == AValue)
        return;
    FUnitedView = AValue;
    UpdateViewItems();
}

// Sums the shown rows, not the items behind them; ApplyOrders stores this sum as the invoice's
// price.
TMoney TInvoiceFormModel::Price()
{
    TMoney sum;
    FViewItems->ForEachRead([&] { sum += MoneyOrZero(FViewItems->Summ()); }, feoNoSetWaitCursor);
    return sum;
}

// Returns false and adds no row when the list is unavailable or the order is not found. Date and
// prices are optional: they are copied only if the order's table offers the matching interface,
// otherwise the cells stay empty.
bool TInvoiceFormModel::AddOrder(int AIndex, const TID &AOrder)
{
    TTlmTable *table = IfmListTable(AIndex);
    if (!table)
        return false;
    TTableReadLock lock(table);
    if (!table->Locate(AOrder))
        return false;
    TTableUpdateLock update(FOrders.get(), false);
    FOrders->Append();
    FOrders->Orders()[AIndex]->SetValue(AOrder);
    if (auto *orders = dynamic_cast<IOrdersTable *>(table))
        if (TTlmDateField *date = orders->DateFromField())
            FOrders->Date()->Copy(date);
    if (auto *prices = dynamic_cast<IOrdersWithPricesTable *>(table)) {
        FOrders->Price()->Copy(prices->PriceField());
        FOrders->PriceReceived()->Copy(prices->PriceReceivedField());
    }
    FOrders->Post();
    return true;
}

// Returns the stored items of earlier invoices for one order, as pairs of item and invoice ids.
// The ids are gathered before any caller works with them, so callers may move the stored table's
// current record freely. The invoice being edited is still included here; callers leave it out.
QList<TInvoiceFormModel::TPrevItem> TInvoiceFormModel::PrevItems(int AIndex, const TID &AOrder)
{
    TInvoiceItemsTable *stored = InvoiceItems();
    if (!stored || !stored->Active() || !FInvoices)
        return {};
    TTableReadLock lock(stored);
    const QHash<TID, QList<qint32>> &byOrder = stored->RowsByOrder(AIndex);
    const auto found = byOrder.constFind(AOrder);
    if (found == byOrder.cend())
        return {};
    QList<TPrevItem> items;
    items.reserve(found->size());
    for (const qint32 row : *found) {
        stored->SetCurrentRecordIndex(row);
        items.append({stored->Cur(), stored->InvoiceID()->Value()});
    }
    return items;
}

TMoney TInvoiceFormModel::GetPrevInvoicesPrice(int AIndex, const TID &AOrder)
{
    TMoney sum;
    TInvoiceItemsTable *stored = InvoiceItems();
    const QList<TPrevItem> prev = PrevItems(AIndex, AOrder);
    // Also guards the locks below: PrevItems returns an empty list when either table is missing,
    // so past this point both exist.
    if (prev.isEmpty())
        return sum;
    TTableReadLock lock(FInvoices);
    TTableReadLock items(stored);
    // The edited invoice must not count as an earlier one, or its own sum would be subtracted from
    // itself. Items whose invoice or row can no longer be found are skipped.
    for (const TPrevItem &item : prev)
        if (item.Invoice != FEditedInvoice && FInvoices->Locate(item.Invoice) && stored->Locate(item.Item))
            sum += MoneyOrZero(stored->Summ());
    return sum;
}

// Lists the payer's orders that still have a difference to invoice. With a price of 1000, 400
// received and 600 in earlier invoices the order is left out; with 500 in earlier invoices it is
// listed. An overpaid order differs too, so it is listed as well. An empty payer leaves the list
// empty.
void TInvoiceFormModel::UpdateOrders()
{
    LogInfo(QStringLiteral("InvoiceForm.UpdateOrdersFor ") + FPayer);
    TTableUpdateLock lock(FOrders.get(), false);
    FOrders->DeleteRecords(FOrders->CollectAll(), feoNoSetWaitCursor);
    if (FPayer.isEmpty() || !FInvoices)
        return;
    for (int i = 0; i < FInvoices->Orders().size(); ++i) {
        TTlmTable *table = IfmListTable(i);
        // A null table makes both casts null, so unavailable lists drop out at the same test as
        // those without prices.
        auto *orders = dynamic_cast<IOrdersTable *>(table);
        auto *prices = dynamic_cast<IOrdersWithPricesTable *>(table);
        if (!orders || !prices)
            continue;
        TTlmCustomRefField *who = nullptr;
        if (FPayerIsPartner)
            who = orders->PromoPartnerField();
        else if (auto *clients = dynamic_cast<IOrdersWithClientsTable *>(table))
            who = clients->ClientsField();
        if (!who)
            continue;
        // Matching orders are collected first and added afterwards, since AddOrder relocates the
        // current record of this same table and would disturb the pass over it.
        TIDs candidates;
        {
            TTableReadLock read(table);
            table->ForEachRead(
                [&] {
                    if (who->GetIDs().contains(FPayer))
                        candidates << table->Cur();
                },
                feoNoSetWaitCursor);
        }
        for (const TID &order : candidates) {
            TMoney price, received;
            {
                TTableReadLock read(table);
                if (!table->Locate(order))
                    continue;
                price = MoneyOrZero(prices->PriceField());
                received = MoneyOrZero(prices->PriceReceivedField());
            }
            // Listed unless payments and earlier invoices cover it exactly.
            if (price != received + GetPrevInvoicesPrice(i, order))
                AddOrder(i, order);
        }
    }
}

// Reduces the freshly filled items by what earlier invoices already charged for the order,
// matching lines by order and Key. Take 5 pieces at 100, with earlier invoices for 3 and then 2:
// the first leaves a count of 2, the second equals the remaining 200 and the line is deleted. The
// caller needs read locks on both the invoices and the stored items, as their current records are
// moved here.
void TInvoiceFormModel::ComparePrevInvoiceItems(int AIndex, const TID &AOrder)
{
    TInvoiceItemsTable *stored = InvoiceItems();
    for (const TPrevItem &prev : PrevItems(AIndex, AOrder)) {
        // A successful Locate also leaves the stored table on the item that the rest of the loop
        // reads.
        if (prev.Invoice == FEditedInvoice || !FInvoices->Locate(prev.Invoice) || !stored->Locate(prev.Item))
            continue;
        const QString key = stored->Key()->Value();
        TID found;
        bool stop = false;
        FItems->ForEachRead(
            [&] {
                if (FItems->Orders()[AIndex]->Value() == AOrder && FItems->Key()->Value() == key) {
                    found = FItems->Cur();
                    stop = true;
                }
            },
            feoNoSetWaitCursor, stop);
        const TMoney prevSumm = MoneyOrZero(stored->Summ());
        if (!found.isEmpty()) {
            FItems->Locate(found);
            // Equal sums mean nothing is left to charge, whatever price and count produced them.
            if (MoneyOrZero(FItems->Summ()) == prevSumm) {
                FItems->Delete();
                continue;
            }
            FItems->Edit();
            // With the same price and discount percent the difference can be shown as a smaller
            // count. The result is negative when earlier invoices had more: 2 now against 3 before
            // gives -1.
            if (IfmValue(FItems->Price()) == IfmValue(stored->Price()) &&
                IfmValue(FItems->DiscountPercent()) == IfmValue(stored->DiscountPercent())) {
                const double count = (FItems->Count()->IsNull() ? 0 : FItems->Count()->Value()) -
                                     (stored->Count()->IsNull() ? 0 : stored->Count()->Value());
                FItems->Count()->SetValue(count);
            } else {
                // Price or discount has changed, so no count expresses the difference; the line
                // becomes one piece at the remaining sum. With 1200 now and 1000 before, the price
                // is 200. Both discounts are cleared, or they would reduce that remainder again.
                const TMoney rest = MoneyOrZero(FItems->Summ()) - prevSumm;
                if (!FItems->Name()->Value().endsWith(kIfmCorrection))
                    FItems->Name()->SetValue(FItems->Name()->Value() + kIfmCorrection);
                FItems->Price()->SetValue(rest);
                FItems->Count()->SetValue(1.0);
                FItems->DiscountPercent()->Clear();
                FItems->DiscountFixed()->Clear();
            }
            FItems->Post();
        } else {
            // The order no longer has this line, so it is returned: the earlier values are copied
            // and the price is negated, 300 becoming -300. The price must be set after
            // CopyGeneralValues, which would otherwise overwrite it.
            FItems->Append();
            FItems->Orders()[AIndex]->SetValue(AOrder);
            FItems->CopyGeneralValues(stored);
            FItems->Price()->SetValue(-MoneyOrZero(stored->Price()));
            if (!stored->Kind()->IsNull() && stored->Kind()->Value() == iikPrePayment)
                FItems->Kind()->SetValue(kIfmReturnedPrePayment);
            FItems->Post();
        }
    }
}

// Works in two passes: first each order writes its lines, then the earlier invoices are taken off.
// The old items are deleted, manual changes included, and those linked to stored rows are queued
// for deletion by BeforeDelete, so the next Save replaces them with new rows.
void TInvoiceFormModel::UpdateItems()
{
    if (!FInvoices)
        return;
    TTableUpdateLock lock(FItems.get(), false);
    FItems->DeleteRecords(FItems->CollectAll(), feoNoSetWaitCursor);
    const int lists = int(FInvoices->Orders().size());
    for (int i = 0; i < lists; ++i) {
        TTlmTable *table = IfmListTable(i);
        auto *invoiced = dynamic_cast<IOrdersWithInvoicesTable *>(table);
        if (!invoiced)
            continue;
        TTableReadLock read(table);
        const TIDs rows = FOrders->CollectAll();
        for (const TID &row : rows) {
            FOrders->Locate(row);
            const TID order = FOrders->Orders()[i]->Value();
            // Locating the order matters beyond the check: CurrentFillInvoiceItems works from the
            // table's current record.
            if (order.isEmpty() || !table->Locate(order))
                continue;
            FItems->SetFillOrder(i, order);
            try {
                invoiced->CurrentFillInvoiceItems(FItems.get(), GlobalSettings().PrintInvoiceItemsDetailed);
            } catch (...) {
                // The fill order is reset on failure too; otherwise lines posted later would be
                // stamped with this order.
                FItems->SetFillOrder(-1, {});
                throw;
            }
            FItems->SetFillOrder(-1, {});
        }
    }
    TInvoiceItemsTable *stored = InvoiceItems();
    if (!stored || !stored->Active())
        return;
    TTableReadLock invoices(FInvoices);
    TTableReadLock items(stored);
    const TIDs rows = FOrders->SortIDs(FOrders->CollectAll());
    for (int i = 0; i < lists; ++i)
        for (const TID &row : rows) {
            FOrders->Locate(row);
            const TID order = FOrders->Orders()[i]->Value();
            if (!order.isEmpty())
                ComparePrevInvoiceItems(i, order);
        }
}

// Rebuilds the shown rows from the items in their sorted order. The raised counter keeps the
// deletions and posts made here from being written back to the items, where deleting the old rows
// would delete the items themselves.
void TInvoiceFormModel::UpdateViewItems()
{
    ++FViewToItemsLockCount;
    try {
        TTableUpdateLock lock(FViewItems.get(), false);
        FViewItems->DeleteRecords(FViewItems->CollectAll(), feoNoSetWaitCursor);
        TIDs ids;
        {
            TTableReadLock read(FItems.get());
            ids = FItems->SortIDs(FItems->CollectAll());
        }
        for (const TID &id : ids) {
            FItems->Locate(id);
            if (FUnitedView)
                FViewItems->AddRecordUnited(FItems.get());
            else
                FViewItems->AddRecord(FItems.get());
            FViewItems->Edit();
            // Relies on AddRecord and AddRecordUnited leaving the receiving row current. When
            // items A and B fall into one row, its list grows from {A} to {A, B}.
            FViewItems->Items()->SetValue(FViewItems->Items()->Value() + TIDs{id});
            FViewItems->Post();
        }
    } catch (...) {
        --FViewToItemsLockCount;
        throw;
    }
    --FViewToItemsLockCount;
}

// Splits each count evenly without rounding: 3 divided by 2 gives 1.5. A divisor below 2 changes
// nothing, which also rules out division by zero; lines without a count are left alone.
void TInvoiceFormModel::DivideCounts(int ABy)
{
    if (ABy < 2)
        return;
    TTableUpdateLock lock(FItems.get(), false);
    FItems->ForEach(
        [&] {
            if (FItems->Count()->IsNull())
                return;
            FItems->Edit();
            FItems->Count()->SetValue(FItems->Count()->Value() / ABy);
            FItems->Post();
        },
        feoNoSetWaitCursor);
}

// Divides the raw money value and rounds to the nearest unit, halves away from zero: raw 1000 by 3
// gives 333, raw 5 by 2 gives 3. Each line is rounded on its own.
void TInvoiceFormModel::DividePrices(int ABy)
{
    if (ABy < 2)
        return;
    TTableUpdateLock lock(FItems.get(), false);
    FItems->ForEach(
        [&] {
            if (FItems->Price()->IsNull())
                return;
            FItems->Edit();
            FItems->Price()->SetValue(
                TMoney::FromRaw(std::llround(double(FItems->Price()->Value().Raw()) / ABy)));
            FItems->Post();
        },
        feoNoSetWaitCursor);
}

// Adds a single line with a count of 1, so the given price is also its sum before any discount. An
// index outside the order lists, such as -1, leaves the line without an order.
void TInvoiceFormModel::AddCustomItem(int AKind, const QString &AText, TMoney APrice, int AIndex,
                                      const TID &AOrder)
{
    TTableUpdateLock lock(FItems.get(), false);
    FItems->Append();
    if (AIndex >= 0 && AIndex < FItems->Orders().size())
        FItems->Orders()[AIndex]->SetValue(AOrder);
    FItems->Kind()->SetValue(AKind);
    FItems->Name()->SetValue(AText);
    FItems->Count()->SetValue(1.0);
    FItems->Price()->SetValue(APrice);
    FItems->Post();
}

void TInvoiceFormModel::Load(const TID &AInvoice)
{
    FEditedInvoice = AInvoice;
    const bool showing = FShowing;
    // Keeps the change of orders from refilling the items, which would replace the stored lines
    // with newly calculated ones. The inner block ends before the flag is restored, so its locks
    // are released while it is still off.
    FShowing = false;
    {
        TTableUpdateLock lock(FOrders.get(), false);
        FOrders->DeleteRecords(FOrders->CollectAll(), feoNoSetWaitCursor);
        QList<TIDs> lists;
        TMoney price;
        {
            TTableReadLock read(FInvoices);
            if (!FInvoices->Locate(AInvoice)) {
                FShowing = showing;
                return;
            }
            // The lists and sums are copied out under the read lock, so adding the orders
            // afterwards does not depend on the invoice staying current.
            for (TTlmCustomRefField *list : FInvoices->Orders())
                lists << list->GetIDs();
            FPriceReceived = MoneyOrZero(FInvoices->PriceReceived());
            price = MoneyOrZero(FInvoices->Price());
        }
        for (int i = 0; i < lists.size(); ++i)
            for (const TID &order : lists[i])
                AddOrder(i, order);
        TTableUpdateLock items(FItems.get(), false);
        FItems->DeleteRecords(FItems->CollectAll(), feoNoSetWaitCursor);
        // Must come after the deletion above: deleting linked lines queues their stored rows, and
        // the next Save would then remove items that should stay.
        FDeletedExistingItems.clear();
        TInvoiceItemsTable *stored = InvoiceItems();
        const TIDs ids = stored ? stored->ItemsOfInvoice(AInvoice) : TIDs();
        bool stop = false;
        if (stored)
            stored->ForEachRead(
                ids,
                [&] {
                    FItems->Append();
                    FItems->ExistingItemID()->SetValue(stored->Cur());
                    for (int i = 0; i < FItems->Orders().size() && i < stored->Orders().size(); ++i)
                        FItems->Orders()[i]->Copy(stored->Orders()[i]);
                    FItems->CopyGeneralValues(stored);
                    FItems->Post();
                },
                stop, feoNoSetWaitCursor);
        // An invoice with a price but no stored items gets one general line, so a price of 1500
        // shows as one piece at 1500 and the dialog's total still agrees with the invoice.
        if (ids.isEmpty() && price != TMoney()) {
            FItems->Append();
            FItems->Name()->SetValue(QStringLiteral("(товары, работы, услуги)"));
            FItems->Count()->SetValue(1.0);
            FItems->Price()->SetValue(price);
            FItems->Post();
        }
    }
    FShowing = showing;
}

// Writes the order lists and the price into the current record of the invoices table. It neither
// locates, edits nor posts that record, so the caller must have it ready for editing and post it
// afterwards.
void TInvoiceFormModel::ApplyOrders()
{
    QList<TIDs> lists(FInvoices->Orders().size());
    {
        TTableReadLock read(FOrders.get());
        const TIDs rows = FOrders->CollectAll();
        for (const TID &row : rows) {
            FOrders->Locate(row);
            for (int i = 0; i < lists.size(); ++i)
                if (!FOrders->Orders()[i]->IsNull())
                    lists[i] << FOrders->Orders()[i]->Value();
        }
    }
    for (int i = 0; i < lists.size(); ++i)
        if (auto *refs = dynamic_cast<TTlmRefsField *>(FInvoices->Orders()[i]))
            refs->SetValue(lists[i]);
    FInvoices->Price()->SetValue(Price());
}

// Writes the items to the stored table under the given invoice, deleted ones first. Does nothing
// when there is no stored table.
void TInvoiceFormModel::Save(const TID &AInvoice)
{
    TInvoiceItemsTable *stored = InvoiceItems();
    if (!stored)
        return;
    TTableUpdateLock lock(stored, false);
    stored->LockLogging();
    // Switches logging back on when the function is left, also by an exception.
    struct Unlock {
        TInvoiceItemsTable *Table;
        ~Unlock() { Table->UnlockLogging(); }
    } unlock{stored};
    // The dialog's own tables change only once the save is committed: a
    // failed save leaves them as they were, and the next one writes them
    // whole again.
    FSavedNewItems.clear();
    stored->DeleteRecords(FDeletedExistingItems, feoNoSetWaitCursor);
    const TIDs ids = FItems->SortIDs(FItems->CollectAll());
    for (const TID &id : ids) {
        FItems->Locate(id);
        const TID existing = FItems->ExistingItemID()->Value();
        // A linked row that can no longer be found is appended again instead of being lost.
        if (!existing.isEmpty() && stored->Locate(existing)) {
            stored->Edit();
        } else {
            stored->Append();
            stored->InvoiceID()->SetValue(AInvoice);
        }
        for (int i = 0; i < FItems->Orders().size() && i < stored->Orders().size(); ++i)
            stored->Orders()[i]->Copy(FItems->Orders()[i]);
        stored->CopyGeneralValues(FItems.get());
        stored->Post();
        // Remembers rows that received a new stored id, including those whose old link had gone
        // stale. Committed turns these pairs into links.
        if (existing.isEmpty() || existing != stored->Cur())
            FSavedNewItems.append({id, stored->Cur()});
    }
}

// Call after a successful commit. It forgets the deletions already carried out and links each
// newly stored line to its row; without those links the next Save would append the same lines a
// second time.
void TInvoiceFormModel::Committed()
{
    FDeletedExistingItems.clear();
    TTableUpdateLock lock(FItems.get(), false);
    ++FItemsToViewLockCount;
    try {
        for (const auto &[item, stored] : std::as_const(FSavedNewItems)) {
            // A line deleted since the save has nothing left to link.
            if (!FItems->Locate(item))
                continue;
            FItems->Edit();
            FItems->ExistingItemID()->SetValue(stored);
            FItems->Post();
        }
    } catch (...) {
        --FItemsToViewLockCount;
        FSavedNewItems.clear();
        throw;
    }
    --FItemsToViewLockCount;
    FSavedNewItems.clear();
}
