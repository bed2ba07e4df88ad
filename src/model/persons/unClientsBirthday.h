#pragma once
// The clients' birthday event (230): once a day, at the first minute tick at
// or after 12:00, on the workstations listed in the general value
// "BirthdayProcessing", every automatic rule of event 230 acts on every
// client whose birthday is today. The last day done is kept in the section
// "Clients" of the account's "State.ini", so a day is neither skipped (the
// main window fires no time events while a modal window is open) nor done
// twice (a restart after 12:00).
//
//   RegisterClientBirthdayEvent();   // with the clients table, at start
//   ClientBirthdayRuleTables() = {&EmailRulesTable, &SMSRulesTable,
//                                 &PromoCodeRulesTable};
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "engine/tables/unTlmTable.h"

#include <QList>

#include <functional>

class TIniFile;

constexpr int TriggerClientBirthday = 230;

// One rule acting on one client.
struct TClientBirthdayPair {
    TID Client;
    TID Rule;
    bool operator==(const TClientBirthdayPair &) const = default;
};

// Whether a birthday falls on the day: same day and month (29 February only
// in leap years). A birthday of 0 never does.
bool ClientBirthdayIsOn(TDateTime ABirthday, TDateTime ADay);

// Every (client, rule) pair of the day, in the order of the rule tables,
// then of their rules, then of the clients: only rules of event 230 run
// automatically, rules and clients actual on the day. Tables that are
// missing or inactive are passed over.
QList<TClientBirthdayPair> FindClientBirthdayPairs(TTlmTable *AClients,
                                                   const QList<TTlmTable *> &ARuleTables,
                                                   TDateTime ADay);

// Whether the tick at ANow does the day: at or after 12:00 and on a later
// day than ALastDone (0: never done).
bool ClientBirthdayRunDue(TDateTime ANow, TDateTime ALastDone);

// The variables of the rule tables the run looks through, in order; the
// program fills them at start.
QList<PTlmTable> &ClientBirthdayRuleTables();

// The account's settings file the run remembers its day in: the open
// database's "State.ini" unless a test gives another.
std::function<TIniFile *()> &ClientBirthdayIniFileHook();
// Whether this workstation runs the rules: its machine identifier is in the
// comma list of "BirthdayProcessing". A test may give another answer.
std::function<bool()> &ClientBirthdayMachineListedHook();

// The time procedure of event 230 (called once a minute with the local
// date-time): when due and this workstation is listed, remembers the day and
// fires the event for every pair, only that rule on that client. Answers how
// many pairs were fired.
int TriggerEventBirthdayProc(TDateTime ANow);

// Registers event 230 on the clients table with its time procedure (once).
void RegisterClientBirthdayEvent();
