// Invoice and receipt lines: the amounts of a line, merging of equal lines
// and the spreading of negative lines over the others.
#include "../engine/TlmTableFixture.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomInvoiceItemsTable.h"

#include <gtest/gtest.h>

namespace
{

// Adds nothing to the base class, so the amounts, the merging and the spreading tested below are
// the base class's own.
class InvoiceLinesTable : public TCustomInvoiceItemsTable
{
};

// The tests fill this by position: {100, 3, 10, 5} means price 100, count 3, 10 percent and 5
// fixed. Reordering the members would change the meaning of the cases, often without a compile
// error.
struct Line {
    double Price = 0; // 0: none
    double Count = 1;
    int Percent = 0; // 0: none
    double Fixed = 0; // 0: none
    QString Name = QStringLiteral("Проживание");
    QString UniteName = {};
    int Kind = iikMain;
};

class InvoiceItemsTest : public ::testing::Test
{
protected:
    // Must stay the first member: the two tables below are created by it, and members are
    // initialised in the order of their declaration.
    FakeDataBase db;
    InvoiceLinesTable *items = db.Add<InvoiceLinesTable>(QStringLiteral("InvoiceLines"),
                                                         QStringLiteral("V1"));
    InvoiceLinesTable *source = db.Add<InvoiceLinesTable>(QStringLiteral("InvoiceSource"),
                                                          QStringLiteral("V2"));

    void SetUp() override
    {
        // Both tables stay referenced for the whole test and are released in the reverse order in
        // TearDown.
        items->IncRefCount();
        source->IncRefCount();
    }
    void TearDown() override
    {
        source->DecRefCount();
        items->DecRefCount();
    }

    static void Set(InvoiceLinesTable *ATable, const Line &ALine)
    {
        ATable->Kind()->SetValue(ALine.Kind);
        ATable->Name()->SetValue(ALine.Name);
        ATable->UniteName()->SetValue(ALine.UniteName);
        ATable->Measure()->SetValue(QStringLiteral("сут."));
        ATable->Count()->SetValue(ALine.Count);
        // A zero price is left unset and not written as 0, since a line without a price has no
        // PreSumm. The same goes for both discounts. Count is always written, even when it is 0.
        if (ALine.Price != 0)
            ATable->Price()->SetValue(TMoney::FromDouble(ALine.Price));
        if (ALine.Percent != 0)
            ATable->DiscountPercent()->SetValue(ALine.Percent);
        if (ALine.Fixed != 0)
            ATable->DiscountFixed()->SetValue(TMoney::FromDouble(ALine.Fixed));
    }
    TID Add(InvoiceLinesTable *ATable, const Line &ALine)
    {
        return AddRecord(ATable, [&] { Set(ATable, ALine); });
    }
    // A source line added to the items through AddRecordUnited.
    void AddUnited(const Line &ALine)
    {
        // Emptying the source first leaves it with this one line, so First puts it on the line
        // that AddRecordUnited is to read.
        source->Clear();
        Add(source, ALine);
        source->First();
        items->AddRecordUnited(source);
    }
    // Every line as "name count price summ", in table order.
    QStringList Lines()
    {
        QStringList result;
        // The loop moves the current record of the table, so the lock is held until the last line
        // is read. A line whose sum is null shows "-", which keeps it apart from a sum of 0.
        TTableReadLock lock(items);
        for (items->First(); !items->Eof(); items->Next())
            result << QStringLiteral("%1 %2 %3 %4")
                          .arg(items->Name()->Value(), items->Count()->AsDisplayText(),
                               items->Price()->Value().ToString(),
                               items->Summ()->IsNull() ? QStringLiteral("-")
                                                       : items->Summ()->Value().ToString());
        return result;
    }
    TMoney Total()
    {
        TMoney total;
        TTableReadLock lock(items);
        // Lines with a null sum are skipped, as they have no amount to add.
        for (items->First(); !items->Eof(); items->Next())
            if (items->Summ()->HasValue())
                total += items->Summ()->Value();
        return total;
    }
};

} // namespace

TEST_F(InvoiceItemsTest, AmountsOfALine)
{
    struct Case {
        Line In;
        TVariant PreSumm;
        TVariant Summ;
    };
    // First case: 100 * 3 = 300, less 10 percent is 270, less 5 is 265, so the fixed discount is
    // taken once per line and not per unit. Without a price only a fixed discount gives a sum,
    // here -10. A zero count leaves both amounts null. In the last case the remaining half, 0.025,
    // is rounded to 0.03; rounding the discount first would leave 0.02.
    const Case cases[] = {
        {{100, 3, 10, 5}, TVariant(TMoney::FromInt(300)), TVariant(TMoney::FromInt(265))},
        {{0, 3, 10, 0}, TVariant(), TVariant()},
        {{0, 3, 0, 10}, TVariant(), TVariant(TMoney::FromInt(-10))},
        {{100, 0, 0, 0}, TVariant(), TVariant()},
        {{333.33, 1, 10, 0}, TVariant(TMoney::FromDouble(333.33)),
         TVariant(TMoney::FromDouble(300))},
        {{0.05, 1, 50, 0}, TVariant(TMoney::FromDouble(0.05)), TVariant(TMoney::FromDouble(0.03))},
    };
    for (const Case &c : cases) {
        // Lines of earlier cases stay in the table, so each case is read at the ID its own Add
        // returned.
        items->Locate(Add(items, c.In));
        EXPECT_EQ(items->PreSumm()->AsVariant(), c.PreSumm) << c.In.Price;
        EXPECT_EQ(items->Summ()->AsVariant(), c.Summ) << c.In.Price;
    }
}

TEST_F(InvoiceItemsTest, EqualLinesMerge)
{
    // Fixed discounts do not keep lines apart; they add up with the counts. With the last call
    // below the first line has 2 + 1 + 4 = 7 units and 5 + 5 = 10 off: 700 - 10 = 690.
    AddUnited({100, 2, 0, 5});
    AddUnited({100, 1, 0, 5});
    AddUnited({120, 1});                                        // another price
    AddUnited({100, 1, 10});                                    // another percent
    AddUnited({100, 1, 0, 0, QStringLiteral("Номер 2")});       // another name
    // Its own name differs, but its UniteName equals the name of the first line, so it joins that
    // line.
    AddUnited({100, 4, 0, 0, QStringLiteral("Номер 3"), QStringLiteral("Проживание")});
    EXPECT_EQ(Lines(), QStringList({"Проживание 7 100 690", "Проживание 1 120 120",
                                    "Проживание 1 100 90", "Номер 2 1 100 100"}));
}

TEST_F(InvoiceItemsTest, AUniteNameGathersLinesUnderThatName)
{
    // UniteName is compared with the names of the lines already there and not with their
    // UniteName, so the second line does not find the first.
    AddUnited({100, 1, 0, 0, QStringLiteral("Номер 1 с 01.02"), QStringLiteral("Номер 1")});
    AddUnited({100, 2, 0, 0, QStringLiteral("Номер 1 с 05.02"), QStringLiteral("Номер 1")});
    // No line is named "Номер 1" yet: two lines.
    EXPECT_EQ(Lines(), QStringList({"Номер 1 с 01.02 1 100 100", "Номер 1 с 05.02 2 100 200"}));
    // This line bears the name itself, which gives the next one something to join: 1 + 3 = 4 units
    // at 100 make 400.
    AddUnited({100, 1, 0, 0, QStringLiteral("Номер 1"), QString()});
    AddUnited({100, 3, 0, 0, QStringLiteral("Номер 1 с 09.02"), QStringLiteral("Номер 1")});
    EXPECT_EQ(Lines().last(), QStringLiteral("Номер 1 4 100 400"));
}

TEST_F(InvoiceItemsTest, NegativeLinesSpreadOverThePositiveOnes)
{
    Add(items, {100});
    Add(items, {50});
    Add(items, {-120, 1, 0, 0, QStringLiteral("Скидка"), {}, iikDiscount});
    // The amount goes over the lines in table order: the first gives up all of its 100, the second
    // the remaining 20 and keeps 30. The result is the amount spread, and the discount line is
    // gone. A line brought down to price 0 has a null sum, shown as "-".
    EXPECT_EQ(items->ExtractNegatives(), TMoney::FromInt(120));
    EXPECT_EQ(Lines(), QStringList({"Проживание 1 0 -", "Проживание 1 30 30"}));
}

TEST_F(InvoiceItemsTest, DiscountsFoldIntoPricesPerUnit)
{
    Add(items, {100, 3, 10, 5}); // 265 for three
    Add(items, {-65, 1, 0, 0, QStringLiteral("Скидка"), {}, iikDiscount});
    // 265 - 65 = 200 does not divide evenly by three. A line has a single price, so it is split in
    // two: 2 * 66.67 = 133.34 and 66.66 for the last unit.
    EXPECT_EQ(items->ExtractNegatives(), TMoney::FromInt(65));
    // 200 over three units in whole kopecks: the last unit takes the rest.
    EXPECT_EQ(Lines(), QStringList({"Проживание 2 66.67 133.34", "Проживание 1 66.66 66.66"}));
    EXPECT_EQ(Total(), TMoney::FromInt(200));
    // The discounts are now part of the prices. If they stayed in their fields, the sum would
    // subtract them a second time.
    for (items->First(); !items->Eof(); items->Next()) {
        EXPECT_TRUE(items->DiscountPercent()->IsNull());
        EXPECT_TRUE(items->DiscountFixed()->IsNull());
    }
}

TEST_F(InvoiceItemsTest, ARestNothingCouldTakeStaysAsANegativeLine)
{
    Add(items, {100});
    Add(items, {-150, 1, 0, 0, QStringLiteral("Возврат"), {}, iikDiscount});
    // 100 - 150 = -50. The total has to be the same after the call, whatever is moved between the
    // lines.
    const TMoney before = Total();
    // Only what was really taken is returned: 100 of the 150. The other 50 stays in a line that
    // keeps its name and kind.
    EXPECT_EQ(items->ExtractNegatives(), TMoney::FromInt(100));
    EXPECT_EQ(Lines(), QStringList({"Проживание 1 0 -", "Возврат 1 -50 -50"}));
    EXPECT_EQ(Total(), before);
    items->Last();
    EXPECT_EQ(items->Kind()->Value(), iikDiscount);
}

TEST(InvoiceItemsMoney, CentsOfAShareRoundHalfAwayFromZero)
{
    EXPECT_EQ(MoneyMulDivToCents(TMoney::FromDouble(999.99), 15, 100),
              TMoney::FromDouble(150)); // 149.9985
    EXPECT_EQ(MoneyMulDivToCents(TMoney::FromDouble(0.05), 50, 100), TMoney::FromDouble(0.03));
    // The sign does not change the size of the result, so a refund mirrors the charge it reverses.
    EXPECT_EQ(MoneyMulDivToCents(TMoney::FromDouble(-0.05), 50, 100), TMoney::FromDouble(-0.03));
}
