// Computed fields: stale when a source changes, computed once when read;
// formulas, aggregates, lookups through references; deferred column blocks.
#include "../base/TestLog.h"
#include "FieldTestTable.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"

#include <gtest/gtest.h>

namespace
{

// Chains two event fields, A to tenfold to plusOne. Reading plusOne runs tenfold's event from
// inside its own, so the call count covers direct and nested reads alike.
TEST(FieldCalcTest, EventFieldGoesStalePerRecordAndComputesOnce)
{
    FieldTestTable t;
    TTlmIntegerField *a = t.AddIntegerField("A", "A", {}, 0, 0);
    TTlmIntegerField *tenfold = t.AddIntegerField("Tenfold", "", {}, 0, 0);
    TTlmIntegerField *plusOne = t.AddIntegerField("PlusOne", "", {}, 0, 0);
    int calls = 0;
    // Counts runs of this event only; a repeated read that leaves the counter alone was answered
    // from the kept value.
    tenfold->InitCalcByEvent({a}, [&] {
        ++calls;
        tenfold->SetValue(a->Value() * 10);
    });
    plusOne->InitCalcByEvent({tenfold}, [&] { plusOne->SetValue(tenfold->Value() + 1); });
    EXPECT_FALSE(tenfold->IsDataField());
    EXPECT_TRUE(tenfold->ReadOnly());
    EXPECT_EQ(t.DataFieldCount(), 1);
    // The source of a source calculated by event reaches the second level.
    EXPECT_TRUE(a->DependentFields().contains(plusOne));

    // Row 0 gets A=1, so tenfold is 10 and plusOne 11; row 1 gets A=2, so tenfold is 20. That is
    // one run per row, and the second read of 20 adds none.
    t.AddRecords(2);
    t.Go(0);
    a->SetValue(1);
    t.Go(1);
    a->SetValue(2);
    t.Go(0);
    EXPECT_EQ(plusOne->Value(), 11);
    t.Go(1);
    EXPECT_EQ(tenfold->Value(), 20);
    EXPECT_EQ(tenfold->Value(), 20);
    EXPECT_EQ(calls, 2);

    t.Go(0);
    a->SetValue(5);
    EXPECT_EQ(calls, 2); // lazy: nothing computed until read
    t.Go(1);
    EXPECT_EQ(tenfold->Value(), 20);
    EXPECT_EQ(calls, 2); // the other record kept its value
    t.Go(0);
    // A=5 gives 50 and then 51. This read already computed tenfold for row 0, so the read of
    // tenfold after it finds 50 ready and the count rises by one, to 3.
    EXPECT_EQ(plusOne->Value(), 51);
    EXPECT_EQ(tenfold->Value(), 50);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(t.NotifyLocks, 0);
}

TEST(FieldCalcTest, ChangesBeforeAnyCalculationStillMakeLaterValuesStale)
{
    // Many changes while no dependent was ever calculated (as when
    // transactions are applied at a load), then a calculation, then changes
    // again: each change after it makes the value stale.
    FieldTestTable t;
    TTlmIntegerField *a = t.AddIntegerField("A", "A", {}, 0, 0);
    TTlmIntegerField *twice = t.AddIntegerField("Twice", "", {}, 0, 0);
    twice->InitCalcByEvent({a}, [&] { twice->SetValue(a->Value() * 2); });
    t.AddRecords(3);
    // Nine writes without a read between them. The last round leaves 30, 31 and 32, so row 1 holds
    // 31 and its double is 62.
    for (int round = 1; round <= 3; ++round)
        for (qint32 row = 0; row < 3; ++row) {
            t.Go(row);
            a->SetValue(round * 10 + row);
        }
    // The column of calculated flags does not exist until a first value is computed; writes to the
    // source alone do not create it.
    EXPECT_EQ(twice->Calc()->CalculatedColumn(), nullptr);
    t.Go(1);
    EXPECT_EQ(twice->Value(), 62);
    a->SetValue(7);
    EXPECT_EQ(twice->Value(), 14);
    // Freed flags and made again: still followed.
    twice->ResetAllValuesCalculated();
    // Row 2 is calculated here for the first time since the reset, which makes the flags again;
    // the change from 8 to 9 must then still reach them.
    t.Go(2);
    a->SetValue(8);
    EXPECT_EQ(twice->Value(), 16);
    a->SetValue(9);
    EXPECT_EQ(twice->Value(), 18);
}

TEST(FieldCalcTest, ResettingReportsOrRaisesVersions)
{
    FieldTestTable t;
    TTlmIntegerField *a = t.AddIntegerField("A", "A", {}, 0, 0);
    TTlmIntegerField *calc = t.AddIntegerField("C", "C", {}, 0, 0);
    int calls = 0;
    // The event stores its own run number, so the value read tells how often it ran: 2 means
    // exactly one recalculation after the first.
    calc->InitCalcByEvent({a}, [&] { calc->SetValue(++calls); });
    t.AddRecords(2);
    t.Go(0);
    EXPECT_EQ(calc->Value(), 1);
    // Cleared after the first read, so that the flag checked below can come only from the reset.
    t.Reported = {};
    calc->ResetCurValueCalculated();
    EXPECT_TRUE(t.Reported.testFlag(etcCurrentRecordData));
    EXPECT_EQ(calc->Value(), 2);

    // With References at zero, the reset of the current value is expected to show in Versions.
    // References returns to 1 for the remaining checks.
    t.References = 0;
    calc->ResetCurValueCalculated();
    EXPECT_EQ(t.Versions, 1);
    t.References = 1;
    // A reset of all values that holds nothing computed reports nothing.
    calc->ResetAllValuesCalculated();
    EXPECT_EQ(t.Versions, 1);
    // The third run puts a computed value back, so the next full reset has something to drop. It
    // reports etcData, where the reset of one value reported etcCurrentRecordData.
    EXPECT_EQ(calc->Value(), 3);
    t.Reported = {};
    calc->ResetAllValuesCalculated();
    EXPECT_TRUE(t.Reported.testFlag(etcData));
    EXPECT_EQ(calc->Calc()->CalculatedColumn(), nullptr);
}

TEST(FieldCalcTest, WholeColumnProcedureFillsEveryRecordAtOnce)
{
    FieldTestTable t;
    TTlmIntegerField *row = t.AddIntegerField("Row", "", {}, 0, 0);
    int single = 0, whole = 0;
    // The first lambda serves one record, the second the whole column. The empty source list means
    // no other field's change makes the values stale.
    row->InitCalcByEvent(
        {}, [&] { ++single; },
        [&] {
            ++whole;
            // The bound must match the number of records added below. The procedure moves the
            // cursor itself and stores 0, 1, 4 and 9.
            for (int i = 0; i < 4; ++i) {
                t.Go(i);
                row->SetValue(i * i);
            }
        });
    t.AddRecords(4);
    // A search by value needs the complete column, so it runs the whole-column procedure: 9 is
    // found at row 3 and 4 at row 2. The second search uses the filled column, and the per-record
    // event never runs.
    EXPECT_EQ(row->IndexOf(TVariant(9), 0), 3);
    EXPECT_EQ(row->IndexOf(TVariant(4), 0), 2);
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(single, 0);
    EXPECT_TRUE(row->Calc()->AllCalculated());
}

class FormulaTable : public FieldTestTable
{
public:
    // The initializers run in declaration order after the base class is built and before the
    // constructor body, so all three fields exist when the macros and the formula are set.
    TTlmIntegerField *Qty = AddIntegerField("Qty", "Количество", {}, 0, 0);
    TTlmCurrencyField *Price = AddCurrencyField("Price", "Цена");
    TTlmCurrencyField *Total = AddCurrencyField("Total", "Сумма");
    FormulaTable()
    {
        // Macro names are given before the formula that refers to them by those names.
        Qty->SetMacro("QTY");
        Price->SetMacro("PRICE");
        Total->InitCalcByFormula();
        Total->CalcByFormula()->SetFormula("{QTY}*{PRICE}");
        AddRecords(2);
    }
};

TEST(FieldCalcTest, FormulaReadsMacroFieldsAndRoundsMoneyToCents)
{
    FormulaTable t;
    t.Go(0);
    t.Qty->SetValue(3);
    // Raw money counts ten-thousandths, so 100050 is 10.005. Three of them make 30.015, which is
    // rounded to cents and kept as raw 300200.
    t.Price->SetValue(TMoney::FromRaw(100050));           // 10.005
    EXPECT_EQ(t.Total->Value(), TMoney::FromRaw(300200)); // 30.015 -> 30.02
    EXPECT_TRUE(t.Qty->DependentFields().contains(t.Total));
    t.Qty->SetValue(4);
    EXPECT_EQ(t.Total->Value(), TMoney::FromRaw(400200)); // 40.02

    // A new formula replaces the set of sources: PRICE is no longer mentioned, so Price loses
    // Total as a dependent. With QTY still 4 the result is 5.
    t.Total->CalcByFormula()->SetFormula("{QTY}+1");
    EXPECT_FALSE(t.Price->DependentFields().contains(t.Total));
    EXPECT_EQ(t.Total->Value(), TMoney::FromInt(5));
    // An empty formula yields null, not zero.
    t.Total->CalcByFormula()->SetFormula("");
    EXPECT_TRUE(t.Total->IsNull());
}

TEST(FieldCalcTest, BrokenAndCircularFormulasShowTheirErrors)
{
    TestLog log;
    FieldTestTable t;
    TTlmStringField *x = t.AddStringField("X", "X");
    TTlmStringField *y = t.AddStringField("Y", "Y");
    TTlmStringField *broken = t.AddStringField("Broken", "");
    x->SetMacro("X");
    y->SetMacro("Y");
    for (TTlmStringField *field : {x, y, broken})
        field->InitCalcByFormula();
    // X reads Y and Y reads X. Reading either must end with the error text as its value and not
    // recurse without end.
    x->CalcByFormula()->SetFormula("{Y}");
    y->CalcByFormula()->SetFormula("{X}");
    broken->CalcByFormula()->SetFormula("1+");
    t.AddRecords(1);
    t.Go(0);

    // Parses the same text separately, so the field is compared with the parser's own message and
    // not with a copy of its wording.
    TCustomFormula parsed;
    parsed.SetFormula("1+");
    EXPECT_FALSE(parsed.Error().isEmpty());
    EXPECT_EQ(broken->Value(), parsed.Error());
    EXPECT_EQ(x->Value(), QStringLiteral("Циклическая ссылка в формуле"));
    EXPECT_TRUE(log.Text().contains("FieldCalcByFormula.Calc"));
}

TEST(FieldCalcTest, AggregateShowsTheFirstFilledFieldAndWritesToItsTarget)
{
    FieldTestTable t;
    TTlmStringField *a = t.AddStringField("A", "A", {foWidthShort});
    TTlmStringField *b = t.AddStringField("B", "B");
    TTlmStringField *c = t.AddStringField("C", "C");
    // The list order is the order of preference for reading; the last argument is the field that
    // receives writes. The two are independent, so b is the target although a comes first.
    TTlmStringField *agg = t.AddAggregateStringField("Agg", "", {}, {a, b, c}, b);
    // The option was given to a alone, so the aggregate must have taken it over from its source.
    EXPECT_TRUE(agg->Options().Contains(foWidthShort));
    t.AddRecords(1);
    t.Go(0);
    EXPECT_TRUE(agg->IsNull());
    b->SetValue("bee");
    EXPECT_EQ(agg->Value(), "bee");
    a->SetValue("ay");
    EXPECT_EQ(agg->Value(), "ay");
    // The write lands in b and leaves a untouched, although a is the field being shown at this
    // point.
    agg->SetValue("written");
    EXPECT_EQ(b->Value(), "written");
    EXPECT_EQ(a->Value(), "ay");
}

// A client table and an order table that looks its clients up.
struct LookupTables {
    // Declared before the tables that receive its address: members are destroyed in reverse order,
    // so it outlives both of them.
    FieldTestDataBase db;
    FieldTestTable clients{"Clients", {}, &db};
    FieldTestTable orders{"Orders", {}, &db};
    TTlmStringField *name;
    TTlmIntegerField *age;
    TID ivanov = "c-ivanov", petrov = "c-petrov";
    LookupTables()
    {
        clients.WithID();
        name = clients.AddStringField("Name", "Наименование");
        age = clients.AddIntegerField("Age", "Возраст", {}, 0, 0);
        clients.SetDisplayNameField(name);
        // The appended record becomes the current one, so the following SetValue calls fill it.
        // Petrov, appended last, gets no age and leaves the cursor on row 1; tests below rely on
        // both.
        clients.Append(ivanov);
        name->SetValue("Иванов");
        age->SetValue(40);
        clients.Append(petrov);
        name->SetValue("Петров");
        orders.WithID();
    }
};

TEST(FieldCalcTest, LookupFollowsItsReferenceAndHoldsTheTable)
{
    LookupTables t;
    // Creates a pair of fields: ID holds the reference and Name shows the text found through it.
    // The required option does not pass to Name, which is only derived.
    TTlmLookupField *client = t.orders.AddLookupField("Client", "Клиент", {foRequired}, &t.clients);
    TTlmIntegerField *age = t.orders.AddIntegerField("ClientAge", "", {}, 0, 0);
    // Uses the same reference as the client's name, so one change of the ID must make both lookups
    // stale.
    age->InitLookup(client->ID(), t.age);
    EXPECT_EQ(client->ID()->FieldName(), "ClientID");
    EXPECT_TRUE(client->ID()->Options().Contains(foHidden));
    EXPECT_FALSE(client->Name()->Options().Contains(foRequired));
    EXPECT_EQ(client->ID()->RefTo(), &t.clients);
    EXPECT_EQ(client->ID()->LookupField(), client->Name());
    EXPECT_EQ(t.orders.LookupFieldCount(), 2);

    t.orders.Append("o1");
    client->ID()->SetValue(t.ivanov);
    EXPECT_EQ(client->Name()->Value(), "Иванов");
    EXPECT_EQ(age->AsVariant(), TVariant(40));
    // One hold was there from the start, and Name and ClientAge add one each.
    EXPECT_EQ(t.clients.References, 3); // one hold per lookup field
    EXPECT_TRUE(t.clients.ReferencedByLookupFields().contains(client->Name()));
    EXPECT_EQ(t.clients.CurrentRecordIndex(), 1); // the read lock put the cursor back

    TTlmFieldHostTable *refTo = nullptr;
    TIDs ids;
    client->Name()->GetLink(refTo, ids);
    EXPECT_EQ(refTo, &t.clients);
    EXPECT_EQ(ids, TIDs{t.ivanov});

    // A renamed client shows once the kept values are dropped.
    t.clients.Go(0);
    t.name->SetValue("Иванова");
    // The order's own reference has not changed, so the text already computed for it stays.
    EXPECT_EQ(client->Name()->Value(), "Иванов");
    client->Name()->ResetAllValuesCalculated();
    EXPECT_EQ(client->Name()->Value(), "Иванова");

    // An ID without a record shows a marker text in the name, while the integer lookup becomes
    // null.
    client->ID()->SetValue("missing");
    EXPECT_EQ(client->Name()->Value(), "(запись не найдена)");
    EXPECT_TRUE(age->IsNull());
    client->ID()->SetValue(t.petrov);
    EXPECT_EQ(client->Name()->Value(), "Петров");
    EXPECT_TRUE(age->IsNull()); // Petrov has no age

    // Releasing is done per table: naming orders changes nothing, naming clients clears the step's
    // flag and lowers the holds from 3 to 2.
    TTlmFieldLookup *ageLookup = age->Lookup();
    ageLookup->ReleaseRefToTable(&t.orders); // reads no step of it
    EXPECT_TRUE(ageLookup->Items(0).RefToIncremented);
    ageLookup->ReleaseRefToTable(&t.clients);
    EXPECT_FALSE(ageLookup->Items(0).RefToIncremented);
    EXPECT_EQ(t.clients.References, 2);
    // This field's hold is already released, so deleting it must not release again. Only the
    // client's deletion lowers the count, from 2 to 1.
    delete age;
    delete client;
    EXPECT_EQ(t.clients.References, 1);
    EXPECT_TRUE(t.clients.ReferencedByLookupFields().isEmpty());
}

TEST(FieldCalcTest, LookupStepsAndReferenceListsJoinTheirTexts)
{
    LookupTables t;
    TTlmRefField *first = t.orders.AddRefField("First", "", &t.clients);
    TTlmRefField *second = t.orders.AddRefField("Second", "", &t.clients);
    // References and shown fields are paired by position, so both lists need the same length. Each
    // pair contributes one text.
    TTlmStringField *both =
        t.orders.AddMultiLookupStringField("Both", "", {}, {first, second}, {t.name, t.name});
    EXPECT_TRUE(both->Options().Contains(foDuplicatedValues));
    TTlmLookupArrField *all = t.orders.AddLookupArrField("Clients", "Клиенты", {}, &t.clients);
    EXPECT_EQ(all->IDs()->FieldName(), "ClientsIDs");
    EXPECT_TRUE(all->Names()->Options().Contains(foWidthLong));

    t.orders.Append("o1");
    second->SetValue(t.petrov);
    // The empty first reference adds neither text nor separator.
    EXPECT_EQ(both->Value(), "Петров");
    first->SetValue(t.ivanov);
    // The texts follow the order of the reference fields, not the order in which they were set.
    EXPECT_EQ(both->Value(), "Иванов, Петров");

    // Names come out in the order of the list, and an ID without a record keeps its place with the
    // marker text.
    all->IDs()->SetValue({t.petrov, "gone", t.ivanov});
    EXPECT_EQ(all->Names()->Value(), "Петров, (запись не найдена), Иванов");
}

TEST(FieldCalcTest, LookupOverEmployeesShowsThePersons)
{
    FieldTestTable persons("Persons");
    persons.WithID();
    TTlmStringField *personName = persons.AddStringField("Name", "");
    persons.SetDisplayNameField(personName);
    persons.Append("p1");
    personName->SetValue("Сидоров");
    FieldTestTable employees("Employees");
    employees.WithID();
    TTlmStringField *post = employees.AddStringField("Post", "");
    employees.SetDisplayNameField(post);
    // Set before the lookup field is added, because the reference below is already expected to
    // point to persons.
    employees.PersonsTable = &persons;

    FieldTestTable tasks("Tasks");
    TTlmLookupField *worker = tasks.AddLookupField("Worker", "", {}, &employees);
    EXPECT_EQ(worker->ID()->RefTo(), &persons);
    EXPECT_EQ(worker->ID()->OverEmployeeTable(), &employees);
    tasks.AddRecords(1);
    tasks.Go(0);
    // The employees table has no records, so the name can only come from persons, through a
    // person's ID.
    worker->ID()->SetValue("p1");
    EXPECT_EQ(worker->Name()->Value(), "Сидоров");
}

TEST(FieldCalcTest, WeekDayCompanionFollowsItsDate)
{
    FieldTestTable t;
    TTlmDateField *date = t.AddDateField("Arrival", "Заезд", {foKey, foFilter}, true);
    TTlmEnumField *weekDay = date->PairWeekDayField();
    // Stops the test on null, since the lines below dereference the pointer.
    ASSERT_NE(weekDay, nullptr);
    EXPECT_EQ(weekDay->FieldName(), "ArrivalWD");
    EXPECT_EQ(weekDay->Caption(), "Заезд: день недели");
    // The date's key and filter options are not passed on; the companion has only its own.
    EXPECT_EQ(weekDay->Options(), TTlmFieldOptions(foHideByDefault));
    t.AddRecords(1);
    t.Go(0);
    // 10 March 2024 is a Sunday and gives 7, so the week is numbered from Monday. The next day
    // must switch to Monday's name.
    date->SetValue(EncodeDate(2024, 3, 10));
    EXPECT_EQ(weekDay->Value(), 7);
    EXPECT_EQ(weekDay->AsDisplayText(), "Воскресенье");
    date->SetValue(EncodeDate(2024, 3, 11));
    EXPECT_EQ(weekDay->AsDisplayText(), "Понедельник");
    date->Clear();
    EXPECT_TRUE(weekDay->IsNull());
}

// A save format stand-in: the kept bytes are the column chunk itself.
class PlainFormat : public TTlmDeferredFieldsFormat
{
public:
    QStringList Strings;
    // Mutable because the overridden method is const. The count shows when, and how often, a block
    // is really decoded.
    mutable int Extracted = 0;
    void ExtractFieldValues(const QByteArray &AData,
                            const TTlmDeferredFieldsTableSaveFormatMetadata *,
                            QByteArray &AColumnChunk, QStringList &AStrings) const override
    {
        ++Extracted;
        AColumnChunk = AData;
        AStrings = Strings;
    }
};

// Builds an encoded integer column in memory. Callers pass an empty ANulls when no entry is null.
QByteArray IntegerBlock(const QList<qint32> &AValues, const QList<bool> &ANulls)
{
    QByteArray block;
    ByteWriter writer(block);
    WriteIntegerValues(writer, AValues, ANulls);
    return block;
}

TEST(FieldCalcTest, DeferredBlocksAreDecodedOnFirstAccess)
{
    FieldTestTable t;
    TTlmIntegerField *n = t.AddIntegerField("N", "", {}, 0, 0);
    t.AddRecords(1);
    // Row 0 exists before the load; the loaded rows start at index 1, which is where the deferred
    // block will be placed.
    t.LoadingIndex = 1;
    t.AddRecords(3);
    PlainFormat format;
    const QByteArray block = IntegerBlock({10, 0, 30, 40}, {false, true, false, false});
    // The bytes around the block show that exactly block.size() bytes are taken from the reader's
    // current position.
    QByteArray stream = "xx" + block + "yy";
    ByteReader reader(stream);
    reader.Skip(2);
    // Entry 1 of the block is not loaded: the other three go to rows 1 to 3.
    n->DeferColumnValues(&format, reader, nullptr, {true, false, true, true}, block.size());
    // Deferring moves the reader past the block without decoding it, so whatever follows in the
    // stream can be read next.
    EXPECT_EQ(reader.Position(), 2 + block.size());
    ASSERT_NE(n->DeferredData(), nullptr);
    EXPECT_EQ(n->DeferredData()->LastRecordIndex(), 3);

    n->LoadDeferredValues(5); // beyond the kept records: nothing decoded
    EXPECT_EQ(format.Extracted, 0);
    // Entries 0, 2 and 3 hold 10, 30 and 40 and go to rows 1, 2 and 3, so row 2 reads 30. This one
    // read decodes the whole block and drops the deferred data.
    t.Go(2);
    EXPECT_EQ(n->AsVariant(), TVariant(30));
    EXPECT_EQ(format.Extracted, 1);
    EXPECT_EQ(n->DeferredData(), nullptr);
    t.Go(1);
    EXPECT_EQ(n->AsVariant(), TVariant(10));
    t.Go(3);
    EXPECT_EQ(n->AsVariant(), TVariant(40));
    // Row 0 lies before the loaded range and stays null.
    t.Go(0);
    EXPECT_TRUE(n->IsNull());
}

// A block that cannot be decoded (of one data file) fails only its own
// records, each time they are read; the records of the other file keep their
// values.
class BrokenFormat : public TTlmDeferredFieldsFormat
{
public:
    void ExtractFieldValues(const QByteArray &, const TTlmDeferredFieldsTableSaveFormatMetadata *,
                            QByteArray &, QStringList &) const override
    {
        throw EDataError(QStringLiteral("Invalid file structure"));
    }
};

TEST(FieldCalcTest, AnUndecodableBlockFailsOnlyItsOwnRecords)
{
    TestLog log;
    FieldTestTable t;
    TTlmIntegerField *n = t.AddIntegerField("N", "", {}, 0, 0);
    const QByteArray good = IntegerBlock({1, 2}, {});
    // These bytes are well formed; the failure comes from the format object that is asked to
    // decode them.
    const QByteArray bad = IntegerBlock({3, 4}, {});
    PlainFormat plain;
    BrokenFormat broken;
    t.LoadingIndex = 0;
    t.AddRecords(2);
    ByteReader first(good);
    n->DeferColumnValues(&plain, first, nullptr, {}, good.size());
    // The second block belongs to rows 2 and 3, so one column now has two deferred blocks with
    // different formats.
    t.LoadingIndex = 2;
    t.AddRecords(2);
    ByteReader second(bad);
    n->DeferColumnValues(&broken, second, nullptr, {}, bad.size());
    t.LoadingIndex = -1;

    t.Go(3);
    EXPECT_THROW(n->AsVariant(), EDataError);
    // Read twice, since a failed decoding must not leave a null behind that the next read would
    // return as a value.
    EXPECT_THROW(n->AsVariant(), EDataError);
    EXPECT_TRUE(n->HasUnreadableValues());
    // -1 is no row: the check then concerns the column as a whole, which still has unreadable
    // rows.
    EXPECT_THROW(n->CheckReadable(-1), EDataError);
    t.Go(0);
    EXPECT_EQ(n->AsVariant(), TVariant(1));
    t.Go(1);
    EXPECT_EQ(n->AsVariant(), TVariant(2));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("LoadDeferredValues"))) << log.Text().toStdString();

    // Rows leaving the table move the failed range with them.
    n->RowRemoved(0);
    // Removing row 0 shifts the failed range from rows 2-3 to 1-2, so row 0 is now the former row
    // 1 and readable.
    EXPECT_NO_THROW(n->CheckReadable(0));
    EXPECT_THROW(n->CheckReadable(1), EDataError);
    // Removing row 1 twice takes out both failed rows, as the second one moves up into its place;
    // the range is then empty.
    n->RowRemoved(1);
    n->RowRemoved(1);
    EXPECT_FALSE(n->HasUnreadableValues());
}

TEST(FieldCalcTest, ColumnBlocksThatDoNotFitStoreNothing)
{
    FieldTestTable t;
    TTlmIntegerField *n = t.AddIntegerField("N", "", {}, 0, 0);
    t.AddRecords(4);
    const QByteArray block = IntegerBlock({1, 2, 3, 4, 5}, {});
    {
        ByteReader reader(block);
        // The flags pick entries 1, 2 and 4 of the five, so 2, 3 and 5 go to rows 1 to 3. The
        // number of true flags equals the row count, 3.
        n->LoadColumnValues(1, 3, {false, true, true, false, true}, {}, reader);
        QList<TVariant> values;
        for (int i = 0; i < 4; ++i) {
            t.Go(i);
            values.append(n->AsVariant());
        }
        EXPECT_EQ(values, (QList<TVariant>{TVariant(), TVariant(2), TVariant(3), TVariant(5)}));
    }
    struct Bad {
        qint32 Begin, Count;
        TBooleanDynArray Flags;
    };
    // Three mismatches with a block of five: four rows without flags, two flags for five entries,
    // and five rows from row 2, which would end beyond the table's five records.
    const Bad bad[] = {{0, 4, {}}, {0, 5, {true, true}}, {2, 5, {}}};
    for (const Bad &b : bad) {
        // A fresh table for each case, so a null column afterwards shows that the rejected load
        // stored nothing.
        FieldTestTable other;
        TTlmIntegerField *m = other.AddIntegerField("N", "", {}, 0, 0);
        other.AddRecords(5);
        ByteReader reader(block);
        // Catches by hand so that the message can be compared too. A load that succeeds is
        // recorded as a failure, and the remaining cases still run.
        try {
            m->LoadColumnValues(b.Begin, b.Count, b.Flags, {}, reader);
            ADD_FAILURE() << "loaded";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), "Invalid data block size");
        }
        EXPECT_EQ(m->ValuesColumn(), nullptr);
    }
}

} // namespace
