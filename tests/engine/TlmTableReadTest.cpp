/*
 * Drives the reading side of a table through a small clients table: finding rows, walking them,
 * sorting, naming, summing, and checking parents, validity dates and links. The fixture inherits
 * its database and tables from ClientsDataBase, and tests fill them through Client() or
 * AddRecord(), keep the returned identifiers and compare them with the cursor or with results.
 * Most checks depend on the order in which rows were added, since searches and walks follow it.
 * The bulk test stands outside the fixture, builds its own database and repeats the main
 * operations on 100,000 rows with results that can be computed by hand.
 */
#include "TlmTableFixture.h"

#include "../base/TestLog.h"
#include "base/values/cuDateTime.h"

#include <gtest/gtest.h>

namespace
{

class TableReadTest : public ::testing::Test, protected ClientsDataBase
{
protected:
    // Leaves a field unset when its argument is left out, so null handling can be tested: an empty
    // phone and a negative visit count are skipped, while 0 visits is stored as a real value.
    TID Client(const QString &AName, const QString &APhone = {}, int AVisits = -1)
    {
        return AddRecord(clients, [&] {
            clients->NameField()->SetValue(AName);
            if (!APhone.isEmpty())
                clients->Phone->SetValue(APhone);
            if (AVisits >= 0)
                clients->Visits->SetValue(AVisits);
        });
    }
};

TEST_F(TableReadTest, LocatingTheCurrentRecordAnnouncesNothing)
{
    const TID a = Client("A");
    const TID b = Client("B");
    // Puts the cursor on A before the listener is registered, so this move is not counted and the
    // next Locate(a) finds the cursor already there.
    clients->Locate(a);
    int notifications = 0;
    const auto listener = TItfNotifyEvent::Make(
        this, 1, [&](TItfObject *, NativeInt, NativeInt, NativeInt) { ++notifications; });
    // The listener holds a reference to the local counter while the table belongs to the fixture
    // and outlives the test body, hence the UnregisterListener at the end.
    clients->RegisterListener(listener);
    EXPECT_TRUE(clients->Locate(a));
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(clients->Locate(b));
    EXPECT_EQ(notifications, 1);
    // Report only: the cursor stays.
    EXPECT_TRUE(clients->Locate(a, etloNoChangeCurrentRecordIndex));
    EXPECT_EQ(clients->Cur(), b);
    // An empty identifier is an ordinary miss: the answer is false and nothing is raised.
    EXPECT_FALSE(clients->Locate(""));
    clients->UnregisterListener(listener);
}

TEST_F(TableReadTest, AMissRaisesOnlyWhenAsked)
{
    // Created ahead of the misses, so that the entry written by the raising call falls within its
    // lifetime.
    TestLog log;
    Client("A");
    EXPECT_FALSE(clients->Locate("nope"));
    try {
        clients->Locate("nope", etloRaiseException);
        // Reached only when nothing was raised; FAIL also leaves the test, so the log check below
        // runs only after the exception was caught.
        FAIL() << "must raise";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), "Запись не найдена в базе данных.\r\n\r\nВозможно, запись была "
                               "удалена или находится в архиве.");
    }
    // The identifier goes to the log, while the message shown to the user leaves it out.
    EXPECT_TRUE(log.Text().contains("Clients.RecordNotFound nope"));
}

TEST_F(TableReadTest, LocateByValuesFindsTheFirstRowWhereAllMatch)
{
    Client("A", "1", 1);
    Client("B", "2", 1);
    // C and D both hold phone 2 and 2 visits, so landing on C shows that the first match in row
    // order wins. B shares only the phone and must be passed over.
    const TID c = Client("C", "2", 2);
    Client("D", "2", 2);
    EXPECT_TRUE(
        clients->Locate2(clients->Phone, clients->Visits, TVariant(QString("2")), TVariant(2)));
    EXPECT_EQ(clients->Cur(), c);
    // Phone 1 occurs in A and 2 visits in C and D, but no single row has both, so values from
    // different rows must not be combined.
    EXPECT_FALSE(
        clients->Locate2(clients->Phone, clients->Visits, TVariant(QString("1")), TVariant(2)));
    // The last hit was on C, yet B is found: without etloFromCurrent the search covers the rows
    // before it too.
    EXPECT_TRUE(clients->Locate1(clients->Phone, TVariant(QString("2"))));
    EXPECT_EQ(clients->NameField()->Value(), "B");
    // From the current row on.
    EXPECT_TRUE(clients->Locate1(clients->Visits, TVariant(2), etloFromCurrent));
    EXPECT_EQ(clients->Cur(), c);
    EXPECT_EQ(clients->Lookup(c, clients->NameField()), TVariant(QString("C")));
    // A missing record gives a null variant, not an exception and not an empty string.
    EXPECT_TRUE(clients->Lookup("nope", clients->NameField()).IsNull());
    EXPECT_EQ(clients->Lookup1(clients->Phone, TVariant(QString("1")), clients->NameField()),
              TVariant(QString("A")));
}

TEST_F(TableReadTest, ForEachVisitsEveryRecordAlsoWhileDeleting)
{
    // deleteAt counts calls of the callback, not rows. In the second case calls 1 to 3 see "1",
    // "2", "3"; the third deletes "3", the walk steps back to "2" and goes on to "4", which makes
    // five calls for four rows. A callback that deletes must therefore bear seeing a row twice.
    const struct {
        const char *what;
        int deleteAt; // -1: every record
        QStringList visited;
        int left;
    } cases[] = {
        {"deleting every record", -1, {"1", "2", "3", "4"}, 0},
        {"deleting the third visits the second twice", 3, {"1", "2", "3", "2", "4"}, 3},
    };
    for (const auto &c : cases) {
        // The cases share one table, so the rows left by the previous case have to go before four
        // new ones are added.
        clients->BeginUpdate();
        clients->Clear();
        clients->EndUpdate();
        for (const char *name : {"1", "2", "3", "4"})
            Client(name);
        QStringList visited;
        int call = 0;
        clients->ForEach([&] {
            ++call;
            visited << clients->NameField()->Value();
            // Comparing the call number rather than the name keeps it to one deletion in the
            // second case.
            if (c.deleteAt < 0 || call == c.deleteAt)
                clients->Delete();
        });
        EXPECT_EQ(visited, c.visited) << c.what;
        EXPECT_EQ(clients->RecordCount(), c.left) << c.what;
    }
}

TEST_F(TableReadTest, SortingNamesAndCollections)
{
    const TID a = Client("Банан");
    const TID b = Client("абрикос");
    const TID c = Client("Вишня");
    // Sorting ignores case: by character code the small "а" would come after the capitals, yet
    // "абрикос" is expected first.
    clients->SetSortFieldsByDefault({clients->NameField()});
    // An identifier without a record drops out of the sorted list, whereas the display names below
    // keep its place with a text of their own.
    EXPECT_EQ(clients->SortIDs({c, a, "gone", b}), TIDs({b, a, c}));
    EXPECT_EQ(clients->SortIDs({c}), TIDs({c}));
    EXPECT_EQ(clients->DisplayNameByIDs({a, "gone", c}, ", "), "Банан, (запись не найдена), Вишня");
    // An empty identifier gives an empty name, not the text for a record that was not found.
    EXPECT_EQ(clients->DisplayNameByID(""), "");
    // Rows come in the order they were added; the default sort fields do not affect CollectAll,
    // but they do order NamesAll, where b is first.
    EXPECT_EQ(clients->CollectAll(), TIDs({a, b, c}));
    const TTlmRecordNames &names = clients->NamesAll();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0].ID, b);
    // The cached list is dropped when data changes.
    Client("Груша");
    EXPECT_EQ(clients->NamesAll().size(), 4);
}

TEST_F(TableReadTest, ASeparatorOnlyAfterSomeText)
{
    // This record has a phone but no name, the reverse of B and C, so switching the display field
    // switches which of them fall back to the identifier.
    const TID empty = AddRecord(clients, [&] { clients->Phone->SetValue("1"); });
    const TID b = Client("B");
    const TID c = Client("C");
    // An empty display name falls back to "ID ...": give the field text instead.
    clients->SetDisplayNameField(clients->Phone);
    EXPECT_EQ(clients->DisplayNameByIDs({b, c}, ", "), QString("ID %1, ID %2").arg(b, c));
    clients->SetDisplayNameField(clients->NameField());
    // The fallback text counts as text, so a separator follows it even though the name itself is
    // empty.
    EXPECT_EQ(clients->DisplayNameByIDs({empty, b, c}, ", "), QString("ID %1, B, C").arg(empty));
}

TEST_F(TableReadTest, SumsTreatNullsAsZeroUnlessAllAreNull)
{
    Client("A");
    // The only record has no balance, so the sum is null, which keeps "nothing entered" apart from
    // a true zero.
    EXPECT_TRUE(clients->SummCurrency(clients->Balance).IsNull());
    AddRecord(clients, [&] { clients->Balance->SetValue(TMoney::FromDouble(10.5)); });
    AddRecord(clients, [&] { clients->Balance->SetValue(TMoney::FromInt(-3)); });
    // The unset balance of A counts as zero once another row has a value: 0 + 10.5 - 3 = 7.5.
    EXPECT_EQ(clients->SummCurrency(clients->Balance), TVariant(TMoney::FromDouble(7.5)));
}

TEST_F(TableReadTest, ParentChainsMayNotLoop)
{
    const TID root = Client("root");
    const TID child = AddRecord(clients, [&] { clients->Parent->SetValue(root); });
    const TID grandChild = AddRecord(clients, [&] { clients->Parent->SetValue(child); });
    // The first argument is the record, the second its intended parent. Going up from child leads
    // to root and ends without meeting grandChild, so this is allowed.
    EXPECT_NO_THROW(clients->CheckCycleParent(grandChild, child));
    EXPECT_NO_THROW(clients->CheckCycleParent(root, ""));
    // Both lie below root: child reaches it in one step, grandChild in two by way of child. The
    // second case shows that the whole chain is followed, not just the direct parent.
    for (const TID &parent : {child, grandChild}) {
        try {
            clients->CheckCycleParent(root, parent);
            FAIL() << "a loop must be refused";
        } catch (const Exception &E) {
            EXPECT_EQ(E.Message(), "Циклическая ссылка на родительский узел");
        }
    }
    EXPECT_THROW(clients->CheckCycleParent(root, root), Exception);
}

// A table with only a name and a validity period, which is all the date checks need.
class PeriodTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        AddNameField();
        AddActualPeriodFields();
    }
};

TEST_F(TableReadTest, ValidityOnADateAndAPeriod)
{
    auto *table = db.Add<PeriodTable>("Periods", "Z");
    table->IncRefCount();
    const TDateTime d10 = EncodeDate(2024, 1, 10), d20 = EncodeDate(2024, 1, 20);
    // A zero bound means open on that side, and both bounds belong to the period: 10 to 20 January
    // is valid on the 10th and on the 20th. The future flag admits a record that starts after the
    // date, but not one that has already ended.
    const struct {
        TDateTime from, to, date;
        bool future, actual;
    } cases[] = {
        {0, 0, d10, false, true},     {d20, 0, d10, false, false}, {d20, 0, d10, true, true},
        {0, d10, d20, true, false},   {0, d10, d20, false, false}, {d10, d20, d10, false, true},
        {d10, d20, d20, false, true},
    };
    table->BeginUpdate();
    // One appended record is rewritten for every case and never posted; Cancel drops it before the
    // update is closed.
    table->Append();
    for (const auto &c : cases) {
        // Zero is turned into a null variant, so an open bound is stored as an unset field and not
        // as the date zero.
        table->ActualFrom()->SetAsVariant(c.from ? TVariant(c.from) : TVariant());
        table->ActualTo()->SetAsVariant(c.to ? TVariant(c.to) : TVariant());
        EXPECT_EQ(table->CurrentIsActualOnDate(c.future, c.date), c.actual)
            << c.from << " " << c.to << " " << c.date << " " << c.future;
    }
    table->ActualFrom()->SetAsVariant(TVariant(d20));
    table->ActualTo()->SetAsVariant(TVariant());
    // The record is valid from the 20th with no end. The period of the 5th to the 10th ends too
    // early, the 10th to the 20th meets it on its last day, and an end of 0 leaves the period
    // open.
    EXPECT_FALSE(table->CurrentIsActualOnPeriod(d10 - 5, d10));
    EXPECT_TRUE(table->CurrentIsActualOnPeriod(d10, d20));
    EXPECT_TRUE(table->CurrentIsActualOnPeriod(d10, 0));
    table->Cancel();
    table->EndUpdate();
    table->DecRefCount();
}

TEST_F(TableReadTest, LinksToRecordsOfAnotherTable)
{
    auto *orders = db.Add<OrdersTestTable>("Orders", "O");
    orders->IncRefCount();
    const TID a = Client("A");
    const TID b = Client("B");
    const TID o1 = AddRecord(orders, [&] {
        orders->Key->SetValue("1");
        orders->Client->SetValue(a);
    });
    // An order without a client, which must not turn up among the links.
    AddRecord(orders, [&] { orders->Key->SetValue("2"); });
    QList<TTlmTable::TLink> links;
    EXPECT_TRUE(orders->GetLinksTo(clients, {a, b}, false, &links));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].Record, o1);
    EXPECT_EQ(links[0].Field, orders->Client);
    // The list of links is optional; without it the call just answers whether a link exists. The
    // table called is the one that holds the links, so asking clients about orders gives false.
    EXPECT_FALSE(orders->GetLinksTo(clients, {b}, false));
    EXPECT_FALSE(clients->GetLinksTo(orders, {o1}, false));
    orders->DecRefCount();
}

TEST(TableReadBulkTest, HundredThousandRecords)
{
    ClientsDataBase base;
    FakeDataBase &db = base.db;
    ClientsTestTable *clients = base.clients;
    constexpr int count = 100000;
    TIDs ids;
    ids.reserve(count);
    db.BeginTransaction(etpNormal);
    clients->BeginUpdate();
    for (int i = 0; i < count; ++i) {
        clients->Append();
        // Names count down while rows count up: row 0 is "100000" and the last row is "1".
        clients->NameField()->SetValue(QString::number(count - i));
        clients->Visits->SetValue(i % 7);
        if (i % 2 == 0)
            clients->Balance->SetValue(TMoney::FromInt(i % 10));
        clients->Post();
        ids.append(clients->Cur());
    }
    clients->EndUpdate(false);
    db.EndTransaction();
    // The whole load lies inside one transaction, so a single one is written, with one action per
    // record.
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(db.Written[0]->Data()->SubCount(), count);

    // Every identifier is found, the last as fast as the first.
    for (int i = 0; i < count; i += 997)
        ASSERT_TRUE(clients->Locate(ids[i]));
    EXPECT_TRUE(clients->Locate(ids.last()));
    EXPECT_EQ(clients->CurrentRecordIndex(), count - 1);

    // Sum: even rows hold i % 10, that is 0, 2, 4, 6, 8 in turn.
    EXPECT_EQ(clients->SummCurrency(clients->Balance), TVariant(TMoney::FromInt(count / 10 * 20)));
    int sevens = 0;
    clients->ForEachRead([&] { sevens += clients->Visits->Value() == 6; }, feoNoSetWaitCursor);
    // 14,285 full groups of seven cover 99,995 rows; the five left over hold 0 to 4, so they add
    // no further 6.
    EXPECT_EQ(sevens, count / 7);

    // Sorting by name reverses the order.
    const TIDs sample{ids[0], ids[50000], ids[99999]};
    // The default order is set to another field to show that the key passed to SortIDs takes its
    // place. Padding to six places makes text order equal number order: "000001", "050000",
    // "100000"; unpadded, "100000" would come before "50000".
    clients->SetSortFieldsByDefault({clients->Visits});
    const TIDs sorted = clients->SortIDs(
        sample,
        TTlmTableSortIDsProc([&] { return clients->NameField()->Value().rightJustified(6, '0'); }));
    EXPECT_EQ(sorted, TIDs({ids[99999], ids[50000], ids[0]}));

    // Deleting every thousandth through a walk keeps the index right.
    clients->BeginUpdate();
    clients->ForEach([&] {
        // Matches 1000, 2000 and so on up to 100000, a hundred rows. A row seen again after a
        // deletion does no harm, as the test depends only on its name.
        if (clients->NameField()->Value().endsWith("000"))
            clients->Delete();
    });
    clients->EndUpdate();
    EXPECT_EQ(clients->RecordCount(), count - count / 1000);
    int found = 0;
    // Goes through the deleted identifiers as well: they must miss while the remaining 99,900 are
    // still found, so a stale index entry would upset the total.
    for (const TID &id : ids)
        found += clients->Locate(id);
    EXPECT_EQ(found, clients->RecordCount());
}

} // namespace
