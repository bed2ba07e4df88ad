// The fields every table may have besides its own: identifier, archive flag,
// marks, validity dates, name, notes, creation moment, owners, editors, sort
// weight and user data; the invited fields of referenced tables; the
// user-defined fields; the defaults of a new record and the texts of a change
// for the action log.
#include "engine/tables/unTlmCustomTable.h"
#include "engine/storage/unTlmCustomDataBase.h"

#include "base/values/cuDateTime.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/fields/unTlmUserDataFields.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>

namespace
{

// Passed as the bounds of integer fields that have no narrower range of their own.
constexpr qint32 kMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kMaxInt = std::numeric_limits<qint32>::max();
constexpr int kMaxChangeText = 256;

// Options an invited field never takes over.
const TTlmFieldOptions kNotInvitedOptions{
    foKey,         foNoDuplicate,           foSeparatorBefore,   foDependentOnFilter,
    foFixed,       foUseOverrider,          foUseInFacadeSearch, foPrintTotal,
    foIsMajorName, foShowInEditFormCaption, foFillNewByNow,      foFilter,
    foFilterTrue,  foFilterFalse,           foShowInSelectForm};
// Further options an invited text of several references drops.
const TTlmFieldOptions kNotInvitedRefsOptions{foFooterSummary,
                                              foFooterAverage,
                                              foFooterCustom,
                                              foForceShowCurrencyCents,
                                              foTimeFieldUseSeconds,
                                              foTimeSeconds,
                                              foIntegerIsYear,
                                              foIncrementalButtons,
                                              foFileSize,
                                              foPositiveNegativeColoring,
                                              foColoringValueInverted,
                                              foAutoPost};

TTlmFieldOptions Adjusted(TTlmFieldOptions ADefaults, const TTlmFieldOptions &AInclude,
                          const TTlmFieldOptions &AExclude)
{
    // Exclusion comes last, so an option named in both sets ends up absent.
    return ADefaults + AInclude - AExclude;
}

QString CutChangeText(const QString &AText)
{
    // The limit counts UTF-16 units: a text of 256 stays whole, one of 257 is shortened and ends
    // in dots.
    return AText.size() > kMaxChangeText
               ? LeftWholeChars(AText, kMaxChangeText - 1) + QStringLiteral("...")
               : AText;
}

// The person field of a table whose records each stand over one employee.
TTlmCustomRefField *PersonFieldOf(TTlmFieldHostTable *ATable)
{
    // Null when the table does not stand over employees; otherwise the first reference to its
    // persons table is taken, in field order.
    TTlmFieldHostTable *persons = ATable ? ATable->OverEmployeePersonsTable() : nullptr;
    if (!persons)
        return nullptr;
    for (int i = 0; i < ATable->DataFieldCount(); ++i)
        if (auto *ref = dynamic_cast<TTlmCustomRefField *>(ATable->DataFields(i));
            ref && ref->RefTo() == persons)
            return ref;
    return nullptr;
}

QString DisplayNamesOf(TTlmFieldHostTable *ATable, const TIDs &AIDs)
{
    auto *table = dynamic_cast<TTlmTable *>(ATable);
    if (!table || AIDs.isEmpty())
        return QString();
    return table->DisplayNameByIDs(AIDs, QStringLiteral(", "));
}

// Invited fields are made on first need (the tests of both ways set it).
std::atomic<bool> &StdFieldsInvitedOnDemand()
{
    // A static inside the function is set up on the first call, so the flag is ready even if it is
    // asked during the start of other static objects.
    static std::atomic<bool> onDemand{true};
    return onDemand;
}

} // namespace

// The order of the steps matters. The identifier comes first because AddInvitedFields skips index
// 0 as the identifier. The marks exist before CreateFields because AddNameField moves them next to
// the name. The invited fields come last because they are derived from the reference fields made
// up to then.
void TTlmCustomTable::CreateStandardFields()
{
    // 1. The record identifier.
    TTlmFieldOptions idOptions{foHidden, foReadOnly, foRequired, foNoDuplicate, foFixed};
    // In an independent table the identifier stays hidden; in the others it can be shown, marked
    // as low level.
    if (!GetIsIndependent())
        idOptions = idOptions + foLowLevel - foHidden;
    FID = new TTlmIDField(this, QStringLiteral("ID"), QStringLiteral("Идентификатор записи"),
                          idOptions);
    FID->SetDescription(QStringLiteral("Идентификатор записи."));
    FID->SetMacro(QStringLiteral("ID"));
    // The action log too: replaying its entries finds each by identifier.
    FID->SetAllowIndexes(!HasOption(etoSingleRecordTable));

    // 2. The archive flag.
    if (HasOption(etoArchiving)) {
        FInArchive = AddIntegerField(QStringLiteral("ACH"), QStringLiteral("В архиве"),
                                     {foLowLevel, foReadOnly, foNoDuplicate}, kMinInt, kMaxInt);
        FInArchive->SetDescription(QStringLiteral(
            "Находится ли запись в архиве. Обычные записи загружаются в программу сразу при "
            "первом обращении, а архивные - только по команде пользователя."));
    }

    // 3. The marks.
    if (FMarksTable) {
        // Name, caption and options are local variables so that BeforeAddMarksField can change
        // them before the field is made. A changed caption also reaches the field of mark names
        // below, while its name "MRN" is fixed.
        QString name = QStringLiteral("MR");
        QString caption = QStringLiteral("Метки");
        TTlmFieldOptions options{foHidden, foRefsUnique, foRefsCheck, foFilter};
        BeforeAddMarksField(name, caption, options);
        FMarks = AddRefsField(name, caption, FMarksTable, options);
        FMarks->SetMacro(QStringLiteral("MARKS"));
        // FMarks holds the identifiers and is hidden; this lookup field shows the names that
        // belong to them.
        FMarkNames = AddLookupStringField(QStringLiteral("MRN"), caption, {foMinor}, FMarks,
                                          FMarksTable->FieldByName(QStringLiteral("Name")));
        FMarkNames->SetDescription(QStringLiteral("Метки, установленные для записи. На одну "
                                                  "запись можно установить сразу несколько "
                                                  "меток."));
        if (HasOption(etoUsePrevMarks)) {
            FPrevMarks = AddRefsField(QStringLiteral("PMRN"), QStringLiteral("Предыдущие метки"),
                                      FMarksTable, {foHidden, foNoLogChanges, foNoStore});
            FPrevMarks->SetDescription(QStringLiteral(
                "Предыдущее значение меток. Значение актуально только для события об изменении "
                "записи."));
            FPrevMarks->SetMacro(QStringLiteral("MARKS.PREV"));
        }
    }

    // 4. The class's own fields.
    CreateFields();

    // 5. Creation moment and owners.
    if (HasOption(etoRecordsOwning)) {
        AddCreateDateTimeFields();
        AddOwnerFields();
    }

    // 6. The fields of the referenced tables.
    CreateInvitedFields();
}

TTlmDateField *TTlmCustomTable::AddActualPeriodField(bool AFrom, const QString &ACaption,
                                                     const TTlmFieldOptions &AInclude,
                                                     const TTlmFieldOptions &AExclude)
{
    QString caption = !ACaption.isEmpty() ? ACaption
                      : AFrom             ? QStringLiteral("Актуально с")
                                          : QStringLiteral("Актуально по");
    // The start date is filled with today in a new record, while the end date stays empty, which
    // leaves the period open.
    TTlmFieldOptions options =
        Adjusted({foHideByDefault, foNoDuplicate, AFrom ? foFillNewByNow : foUniFormContinuesRow},
                 AInclude, AExclude);
    // The hook runs after the caller's AInclude and AExclude are applied, so the table class has
    // the last word on caption and options.
    if (AFrom)
        BeforeAddActualFromField(caption, options);
    else
        BeforeAddActualToField(caption, options);
    TTlmDateField *field = AddDateField(
        AFrom ? QStringLiteral("ActualFrom") : QStringLiteral("ActualTo"), caption, options);
    field->SetDescription(
        QStringLiteral("Если значение указано, то запись считается актуальной только %1 "
                       "указанной даты.")
            .arg(AFrom ? QStringLiteral("с") : QStringLiteral("до")));
    field->SetMacro(AFrom ? QStringLiteral("ACTUALFROM") : QStringLiteral("ACTUALTO"));
    return field;
}

void TTlmCustomTable::AddActualPeriodFields(const QString &AFromCaption, const QString &AToCaption,
                                            const TTlmFieldOptions &AInclude,
                                            const TTlmFieldOptions &AExclude)
{
    FActualFrom = AddActualPeriodField(true, AFromCaption, AInclude, AExclude);
    FActualTo = AddActualPeriodField(false, AToCaption, AInclude, AExclude);
}

void TTlmCustomTable::AddCreateDateTimeFields(const QString &ADateCaption,
                                              const QString &ATimeCaption,
                                              const TTlmFieldOptions &AInclude,
                                              const TTlmFieldOptions &AExclude)
{
    QString prefix = QStringLiteral("CR");
    QString dateCaption =
        ADateCaption.isEmpty() ? QStringLiteral("Дата создания записи") : ADateCaption;
    QString timeCaption =
        ATimeCaption.isEmpty() ? QStringLiteral("Время создания записи") : ATimeCaption;
    TTlmFieldOptions options = Adjusted({foNoDuplicate, foFillNewByNow}, AInclude, AExclude);
    BeforeAddCreateDateTimeFields(prefix, dateCaption, timeCaption, options);
    // Date and time are made as a pair with the same prefix and options, so what the hook above
    // changes applies to both.
    FCreateDateTime = AddDateTimeFields(prefix, dateCaption, timeCaption, options);
    FCreateDateTime->Date()->SetDescription(QStringLiteral("Дата занесения записи в базу данных."));
    FCreateDateTime->Date()->SetMacro(QStringLiteral("CREATEDATE"));
    FCreateDateTime->Time()->SetDescription(
        QStringLiteral("Время занесения записи в базу данных."));
    FCreateDateTime->Time()->SetMacro(QStringLiteral("CREATETIME"));
}

void TTlmCustomTable::AddEditorsField(const TTlmFieldOptions &AInclude,
                                      const TTlmFieldOptions &AExclude)
{
    TTlmCustomTable *persons = DataBaseTable(QStringLiteral("Persons"));
    // Without the persons table no editor field is made, the log gets a line and table creation
    // goes on.
    if (!persons) {
        LogError(FTableName + QStringLiteral(".AddEditorsField Persons"));
        return;
    }
    FEditors = AddLookupArrField(QStringLiteral("Editors"), QStringLiteral("Редакторы"),
                                 Adjusted({foHideByDefault, foReadOnly, foNoLogChanges,
                                           foNoDuplicate, foRefsArrangeImportant},
                                          AInclude, AExclude),
                                 persons);
    FEditors->Names()->SetMacro(QStringLiteral("EDITORS"));
    FLastEditor = AddRefField(QStringLiteral("LastEditor"), QStringLiteral("Последний редактор"),
                              persons, {foHideByDefault});
    FLastEditor->SetMacro(QStringLiteral("LASTEDITOR"));
    TTlmRefsField *editors = FEditors->IDs();
    TTlmRefField *last = FLastEditor;
    // The last editor follows from the list of editors: with A and B in it, B is taken. The order
    // of the identifiers therefore carries meaning, which is why the list has
    // foRefsArrangeImportant. An emptied list leaves the previous last editor standing.
    FLastEditor->InitCalcByEvent({editors}, [editors, last] {
        const TIDs ids = editors->Value();
        if (!ids.isEmpty())
            last->SetValue(ids.last());
    });
}

TTlmStringField *TTlmCustomTable::AddNameField(const QString &ACaption,
                                               const TTlmFieldOptions &AInclude,
                                               const TTlmFieldOptions &AExclude)
{
    QString caption = ACaption.isEmpty() ? QStringLiteral("Наименование") : ACaption;
    TTlmFieldOptions options =
        Adjusted({foRequired, foKey, foFixed, foUseInFacadeSearch, foIsMajorName,
                  foShowInEditFormCaption, foWidthLonger, foShowInSelectForm, foTrimLeft,
                  foTrimRight, foRemoveDoubleSpaces, foUniFormWidthFull},
                 AInclude, AExclude);
    BeforeAddNameField(caption, options);
    FName = AddStringField(QStringLiteral("Name"), caption, options);
    FName->SetMacro(QStringLiteral("NAME"));
    // Makes the name the text that stands for the record; CreateInvitedFields later notes this
    // field as the source's display name.
    SetDisplayNameField(FName);
    // The marks follow the name: "Name", "MRN", "MR".
    if (FMarks)
        FMarks->SetFieldIndex(FieldIndex(FName));
    // Moved after FMarks on purpose: each move takes the place next to the name, so the second one
    // pushes "MR" behind "MRN".
    if (FMarkNames)
        FMarkNames->SetFieldIndex(FieldIndex(FName));
    return FName;
}

TTlmMemoField *TTlmCustomTable::AddNotesField(const TTlmFieldOptions &AInclude,
                                              const TTlmFieldOptions &AExclude)
{
    FNotes = AddMemoField(QStringLiteral("Notes"), QStringLiteral("Комментарий"),
                          Adjusted({foUseInFacadeSearch, foShowInSelectForm, foUniFormHeightFull},
                                   AInclude, AExclude));
    FNotes->SetDescription(QStringLiteral("В комментарии указывается произвольная информация."));
    FNotes->SetMacro(QStringLiteral("NOTES"));
    return FNotes;
}

void TTlmCustomTable::AddOwnerFields(const TTlmFieldOptions &AInclude,
                                     const TTlmFieldOptions &AExclude)
{
    const TTlmFieldOptions ownerOptions = Adjusted(
        {foHideByDefault, foReadOnly, foForceLogChanges, foNoDuplicate}, AInclude, AExclude);
    TTlmFieldDynArray names;
    if (TTlmCustomTable *persons = DataBaseTable(QStringLiteral("Persons"))) {
        QString name = QStringLiteral("OWID");
        QString caption = QStringLiteral("Создатель/владелец пользователь");
        // Each owner field starts from its own copy of the options, so what the hook for the
        // employee changes does not reach the partner field.
        TTlmFieldOptions options = ownerOptions;
        BeforeAddOwnerEmployeeField(name, caption, options);
        FOwnerEmployee = AddLookupField(name, caption, options, persons);
        FOwnerEmployee->ID()->SetMacro(QStringLiteral("OWNEREMPLOYEE"));
        // The name fields gathered here become the parts of the joint "OwnerName" field below.
        names.append(FOwnerEmployee->Name());
    } else {
        // A missing persons table is logged, while a missing partners table is passed over
        // silently.
        LogError(FTableName + QStringLiteral(".AddOwnerFields Persons"));
    }
    if (TTlmCustomTable *partners = DataBaseTable(QStringLiteral("Partners"))) {
        QString name = QStringLiteral("OWPID");
        QString caption = QStringLiteral("Создатель/владелец партнер");
        TTlmFieldOptions options = ownerOptions;
        BeforeAddOwnerPartnerField(name, caption, options);
        FOwnerPartner = AddLookupField(name, caption, options, partners);
        FOwnerPartner->ID()->SetMacro(QStringLiteral("OWNERPARTNER"));
        FOwnerPartner->NeedModule(32);
        names.append(FOwnerPartner->Name());
    }
    // With neither table there are no parts to join, so FOwnerName is not made.
    if (names.isEmpty())
        return;
    QString name = QStringLiteral("OwnerName");
    QString caption = QStringLiteral("Создатель/владелец");
    TTlmFieldOptions options = Adjusted({foReadOnly, foShowInSelectForm}, AInclude, AExclude);
    BeforeAddOwnerNameField(name, caption, options);
    FOwnerName = AddAggregateStringField(name, caption, options, names, nullptr);
    FOwnerName->SetMacro(QStringLiteral("OWNER"));
}

void TTlmCustomTable::AddSortWeightField(const TTlmFieldOptions &AInclude,
                                         const TTlmFieldOptions &AExclude)
{
    const QString caption = QStringLiteral("Порядок/вес");
    FSortWeight = AddIntegerField(QStringLiteral("SortWeight"), caption,
                                  Adjusted({foMinor}, AInclude, AExclude), kMinInt, kMaxInt);
    FSortWeight->SetDescription(
        QStringLiteral("Используется при сортировке: чем больше значение, тем ниже эта запись."));
    // A hidden text twin of the weight, recalculated whenever the weight changes. It holds the
    // weight's AsSortValue form, so sorting can use a text field without touching the number the
    // user sees.
    FSortWeightActual = AddStringField(QStringLiteral("SortWeightActual"), caption, {foHidden});
    TTlmIntegerField *weight = FSortWeight;
    TTlmStringField *actual = FSortWeightActual;
    FSortWeightActual->InitCalcByEvent(
        {weight}, [weight, actual] { actual->SetValue(weight->AsSortValue()); });
}

TTlmUserDataFields *TTlmCustomTable::AddUserDataFields(const TID &AGeneralValuesKey,
                                                       const TTlmFieldOptions &AInclude,
                                                       const TTlmFieldOptions &AExclude)
{
    FUserDataFields = new TTlmUserDataFields(this, QString(), AGeneralValuesKey);
    // The constructor makes these fields with options of its own, so the caller's changes are
    // applied to them afterwards, and the loop is left out when there are none.
    if (!AInclude.IsEmpty() || !AExclude.IsEmpty())
        for (int i = 0; i < TTlmUserDataFieldsMeta::ItemCount; ++i) {
            TTlmStringField *field = FUserDataFields->Fields(i);
            field->SetOptions(field->Options() + AInclude - AExclude);
        }
    return FUserDataFields;
}

void TTlmCustomTable::SetInvitedFieldsOnDemand(bool AValue)
{
    // Relaxed order is enough, because the flag stands alone and no other data is published
    // through it.
    StdFieldsInvitedOnDemand().store(AValue, std::memory_order_relaxed);
}

bool TTlmCustomTable::InvitedFieldsOnDemand()
{
    return StdFieldsInvitedOnDemand().load(std::memory_order_relaxed);
}

// Notes what each reference field would bring in from the table it refers to, and leaves the
// making to MakeInvitedFields, now or on first need. The notes freeze the counts of the source
// tables, so the result does not depend on when the fields are made.
void TTlmCustomTable::CreateInvitedFields()
{
    // The fields as they stand: invited fields are not invited again here.
    const int count = MadeFieldCount();
    // The references are collected before anything is noted, which keeps the walk over the fields
    // apart from work that may add some.
    QList<TTlmCustomRefField *> refs;
    for (int i = 0; i < count; ++i)
        if (auto *ref = dynamic_cast<TTlmCustomRefField *>(MadeFields(i)))
            refs.append(ref);
    // What each reference invites is noted as the tables stand now, so that
    // fields made later are the ones made now would be.
    auto note = [this](TTlmCustomRefField *ARef, TTlmFieldHostTable *ATable) {
        auto *source = dynamic_cast<TTlmCustomTable *>(ATable);
        if (!source)
            return;
        TInvitation invitation;
        invitation.RefField = ARef;
        invitation.Source = source;
        invitation.SourceFieldCount = source->MadeFieldCount();
        // At step 1 the source has noted its invited fields but not made them, so they have to be
        // added to the count later. At step 2 they are already part of MadeFieldCount, and adding
        // them again would count them twice.
        invitation.SourceInvitedIncluded = source->FInvitedStep == 1;
        invitation.SourceDisplayName = source->DisplayNameField();
        FInvitations.append(invitation);
    };
    for (TTlmCustomRefField *ref : refs) {
        // The macro of an invited field starts with the macro of its reference, so a reference
        // without one cannot invite. Inactive references and those without a table are left out
        // too.
        if (ref->Macro().isEmpty() || !ref->CustomActive() || !ref->RefTo())
            continue;
        // A reference to the table itself copies the table's own fields, so it takes part only
        // when its option asks for it.
        if (ref->RefTo() == this && !ref->Options().Contains(foLinkToSelfForceFillMacros))
            continue;
        if (ref->Options().Contains(foLinkToOwnerTable) &&
            !ref->Options().Contains(foLinkToOwnerTableForceFillMacros))
            continue;
        // One reference can be noted twice: for the table it refers to and for the employee table
        // that stands over it.
        note(ref, ref->RefTo());
        if (ref->OverEmployeeTable())
            note(ref, ref->OverEmployeeTable());
    }
    // Step 1 means noted but not made; MakeInvitedFields works at this step alone and ends by
    // setting 2.
    FInvitedStep = 1;
    // Remembers the last child node, so that fields made later can be put where they would have
    // stood had they been made now.
    FInvitedAfterSub = LastSub();
    SetFieldsOnDemandPending(count);
    // With nothing noted the call merely closes the step. A table outside a database, or the
    // switch turned off, has its fields made at once.
    if (FInvitations.isEmpty() || !FDataBase || !InvitedFieldsOnDemand())
        MakeInvitedFields();
}

// A cheap guess from the name alone, which saves making the fields for names that cannot be
// theirs. For a reference "Client", "Client_Name" may be one, but "Client" and "ClientName" are
// not; macros use a dot in place of the underscore. True promises nothing: the part after the
// separator is not checked. Once the fields are made the list is empty and the answer is false.
bool TTlmCustomTable::MayBeFieldOnDemand(const QString &ANameOrMacro, bool AMacro) const
{
    for (const TInvitation &invitation : FInvitations) {
        const QString prefix =
            AMacro ? invitation.RefField->Macro() : invitation.RefField->FieldName();
        if (ANameOrMacro.size() > prefix.size() && ANameOrMacro.startsWith(prefix) &&
            ANameOrMacro[prefix.size()] == (AMacro ? QLatin1Char('.') : QLatin1Char('_')))
            return true;
    }
    return false;
}

void TTlmCustomTable::MakeFieldsOnDemand()
{
    MakeInvitedFields();
}

void TTlmCustomTable::MakeInvitedFields()
{
    // The second condition ends circles: when two tables refer to each other, making the fields of
    // one asks the other, which asks the first again while it is still at work.
    if (FInvitedStep != 1 || FMakingInvitedFields)
        return;
    FMakingInvitedFields = true;
    SetFieldsOnDemandMade();
    // The tables copied from first, where their own invited fields count.
    for (const TInvitation &invitation : std::as_const(FInvitations))
        if (invitation.Source != this && invitation.SourceInvitedIncluded)
            invitation.Source->MakeInvitedFields();
    // Made now or with the table, the fields announce nothing: to the
    // table's listeners they were always there.
    const TTlmTableChanges changes = FChanges;
    const TTlmTableTouchedRecords touched = FTouched;
    const TTlmTableChanges quiet = FQuietChanges;
    // Fields from this index on are the new ones until they are moved; the count and the
    // self-copying in AddInvitedFields both rely on it.
    const int before = MadeFieldCount();
    // Worked out before new child nodes are added, since they would otherwise become the next
    // sibling. Without a remembered node the fields go to the front.
    TNode *insertBefore = FInvitedAfterSub ? FInvitedAfterSub->NextSibling() : FirstSub();
    ++FNotifyLockCount;
    // The guard also runs when making a field throws, so the notify lock and the busy flag do not
    // stay set.
    const auto restore = qScopeGuard([&] {
        --FNotifyLockCount;
        FChanges = changes;
        FTouched = touched;
        FQuietChanges = quiet;
        FMakingInvitedFields = false;
    });
    for (const TInvitation &invitation : std::as_const(FInvitations))
        AddInvitedFields(invitation, before);
    // Counted before the move; tables that copy from this one add this number to the count they
    // noted.
    FInvitedCount = MadeFieldCount() - before;
    MoveFieldsToOnDemandPlace(before, insertBefore);
    // The table was already told which modules are enabled, so fields made after that have to
    // catch up here. After the move they lie together from FieldsOnDemandIndex on.
    if (FActiveByModulesSet) {
        TTlmCustomDataBase *db = ModulesDataBase();
        const TIntegerDynArray modules = db ? db->EnabledModules() : TIntegerDynArray();
        const int place = FieldsOnDemandIndex();
        for (int i = place; i < place + FInvitedCount; ++i)
            MadeFields(i)->UpdateActiveByModules(FActive, modules);
    }
    // Set at the very end: if making the fields fails, the step stays at 1 and the invitations are
    // kept.
    FInvitedStep = 2;
    FInvitations.clear();
}

// Makes a copy of each suitable field of the source table, named and filled through one reference
// field. AMadeBefore is the number of fields this table had before any invitation was carried out.
void TTlmCustomTable::AddInvitedFields(const TInvitation &AInvitation, int AMadeBefore)
{
    TTlmCustomTable *table = AInvitation.Source;
    TTlmCustomRefField *refField = AInvitation.RefField;
    // The fields of the table as they stood when noted: its own fields then,
    // with its invited fields (made at their place) when those counted. A
    // table copying itself reads its fields before the invited ones and
    // those added so far, as they grow.
    const bool self = table == this;
    const int place = FieldsOnDemandIndex();
    // Asked anew in each round of the loop, because a table that copies itself grows while it is
    // read.
    auto sourceCount = [&]() -> int {
        if (self)
            return place + (MadeFieldCount() - AMadeBefore);
        const int count = AInvitation.SourceFieldCount +
                          (AInvitation.SourceInvitedIncluded ? table->FInvitedCount : 0);
        // The noted count may exceed what the source holds by now, so it is capped to keep the
        // index in range.
        return std::min(count, table->MadeFieldCount());
    };
    // In a self copy the new fields still stand at the end, although they count from their later
    // place. With place 10 and 14 fields made before, index 12 reads field 14 + 12 - 10 = 16, the
    // third new one.
    auto sourceAt = [&](int AIndex) -> TTlmField * {
        if (self && AIndex >= place)
            return MadeFields(AMadeBefore + AIndex - place);
        return table->MadeFields(AIndex);
    };
    TTlmCustomRefField *personField = PersonFieldOf(table);
    // Set when the source is the employee table over the reference. The values are then found
    // through its person field, which is handed to InitLookup and is itself not copied.
    const bool overEmployee = refField->OverEmployeeTable() == table && personField;
    const bool severalRefs = dynamic_cast<TTlmRefsField *>(refField) != nullptr;
    // Index 0 is the record identifier, which the reference field already holds.
    for (int i = 1; i < sourceCount(); ++i) {
        TTlmField *source = sourceAt(i);
        // A copy gets the level of its source plus one, and sources above level 2 are left out.
        // This limit is also what ends the loop of a table that copies itself.
        if (source->Macro().isEmpty() || source->InviteLevel() > 2 || source == personField)
            continue;
        // This pattern of reference name, underscore and field name is what MayBeFieldOnDemand
        // looks for, so the two must change together.
        const QString name = refField->FieldName() + QLatin1Char('_') + source->FieldName();
        TTlmFieldOptions options = source->Options() - kNotInvitedOptions;
        // The copy of the display name field alone is not forced to be read-only; it keeps what
        // its source says.
        if (source != AInvitation.SourceDisplayName)
            options = options + foReadOnly;
        if (dynamic_cast<TTlmCustomStringBasedField *>(source))
            options = options + foDuplicatedValues;
        TTlmField *field = nullptr;
        // Several referenced records give several values, which do not fit a number or a date, so
        // the copy is a text whatever the type of its source. Options that make sense for a single
        // value are dropped.
        if (severalRefs)
            field = AddStringField(name, QString(), options - kNotInvitedRefsOptions);
        else
            field = AddFieldLike(source, name, QString(), options, false);
        if (!field)
            continue;
        // Macros chain by dots: a reference "CLIENT" and a source "NAME" give "CLIENT.NAME", and a
        // further level puts one more part in front.
        field->SetMacro(refField->Macro() + QLatin1Char('.') + source->Macro());
        if (!source->Description().isEmpty())
            field->SetDescription(refField->Caption() + QStringLiteral(": ") +
                                  source->Description());
        field->SetInvited(refField, source, source->InviteLevel() + 1);
        field->UpdateInvitedField();
        field->InitLookup(refField, source, overEmployee ? personField : nullptr);
        // The copy takes on the module needs of both the reference and the source field.
        if (const TModuleDepending *depending = refField->ModuleDepending())
            field->NeedModules(*depending);
        if (const TModuleDepending *depending = source->ModuleDepending())
            field->NeedModules(*depending);
    }
}

// The result says whether the change belongs in the log, and the texts come with it. True with two
// empty texts is a valid answer, so a caller must go by the result and not by the texts.
bool TTlmCustomTable::GetFieldChangeTexts(TTlmField *AField, const TVariant &AOldValue,
                                          const TVariant &ANewValue, QString &AOldText,
                                          QString &ANewText)
{
    AOldText.clear();
    ANewText.clear();
    // foNoLogChanges wins over foForceLogChanges; the latter matters just for hidden fields, which
    // are otherwise left out.
    auto logged = [](TTlmField *AFieldToLog) {
        const TTlmFieldOptions &o = AFieldToLog->Options();
        return !o.Contains(foNoLogChanges) &&
               (!o.Contains(foHidden) || o.Contains(foForceLogChanges));
    };
    bool result = logged(AField);
    // The field that holds a reference's identifiers may be hidden while its lookup field is what
    // the user sees, so the change is also logged when the lookup field would be.
    if (!result)
        if (auto *ref = dynamic_cast<TTlmCustomRefField *>(AField))
            if (TTlmField *lookup = ref->LookupField())
                result = logged(lookup);
    // For a password the change is reported with both texts empty, so its value does not reach the
    // log.
    if (!result || AField->Options().Contains(foPassword))
        return result;

    // Both texts by one rule; a null value gives an empty text.
    auto texts = [&](const std::function<QString(const TVariant &)> &AText) {
        AOldText = AOldValue.IsNull() ? QString() : AText(AOldValue);
        ANewText = ANewValue.IsNull() ? QString() : AText(ANewValue);
    };
    if (auto *enumField = dynamic_cast<TTlmEnumField *>(AField)) {
        texts([enumField](const TVariant &AValue) {
            TEnumItem *item = enumField->Enum().ItemByID(AValue.ToInteger());
            // An identifier that the enumeration does not know is logged as the raw value, so the
            // change is not lost.
            return item ? item->Caption() : VarToText(AValue);
        });
    } else if (dynamic_cast<TTlmCurrencyField *>(AField)) {
        texts(
            [](const TVariant &AValue) { return CurrToDisplayStr(AValue.ToMoney(), false, true); });
    } else if (dynamic_cast<TTlmDateField *>(AField)) {
        texts([](const TVariant &AValue) {
            return QDateFromDate(AValue.ToFloat()).toString(QStringLiteral("dd.MM.yyyy"));
        });
    } else if (dynamic_cast<TTlmTimeField *>(AField)) {
        texts([](const TVariant &AValue) {
            return QTimeFromDateTime(AValue.ToFloat()).toString(QStringLiteral("HH:mm"));
        });
        // The text has no seconds: a change from 10:15:05 to 10:15:40 reads 10:15 on both sides
        // and is not reported.
        if (AOldText == ANewText)
            return false;
    } else if (auto *ref = dynamic_cast<TTlmCustomRefField *>(AField)) {
        texts([ref](const TVariant &AValue) {
            return DisplayNamesOf(ref->RefTo(), VarToIDs(AValue));
        });
    } else if (dynamic_cast<TTlmBooleanField *>(AField)) {
        // Just the new state is written, since the old one follows from it; the old text stays
        // empty. A null value counts as "no".
        ANewText = VarToBoolOrFalse(ANewValue) ? QStringLiteral("Да") : QStringLiteral("Нет");
    } else {
        texts([](const TVariant &AValue) { return VarToText(AValue); });
    }
    // Shortened at the end, so the comparison of time texts above works on whole texts.
    AOldText = CutChangeText(AOldText);
    ANewText = CutChangeText(ANewText);
    return true;
}

// A quick answer without working out a value. It has to cover each way in which
// GetNewRecordFieldValue can return true: a new source of defaults there needs its condition here.
bool TTlmCustomTable::MayHaveNewRecordFieldValue(TTlmField *AField) const
{
    return AField->HasNewRecordDefaultValue() || AField->Options().Contains(foFillNewByNow) ||
           (AField == FMarks && FMarksTable);
}

bool TTlmCustomTable::GetNewRecordFieldValue(TTlmField *AField, TDateTime AGMTNow,
                                             TDateTime ALocalNow, TVariant &AValue)
{
    // The field's own default goes first, so a field with foFillNewByNow and a set default takes
    // the default and not the current moment.
    AValue = AField->NewRecordDefaultValue();
    if (!AValue.IsNull())
        return true;
    if (AField->Options().Contains(foFillNewByNow)) {
        const TDateTime now = AField->Options().Contains(foDateTimeIsGMT) ? AGMTNow : ALocalNow;
        if (dynamic_cast<TTlmDateField *>(AField))
            AValue = DateOf(now);
        else if (dynamic_cast<TTlmTimeField *>(AField))
            AValue = TimeOf(now);
        // A field that is neither a date nor a time gets no value from this option, and the answer
        // is false.
        return !AValue.IsNull();
    }
    if (AField == FMarks && FMarksTable) {
        // Marks can be set up to be given to each new record; a marks table without this column
        // gives none.
        TTlmField *enabled = FMarksTable->FieldByName(QStringLiteral("EnabledForNewRecords"));
        if (!enabled)
            return false;
        TIDs marks;
        bool stop = false;
        FMarksTable->ForEachRead(
            [&] {
                if (VarToBoolOrFalse(enabled->AsVariant()))
                    marks.append(FMarksTable->Cur());
            },
            feoNoSetWaitCursor, stop, DateOf(ALocalNow));
        // AValue is assigned even when no mark qualifies, so the caller has to go by the result.
        AValue = IDsToVar(marks);
        return !marks.isEmpty();
    }
    return false;
}

// ---- user-defined fields

void TTlmCustomTable::StartTuning()
{
    CheckTunedTables();
    // UpdateTunedFields reads this pointer, so it is set first. Without such a table the pointer
    // is null and both the update and the registration are skipped.
    FTunedFieldsTable = dynamic_cast<TTlmTable *>(DataBaseTable(QStringLiteral("TunedFields")));
    UpdateTunedFields();
    if (FTunedFieldsTable)
        FTunedFieldsTable->RegisterListener(
            TItfNotifyEvent::Method(this, &TTlmCustomTable::TunedFieldsNotify));
}

// Takes back the registration made by StartTuning with the same object and method. The fields made
// so far stay in the table.
void TTlmCustomTable::StopTuning()
{
    if (FTunedFieldsTable)
        FTunedFieldsTable->UnregisterListener(
            TItfNotifyEvent::Method(this, &TTlmCustomTable::TunedFieldsNotify));
    FTunedFieldsTable = nullptr;
}

void TTlmCustomTable::TunedFieldsNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1,
                                        NativeInt)
{
    const auto changes = TTlmTableChanges::fromInt(quint32(AParam1));
    // Other notifications, such as a mere move of the current record, do not lead here; each
    // rebuild deletes and remakes the whole set.
    if (ANotify == TlmTableNotifyChanges &&
        (changes & (etcRecordCount | etcCurrentRecordData | etcData)))
        UpdateTunedFields();
}

void TTlmCustomTable::UpdateTunedFields()
{
    TTlmTable *tuned = FTunedFieldsTable;
    if (!tuned)
        return;
    TTlmField *kind = tuned->FieldByName(QStringLiteral("Kind"));
    TTlmField *basedOn = tuned->FieldByName(QStringLiteral("BasedOnTable"));
    TTlmField *caption = tuned->FieldByName(QStringLiteral("Name"));
    TTlmField *dataType = tuned->FieldByName(QStringLiteral("DataType"));
    TTlmField *summary = tuned->FieldByName(QStringLiteral("Summary"));
    TTlmField *macro = tuned->FieldByName(QStringLiteral("Macro"));
    TTlmField *notes = tuned->FieldByName(QStringLiteral("Notes"));
    TTlmField *formula = tuned->FieldByName(QStringLiteral("Formula"));
    // These two columns decide which records belong to this table, so nothing can be built without
    // them. The other columns may be missing, and each is tested before use.
    if (!kind || !basedOn)
        return;

    // 1. The records of calculated fields of this table.
    TIDs records;
    // An inactive table collects no records, so the steps below remove its user-defined fields and
    // add none.
    if (FActive) {
        bool stop = false;
        tuned->ForEachRead(
            [&] {
                if (VarToIntOrZero(kind->AsVariant()) != 0 &&
                    VarToText(basedOn->AsVariant()) == FTableName)
                    records.append(tuned->Cur());
            },
            feoNoSetWaitCursor, stop);
    }

    LockNotifies();
    tuned->BeginRead();
    try {
        // Announced before the old fields are deleted, so that listeners can let go of their
        // pointers in time. Its counterpart follows once the formulas are set.
        Notify(TlmTableNotifyFieldsChanging, 0, 0);
        // 3. The whole set is rebuilt.
        const TTlmFieldDynArray old = FTunedFields;
        // The list is emptied before the fields are deleted, so it does not hold pointers to
        // deleted fields. They go in reverse order of making.
        FTunedFields.clear();
        for (auto it = old.rbegin(); it != old.rend(); ++it)
            delete *it;
        // 4. One field per record of kind 2.
        for (const TID &id : std::as_const(records)) {
            // Locate makes the record current for the reads below. It can fail, since the
            // identifiers were gathered before the read began.
            if (!tuned->Locate(id) || VarToIntOrZero(kind->AsVariant()) != 2)
                continue;
            const QString name = QStringLiteral("Field") + id;
            // A field of that name that is already there is kept, and the record is passed over.
            if (FieldByName(name))
                continue;
            // Without the column the type is 0, which the switch turns into a text field, as it
            // does with each number it does not list.
            const int type = dataType ? VarToIntOrZero(dataType->AsVariant()) : 0;
            TTlmFieldOptions options{foTuned};
            // Types 1 to 4 are the integer, float, currency and Boolean fields of the switch
            // below; for dates, times and texts the wish for a total is ignored.
            if (summary && VarToBoolOrFalse(summary->AsVariant()) && type >= 1 && type <= 4)
                options = options + foFooterSummary;
            const QString title = caption ? VarToText(caption->AsVariant()) : QString();
            TTlmField *field = nullptr;
            switch (type) {
            case 1:
                field = AddIntegerField(name, title, options, kMinInt, kMaxInt);
                break;
            case 2:
                field = AddFloatField(name, title, options);
                break;
            case 3:
                field = AddCurrencyField(name, title, options);
                break;
            case 4:
                field = AddBooleanField(name, title, options);
                break;
            case 7:
                field = AddDateField(name, title, options + foDateFuture);
                break;
            case 8:
                field = AddTimeField(name, title, options);
                break;
            default:
                field = AddStringField(name, title, options);
                break;
            }
            // Ties the field to its record; the formula pass below finds the record again by this
            // identifier.
            field->SetTunedField(id);
            if (macro)
                field->SetMacro(VarToText(macro->AsVariant()));
            if (notes)
                field->SetDescription(VarToText(notes->AsVariant()));
            FTunedFields.append(field);
        }
        // 5. Their formulas.
        for (TTlmField *field : std::as_const(FTunedFields)) {
            // A second pass, once the whole set exists, so a formula may name a user-defined field
            // that comes later in the list. The loop above has moved the current record, so it is
            // located again, this time with an exception if it is gone.
            tuned->Locate(field->TunedField(), etloRaiseException);
            field->InitCalcByFormula();
            field->CalcByFormula()->SetFormula(formula ? VarToText(formula->AsVariant())
                                                       : QString());
        }
        Notify(TlmTableNotifyFieldsChanged, 0, 0);
    } catch (...) {
        // Both holds are released in the reverse order of taking, on this way out as on the normal
        // one.
        tuned->EndRead();
        UnlockNotifies();
        throw;
    }
    tuned->EndRead();
    UnlockNotifies();
    // Sent after the locks are released, since the new calculated fields change what the table's
    // records show.
    NotifyChanges(etcData);
}
