/*
 * Gathers calls, phone messages and e-mails that match a set of contacts into one table of rows.
 * Fill reduces the persons' contacts and the given ones to comparable keys, clears the table and
 * hands the keys to AddCalls and AddMessages, which scan the source tables and append a row for
 * each readable match. Coloring and picture are worked out while the source record is current and
 * stored as numbers, from which CurrentColoring and CurrentImageIndex answer later. The rows hold
 * copied values, so a change in a source table appears here after the next Fill.
 */
#include "messaging/unMessagingWave.h"

#include "base/values/cuLocalization.h"
#include "base/values/cuPhoneText.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/unEmail.h"
#include "messaging/unMessaging.h"
#include "messaging/unSMS.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"

#include <QSet>

#include <limits>
#include <vector>

namespace
{

constexpr TLocalizedString sWaveDate{u"Date", u"Дата"};
constexpr TLocalizedString sWaveTime{u"Time", u"Время"};
constexpr TLocalizedString sWavePhone{u"Phone", u"Телефон"};
constexpr TLocalizedString sWaveEmail{u"E-mail", u"E-mail"};
// Picture of a message that was not sent successfully and whose task is neither running nor
// paused.
constexpr int kWaveFailImage = 7;

// The last four digits of a number as an integer, -1 with fewer: a cheap
// first test before a number is brought to its compared form.
int LastFourDigits(const QString &AText)
{
    // Digits are taken from the end, each worth ten times the one before, and other characters are
    // skipped: "345-06-78" gives 8 + 70 + 600 + 0 = 678.
    int value = 0, factor = 1, digits = 0;
    for (qsizetype i = AText.size() - 1; i >= 0 && digits < 4; --i) {
        const QChar c = AText.at(i);
        if (c.isDigit()) {
            value += (c.unicode() - u'0') * factor;
            factor *= 10;
            ++digits;
        }
    }
    return digits == 4 ? value : -1;
}

// The numbers' last four digits as bits.
std::vector<bool> LastFourDigitsOf(const QSet<QString> &AKeys)
{
    // Four digits give 0 to 9999, so 10000 bits cover each possible value and the result of
    // LastFourDigits can index them directly.
    std::vector<bool> bits(10000, false);
    for (const QString &key : AKeys)
        if (const int last = LastFourDigits(key); last >= 0)
            bits[size_t(last)] = true;
    return bits;
}

// Whether the number may be one of the keys: numbers with fewer than four
// digits always go to the full comparison.
bool MayMatch(const std::vector<bool> &ABits, const QString &AText)
{
    // A set bit proves nothing by itself, since different numbers can share their last four
    // digits. Callers must still compare the full key. A clear bit spares them the costlier
    // normalization.
    const int last = LastFourDigits(AText);
    return last < 0 || ABits[size_t(last)];
}

// Pads with a leading zero but never cuts: 5 gives "05", 125 stays "125".
QString TwoDigits(int AValue)
{
    return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0'));
}

} // namespace

// Both sides of a comparison must go through this function. The plus is dropped so that the same
// digits with and without it give one key.
QString MessagingWavePhoneKey(const QString &APhone)
{
    QString key = NormalizePhoneNumber(APhone);
    if (key.startsWith(u'+'))
        key.remove(0, 1);
    return key;
}

// Accepts null, so callers can pass a table global or a failed lookup directly. With no user
// session, being active is enough. This is the check for the whole table; single records are
// checked separately during the scans.
bool MessagingWaveTableReadable(TTlmTable *ATable)
{
    if (!ATable || !ATable->Active())
        return false;
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccess(ATable);
}

void TMessagingWaveFormTable::CreateFields()
{
    TTlmTable::CreateFields();
    // The stored coloring and picture are plain numbers, so their fields accept the full 32-bit
    // range.
    constexpr qint32 lo = std::numeric_limits<qint32>::min();
    constexpr qint32 hi = std::numeric_limits<qint32>::max();
    FPhoneCallID = AddRefField(QStringLiteral("PhoneCallID"), QString(),
                               TableOfVar(&PhoneCallsTable), {foHidden});
    FSMSTaskID = AddRefField(QStringLiteral("SMSTaskID"), QString(), SMSTasksTable, {foHidden});
    FEmailTaskID =
        AddRefField(QStringLiteral("EmailTaskID"), QString(), EmailTasksTable, {foHidden});
    FColoringValue =
        AddIntegerField(QStringLiteral("ColoringValue"), QString(), {foHidden}, lo, hi);
    FImageIndexValue =
        AddIntegerField(QStringLiteral("ImageIndexValue"), QString(), {foHidden}, lo, hi);
    FDateTime =
        AddDateTimeFields(QString(), LoadLocalizedString(sWaveDate), LoadLocalizedString(sWaveTime),
                          {foRequired, foFillNewByNow}, {foFilter}, {foTimeFieldUseSeconds});
    FClient =
        AddLookupOrRef(this, QStringLiteral("Client"), QStringLiteral("Клиент"), {}, ClientsTable)
            .ID;
    FPhone = AddPhoneField(QStringLiteral("Phone"), LoadLocalizedString(sWavePhone));
    FFullPhoneSpecified =
        AddBooleanField(QStringLiteral("FullPhoneSpecified"), QString(), {foHidden});
    // Links the phone to the flag that tells whether its number is complete, so the flag field has
    // to be created first.
    FPhone->SetFullSpecifiedField(FFullPhoneSpecified);
    FEmail = AddStringField(QStringLiteral("Email"), LoadLocalizedString(sWaveEmail));
    FMessageText = AddMemoField(QStringLiteral("MessageText"), QStringLiteral("Подробности"));
    SetTableDescription(QStringLiteral("История общения с клиентом."));
    if (EmailTasksTable)
        SetImageIndex(EmailTasksTable->ImageIndex());
    // Calls are added before messages and in source order; this sorting by date, then time, is
    // what merges them into one history.
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

// The coloring was copied from the source record when the row was added, so it applies to the row
// whatever field is asked about. A row without a value has no coloring.
TTlmTableColoring TMessagingWaveFormTable::CurrentColoring(TTlmField *)
{
    return FColoringValue->IsNull() ? tclNone : TTlmTableColoring(int(FColoringValue->Value()));
}

int TMessagingWaveFormTable::CurrentImageIndex()
{
    return FImageIndexValue->IsNull() ? -1 : int(FImageIndexValue->Value());
}

// Sets hold the keys, so a number or address shared by two persons, or given twice, is searched
// for once and does not double the rows.
void TMessagingWaveFormTable::Fill(TTlmTable *APersonsTable, const TIDs &APersons,
                                   const QStringList &APhones, const QStringList &AEmails)
{
    QSet<QString> phones, emails;
    for (const QString &phone : APhones)
        if (const QString key = MessagingWavePhoneKey(phone); !key.isEmpty())
            phones.insert(key);
    for (const QString &email : AEmails)
        if (!email.trimmed().isEmpty())
            emails.insert(email.trimmed().toLower());
    // With a table of another kind the cast gives null, the persons are skipped and the given
    // phones and addresses alone are searched for.
    auto *persons = dynamic_cast<TCustomPersonsTable *>(APersonsTable);
    if (persons && !APersons.isEmpty()) {
        TTableReadLock read(persons);
        for (const TID &person : APersons) {
            // A person no longer in the table is passed over; the others still count.
            if (!persons->Locate(person))
                continue;
            if (TTlmPhoneField *phone = persons->Phone()) {
                if (const QString key = MessagingWavePhoneKey(phone->AsStrongPhoneNumber());
                    !key.isEmpty())
                    phones.insert(key);
                for (const QString &addit : phone->AdditValues())
                    if (const QString key = MessagingWavePhoneKey(addit); !key.isEmpty())
                        phones.insert(key);
            }
            if (persons->Email() && !persons->Email()->Value().trimmed().isEmpty())
                emails.insert(persons->Email()->Value().trimmed().toLower());
        }
    }
    TTableUpdateLock lock(this, false);
    // Clearing comes before the test for a missing persons table, because such a call must leave
    // the list empty rather than keep the old rows.
    Clear();
    if (!APersonsTable)
        return;
    if (!phones.isEmpty()) {
        AddCalls(phones);
        AddMessages(SMSTasksTable, SMSRecipientsTable, false, phones);
    }
    if (!emails.isEmpty())
        AddMessages(EmailTasksTable, EmailRecipientsTable, true, emails);
}

// Makes one pass over the calls and appends a row for each matching call the user may read. Does
// nothing when the calls table is missing, inactive or closed to the user.
void TMessagingWaveFormTable::AddCalls(const QSet<QString> &APhones)
{
    TPhoneCallsTable *calls = PhoneCalls();
    if (!MessagingWaveTableReadable(calls))
        return;
    TTableReadLock read(calls);
    // The loop below reads this field for the whole table by row number, so it is prepared once
    // beforehand.
    calls->Phone()->PrepareWholePass();
    const std::vector<bool> bits = LastFourDigitsOf(APhones);
    const qint32 count = calls->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        // The text is read by row number without moving the current record; the record is made
        // current only after its number has matched.
        const QString phone = calls->Phone()->TextAt(row);
        if (!MayMatch(bits, phone) || !APhones.contains(MessagingWavePhoneKey(phone)))
            continue;
        // The access check and the field reads below work on the current record, so this must come
        // before them.
        calls->SetCurrentRecordIndex(row);
        if (!CurrentCheckReadAccess(calls, false))
            continue;
        Append();
        try {
            FPhoneCallID->SetValue(calls->Cur());
            FColoringValue->SetValue(int(calls->CurrentColoring(calls->Phone())));
            FImageIndexValue->SetValue(TPhoneCallsTable::GetImageIndexEx(
                calls->Incoming()->Value(), calls->Answered()->Value()));
            FDateTime->SetValueLocal(calls->DateTime()->ValueLocal());
            FClient->SetValue(calls->Client() ? calls->Client()->Value() : TID());
            FPhone->SetValue(calls->Phone()->Value());
            FFullPhoneSpecified->SetValue(true);
            // An absent or zero duration leaves the text empty. Otherwise it is minutes and
            // seconds: 125 seconds give "02:05". Minutes do not turn into hours, so 3725 seconds
            // give "62:05".
            if (!calls->Duration()->IsNull() && calls->Duration()->Value() > 0) {
                const int seconds = calls->Duration()->Value();
                FMessageText->SetValue(TwoDigits(seconds / 60) + u':' + TwoDigits(seconds % 60));
            }
            Post();
        } catch (...) {
            // Drops the half-filled row, so the table is not left in an unfinished append when the
            // error goes on to the caller.
            Cancel();
            throw;
        }
    }
}

// The pass goes over recipients, not tasks, because the contact is kept with the recipient. A task
// sent to two matching contacts therefore gives two rows. AContacts holds phone keys or trimmed
// lower-case addresses, according to AIsEmail, and must be built the same way as the keys compared
// here.
void TMessagingWaveFormTable::AddMessages(TTlmTable *ATasksTable, TTlmTable *ARecipientsTable,
                                          bool AIsEmail, const QSet<QString> &AContacts)
{
    auto *tasks = dynamic_cast<TMessagingTasksTable *>(ATasksTable);
    auto *recipients = dynamic_cast<TMessagingRecipientsTable *>(ARecipientsTable);
    if (!tasks || !recipients || !MessagingWaveTableReadable(tasks))
        return;
    // Stays null for tasks that are not e-mail tasks; it gives access to the subject, which the
    // common task class is not used for here.
    TEmailBodyFields *email = nullptr;
    if (auto *emailTasks = dynamic_cast<TEmailTasksTable *>(tasks))
        email = const_cast<TEmailBodyFields *>(&emailTasks->EmailFields());
    TTableReadLock tasksRead(tasks);
    TTableReadLock recipientsRead(recipients);
    TTlmField::PrepareWholePass({recipients->Contact(), recipients->TaskID()});
    // The four-digit test makes sense for phone numbers alone; addresses go straight to the set
    // lookup.
    const std::vector<bool> bits = AIsEmail ? std::vector<bool>() : LastFourDigitsOf(AContacts);
    const qint32 count = recipients->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        const QString contact = recipients->Contact()->TextAt(row);
        if (AIsEmail
                ? !AContacts.contains(contact.trimmed().toLower())
                : !MayMatch(bits, contact) || !AContacts.contains(MessagingWavePhoneKey(contact)))
            continue;
        // Locate makes the recipient's task current, and the access check and later reads of the
        // task rely on that. Recipients without a task, or with one the user may not read, are
        // skipped.
        if (!tasks->Locate(TID(recipients->TaskID()->TextAt(row))) ||
            !CurrentCheckReadAccess(tasks, false))
            continue;
        recipients->SetCurrentRecordIndex(row);
        const int state = tasks->State()->IsNull() ? 0 : int(tasks->State()->Value());
        const int status =
            recipients->SendStatus()->IsNull() ? 0 : int(recipients->SendStatus()->Value());
        // The state of the task comes first: while it is running or paused its state picture is
        // shown, even for a recipient already served. After that the recipient's own status
        // decides, and anything but success gets the fail picture.
        const int image = state == mtsRunning || state == mtsPaused ? tasks->GetImageIndexEx(state)
                          : status == mssSuccess                    ? tasks->ImageIndex()
                                                                    : kWaveFailImage;
        Append();
        try {
            (AIsEmail ? FEmailTaskID : FSMSTaskID)->SetValue(tasks->Cur());
            FColoringValue->SetValue(int(tasks->CurrentColoring(tasks->Body())));
            FImageIndexValue->SetValue(image);
            FDateTime->SetValueLocal(tasks->DateTime()->ValueLocal());
            FClient->SetValue(recipients->ClientID()->Value());
            if (AIsEmail) {
                FEmail->SetValue(contact);
                // The subject becomes the first line and the body follows it.
                FMessageText->SetValue((email ? email->Subject->Value() : QString()) +
                                       QStringLiteral("\r\n") + tasks->Body()->Value());
            } else {
                FPhone->SetValue(contact);
                FFullPhoneSpecified->SetValue(true);
                FMessageText->SetValue(tasks->Body()->Value());
            }
            Post();
        } catch (...) {
            Cancel();
            throw;
        }
    }
}
