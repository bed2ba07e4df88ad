/*
 * Moves one company record between the general values and a table that lives outside any database.
 * Load reads the texts through the key and field pairs of TextKeys, posts the record, and then
 * sets FApplyChangesOnPost. From that point AfterPost hands a post on to WriteBack, which walks
 * the same pairs in the other direction. Both directions need GeneralValues() and throw when it
 * returns null. Two phone flags travel beside the texts under keys of their own.
 */
#include "model/persons/unOwnCompanyTable.h"

#include "base/process/cuLog.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unBuildingsTables.h"
#include "model/settings/unGeneralValues.h"

namespace
{

// Kept apart from TextKeys because these two values are flags, stored as "1" or "0", and not
// texts.
const QString OwnCompanyKeyFullPhone = QStringLiteral("3A");
const QString OwnCompanyKeyFullFax = QStringLiteral("4A");

QString OwnCompanyFlagText(bool AValue)
{
    return AValue ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TOwnCompanyTable::TOwnCompanyTable()
{
    // Before the fields are made: the company fields need no module here.
    SetIsOwnCompany(true);
}

void TOwnCompanyTable::Create()
{
    SetImageIndex(83);
    SetTableCaption(QStringLiteral("Реквизиты"));
    TCustomExtPersonsTable::Create();
}

void TOwnCompanyTable::CreateMainFields()
{
    // The list of unwanted fields is taken from the own-companies registry, so a change there
    // changes this table too.
    SwitchOffFields(TOwnCompaniesTable::SwitchedOffPersonFields());
    TCustomExtPersonsTable::CreateMainFields();
    const std::initializer_list<TTlmCustomDataCell *> unkept = {
        YAddr()->PostIndex(), LAddr()->PostIndex(), DirectorRP(), DirectorPost(),
        DirectorByDoc(),      Image(),              AdditPhones()};
    // A pointer in the list may be null, so it is tested before the field is switched off.
    for (TTlmCustomDataCell *cell : unkept)
        if (cell)
            cell->SetCustomActive(false);
}

std::vector<std::pair<QString, TTlmCustomStringField *>> TOwnCompanyTable::TextKeys() const
{
    // Load and WriteBack both run over this list, so a pair added here is read and stored with no
    // further change. Renaming a key would leave values already stored under the old one unread.
    // The address objects are dereferenced without a test, so they must exist before the call.
    return {
        {QStringLiteral("1"), NameField()},        {QStringLiteral("2"), Director()},
        {QStringLiteral("7"), INN()},              {QStringLiteral("9"), OGRN()},
        {QStringLiteral("8"), KPP()},              {QStringLiteral("10"), OKPO()},
        {QStringLiteral("5A"), YAddr()->Country()}, {QStringLiteral("5B"), YAddr()->Region()},
        {QStringLiteral("5C"), YAddr()->City()},   {QStringLiteral("5"), YAddr()->Address()},
        {QStringLiteral("6A"), LAddr()->Country()}, {QStringLiteral("6B"), LAddr()->Region()},
        {QStringLiteral("6C"), LAddr()->City()},   {QStringLiteral("6"), LAddr()->Address()},
        {QStringLiteral("3"), Phone()},            {QStringLiteral("4"), Fax()},
        {QStringLiteral("17"), Email()},           {QStringLiteral("18"), Website()},
        {QStringLiteral("15"), RS()},              {QStringLiteral("12"), Bank()},
        {QStringLiteral("13"), BIK()},             {QStringLiteral("14"), KS()},
        {QStringLiteral("19"), Notes()},
    };
}

void TOwnCompanyTable::Load()
{
    LogInfo(QStringLiteral("OwnCompanyTable.Load"));
    TGeneralValuesTable *values = GeneralValues();
    if (!values)
        throw Exception(QStringLiteral("Реквизиты организации недоступны без открытой базы данных"));
    CreateIndependent(etoNoDataBaseDependent);
    // Held until Load returns, so it spans the append, the filling and the post.
    TTableUpdateLock lock(this, true);
    Append();
    // A failure while filling or posting cancels the appended record and passes on;
    // FApplyChangesOnPost is then still false.
    try {
        IsCompany()->SetValue(true);
        for (const auto &[key, field] : TextKeys())
            field->SetValue(values->GetValues(key));
        // The default name goes into the record alone; it reaches the general values with the
        // first post after Load.
        if (NameField()->Value().isEmpty())
            NameField()->SetValue(QStringLiteral("Компания 1"));
        // A flag is false when the stored text is exactly "0". A key with no text therefore reads
        // as true, as does "1".
        FullPhoneSpecified()->SetValue(values->GetValues(OwnCompanyKeyFullPhone) != u'0');
        FullFaxSpecified()->SetValue(values->GetValues(OwnCompanyKeyFullFax) != u'0');
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
    FRecordID = Cur();
    // Set after the post above, so that filling the record does not write the values just read
    // straight back.
    FApplyChangesOnPost = true;
}

void TOwnCompanyTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomExtPersonsTable::AfterPost(AInsertingIndex, AEditingIndex);
    if (FApplyChangesOnPost)
        WriteBack();
}

void TOwnCompanyTable::WriteBack()
{
    LogInfo(QStringLiteral("OwnCompanyTable.WriteBack"));
    TGeneralValuesTable *values = GeneralValues();
    if (!values)
        throw Exception(QStringLiteral("Реквизиты организации недоступны без открытой базы данных"));
    // The lock is on the general values, not on this table, and spans the whole series of writes.
    TTableUpdateLock lock(values, false);
    for (const auto &[key, field] : TextKeys())
        values->SetValues(key, field->Value());
    values->SetValues(OwnCompanyKeyFullPhone, OwnCompanyFlagText(FullPhoneSpecified()->Value()));
    values->SetValues(OwnCompanyKeyFullFax, OwnCompanyFlagText(FullFaxSpecified()->Value()));
}
