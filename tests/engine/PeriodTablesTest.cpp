/*
 * Checks tables whose records carry a period of validity, and report tables that step through
 * dates and build their own rows. Small subclasses supply the tables, and each test adds them to
 * an in-test database or, for the report, creates it independently. The field tests look only at
 * the structure a table has once it is added. The formula and date tests also write records, which
 * they do between BeginTransaction and EndTransaction and, per table, between BeginUpdate and
 * EndUpdate. Tables whose records are used are held by IncRefCount until a closing DecRefCount.
 */
#include "../base/TestLog.h"
#include "TlmTableFixture.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/tables/unTlmPeriodTables.h"

#include <gtest/gtest.h>

namespace
{

// Adds nothing of its own, so the fields the tests see are those the base class creates.
class RulesTestTable : public TTlmTableWithPeriodRecords
{
};

class NamedTestTable : public TTlmTableWithNamedPeriodRecords
{
};

// A rate table whose formulas read the clients.
class RatesTestTable : public TCustomTaxTable
{
protected:
    // Clients is looked up by name while the fields are created, so the tests construct
    // ClientsDataBase before they add this table.
    void CreateConditionFields() override
    {
        AddConditionFormulaField(DataBase()->TableByName(QStringLiteral("Clients")));
    }
    void CreateResultFields() override
    {
        AddResultFormulaFields(DataBase()->TableByName(QStringLiteral("Clients")), true);
    }
};

// Counts the build of a report.
class CountingReport : public TTlmReportTable
{
public:
    TTlmStringField *Text = nullptr;
    int Builds = 0;

protected:
    void CreateFields() override { Text = AddStringField(QStringLiteral("Text"), QString()); }
    // Writes the running count into a single record and clears nothing itself, so the text left in
    // the table tells which build produced it.
    void DoBuild() override
    {
        ++Builds;
        Append();
        Text->SetValue(QString::number(Builds));
        Post();
    }
};

QStringList DataFieldNames(TTlmTable *ATable)
{
    QStringList names;
    for (int i = 0; i < ATable->DataFieldCount(); ++i)
        names << ATable->DataFields(i)->FieldName();
    return names;
}

} // namespace

TEST(PeriodTablesTest, FieldsComeInTheirOrder)
{
    FakeDataBase db;
    auto *rules =
        db.Add<RulesTestTable>(QStringLiteral("Rules"), QStringLiteral("R"), etoArchiving);
    // ACH is expected here, where the table is added with etoArchiving, and not in the named table
    // below, which is added without it.
    EXPECT_EQ(
        DataFieldNames(rules),
        (QStringList{QStringLiteral("ID"), QStringLiteral("ACH"), QStringLiteral("ActualFrom"),
                     QStringLiteral("ActualTo"), QStringLiteral("Notes")}));
    auto *named = db.Add<NamedTestTable>(QStringLiteral("Named"), QStringLiteral("N"));
    EXPECT_EQ(
        DataFieldNames(named),
        (QStringList{QStringLiteral("ID"), QStringLiteral("ActualFrom"), QStringLiteral("ActualTo"),
                     QStringLiteral("Name"), QStringLiteral("Notes")}));
    // The size is asserted first because first() on an empty list is invalid.
    ASSERT_EQ(named->SortFieldsByDefault().size(), 1);
    EXPECT_EQ(named->SortFieldsByDefault().first(), named->NameField());
}

TEST(PeriodTablesTest, TaxTableShowsItsPeriod)
{
    ClientsDataBase data;
    auto *rates = data.db.Add<RatesTestTable>(QStringLiteral("Rates"), QStringLiteral("C4"));
    EXPECT_EQ(rates->ImageIndex(), 84);
    EXPECT_FALSE(rates->ActualFrom()->Options().Contains(foHideByDefault));
    EXPECT_TRUE(rates->ActualFrom()->Options().Contains(foFilter));
    EXPECT_TRUE(rates->ActualTo()->Options().Contains(foShowInSelectForm));
    EXPECT_FALSE(rates->ActualTo()->Options().Contains(foFilter));
    ASSERT_EQ(rates->SortFieldsByDefault().size(), 1);
    EXPECT_EQ(rates->SortFieldsByDefault().first(), rates->ActualFrom());
    EXPECT_EQ(
        DataFieldNames(rates),
        (QStringList{QStringLiteral("ID"), QStringLiteral("ActualFrom"), QStringLiteral("ActualTo"),
                     QStringLiteral("ConditionFormula"), QStringLiteral("Formula"),
                     QStringLiteral("ResultDetailsFormula"), QStringLiteral("Notes")}));
}

TEST(PeriodTablesTest, TaxFormulasReadTheLinksTable)
{
    ClientsDataBase data;
    auto *rates = data.db.Add<RatesTestTable>(QStringLiteral("Rates"), QStringLiteral("C4"));
    rates->IncRefCount();
    TTlmTable *clients = data.clients;
    data.db.BeginTransaction(etpNormal);
    clients->BeginUpdate();
    clients->Append();
    data.clients->Balance->SetValue(TMoney::FromDouble(150));
    clients->Post();
    // Read right after Post, while the new client is still the current record; the cases below use
    // this ID to return to it.
    const TID client = clients->Cur();
    clients->EndUpdate();

    struct Case {
        const char *condition;
        int weight;
        const char *result;
        TVariant value;
        const char *logged; // an error line, or empty
    };
    // The client's balance is 150, so {BALANCE}>100 weighs 1, {BALANCE}<100 weighs 0 and
    // {BALANCE}*2 gives 300. A numeric condition gives its own number as the weight, as 7 does.
    // 10/3 is expected as 3.33, rounded to two decimals. A division by zero or an unknown field
    // leaves the value null, and an unbalanced bracket makes the weight 0.
    const Case cases[] = {
        {"ИСТИНА", 1, "10/3", TVariant(3.33), ""},
        {"{BALANCE}>100", 1, "{BALANCE}*2", TVariant(300.0), ""},
        {"{BALANCE}<100", 0, "", TVariant(), ""},
        {"7", 7, "1/0", TVariant(), "TaxTable.CalcResultFormulaValueForCurrentLinksTableRecord"},
        {"(1", 0, "{NOPE}", TVariant(), "Открывающих скобок больше"},
    };
    // One appended record stays open through all the cases and is never posted, so the formulas
    // are evaluated from its unsaved values.
    rates->BeginUpdate();
    rates->Append();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        TestLog log;
        rates->ConditionFormula()->SetValue(QString::fromUtf8(c.condition));
        rates->ResultFormula()->SetValue(QString::fromUtf8(c.result));
        rates->ResultDetailsFormula()->SetValue(QStringLiteral("\"1000+\"&{BALANCE}"));
        // The formulas read the current record of clients, so it must stand on the test client
        // before either call.
        ASSERT_TRUE(clients->Locate(client));
        EXPECT_EQ(rates->CurrentConditionMet(clients), c.weight);
        TVariant value;
        QString details;
        rates->CurrentCalcResult(clients, value, &details);
        EXPECT_EQ(value.IsNull(), c.value.IsNull());
        if (!c.value.IsNull()) {
            EXPECT_DOUBLE_EQ(value.ToFloat(), c.value.ToFloat());
        }
        // The details formula joins the text 1000+ to the balance, and it gives 1000+150 even in
        // the cases where the result itself is null.
        EXPECT_EQ(details, QStringLiteral("1000+150"));
        if (*c.logged)
            EXPECT_TRUE(log.Text().contains(QString::fromUtf8(c.logged)))
                << log.Text().toStdString();
        else
            EXPECT_FALSE(log.Text().contains(QStringLiteral(";E;"))) << log.Text().toStdString();
    }
    rates->ResultFormula()->SetValue(QStringLiteral("{BALANCE}+1"));
    TVariant value;
    // The return value tells whether there is a formula to calculate, not whether a value came
    // out: a missing client still returns true with a null value, while an empty formula returns
    // false.
    EXPECT_TRUE(rates->CalcResultForRecord(clients, client, value));
    EXPECT_DOUBLE_EQ(value.ToFloat(), 151.0);
    EXPECT_TRUE(rates->CalcResultForRecord(clients, QStringLiteral("missing"), value));
    EXPECT_TRUE(value.IsNull());
    rates->ResultFormula()->SetValue(QString());
    EXPECT_FALSE(rates->CalcResultForRecord(clients, client, value));
    rates->Cancel();
    rates->EndUpdate();
    data.db.EndTransaction();
    rates->DecRefCount();
}

TEST(PeriodTablesTest, ReportStepsAndBuild)
{
    CountingReport report;
    report.CreateIndependentEx(nullptr, etoNoCancel);
    struct Case {
        TReportPeriodStep step;
        QDate date, stepDate, next;
    };
    // stepDate is the start of the period holding the date, while next is counted from the date
    // itself: Wednesday 15 May belongs to the week of Monday the 13th, yet steps to the 22nd. A
    // day the target month lacks falls back to its last one, so 31 August plus six months is 28
    // February.
    const Case cases[] = {
        {rpsDay, {2024, 5, 15}, {2024, 5, 15}, {2024, 5, 16}},
        {rpsWeek, {2024, 5, 15}, {2024, 5, 13}, {2024, 5, 22}},
        {rpsMonth, {2024, 1, 31}, {2024, 1, 1}, {2024, 2, 29}},
        {rpsQuarter, {2024, 5, 15}, {2024, 4, 1}, {2024, 8, 15}},
        {rpsHalfYear, {2024, 5, 15}, {2024, 1, 1}, {2024, 11, 15}},
        {rpsHalfYear, {2024, 8, 31}, {2024, 7, 1}, {2025, 2, 28}},
        {rpsYear, {2024, 2, 29}, {2024, 1, 1}, {2025, 2, 28}},
    };
    for (const Case &c : cases) {
        report.FPeriodStep = c.step;
        EXPECT_EQ(QDateFromDate(report.DateToStepDate(DateFromQDate(c.date))), c.stepDate)
            << int(c.step);
        EXPECT_EQ(QDateFromDate(report.IncDateByPeriodStep(DateFromQDate(c.date))), c.next)
            << int(c.step);
    }
    // The time of day survives a month step.
    report.FPeriodStep = rpsMonth;
    // Half a day added to the date is noon, which must still be there after the 31st is cut to the
    // 29th.
    EXPECT_DOUBLE_EQ(report.IncDateByPeriodStep(DateFromQDate({2024, 1, 31}) + 0.5),
                     DateFromQDate({2024, 2, 29}) + 0.5);

    report.IncRefCount();
    report.Build();
    report.Build();
    EXPECT_EQ(report.RecordCount(), 1); // cleared before each build
    report.First();
    EXPECT_EQ(report.Text->Value(), QStringLiteral("2"));
    report.DecRefCount();
}

TEST(PeriodTablesTest, MinDataFileDate)
{
    FakeDataBase db;
    auto *rules = db.Add<RulesTestTable>(QStringLiteral("Rules"), QStringLiteral("R"));
    rules->IncRefCount();
    EXPECT_EQ(GetMinDataFileDate(rules), 0);
    db.BeginTransaction(etpNormal);
    rules->BeginUpdate();
    // The zero entry is posted with ActualFrom left unset, and the smallest date stands between
    // larger ones, so 45000 is found only if unset dates are skipped and the records are compared.
    for (TDateTime from : {0.0, 45100.0, 45000.0, 45200.0}) {
        rules->Append();
        if (from != 0)
            rules->ActualFrom()->SetValue(from);
        rules->Post();
    }
    rules->EndUpdate();
    db.EndTransaction();
    EXPECT_EQ(GetMinDataFileDate(rules), 45000.0);
    rules->DecRefCount();
}
