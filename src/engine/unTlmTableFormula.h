#pragma once
// A formula stored in a field of a table and evaluated against another table,
// the links table: its links are the macro names of the links table's
// fields, read from that table's current record (rule formulas, tax-table
// formulas, mark formulas).
//
//   TTlmTableFormula formula(conditionField, ordersTable);
//   formula.SetFormula(conditionField->Value());
//   if (formula.Error().isEmpty())
//       weight = FaVarToInt(formula.CalcValue());   // reads the current order
#include "base/cuFormula.h"

#include <QSet>

class TTlmField;
class TTlmFieldHostTable;

class TTlmTableFormula : public TTlmCustomFormula
{
public:
    // AOwner is the field that holds the formula's text (never linked);
    // either argument may be nullptr.
    TTlmTableFormula(TTlmField *AOwner, TTlmFieldHostTable *ALinksTable);

    TTlmField *Owner() const { return FOwner; }
    TTlmFieldHostTable *LinksTable() const { return FLinksTable; }
    // A new links table resolves the links again.
    void SetLinksTable(TTlmFieldHostTable *ALinksTable);

    // The inherited names, then per active field of the links table that is
    // neither hidden nor low-level and has a macro: macro, #1, caption + "."
    // (and " " + description), #1, the field's macro descriptions path.
    void GetLinkNames(QStringList &AList) override;
    // The field of the links table with that macro when it is not the
    // formula's own field, is active and readable; else the inherited link.
    const void *GetLinkByName(const QString &ALinkName) override;
    // A field's formula value, read under a read lock of its table.
    void GetLinkValue(const void *ALink, TVariant &AValue) override;

private:
    TTlmField *FOwner;
    TTlmFieldHostTable *FLinksTable;
    QSet<const void *> FFieldLinks;
};
