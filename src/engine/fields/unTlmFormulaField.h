#pragma once
// Formula fields: per record the text of a formula that reads the fields of a
// links table by their macro names ({PRICE}*2). Each record's parsed formula
// is kept beside the text and made again only after the text changes.
#include "base/formulas/cuFormula.h"
#include "engine/fields/unTlmStringFields.h"

#include <QSet>

#include <functional>
#include <memory>

template <class T> class TObjectColumn;
class TTlmFormulaField;

// A formula of a field: its links are the fields of LinksTable (active, not
// the formula's own field, readable by the user), then the database's general
// macros.
class TTlmTableFormula : public TTlmCustomFormula
{
public:
    explicit TTlmTableFormula(TTlmFormulaField *AOwner);

    TTlmFormulaField *FormulaField() const { return FOwner; }
    TTlmFieldHostTable *LinksTable() const { return FLinksTable; }
    // A change resolves the links again.
    void SetLinksTable(TTlmFieldHostTable *ATable);

    // Adds a line per field with a macro that is neither hidden nor low-level:
    // macro, #1, caption + "." (and " " + description), #1, description path.
    void GetLinkNames(QStringList &AList) override;
    const void *GetLinkByName(const QString &ALinkName) override;
    // A field's AsFormulaValue, read under its table's read lock.
    void GetLinkValue(const void *ALink, TVariant &AValue) override;

private:
    TTlmFormulaField *FOwner;
    TTlmFieldHostTable *FLinksTable = nullptr;
    QSet<const void *> FFieldLinks;
};

// Makes the formula object of a field (a class of formulas as a value).
using TTlmFormulaClass = std::function<TTlmTableFormula *(TTlmFormulaField *AOwner)>;
// Picks a record's links table from the values of other fields (in the order
// of the field's LinksTableDependentOnFields).
using TTlmFormulaFieldGetLinksTableProc =
    std::function<TTlmFieldHostTable *(const QList<TVariant> &AValues)>;

class TTlmFormulaField : public TTlmCustomStringField
{
public:
    // ALinksTable may be nullptr: the formula then reads no fields.
    TTlmFormulaField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                     const QString &ACaption, const TTlmFieldOptions &AOptions,
                     TTlmFieldHostTable *ALinksTable);
    ~TTlmFormulaField() override;
    QString ClassName() const override { return QStringLiteral("TTlmFormulaField"); }

    TTlmFieldHostTable *LinksTable() const { return FLinksTable; }
    const TTlmFormulaClass &FormulaClass() const { return FFormulaClass; }
    void SetFormulaClass(TTlmFormulaClass AClass) { FFormulaClass = std::move(AClass); }

    // The current record's parsed formula, made on first need and kept; its
    // links table is set to ALinksTable on every call.
    TTlmTableFormula *GetFormulaObject(TTlmFieldHostTable *ALinksTable);
    TTlmTableFormula *GetFormulaObject() { return GetFormulaObject(FLinksTable); }

    const TTlmFieldDynArray &LinksTableDependentOnFields() const
    {
        return FLinksTableDependentOnFields;
    }
    const TTlmFormulaFieldGetLinksTableProc &OnGetLinksTable() const { return FOnGetLinksTable; }
    void SetOnGetLinksTable(const TTlmFieldDynArray &ADependentOnFields,
                            TTlmFormulaFieldGetLinksTableProc AProc)
    {
        FLinksTableDependentOnFields = ADependentOnFields;
        FOnGetLinksTable = std::move(AProc);
    }

protected:
    // A new text is parsed again on next use.
    void ValueStored(qint32 AIndex) override;
    bool StoresTextsAsRead() const override { return false; }
    bool KeepsTextsPending() const override { return false; }

private:
    TTlmFieldHostTable *FLinksTable;
    TTlmFormulaClass FFormulaClass;
    TObjectColumn<TTlmTableFormula> *FFormulaObjects;
    std::unique_ptr<TTlmTableFormula> FLooseFormula;
    TTlmFieldDynArray FLinksTableDependentOnFields;
    TTlmFormulaFieldGetLinksTableProc FOnGetLinksTable;
};

// The formula field of a container, as its other field kinds are added: with
// foTrimLeft and foTrimRight.
TTlmFormulaField *AddFormulaField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                                  const QString &ACaption, TTlmFieldHostTable *ALinksTable,
                                  const TTlmFieldOptions &AOptions = {});
