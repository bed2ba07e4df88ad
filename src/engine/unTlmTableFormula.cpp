/*
 * Resolves a formula's names to fields of another table and reads their values from it.
 * GetLinkByName hands out field pointers and remembers them in FFieldLinks; GetLinkValue looks
 * there to tell them from inherited links. Both fall back on TTlmCustomFormula.
 */
#include "unTlmTableFormula.h"

#include "engine/unTlmField.h"
#include "engine/unTlmFieldHost.h"

namespace
{

// Works from the arguments alone, since it runs before the base class is constructed. The owner's
// table is asked first.
IFormulaDataBase *FormulaDataBase(TTlmField *AOwner, TTlmFieldHostTable *ALinksTable)
{
    if (AOwner && AOwner->Table())
        if (ITlmFieldsDataBase *db = AOwner->Table()->FieldsDataBase())
            return db;
    return ALinksTable ? ALinksTable->FieldsDataBase() : nullptr;
}

} // namespace

TTlmTableFormula::TTlmTableFormula(TTlmField *AOwner, TTlmFieldHostTable *ALinksTable)
    : TTlmCustomFormula(FormulaDataBase(AOwner, ALinksTable)), FOwner(AOwner),
      FLinksTable(ALinksTable)
{
}

void TTlmTableFormula::SetLinksTable(TTlmFieldHostTable *ALinksTable)
{
    if (ALinksTable == FLinksTable)
        return;
    FLinksTable = ALinksTable;
    // The remembered fields belong to the old table and must go before the links are resolved
    // again.
    FFieldLinks.clear();
    UpdateLinks();
}

void TTlmTableFormula::GetLinkNames(QStringList &AList)
{
    TTlmCustomFormula::GetLinkNames(AList);
    if (!FLinksTable)
        return;
    for (int i = 0; i < FLinksTable->FieldCount(); ++i) {
        TTlmField *field = FLinksTable->Fields(i);
        if (!field->Active() || field->Options().Contains(foHidden) ||
            field->Options().Contains(foLowLevel) || field->Macro().isEmpty())
            continue;
        QString text = field->Caption() + u'.';
        if (!field->Description().isEmpty())
            text += u' ' + field->Description();
        AList.append(field->Macro() + QChar(1) + text + QChar(1) + field->MacroDescriptionsPath());
    }
}

const void *TTlmTableFormula::GetLinkByName(const QString &ALinkName)
{
    if (FLinksTable) {
        TTlmField *field = FLinksTable->FieldByMacro(ALinkName);
        if (field && field != FOwner && field->Active() && field->UserHasReadAccess()) {
            FFieldLinks.insert(field);
            return field;
        }
    }
    return TTlmCustomFormula::GetLinkByName(ALinkName);
}

void TTlmTableFormula::GetLinkValue(const void *ALink, TVariant &AValue)
{
    // Only a pointer found in FFieldLinks may be cast back to a field; others belong to the
    // inherited class.
    if (!FFieldLinks.contains(ALink)) {
        TTlmCustomFormula::GetLinkValue(ALink, AValue);
        return;
    }
    auto *field = static_cast<TTlmField *>(const_cast<void *>(ALink));
    TTlmFieldHostTable *table = field->Table();
    table->BeginRead();
    try {
        AValue = field->AsFormulaValue();
    } catch (...) {
        // The read lock is released on both ways out.
        table->EndRead();
        throw;
    }
    table->EndRead();
}
