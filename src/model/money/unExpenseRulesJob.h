#pragma once
// The daily job of the expense rules: once a local date, on one workstation
// of a shared database, every rule adds the expenses of the dates it is due
// on. A rule steps from a fixed start (its start date, else six months before
// it was made) and carries out only the dates after the last processed one,
// so an expense a user deleted stays deleted; a rule made since the last run
// carries out all its dates up to today.
//
//   if (RunExpenseRulesJob(RunningDBServerProcessor()) == erjDone) …
#include "base/values/cuDateTime.h"

#include <QList>

#include <array>

class IDBServerProcessor;

// The name of the store lock the job takes, shared with the phone-call job,
// and how long it is taken for.
inline constexpr char16_t ExpenseRulesLockName[] = u"GetPhoneCalls";
constexpr int ExpenseRulesLockSeconds = 120;
// How long the job waits, under the lock, for the other workstations'
// changes to come in.
constexpr int ExpenseRulesDownloadMSecs = 30000;

// The week days a daily rule runs on, Monday first.
using TExpenseWeekDays = std::array<bool, 7>;

// The date after ADate by the rule's Step: 1 the next checked week day
// (eight days on when none is checked), 7 a week, 10 ten days, 30 a calendar
// month, 365 twelve calendar months; 0 for any other step.
TDateTime NextExpenseRuleDate(int AStep, const TExpenseWeekDays &AWeekDays, TDateTime ADate);
// The dates from AStart by the step that lie after AAfter and not after
// AToday, in order.
QList<TDateTime> ExpenseRuleDueDates(int AStep, const TExpenseWeekDays &AWeekDays, TDateTime AStart,
                                     TDateTime AAfter, TDateTime AToday);

// Carries out every rule of kinds 1 and 2 actual on AToday for its dates
// after ALastDate up to AToday, under the update lock of Expenses; a rule
// made after the last run (the local moment ALastRun; when 0, on ALastDate
// or later) carries out all its dates. Answers how many dates were carried
// out.
int ProcessExpenseRules(TDateTime AToday, TDateTime ALastDate, TDateTime ALastRun = 0);

enum TExpenseRulesJobResult {
    erjSkipped, // not due, not allowed here, or not synchronised
    erjLocked,  // another workstation holds the lock: the next tick tries
    erjDone
};
// One tick of the job: when the expenses are writable, the session is not
// the service mode, the database is synchronised and the last processed
// date lies before today, takes the store lock (AServer nullptr: a local
// database, no lock), downloads what was uploaded before (erjLocked when
// that fails: the next tick tries), reads the last processed date again,
// runs the rules still due and stores today as the last processed date in
// one atomic transaction, and lets the lock go after uploading.
TExpenseRulesJobResult RunExpenseRulesJob(IDBServerProcessor *AServer);
