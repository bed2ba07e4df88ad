/*
 * Resolves macro names in a record's formula text to fields of a links table and keeps the parsed
 * formula beside each record. GetFormulaObject makes the formula on first need, and ValueStored
 * drops it when the text changes. While links are resolved, GetLinkByName notes each field it
 * hands out, and GetLinkValue later uses that note to tell field links from those of the base
 * class.
 */
#include "engine/fields/unTlmFormulaField.h"

#include "engine/storage/unColumns.h"

// ---------------------------------------------------------------- formula

namespace
{

// Also takes nullptr, for a formula without a field. It works from the argument because the base
// class needs the database before FOwner is set.
IFormulaDataBase *FormulaDataBaseOf(TTlmFormulaField *AField)
{
    TTlmFieldHostTable *table = AField ? AField->Table() : nullptr;
    return table ? table->FieldsDataBase() : nullptr;
}

} // namespace

TTlmTableFormula::TTlmTableFormula(TTlmFormulaField *AOwner)
    : TTlmCustomFormula(FormulaDataBaseOf(AOwner)), FOwner(AOwner)
{
}

void TTlmTableFormula::SetLinksTable(TTlmFieldHostTable *ATable)
{
    if (ATable == FLinksTable)
        return;
    FLinksTable = ATable;
    UpdateLinks();
}

void TTlmTableFormula::GetLinkNames(QStringList &AList)
{
    TTlmCustomFormula::GetLinkNames(AList);
    if (!FLinksTable)
        return;
    const QChar separator(1);
    for (int i = 0; i < FLinksTable->FieldCount(); ++i) {
        TTlmField *field = FLinksTable->Fields(i);
        // A field without a macro could not be named in a formula, so it is not offered.
        if (!field->Active() || field->Macro().isEmpty() ||
            field->Options().Intersects({foHidden, foLowLevel}))
            continue;
        QString caption = field->Caption() + QLatin1Char('.');
        if (!field->Description().isEmpty())
            caption += QLatin1Char(' ') + field->Description();
        AList.append(field->Macro() + separator + caption + separator +
                     field->MacroDescriptionsPath());
    }
}

const void *TTlmTableFormula::GetLinkByName(const QString &ALinkName)
{
    if (FLinksTable) {
        TTlmField *field = FLinksTable->FieldByMacro(ALinkName);
        // A field that fails a check is not an error: the name goes on to the base class and may
        // still match a general macro. A hidden field is missing from GetLinkNames but resolves
        // here.
        if (field && field != FOwner && field->Active() && field->UserHasReadAccess()) {
            FFieldLinks.insert(field);
            return field;
        }
    }
    return TTlmCustomFormula::GetLinkByName(ALinkName);
}

void TTlmTableFormula::GetLinkValue(const void *ALink, TVariant &AValue)
{
    if (!FFieldLinks.contains(ALink)) {
        TTlmCustomFormula::GetLinkValue(ALink, AValue);
        return;
    }
    // The cast holds because FFieldLinks only gets pointers that were TTlmField pointers when
    // inserted.
    auto *field = static_cast<TTlmField *>(const_cast<void *>(ALink));
    TTlmFieldHostTable *table = field->Table();
    table->BeginRead();
    try {
        AValue = field->AsFormulaValue();
    } catch (...) {
        // The read lock must be given back on a failed read too, or BeginRead and EndRead would no
        // longer pair up.
        table->EndRead();
        throw;
    }
    table->EndRead();
}

// ---------------------------------------------------------------- field

TTlmFormulaField::TTlmFormulaField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                                   const QString &ACaption, const TTlmFieldOptions &AOptions,
                                   TTlmFieldHostTable *ALinksTable)
    : TTlmCustomStringField(AOwner, AFieldName, ACaption, AOptions), FLinksTable(ALinksTable),
      FFormulaClass([](TTlmFormulaField *AField) { return new TTlmTableFormula(AField); }),
      FFormulaObjects(FTable->DataTable()->AddObjectColumn<TTlmTableFormula>())
{
    FFormulaObjects->SetOwnsObjects(true);
}

TTlmFormulaField::~TTlmFormulaField()
{
    delete FFormulaObjects;
}

TTlmTableFormula *TTlmFormulaField::GetFormulaObject(TTlmFieldHostTable *ALinksTable)
{
    const QString text = GetStringValue();
    const qint32 index = ValueIndex();
    TTlmTableFormula *formula = index >= 0 ? FFormulaObjects->Values(index) : nullptr;
    if (!formula) {
        formula = FFormulaClass(this);
        // The links table is set before the text, so that the macro names in it can be resolved
        // against that table.
        formula->SetLinksTable(ALinksTable);
        formula->SetFormula(text);
        if (index >= 0)
            FFormulaObjects->SetValues(index, formula);
        else
            // Without a current record nothing keeps it: the caller gets a
            // formula that lives as long as the field.
            FLooseFormula.reset(formula);
        return formula;
    }
    formula->SetLinksTable(ALinksTable);
    return formula;
}

// Only drops the old formula. The next GetFormulaObject finds the slot empty and builds one from
// the new text.
void TTlmFormulaField::ValueStored(qint32 AIndex)
{
    TTlmCustomStringField::ValueStored(AIndex);
    if (TTlmTableFormula *formula = FFormulaObjects->Values(AIndex)) {
        FFormulaObjects->SetValues(AIndex, nullptr);
        delete formula;
    }
}

TTlmFormulaField *AddFormulaField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                                  const QString &ACaption, TTlmFieldHostTable *ALinksTable,
                                  const TTlmFieldOptions &AOptions)
{
    return new TTlmFormulaField(AOwner, AFieldName, ACaption,
                                AOptions + TTlmFieldOptions{foTrimLeft, foTrimRight}, ALinksTable);
}
