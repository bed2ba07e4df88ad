#include "model/persons/unCustomPersonsTable.h"

#include "base/cuLocalization.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTableLinks.h"

namespace
{

constexpr TLocalizedString sGender{u"Gender", u"Пол"};
constexpr TLocalizedString sMale{u"Male", u"Мужской"};
constexpr TLocalizedString sFemale{u"Female", u"Женский"};
constexpr int kCompanyPersons = 8192;
constexpr int kCustomPersonsClients = 16777216;
constexpr int kCustomPersonsPartners = 32;
constexpr int kCustomPersonsForeign = 22;
constexpr TLocalizedString sBirthday{u"Birthday", u"Дата рождения"};
constexpr TLocalizedString sNationality{u"Nationality", u"Гражданство"};
constexpr TLocalizedString sCustomPersonsName{u"Name", u"Наименование"};

} // namespace

TCustomPersonsTable::TCustomPersonsTable()
{
    SetImageIndex40(41);
}

void TCustomPersonsTable::CreateFields()
{
    AddActualPeriodFields(QStringLiteral("Дата добавления"), QStringLiteral("Дата удаления"));
    ActualFrom()->SetMacro(QStringLiteral("ACTUALFROM"));
    ActualTo()->SetMacro(QStringLiteral("ACTUALTO"));
    TTlmStringField *name = AddNameField();
    name->SetCaption(QStringLiteral("Имя"));
    FGender =
        AddEnumField(QStringLiteral("Gender"), LoadLocalizedString(sGender), {foMinor, foFilter});
    FGender->SetMacro(QStringLiteral("GENDER3"));
    FGender->SetCustomMacroDescriptionsPath(QStringLiteral("Пол"));
    FGender->Enum().Add(GenderMale, 118, LoadLocalizedString(sMale));
    FGender->Enum().Add(GenderFemale, 119, LoadLocalizedString(sFemale));
    CreatePersonFields();
    CreateMainFields();
    AddNotesField();
    SetSortFieldsByDefault({name});
}

void TCustomPersonsTable::CreatePersonFields()
{
    const auto described = [](TTlmField *AField, const QString &ADescription) {
        AField->SetDescription(ADescription);
    };
    const auto withPath = [](TTlmField *AField, const QString &AMacro, const QString &APath) {
        AField->SetMacro(AMacro);
        AField->SetCustomMacroDescriptionsPath(APath);
    };
    FBirthday = AddDateField(QStringLiteral("Birthday"), LoadLocalizedString(sBirthday),
                             {foMinor, foFilter, foDateOverYears, foDateFuture}, true);
    FBirthday->SetMacro(QStringLiteral("BIRTHDAY"));
    described(FBirthday, QStringLiteral("При фильтрации по этому полю год не учитывается."));
    FLAddr = TTlmAddressFields::CreateEx(this, afmFullAddress, QString(),
                                         QStringLiteral("Фактический адрес: "), QStringLiteral("L"),
                                         {foMinor}, QStringLiteral("Фактический адрес"));
    FNationality = AddStringField(QStringLiteral("Nationality"), LoadLocalizedString(sNationality),
                                  {foMinor, foDuplicatedValues, foIsCountry});
    FNationality->SetMacro(QStringLiteral("NATIONALITY"));

    const QString document = QStringLiteral("Документ, удостоверяющий личность");
    FPassportKind =
        AddStringField(QStringLiteral("PassportKind"), document, {foMinor, foDuplicatedValues});
    withPath(FPassportKind, QStringLiteral("PSPKIND"), document);
    described(FPassportKind,
              QStringLiteral("Чаще всего, документом, удостоверяющим личность, является паспорт "
                             "для взрослого человека или свидетельство о рождении для ребенка."));
    FPassportNumber = AddStringField(QStringLiteral("PassportNumber"), QStringLiteral("Серия и номер"),
                                     {foMinor, foTrimLeft, foTrimRight, foRemoveDoubleSpaces});
    withPath(FPassportNumber, QStringLiteral("PSPNUMBER"), document);
    described(FPassportNumber, QStringLiteral("Серия и номер документа, удостоверяющего личность. "
                                              "Номер отделяется от серии пробелом."));
    FPassportGivenBy = AddStringField(QStringLiteral("PassportGivenBy"), QStringLiteral("Кем выдан"),
                                      {foMinor, foDuplicatedValues});
    withPath(FPassportGivenBy, QStringLiteral("PSPBY"), document);
    FPassportGivenByCode = AddStringField(QStringLiteral("PassportGivenByCode"),
                                          QStringLiteral("Код подразделения"), {foMinor});
    withPath(FPassportGivenByCode, QStringLiteral("PSPBYCODE"), document);
    FPassportFrom =
        AddDateField(QStringLiteral("PassportFrom"), QStringLiteral("Дата выдачи"), {foMinor}, true);
    withPath(FPassportFrom, QStringLiteral("PSPDATEFROM"), document);
    described(FPassportFrom, QStringLiteral("Дата выдачи документа."));
    FPassportTo =
        AddDateField(QStringLiteral("PassportTo"), QStringLiteral("Срок действия"), {foMinor}, true);
    withPath(FPassportTo, QStringLiteral("PSPDATETO"), document);
    described(FPassportTo, QStringLiteral("Срок действия документа, если имеется."));
    FBirthAddr = TTlmAddressFields::CreateEx(this, afmCountryRegionCity, QStringLiteral("Birth"),
                                             QStringLiteral("Место рождения: "), QStringLiteral("B"),
                                             {foMinor}, QStringLiteral("Место рождения"));

    const QString foreign = QStringLiteral("Иностранец");
    const auto visitor = [&](TTlmField *AField, const QString &AMacro) {
        AField->NeedModule(kCustomPersonsForeign);
        withPath(AField, AMacro, foreign);
    };
    FIsForeign = AddBooleanField(QStringLiteral("IsForeign"), foreign, {foMinor});
    visitor(FIsForeign, QStringLiteral("ISFOREIGN"));
    FVisitTarget = AddStringField(QStringLiteral("VisitTarget"), QStringLiteral("Цель въезда"),
                                  {foMinor, foDuplicatedValues});
    visitor(FVisitTarget, QStringLiteral("VISITTARGET"));
    FVisitFrom = AddDateField(QStringLiteral("VisitFrom"), QStringLiteral("Дата въезда в страну"),
                              {foMinor}, true);
    visitor(FVisitFrom, QStringLiteral("VISITFROM"));
    FVisitTo = AddDateField(QStringLiteral("VisitTo"), QStringLiteral("Срок пребывания до"),
                            {foMinor}, true);
    visitor(FVisitTo, QStringLiteral("VISITTO"));
    FMigCard = AddStringField(QStringLiteral("MigCard"), QStringLiteral("Миграционная карта"),
                              {foMinor});
    visitor(FMigCard, QStringLiteral("MIGCARD"));
    described(FMigCard, QStringLiteral("Серия и номер миграционной карты. Номер отделяется от "
                                       "серии пробелом."));
    FVisitKPPName = AddStringField(QStringLiteral("VisitKPPName"),
                                   QStringLiteral("Наименование КПП въезда"),
                                   {foMinor, foDuplicatedValues});
    visitor(FVisitKPPName, QStringLiteral("VISITKPPNAME"));
}

void TCustomPersonsTable::BeforeAddMarksField(QString &AName, QString &ACaption,
                                              TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddMarksField(AName, ACaption, AOptions);
    AName = QStringLiteral("Groups");
}

void TCustomPersonsTable::BeforeAddNameField(QString &ACaption, TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddNameField(ACaption, AOptions);
    AOptions = AOptions + TTlmFieldOptions{foWordsFirstCaps, foUseSuggestions};
}

TTlmTable *TCustomPersonsTable::CreateGroupsTable(const QString &ATableName,
                                                  const QString &ACharName)
{
    if (!DataBase())
        return nullptr;
    return DataBase()->CreateTable(nullptr, TableCreatorOf<TMarksTable>(),
                                   TTlmTableOptions(etoAllowImport) | etoSmallDictionary,
                                   ATableName, ACharName);
}

TTlmCustomDataCell *TCustomPersonsTable::PersonCellByName(const QString &AName)
{
    if (TTlmField *field = FieldByName(AName))
        return field;
    // The address groups go by the names of their properties.
    const std::pair<QStringView, TTlmAddressFields *> groups[] = {
        {u"LAddr", FLAddr},
        {u"BirthAddr", FBirthAddr},
    };
    for (const auto &[name, group] : groups)
        if (group && AName.compare(name, Qt::CaseInsensitive) == 0)
            return group;
    return nullptr;
}

void TCustomPersonsTable::SwitchOffFields(const QStringList &ANames)
{
    for (const QString &name : ANames)
        if (TTlmCustomDataCell *cell = PersonCellByName(name))
            cell->SetCustomActive(false);
}

// ---------------------------------------------------------------- ext persons

void TCustomExtPersonsTable::CreateMainFields()
{
    TCustomPersonsTable::CreateMainFields();
    FIsCompany = AddBooleanField(QStringLiteral("IsCompany"), QStringLiteral("Организация"),
                                 {foHideByDefault, foFilter});
    FIsCompany->SetMacro(QStringLiteral("ISCOMPANY"));
    if (!FIsOwnCompany)
        FIsCompany->NeedModule(kCompanyPersons);
}

bool TCustomExtPersonsTable::CurrentIsCompany()
{
    return FIsCompany->Value();
}

// ---------------------------------------------------------------- roles

void TCustomPersonRolesTable::CreateFields()
{
    TTlmTable::CreateFields();
    CreatePersonFields();
    QList<TTlmRefField *> refs;
    QList<TTlmField *> names;
    GetPersonFields(refs, names);
    // The name of each reference's record, hidden; the shown name is the
    // first of them that has a value.
    TTlmFieldDynArray shown;
    for (int i = 0; i < refs.size() && i < names.size(); ++i) {
        if (!names[i])
            continue;
        TTlmStringField *name =
            AddLookupStringField(refs[i]->FieldName() + QStringLiteral("Name"), refs[i]->Caption(),
                                 {foHidden}, refs[i], names[i]);
        name->SetModuleDepending(refs[i]->ModuleDepending() ? *refs[i]->ModuleDepending()
                                                            : TModuleDepending());
        shown.append(name);
    }
    FName = AddAggregateStringField(QStringLiteral("Name"), LoadLocalizedString(sCustomPersonsName),
                                    {foReadOnly, foFixed, foShowInSelectForm}, shown, nullptr);
    FName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FName);
    SetSortFieldsByDefault({FName});
}

void TCustomPersonRolesTable::CreatePersonFields()
{
    const TTlmFieldOptions options{foHideByDefault, foKey, foLinkToOwnerTable,
                                   foLinkToOwnerTableForceFillMacros,
                                   foLinkToOwnerTableNoArchiveByOwner};
    FEmployeeID = AddRefField(TableName() == QLatin1String("Users") ? QStringLiteral("EmployeeID")
                                                                    : QStringLiteral("PersonID"),
                              QStringLiteral("Сотрудник"),
                              LinkedTable(this, QStringLiteral("Persons")), options);
    FEmployeeID->SetMacro(QStringLiteral("EMPLOYEE"));
    FClientID = AddRefField(QStringLiteral("ClientID"), QStringLiteral("Клиент"),
                            LinkedTable(this, QStringLiteral("Clients")), options);
    FClientID->SetMacro(QStringLiteral("CLIENT"));
    FClientID->NeedModule(kCustomPersonsClients);
    FPartnerID = AddRefField(QStringLiteral("PartnerID"), QStringLiteral("Партнер"),
                             LinkedTable(this, QStringLiteral("Partners")), options);
    FPartnerID->SetMacro(QStringLiteral("PARTNER"));
    FPartnerID->NeedModule(kCustomPersonsPartners);
}

void TCustomPersonRolesTable::GetPersonFields(QList<TTlmRefField *> &ARefFields,
                                              QList<TTlmField *> &ANameFields)
{
    ARefFields = {FEmployeeID, FClientID, FPartnerID};
    ANameFields.clear();
    for (TTlmRefField *ref : ARefFields) {
        auto *table = dynamic_cast<TTlmCustomTable *>(ref->RefTo());
        ANameFields.append(table ? table->NameField() : nullptr);
    }
}

bool TCustomPersonRolesTable::ConsidersClientRole() const
{
    return !Loading() && !Duplicating() && !Importing();
}

void TCustomPersonRolesTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::AfterPost(AInsertingIndex, AEditingIndex);
    if (ConsidersClientRole() && AInsertingIndex >= 0 && !FClientID->IsNull())
        ClientRoleAdded();
}

void TCustomPersonRolesTable::BeforeDelete()
{
    TTlmTable::BeforeDelete();
    if (ConsidersClientRole() && !FClientID->IsNull())
        ClientRoleDeleting();
}

void TCustomPersonRolesTable::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    TTlmTable::CurrentFillTriggerParams(AParams);
    for (TTlmRefField *ref : {FEmployeeID, FClientID, FPartnerID}) {
        if (ref->IsNull())
            continue;
        AParams.FPersonsTable = dynamic_cast<TTlmTable *>(ref->RefTo());
        AParams.FPersons = ref->GetIDs();
        return;
    }
}

void TCustomPersonsTable::ExtractFIO(const QString &AName, QString &ALastName, QString &AFirstName,
                                     QString &AMiddleName)
{
    const QStringList words = AName.simplified().split(u' ', Qt::SkipEmptyParts);
    ALastName = words.value(0);
    AFirstName = words.value(1);
    AMiddleName = words.value(2);
}

void TCustomPersonsTable::ExtractPassportNumber(const QString &AText, QString &ASeries,
                                                QString &ANumber)
{
    const QString text = AText.trimmed();
    const qsizetype blank = text.lastIndexOf(u' ');
    ASeries = blank < 0 ? QString() : text.left(blank).trimmed();
    ANumber = blank < 0 ? text : text.mid(blank + 1);
}
