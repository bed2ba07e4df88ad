/*
 * Fills an in-memory list of money movements from the stored money tables and from transactions
 * handed over directly. CreateFields builds the columns first, borrowing captions from the cashbox
 * table when there is one. ShowValues then clears the list, asks the shared index for the record
 * numbers matching the given sources and copies each record through AppendFrom, while AddPayment
 * adds a single row from a transaction. The index is built per table and field and reused by later
 * calls until the table's version or record count changes. Record numbers are only good while the
 * source table stays unchanged, so lookup and copying happen under one read lock.
 */
#include "forms/money/unPaymentsFormTable.h"

#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unMultiCurrencyTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"

#include <algorithm>

namespace
{

constexpr int kPftModulePartners = 32;

// The caption a money table shows for a field: a lookup's shown name.
QString PftCaption(TTlmField *AField, const QString &ADefault)
{
    // The order of the tests matters: a field inside a lookup holds the reference, so the caption
    // comes from the lookup's name field instead. Only a field outside both lookup kinds shows its
    // own caption, and the default is used only when there is no field at all.
    if (!AField)
        return ADefault;
    if (auto *lookup = dynamic_cast<TTlmLookupField *>(AField->Owner()))
        return lookup->Name()->Caption();
    if (auto *lookup = dynamic_cast<TTlmLookupArrField *>(AField->Owner()))
        return lookup->Names()->Caption();
    return AField->Caption();
}

QString PftCaption(TTlmLookupField *ALookup, const QString &ADefault)
{
    return ALookup ? ALookup->Name()->Caption() : ADefault;
}

} // namespace

// ---------------------------------------------------------------- the index

TCashboxSourceIndex &CashboxSourceIndex()
{
    // Created on the first call and kept until the program ends, so lists opened one after another
    // share the rows already indexed.
    static TCashboxSourceIndex index;
    return index;
}

// Looks the identifiers up in a hash from reference to record numbers, rebuilding that hash first
// if the table has moved on. A null table or field, or an empty identifier list, gives no rows and
// builds nothing.
QList<qint32> TCashboxSourceIndex::Rows(TTlmTable *ATable, TTlmCustomRefField *AField,
                                        const TIDs &AIDs)
{
    QList<qint32> rows;
    if (!ATable || !AField || AIDs.isEmpty())
        return rows;
    const qint32 count = ATable->RecordCount();
    auto found = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry &AEntry) {
        return AEntry.Table == ATable && AEntry.Field == AField;
    });
    if (found == FEntries.end()) {
        // A record count is never -1, so a new entry fails the comparison below and gets its first
        // build. The iterator is taken again because push_back may move the vector's storage.
        FEntries.push_back(TEntry{ATable, AField, -1, -1, {}});
        found = FEntries.end() - 1;
    }
    // Either difference discards the whole hash; it is not patched row by row. An unchanged table
    // skips the pass, and the call costs only the hash lookups and the sort.
    if (found->Version != ATable->TableVersion() || found->Count != count) {
        found->Rows.clear();
        AField->PrepareWholePass();
        for (qint32 row = 0; row < count; ++row) {
            const QString text = AField->TextAt(row);
            // Records without a reference stay out of the index.
            if (text.isEmpty())
                continue;
            // A list of references ("a,b") counts under each of its records.
            if (text.contains(u',')) {
                for (const TID &id : CommaTextToIDs(text))
                    found->Rows[id].append(row);
            } else {
                found->Rows[text].append(row);
            }
        }
        // Stored only after the full pass: if reading a field raises halfway, the old marks remain
        // and the next call builds again.
        found->Version = ATable->TableVersion();
        found->Count = count;
        ++FBuildCount;
    }
    // constFind leaves the hash untouched for an unknown identifier, where operator[] would add an
    // empty entry for it.
    for (const TID &id : AIDs)
        if (auto it = found->Rows.constFind(id); it != found->Rows.constEnd())
            rows += *it;
    // A record holding "a,b" is filed under both, so asking for a and b collects row 7 twice, say
    // 7, 9, 7. Sorting gives 7, 7, 9, which restores table order and puts equal numbers side by
    // side, as unique needs; the result is 7, 9.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// ---------------------------------------------------------------- the table

TPaymentsFormTable::TPaymentsFormTable(TPaymentsFormTableKind AKind) : FKind(AKind)
{
    SetTableDescription(QStringLiteral("История произведенных оплат."));
    // This image is also what CurrentImageIndex falls back on for rows without a picture of their
    // own.
    if (CashboxTable)
        SetImageIndex(CashboxTable->ImageIndex());
}

void TPaymentsFormTable::CreateFields()
{
    // May be null, when there is no cashbox table or it is of another class. Each caption below
    // therefore has a fixed default.
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    TTlmDateTimeFields *created = cashbox ? cashbox->CreateDateTime() : nullptr;
    FDateTime = AddDateTimeFields(QString(),
                                  created ? created->Date()->Caption() : QStringLiteral("Дата"),
                                  created ? created->Time()->Caption() : QStringLiteral("Время"),
                                  {}, {}, {foTimeFieldUseSeconds});
    // The employee and partner columns are hidden; they hold the references, and the visible
    // "User" column below is put together from their names.
    const TLookupOrRef employee =
        AddLookupOrRef(this, QStringLiteral("UserEmployee"),
                       PftCaption(cashbox ? cashbox->OwnerEmployee() : nullptr,
                                  QStringLiteral("Сотрудник")),
                       {foHidden}, PersonsTable);
    FUserEmployeeID = employee.ID;
    const TLookupOrRef partner =
        AddLookupOrRef(this, QStringLiteral("UserPartner"),
                       PftCaption(cashbox ? cashbox->OwnerPartner() : nullptr,
                                  QStringLiteral("Партнер")),
                       {foHidden}, PartnersTable);
    FUserPartnerID = partner.ID;
    if (partner.Lookup)
        partner.Lookup->NeedModule(kPftModulePartners);
    TTlmFieldDynArray names;
    if (employee.Lookup)
        names.append(employee.Lookup->Name());
    if (partner.Lookup)
        names.append(partner.Lookup->Name());
    // AddLookupOrRef may return a plain reference without a lookup. With neither lookup there are
    // no names to join, and the "User" column is not created.
    if (!names.isEmpty())
        AddAggregateStringField(QStringLiteral("User"),
                                cashbox && cashbox->OwnerName() ? cashbox->OwnerName()->Caption()
                                                                : QStringLiteral("Пользователь"),
                                {foReadOnly}, names, nullptr);
    // Exactly one of FClient and FSource is created here; the other stays null, so code filling
    // rows must test them before use.
    if (FKind == pftHistory) {
        const TLookupOrRef client = AddLookupOrRef(
            this, QStringLiteral("Client"),
            PftCaption(cashbox ? cashbox->Client() : nullptr, QStringLiteral("Клиент")), {},
            ClientsTable);
        FClient = client.ID;
        // The module condition goes on the lookup when there is one, otherwise on the bare
        // reference field. The currency column below does the same.
        if (client.Lookup)
            client.Lookup->NeedModule(ModuleClientBalance);
        else
            FClient->NeedModule(ModuleClientBalance);
    } else {
        FSource = AddStringField(QStringLiteral("Source"),
                                 cashbox ? cashbox->Source()->Caption() : QStringLiteral("Source"));
    }
    FMoney = AddCurrencyField(QStringLiteral("Money"),
                              cashbox ? cashbox->Money()->Caption() : QStringLiteral("Сумма"),
                              {foRequired, foFooterSummary, foPositiveNegativeColoring});
    FMoneyCustomCurr = AddCurrencyField(
        QStringLiteral("MoneyCustomCurr"),
        cashbox ? cashbox->MoneyCustomCurr()->Caption() : QStringLiteral("Сумма в валюте"));
    FMoneyCustomCurr->NeedModule(ModuleMultiCurrency);
    const TLookupOrRef currency = AddLookupOrRef(
        this, QStringLiteral("CurrencyType"),
        PftCaption(cashbox ? cashbox->CurrencyType() : nullptr, QStringLiteral("Валюта")),
        {foHidden}, MultiCurrencyTypesTable);
    FCurrencyType = currency.ID;
    if (currency.Lookup)
        currency.Lookup->NeedModule(ModuleMultiCurrency);
    else
        FCurrencyType->NeedModule(ModuleMultiCurrency);
    FCashMode = AddEnumField(QStringLiteral("CashMode"),
                             cashbox ? cashbox->CashMode()->Caption() : QStringLiteral("Оплата"),
                             {foHideByDefault, foRequired});
    // Modes are taken from the cashbox field so both tables offer the same values; without it the
    // standard set is filled in.
    if (cashbox)
        FCashMode->Enum().Assign(cashbox->CashMode()->Enum());
    else
        TCashboxTable::FillCashModeEnum(FCashMode->Enum());
    FOperation = AddLookupOrRef(this, QStringLiteral("Operation"),
                                PftCaption(cashbox ? cashbox->Operation() : nullptr,
                                           QStringLiteral("Операция")),
                                {}, CashboxOperationsTable)
                     .ID;
    FSubtypes = AddLookupArrOrRefs(this, QStringLiteral("Subtypes"),
                                   PftCaption(cashbox ? cashbox->Subtypes() : nullptr,
                                              QStringLiteral("Подвиды операции")),
                                   {}, CashboxSubtypesTable)
                    .IDs;
    AddNotesField();
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

TTlmTableColoring TPaymentsFormTable::CurrentColoring(TTlmField *AField)
{
    // The whole row is coloured, whichever field is asked for. The null test comes first, so a row
    // without an amount gets the inherited colouring.
    if (!FMoney->IsNull() && FMoney->Value() < TMoney())
        return tclBack;
    return TTlmTable::CurrentColoring(AField);
}

int TPaymentsFormTable::CurrentImageIndex()
{
    // A missing mode counts as cash, as in AppendFrom.
    const int mode = FCashMode->IsNull() ? cmCash : FCashMode->Value();
    // Totals give a special picture to card and bank transfer only. History tries one for each
    // mode except cash, and a negative answer from CashModeRecordImage means the table's own
    // image.
    if (FKind == pftTotals && mode != cmCard && mode != cmBankTransfer)
        return ImageIndex();
    if (mode == cmCash)
        return ImageIndex();
    const int image = CashModeRecordImage(mode);
    return image >= 0 ? image : ImageIndex();
}

void TPaymentsFormTable::AppendFrom(TCustomCashboxTable *ATable, qint32 ARow)
{
    // The field accessors below read the source table's current record, so it must be moved to
    // ARow before any value is copied. This changes the source table's position.
    ATable->SetCurrentRecordIndex(ARow);
    Append();
    FDateTime->SetValue(ATable->CurrentDateTime());
    if (ATable->OwnerEmployee())
        FUserEmployeeID->SetValue(ATable->OwnerEmployee()->ID()->Value());
    if (ATable->OwnerPartner())
        FUserPartnerID->SetValue(ATable->OwnerPartner()->ID()->Value());
    // Client is a member of TCashboxTable, hence the cast; for another money table the client
    // stays unset.
    if (FClient)
        if (auto *cashbox = dynamic_cast<TCashboxTable *>(ATable); cashbox && cashbox->Client())
            FClient->SetValue(cashbox->Client()->Value());
    if (FSource)
        FSource->SetValue(ATable->Source()->Value());
    // A null amount is left unset, so it stays null in the copy and does not turn into a number.
    if (!ATable->Money()->IsNull())
        FMoney->SetValue(ATable->Money()->Value());
    if (!ATable->MoneyCustomCurr()->IsNull())
        FMoneyCustomCurr->SetValue(ATable->MoneyCustomCurr()->Value());
    FCurrencyType->SetValue(ATable->CurrencyType()->Value());
    FCashMode->SetValue(ATable->CashMode()->IsNull() ? cmCash : ATable->CashMode()->Value());
    FOperation->SetValue(ATable->Operation()->Value());
    FSubtypes->SetValue(ATable->Subtypes()->Value());
    Notes()->SetValue(ATable->Notes()->Value());
    Post();
}

void TPaymentsFormTable::ShowValues(const QList<TTlmCustomRefField *> &ASourceFields,
                                    const TIDs &ASources)
{
    TWaitCursor wait;
    TTableUpdateLock lock(this, false);
    Clear();
    // Fields are handled one after another, each with its own table and lock. A field whose table
    // is not a money table raises an exception, and the rows copied before it remain in the list.
    for (TTlmCustomRefField *field : ASourceFields) {
        auto *table = dynamic_cast<TCustomCashboxTable *>(
            static_cast<TTlmTable *>(field->GetOwnerTable()));
        if (!table)
            throw Exception(QStringLiteral("Invalid class typecast"));
        // Taken before the index is asked and held until the last row is copied, since a change in
        // between could make the record numbers point at other records.
        TTableReadLock read(table);
        for (qint32 row : CashboxSourceIndex().Rows(table, field, ASources))
            AppendFrom(table, row);
    }
}

// Does not clear the list, so it belongs after ShowValues, which would drop the added row. Unlike
// AppendFrom it copies the amounts and the mode as they stand, and it leaves the source column
// unset.
void TPaymentsFormTable::AddPayment(const TMoneyTransaction &ATransaction)
{
    TTableUpdateLock lock(this, false);
    Append();
    FDateTime->SetValue(ATransaction.DateTime);
    FUserEmployeeID->SetValue(ATransaction.UserEmployee);
    FUserPartnerID->SetValue(ATransaction.UserPartner);
    if (FClient)
        FClient->SetValue(ATransaction.BalanceClient);
    FMoney->SetValue(ATransaction.Money);
    FMoneyCustomCurr->SetValue(ATransaction.MoneyCustomCurr);
    FCurrencyType->SetValue(ATransaction.CurrencyType);
    FCashMode->SetValue(ATransaction.CashMode);
    FOperation->SetValue(ATransaction.Operation);
    FSubtypes->SetValue(ATransaction.Subtypes);
    Notes()->SetValue(ATransaction.Notes);
    Post();
}
