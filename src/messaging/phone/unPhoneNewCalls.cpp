/*
 * Brings new telephone calls from the configured services into the calls table, ties them to known
 * people and fetches recordings. RunPhoneNewCalls drives it: it takes a named server lock, works
 * out the start date, lets each enabled connector import, then hands over to
 * LinkPhoneCallsToPersons and finally downloads recent recordings. Linking passes one
 * TWatchedCalls list through successive UpdatePhoneLinks calls, and each call shrinks it, so the
 * order of the person tables decides who gets a call. Between stages a ping checks for a cancel or
 * a lost lock, and either one unwinds the work through EPhoneNewCallsStop.
 */
#include "unPhoneNewCalls.h"

#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuPhoneText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGeneralValues.h"
#include "unPhoneCallsTable.h"
#include "unPhoneConnectors.h"

#include <QBuffer>
#include <QMultiHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

const QString kLockName = QStringLiteral("GetPhoneCalls");
constexpr int kLockSeconds = 300;

QString DateText(TDateTime ADate)
{
    return QDateFromDate(ADate).toString(QStringLiteral("dd.MM.yyyy"));
}

// Ends the command early: a cancelled progress or a lost lock.
struct EPhoneNewCallsStop {
};

} // namespace

QString PhoneCallsLockedText()
{
    return QStringLiteral("В данный момент другой пользователь уже вызвал команду получения списка звонков. "
                          "Звонки будут получены через несколько минут");
}

QString PhoneCallsLockedCaption()
{
    return QStringLiteral("Получение новых звонков");
}

// Collects the calls dated ASince or later that have no client, employee or partner yet. IDs and
// Phones are parallel: the same index means the same call, and UpdatePhoneLinks depends on that.
TWatchedCalls WatchedPhoneCalls(TPhoneCallsTable *ACalls, TDateTime ASince)
{
    TWatchedCalls result;
    ACalls->ForEachRead(
        [&] {
            // Only the date part is compared, so a call at any hour of the ASince day is included.
            if (DateOf(ACalls->DateTime()->ValueLocal()) < ASince)
                return;
            // A link field may be null and then does not count; one filled link is enough to leave
            // the call out.
            for (TTlmRefField *link : {ACalls->Client(), ACalls->Employee(), ACalls->Partner()})
                if (link && !link->Value().isEmpty())
                    return;
            result.IDs.append(ACalls->Cur());
            // Taken in the strong form because UpdatePhoneLinks looks it up by the persons' strong
            // numbers, and the match is by equal strings.
            result.Phones.append(ACalls->Phone()->AsStrongPhoneNumber());
        },
        {});
    return result;
}

// Links watched calls to the persons of one table by equal phone number and removes the matched
// calls from AWatched. Persons are tried in the order the table gives them, and the first one
// holding a number takes its calls. Does nothing when the link field or the persons' Phone field
// is absent, or nothing is watched.
void UpdatePhoneLinks(TPhoneCallsTable *ACalls, TTlmTable *APersons, const QString &ALinkField,
                      TWatchedCalls &AWatched, bool AForce, TDateTime AActualSince)
{
    // The link is the identifier of the lookup cell of that name.
    TTlmRefField *own = ALinkField == QLatin1String("Client")     ? ACalls->Client()
                        : ALinkField == QLatin1String("Employee") ? ACalls->Employee()
                        : ALinkField == QLatin1String("Partner")  ? ACalls->Partner()
                                                                  : nullptr;
    auto *phone = dynamic_cast<TTlmPhoneField *>(APersons->FieldByName(QStringLiteral("Phone")));
    if (!own || !phone || AWatched.IDs.isEmpty())
        return;
    struct TPersonNumbers {
        TID ID;
        QStringList Numbers;
    };
    QList<TPersonNumbers> persons;
    APersons->ForEachRead(
        [&] {
            // A person without an ActualFrom date is passed over even when AForce is set.
            TTlmDateField *from = APersons->ActualFrom();
            if (!from || from->IsNull())
                return;
            // Without AForce only persons whose ActualFrom is AActualSince or later take part;
            // AForce admits the older ones too.
            if (!AForce && from->Value() < AActualSince)
                return;
            // The main number is required: if it is empty, the person is skipped and the
            // additional numbers are not looked at.
            const QString strong = phone->AsStrongPhoneNumber();
            if (strong.isEmpty())
                return;
            TPersonNumbers person{APersons->Cur(), {strong}};
            // Additional values may hold plain text; those without a single digit cannot be
            // numbers and are dropped before normalizing.
            for (const QString &value : phone->AdditValues())
                if (std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.isDigit(); }))
                    person.Numbers.append(NormalizePhoneNumber(value));
            persons.append(person);
        },
        {});
    // The watched calls by number, so that each person costs a look-up per
    // number rather than a walk over every watched call.
    QMultiHash<QString, qsizetype> byPhone;
    // The stored value is the position in AWatched, which also indexes the done flags below.
    for (qsizetype i = 0; i < AWatched.Phones.size(); ++i)
        byPhone.insert(AWatched.Phones[i], i);
    std::vector<bool> done(size_t(AWatched.IDs.size()), false);
    qsizetype remaining = AWatched.IDs.size();
    // Taken only after the persons have been read into memory, and kept until the function
    // returns, so it covers every Locate, Edit and Post below.
    TTableUpdateLock update(ACalls, true);
    for (int p = 0; p < persons.size() && remaining > 0; ++p) {
        if (p % 256 == 0)
            TProgress::SetProgress(QStringLiteral("Обновление абонентов..."), p, int(persons.size()));
        for (const QString &number : std::as_const(persons[p].Numbers)) {
            QList<qsizetype> calls = byPhone.values(number);
            // The latest watched call first.
            std::sort(calls.begin(), calls.end(), std::greater<qsizetype>());
            for (const qsizetype i : std::as_const(calls)) {
                if (done[size_t(i)])
                    continue;
                // The call may have changed since the watch list was built, so it is located again
                // and must still have a phone and no link; otherwise a link set in the meantime
                // would be overwritten.
                if (ACalls->Locate(AWatched.IDs[i])) {
                    bool free = !ACalls->Phone()->Value().isEmpty();
                    for (TTlmRefField *link : {ACalls->Client(), ACalls->Employee(), ACalls->Partner()})
                        free = free && (!link || link->Value().isEmpty());
                    if (free) {
                        ACalls->Edit();
                        own->SetValue(persons[p].ID);
                        ACalls->Post();
                    }
                }
                // Linked or not, the call leaves the watch.
                done[size_t(i)] = true;
                --remaining;
            }
            // Every call of this number is settled now, so a later person with the same number, or
            // a repeat of it within this person, finds nothing.
            byPhone.remove(number);
        }
    }
    // Only unmatched calls go back to the caller, still in their original order, for the next
    // table or pass.
    TWatchedCalls left;
    for (qsizetype i = 0; i < AWatched.IDs.size(); ++i)
        if (!done[size_t(i)]) {
            left.IDs.append(AWatched.IDs[i]);
            left.Phones.append(AWatched.Phones[i]);
        }
    AWatched = std::move(left);
}

// Makes two passes over employees, clients and partners: first persons with a recent ActualFrom,
// then, if calls are still unlinked, all dated ones. Within a pass an employee wins over a client
// with the same number, and a client over a partner; but a recent client wins over an employee of
// long standing, who is considered only in the second pass. With AToday 31 March, calls from 21
// March are watched and "recent" means from 1 March.
void LinkPhoneCallsToPersons(TPhoneCallsTable *ACalls, TDateTime AToday, const std::function<bool()> &APing)
{
    TWatchedCalls watched = WatchedPhoneCalls(ACalls, AToday - 10);
    LogInfo(QStringLiteral("Phone.NewCalls.WatchCalls ") + DateText(AToday - 30));
    const TDateTime actualSince = AToday - 30;
    for (bool force : {false, true}) {
        if (force && watched.IDs.isEmpty())
            break;
        if (TTlmTable *employees = LinkedTable(ACalls, QStringLiteral("Persons"))) {
            LogInfo(QStringLiteral("Phone.NewCalls.WatchCallsEmployees ") + QString::number(watched.IDs.size()));
            UpdatePhoneLinks(ACalls, employees, QStringLiteral("Employee"), watched, force, actualSince);
        }
        // An empty APing means no checks at all. Links already posted stay when the stop is
        // thrown.
        if (APing && !APing())
            throw EPhoneNewCallsStop{};
        if (ACalls->Client() && ACalls->Client()->Active()) {
            LogInfo(QStringLiteral("Phone.NewCalls.WatchCallsClients ") + QString::number(watched.IDs.size()));
            if (TTlmTable *clients = LinkedTable(ACalls, QStringLiteral("Clients")))
                UpdatePhoneLinks(ACalls, clients, QStringLiteral("Client"), watched, force, actualSince);
        }
        if (APing && !APing())
            throw EPhoneNewCallsStop{};
        if (ACalls->Partner() && ACalls->Partner()->Active()) {
            LogInfo(QStringLiteral("Phone.NewCalls.WatchCallsPartners ") + QString::number(watched.IDs.size()));
            if (TTlmTable *partners = LinkedTable(ACalls, QStringLiteral("Partners")))
                UpdatePhoneLinks(ACalls, partners, QStringLiteral("Partner"), watched, force, actualSince);
        }
        if (APing && !APing())
            throw EPhoneNewCallsStop{};
    }
}

// Returns true when the recording of the table's current call is on disk, whether fetched now or
// earlier. The caller must have positioned the table on that call. Without a URL nothing is
// fetched and the answer is just whether the file exists.
bool DownloadCurrentPhoneCall(TPhoneCallsTable *ACalls)
{
    const QString url = ACalls->URL()->Value();
    const QString fileName = ACalls->CurrentPhoneCallFileName();
    if (fileName.isEmpty())
        return false;
    if (url.isEmpty())
        return QFileInfo::exists(fileName);
    if (QFileInfo::exists(fileName))
        return true;
    LogInfo(QStringLiteral("Phone.DownloadPhoneCall ") + ACalls->Cur());
    // The progress window is shown and hidden here only if nobody has it open; within an import
    // the caller's window stays up.
    const bool ownProgress = !TProgress::Visible();
    if (ownProgress)
        TProgress::Show();
    TProgress::SetProgress(QStringLiteral("Получение файла звукозаписи..."));
    // The reply is gathered in memory first, so a broken transfer leaves no partial file that a
    // later call would take for a finished recording.
    QByteArray data;
    try {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        TWeb::Get(url, buffer);
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("Phone.DownloadPhoneCall ") + url, E);
        // Drops whatever arrived before the failure, so the size check below turns the error into
        // a plain false.
        data.clear();
    }
    if (ownProgress)
        TProgress::Hide();
    // A reply this short is an error page, not a recording.
    if (data.size() <= 40)
        return false;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    ReplaceFileAtomically(fileName, data);
    return true;
}

// Runs the whole import and reports what was added and downloaded, or that it was refused or
// stopped. AServer may be null, and then no lock is taken or checked. A failing service goes to
// AOnError; other errors are rethrown after unlocking.
TPhoneNewCallsResult RunPhoneNewCalls(TPhoneCallsTable *ACalls, IDBServerProcessor *AServer,
                                      const TPhoneErrorReporter &AOnError)
{
    LogInfo(QStringLiteral("Phone.NewCalls.Begin"));
    TPhoneNewCallsResult result;
    // Checked before the lock is requested, so raising here leaves nothing to release.
    if (!CheckDataBaseUpdatesSynchronized())
        throw Exception(QStringLiteral("Все последние изменения еще не получены с сервера. Либо стабильное "
                                       "подключение еще не установлено.\r\n\r\nПопробуйте выполнить эту "
                                       "операцию немного позже."));
    TProgressSession progress(QString(), TProgressOptions(poAllowCancel) | poShowImmediately);
    if (AServer && !AServer->LockServer(kLockName, kLockSeconds, false)) {
        TProgress::Hide();
        ShowMessageBox(PhoneCallsLockedText(), PhoneCallsLockedCaption(), MB_OK | MB_ICONINFORMATION);
        result.LockRefused = true;
        return result;
    }
    // A lock lost to another workstation ends the import like a cancel, but
    // the user is told why.
    bool lockLost = false;
    // Returns false on a cancel or a lost lock. A cancel returns before the server is asked, so
    // lockLost stays false and tells the two apart at the end.
    const auto ping = [&] {
        if (!TProgress::Ping())
            return false;
        lockLost = AServer && !AServer->PingLocker(kLockName);
        return !lockLost;
    };
    const auto unlock = [&] {
        if (AServer)
            AServer->UnlockServerAfterUploading(kLockName);
    };
    try {
        TProgress::SetProgress(QStringLiteral("Получение новых звонков..."));
        const TDateTime today = DateOf(LocalDateTimeNow());
        {
            ACalls->LockLogging();
            ACalls->BeginUpdate();
            bool ended = false;
            // Undoes LockLogging and BeginUpdate in reverse order. It has to run on success and on
            // failure alike, or the table would be left in its update state.
            const auto endUpdate = [&] {
                if (ended)
                    return;
                ended = true;
                ACalls->EndUpdate();
                ACalls->UnlockLogging(5, TID(), QStringLiteral("Получение новых звонков"));
            };
            try {
                // Starts from the newest call's day, but at most 30 days back. With today 31 March
                // the floor is 1 March: a newest call on 28 March gives 28 March, one on 10
                // February gives 1 March. That day is requested again from its beginning, so calls
                // made later on it are not missed.
                TDateTime from = today - 30;
                ACalls->ForEachRead(
                    [&] {
                        if (!ACalls->DateTime()->Date()->IsNull())
                            from = std::max(from, DateOf(ACalls->DateTime()->ValueLocal()));
                    },
                    {});
                LogInfo(QStringLiteral("Phone.NewCalls.FromDate ") + DateText(from));
                if (!ping())
                    throw EPhoneNewCallsStop{};
                const QString services = GeneralValues()->GetValues(QStringLiteral("70"));
                const auto get = [](const char16_t *AKey) { return GeneralValues()->GetValues(QString::fromUtf16(AKey)); };
                // The setting is compared as a whole, so both orders of the pair are spelled out;
                // any other spelling enables nothing. Zadarma runs first whichever order is
                // stored.
                if (services == QLatin1String("Zadarma") || services == QLatin1String("VirIzorir,Zadarma") ||
                    services == QLatin1String("Zadarma,VirIzorir")) {
                    LogInfo(QStringLiteral("Phone.NewCalls.Zadarma.Begin"));
                    try {
                        TZadarmaConnector zadarma;
                        zadarma.FKey = get(u"71");
                        zadarma.FSecret = get(u"72");
                        result.Added += zadarma.ListCalls(ACalls, from);
                    } catch (...) {
                        // An error in one service, such as missing keys, is reported and the
                        // import goes on. Added grows only when ListCalls returns normally.
                        AOnError(std::current_exception());
                    }
                    LogInfo(QStringLiteral("Phone.NewCalls.Zadarma.End"));
                    if (!ping())
                        throw EPhoneNewCallsStop{};
                }
                // An empty setting selects VirIzorir alone.
                if (services.isEmpty() || services == QLatin1String("VirIzorir") ||
                    services == QLatin1String("VirIzorir,Zadarma") || services == QLatin1String("Zadarma,VirIzorir")) {
                    LogInfo(QStringLiteral("Phone.NewCalls.VirIzorir.Begin"));
                    try {
                        TVirIzorirConnector virIzorir;
                        virIzorir.FAccount = get(u"50");
                        virIzorir.FLogin = get(u"51");
                        virIzorir.FAPIKey = get(u"52");
                        result.Added += virIzorir.ListCalls(ACalls, from);
                    } catch (...) {
                        AOnError(std::current_exception());
                    }
                    LogInfo(QStringLiteral("Phone.NewCalls.VirIzorir.End"));
                    if (!ping())
                        throw EPhoneNewCallsStop{};
                }
                ACalls->BuildParents(from, today);
                if (!ping())
                    throw EPhoneNewCallsStop{};
                TProgress::SetProgress(QStringLiteral("Обновление абонентов..."));
                LinkPhoneCallsToPersons(ACalls, today, ping);
            } catch (...) {
                // Closes the update before the exception, a stop included, reaches the outer
                // handlers, which show messages and release the server lock.
                endUpdate();
                throw;
            }
            endUpdate();
        }
        if (GeneralValues()->GetValues(QStringLiteral("76")) == QLatin1String("1")) {
            LogInfo(QStringLiteral("Phone.NewCalls.DownloadCurrentPhoneCalls"));
            TProgress::SetProgress(QStringLiteral("Загрузка файлов звукозаписей..."));
            // Counts whole days: with today 31 March, calls from 28 March on qualify.
            const TDateTime since = today - 3;
            LogInfo(QStringLiteral("Phone.NewCalls.FromDate ") + DateText(since));
            // The identifiers are collected first, so that the slow downloads run outside this
            // walk over the table.
            TIDs recent;
            ACalls->ForEachRead(
                [&] {
                    if (DateOf(ACalls->DateTime()->ValueLocal()) >= since && !recent.contains(ACalls->Cur()))
                        recent.append(ACalls->Cur());
                },
                {});
            LogInfo(QStringLiteral("Phone.NewCalls.Count ") + QString::number(recent.size()));
            for (int i = 0; i < recent.size(); ++i) {
                TProgress::SetProgress(QStringLiteral("Загрузка файлов звукозаписей..."), i, int(recent.size()));
                {
                    // Held for one recording at a time and released before the ping. The call is
                    // located afresh because it may have gone since the list was made.
                    TTableReadLock read(ACalls);
                    if (ACalls->Locate(recent[i]) && !ACalls->URL()->Value().isEmpty() &&
                        DownloadCurrentPhoneCall(ACalls))
                        ++result.Downloaded;
                }
                if (!ping())
                    throw EPhoneNewCallsStop{};
            }
        }
    } catch (const EPhoneNewCallsStop &) {
        // A stop is a normal end: control falls through to the unlock and the result keeps its
        // counts so far. Only a lost lock shows a message, since a user who cancelled already
        // knows.
        result.Stopped = true;
        if (lockLost) {
            LogWarning(QStringLiteral("Phone.NewCalls.LockLost"));
            TProgress::Hide();
            ShowMessageBox(QStringLiteral("Получение звонков прервано: другое рабочее место получило "
                                          "блокировку этой команды. Полученные звонки сохранены."),
                           PhoneCallsLockedCaption(), MB_OK | MB_ICONWARNING);
        }
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
    LogInfo(QStringLiteral("Phone.NewCalls.End"));
    return result;
}
