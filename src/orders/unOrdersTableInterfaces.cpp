// What the Orders table answers through the order interfaces.
#include "orders/unOrdersTable.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/settings/unTableLinks.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "orders/unCustomJobsTable.h"

// The list gathers the keys met during a run over the orders: for keys 000012, 000012 and 000015
// the answers are false, true, false. Without a key field the list stays as it was.
bool TOrdersTable::CurrentKeyInList(QStringList &AList)
{
    TTlmField *key = KeyField();
    if (!key)
        return false;
    const QString text = key->AsDisplayText();
    if (AList.contains(text))
        return true;
    AList.append(text);
    return false;
}

bool TOrdersTable::CurrentIsCancelled()
{
    return State()->Value() == osCancelled;
}

bool TOrdersTable::CurrentIsTemporaryOrUnprocessed()
{
    const int state = State()->Value();
    return state == osUnprocessed || state == osTemporary;
}

// osUnprocessed counts as open and also answers true in CurrentIsTemporaryOrUnprocessed, so the
// two tests overlap. osRepair and osTemporary are not open.
bool TOrdersTable::CurrentIsOpen()
{
    const int state = State()->Value();
    return state == osReserved || state == osLiving || state == osUnprocessed;
}

bool TOrdersTable::CurrentDateFrom(TDateTime &ADateFrom)
{
    if (FDateFrom->IsNull())
        return false;
    ADateFrom = FDateFrom->Value();
    return true;
}

bool TOrdersTable::CurrentDateTo(TDateTime &ADateTo, TDateTime &AOccupiedTo)
{
    // On false neither output is written, so the caller must not read them.
    if (FDateTo->IsNull())
        return false;
    ADateTo = FDateTo->Value();
    AOccupiedTo = ADateTo;
    const int state = State()->Value();
    // Of the states, only osCancelled and osDeparted stop the prolongation, a wider rule than
    // CurrentIsOpen. A part with a following part ends at its own date, because the next part
    // covers the time after it.
    if (FAutoProlong->Active() && FAutoProlong->Value() && state != osCancelled &&
        state != osDeparted && FBindToOrderID->IsNull())
        AOccupiedTo = AutoProlongedFinish(ADateTo, AutoProlongFinishBuffer());
    return true;
}

TTlmField *TOrdersTable::KeyField()
{
    return Key();
}

TTlmCustomRefField *TOrdersTable::PromoPartnerField()
{
    // Stored as "PartnerID".
    return FPromoPartnerID;
}

TTlmDateField *TOrdersTable::CreateDateField()
{
    // Null when the table has no creation date-time field.
    return CreateDateTime() ? CreateDateTime()->Date() : nullptr;
}

TTlmCustomRefField *TOrdersTable::ClientsField()
{
    return FClients;
}

TTlmCurrencyField *TOrdersTable::PriceField()
{
    return Price();
}

TTlmCurrencyField *TOrdersTable::PriceReceivedField()
{
    return PriceReceived();
}

void TOrdersTable::CurrentFillInvoiceItems(TCustomInvoiceItemsTable *AItems, bool AOption)
{
    // The cast gives null both without a link and for a linked table of another type. In either
    // case, or when the table is inactive, no lines are added.
    auto *services =
        dynamic_cast<TCustomServiceJobsTable *>(LinkedTable(this, QStringLiteral("OrderServices")));
    if (services && services->Active())
        services->FillInvoiceItems(services->Order(), Cur(), AItems);
}

void TOrdersTable::CurrentGetInvoicesParams(TOrdersWithInvoicesParams &AParams)
{
    AParams.Period = CurrentPeriod();
    AParams.UseTimeFrom = AParams.UseTimeTo = FTimeFrom->ActiveByModules();
    AParams.LivingSumm = MoneyOrZero(FPriceLiving);
    AParams.TotalSumm = MoneyOrZero(PriceField());
}
