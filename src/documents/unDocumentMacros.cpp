/*
 * Builds the set of macros that document templates and formulas share: dates, general settings,
 * the own company and the current user. FillMacrosEx does the filling, CreateMacrosEx gives it a
 * new set, and GeneralFormulaMacros flattens that set into a list for formulas. RegisterDocuments
 * installs the list as the database's default provider. Values come from the current record of
 * shared tables, so the code takes a table reference and a read lock before it moves to a record
 * and reads it.
 */
#include "documents/unDocumentMacros.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"
#include "documents/unFMSNotify.h"
#include "documents/unOfficeWriter.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/rights/unUserSession.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"

#include <QTime>

namespace
{

constexpr TLocalizedString sDmDataBaseID{u"Database identifier", u"Идентификатор базы данных"};
constexpr TLocalizedString sDmName{u"Name", u"Наименование"};
constexpr TLocalizedString sDmPhone{u"Phone", u"Телефон"};
constexpr TLocalizedString sDmEmail{u"E-mail", u"E-mail"};
constexpr TLocalizedString sDmUser{u"User", u"Пользователь"};

// Shared by both sources of the company, the table and the general values, so the group has the
// same description whichever one fills it.
const QString kDmOwnCompany = QStringLiteral("Собственная организация");

// The record's macros under "PREFIX" (deprecated) and "PREFIX.".
void DmFillTwice(TMacros *AMacros, const QString &APrefix, const QString &ADescription,
                 const std::function<void()> &AFill)
{
    // AFill runs once per level, so it must be repeatable and must close any level it opens. For
    // the prefix OWN, a macro NAME comes out as OWNNAME and as OWN.NAME.
    AMacros->BeginLevel(APrefix, ADescription, moDeprecated);
    AFill();
    AMacros->EndLevel();
    AMacros->BeginLevel(APrefix + QLatin1Char('.'), ADescription);
    AFill();
    AMacros->EndLevel();
}

// The record of ATable fills the set twice; false when it is not found.
bool DmFillRecordTwice(TMacros *AMacros, TTlmTable *ATable, const TID &AID, const QString &APrefix,
                       const QString &ADescription)
{
    // Locals are destroyed in reverse order, so the lock is released while the reference is still
    // held.
    TTableReference reference(ATable);
    TTableReadLock lock(ATable);
    // Returns before any level is opened, so after false the set is unchanged and the caller may
    // fill the same prefix from another source.
    if (AID.isEmpty() || !ATable->Locate(AID))
        return false;
    DmFillTwice(AMacros, APrefix, ADescription, [&] {
        // Locating again: filling may move the table.
        ATable->Locate(AID);
        ATable->CurrentFillMacros(AMacros);
    });
    return true;
}

TUserSession *DmSession()
{
    // Null both when there is no session and when it is of another class, so callers have to test
    // the result.
    return dynamic_cast<TUserSession *>(TableUserSession());
}

// The first non-empty ID wins: the caller's, then the session's, then the default in the general
// settings, then the only company there is today. An empty result means that no choice could be
// made.
TID DmOwnCompany(TTlmTable *AOwnCompanies, const TID &AGiven)
{
    if (!AGiven.isEmpty())
        return AGiven;
    if (TUserSession *session = DmSession(); session && !session->UserOwnCompany().isEmpty())
        return session->UserOwnCompany();
    if (Gen() && Gen()->Active() && Gen()->DefaultOwnCompany()) {
        TTableReference reference(Gen());
        TTableReadLock lock(Gen());
        if (!Gen()->IsEmpty()) {
            // The field gives the value of the current record, so the table has to stand on its
            // first record before Value is read.
            Gen()->First();
            if (const TID id = Gen()->DefaultOwnCompany()->Value(); !id.isEmpty())
                return id;
        }
    }
    TTableReference reference(AOwnCompanies);
    const TIDs actual = AOwnCompanies->CollectAll(LocalDateToday());
    // One company needs no choice. With none or with two or more the result is empty, and
    // FillMacrosEx then turns to the general values.
    return actual.size() == 1 ? actual.first() : TID();
}

void DmOwnCompanyFromGeneralValues(TMacros *AMacros)
{
    auto *values = dynamic_cast<TGeneralValuesTable *>(GeneralValuesTable);
    // Key is the ID of the general value and Name the macro's name under the prefix. Keys are
    // texts, not numbers, as "5A" shows.
    const struct {
        const char *Key;
        const char *Name;
        QString Description;
    } items[] = {
        {"1", "NAME", LoadLocalizedString(sDmName)},
        {"2", "DIRECTOR", QStringLiteral("Руководитель")},
        {"3", "PHONE", LoadLocalizedString(sDmPhone)},
        {"4", "FAX", QStringLiteral("Факс")},
        {"17", "EMAIL", LoadLocalizedString(sDmEmail)},
        {"18", "WEBSITE", QStringLiteral("Сайт")},
        {"5A", "YCOUNTRY", QStringLiteral("Страна юридического адреса")},
        {"5B", "YREGION", QStringLiteral("Регион юридического адреса")},
        {"5C", "YCITY", QStringLiteral("Город юридического адреса")},
        {"5", "YADDRESS", QStringLiteral("Юридический адрес")},
        {"6", "FADDRESS", QStringLiteral("Фактический адрес")},
        {"7", "INN", QStringLiteral("ИНН")},
        {"8", "KPP", QStringLiteral("КПП")},
        {"9", "OGRN", QStringLiteral("ОГРН")},
        {"10", "OKPO", QStringLiteral("ОКПО")},
        {"12", "BANK", QStringLiteral("Банк")},
        {"13", "BIK", QStringLiteral("БИК")},
        {"14", "KS", QStringLiteral("Корреспондентский счет")},
        {"15", "RS", QStringLiteral("Расчетный счет")},
    };
    // Without values the macros are still added, with empty texts, so the names and descriptions
    // are the same in every mode. A missing table, or one of another class, is handled in the same
    // way.
    const bool withValues = AMacros->FillMode() != mfmDefine && values;
    const auto fill = [&] {
        DmFillTwice(AMacros, QStringLiteral("OWN"), kDmOwnCompany, [&] {
            // Runs twice through DmFillTwice, so the 19 items give 38 macros.
            for (const auto &item : items)
                AMacros->Add(QString::fromLatin1(item.Name),
                             withValues ? values->GetValues(TID(QString::fromLatin1(item.Key)))
                                        : QString(),
                             item.Description);
        });
    };
    if (withValues) {
        // Held across the whole fill, because GetValues is called for each item. The other branch
        // may have a null table and so takes no reference.
        TTableReference reference(values);
        fill();
    } else {
        fill();
    }
}

} // namespace

// Adds to the set it is given. ADataBase may be null, which leaves DBACCOUNT empty, and an empty
// AOwnCompany leaves the choice to DmOwnCompany.
void FillMacrosEx(TMacros *AMacros, ITlmFieldsDataBase *ADataBase, const TID &AOwnCompany)
{
    // This level stays open until the general settings have been added, so the day groups below
    // are nested in it. The empty prefix groups the macros without changing their names.
    AMacros->BeginLevel(QString(), QStringLiteral("Общие значения"));
    AMacros->Add(QStringLiteral("DBACCOUNT"), ADataBase ? ADataBase->Account() : QString(),
                 LoadLocalizedString(sDmDataBaseID));
    // Read once, so that today, yesterday and tomorrow agree even if midnight passes during the
    // fill. One unit is one day.
    const TDateTime today = LocalDateToday();
    AMacros->BeginLevel(QString(), QStringLiteral("Сегодня"));
    AMacros->AddDate(QStringLiteral("NOW"), QString(), today, QStringLiteral("Сегодня"));
    AMacros->EndLevel();
    AMacros->Add(QStringLiteral("NOWTIME"),
                 QTimeFromDateTime(LocalDateTimeNow()).toString(FormatSettings().ShortTimeFormat),
                 QStringLiteral("Текущее время"));
    AMacros->BeginLevel(QString(), QStringLiteral("Вчера"));
    AMacros->AddDate(QStringLiteral("YESTERDAY"), QString(), today - 1, QStringLiteral("Вчера"), {},
                     false);
    AMacros->EndLevel();
    AMacros->BeginLevel(QString(), QStringLiteral("Завтра"));
    AMacros->AddDate(QStringLiteral("TOMORROW"), QString(), today + 1, QStringLiteral("Завтра"), {},
                     false);
    AMacros->EndLevel();
    if (Gen() && Gen()->Active()) {
        TTableReference reference(Gen());
        TTableReadLock lock(Gen());
        if (!Gen()->IsEmpty()) {
            // DmOwnCompany also moves this table, so the position is set anew before each use.
            Gen()->First();
            Gen()->CurrentFillMacros(AMacros);
        }
    }
    AMacros->EndLevel();

    TTlmTable *own = OwnCompaniesTable;
    if (own && own->Active()) {
        const TID id = DmOwnCompany(own, AOwnCompany);
        // False means an empty ID or a record that is not found. Only the empty ID falls back to
        // the general values; a company that was named but is missing gets just the warning, so
        // another company's details do not take its place.
        if (!DmFillRecordTwice(AMacros, own, id, QStringLiteral("OWN"), kDmOwnCompany)) {
            LogWarning(QStringLiteral("Macros.CreateEx.OwnCompanyNotFound ") + id);
            // None chosen (no default among several, or none entered): the
            // company of the general values, so that a template's seller
            // is filled, if only with nothing.
            if (id.isEmpty())
                DmOwnCompanyFromGeneralValues(AMacros);
        }
    } else {
        DmOwnCompanyFromGeneralValues(AMacros);
    }

    // The results are not used: an empty ID or a missing record simply adds nothing. If both
    // records are found, both go under USER, the employee's first.
    if (ITlmUserSession *session = TableUserSession()) {
        const QString user = LoadLocalizedString(sDmUser);
        if (PersonsTable && PersonsTable->Active())
            DmFillRecordTwice(AMacros, PersonsTable, session->UserEmployee(),
                              QStringLiteral("USER"), user);
        if (PartnersTable && PartnersTable->Active())
            DmFillRecordTwice(AMacros, PartnersTable, session->UserPartner(),
                              QStringLiteral("USER"), user);
    }
}

std::unique_ptr<TMacros> CreateMacrosEx(ITlmFieldsDataBase *ADataBase, TMacrosTarget ATarget,
                                        TMacrosFillMode AFillMode, const TID &AOwnCompany)
{
    // The fill mode is given at construction because the filling code reads it from the set.
    auto macros = std::make_unique<TMacros>(ATarget, AFillMode);
    FillMacrosEx(macros.get(), ADataBase, AOwnCompany);
    return macros;
}

QList<TFormulaGlobalMacro> GeneralFormulaMacros(ITlmFieldsDataBase *ADataBase, bool AValues)
{
    // The empty ID makes DmOwnCompany pick the company. Without AValues the set is filled in
    // define mode, for names and descriptions only.
    const auto macros =
        CreateMacrosEx(ADataBase, mtGeneral, AValues ? mfmPlainValues : mfmDefine, TID());
    QList<TFormulaGlobalMacro> result;
    for (int i = 0; i < macros->Count(); ++i) {
        TMacro *macro = macros->Macros(i);
        // An entry of the result carries only text, so macros with a value object are left out.
        // Deprecated is what DmFillTwice marks its undotted level with; the dotted one has no such
        // mark.
        if (macro->ValueObject() || macro->Options().testFlag(moDeprecated))
            continue;
        // The texts are taken out here because the set, which is local, is destroyed on return.
        result.append({macro->Name(), macro->Description(), macro->DescriptionsPath(),
                       AValues ? macro->Value() : QString()});
    }
    return result;
}

void RegisterDocuments()
{
    // The lambda captures nothing, so it depends on no object's lifetime; the database comes with
    // each call.
    TTlmDataBase::SetDefaultGeneralMacrosProvider([](TTlmDataBase *ADataBase, bool AValues) {
        return GeneralFormulaMacros(ADataBase, AValues);
    });
    RegisterOfficeWriters();
    RegisterFMSNotifyModule();
}
