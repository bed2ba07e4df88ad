// The calls report: counts, answer rates and talk time by date step (the
// period tested by the call's local date), by operator (the employee, else
// the telephony account) and by mark, and the calls a count opens.
#include "ReportsFixture.h"
#include "TimeZoneScope.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unColumns.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unPhoneReports.h"

#include <gtest/gtest.h>

namespace
{

int PrtValue(TTlmCustomIntegerField *AField)
{
    return AField->IsNull() ? -1 : int(AField->AsVariant().ToInt64());
}

class PhoneReportsTest : public ::testing::Test
{
protected:
    ReportsDataBase db;

    // A call at a local moment.
    TID AddCall(TDateTime ALocal, bool AIncoming, bool AAnswered, int ADuration,
                const TID &AEmployee = {}, const QString &AAccount = {}, const TIDs &AMarks = {})
    {
        return db.In(db.calls, [&] {
            db.calls->DateTime()->SetValueLocal(ALocal);
            db.calls->Incoming()->SetValue(AIncoming);
            db.calls->Answered()->SetValue(AAnswered);
            db.calls->Duration()->SetValue(ADuration);
            db.calls->Employee()->SetValue(AEmployee);
            db.calls->UserAccount()->SetValue(AAccount);
            if (!AMarks.isEmpty())
                db.calls->Marks()->SetValue(AMarks);
        });
    }
    template <class T>
    std::unique_ptr<T> Build(const TDatePeriod &APeriod, TReportPeriodStep AStep = rpsDay)
    {
        return BuildReport<T>(0, APeriod, nullptr, AStep);
    }
};

TEST_F(PhoneReportsTest, CountsRatesAndTalkTimeOfADay)
{
    const TDateTime day = EncodeDate(2026, 3, 2);
    AddCall(day + 0.4, true, true, 60);
    AddCall(day + 0.5, true, true, 30);
    AddCall(day + 0.6, true, false, 0);
    AddCall(day + 1.5, false, true, 15); // outgoing only on the next day
    auto table = Build<TPhoneByDateReportTable>({day, day + 1});
    TTableReadLock lock(table.get());
    ASSERT_EQ(table->RecordCount(), 2);
    table->SetCurrentRecordIndex(0);
    ASSERT_EQ(table->Date()->Value(), day);
    EXPECT_EQ(PrtValue(table->IncomingCount()), 3);
    EXPECT_EQ(PrtValue(table->IncomingAnsweredCount()), 2);
    EXPECT_EQ(PrtValue(table->IncomingAnswerPercent()), 66);
    EXPECT_EQ(PrtValue(table->Count()), 3);
    EXPECT_EQ(PrtValue(table->Duration()), 90);
    table->SetCurrentRecordIndex(1);
    EXPECT_TRUE(table->IncomingCount()->IsNull());
    EXPECT_TRUE(table->IncomingAnswerPercent()->IsNull());
    EXPECT_EQ(PrtValue(table->OutcomingCount()), 1);
    EXPECT_EQ(PrtValue(table->OutcomingAnswerPercent()), 100);
    EXPECT_EQ(PrtValue(table->Count()), 1);
    // The total opens the incoming calls and then the outgoing ones.
    TIDs ids;
    ASSERT_TRUE(table->CallsOfField(table->Count(), ids));
    EXPECT_EQ(ids, table->OutcomingCalls()->Value());
    EXPECT_FALSE(table->CallsOfField(table->Duration(), ids));
}

TEST_F(PhoneReportsTest, ACallBelongsToThePeriodByItsLocalDate)
{
    TimeZoneScope zone("UTC-3"); // three hours ahead of GMT
    const TDateTime first = EncodeDate(2026, 3, 2), last = EncodeDate(2026, 3, 4);
    // 01:00 local on the first day is 22:00 GMT of the day before.
    const TID in = AddCall(first + 1.0 / 24, true, true, 10);
    // 00:30 local the day after the period is 21:30 GMT on its last day.
    AddCall(last + 1 + 0.5 / 24, true, true, 10);
    auto table = Build<TPhoneByDateReportTable>({first, last}, rpsWeek);
    TTableReadLock lock(table.get());
    ASSERT_EQ(table->RecordCount(), 1); // the week of Monday 2 March
    table->SetCurrentRecordIndex(0);
    EXPECT_EQ(table->Date()->Value(), first);
    EXPECT_EQ(table->IncomingCalls()->Value(), TIDs{in});
}

TEST_F(PhoneReportsTest, ASummerCallKeepsItsDayWhenTheReportRunsInWinter)
{
    // Berlin: UTC+1 in winter, UTC+2 in summer; run in winter, the present
    // offset is not that of a July night.
    TimeZoneScope zone("Europe/Berlin");
    const TDateTime day = EncodeDate(2026, 7, 15);
    // 00:30 local on 15 July is 22:30 GMT on 14 July; stored as the calls
    // table keeps it, in GMT.
    const TID call = db.In(db.calls, [&] {
        db.calls->DateTime()->SetValue(day - 1 + 22.5 / 24);
        db.calls->Incoming()->SetValue(true);
        db.calls->Answered()->SetValue(true);
        db.calls->Duration()->SetValue(20);
    });
    // Reading it back gives the local time of its own night, not today's
    // offset's (23:30 on the 14th).
    {
        TTableReadLock lock(db.calls);
        ASSERT_TRUE(db.calls->Locate(call));
        EXPECT_EQ(QDateTimeFromDateTime(db.calls->DateTime()->ValueLocal())
                      .toString(QStringLiteral("dd.MM.yyyy hh:mm")),
                  QStringLiteral("15.07.2026 00:30"));
    }
    for (const TDatePeriod &period : {TDatePeriod{day, day}, TDatePeriod{day - 1, day}}) {
        auto table = Build<TPhoneByDateReportTable>(period);
        TTableReadLock lock(table.get());
        QStringList dates;
        for (qint32 i = 0; i < table->RecordCount(); ++i) {
            table->SetCurrentRecordIndex(i);
            if (!table->IncomingCalls()->Value().isEmpty())
                dates << DateToText(table->Date()->Value());
        }
        EXPECT_EQ(dates, QStringList{QStringLiteral("15.07.2026")});
    }
    // A call entered now for that night is stored by the summer offset.
    const TID typed = db.In(db.calls, [&] { db.calls->DateTime()->SetValueLocal(day + 0.5 / 24); });
    TTableReadLock lock(db.calls);
    ASSERT_TRUE(db.calls->Locate(typed));
    EXPECT_EQ(QDateTimeFromDateTime(db.calls->DateTime()->Value())
                  .toString(QStringLiteral("dd.MM.yyyy hh:mm")),
              QStringLiteral("14.07.2026 22:30"));
}

TEST_F(PhoneReportsTest, OperatorsAndMarks)
{
    const TID olga =
        db.In(PersonsTable, [&] { PersonsTable->NameField()->SetValue(QStringLiteral("Ольга")); });
    TMarksTable *marks = MarksTableOf(db.calls);
    ASSERT_NE(marks, nullptr);
    const auto mark = [&](const QString &AName) {
        return db.In(marks, [&] {
            marks->NameField()->SetValue(AName);
            marks->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
        });
    };
    const TID hot = mark(QStringLiteral("Горячий"));
    const TID cold = mark(QStringLiteral("Холодный"));
    const TDateTime day = EncodeDate(2026, 3, 2);
    AddCall(day + 0.4, true, true, 10, olga, QStringLiteral("101"), {hot, cold});
    AddCall(day + 0.5, true, false, 0, {}, QStringLiteral("101"), {hot});
    AddCall(day + 0.6, false, true, 5, {}, QStringLiteral("101"));
    auto operators = Build<TPhoneByOperatorReportTable>({day, day});
    QMap<QString, int> byOperator;
    {
        TTableReadLock lock(operators.get());
        for (qint32 row = 0; row < operators->RecordCount(); ++row) {
            operators->SetCurrentRecordIndex(row);
            byOperator.insert(operators->OperatorName()->Value(), PrtValue(operators->Count()));
        }
    }
    EXPECT_EQ(byOperator, (QMap<QString, int>{{QStringLiteral("Ольга"), 1}, {QStringLiteral("101"), 2}}));
    auto byMark = Build<TPhoneByMarkReportTable>({day, day});
    TTableReadLock lock(byMark.get());
    ASSERT_TRUE(byMark->Locate(hot));
    EXPECT_EQ(PrtValue(byMark->IncomingCount()), 2);
    EXPECT_EQ(PrtValue(byMark->IncomingAnsweredCount()), 1);
    ASSERT_TRUE(byMark->Locate(cold));
    EXPECT_EQ(PrtValue(byMark->Count()), 1);
}

// Operators of thousands of calls: each row's figures as the calls' own
// records give them, and each list of calls written once, so that the text
// store of a list's column keeps one list per row rather than one per call.
TEST_F(PhoneReportsTest, OperatorsOfThousandsOfCallsAgreeWithTheCalls)
{
    const TDateTime day = EncodeDate(2026, 3, 2);
    constexpr int count = 3000;
    db.BeginTransaction(etpNormal);
    for (int i = 0; i < count; ++i)
        AddRecord(db.calls, [&] {
            db.calls->DateTime()->SetValueLocal(day + (i % 1000) / 1440.0);
            db.calls->Incoming()->SetValue(i % 3 != 0);
            db.calls->Answered()->SetValue(i % 5 != 0);
            db.calls->Duration()->SetValue(i % 600);
            db.calls->UserAccount()->SetValue(i % 2 == 0 ? QStringLiteral("101")
                                                         : QStringLiteral("102"));
        });
    db.EndTransaction();

    struct Figures {
        int Incoming = 0, IncomingAnswered = 0, Outgoing = 0, OutgoingAnswered = 0, Duration = 0;
    };
    QMap<QString, Figures> expected;
    {
        TTableReadLock lock(db.calls);
        for (qint32 row = 0; row < db.calls->RecordCount(); ++row) {
            db.calls->SetCurrentRecordIndex(row);
            Figures &figures = expected[db.calls->UserAccount()->Value()];
            const bool answered = db.calls->Answered()->Value();
            if (db.calls->Incoming()->Value()) {
                ++figures.Incoming;
                figures.IncomingAnswered += answered ? 1 : 0;
            } else {
                ++figures.Outgoing;
                figures.OutgoingAnswered += answered ? 1 : 0;
            }
            figures.Duration += db.calls->Duration()->Value();
        }
    }
    auto operators = Build<TPhoneByOperatorReportTable>({day, day});
    TTableReadLock lock(operators.get());
    ASSERT_EQ(operators->RecordCount(), expected.size());
    for (qint32 row = 0; row < operators->RecordCount(); ++row) {
        operators->SetCurrentRecordIndex(row);
        const QString name = operators->OperatorName()->Value();
        ASSERT_TRUE(expected.contains(name)) << name.toStdString();
        const Figures figures = expected.value(name);
        EXPECT_EQ(PrtValue(operators->IncomingCount()), figures.Incoming);
        EXPECT_EQ(PrtValue(operators->IncomingAnsweredCount()), figures.IncomingAnswered);
        EXPECT_EQ(PrtValue(operators->OutcomingCount()), figures.Outgoing);
        EXPECT_EQ(PrtValue(operators->OutcomingAnsweredCount()), figures.OutgoingAnswered);
        EXPECT_EQ(PrtValue(operators->Count()), figures.Incoming + figures.Outgoing);
        EXPECT_EQ(PrtValue(operators->Duration()), figures.Duration);
        EXPECT_EQ(operators->IncomingCalls()->Value().size(), figures.Incoming);
    }
    for (TTlmRefsField *calls : {operators->IncomingCalls(), operators->OutcomingCalls()}) {
        auto *store = dynamic_cast<TStringColumn *>(calls->Values());
        ASSERT_NE(store, nullptr);
        EXPECT_LE(store->EntryCount(), quint32(operators->RecordCount() + 1));
    }
}

} // namespace
