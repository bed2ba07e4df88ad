/*
 * Keeps the working list of recipients of one messaging task, for either e-mail or phone messages;
 * FIsEmail decides which contact counts. Rows are added by hand, by import or from clients,
 * partners and employees, or are read by LoadTask from the stored recipients, to which SaveTask
 * writes them back. FExistingRecipientID ties a row to its stored recipient and decides whether
 * saving edits or appends. Many methods work by moving the table's current record, so the helpers
 * that fill a row expect it to be current and in edit mode.
 */
#include "messaging/unRecipientsTable.h"

#include "base/values/cuPhoneText.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "messaging/unEmailMIME.h"
#include "messaging/unMessaging.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"

#include <QSet>

#include <utility>

namespace
{

constexpr int kSuccessImage = 37;
constexpr int kFailImage = 7;
constexpr int kFreeRowImage = 183;
constexpr int kCompaniesModule = 8192;

// Null when the clients table is absent or of another class; callers must allow for that.
TClientsTable *RecipientClients()
{
    return dynamic_cast<TClientsTable *>(ClientsTable);
}

// Lets a column carry the same caption as the matching clients field, with a fixed caption when
// that field does not exist.
QString CaptionOr(TTlmField *AField, const QString &ADefault)
{
    return AField ? AField->Caption() : ADefault;
}

// Runs AEdit on the current record in one edit cycle.
template <class F> void EditCurrent(TTlmTable *ATable, F &&AEdit)
{
    // Edit stands outside the try, so Cancel runs only for an edit that has begun. The caller must
    // have located the record, and AEdit must leave it current, since Post applies to the current
    // record.
    ATable->Edit();
    try {
        AEdit();
        ATable->Post();
    } catch (...) {
        ATable->Cancel();
        throw;
    }
}

} // namespace

// Gives the form in which numbers are stored and compared. A number not marked as full is first
// formatted with its code, so a short and a full spelling can meet in one key. An empty number
// stays empty, which RemoveDuplicates takes as nothing to compare.
QString RecipientPhoneDigits(const QString &APhone, bool AFullPhone)
{
    if (APhone.isEmpty())
        return QString();
    return PhoneToDigits(AFullPhone ? APhone : FormatPhoneNumberWithCode(APhone));
}

// FIsEmail must be settled before the fields are created, because it fixes which contact can be
// edited: the phone is read-only in an e-mail list and the address in a phone list. The other
// contact is still kept, filled from the person for information.
void TRecipientsTable::CreateFields()
{
    TTlmTable::CreateFields();
    TClientsTable *clients = RecipientClients();
    // Holds the ID of the stored recipient behind the row; empty for a row not saved yet.
    FExistingRecipientID =
        AddRefField(QStringLiteral("ExistingRecipientID"), QString(), nullptr, {foHidden});
    FSendStatus =
        AddEnumField(QStringLiteral("SendStatus"), QStringLiteral("Статус отправки"), {foReadOnly});
    FSendStatus->Enum().Add(mssNotDone, -1, QStringLiteral("Не выполнялось"));
    FSendStatus->Enum().Add(mssSuccess, -1, QStringLiteral("Успешно"));
    FSendStatus->Enum().Add(mssFailure, -1, QStringLiteral("Неудачно"));
    FSendStatus->Enum().Add(mssNotSupported, -1,
                            QStringLiteral("Получатель не поддерживает этот метод отправки"));
    FSendError = AddStringField(QStringLiteral("SendError"), QStringLiteral("Причина неудачи"),
                                {foReadOnly, foWidthLonger});
    FName = AddStringField(QStringLiteral("Name"), QStringLiteral("Имя"), {foWidthLong});
    TTlmFieldOptions phoneOptions;
    if (FIsEmail)
        phoneOptions.Include(foReadOnly);
    FPhone = AddPhoneField(
        QStringLiteral("Phone"),
        CaptionOr(clients ? clients->Phone() : nullptr, QStringLiteral("Телефон")), phoneOptions);
    FFullPhoneSpecified =
        AddBooleanField(QStringLiteral("FullPhoneSpecified"), QString(), {foHidden});
    FPhone->SetFullSpecifiedField(FFullPhoneSpecified);
    TTlmFieldOptions emailOptions;
    if (!FIsEmail)
        emailOptions.Include(foReadOnly);
    FEmail = AddStringField(
        QStringLiteral("Email"),
        CaptionOr(clients ? clients->Email() : nullptr, QStringLiteral("E-mail")), emailOptions);
    FIsCompany = AddBooleanField(
        QStringLiteral("IsCompany"),
        CaptionOr(clients ? clients->IsCompany() : nullptr, QStringLiteral("Компания")),
        {foReadOnly});
    // Ties the column to a program module, so code reading a field like this checks that it is
    // active first.
    FIsCompany->NeedModule(kCompaniesModule);
    FBlackList = AddBooleanField(
        QStringLiteral("BlackList"),
        CaptionOr(clients ? clients->BlackList() : nullptr, QStringLiteral("Черный список")),
        {foReadOnly});
    FClientID = AddRefField(QStringLiteral("ClientID"), QString(), ClientsTable, {foHidden});
    FEmployeeID = AddRefField(QStringLiteral("EmployeeID"), QString(), PersonsTable, {foHidden});
    FPartnerID = AddRefField(QStringLiteral("PartnerID"), QString(), PartnersTable, {foHidden});
    AddNotesField();
    SetDisplayNameField(FName);
    SetSortFieldsByDefault({FName});
}

// The result of sending outweighs the kind of person: a sent or failed row shows that, and only
// other rows show partner, client or employee. A row with none of these references gets the free
// row picture.
int TRecipientsTable::CurrentImageIndex()
{
    const int status = FSendStatus->IsNull() ? 0 : int(FSendStatus->Value());
    if (status == mssSuccess)
        return kSuccessImage;
    if (status == mssFailure || status == mssNotSupported)
        return kFailImage;
    const bool company = FIsCompany->Value();
    if (!FPartnerID->Value().isEmpty())
        return TPartnersTable::GetImageIndexEx(company);
    if (!FClientID->Value().isEmpty())
        return TClientsTable::GetImageIndexEx(company, FBlackList->Value());
    if (!FEmployeeID->Value().isEmpty() && PersonsTable)
        return PersonsTable->ImageIndex();
    return kFreeRowImage;
}

// The contact messages go to in this kind of list; the other contact field is not consulted.
QString TRecipientsTable::CurrentContact()
{
    return FIsEmail ? FEmail->Value() : FPhone->Value();
}

void TRecipientsTable::BeforeDelete()
{
    TTlmTable::BeforeDelete();
    // Read while the record still exists, because the handler needs the stored ID. Rows never
    // saved have none and are dropped without notice.
    const TID existing = FExistingRecipientID->Value();
    if (!existing.isEmpty() && OnDeleteExisting)
        OnDeleteExisting(existing);
}

// The handler is optional. SaveTask takes it away for a moment while it writes links into the
// rows, so this must cope with its absence.
void TRecipientsTable::DataChanged()
{
    TTlmTable::DataChanged();
    if (OnDataChanged)
        OnDataChanged();
}

// ------------------------------------------------------------------ rows

TID TRecipientsTable::AddRow(int AStatus, const QString &AName, const QString &AContact)
{
    TTableUpdateLock lock(this, false);
    Append();
    try {
        FSendStatus->SetValue(AStatus);
        FFullPhoneSpecified->SetValue(true);
        if (!AName.isEmpty())
            FName->SetValue(AName);
        if (FIsEmail) {
            FEmail->SetValue(AContact);
        } else {
            FPhone->SetValue(AContact);
            // Replaces the value set above: a phone row counts its number as full when there is
            // one, and an empty number is not marked as full.
            FFullPhoneSpecified->SetValue(!AContact.isEmpty());
        }
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
    // Callers that go on filling the row locate it by this ID instead of relying on the current
    // record.
    return Cur();
}

namespace
{

// Chooses the reference column by the class of the persons table. Null means a kind of person the
// list cannot refer to, and the callers then find or fill nothing.
TTlmRefField *PersonRefOf(TRecipientsTable *ARows, TTlmTable *APersonsTable)
{
    if (dynamic_cast<TPartnersTable *>(APersonsTable))
        return ARows->PartnerID();
    if (dynamic_cast<TClientsTable *>(APersonsTable))
        return ARows->ClientID();
    if (dynamic_cast<TEmployeesTable *>(APersonsTable))
        return ARows->EmployeeID();
    return nullptr;
}

} // namespace

// Returns an empty ID when the person is not in the list, the person ID is empty or the table is
// not of a known kind.
TID TRecipientsTable::FindPersonRow(TTlmTable *APersonsTable, const TID &APerson)
{
    TTlmRefField *ref = PersonRefOf(this, APersonsTable);
    if (!ref || APerson.isEmpty())
        return TID();
    TTableReadLock read(this);
    for (First(); !Eof(); Next())
        if (ref->Value() == APerson)
            return Cur();
    return TID();
}

// Adding the same person twice gives back the existing row, left as it is, so choosing a person
// again neither doubles the row nor overwrites changes made by hand.
TID TRecipientsTable::AddPerson(TTlmTable *APersonsTable, const TID &APerson)
{
    if (const TID row = FindPersonRow(APersonsTable, APerson); !row.isEmpty())
        return row;
    TTableUpdateLock lock(this, false);
    // The row is posted blank first and then filled in a second edit, because
    // FillCurrentFromPerson works on a current record.
    const TID row = AddRow(mssNotDone, QString(), QString());
    Locate(row);
    EditCurrent(this, [&] { FillCurrentFromPerson(APersonsTable, APerson, true); });
    return row;
}

// Copies a person into the current row, which must already be in edit mode. With AFully the name
// and both contacts are taken. Without it the name and the contact used for sending stay, and just
// the other contact is taken: the phone in an e-mail list, the address in a phone list. If the
// person is not found, the row is left unchanged.
void TRecipientsTable::FillCurrentFromPerson(TTlmTable *APersonsTable, const TID &APerson,
                                             bool AFully)
{
    auto *persons = dynamic_cast<TCustomPersonsTable *>(APersonsTable);
    TTlmRefField *ref = PersonRefOf(this, APersonsTable);
    if (!persons || !ref)
        return;
    TTableReadLock read(persons);
    if (!persons->Locate(APerson))
        return;
    if (AFully)
        FName->SetValue(persons->CurrentDisplayName());
    if ((AFully || FIsEmail) && persons->Phone()) {
        FPhone->SetValue(persons->Phone()->Value());
        // A number counts as full unless the person says otherwise: a missing field or an empty
        // value gives true, and just a stored false gives false.
        FFullPhoneSpecified->SetValue(!persons->FullPhoneSpecified() ||
                                      persons->FullPhoneSpecified()->IsNull() ||
                                      persons->FullPhoneSpecified()->Value());
    }
    if ((AFully || !FIsEmail) && persons->Email())
        FEmail->SetValue(persons->Email()->Value());
    // An inactive field counts as not a company, so its value is not read.
    if (auto *ext = dynamic_cast<TCustomExtPersonsTable *>(persons); ext && ext->IsCompany())
        FIsCompany->SetValue(ext->IsCompany()->Active() && ext->IsCompany()->Value());
    if (auto *clients = dynamic_cast<TClientsTable *>(persons); clients && clients->BlackList())
        FBlackList->SetValue(clients->BlackList()->Value());
    ref->SetValue(APerson);
    if (persons->Notes())
        Notes()->SetAsVariant(persons->Notes()->AsVariant());
}

// Brings rows tied to a person up to date with that person's card, replacing the name and contacts
// in them. Rows typed in by hand have no reference and are not touched.
void TRecipientsTable::RefillPersons()
{
    TTableUpdateLock lock(this, true);
    // The IDs are collected before any edit, because refilling writes the name, by which the table
    // is sorted, and a row could move while the walk is under way.
    TIDs rows;
    {
        TTableReadLock read(this);
        for (First(); !Eof(); Next())
            if (!FClientID->Value().isEmpty() || !FEmployeeID->Value().isEmpty() ||
                !FPartnerID->Value().isEmpty())
                rows << Cur();
    }
    for (const TID &row : std::as_const(rows)) {
        if (!Locate(row))
            continue;
        // Table and person ID are chosen by the same order, partner, client, employee; the two
        // choices must stay in step, or an ID would be looked up in the wrong table.
        TTlmTable *table = !FPartnerID->Value().isEmpty()  ? PartnersTable
                           : !FClientID->Value().isEmpty() ? ClientsTable
                                                           : PersonsTable;
        const TID person = !FPartnerID->Value().isEmpty()  ? FPartnerID->Value()
                           : !FClientID->Value().isEmpty() ? FClientID->Value()
                                                           : FEmployeeID->Value();
        EditCurrent(this, [&] { FillCurrentFromPerson(table, person, true); });
    }
}

// Each record holds the name first and the contact second; a missing column reads as empty text.
// An address with a problem is refused with a message and the import goes on with the next record.
// Phone numbers are not checked here. Returns the IDs of the rows added.
TIDs TRecipientsTable::AddImportedRows(const QList<QStringList> &ARecords, QStringList &ARefused)
{
    TIDs rows;
    for (qsizetype i = 0; i < ARecords.size(); ++i) {
        const QString name = ARecords[i].value(0).trimmed();
        const QString contact = ARecords[i].value(1).trimmed();
        // A row without a contact may still be filled in by hand.
        if (FIsEmail && !contact.isEmpty()) {
            const QString address = EmailContactAddress(contact);
            if (const QString problem = EmailAddressProblem(address); !problem.isEmpty()) {
                // Rows are counted from 1 for the reader, so index 0 is reported as row 1. Name
                // and problem go into one arg call, so a "%3" inside the name is not taken for a
                // placeholder.
                ARefused << QStringLiteral("Строка %1 «%2»: %3")
                                .arg(i + 1)
                                .arg(EscapeControlChars(name), problem);
                continue;
            }
        }
        // The contact is stored as it was given, not as the address extracted for the check.
        rows << AddRow(mssNotDone, name, contact);
    }
    return rows;
}

// --------------------------------------------------------- rules of the list

TIDs TRecipientsTable::RemoveDuplicates()
{
    TIDs duplicates;
    {
        TTableReadLock read(this);
        QSet<QString> seen;
        // Table order: the order the rows were added in.
        const qint32 count = RecordCount();
        for (qint32 i = 0; i < count; ++i) {
            // Moves by record number instead of First and Next, so the row kept is the one added
            // earliest and not the first by name.
            SetCurrentRecordIndex(i);
            const QString key =
                FIsEmail ? FEmail->Value().trimmed().toLower()
                         : RecipientPhoneDigits(FPhone->Value(), FFullPhoneSpecified->Value());
            // Rows still without a contact are not duplicates of one another and stay.
            if (key.isEmpty())
                continue;
            if (seen.contains(key))
                duplicates << Cur();
            else
                seen.insert(key);
        }
    }
    // Deletion waits until the pass and its read lock are over, since removing records during it
    // would shift the numbers being counted.
    if (!duplicates.isEmpty()) {
        TTableUpdateLock lock(this, true);
        DeleteRecords(duplicates);
    }
    return duplicates;
}

// Stricter for e-mail than for phones: an address with any problem counts as missing, while a
// phone needs just one phone character. RowsWithEmptyContact is the milder test, for blank text
// alone.
TIDs TRecipientsTable::RowsWithoutContact()
{
    TIDs rows;
    TTableReadLock read(this);
    for (First(); !Eof(); Next()) {
        const bool without =
            FIsEmail ? !EmailAddressProblem(EmailContactAddress(FEmail->Value())).isEmpty()
                     : ExtractPhoneChars(FPhone->Value()).isEmpty();
        if (without)
            rows << Cur();
    }
    return rows;
}

// A row with no status is treated as status 0, as elsewhere in this class.
TIDs TRecipientsTable::RowsWithStatus(std::initializer_list<int> AStatuses)
{
    TIDs rows;
    TTableReadLock read(this);
    for (First(); !Eof(); Next()) {
        const int status = FSendStatus->IsNull() ? 0 : int(FSendStatus->Value());
        if (std::find(AStatuses.begin(), AStatuses.end(), status) != AStatuses.end())
            rows << Cur();
    }
    return rows;
}

// Looks at client references alone, so rows of partners, employees and hand-typed ones never
// match. The result is empty when the clients table or its marks do not exist.
TIDs TRecipientsTable::RowsWithClientMark(const TID &AMark)
{
    TIDs rows;
    TClientsTable *clients = RecipientClients();
    if (!clients || !clients->Marks())
        return rows;
    TTableReadLock read(this);
    TTableReadLock clientsRead(clients);
    // The order of the tests matters: Locate makes the client current, and HasID then reads the
    // marks of that record.
    for (First(); !Eof(); Next())
        if (const TID client = FClientID->Value();
            !client.isEmpty() && clients->Locate(client) && clients->Marks()->HasID(AMark))
            rows << Cur();
    return rows;
}

// Makes rows ready to be sent again. The error goes together with the status, so that no old
// reason stays beside a row marked as not done. Rows already in that state, or with no status, are
// not edited.
void TRecipientsTable::RestoreRows(const TIDs &ARows)
{
    TTableUpdateLock lock(this, true);
    for (const TID &row : ARows)
        if (Locate(row) && !FSendStatus->IsNull() && FSendStatus->Value() != mssNotDone)
            EditCurrent(this, [&] {
                FSendStatus->SetValue(mssNotDone);
                FSendError->Clear();
            });
}

// Sent means tried, whatever the outcome. Three rows marked success, failure and not done give a
// ToCount of 3, a SentCount of 2 and a SuccessCount of 1.
TRecipientCounts TRecipientsTable::Counts()
{
    TRecipientCounts counts;
    TTableReadLock read(this);
    for (First(); !Eof(); Next()) {
        ++counts.ToCount;
        const int status = FSendStatus->IsNull() ? 0 : int(FSendStatus->Value());
        if (status == mssSuccess || status == mssFailure || status == mssNotSupported)
            ++counts.SentCount;
        if (status == mssSuccess)
            ++counts.SuccessCount;
    }
    return counts;
}

// Lists each different reason once, in the order the rows are walked. Ten rows with the same error
// give one entry.
QStringList TRecipientsTable::FailureReasons()
{
    QStringList reasons;
    TTableReadLock read(this);
    for (First(); !Eof(); Next()) {
        const int status = FSendStatus->IsNull() ? 0 : int(FSendStatus->Value());
        if (status != mssFailure && status != mssNotSupported)
            continue;
        // A failure without an error text is described by the caption of its status.
        const QString reason = FSendError->Value().trimmed().isEmpty()
                                   ? FSendStatus->AsDisplayText()
                                   : FSendError->Value().trimmed();
        if (!reasons.contains(reason))
            reasons << reason;
    }
    return reasons;
}

// Counts blank contacts of the kind this list sends to, without judging whether the others are
// valid.
int TRecipientsTable::RowsWithEmptyContact()
{
    int count = 0;
    TTableReadLock read(this);
    for (First(); !Eof(); Next())
        if (CurrentContact().trimmed().isEmpty())
            ++count;
    return count;
}

// -------------------------------------------------------- stored recipients

void TRecipientsTable::LoadTask(TMessagingRecipientsTable *ARecipients, const TID &ATask,
                                bool AIsRecordCopy)
{
    struct TStored {
        TID ID, Client, Partner, Employee;
        int Status = 0;
        QString Name, Contact, Error;
    };
    QList<TStored> stored;
    // The pass copies what it needs into plain values, and the rows are built afterwards, so this
    // table and the persons tables are not touched while the stored recipients are being walked.
    ARecipients->ForEachRead(
        [&] {
            if (ARecipients->TaskID()->Value() != ATask)
                return;
            stored.append(
                {ARecipients->Cur(), ARecipients->ClientID()->Value(),
                 ARecipients->PartnerID()->Value(), ARecipients->EmployeeID()->Value(),
                 ARecipients->SendStatus()->IsNull() ? 0 : int(ARecipients->SendStatus()->Value()),
                 ARecipients->ToName()->Value(), ARecipients->Contact()->Value(),
                 ARecipients->SendError()->Value()});
        },
        feoNoSetWaitCursor);
    TTableUpdateLock lock(this, false);
    for (const TStored &s : std::as_const(stored)) {
        const TID row = AddRow(s.Status, s.Name, s.Contact);
        Locate(row);
        EditCurrent(this, [&] {
            // A copied task must not point at the recipients of the original: with the link left
            // empty, SaveTask appends new ones instead of editing those.
            if (!AIsRecordCopy)
                FExistingRecipientID->SetValue(s.ID);
            // Filling without AFully adds what storage does not hold, such as the other contact,
            // the company and black list marks and the notes. The first reference that is set
            // wins, client before partner before employee.
            if (!s.Client.isEmpty())
                FillCurrentFromPerson(ClientsTable, s.Client, false);
            else if (!s.Partner.isEmpty())
                FillCurrentFromPerson(PartnersTable, s.Partner, false);
            else if (!s.Employee.isEmpty())
                FillCurrentFromPerson(PersonsTable, s.Employee, false);
            // The stored name and contact have the last word, so the row shows what the task was
            // saved with even if the person has changed since.
            FName->SetValue(s.Name);
            if (!s.Error.isEmpty())
                FSendError->SetValue(s.Error);
            if (FIsEmail)
                FEmail->SetValue(s.Contact);
            else {
                FPhone->SetValue(s.Contact);
                FFullPhoneSpecified->SetValue(!s.Contact.isEmpty());
            }
        });
    }
}

// Writes the rows to storage under the given task. ADeleted holds IDs of stored recipients, not of
// rows, and IDs no longer found are ignored.
void TRecipientsTable::SaveTask(TMessagingRecipientsTable *ARecipients, const TID &ATask,
                                const TIDs &ADeleted)
{
    TTableUpdateLock lock(ARecipients, true);
    for (const TID &id : ADeleted)
        if (ARecipients->Locate(id))
            ARecipients->Delete();
    // Pairs of a row ID and the ID of the recipient just written for it. They are kept aside
    // because this table is under a read lock during the pass and its rows cannot be edited until
    // it ends.
    QList<std::pair<TID, TID>> written;
    {
        TTableReadLock read(this);
        for (First(); !Eof(); Next()) {
            const TID existing = FExistingRecipientID->Value();
            // A linked recipient is edited in place. If it has been removed meanwhile, the row is
            // appended as a new one. The task is set on new records alone, since an edited one has
            // it already.
            if (!existing.isEmpty() && ARecipients->Locate(existing)) {
                ARecipients->Edit();
            } else {
                ARecipients->Append();
                ARecipients->TaskID()->SetValue(ATask);
            }
            try {
                ARecipients->ClientID()->SetValue(FClientID->Value());
                ARecipients->EmployeeID()->SetValue(FEmployeeID->Value());
                ARecipients->PartnerID()->SetValue(FPartnerID->Value());
                ARecipients->ToName()->SetValue(FName->Value());
                // Phones are stored as digits with their code, not as typed, and addresses
                // trimmed.
                ARecipients->Contact()->SetValue(
                    FIsEmail ? FEmail->Value().trimmed()
                             : RecipientPhoneDigits(FPhone->Value(), FFullPhoneSpecified->Value()));
                ARecipients->SendStatus()->SetValue(
                    FSendStatus->IsNull() ? 0 : int(FSendStatus->Value()));
                if (FSendError->Value().isEmpty())
                    ARecipients->SendError()->Clear();
                else
                    ARecipients->SendError()->SetValue(FSendError->Value());
                ARecipients->Post();
            } catch (...) {
                ARecipients->Cancel();
                throw;
            }
            // The IDs differ when a recipient was appended; an edited one keeps its ID, and its
            // link needs no update.
            if (ARecipients->Cur() != existing)
                written.append({Cur(), ARecipients->Cur()});
        }
    }
    // The rows now stand for their stored recipients: saving again edits them.
    const auto changed = std::exchange(OnDataChanged, nullptr);
    {
        // This lock has its own block so that it is released before the handler is put back; a
        // notification sent on release then still finds none.
        TTableUpdateLock own(this, true);
        // No structured binding: clang 14 cannot capture one in a lambda.
        for (const std::pair<TID, TID> &entry : std::as_const(written))
            if (Locate(entry.first))
                EditCurrent(this, [&] { FExistingRecipientID->SetValue(entry.second); });
    }
    OnDataChanged = changed;
}
