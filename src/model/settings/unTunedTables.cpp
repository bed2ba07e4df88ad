/*
 * Keeps user-defined views and the fields listed in them as records of two tables, and decides who
 * may open or change a view. A view record points to field records through two lists, and both
 * kinds of record name their base table by text, which is resolved to a live table when needed.
 * The access settings and owner references are built by the same helpers for both tables. The
 * methods called Current... read the record the table stands on, so a caller positions it first;
 * the scanning methods do so themselves under a read lock. The fields' table has to exist before
 * the views' table, whose lists refer to it.
 */
#include "model/settings/unTunedTables.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFieldHost.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "engine/fields/unLookupFields.h"
#include "engine/tables/unTableLinks.h"

// The addresses of these pointers serve as the tables' handles: RegisterTunedTables passes them to
// the descriptors and to the creation check.
TTlmTable *TunedTablesTable = nullptr;
TTlmTable *TunedFieldsTable = nullptr;

// The image numbers match those GetImageIndexEx gives for the same kinds, so a change here needs
// the same change there.
void FillTunedFieldKinds(TEnum &AEnum)
{
    AEnum.Add(tfkStandard, 158, QStringLiteral("Стандартное поле"));
    AEnum.Add(tfkUserData, 171, QStringLiteral("Пользовательские данные"));
    AEnum.Add(tfkCalculated, 173, QStringLiteral("Расчетное поле"));
}

namespace
{

constexpr TLocalizedString sTunedName{u"Name", u"Наименование"};
constexpr TLocalizedString sMacro{u"Macro", u"Макрос"};
constexpr TLocalizedString sFormula{u"Formula", u"Формула"};

// Carries the three access fields out of AddAccessFields, so that each table can store them in
// members of its own.
struct TAccessFields {
    TTlmEnumField *Kind = nullptr;
    TTlmRefField *WithMark = nullptr;
    TTlmRefField *WithoutMark = nullptr;
};

// Both tables call this, so field names and access kinds stay the same in the two. An empty AHint
// leaves the access kind without a description.
TAccessFields AddAccessFields(TTlmTable *ATable, const QString &AHint)
{
    TAccessFields fields;
    fields.Kind =
        ATable->AddEnumField(QStringLiteral("AccessKind"), QStringLiteral("Доступ"), {foRequired});
    fields.Kind->Enum().Add(takOwner, -1, QStringLiteral("Только владелец"));
    fields.Kind->Enum().Add(takBaseTableUsers, -1,
                            QStringLiteral("Все пользователи, имеющие права на базовую таблицу"));
    if (!AHint.isEmpty())
        fields.Kind->SetDescription(AHint);
    TTlmTable *persons = LinkedTable(ATable, QStringLiteral("Persons"));
    // Without a linked persons table the marks table is null too, and both mark fields are still
    // added, with a null target.
    TTlmTable *marks = persons ? persons->MarksTable() : nullptr;
    fields.WithMark =
        AddLookupOrRef(ATable, QStringLiteral("AccessWithMark"),
                       QStringLiteral("Обязательно наличие метки"), {foHideByDefault}, marks)
            .ID;
    fields.WithoutMark =
        AddLookupOrRef(ATable, QStringLiteral("AccessWithoutMark"),
                       QStringLiteral("Обязательно отсутствие метки"), {foHideByDefault}, marks)
            .ID;
    return fields;
}

// Two references are kept because a creator may be an employee or a partner; TunedIsUser picks the
// one to compare. The pointers are passed by reference so that the caller's members get filled.
void AddOwnerIDFields(TTlmTable *ATable, TTlmRefField *&AEmployee, TTlmRefField *&APartner)
{
    AEmployee = ATable->AddRefField(QStringLiteral("OWIDID"), QString(),
                                    LinkedTable(ATable, QStringLiteral("Persons")));
    APartner = ATable->AddRefField(QStringLiteral("OWPIDID"), QString(),
                                   LinkedTable(ATable, QStringLiteral("Partners")));
}

// The table of that name in the database of ATable, for an independent table
// in the open one.
TTlmTable *TableOfName(TTlmTable *ATable, const QString &AName)
{
    if (AName.isEmpty())
        return nullptr;
    // An independent table has no database of its own, hence the fallback to the open one. With no
    // database, no such name or a table of another class the answer is nullptr, which callers have
    // to expect.
    TTlmCustomDataBase *db = ATable->DataBase() ? ATable->DataBase() : ActiveDataBase();
    return db ? dynamic_cast<TTlmTable *>(db->TableByName(AName)) : nullptr;
}

// Code running without a session counts as the administrator, so the access and edit checks pass
// there before any owner is compared.
bool SessionGodMode()
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->GodMode();
}

// Two empty marks mean no restriction and pass without a look at the session. Once either mark is
// set, a missing session or missing rights object refuses.
bool SessionHasAccessByMarks(const TID &AWithMark, const TID &AWithoutMark)
{
    if (AWithMark.isEmpty() && AWithoutMark.isEmpty())
        return true;
    ITlmUserSession *session = TableUserSession();
    ITlmTunedFieldRights *rights = session ? session->TunedFieldRights() : nullptr;
    return rights && rights->HasAccessByMarks(AWithMark, AWithoutMark);
}

} // namespace

// The session's employee takes precedence: when there is one, the partner is not compared at all.
// For example, a session with employee A and partner P is no match for a record owned by partner P
// alone. With neither identifier in the session the answer is false, so a record with empty owners
// belongs to nobody.
bool TunedIsUser(const TID &AUserEmployee, const TID &AUserPartner)
{
    ITlmUserSession *session = TableUserSession();
    if (!session)
        return false;
    if (!session->UserEmployee().isEmpty())
        return session->UserEmployee() == AUserEmployee;
    if (!session->UserPartner().isEmpty())
        return session->UserPartner() == AUserPartner;
    return false;
}

// ---------------------------------------------------------------- fields

void TTunedFieldsTable::Create()
{
    SetImageIndex(158);
    SetTableCaption(QStringLiteral("Поля представлений"));
    SetTransactionsPriority(etpLow);
    TTlmTableWithNamedPeriodRecords::Create();
    LockLogging();
}

void TTunedFieldsTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    // The empty list leaves the table without default sort fields, whatever the inherited method
    // has chosen.
    SetSortFieldsByDefault({});
    FBasedOnTable = AddTableNameField(QStringLiteral("BasedOnTable"),
                                      QStringLiteral("Базовая таблица"), {foFilter}, nullptr);
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Тип"), {foRequired, foFilter});
    FillTunedFieldKinds(FKind->Enum());
    FBasedOnField =
        AddStringField(QStringLiteral("BasedOnField"), QStringLiteral("Стандартное поле"));
    FViewName = AddStringField(QStringLiteral("ViewName"), LoadLocalizedString(sTunedName),
                               {foWidthLonger, foShowInSelectForm});
    // A name typed by the user wins; otherwise the caption of the based-on field is shown. With an
    // empty name and "Gender" as the based-on field of a persons table, the view name is that
    // field's localized caption. If the table or field can't be found, the value stays empty.
    FViewName->InitCalcByEvent({NameField(), FBasedOnField}, [this] {
        QString name = NameField()->Value();
        if (name.isEmpty())
            if (TTlmField *field = CurrentBasedOnField())
                name = field->Caption();
        FViewName->SetValue(name);
    });
    // The calculated name is displayed rather than the plain one, so a standard field without a
    // name of its own can still be recognised in lists.
    SetDisplayNameField(FViewName);
    FDataType = AddEnumField(QStringLiteral("DataType"), QStringLiteral("Тип данных"),
                             {foRequired, foFilter});
    // The identifiers are explicit and not positions: 4 is followed by 7. Reordering the rows is
    // harmless to stored records, renumbering them is not.
    const std::pair<int, const char16_t *> types[] = {
        {0, u"Текст"},    {1, u"Целое число"}, {2, u"Вещественное число"},
        {3, u"Денежный"}, {4, u"Логический"},  {7, u"Дата"},
        {8, u"Время"}};
    for (const auto &[id, caption] : types)
        FDataType->Enum().Add(id, -1, QString::fromUtf16(caption));
    FSummary = AddBooleanField(QStringLiteral("Summary"), QStringLiteral("Показывать сумму внизу"));
    FMacro = AddStringField(QStringLiteral("Macro"), LoadLocalizedString(sMacro),
                            {foKey, foUpperCase, foRemoveAllSpaces});
    FMacro->SetDescription(QStringLiteral(
        "Макрос используется в шаблонах для печати документов, а также для идентификации поля "
        "в формулах. Значение можно задавать только латинскими буквами в верхнем регистре."));
    FFormula = new TTlmFormulaField(this, QStringLiteral("Formula"), LoadLocalizedString(sFormula),
                                    {foWidthLonger}, nullptr);
    // Edited, a formula names the fields of the record's base table.
    FFormula->SetOnGetLinksTable({FBasedOnTable}, [this](const QList<TVariant> &AValues) {
        // Index 0 is the base table's name because FBasedOnTable is the one field in the list
        // above. QList::value gives a default value for a missing item instead of failing, and a
        // null table stays null through the cast. The cast itself is unchecked, so a table found
        // here must be a TTlmFieldHostTable.
        return static_cast<TTlmFieldHostTable *>(DataBaseTable(AValues.value(0).ToText()));
    });
    // The second rule of this hint, about views containing the field, is not held in the three
    // access fields; AccessibleViewHoldsField answers it from the views' lists.
    const TAccessFields access = AddAccessFields(
        this, QStringLiteral("Кто из пользователей может видеть значения этого поля. Не смотря "
                             "на эту настройку, значения также увидят пользователи, для которых "
                             "создано представление, содержащее это поле."));
    FAccessKind = access.Kind;
    FAccessWithMark = access.WithMark;
    FAccessWithoutMark = access.WithoutMark;
    AddOwnerIDFields(this, FOwnerEmployeeID, FOwnerPartnerID);
}

TTlmTable *TTunedFieldsTable::CurrentBasedOnTable()
{
    return TableOfName(this, FBasedOnTable->Value());
}

TTlmField *TTunedFieldsTable::CurrentBasedOnField()
{
    TTlmTable *table = CurrentBasedOnTable();
    const QString name = FBasedOnField->Value();
    return table && !name.isEmpty() ? table->FieldByName(name) : nullptr;
}

// A calculated field's name comes from its record's identifier, so a copy of the record stands for
// a field with another name. Saved layouts that mention the old name must then be renamed, as
// RenameTunedTableSettingsFields does.
QString TTunedFieldsTable::CurrentFieldName()
{
    const int kind = FKind->Value();
    if (kind == tfkStandard || kind == tfkUserData)
        return FBasedOnField->Value();
    return QStringLiteral("Field") + Cur();
}

// User-data and calculated records get the same colouring in every column, as AField is ignored
// for them; other kinds keep the inherited one.
TTlmTableColoring TTunedFieldsTable::CurrentColoring(TTlmField *AField)
{
    const int kind = FKind->Value();
    if (kind == tfkUserData || kind == tfkCalculated)
        return tclBack;
    return TTlmTableWithNamedPeriodRecords::CurrentColoring(AField);
}

// Works from its arguments alone, so an image can be had without a current record. The kind is
// tested first, and the field matters just for the remaining kinds.
int TTunedFieldsTable::GetImageIndexEx(int AKind, TTlmField *ABasedOnField)
{
    if (AKind == tfkUserData)
        return 171;
    if (AKind == tfkCalculated)
        return 173;
    TTlmField *field = ABasedOnField;
    // A lookup is judged by its own key field. A lookup that is no data field but whose key is one
    // therefore gets 158, not 112; a null field gets 158 as well.
    if (field && field->Lookup() && field->Lookup()->OwnKeyField())
        field = field->Lookup()->OwnKeyField();
    return field && !field->IsDataField() ? 112 : 158;
}

int TTunedFieldsTable::CurrentImageIndex()
{
    return GetImageIndexEx(FKind->Value(), CurrentBasedOnField());
}

bool TTunedFieldsTable::FindTunedField(const TID &ATunedField, TTlmTunedFieldAccess &AAccess)
{
    // The lock is held while the current record is moved and its values are copied, so all five
    // come from the same record. If the record isn't found, AAccess is left untouched and the
    // caller must not read it.
    TTableReadLock lock(this);
    if (!Locate(ATunedField))
        return false;
    AAccess.AccessKind = FAccessKind->Value();
    AAccess.OwnerEmployeeID = FOwnerEmployeeID->Value();
    AAccess.OwnerPartnerID = FOwnerPartnerID->Value();
    AAccess.AccessWithMark = FAccessWithMark->Value();
    AAccess.AccessWithoutMark = FAccessWithoutMark->Value();
    return true;
}

// ---------------------------------------------------------------- views

void TTunedTablesTable::Create()
{
    SetImageIndex(156);
    SetTableCaption(QStringLiteral("Представления"));
    SetTransactionsPriority(etpLow);
    TTlmTableWithNamedPeriodRecords::Create();
}

void TTunedTablesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    FColor =
        AddColorField(QStringLiteral("Color"), QStringLiteral("Цвет"), {foReadOnly, foRequired});
    // The colour field is required yet read-only, so this default gives a new record its value
    // without an entry by the user.
    FColor->SetNewRecordDefaultValue(TVariant(0x647030));
    FDescription =
        AddStringField(QStringLiteral("Description"), QStringLiteral("Описание"), {foWidthLong});
    FDescription->SetMacro(QStringLiteral("DESCRIPTION"));
    FDescription->SetDescription(
        QStringLiteral("Описание представления выводится вверху вкладки при открытии "
                       "представления."));
    FBasedOnTable = AddTableNameField(QStringLiteral("BasedOnTable"),
                                      QStringLiteral("Базовая таблица"), {foFilter}, nullptr);
    // The fields' table may be in making: it is made first, and a table its
    // fields link to makes this one before the fields' table is listed.
    TTlmTable *fields = LinkedTableOrInMaking(this, QStringLiteral("TunedFields"));
    // Both lists draw on the same fields' table, so a record can stand in either one; what sets a
    // column apart from a quick filter is the list holding it, not the record.
    FFieldList = AddRefsField(QStringLiteral("FieldList"), QStringLiteral("Поля"), fields,
                              {foHidden, foRefsUnique, foRefsArrangeImportant});
    FFastFilters = AddRefsField(QStringLiteral("FastFilters"), QStringLiteral("Быстрый фильтр"),
                                fields, {foHidden, foRefsUnique, foRefsArrangeImportant});
    FShowInTree = AddBooleanField(QStringLiteral("ShowInTree"),
                                  QStringLiteral("Показывать в списке разделов"), {foMinor});
    FShowInTree->SetNewRecordDefaultValue(TVariant(true));
    const TAccessFields access = AddAccessFields(this, QString());
    FAccessKind = access.Kind;
    FAccessWithMark = access.WithMark;
    FAccessWithoutMark = access.WithoutMark;
    FSettings = AddStringField(QStringLiteral("Settings"),
                               QStringLiteral("Настройки представления"), {foNoLogChanges});
    AddOwnerIDFields(this, FOwnerEmployeeID, FOwnerPartnerID);
}

TTlmTable *TTunedTablesTable::CurrentBasedOnTable()
{
    return TableOfName(this, FBasedOnTable->Value());
}

int TTunedTablesTable::CurrentImageIndex()
{
    // The view borrows the picture of its base table; when that table can't be resolved, the
    // inherited image is used.
    if (TTlmTable *table = CurrentBasedOnTable())
        return table->ImageIndex();
    return TTlmTableWithNamedPeriodRecords::CurrentImageIndex();
}

// Judges the current record, so the caller must have positioned the table. An access kind outside
// the two known ones is refused.
bool TTunedTablesTable::CheckCurrentAccessible()
{
    if (SessionGodMode())
        return true;
    switch (FAccessKind->Value()) {
    // Just the marks are tested here; the right to the base table itself is no part of this
    // answer. With both marks empty, any session user passes.
    case takBaseTableUsers:
        return SessionHasAccessByMarks(FAccessWithMark->Value(), FAccessWithoutMark->Value());
    case takOwner:
        return TunedIsUser(FOwnerEmployeeID->Value(), FOwnerPartnerID->Value());
    default:
        return false;
    }
}

// The access kind plays no part: a user who may open a shared view still can't change it unless he
// created it. With ARaise false the refusal is a plain false, fit for enabling or disabling a
// command.
bool TTunedTablesTable::CheckCurrentEditable(bool ARaise)
{
    if (SessionGodMode() || TunedIsUser(FOwnerEmployeeID->Value(), FOwnerPartnerID->Value()))
        return true;
    if (!ARaise)
        return false;
    QString creator;
    // The cast guards against a reference to something other than a TTlmTable; the name then stays
    // empty and the exception is raised all the same.
    if (auto *persons = dynamic_cast<TTlmTable *>(FOwnerEmployeeID->RefTo()))
        creator = persons->DisplayNameByID(FOwnerEmployeeID->Value());
    throw Exception(QStringLiteral("Настройку этого представления может делать только тот "
                                   "пользователь, который ее создал - %1.\r\n\r\nОднако, можно "
                                   "создать свое представление на основе этого и настроить его.")
                        .arg(creator));
}

QString TTunedTablesTable::GenerateNewName(const QString &ABaseName, const TID &AUserEmployee,
                                           const TID &AUserPartner)
{
    // Names are gathered into a separate list first, so the lock can be released before the search
    // for a free one. Reading a row means moving the table's current record, which is why the scan
    // needs the lock.
    QStringList taken;
    {
        TTableReadLock lock(this);
        for (qint32 row = 0; row < RecordCount(); ++row) {
            SetCurrentRecordIndex(row);
            // Both owner identifiers must match, so equal names of different creators don't
            // disturb each other.
            if (FOwnerEmployeeID->Value() == AUserEmployee &&
                FOwnerPartnerID->Value() == AUserPartner)
                taken.append(NameField()->Value());
        }
    }
    QString name = ABaseName;
    // The bare name is tried first, then the suffixes from 1 up. With "A" and "A (2)" taken the
    // result is "A (1)"; with "A" and "A (1)" taken it is "A (2)". The comparison is
    // case-sensitive, and the loop ends because the list is finite.
    for (int n = 1; taken.contains(name); ++n)
        name = ABaseName + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    return name;
}

// Stops at the first view that qualifies; the lock is released by its destructor on either way
// out.
bool TTunedTablesTable::AccessibleViewHoldsField(const TID &ATunedField)
{
    TTableReadLock lock(this);
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        // Both tests read the current record, so the row has to be set before them. A field
        // present just among the quick filters isn't found here.
        if (FFieldList->HasID(ATunedField) && CheckCurrentAccessible())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- registration

void RegisterTunedTables()
{
    // The flag makes repeated calls harmless: the descriptors are added once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&TunedTablesTable, TableCreatorOf<TTunedTablesTable>(), {},
                    QStringLiteral("TunedTables"), QStringLiteral("T9"));
    descriptors.Add(&TunedFieldsTable, TableCreatorOf<TTunedFieldsTable>(), {},
                    QStringLiteral("TunedFields"), QStringLiteral("T8"));
    TTlmCustomTable::SetTunedTablesCheck([](TTlmCustomDataBase *ADataBase) {
        // The order is the reverse of the registration above: the views' two lists refer to the
        // fields' table, so that one is made first.
        ADataBase->CheckTableCreated(&TunedFieldsTable);
        ADataBase->CheckTableCreated(&TunedTablesTable);
    });
}
