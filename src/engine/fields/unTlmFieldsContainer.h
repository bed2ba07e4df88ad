#pragma once
// The field container: the common base of everything that owns fields (tables
// and field groups), with the one set of operations through which every field
// of every table is created; the record snapshot TRowData and the small helpers
// over field arrays that the table and field code share.
#include "base/knots/cuNode.h"
#include "engine/fields/unTlmTypes.h"

#include <QList>
#include <QString>

class TTlmFieldHostTable;
class TTlmField;
class TTlmCustomStringField;
class TTlmStringField;
class TTlmMemoField;
class TTlmCommaSeparatedStringField;
class TTlmPhoneField;
class TTlmTableNameField;
class TTlmBooleanField;
class TTlmIntegerField;
class TTlmPercentField;
class TTlmColorField;
class TTlmEnumField;
class TTlmFloatField;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmTimeField;
class TTlmDateTimeFields;
class TTlmCustomRefField;
class TTlmRefField;
class TTlmRefsField;
class TTlmLookupField;
class TTlmLookupArrField;

using TTlmFieldDynArray = QList<TTlmField *>;
using TTlmTableArray = QList<TTlmFieldHostTable *>;
using TTlmCustomRefFieldDynArray = QList<TTlmCustomRefField *>;
using TTlmCustomStringFieldDynArray = QList<TTlmCustomStringField *>;

// A table class as a value: answers whether a table is of the class or of a
// descendant (TableClassOf<TOrdersTable>); nullptr stands for any table.
using TTlmTableClass = bool (*)(const TTlmFieldHostTable *ATable);
template <class T> bool IsTableOfClass(const TTlmFieldHostTable *ATable)
{
    return dynamic_cast<const T *>(ATable) != nullptr;
}
template <class T> constexpr TTlmTableClass TableClassOf()
{
    return &IsTableOfClass<T>;
}

class TTlmCustomFieldsContainer : public TNode
{
public:
    // The table the container's fields belong to: a table answers itself, a
    // field group its table.
    virtual TTlmFieldHostTable *GetOwnerTable() = 0;

    // Every operation makes the new field the last sub of this container and
    // returns it; the field enters the field lists of the container's table.
    TTlmStringField *AddStringField(const QString &AFieldName, const QString &ACaption,
                                    const TTlmFieldOptions &AOptions = {});
    // Adds foWidthLong when the options hold no width option.
    TTlmMemoField *AddMemoField(const QString &AFieldName, const QString &ACaption,
                                const TTlmFieldOptions &AOptions = {});
    TTlmCommaSeparatedStringField *
    AddCommaSeparatedStringField(const QString &AFieldName, const QString &ACaption,
                                 const TTlmFieldOptions &AOptions = {});
    TTlmPhoneField *AddPhoneField(const QString &AFieldName, const QString &ACaption,
                                  const TTlmFieldOptions &AOptions = {});
    // Adds foDuplicatedValues.
    TTlmTableNameField *AddTableNameField(const QString &AFieldName, const QString &ACaption,
                                          const TTlmFieldOptions &AOptions,
                                          TTlmTableClass ARootTableClass);
    // Adds foRequired: a Boolean field is always required.
    TTlmBooleanField *AddBooleanField(const QString &AFieldName, const QString &ACaption,
                                      const TTlmFieldOptions &AOptions = {});
    TTlmIntegerField *AddIntegerField(const QString &AFieldName, const QString &ACaption,
                                      const TTlmFieldOptions &AOptions, qint32 AMinValue,
                                      qint32 AMaxValue);
    // Measure "%".
    TTlmPercentField *AddPercentField(const QString &AFieldName, const QString &ACaption,
                                      const TTlmFieldOptions &AOptions = {});
    TTlmColorField *AddColorField(const QString &AFieldName, const QString &ACaption,
                                  const TTlmFieldOptions &AOptions = {});
    // The caller fills the items of Enum().
    TTlmEnumField *AddEnumField(const QString &AFieldName, const QString &ACaption,
                                const TTlmFieldOptions &AOptions = {});
    TTlmFloatField *AddFloatField(const QString &AFieldName, const QString &ACaption,
                                  const TTlmFieldOptions &AOptions = {});
    // Measure: the session's currency text.
    TTlmCurrencyField *AddCurrencyField(const QString &AFieldName, const QString &ACaption,
                                        const TTlmFieldOptions &AOptions = {});
    // With AWithWeekDay also the week-day companion, an enumeration field named
    // the date field's name + "WD" and calculated from the date.
    TTlmDateField *AddDateField(const QString &AFieldName, const QString &ACaption,
                                const TTlmFieldOptions &AOptions = {}, bool AWithWeekDay = false,
                                const TTlmFieldOptions &AWeekDayIncludeOptions = {},
                                const TTlmFieldOptions &AWeekDayExcludeOptions = {});
    TTlmTimeField *AddTimeField(const QString &AFieldName, const QString &ACaption,
                                const TTlmFieldOptions &AOptions = {});
    TTlmDateTimeFields *AddDateTimeFields(const QString &ANamePrefix, const QString &ADateCaption,
                                          const QString &ATimeCaption,
                                          const TTlmFieldOptions &AOptions = {},
                                          const TTlmFieldOptions &ADateIncludeOptions = {},
                                          const TTlmFieldOptions &ATimeIncludeOptions = {});
    TTlmRefField *AddRefField(const QString &AFieldName, const QString &ACaption,
                              TTlmFieldHostTable *ARefTo, const TTlmFieldOptions &AOptions = {});
    TTlmRefsField *AddRefsField(const QString &AFieldName, const QString &ACaption,
                                TTlmFieldHostTable *ARefTo, const TTlmFieldOptions &AOptions = {});
    // A lookup group showing the referenced table's display-name field.
    TTlmLookupField *AddLookupField(const QString &AFieldName, const QString &ACaption,
                                    const TTlmFieldOptions &AOptions, TTlmFieldHostTable *ARefTo);
    TTlmLookupField *AddLookupFieldByResultField(const QString &AFieldName, const QString &ACaption,
                                                 const TTlmFieldOptions &AOptions,
                                                 TTlmCustomStringField *ALookupResultField);
    TTlmLookupArrField *AddLookupArrField(const QString &AFieldName, const QString &ACaption,
                                          const TTlmFieldOptions &AOptions,
                                          TTlmFieldHostTable *ARefTo);
    TTlmLookupArrField *AddLookupArrFieldByResultField(const QString &AFieldName,
                                                       const QString &ACaption,
                                                       const TTlmFieldOptions &AOptions,
                                                       TTlmCustomStringField *ALookupResultField);
    // A text field looked up through one of this table's reference fields.
    TTlmStringField *AddLookupStringField(const QString &AFieldName, const QString &ACaption,
                                          const TTlmFieldOptions &AOptions,
                                          TTlmCustomRefField *AOwnKeyField,
                                          TTlmField *ARefToValueField);
    // A lookup of several steps, step i pairing key field i with value field i.
    TTlmStringField *AddMultiLookupStringField(const QString &AFieldName, const QString &ACaption,
                                               const TTlmFieldOptions &AOptions,
                                               const TTlmCustomRefFieldDynArray &AOwnKeyFields,
                                               const TTlmCustomStringFieldDynArray &AValueFields);
    // Shows the first non-null value of AFields (not empty); writes go to
    // ASetValueField.
    TTlmStringField *AddAggregateStringField(const QString &AFieldName, const QString &ACaption,
                                             const TTlmFieldOptions &AOptions,
                                             const TTlmFieldDynArray &AFields,
                                             TTlmField *ASetValueField);
    // A field of exactly the template's class (nullptr for classes that have
    // no such operation, subclasses included).
    TTlmField *AddFieldLike(TTlmField *ATemplate, const QString &AFieldName,
                            const QString &ACaption, const TTlmFieldOptions &AOptions,
                            bool AWithWeekDay);
};

// A snapshot of one record's values by field name.
struct TRowDataItem {
    QString FieldName;
    TVariant Value;
};

struct TRowData {
    QList<TRowDataItem> Items;

    void Clear() { Items.clear(); }
    // One item per data field of ATable in data-field order, with the field's
    // value in the current record.
    void CopyFrom(TTlmFieldHostTable *ATable);
    // Null when the snapshot does not hold the field.
    TVariant GetValue(const TTlmField *AField) const;
    int IndexOfField(const TTlmField *AField) const;
    bool IsEmpty() const { return Items.isEmpty(); }
    // Overwrites the field's item; nothing when the snapshot does not hold it.
    void SetValue(const TTlmField *AField, const TVariant &AValue);
};

// Field arrays, by identity.
int IncludeField(TTlmFieldDynArray &AFields, TTlmField *AField);
void DeleteFieldAt(TTlmFieldDynArray &AFields, int AIndex);
int IndexOfField(const TTlmFieldDynArray &AFields, const TTlmField *AField);
inline bool ContainsField(const TTlmFieldDynArray &AFields, const TTlmField *AField)
{
    return IndexOfField(AFields, AField) >= 0;
}
// Same length and every field of A in B.
bool SameFields(const TTlmFieldDynArray &A, const TTlmFieldDynArray &B);
int IndexOfTable(const TTlmTableArray &ATables, const TTlmFieldHostTable *ATable);
inline QString IfThenStr(bool ACondition, const QString &ATrue, const QString &AFalse)
{
    return ACondition ? ATrue : AFalse;
}
