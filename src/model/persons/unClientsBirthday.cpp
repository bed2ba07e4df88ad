/*
 * Once a day, from noon on, finds the clients whose birthday is today and fires the birthday event
 * for each of them with each matching rule. The time procedure checks that the day is due and that
 * this workstation is listed, then writes the day down, collects the pairs and fires them. The day
 * is kept in a settings file, so it outlives a restart. Two hooks can replace the file and the
 * workstation test.
 */
#include "model/persons/unClientsBirthday.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unCustomRulesTable.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/settings/unGenTable.h"

#include <QDate>

namespace
{

const QString CbSection = QStringLiteral("Clients");
const QString CbKeyDone = QStringLiteral("BirthdayDone");

TIniFile *CbIniFile()
{
    // A hook that is set answers alone. Otherwise the file comes from the active database, and the
    // result is null if that is no TTlmDataBase.
    if (const auto &hook = ClientBirthdayIniFileHook())
        return hook();
    auto *db = dynamic_cast<TTlmDataBase *>(ActiveDataBase());
    return db ? db->IniFile() : nullptr;
}

bool CbMachineListed()
{
    if (const auto &hook = ClientBirthdayMachineListedHook())
        return hook();
    TGenTable *gen = Gen();
    if (!gen || !gen->Active() || !gen->BirthdayProcessing() ||
        !gen->BirthdayProcessing()->Active())
        return false;
    const QString machine = ApplicationSession() ? ApplicationSession()->MachineID() : QString();
    if (machine.isEmpty())
        return false;
    // The list is read from the first record, so the table is locked, tested for being empty and
    // moved there before the value is taken.
    TTableReadLock lock(gen);
    if (gen->IsEmpty())
        return false;
    gen->First();
    return CommaTextContains(gen->BirthdayProcessing()->Value(), machine);
}

TDateTime CbLastDone(const TIniFile *AIni)
{
    if (!AIni)
        return 0;
    const QDate day =
        QDate::fromString(AIni->ReadString(CbSection, CbKeyDone, QString()), Qt::ISODate);
    // A missing or unreadable day becomes 0, which ClientBirthdayRunDue takes as never done.
    return day.isValid() ? DateFromQDate(day) : 0;
}

} // namespace

bool ClientBirthdayIsOn(TDateTime ABirthday, TDateTime ADay)
{
    if (ABirthday == 0)
        return false;
    const QDate birthday = QDateFromDate(ABirthday);
    const QDate day = QDateFromDate(ADay);
    return birthday.isValid() && day.isValid() && birthday.day() == day.day() &&
           birthday.month() == day.month();
}

QList<TClientBirthdayPair> FindClientBirthdayPairs(TTlmTable *AClients,
                                                   const QList<TTlmTable *> &ARuleTables,
                                                   TDateTime ADay)
{
    QList<TClientBirthdayPair> pairs;
    auto *clients = dynamic_cast<TCustomPersonsTable *>(AClients);
    if (!clients || !clients->Active() || !clients->Birthday())
        return pairs;
    // The lock spans the whole search. Pairs are only collected here, and the events fire after
    // the return, when this lock is gone.
    TTableReadLock clientsLock(clients);
    for (TTlmTable *table : ARuleTables) {
        auto *rules = dynamic_cast<TCustomRulesTable *>(table);
        if (!rules || !rules->Active())
            continue;
        bool stop = false;
        rules->ForEachRead(
            [&] {
                if (rules->Event()->Value() != TriggerClientBirthday ||
                    rules->ProcessKind()->Value() != TCustomRulesTable::rpkAutomaticAndManual)
                    return;
                const TID rule = rules->Cur();
                // Neither stop flag is ever set, so both walks run to their end: two matching
                // rules and three birthday clients give six pairs.
                bool stopClients = false;
                clients->ForEachRead(
                    [&] {
                        if (ClientBirthdayIsOn(clients->Birthday()->Value(), ADay))
                            pairs.append({clients->Cur(), rule});
                    },
                    {}, stopClients, ADay);
            },
            {}, stop, ADay);
    }
    return pairs;
}

bool ClientBirthdayRunDue(TDateTime ANow, TDateTime ALastDone)
{
    // Time is a fraction of a day: 11:59 is about 0.499 and waits, 12:00 is 0.5 and passes. A
    // first tick at 18:00 still counts, and once today is stored, later ticks find equal dates and
    // get false.
    if (TimeOf(ANow) < 0.5)
        return false;
    return DateOf(ANow) > DateOf(ALastDone);
}

QList<PTlmTable> &ClientBirthdayRuleTables()
{
    // Created on the first call, so it can be filled at start regardless of the order in which
    // static objects are initialised.
    static QList<PTlmTable> tables;
    return tables;
}

std::function<TIniFile *()> &ClientBirthdayIniFileHook()
{
    static std::function<TIniFile *()> hook;
    return hook;
}

std::function<bool()> &ClientBirthdayMachineListedHook()
{
    static std::function<bool()> hook;
    return hook;
}

int TriggerEventBirthdayProc(TDateTime ANow)
{
    TIniFile *ini = CbIniFile();
    if (!ini || !ClientBirthdayRunDue(ANow, CbLastDone(ini)))
        return 0;
    LogInfo(QStringLiteral("TriggerEventBirthdayProc"));
    // An unlisted workstation stores no day, so if it gets listed later the same day, a following
    // tick still does the run.
    if (!CbMachineListed())
        return 0;
    LogInfo(QStringLiteral("TriggerEventBirthdayProc.Begin"));
    const TDateTime today = DateOf(ANow);
    // Remembered first: a rule that fails is not retried every minute.
    ini->WriteString(CbSection, CbKeyDone, QDateFromDate(today).toString(Qt::ISODate));
    QList<TTlmTable *> ruleTables;
    // The list holds variables, not tables, so each run sees their current values and leaves out
    // those still null.
    for (PTlmTable var : ClientBirthdayRuleTables())
        if (var && *var)
            ruleTables.append(*var);
    const QList<TClientBirthdayPair> pairs =
        FindClientBirthdayPairs(ClientsTable, ruleTables, today);
    QStringList ids;
    // A client matched by several rules appears here once per rule.
    for (const TClientBirthdayPair &pair : pairs)
        ids << pair.Client;
    LogInfo(QStringLiteral("TriggerEventBirthdayProc.Clients ") + ids.join(QLatin1Char(',')));
    for (const TClientBirthdayPair &pair : pairs) {
        TTriggerEventParams params;
        params.SetSource(ClientsTable, pair.Client);
        params.FPersonsTable = ClientsTable;
        params.FPersons = TIDs{pair.Client};
        ProcessTriggerEvent(tepkAutomatic, TriggerClientBirthday, params, pair.Rule);
    }
    LogInfo(QStringLiteral("TriggerEventBirthdayProc.End"));
    return int(pairs.size());
}

void RegisterClientBirthdayEvent()
{
    // The registry itself is asked, not a static flag, so the event is added whenever the registry
    // lacks it.
    if (TriggerEventsCreated() && TriggerEvents().ItemByID(TriggerClientBirthday))
        return;
    TTriggerEvent &event = TriggerEvents().Add(
        &ClientsTable, TriggerClientBirthday,
        QStringLiteral("Наступление дня рождения клиента (12:00)"));
    event.NeedModule(ModuleClients);
    event.SetProcessTimeProc([](TDateTime ANow) { TriggerEventBirthdayProc(ANow); });
}
