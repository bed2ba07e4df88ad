// The warehouse without its window: the stock rows and their counts, the
// numbering of received pieces, the typed counts, the six moves and the
// split of a refined count.
#include "../DepotFixture.h"
#include "backoffice/services/unDepotStock.h"
#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmDateFields.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

// The stock row of a good: depot, employees, total ("-" for an empty count).
QString DstCounts(TDepotStockTable &AStock, const TID &AGood)
{
    // The lock covers both the move to the record and the reading of its fields.
    TTableReadLock lock(&AStock);
    // A good without a row gives "none", while a row whose counts are all empty gives "- - -"; the
    // tests rely on the difference.
    if (!AStock.Locate(AGood))
        return QStringLiteral("none");
    auto text = [](TTlmCustomFloatField *AField) {
        return AField->IsNull() ? QStringLiteral("-") : QString::number(AField->Value());
    };
    return text(AStock.CountDepot()) + u' ' + text(AStock.CountEmployee()) + u' ' +
           text(AStock.CountTotal());
}

// State number and holder's ID of a lot, with "-" for no holder: "0 -" is a lot in stock that
// nobody has. A lot that cannot be found gives "none".
QString DstState(DepotDataBase &ADb, const TID &AID)
{
    TTableReadLock lock(ADb.depot);
    if (!ADb.depot->Locate(AID))
        return QStringLiteral("none");
    return QString::number(ADb.depot->State()->AsVariant().ToInteger()) + u' ' +
           (ADb.depot->Employee()->IsNull() ? QStringLiteral("-") : ADb.depot->Employee()->Value());
}

} // namespace

// Beer has 5 + 2.5 = 7.5 in the depot and 3 with an employee, 10.5 in all; the 4 written off and
// the 1 sold are not counted.
TEST(DepotStock, RowsForGoodsKeptInStockAndCountsOnlyOfTheRecount)
{
    DepotDataBase db;
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    const TID towel = db.AddService(QStringLiteral("Полотенце"), DepotDataBase::ByInstances);
    db.AddService(QStringLiteral("Завтрак"), DepotDataBase::NotKept);
    const TID empty = db.AddService(QStringLiteral("Вода"));
    const TID anna = db.AddEmployee(QStringLiteral("Смирнова Анна"));
    db.AddLot(beer, 5);
    db.AddLot(beer, 2.5);
    db.AddLot(beer, 3, anna);
    db.AddLot(beer, 4, {}, disWrittenOff);
    db.AddLot(beer, 1, {}, disSold);
    db.AddLot(towel, 1, anna, disInStock, QStringLiteral("T1"));

    TDepotStockTable stock;
    stock.CreateIndependentEx(db.services);
    stock.FillStock(DepotToday);
    // Four goods were added, but the one marked NotKept gets no row.
    EXPECT_EQ(stock.RecordCount(), 3);
    // Filling only makes the rows; the counts stay empty until the recount.
    EXPECT_EQ(DstCounts(stock, beer), QStringLiteral("- - -"));
    stock.Recount(db.depot);
    EXPECT_EQ(DstCounts(stock, beer), QStringLiteral("7.5 3 10.5"));
    // The only towel is with an employee, so the depot's count is left empty and not shown as 0.
    // Water has no lots and keeps all three counts empty.
    EXPECT_EQ(DstCounts(stock, towel), QStringLiteral("- 1 1"));
    EXPECT_EQ(DstCounts(stock, empty), QStringLiteral("- - -"));
}

TEST(DepotStock, TheRecountRefusesAnEmptyStock)
{
    DepotDataBase db;
    // The only good is not kept in stock, so filling gives no rows and the recount throws instead
    // of doing nothing.
    db.AddService(QStringLiteral("Завтрак"), DepotDataBase::NotKept);
    TDepotStockTable stock;
    stock.CreateIndependentEx(db.services);
    stock.FillStock(DepotToday);
    try {
        stock.Recount(db.depot);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), sDepotNoStock);
    }
}

// The digits at the end are counted up and keep their width, so A007 is followed by A008, and A99
// grows to A100. A zero start moves to 1: A0 with two pieces gives A1 and A2. A name without
// digits is repeated for each piece. Twenty nines do not fit a 64-bit integer, and that name comes
// back unchanged with Split false.
TEST(DepotStock, PiecesAreNumberedFromTheFirstNumber)
{
    const struct {
        const char16_t *First;
        int Count;
        QStringList Numbers;
        bool Split;
    } cases[] = {
        {u"A007", 3, {"A007", "A008", "A009"}, true},
        {u"12", 1, {"12"}, true},
        {u"A0", 2, {"A1", "A2"}, true},
        {u"A99", 2, {"A99", "A100"}, true},
        {u"Шкаф", 3, {"Шкаф", "Шкаф", "Шкаф"}, false},
        {u"X99999999999999999999", 1, {"X99999999999999999999"}, false},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // the flag untouched.
        bool split = !c.Split;
        EXPECT_EQ(DepotPieceNumbers(QString::fromUtf16(c.First), c.Count, split), c.Numbers)
            << QString::fromUtf16(c.First).toStdString();
        EXPECT_EQ(split, c.Split);
    }
    // The first piece counts too: 7 + 3 - 1 = 9, and a count of 1 gives the first number back.
    EXPECT_EQ(DepotLastNumber(QStringLiteral("A007"), QStringLiteral("3")), QStringLiteral("A009"));
    EXPECT_EQ(DepotLastNumber(QStringLiteral("A0"), QStringLiteral("2")), QStringLiteral("A2"));
    EXPECT_EQ(DepotLastNumber(QStringLiteral("A007"), QStringLiteral("1")), QStringLiteral("A007"));
    // A fractional count, a name without digits and a count that is not a number give an empty
    // string, not an exception.
    EXPECT_EQ(DepotLastNumber(QStringLiteral("A007"), QStringLiteral("1,5")), QString());
    EXPECT_EQ(DepotLastNumber(QStringLiteral("Шкаф"), QStringLiteral("3")), QString());
    EXPECT_EQ(DepotLastNumber(QStringLiteral("A1"), QStringLiteral("abc")), QString());
}

// Point and comma both work as the decimal sign, and a space may group the digits. A good kept by
// count takes 0.5 but not 1.5, while one kept by pieces refuses 0.5 as well. Blank text has a
// message of its own, apart from the one for wrong counts.
TEST(DepotStock, TypedCountsAreCheckedByTheKindOfGood)
{
    const struct {
        const char16_t *Text;
        bool Instances;
        std::optional<double> Count; // none: refused
        const char16_t *Message;
    } cases[] = {
        {u"0.5", false, 0.5, u""},
        {u"0,5", false, 0.5, u""},
        {u"1 000", false, 1000, u""},
        {u"1.5", false, {}, u"Количество указано некорректно"},
        {u"0", false, {}, u"Количество указано некорректно"},
        {u"-2", false, {}, u"Количество указано некорректно"},
        {u"3", true, 3, u""},
        {u"0.5", true, {}, u"Количество указано некорректно"},
        {u"  ", true, {}, u"Укажите количество"},
        {u"пять", false, {}, u"Количество указано некорректно"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        try {
            const double count = CheckDepotCount(text, c.Instances);
            // Stops the test when a count that should be refused was accepted, before the empty
            // optional is read on the next line.
            ASSERT_TRUE(c.Count.has_value()) << text.toStdString();
            EXPECT_DOUBLE_EQ(count, *c.Count) << text.toStdString();
        } catch (const Exception &e) {
            // An exception is right only for the cases without an expected count, and its text has
            // to match too.
            EXPECT_FALSE(c.Count.has_value()) << text.toStdString();
            EXPECT_EQ(e.Message(), QString::fromUtf16(c.Message)) << text.toStdString();
        }
    }
}

// A007 with three pieces asks for A007, A008 and A009. A008 is already there, so two records are
// added and a note names the skipped one; the numbering does not go on to A010 to make up for it.
TEST(DepotStock, AReceiptSkipsNumbersTakenBefore)
{
    DepotDataBase db;
    const TID towel = db.AddService(QStringLiteral("Полотенце"), DepotDataBase::ByInstances);
    db.AddLot(towel, 1, {}, disInStock, QStringLiteral("A008"));
    TDepotReceipt receipt;
    receipt.Service = towel;
    receipt.Instances = true;
    receipt.FirstNumber = QStringLiteral("A007");
    receipt.Count = 3;
    receipt.SourcePrice = TVariant(TMoney::FromInt(150));
    QStringList notes;
    TIDs added;
    db.InTransaction([&] {
        added = AddDepotReceipt(db.depot, receipt, notes);
        // The transaction's body has to return an ID; the test has none to report and returns an
        // empty one.
        return TID();
    });
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(notes, QStringList{QStringLiteral("Товар A008 проигнорирован, т.к. уже был внесен ранее")});
    QStringList numbers;
    for (const TID &id : added) {
        ASSERT_TRUE(db.depot->Locate(id));
        numbers << db.depot->NumName()->AsVariant().ToText();
        // Each numbered piece is a record of its own with a count of 1, and the receipt's price is
        // on every one.
        EXPECT_EQ(db.depot->Count()->Value(), 1);
        EXPECT_EQ(db.depot->SourcePrice()->Value(), TMoney::FromInt(150));
    }
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("A007"), QStringLiteral("A009")}));

    // A batch by count is one record.
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    // Instances and FirstNumber are left at their defaults, so 0.5 goes in as the count of a
    // single record.
    TDepotReceipt batch;
    batch.Service = beer;
    batch.Count = 0.5;
    db.InTransaction([&] {
        added = AddDepotReceipt(db.depot, batch, notes);
        return TID();
    });
    ASSERT_EQ(added.size(), 1);
    ASSERT_TRUE(db.depot->Locate(added.first()));
    EXPECT_EQ(db.depot->Count()->Value(), 0.5);
}

// Each move is tried from a state that allows it and from at least one that does not. Issuing has
// two refusals with different texts: the piece is already held, or it is not in stock.
TEST(DepotStock, TheSixMovesAndTheirRefusals)
{
    struct Case {
        TDepotMove Move;
        // State and Held describe the lot before the move; a held one is with Anna.
        int State;
        bool Held;
        // The E stands for the ID of Boris, which is known only once the case has made its
        // database.
        const char16_t *After; // state and holder after, "" when refused
        const char16_t *Message;
    };
    const Case cases[] = {
        {dmIssue, disInStock, false, u"0 E", u""},
        {dmIssue, disInStock, true, u"", u"Нельзя выдать N1. Товар был ранее выдан сотруднику Смирнова Анна"},
        {dmIssue, disWrittenOff, false, u"", u"Нельзя выдать N1. Товара нет в наличии"},
        {dmWriteOff, disInStock, false, u"2 -", u""},
        {dmWriteOff, disSold, false, u"", u"Нельзя списать N1. Товара нет в наличии"},
        {dmReturnToSupplier, disInStock, false, u"3 -", u""},
        {dmReturnToSupplier, disReturned, false, u"", u"Нельзя вернуть N1. Товара нет в наличии"},
        {dmReturnFromEmployee, disInStock, true, u"0 -", u""},
        {dmReturnFromEmployee, disInStock, false, u"", u"Нельзя вернуть N1, т.к. товар не находится у сотрудника"},
        {dmCancelWriteOff, disWrittenOff, false, u"0 -", u""},
        {dmCancelWriteOff, disInStock, false, u"", u"Нельзя отменить списание N1. Товар не был списан"},
        {dmCancelReturn, disReturned, false, u"0 -", u""},
        {dmCancelReturn, disWrittenOff, false, u"", u"Нельзя отменить возврат N1. Товар не был ранее возвращен"},
    };
    for (const Case &c : cases) {
        // A new database for each case, so no lot or state is left over from the case before.
        DepotDataBase db;
        const TID good = db.AddService(QStringLiteral("Полотенце"), DepotDataBase::ByInstances);
        const TID anna = db.AddEmployee(QStringLiteral("Смирнова Анна"));
        const TID boris = db.AddEmployee(QStringLiteral("Борисов Борис"));
        const TID lot = db.AddLot(good, 1, c.Held ? anna : TID(), c.State, QStringLiteral("N1"));
        TDepotMoveResult result;
        db.InTransaction([&] {
            // Boris and the price of 70 are passed with every move, whether it uses them or not.
            // The checks below show what each move keeps of them.
            result = ProcessDepotInsts(db.depot, {lot}, c.Move, boris, TMoney::FromInt(70), DepotToday);
            return TID();
        });
        const QString after = QString::fromUtf16(c.After);
        if (after.isEmpty()) {
            // A refusal does not throw: the record is missing from Changed and the reason is in
            // Messages, so the transaction still ends normally.
            EXPECT_TRUE(result.Changed.isEmpty()) << int(c.Move);
            EXPECT_EQ(result.Messages, QStringList{QString::fromUtf16(c.Message)}) << int(c.Move);
            continue;
        }
        EXPECT_EQ(result.Changed, TIDs{lot}) << int(c.Move);
        EXPECT_TRUE(result.Messages.isEmpty()) << int(c.Move);
        QString expected = after;
        // Turns "0 E" into "0 " and the ID of Boris; the other expected texts have no E and stay
        // as they are.
        expected.replace(QStringLiteral("E"), boris);
        EXPECT_EQ(DstState(db, lot), expected) << int(c.Move);
        ASSERT_TRUE(db.depot->Locate(lot));
        // A return to the supplier records the price it was given, while a write-off given the
        // same 70 stores zero.
        if (c.Move == dmReturnToSupplier) {
            EXPECT_EQ(db.depot->ProcessPrice()->Value(), TMoney::FromInt(70));
        }
        if (c.Move == dmWriteOff) {
            EXPECT_EQ(db.depot->ProcessPrice()->Value(), TMoney());
        }
        // Undoing a write-off or a return leaves neither a date nor a price of the process on the
        // record.
        if (c.Move == dmCancelWriteOff || c.Move == dmCancelReturn) {
            EXPECT_TRUE(db.depot->ProcessDate()->IsNull() && db.depot->ProcessPrice()->IsNull());
        }
    }
}

// The second lot is already written off, so it gives the one message. The lots before and after it
// still move, in the order they were passed.
TEST(DepotStock, ARefusedRecordLeavesTheOthersMoving)
{
    DepotDataBase db;
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    const TID a = db.AddLot(beer, 2);
    const TID b = db.AddLot(beer, 2, {}, disWrittenOff);
    const TID c = db.AddLot(beer, 2);
    TDepotMoveResult result;
    db.InTransaction([&] {
        result = ProcessDepotInsts(db.depot, {a, b, c}, dmWriteOff, {}, TMoney(), DepotToday);
        return TID();
    });
    EXPECT_EQ(result.Changed, (TIDs{a, c}));
    EXPECT_EQ(result.Messages.size(), 1);
}

// The lots hold 3 + 4 = 7 and 5 are wanted, so no whole record or pair of records fits and one has
// to be divided.
TEST(DepotStock, ARefinedCountSmallerThanTheSelectionSplitsARecord)
{
    DepotDataBase db;
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    const TID a = db.AddLot(beer, 3);
    const TID b = db.AddLot(beer, 4);
    TIDs moved;
    db.InTransaction([&] {
        moved = RefineDepotCount(db.depot, {a, b}, 5);
        // The IDs to move are those the split returned, not the original selection, which would
        // write off all 7. Both steps run in one transaction.
        ProcessDepotInsts(db.depot, moved, dmWriteOff, {}, TMoney(), DepotToday);
        return TID();
    });
    // The sum is taken over the moved records after the write-off, so it shows that the split lost
    // or added nothing.
    EXPECT_DOUBLE_EQ(DepotInstsTotalCount(db.depot, moved), 5);
    TDepotStockTable stock;
    stock.CreateIndependentEx(db.services);
    stock.FillStock(DepotToday);
    stock.Recount(db.depot);
    // 7 - 5 = 2 remain in the depot: the rest of the divided record keeps its place in stock.
    EXPECT_EQ(DstCounts(stock, beer), QStringLiteral("2 - 2"));
    // The whole selection moves as it is.
    EXPECT_EQ(RefineDepotCount(db.depot, {a}, DepotInstsTotalCount(db.depot, {a})), TIDs{a});
}
