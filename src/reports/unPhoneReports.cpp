/*
 * Builds three phone-call reports from one walk over the calls table: per date step, per operator
 * and per mark. The base DoBuild picks the calls of the period and hands them to
 * AddValuesByCurrentPhoneCall, where a derived class finds or makes the row, puts it in edit,
 * calls AddCallValues and posts. Call identifiers gather in FRowCalls and reach the hidden refs
 * fields only in DoBuildEnd; counts, percents and the total derive from those fields. A derived
 * DoBuild resets its row map before it calls the base walk, since the map holds record indexes of
 * the previous build.
 */
#include "reports/unPhoneReports.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "messaging/phone/unPhoneCallsTable.h"

namespace
{

const TLocalizedString sPrDate{u"Date", u"Дата"};
constexpr int kPrDateImage = 62;
constexpr int kPrOperatorImage = 2;

TPhoneCallsTable *PrCalls()
{
    // The cast is unchecked, so the variable has to hold a TPhoneCallsTable; DoBuild stops on
    // null.
    return static_cast<TPhoneCallsTable *>(ActiveTableOfVar(&PhoneCallsTable));
}

// Answered × 100 / all, toward zero, while there are calls.
void PrInitPercent(TTlmPercentField *APercent, TTlmIntegerField *AAnswered, TTlmIntegerField *AAll)
{
    APercent->InitCalcByEvent({AAnswered, AAll}, [APercent, AAnswered, AAll] {
        // Without calls the percent stays unset instead of dividing by zero.
        if (AAll->IsNull() || AAll->Value() == 0)
            return;
        // A null answered count means an empty list and counts as 0, so 0 of 5 gives 0 while 2 of
        // 3 gives 200 / 3 = 66.
        APercent->SetValue(int((AAnswered->IsNull() ? 0 : AAnswered->Value()) * 100 /
                               AAll->Value()));
    });
}

void PrInclude(TTlmField *AField, TTlmFieldOption AOption)
{
    // The options are taken, extended and set back, so those given at creation, such as the footer
    // summary of a count, stay.
    TTlmFieldOptions options = AField->Options();
    options.Include(AOption);
    AField->SetOptions(options);
}

} // namespace

// ---------------------------------------------------------------- the walk

void TCustomPhoneReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    // The key fields of the derived class come before the shared ones.
    CreateKeyFields();
    TTlmTable *calls = TableOfVar(&PhoneCallsTable);
    const auto refs = [&](const char *AName) {
        // Hidden lists of call identifiers; the counts below are computed from their sizes.
        return AddRefsField(QString::fromLatin1(AName), QString(), calls, {foHidden});
    };
    FIncomingCalls = refs("IncomingCalls");
    FIncomingCount = AddIDCountField(this, QStringLiteral("IncomingCount"), QStringLiteral("Входящие"),
                                     FIncomingCalls);
    FIncomingAnsweredCalls = refs("IncomingAnsweredCalls");
    FIncomingAnsweredCount =
        AddIDCountField(this, QStringLiteral("IncomingAnsweredCount"),
                        QStringLiteral("Отвеченные входящие"), FIncomingAnsweredCalls);
    PrInclude(FIncomingAnsweredCount, foMinor);
    FIncomingAnswerPercent = AddPercentField(QStringLiteral("IncomingAnswerPercent"),
                                             QStringLiteral("Процент ответа на входящие"),
                                             {foMinor, foFooterAverage});
    // Both counts must exist by now: the calculation captures their pointers by value.
    PrInitPercent(FIncomingAnswerPercent, FIncomingAnsweredCount, FIncomingCount);
    FOutcomingCalls = refs("OutcomingCalls");
    FOutcomingCount = AddIDCountField(this, QStringLiteral("OutcomingCount"),
                                      QStringLiteral("Исходящие"), FOutcomingCalls);
    PrInclude(FOutcomingCount, foSeparatorBefore);
    FOutcomingAnsweredCalls = refs("OutcomingAnsweredCalls");
    FOutcomingAnsweredCount =
        AddIDCountField(this, QStringLiteral("OutcomingAnsweredCount"),
                        QStringLiteral("Отвеченные исходящие"), FOutcomingAnsweredCalls);
    PrInclude(FOutcomingAnsweredCount, foMinor);
    FOutcomingAnswerPercent = AddPercentField(QStringLiteral("OutcomingAnswerPercent"),
                                              QStringLiteral("Процент ответа на исходящие"),
                                              {foMinor, foFooterAverage});
    PrInitPercent(FOutcomingAnswerPercent, FOutcomingAnsweredCount, FOutcomingCount);
    FCount = AddUnboundedIntegerField(this, QStringLiteral("Count"), QStringLiteral("Всего звонков"),
                                      {foFooterSummary});
    FCount->SetDescription(QStringLiteral("Суммарное количество звонков, включая неотвеченные."));
    FCount->InitCalcByEvent({FIncomingCount, FOutcomingCount}, [this] {
        // The total stays null only when both directions are; otherwise a null side counts as 0,
        // so 3 incoming and no outgoing give 3.
        if (FIncomingCount->IsNull() && FOutcomingCount->IsNull())
            return;
        FCount->SetValue((FIncomingCount->IsNull() ? 0 : FIncomingCount->Value()) +
                         (FOutcomingCount->IsNull() ? 0 : FOutcomingCount->Value()));
    });
    FDuration = AddUnboundedIntegerField(this, QStringLiteral("Duration"),
                                         QStringLiteral("Продолжительность"),
                                         {foTimeSeconds, foSeparatorBefore});
    FDuration->SetDescription(QStringLiteral("Общая продолжительность разговоров."));
}

bool TCustomPhoneReportTable::CallsOfField(TTlmField *AField, TIDs &AIDs)
{
    // Fields are matched by pointer and the lists are read from the current row. Answered counts,
    // percents and the duration fall to the last branch, which leaves AIDs untouched.
    if (AField == FIncomingCount)
        AIDs = FIncomingCalls->Value();
    else if (AField == FOutcomingCount)
        AIDs = FOutcomingCalls->Value();
    else if (AField == FCount)
        AIDs = FIncomingCalls->Value() + FOutcomingCalls->Value();
    else
        return false;
    return true;
}

// An answered call goes into two lists, that of its direction and the answered one, so the
// answered count can't exceed the count it is divided by.
void TCustomPhoneReportTable::AddCallValues(TPhoneCallsTable *ACalls)
{
    const TID call = ACalls->Cur();
    const bool answered = ACalls->Answered()->Value();
    if (ACalls->Incoming()->Value()) {
        // The walk reaches each call once, so no duplicate test is asked for (false).
        FRowCalls.Add(this, FIncomingCalls, call, false);
        if (answered)
            FRowCalls.Add(this, FIncomingAnsweredCalls, call, false);
    } else {
        FRowCalls.Add(this, FOutcomingCalls, call, false);
        if (answered)
            FRowCalls.Add(this, FOutcomingAnsweredCalls, call, false);
    }
    // A call without a duration only turns a still empty total into 0: durations of 30, null and
    // 45 give 75.
    if (!ACalls->Duration()->IsNull())
        AddReportInteger(FDuration, ACalls->Duration()->Value());
    else if (FDuration->IsNull())
        FDuration->SetValue(0);
}

void TCustomPhoneReportTable::DoBuild()
{
    TPhoneCallsTable *calls = PrCalls();
    if (!calls)
        return;
    // Held for the whole walk, because the fields read below follow the table's current record.
    TTableReadLock lock(calls);
    const bool open = FOnPeriod.IsFullInifinity();
    const qint32 count = calls->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        // Progress is reported on rows 0, 64, 128 and so on; a false answer ends the walk early.
        if ((row & 63) == 0 && !ReportProgress(row, count))
            return;
        calls->SetCurrentRecordIndex(row);
        // A call without a date can't be tested against a period, so it counts only when the
        // period is open at both ends, and is passed on with date 0.
        if (calls->DateTime()->Date()->IsNull()) {
            if (open)
                AddValuesByCurrentPhoneCall(calls, 0);
            continue;
        }
        // Local time decides the day: at three hours ahead of GMT, a call at 23:30 GMT belongs to
        // the next date.
        const TDateTime date = DateOf(calls->DateTime()->ValueLocal());
        if (open || FOnPeriod.Contains(date))
            AddValuesByCurrentPhoneCall(calls, date);
    }
}

void TCustomPhoneReportTable::DoBuildEnd(bool AFinished)
{
    // The base ends its build first; then the gathered lists are written, or dropped when the
    // build was not finished.
    TTlmReportTable::DoBuildEnd(AFinished);
    FRowCalls.BuildEnded(this, AFinished);
}

// ---------------------------------------------------------------- by date

void TPhoneByDateReportTable::Create()
{
    TCustomPhoneReportTable::Create();
    SetTableCaption(QStringLiteral("Даты"));
    SetTableDescription(QStringLiteral("Суммарные данные на каждый шаг периода."));
    SetImageIndex(kPrDateImage);
}

void TPhoneByDateReportTable::CreateKeyFields()
{
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sPrDate),
                         {foRequired, foKey, foFixed, foFilter}, true);
    FDate->SetMacro(QStringLiteral("DATE"));
    // FRows writes the step date into this field, so it must be set before the first row is made.
    FRows.SetDateField(FDate);
    SetSortFieldsByDefault({FDate});
}

void TPhoneByDateReportTable::DoBuild()
{
    FRows.Clear();
    TCustomPhoneReportTable::DoBuild();
    // Runs after the walk, so that only steps without calls get an empty row.
    FRows.Complete(FOnPeriod);
}

void TPhoneByDateReportTable::AddValuesByCurrentPhoneCall(TPhoneCallsTable *ACalls,
                                                          TDateTime ALocalDate)
{
    // An undated call has no step to belong to; the operator and mark reports still count it.
    if (ALocalDate == 0)
        return;
    FRows.EditRow(ALocalDate);
    AddCallValues(ACalls);
    Post();
}

// ---------------------------------------------------------------- by operator

void TPhoneByOperatorReportTable::Create()
{
    TCustomPhoneReportTable::Create();
    SetTableCaption(QStringLiteral("Операторы"));
    SetTableDescription(
        QStringLiteral("Данные на каждому оператору, принимавшему или совершавшему звонки."));
    SetImageIndex(kPrOperatorImage);
}

void TPhoneByOperatorReportTable::CreateKeyFields()
{
    FOperatorName = AddStringField(QStringLiteral("OperatorName"), QStringLiteral("Оператор"),
                                   {foRequired, foKey, foFixed});
    SetSortFieldsByDefault({FOperatorName});
}

void TPhoneByOperatorReportTable::DoBuild()
{
    FRows.clear();
    TCustomPhoneReportTable::DoBuild();
}

// Rows are keyed by the shown text: the employee's display name, or the user account when the call
// has no employee. Equal texts therefore share one row.
void TPhoneByOperatorReportTable::AddValuesByCurrentPhoneCall(TPhoneCallsTable *ACalls, TDateTime)
{
    QString name;
    const TID employee = ACalls->Employee()->Value();
    if (!employee.isEmpty())
        if (auto *persons = dynamic_cast<TTlmTable *>(ACalls->Employee()->RefTo()))
            name = persons->DisplayNameByID(employee);
    if (employee.isEmpty())
        name = ACalls->UserAccount()->Value();
    const auto found = FRows.constFind(name);
    if (found != FRows.cend()) {
        SetCurrentRecordIndex(*found);
        Edit();
    } else {
        Append();
        FOperatorName->SetValue(name);
        Post();
        // The index is read after Post, once the row is in the table. Edit then reopens it, so
        // both branches leave the row in edit for AddCallValues.
        FRows.insert(name, CurrentRecordIndex());
        Edit();
    }
    AddCallValues(ACalls);
    Post();
}

// ---------------------------------------------------------------- by mark

void TPhoneByMarkReportTable::Create()
{
    TCustomPhoneReportTable::Create();
    SetTableCaption(QStringLiteral("Метки звонков"));
    if (TMarksTable *marks = MarksTableOf(TableOfVar(&PhoneCallsTable)))
        SetImageIndex(marks->ImageIndex());
}

void TPhoneByMarkReportTable::CreateKeyFields()
{
    FPhoneMark = AddLookupOrRef(this, QStringLiteral("PhoneMark"), QStringLiteral("Метка"), {foKey},
                                MarksTableOf(TableOfVar(&PhoneCallsTable)));
    // Without a lookup there is no name field; PresentFields drops the null and the sort list is
    // empty.
    SetSortFieldsByDefault(PresentFields({LookupName(FPhoneMark)}));
}

void TPhoneByMarkReportTable::DoBuild()
{
    FRows.clear();
    // Rows are made before the walk, so a mark actual in the period has one even without calls.
    for (const TID &mark :
         RecordsActualOnPeriod(MarksTableOf(TableOfVar(&PhoneCallsTable)), FOnPeriod, false)) {
        AppendWithID(mark);
        FPhoneMark.ID->SetValue(mark);
        Post();
        FRows.insert(mark, CurrentRecordIndex());
    }
    TCustomPhoneReportTable::DoBuild();
}

void TPhoneByMarkReportTable::AddValuesByCurrentPhoneCall(TPhoneCallsTable *ACalls, TDateTime)
{
    if (!ACalls->Marks())
        return;
    // A call with two marks adds to both rows, so the rows can sum to more than the number of
    // calls.
    for (const TID &mark : ACalls->Marks()->Value()) {
        // A mark that got no row before the walk is passed over.
        if (!LocateKeyedRow(this, FRows, mark))
            continue;
        Edit();
        AddCallValues(ACalls);
        Post();
    }
}
