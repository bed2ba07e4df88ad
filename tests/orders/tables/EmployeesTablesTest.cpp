// The staff: the work schedule and its bulk fill, the choice of salary
// rates, the tables over employees, the initial employee and the figures of
// the orders each employee created.
#include "../BusinessFixture.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/persons/unTlmOrderStatsFields.h"

#include <gtest/gtest.h>

namespace
{

// The tests drive the employee tables through a BusinessDataBase and check values that the tables
// compute. StaffTest supplies the database, the employees and the work schedule; SalaryTaxTest
// adds groups and salary rates to it, and CreatedOrdersTest adds orders and a fixed clock. Records
// are written inside transactions and read under a read lock after Locate has chosen the current
// record, since most of the computed values belong to that record. Dates are day numbers with the
// time as a fraction, counted mostly from this Monday.
constexpr TDateTime kEmployeesTablesMonday = 45292; // 2024-01-01, a Monday
// Global because the clock is installed as a pointer to a plain function, which cannot carry a
// value of its own.
TDateTime gNow = 0;
TDateTime FixedClock()
{
    return gNow;
}

// A time is a fraction of a day: 9 gives 0.375 and 18 gives 0.75. The divisor is 24.0 because
// integer division would turn each hour below 24 into 0.
TDateTime Hour(int AHour)
{
    return AHour / 24.0;
}

// Tasks: an executor and a number with a macro.
class TasksStandIn : public TTlmTable
{
public:
    // Both pointers are null until CreateFields has run; the table itself creates the fields, and
    // the test uses the pointers to fill them.
    TTlmRefField *Executor = nullptr;
    TTlmFloatField *Hours = nullptr;

protected:
    // The reference needs the Persons table, which is looked up by name in the database, so this
    // table has to belong to a database that has one.
    void CreateFields() override
    {
        Executor = AddRefField(QStringLiteral("Executor"), QStringLiteral("Исполнитель"),
                               DataBase()->TableByName(QStringLiteral("Persons")));
        Hours = AddFloatField(QStringLiteral("Hours"), QStringLiteral("Часы"));
        // The macro links this field to the employee field TaskValuesByMACRO1, which sums it per
        // executor.
        Hours->SetMacro(QStringLiteral("MACRO1"));
    }
};

// Cleaners: one record per employee.
class CleanersTable : public TOverEmployeeTable
{
};

class StaffTest : public ::testing::Test
{
protected:
    // Must come before the two table pointers: they are initialised in the order of declaration
    // and rely on the database being there.
    BusinessDataBase db;
    TEmployeesTable *persons = db.persons;
    TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();

    TID AddEmployee(const QString &AName, const TIDs &AMarks = {})
    {
        return db.InTransaction([&] {
            return AddRecord(persons, [&] {
                persons->NameField()->SetValue(AName);
                persons->Marks()->SetValue(AMarks);
            });
        });
    }
    // Each shift as "date offset employee start-finish hours".
    QStringList Shifts(const TIDs &AIDs)
    {
        // One line per ID, in the order of AIDs, holding the day offset from the Monday, the
        // employee's name and the hours. A shift on Wednesday from 9 to 18 reads "2 Анна 9".
        QStringList result;
        TTableReadLock lock(schedule);
        for (const TID &id : AIDs) {
            schedule->Locate(id);
            result << QStringLiteral("%1 %2 %3")
                          .arg(schedule->Start()->Date()->Value() - kEmployeesTablesMonday)
                          .arg(schedule->Employee()->Name()->Value())
                          .arg(schedule->Hours()->AsDisplayText());
        }
        return result;
    }
};

TEST_F(StaffTest, ShiftsForAPeriodByWeekDays)
{
    const TID anna = AddEmployee(QStringLiteral("Анна"));
    const TID boris = AddEmployee(QStringLiteral("Борис"));
    // The braces clear all the days first; index 1 stands for Monday, so Wednesday is 3.
    TWeekDays days{};
    days[1] = days[3] = true; // Monday and Wednesday
    // The bulk fill runs inside a transaction that the caller opens and closes.
    db.BeginTransaction(etpNormal);
    const TIDs ids = schedule->SetValuesForPeriod({anna, boris}, {kEmployeesTablesMonday, kEmployeesTablesMonday + 6}, days,
                                                  Hour(9), Hour(18));
    db.EndTransaction();
    // Two days for two employees give four shifts, ordered by day and then by employee. The other
    // five days of the week are skipped.
    EXPECT_EQ(Shifts(ids), QStringList({"0 Анна 9", "0 Борис 9", "2 Анна 9", "2 Борис 9"}));
    // A finish before the start creates nothing.
    EXPECT_TRUE(
        schedule->SetValuesForPeriod({anna}, {kEmployeesTablesMonday + 6, kEmployeesTablesMonday}, days, Hour(9), Hour(18))
            .isEmpty());
}

TEST_F(StaffTest, ShiftHours)
{
    const TID anna = AddEmployee(QStringLiteral("Анна"));
    db.BeginTransaction(etpNormal);
    // value(0) gives an empty ID if nothing was created, where indexing an empty list would be an
    // error.
    const TID day = schedule->SetValuesForDate({anna}, kEmployeesTablesMonday, Hour(9), Hour(18)).value(0);
    // A night shift ends the next morning (not before it starts).
    const TID night = schedule->SetValuesForDate({anna}, kEmployeesTablesMonday, Hour(20), Hour(8)).value(0);
    // Without times a one-day shift lasts the whole day.
    const TID whole = AddRecord(schedule, [&] {
        schedule->Employee()->ID()->SetValue(anna);
        schedule->Kind()->SetValue(ewkWorkShift);
        schedule->Start()->Date()->SetValue(kEmployeesTablesMonday);
        schedule->Finish()->Date()->SetValue(kEmployeesTablesMonday);
    });
    // A vacation is an absence, so no hours are expected for it: the value is null rather than 0
    // or 7 times 24.
    const TID vacation = AddRecord(schedule, [&] {
        schedule->Employee()->ID()->SetValue(anna);
        schedule->Kind()->SetValue(ewkVacation);
        schedule->Start()->Date()->SetValue(kEmployeesTablesMonday);
        schedule->Finish()->Date()->SetValue(kEmployeesTablesMonday + 6);
    });
    db.EndTransaction();
    TTableReadLock lock(schedule);
    schedule->Locate(night);
    // The call named Monday for a shift from 20 to 8. As 8 is earlier than 20, the finish date
    // moves to Tuesday, which yields the 12 hours checked below.
    EXPECT_EQ(schedule->Finish()->Date()->Value(), kEmployeesTablesMonday + 1);
    // The display name carries the kind, the start date and the employee. The three shifts share
    // one name although their hours differ, so the name cannot identify a shift.
    const struct {
        TID ID;
        TVariant Hours;
        const char *Name;
    } cases[] = {{day, TVariant(9.0), "Рабочая смена 01.01.2024 Анна"},
                 {night, TVariant(12.0), "Рабочая смена 01.01.2024 Анна"},
                 {whole, TVariant(24.0), "Рабочая смена 01.01.2024 Анна"},
                 {vacation, TVariant(), "Отпуск с 01.01.2024 Анна"}};
    for (const auto &c : cases) {
        schedule->Locate(c.ID);
        EXPECT_EQ(schedule->Hours()->AsVariant(), c.Hours) << c.Name;
        EXPECT_EQ(schedule->CurrentDisplayName(), QString::fromUtf8(c.Name));
    }
    schedule->Locate(whole);
    // Start and finish dates are both Monday, yet the period ends at the midnight after it. That
    // is how a shift without times comes to 24 hours.
    EXPECT_EQ(schedule->CurrentPeriod().Start, kEmployeesTablesMonday);
    EXPECT_EQ(schedule->CurrentPeriod().Finish, kEmployeesTablesMonday + 1);
    // The current record is a work shift, shown with image 205; the other kinds are asked for
    // through the static method, which needs no record.
    EXPECT_EQ(schedule->CurrentImageIndex(), 205);
    EXPECT_EQ(TEmployeeWorkScheduleTable::GetImageIndexEx(ewkSickLeave), 208);
    EXPECT_EQ(TEmployeeWorkScheduleTable::GetImageIndexEx(ewkVacation), 206);
}

class SalaryTaxTest : public StaffTest
{
protected:
    // The base class is constructed first, so the database exists when this pointer is read. The
    // cast is not checked at run time and relies on the global holding a TSalaryTaxTable.
    TSalaryTaxTable *rates = static_cast<TSalaryTaxTable *>(SalaryTaxTable);

    TID AddGroup(const QString &AName)
    {
        return db.InTransaction([&] {
            return AddRecord(persons->MarksTable(),
                             [&] { persons->MarksTable()->NameField()->SetValue(AName); });
        });
    }
    TID AddRate(int ADay, qint64 ASalary, const TID &AGroup = {}, const QString &ACondition = {})
    {
        return db.InTransaction([&] {
            return AddRecord(rates, [&] {
                // 400 days before 2024-01-01 is 2022-11-27, so the rate is already in force on the
                // earliest date tested, 2023-02-28.
                rates->ActualFrom()->SetValue(kEmployeesTablesMonday - 400);
                rates->Day()->SetValue(ADay);
                rates->SalaryNew()->SetValue(TMoney::FromInt(ASalary));
                // The group field may be absent, so the pointer is checked before the group is
                // written.
                if (rates->EmployeeGroup())
                    rates->EmployeeGroup()->ID()->SetValue(AGroup);
                rates->ConditionFormula()->SetValue(ACondition);
            });
        });
    }
    // The salary of the rate chosen for the employee on the date, or -1.
    qint64 Chosen(const TID &AEmployee, const TIDs &AMarks, TDateTime ADate)
    {
        // The choice depends on the current employee, so the lock has to cover Locate, the choice
        // and the reading of the rate.
        TTableReadLock lock(persons);
        persons->Locate(AEmployee);
        // On success the rates table stands on the chosen rate, from which the salary is read
        // next; Trunc drops the fraction.
        if (!rates->LocateTaxForCurrentEmployee(AMarks, ADate))
            return -1;
        return rates->SalaryNew()->Value().Trunc();
    }
};

// A rate for day 31 falls on the last day of a shorter month: 30 April, 28 February 2023 and 29
// February 2024. In March, which has 31 days, the 30th gives nothing, and neither does 28 February
// in a leap year.
TEST_F(SalaryTaxTest, DayOfMonthRule)
{
    const TID anna = AddEmployee(QStringLiteral("Анна"));
    AddRate(31, 1000);
    const struct {
        int Year, Month, Day;
        qint64 Expected;
    } cases[] = {{2024, 4, 30, 1000}, {2023, 2, 28, 1000}, {2024, 3, 30, -1}, {2024, 3, 31, 1000},
                 {2024, 2, 28, -1}, {2024, 2, 29, 1000}};
    for (const auto &c : cases)
        EXPECT_EQ(Chosen(anna, {}, EncodeDate(c.Year, c.Month, c.Day)), c.Expected)
            << c.Year << "-" << c.Month << "-" << c.Day;
}

TEST_F(SalaryTaxTest, GroupRateBeatsAGeneralOne)
{
    const TID group = AddGroup(QStringLiteral("Горничные"));
    const TID other = AddGroup(QStringLiteral("Охрана"));
    const TID anna = AddEmployee(QStringLiteral("Анна"), {group});
    AddRate(15, 100, {}, QStringLiteral("5"));  // scores 6
    AddRate(15, 200, group);                    // scores 10
    AddRate(15, 300, other);                    // not hers
    AddRate(15, 400, {}, QStringLiteral("0"));  // rejected
    const TDateTime date = EncodeDate(2024, 1, 15);
    // The rate with the highest score wins, 10 against 6. The order of adding does not decide, as
    // the rates of 300 and 400 were added later.
    EXPECT_EQ(Chosen(anna, {group}, date), 200);
    // The groups come from the argument, not from the employee's record: Anna still has the mark,
    // but with an empty list the group rate drops out and the general one is taken.
    EXPECT_EQ(Chosen(anna, {}, date), 100);
    EXPECT_EQ(Chosen(anna, {}, date + 1), -1);

    QString details;
    TTableReadLock lock(persons);
    persons->Locate(anna);
    // This call must come first: the calculation takes no rate as an argument and works with the
    // one just located.
    ASSERT_TRUE(rates->LocateTaxForCurrentEmployee({group}, date));
    EXPECT_EQ(rates->CalcSalaryForCurrentEmployee(&details), TVariant(TMoney::FromInt(200)));
    EXPECT_EQ(details, "200,00");
}

TEST_F(StaffTest, InitialEmployee)
{
    // The initial records are added between BeginLoading and EndLoading, not in a transaction as
    // elsewhere in these tests.
    persons->BeginLoading();
    persons->FillInitialRecords();
    persons->EndLoading();
    ASSERT_TRUE(persons->Locate(QStringLiteral("1")));
    EXPECT_EQ(persons->ActualFrom()->Value(), EncodeDate(2015, 1, 22));
    EXPECT_EQ(persons->NameField()->Value(), "Директоров А.А.");
    // No end date is set, so the initial employee's term stays open.
    EXPECT_TRUE(persons->ActualTo()->IsNull());
}

TEST_F(StaffTest, TablesOverEmployees)
{
    auto *cleaners = db.Add<CleanersTable>(QStringLiteral("Cleaners"), QStringLiteral("X"));
    // Paired with DecRefCount at the end of the test; the table is held in use in between.
    cleaners->IncRefCount();
    const TID anna = AddEmployee(QStringLiteral("Анна"));
    const TID boris = AddEmployee(QStringLiteral("Борис"));
    const TID cleaner = db.InTransaction(
        [&] { return AddRecord(cleaners, [&] { cleaners->Person()->ID()->SetValue(anna); }); });
    // The answer has one entry per ID asked for, in the same order. Boris is no cleaner and the
    // last ID is empty, so both places hold an empty ID instead of being left out.
    EXPECT_EQ(cleaners->GetIDsByPersonIDs({boris, anna, TID()}), TIDs({TID(), cleaner, TID()}));
    EXPECT_EQ(cleaners->GetPersonIDByID(cleaner), anna);
    EXPECT_TRUE(cleaners->GetPersonIDByID(QStringLiteral("gone")).isEmpty());
    TTlmRecordNames names;
    cleaners->FillNames(names, false);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0].Name, "Анна");
    // The name is listed under the employee's ID, not under the ID of the cleaner's own record.
    EXPECT_EQ(names[0].ID, anna);
    cleaners->DecRefCount();
}

class CreatedOrdersTest : public StaffTest
{
protected:
    void SetUp() override
    {
        // The time is set before the clock is installed. The statistics take today, this month and
        // the previous month from it, so the results do not depend on the day of the run.
        gNow = EncodeDate(2024, 1, 15) + Hour(10);
        TDateTimeObject::Instance().SetMachineClock(&FixedClock);
    }
    // The clock belongs to a single shared object, so without this the fixed time would remain for
    // the tests that run afterwards.
    void TearDown() override { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }

    TID AddSold(const TID &ACreator, TDateTime ASaleDate, int AState, qint64 APrice,
                const TID &ABindTo = {})
    {
        // The amount received is half the price, which lets a test tell the two sums apart. The
        // stay itself has the same dates for all orders; only the date of sale varies.
        const TID id = db.AddOrder({{}, kEmployeesTablesMonday, kEmployeesTablesMonday + 1, AState, APrice, APrice / 2, ACreator,
                                    ABindTo});
        // A second transaction replaces the creation date, because AddOrder has no argument for it
        // here. The empty ID is returned merely to satisfy InTransaction.
        db.InTransaction([&] {
            EditRecord(db.orders, id,
                       [&] { db.orders->CreateDateTime()->Date()->SetValue(ASaleDate); });
            return TID();
        });
        return id;
    }
    TVariant Value(const TID &AEmployee, const char *AFieldName)
    {
        TTableReadLock lock(persons);
        persons->Locate(AEmployee);
        TTlmField *field = persons->FieldByName(QString::fromLatin1(AFieldName));
        // A missing field gives a text instead of a null value, so a mistyped name fails the
        // comparison and cannot pass for an empty figure.
        return field ? field->AsVariant() : TVariant(QStringLiteral("no field"));
    }
};

TEST_F(CreatedOrdersTest, StatisticsByPeriod)
{
    const TID anna = AddEmployee(QStringLiteral("Анна"));
    const TID boris = AddEmployee(QStringLiteral("Борис"));
    const TDateTime today = EncodeDate(2024, 1, 15);
    AddSold(anna, today, osLiving, 1000);
    AddSold(anna, EncodeDate(2023, 12, 31), osReserved, 300);
    AddSold(anna, EncodeDate(2023, 11, 30), osCancelled, 50);
    AddSold(anna, today, osRepair, 70);
    // A moved order counts once: only its part without a following part.
    const TID last = AddSold(anna, today - 1, osLiving, 20);
    // Bound to the order above as its following part, this one is skipped, while the order it
    // points to is counted.
    AddSold(anna, today - 1, osLiving, 20, last);
    AddSold(boris, today, osLiving, 5);

    // Four orders count: 1000, 300, 50 and 20 make 1370, so a cancelled order is included and a
    // repair of 70 is not. This month has 1000 and 20, with 500 and 10 received, hence 510. Where
    // no order fits, the count is 0 but the sum is null.
    const struct {
        const char *Field;
        TVariant Expected;
    } cases[] = {
        {"CreatedOrdersOrdersCount", TVariant(4)},
        {"CreatedOrdersOrdersPrice", TVariant(TMoney::FromInt(1370))},
        {"CreatedOrdersOrdersThisMonthCount", TVariant(2)},
        {"CreatedOrdersOrdersThisMonthPriceReceived", TVariant(TMoney::FromInt(510))},
        {"CreatedOrdersOrdersPrevMonthCount", TVariant(1)},
        {"CreatedOrdersOrdersPrevMonthPrice", TVariant(TMoney::FromInt(300))},
        {"CreatedOrdersOrdersTodayCount", TVariant(1)},
        {"CreatedOrdersCancelledOrdersCount", TVariant(1)},
        {"CreatedOrdersCancelledOrdersThisMonthCount", TVariant(0)},
        {"CreatedOrdersCancelledOrdersThisMonthPrice", TVariant()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Value(anna, c.Field), c.Expected) << c.Field;
    EXPECT_EQ(Value(boris, "CreatedOrdersOrdersCount"), TVariant(1));

    auto *field = persons->FieldByName(QStringLiteral("CreatedOrdersOrdersThisMonthCount"));
    ASSERT_TRUE(field);
    // Field name, macro and caption are built from the same parts: the kind of orders, the period
    // and the figure.
    EXPECT_EQ(field->Macro(), "CREATED.ORDERSTHISMONTH.COUNT");
    EXPECT_EQ(field->Caption(), "Оформленные заказы: В этом месяце: Количество");

    // A new order is counted when next read.
    AddSold(boris, today, osLiving, 5);
    EXPECT_EQ(Value(boris, "CreatedOrdersOrdersCount"), TVariant(2));
}

TEST_F(CreatedOrdersTest, MacroSums)
{
    const TID anna = AddEmployee(QStringLiteral("Анна"));
    const TID boris = AddEmployee(QStringLiteral("Борис"));
    // Set before the figures are read: the sums are taken over the order fields that carry the
    // macro.
    db.orders->Price()->SetMacro(QStringLiteral("MACRO1"));
    AddSold(anna, kEmployeesTablesMonday, osLiving, 100);
    AddSold(boris, kEmployeesTablesMonday, osLiving, 50);
    AddSold({}, kEmployeesTablesMonday, osLiving, 7);
    // The order without a creator enters the total, 100 + 50 + 7, but neither employee's own sum.
    EXPECT_EQ(Value(anna, "AllOrderValuesByMACRO1"), TVariant(157.0));
    EXPECT_EQ(Value(anna, "CreatedOrderValuesByMACRO1"), TVariant(100.0));
    EXPECT_EQ(Value(boris, "CreatedOrderValuesByMACRO1"), TVariant(50.0));
    // The field exists, otherwise Value would return its text; it is null as no order field has
    // this macro. The next one is null in a test that adds no Tasks table.
    EXPECT_TRUE(Value(anna, "AllOrderValuesByMACRO2").IsNull());
    EXPECT_TRUE(Value(anna, "TaskValuesByMACRO1").IsNull());
}

} // namespace

namespace
{

TEST_F(CreatedOrdersTest, TaskSums)
{
    // The table has to be called Tasks, the name under which the employee figures look for it.
    auto *tasks = db.Add<TasksStandIn>(QStringLiteral("Tasks"), QStringLiteral("T2"));
    tasks->IncRefCount();
    const TID anna = AddEmployee(QStringLiteral("Анна"));
    const auto addTask = [&](const TID &AExecutor, double AHours) {
        db.InTransaction([&] {
            return AddRecord(tasks, [&] {
                tasks->Executor->SetValue(AExecutor);
                tasks->Hours->SetValue(AHours);
            });
        });
    };
    addTask(anna, 1.5);
    addTask(anna, 2);
    addTask(QStringLiteral("other"), 7);
    // 1.5 and 2 are Anna's; the 7 hours belong to another executor and stay out.
    EXPECT_EQ(Value(anna, "TaskValuesByMACRO1"), TVariant(3.5));
    addTask(anna, 1);
    // Task figures are kept once calculated, so they are reset before the new task is expected in
    // the sum, 3.5 + 1.
    persons->ResetTaskFiguresCalculated();
    EXPECT_EQ(Value(anna, "TaskValuesByMACRO1"), TVariant(4.5));
    EXPECT_TRUE(Value(anna, "TaskValuesByMACRO2").IsNull());
    tasks->DecRefCount();
}

} // namespace
