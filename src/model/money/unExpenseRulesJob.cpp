/*
 * Creates the expenses that fall due under recurring rules and skips a day already done.
 * RunExpenseRulesJob guards the run: it checks the stored last date, takes a server lock when a
 * server is given, fetches changes and checks the date again. ProcessExpenseRules then gathers the
 * rules, gets the dates of each from ExpenseRuleDueDates and executes the rule once per date. The
 * last date and the moment of the run are saved in the same transaction and decide where the next
 * run continues.
 */
#include "model/money/unExpenseRulesJob.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unExpensesTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"

namespace
{

// 1 Monday … 7 Sunday; day 0 (30 December 1899) was a Saturday.
int ErjWeekDay(TDateTime ADate)
{
    // Day 0 gives (0 + 5) % 7 + 1 = 6, Saturday; day 2 gives 7 % 7 + 1 = 1, Monday.
    return (int(ADate) + 5) % 7 + 1;
}

// Holds the values that the date steps need, so that the walk over the rules is finished before
// the first one is executed.
struct TErjRule {
    TID ID;
    int Step = 0;
    TExpenseWeekDays WeekDays{};
    TDateTime Start = 0;
    TDateTime Made = 0;       // the local moment it was made, 0: not known
};

// The moment of the last run, kept beside the last processed date so that a
// rule made on that date is known to be made before or after the run.
const TID kErjLastRunKey = QStringLiteral("ExpensesProcessingLastRun");

// Returns 0 for an unknown moment (no active table, or a value that is no number), which makes
// ProcessExpenseRules compare whole days instead.
TDateTime ErjLastRun()
{
    TGeneralValuesTable *values = GeneralValues();
    if (!values || !values->Active())
        return 0;
    bool ok = false;
    const double moment = values->GetValues(kErjLastRunKey).toDouble(&ok);
    return ok ? moment : 0;
}

} // namespace

// An unknown step gives 0, which ends the walk in ExpenseRuleDueDates after the start date. Steps
// 30 and 365 move by calendar months, not by that many days.
TDateTime NextExpenseRuleDate(int AStep, const TExpenseWeekDays &AWeekDays, TDateTime ADate)
{
    switch (AStep) {
    case 1: {
        TDateTime d = ADate + 1;
        // From a Friday with Monday and Friday set, Saturday and Sunday are passed over and Monday
        // is returned. With only Friday set, the seventh try finds the next one.
        for (int i = 0; i < 7; ++i, d += 1)
            if (AWeekDays[size_t(ErjWeekDay(d) - 1)])
                return d;
        return d;
    }
    case 7:
        return ADate + 7;
    case 10:
        return ADate + 10;
    case 30:
        return IncMonths(ADate, 1);
    case 365:
        return IncMonths(ADate, 12);
    default:
        return 0;
    }
}

QList<TDateTime> ExpenseRuleDueDates(int AStep, const TExpenseWeekDays &AWeekDays, TDateTime AStart,
                                     TDateTime AAfter, TDateTime AToday)
{
    QList<TDateTime> dates;
    // Walks from the start even when it lies far back, so that the rhythm stays tied to it: a
    // start on the 1st, step 7, AAfter the 8th and today the 22nd give the 15th and the 22nd.
    // AAfter is excluded, AToday included. The start date counts without a weekday check, and a
    // start of 0 gives no dates.
    for (TDateTime d = DateOf(AStart); d > 0 && d <= AToday; d = NextExpenseRuleDate(AStep, AWeekDays, d))
        if (d > AAfter)
            dates << d;
    return dates;
}

// Returns the number of dates executed, not of rules: one rule can catch up on several missed
// days.
int ProcessExpenseRules(TDateTime AToday, TDateTime ALastDate, TDateTime ALastRun)
{
    auto *rules = dynamic_cast<TExpenseRulesTable *>(ExpenseRulesTable);
    auto *expenses = dynamic_cast<TExpensesTable *>(ExpensesTable);
    if (!rules || !rules->Active() || !expenses)
        return 0;
    TTableUpdateLock update(expenses, true);
    QList<TErjRule> due;
    {
        bool stop = false;
        TTableReadLock lock(rules);
        rules->ForEachRead(
            [&] {
                const int kind = rules->Kind()->IsNull() ? 0 : int(rules->Kind()->Value());
                if (kind != erkRegularNew && kind != erkCopyPrevious)
                    return;
                TErjRule rule;
                rule.ID = rules->Cur();
                rule.Step = rules->Step()->IsNull() ? 0 : int(rules->Step()->Value());
                for (int day = 1; day <= 7; ++day)
                    rule.WeekDays[size_t(day - 1)] = rules->WeekDays(day)->Value();
                if (TTlmDateTimeFields *made = rules->CreateDateTime(); made && !made->Date()->IsNull())
                    rule.Made = made->ValueLocal();
                if (!rules->StartDate()->IsNull())
                    rule.Start = DateOf(rules->StartDate()->Value());
                else
                    // Without a known moment of making the steps still keep
                    // one fixed start.
                    rule.Start = rule.Made > 0 ? IncMonths(DateOf(rule.Made), -6) : EncodeDate(2000, 1, 1);
                due << rule;
            },
            feoNoSetWaitCursor, stop, AToday);
    }
    int carried = 0;
    for (const TErjRule &rule : std::as_const(due)) {
        // Stored moments keep about a millisecond: a second apart is after.
        const bool madeSince = rule.Made > 0 && (ALastRun > 0 ? rule.Made > ALastRun + 1.0 / 86400
                                                              : DateOf(rule.Made) >= ALastDate);
        // A rule made since the last run gets its dates from the start on, past ones included,
        // because that run could not have seen it. An older rule gets only the dates after
        // ALastDate.
        const QList<TDateTime> dates =
            ExpenseRuleDueDates(rule.Step, rule.WeekDays, rule.Start, madeSince ? 0 : ALastDate, AToday);
        if (dates.isEmpty())
            continue;
        LogInfo(QStringLiteral("ProcessExpenseRules.Execute ") + rule.ID);
        TTableReadLock lock(rules);
        // The walk has left this rule, so it is made current again; one that can no longer be
        // found is passed over.
        if (!rules->Locate(rule.ID))
            continue;
        for (TDateTime date : dates) {
            rules->CurrentRegularExecute(date);
            ++carried;
        }
    }
    return carried;
}

TExpenseRulesJobResult RunExpenseRulesJob(IDBServerProcessor *AServer)
{
    auto *expenses = dynamic_cast<TExpensesTable *>(ExpensesTable);
    TGenTable *gen = Gen();
    if (!expenses || !expenses->Active() || !expenses->UserHasWriteAccess() || !gen || !gen->Active() ||
        !gen->ExpensesProcessingLastDate())
        return erjSkipped;
    if (ITlmUserSession *session = TableUserSession(); session && session->GodMode())
        return erjSkipped;
    if (!CheckDataBaseUpdatesSynchronized(false))
        return erjSkipped;
    const TDateTime today = DateOf(LocalDateTimeNow());
    // Without a stored date yesterday counts as done, so rules made earlier begin with today.
    TDateTime last = today - 1;
    {
        TTableReadLock lock(gen);
        if (gen->Locate(GenRecordID) && !gen->ExpensesProcessingLastDate()->IsNull())
            last = DateOf(gen->ExpensesProcessingLastDate()->Value());
    }
    // A stored date later than today, as after the clock was set back, skips the run too.
    if (last >= today)
        return erjSkipped;

    LogInfo(QStringLiteral("ProcessExpenseRules.Begin"));
    const QString lockName = QString::fromUtf16(ExpenseRulesLockName);
    if (AServer && !AServer->LockServer(lockName, ExpenseRulesLockSeconds, false)) {
        // Only the log is closed here, as there is no lock to release.
        LogInfo(QStringLiteral("ProcessExpenseRules.End"));
        return erjLocked;
    }
    // Each way out from here on has to call finish, or the server lock is not released.
    const auto finish = [&] {
        if (AServer)
            AServer->UnlockServerAfterUploading(lockName);
        LogInfo(QStringLiteral("ProcessExpenseRules.End"));
    };
    // Under the lock: what another workstation did before it let go comes
    // first, and the last day done is read again.
    if (AServer && !AServer->DownloadChangesNow(ExpenseRulesDownloadMSecs)) {
        finish();
        return erjLocked;
    }
    {
        TTableReadLock lock(gen);
        if (gen->Locate(GenRecordID) && !gen->ExpensesProcessingLastDate()->IsNull())
            last = DateOf(gen->ExpensesProcessingLastDate()->Value());
    }
    if (last >= today) {
        finish();
        return erjSkipped;
    }
    try {
        RunAtomicTransaction(expenses->DataBase(), etpNormal, [&] {
            // The previous moment has to be read before it is replaced below; otherwise the
            // existing rules would all look older than the last run.
            ProcessExpenseRules(today, last, ErjLastRun());
            if (TGeneralValuesTable *values = GeneralValues(); values && values->Active())
                values->SetValues(kErjLastRunKey, QString::number(LocalDateTimeNow(), 'f', 8));
            // The date is saved with the expenses it stands for, so that it does not mark a day as
            // done when creating them failed.
            TTableUpdateLock lock(gen, true);
            // The one record of the table (made by editing when missing).
            gen->Locate(GenRecordID);
            gen->Edit();
            try {
                gen->ExpensesProcessingLastDate()->SetValue(today);
                gen->Post();
            } catch (...) {
                // Closes the open edit; the rethrow then ends the transaction with an error and
                // reaches the outer handler, which releases the lock.
                gen->Cancel();
                throw;
            }
        });
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return erjDone;
}
