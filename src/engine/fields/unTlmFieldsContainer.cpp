/*
 * Builds the fields of a container: an Add method constructs the field with this container as its
 * first argument, then sets what the constructor does not take, such as limits, measure, target
 * table or lookup path. Lookup and aggregate texts are plain string fields that get their source
 * through a second Init call, and a date field can bring a calculated week-day field with it.
 * AddFieldLike chooses among these methods by the template's runtime class. The rest keeps a
 * record's values by field name and treats field and table arrays as lists of pointers compared by
 * identity.
 */
#include "engine/fields/unTlmFieldsContainer.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"

#include <QDateTime>
#include <typeinfo>

namespace
{
constexpr TLocalizedString sWeekDay{u"week day", u"день недели"};

// The options a week-day companion does not take over from its date field.
constexpr TTlmFieldOptions WeekDayExcluded{foKey,           foDateTimeIsGMT, foFilter,
                                           foDateOverYears, foDateFuture,    foDateNotPast};

// AOptions, or the width options of AFrom when AOptions have none.
TTlmFieldOptions WithWidthOf(const TTlmFieldOptions &AOptions, const TTlmField *AFrom)
{
    // One width option in AOptions is enough to ignore AFrom altogether, so the two widths are not
    // mixed. AFrom may be null, which lets callers pass the first field of a list that could be
    // empty.
    if (AOptions.Intersects(WidthFieldOptions) || !AFrom)
        return AOptions;
    return AOptions + (AFrom->Options() * WidthFieldOptions);
}
} // namespace

TTlmStringField *TTlmCustomFieldsContainer::AddStringField(const QString &AFieldName,
                                                           const QString &ACaption,
                                                           const TTlmFieldOptions &AOptions)
{
    return new TTlmStringField(this, AFieldName, ACaption, AOptions);
}

TTlmMemoField *TTlmCustomFieldsContainer::AddMemoField(const QString &AFieldName,
                                                       const QString &ACaption,
                                                       const TTlmFieldOptions &AOptions)
{
    return new TTlmMemoField(this, AFieldName, ACaption,
                             AOptions.Intersects(WidthFieldOptions) ? AOptions
                                                                    : AOptions + foWidthLong);
}

TTlmCommaSeparatedStringField *TTlmCustomFieldsContainer::AddCommaSeparatedStringField(
    const QString &AFieldName, const QString &ACaption, const TTlmFieldOptions &AOptions)
{
    return new TTlmCommaSeparatedStringField(this, AFieldName, ACaption, AOptions);
}

TTlmPhoneField *TTlmCustomFieldsContainer::AddPhoneField(const QString &AFieldName,
                                                         const QString &ACaption,
                                                         const TTlmFieldOptions &AOptions)
{
    return new TTlmPhoneField(this, AFieldName, ACaption, AOptions);
}

TTlmTableNameField *TTlmCustomFieldsContainer::AddTableNameField(const QString &AFieldName,
                                                                 const QString &ACaption,
                                                                 const TTlmFieldOptions &AOptions,
                                                                 TTlmTableClass ARootTableClass)
{
    auto *field = new TTlmTableNameField(this, AFieldName, ACaption, AOptions + foDuplicatedValues);
    field->SetRootTableClass(ARootTableClass);
    return field;
}

TTlmBooleanField *TTlmCustomFieldsContainer::AddBooleanField(const QString &AFieldName,
                                                             const QString &ACaption,
                                                             const TTlmFieldOptions &AOptions)
{
    // foRequired is added even when the caller left it out, and so also for fields made through
    // AddFieldLike.
    return new TTlmBooleanField(this, AFieldName, ACaption, AOptions + foRequired);
}

TTlmIntegerField *TTlmCustomFieldsContainer::AddIntegerField(const QString &AFieldName,
                                                             const QString &ACaption,
                                                             const TTlmFieldOptions &AOptions,
                                                             qint32 AMinValue, qint32 AMaxValue)
{
    auto *field = new TTlmIntegerField(this, AFieldName, ACaption, AOptions);
    // The limits have no defaults in the declaration, so each caller has to state the range. They
    // are in place before the caller gets the field.
    field->SetMinValue(AMinValue);
    field->SetMaxValue(AMaxValue);
    return field;
}

TTlmPercentField *TTlmCustomFieldsContainer::AddPercentField(const QString &AFieldName,
                                                             const QString &ACaption,
                                                             const TTlmFieldOptions &AOptions)
{
    auto *field = new TTlmPercentField(this, AFieldName, ACaption, AOptions);
    field->SetMeasure(QStringLiteral("%"));
    return field;
}

TTlmColorField *TTlmCustomFieldsContainer::AddColorField(const QString &AFieldName,
                                                         const QString &ACaption,
                                                         const TTlmFieldOptions &AOptions)
{
    return new TTlmColorField(this, AFieldName, ACaption, AOptions);
}

TTlmEnumField *TTlmCustomFieldsContainer::AddEnumField(const QString &AFieldName,
                                                       const QString &ACaption,
                                                       const TTlmFieldOptions &AOptions)
{
    return new TTlmEnumField(this, AFieldName, ACaption, AOptions);
}

TTlmFloatField *TTlmCustomFieldsContainer::AddFloatField(const QString &AFieldName,
                                                         const QString &ACaption,
                                                         const TTlmFieldOptions &AOptions)
{
    return new TTlmFloatField(this, AFieldName, ACaption, AOptions);
}

TTlmCurrencyField *TTlmCustomFieldsContainer::AddCurrencyField(const QString &AFieldName,
                                                               const QString &ACaption,
                                                               const TTlmFieldOptions &AOptions)
{
    auto *field = new TTlmCurrencyField(this, AFieldName, ACaption, AOptions);
    // The currency text is taken from the session at creation, so the session must be available
    // before a table with money fields is built. TTlmCurrencyField::AmountText asks the session
    // again when it formats an amount.
    field->SetMeasure(ApplicationSession()->CurrencyString());
    return field;
}

// The date field is created first, so it precedes its week-day companion in the container. Only
// the date field is returned; the companion is tied to it through SetPairWeekDayField.
TTlmDateField *
TTlmCustomFieldsContainer::AddDateField(const QString &AFieldName, const QString &ACaption,
                                        const TTlmFieldOptions &AOptions, bool AWithWeekDay,
                                        const TTlmFieldOptions &AWeekDayIncludeOptions,
                                        const TTlmFieldOptions &AWeekDayExcludeOptions)
{
    auto *date = new TTlmDateField(this, AFieldName, ACaption, AOptions);
    if (!AWithWeekDay)
        return date;
    // The option sets are applied from left to right, so AWeekDayExcludeOptions has the last word
    // and can remove even foHideByDefault or an option from the include set. With AOptions of
    // foKey and foDuplicatedValues and no extra sets, foKey is dropped and the companion gets
    // foHideByDefault and foDuplicatedValues. The caption starts with the caption the date field
    // reports, not with ACaption directly.
    TTlmEnumField *weekDay =
        AddEnumField(AFieldName + QStringLiteral("WD"),
                     date->Caption() + QStringLiteral(": ") + LoadLocalizedString(sWeekDay),
                     TTlmFieldOptions(foHideByDefault) + (AOptions - WeekDayExcluded) +
                         AWeekDayIncludeOptions - AWeekDayExcludeOptions);
    // Item values run from 1 for Monday to 7 for Sunday, because the calculation below stores the
    // result of QDate::dayOfWeek. Day 1 takes entry 0, so the list of names has to begin with
    // Monday. QList::value gives an empty name instead of failing if the list is too short.
    const QStringList &days = LongDayNames();
    for (int day = 1; day <= 7; ++day)
        weekDay->Enum().Add(day, -1, days.value(day - 1));
    date->SetPairWeekDayField(weekDay);
    // The list names the date as the source of the calculation. The handler keeps plain pointers
    // to both fields, so they must both exist whenever it runs. For a null date it sets nothing,
    // since there is no day to derive.
    weekDay->InitCalcByEvent({date}, [date, weekDay] {
        if (!date->IsNull())
            weekDay->SetValue(QDateFromDate(date->Value()).dayOfWeek());
    });
    return date;
}

TTlmTimeField *TTlmCustomFieldsContainer::AddTimeField(const QString &AFieldName,
                                                       const QString &ACaption,
                                                       const TTlmFieldOptions &AOptions)
{
    return new TTlmTimeField(this, AFieldName, ACaption, AOptions);
}

TTlmDateTimeFields *TTlmCustomFieldsContainer::AddDateTimeFields(
    const QString &ANamePrefix, const QString &ADateCaption, const QString &ATimeCaption,
    const TTlmFieldOptions &AOptions, const TTlmFieldOptions &ADateIncludeOptions,
    const TTlmFieldOptions &ATimeIncludeOptions)
{
    return new TTlmDateTimeFields(this, ANamePrefix, ADateCaption, ATimeCaption, AOptions,
                                  ADateIncludeOptions, ATimeIncludeOptions);
}

TTlmRefField *TTlmCustomFieldsContainer::AddRefField(const QString &AFieldName,
                                                     const QString &ACaption,
                                                     TTlmFieldHostTable *ARefTo,
                                                     const TTlmFieldOptions &AOptions)
{
    auto *field = new TTlmRefField(this, AFieldName, ACaption, AOptions);
    // The target is set before the field is returned, so the caller gets a reference field that
    // already knows its table.
    field->SetRefTo(ARefTo);
    return field;
}

TTlmRefsField *TTlmCustomFieldsContainer::AddRefsField(const QString &AFieldName,
                                                       const QString &ACaption,
                                                       TTlmFieldHostTable *ARefTo,
                                                       const TTlmFieldOptions &AOptions)
{
    auto *field = new TTlmRefsField(this, AFieldName, ACaption, AOptions);
    field->SetRefTo(ARefTo);
    return field;
}

TTlmLookupField *TTlmCustomFieldsContainer::AddLookupField(const QString &AFieldName,
                                                           const QString &ACaption,
                                                           const TTlmFieldOptions &AOptions,
                                                           TTlmFieldHostTable *ARefTo)
{
    // ARefTo must not be null, and its display-name field is read at this moment. The referenced
    // table therefore needs that field set up before this call; a later choice of another one does
    // not reach the lookup through this argument.
    return AddLookupFieldByResultField(AFieldName, ACaption, AOptions, ARefTo->DisplayNameField());
}

TTlmLookupField *TTlmCustomFieldsContainer::AddLookupFieldByResultField(
    const QString &AFieldName, const QString &ACaption, const TTlmFieldOptions &AOptions,
    TTlmCustomStringField *ALookupResultField)
{
    return new TTlmLookupField(this, AFieldName, ACaption, AOptions, ALookupResultField);
}

TTlmLookupArrField *TTlmCustomFieldsContainer::AddLookupArrField(const QString &AFieldName,
                                                                 const QString &ACaption,
                                                                 const TTlmFieldOptions &AOptions,
                                                                 TTlmFieldHostTable *ARefTo)
{
    // As in AddLookupField, the display-name field is read now, so the referenced table has to be
    // ready first.
    return AddLookupArrFieldByResultField(AFieldName, ACaption, AOptions,
                                          ARefTo->DisplayNameField());
}

TTlmLookupArrField *TTlmCustomFieldsContainer::AddLookupArrFieldByResultField(
    const QString &AFieldName, const QString &ACaption, const TTlmFieldOptions &AOptions,
    TTlmCustomStringField *ALookupResultField)
{
    return new TTlmLookupArrField(this, AFieldName, ACaption, AOptions, ALookupResultField);
}

TTlmStringField *TTlmCustomFieldsContainer::AddLookupStringField(const QString &AFieldName,
                                                                 const QString &ACaption,
                                                                 const TTlmFieldOptions &AOptions,
                                                                 TTlmCustomRefField *AOwnKeyField,
                                                                 TTlmField *ARefToValueField)
{
    // The looked-up text takes the width of the field it shows unless the caller gave one.
    // Although WithWidthOf accepts null, ARefToValueField must be a real field because its table
    // is asked next.
    TTlmFieldOptions options = WithWidthOf(AOptions, ARefToValueField);
    // This depends on the table that holds the value, not on the table that gets the new field.
    if (ARefToValueField->Table()->Options().testFlag(etoSmallDictionary))
        options.Include(foDuplicatedValues);
    TTlmStringField *field = AddStringField(AFieldName, ACaption, options);
    field->InitLookup(AOwnKeyField, ARefToValueField, nullptr);
    return field;
}

TTlmStringField *TTlmCustomFieldsContainer::AddMultiLookupStringField(
    const QString &AFieldName, const QString &ACaption, const TTlmFieldOptions &AOptions,
    const TTlmCustomRefFieldDynArray &AOwnKeyFields,
    const TTlmCustomStringFieldDynArray &AValueFields)
{
    // Only complete pairs are used. With three key fields and two value fields, two values are
    // collected and the third key is cut off below. Copying one by one also turns the list of
    // string fields into the list of general fields that InitLookup takes.
    TTlmFieldDynArray values;
    for (qsizetype i = 0; i < AOwnKeyFields.size() && i < AValueFields.size(); ++i)
        values.append(AValueFields[i]);
    // The first step's value field gives the width for the whole lookup. Without pairs there is no
    // such field, and the caller's options stay as they are apart from foDuplicatedValues, which
    // is added in both cases.
    const TTlmFieldOptions options =
        (values.isEmpty() ? AOptions : WithWidthOf(AOptions, values.first())) + foDuplicatedValues;
    TTlmStringField *field = AddStringField(AFieldName, ACaption, options);
    // Cutting the keys to the number of values keeps step i of one list matched with step i of the
    // other.
    field->InitLookup(AOwnKeyFields.mid(0, values.size()), values);
    return field;
}

TTlmStringField *TTlmCustomFieldsContainer::AddAggregateStringField(
    const QString &AFieldName, const QString &ACaption, const TTlmFieldOptions &AOptions,
    const TTlmFieldDynArray &AFields, TTlmField *ASetValueField)
{
    // The first source field stands for all of them when the width is chosen, so the order of
    // AFields matters here too. An empty list is passed on as null to avoid calling first() on it.
    TTlmStringField *field = AddStringField(
        AFieldName, ACaption, WithWidthOf(AOptions, AFields.isEmpty() ? nullptr : AFields.first()));
    field->InitAggregate(AFields, ASetValueField);
    return field;
}

// Only the class and a few settings come from the template; name, caption and options are those of
// the caller. The result is null for a null template and for a class outside the list, so callers
// must be ready for that.
TTlmField *TTlmCustomFieldsContainer::AddFieldLike(TTlmField *ATemplate, const QString &AFieldName,
                                                   const QString &ACaption,
                                                   const TTlmFieldOptions &AOptions,
                                                   bool AWithWeekDay)
{
    if (!ATemplate)
        return nullptr;
    // The null test has to come first, since typeid on a dereferenced null pointer throws.
    // Comparing type_info demands the exact class, where dynamic_cast would also accept subclasses
    // and turn them into their plain base field. For the same reason the order of the tests does
    // not matter.
    const std::type_info &type = typeid(*ATemplate);
    if (type == typeid(TTlmStringField))
        return AddStringField(AFieldName, ACaption, AOptions);
    if (type == typeid(TTlmBooleanField))
        return AddBooleanField(AFieldName, ACaption, AOptions);
    if (type == typeid(TTlmEnumField)) {
        TTlmEnumField *field = AddEnumField(AFieldName, ACaption, AOptions);
        // AddEnumField leaves the items to its caller, so without this step the new field would
        // have no items. The static_cast relies on the exact type test just above.
        field->Enum().Assign(static_cast<TTlmEnumField *>(ATemplate)->Enum());
        return field;
    }
    if (type == typeid(TTlmIntegerField)) {
        auto *source = static_cast<TTlmIntegerField *>(ATemplate);
        return AddIntegerField(AFieldName, ACaption, AOptions, source->MinValue(),
                               source->MaxValue());
    }
    // The template's measure is not copied: AddCurrencyField takes it from the session, and
    // AddPercentField further down sets its own.
    if (type == typeid(TTlmCurrencyField))
        return AddCurrencyField(AFieldName, ACaption, AOptions);
    if (type == typeid(TTlmFloatField))
        return AddFloatField(AFieldName, ACaption, AOptions);
    // AWithWeekDay has an effect only in this branch. The include and exclude sets are not passed,
    // so a companion made here gets the default options.
    if (type == typeid(TTlmDateField))
        return AddDateField(AFieldName, ACaption, AOptions, AWithWeekDay);
    if (type == typeid(TTlmTimeField))
        return AddTimeField(AFieldName, ACaption, AOptions);
    if (type == typeid(TTlmMemoField))
        return AddMemoField(AFieldName, ACaption, AOptions);
    if (type == typeid(TTlmPhoneField))
        return AddPhoneField(AFieldName, ACaption, AOptions);
    if (type == typeid(TTlmPercentField))
        return AddPercentField(AFieldName, ACaption, AOptions);
    if (type == typeid(TTlmColorField))
        return AddColorField(AFieldName, ACaption, AOptions);
    // AddPricesField is not a method of this class, so the container is passed explicitly. The
    // mode is carried over from the template.
    if (type == typeid(TTlmPricesField))
        return AddPricesField(this, AFieldName, ACaption,
                              static_cast<TTlmPricesField *>(ATemplate)->Mode(), AOptions);
    // No Add method exists for this class or for the image field below, so both are constructed
    // directly with the caller's options.
    if (type == typeid(TTlmIDField))
        return new TTlmIDField(this, AFieldName, ACaption, AOptions);
    // The size limits of the template are not taken over.
    if (type == typeid(TTlmImageField))
        return new TTlmImageField(this, AFieldName, ACaption, AOptions);
    return nullptr;
}

// ---------------------------------------------------------------- TRowData

void TRowData::CopyFrom(TTlmFieldHostTable *ATable)
{
    // Old items go first, so a reused snapshot holds the fields of the last table alone. Values
    // come from the table's current record, which the caller has to select beforehand.
    Items.clear();
    for (int i = 0; i < ATable->DataFieldCount(); ++i) {
        TTlmField *field = ATable->DataFields(i);
        Items.append({field->FieldName(), field->AsVariant()});
    }
}

// Fields are matched by name, not by pointer, so a snapshot taken from one table can be read with
// an equally named field of another. The comparison is case-sensitive, the first match wins, and
// the cost grows with the number of items.
int TRowData::IndexOfField(const TTlmField *AField) const
{
    for (qsizetype i = 0; i < Items.size(); ++i)
        if (Items[i].FieldName == AField->FieldName())
            return int(i);
    return -1;
}

// A null result is ambiguous: the field may be missing, or present with a null value. IndexOfField
// tells the two apart, as it gives -1 only for a missing field.
TVariant TRowData::GetValue(const TTlmField *AField) const
{
    const int i = IndexOfField(AField);
    return i >= 0 ? Items[i].Value : TVariant();
}

void TRowData::SetValue(const TTlmField *AField, const TVariant &AValue)
{
    // A field that is not found is not appended, so the data-field order made by CopyFrom is kept.
    const int i = IndexOfField(AField);
    if (i >= 0)
        Items[i].Value = AValue;
}

// ---------------------------------------------------------------- field arrays

int IncludeField(TTlmFieldDynArray &AFields, TTlmField *AField)
{
    // The search before the append keeps the array free of repeats. The caller gets the field's
    // position whether it was already there or has just been added.
    const int i = IndexOfField(AFields, AField);
    if (i >= 0)
        return i;
    AFields.append(AField);
    return int(AFields.size()) - 1;
}

void DeleteFieldAt(TTlmFieldDynArray &AFields, int AIndex)
{
    // The index must be valid, as QList::removeAt requires. The -1 that IndexOfField gives for an
    // absent field must not be passed on to here.
    AFields.removeAt(AIndex);
}

int IndexOfField(const TTlmFieldDynArray &AFields, const TTlmField *AField)
{
    // The cast only makes the pointer fit the list's element type; the field itself is not
    // changed.
    return int(AFields.indexOf(const_cast<TTlmField *>(AField)));
}

// Order does not count: {a, b} and {b, a} are the same. Checking one direction is enough because
// the lengths are equal, provided that neither array repeats a field, as holds for arrays filled
// through IncludeField. Each field of A is searched for in B, so the cost grows with the product
// of the lengths.
bool SameFields(const TTlmFieldDynArray &A, const TTlmFieldDynArray &B)
{
    if (A.size() != B.size())
        return false;
    for (TTlmField *field : A)
        if (!ContainsField(B, field))
            return false;
    return true;
}

int IndexOfTable(const TTlmTableArray &ATables, const TTlmFieldHostTable *ATable)
{
    // Tables are compared by pointer, and the result is -1 when the table is absent.
    return int(ATables.indexOf(const_cast<TTlmFieldHostTable *>(ATable)));
}
