/*
 * Lets one table show totals over another: it finds the source fields by name or macro, adds up
 * values that may be null and remembers which state of the source was last summed. A caller asks
 * Stale before a pass and calls Done after it, both with the same table. Field pointers found here
 * can be null, so a reader has to test each one before use.
 */
#include "model/persons/unOrderFigures.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"

void TNullableSum::Add(const TVariant &AValue)
{
    // Nulls alone leave the sum null instead of turning it into 0.
    if (AValue.IsNull())
        return;
    // A throw from NullableAdd skips the assignment, so the earlier total survives: 5, a value
    // that throws, then 3 gives 8.
    try {
        Value = NullableAdd(Value, AValue);
    } catch (const Exception &) {
        // Not a number: skipped.
    }
}

bool TSourcePass::Stale(TTlmTable *ATable) const
{
    // The pointer is compared first, so after Drop any non-null table is stale, whatever its
    // version and record count.
    return ATable != FTable || ATable->TableVersion() != FVersion ||
           ATable->RecordCount() != FRecordCount;
}

void TSourcePass::Done(TTlmTable *ATable)
{
    FTable = ATable;
    FVersion = ATable->TableVersion();
    FRecordCount = ATable->RecordCount();
}

TOrderFigureFields::TOrderFigureFields(TTlmTable *AOrders)
{
    if (!AOrders)
        return;
    // An inactive field counts as missing. The casts below pass that null on, and also give null
    // for a field of another type.
    const auto field = [AOrders](const char *AName) {
        TTlmField *f = AOrders->FieldByName(QString::fromLatin1(AName));
        return f && f->Active() ? f : nullptr;
    };
    Clients = dynamic_cast<TTlmRefsField *>(field("Clients"));
    State = dynamic_cast<TTlmEnumField *>(field("State"));
    Price = dynamic_cast<TTlmCurrencyField *>(field("Price"));
    PriceReceived = dynamic_cast<TTlmCurrencyField *>(field("PriceReceived"));
    DateFrom = dynamic_cast<TTlmDateField *>(field("DateFrom"));
    DateTo = dynamic_cast<TTlmDateField *>(field("DateTo"));
    StayDateFrom = dynamic_cast<TTlmDateField *>(field("BindDateFrom"));
    StayDateTo = dynamic_cast<TTlmDateField *>(field("BindDateTo"));
    Days = dynamic_cast<TTlmIntegerField *>(field("Days"));
    if (AOrders->CreateDateTime())
        SaleDate = AOrders->CreateDateTime()->Date();
    if (AOrders->OwnerEmployee())
        SaleEmployee = AOrders->OwnerEmployee()->ID();
    IsFirstPart = dynamic_cast<TTlmBooleanField *>(field("IsFirstPart"));
    FilialByItem = dynamic_cast<TTlmRefField *>(field("FilialByItemID"));
}

TTlmField *FieldByMacro(TTlmTable *ATable, const QString &AMacro)
{
    if (!ATable)
        return nullptr;
    for (int i = 0; i < ATable->FieldCount(); ++i) {
        TTlmField *field = ATable->Fields(i);
        if (field->Active() && field->Macro() == AMacro)
            return field;
    }
    return nullptr;
}

bool AnyRecordTrue(TTlmTable *ATable, const QString &AFieldName)
{
    if (!ATable || !ATable->Active())
        return false;
    auto *field = dynamic_cast<TTlmBooleanField *>(ATable->FieldByName(AFieldName));
    if (!field || !field->Active())
        return false;
    TTableReadLock lock(ATable);
    bool found = false;
    bool stop = false;
    ATable->ForEachRead(
        [&] {
            if (field->Value()) {
                found = true;
                stop = true;
            }
        },
        {}, stop);
    return found;
}
