// The items tree built from the rooms and filled with the orders of a period.
#include "../OrdersFixture.h"
#include "base/values/cuTextUtils.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unItemsTree.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

namespace
{

// Checks the tree of rentable items: first its shape, which Build makes from the rooms table by
// date, building and sort order, then the orders that FillState hangs on the nodes. A test usually
// adds rooms and orders to a fresh TreeDataBase, builds, fills for a period and looks nodes up by
// room identifier to compare counts or lists. Build has to come before a fill, and fills add up,
// so tests build again wherever they need counts from zero. The random test compares Build with a
// plain recursive reading of the same table. The last test leaves the tree aside and checks the
// periods, kinds and guest counts of the orders table itself.
constexpr TDateTime kItemsTreeDay = 45292; // 2024-01-01
constexpr TDateTime kNoon = 0.5;

// Two men, two women and two guests of unknown sex.
struct TreeDataBase : OrdersDataBase {
    // Index 0 and 1 of each array are different clients, so a test can put two guests of one sex
    // into the same order.
    TID men[2], women[2], unknown[2];
    TreeDataBase()
    {
        // The six clients go in within one transaction; the lambda has no single record to report,
        // so it returns an empty identifier.
        InTransaction([&] {
            for (int i = 0; i < 2; ++i) {
                men[i] = AddClient(GenderMale);
                women[i] = AddClient(GenderFemale);
                unknown[i] = AddClient(0);
            }
            return TID();
        });
    }
};

// Walks the nodes depth first, an owner before its items. Top items have level 1, so the indent is
// the level minus one: a room gets no space, a bed inside it gets one. An empty tree gives an
// empty list.
QStringList Captions(const TItemsTree &ATree)
{
    QStringList captions;
    for (TNode *n = ATree.FirstSub(); n; n = n->NextAbsolute())
        captions << QString(int(n->Level()) - 1, QLatin1Char(' ')) +
                        static_cast<TItemNode *>(n)->Caption();
    return captions;
}

// Only orders placed on the item itself are counted: the first flag would add those of its owners,
// the second those of its children. An item where one order starts, stays and ends reads "1/1/1".
QString Counts(const TItemNode *ANode)
{
    return QStringLiteral("%1/%2/%3")
        .arg(ANode->StartedOrderCount(false, false))
        .arg(ANode->OccupiedOrderCount(false, false))
        .arg(ANode->FinishedOrderCount(false, false));
}

// The tree as the items inserted one by one make it: for each owner the
// table read from its first item on, each item placed before the first
// sibling sorting after it. Lines of level, identifier and caption.
void ReferenceItems(TRoomsTable *ARooms, const TID &AParent, int ALevel, TDateTime ADate,
                    const TID &AFilial, bool ASort, QStringList &ALines)
{
    // The texts are copied out of the table because the fields follow the current record, which
    // moves on with every row.
    struct Item {
        TID ID;
        QString Caption, TypeCaption;
    };
    std::vector<Item> items;
    for (qint32 row = 0; row < ARooms->RecordCount(); ++row) {
        ARooms->SetCurrentRecordIndex(row);
        // An empty parent matches the rooms without an owner, which is how the top level is read.
        if (ARooms->OwnerItem()->ID()->Value() != AParent)
            continue;
        // A room skipped here or below never enters the list, so the recursion does not reach its
        // items either: a fitting bed in a room of another building is left out with the room.
        if (!AFilial.isEmpty() && ARooms->Filial()->Value() != AFilial)
            continue;
        // Date 0 turns the check of the actual dates off, so expired and future rooms stay in.
        if (ADate != 0 && !ARooms->CurrentIsActualOnDate(false, ADate))
            continue;
        if (!CurrentCheckReadAccess(ARooms, false))
            continue;
        Item item{ARooms->Cur(), ARooms->NameField()->Value(), ARooms->RoomType()->Name()->Value()};
        // Without sorting each item is appended, which keeps the order of the table.
        auto at = items.end();
        // The search stops only at a sibling that is strictly greater, so items that compare equal
        // keep their table order. Build has to keep ties the same way to match.
        if (ASort)
            at = std::find_if(items.begin(), items.end(), [&](const Item &AOther) {
                // The room type takes part at the top level only; nested items are ordered by
                // caption alone.
                if (ALevel == 0) {
                    const int byType = CompareTextNumeric(AOther.TypeCaption, item.TypeCaption);
                    if (byType != 0)
                        return byType > 0;
                }
                return CompareTextNumeric(AOther.Caption, item.Caption) > 0;
            });
        items.insert(at, item);
    }
    // The recursion moves the current record of the same table, so it may start only after the
    // loop over the rows has ended.
    for (const Item &item : items) {
        ALines << QStringLiteral("%1 %2 %3").arg(ALevel).arg(item.ID, item.Caption);
        ReferenceItems(ARooms, item.ID, ALevel + 1, ADate, AFilial, ASort, ALines);
    }
}

// Gives lines in the form ReferenceItems writes. The reference counts levels from 0 while top
// nodes have level 1, hence the minus one.
QStringList TreeItems(const TItemsTree &ATree)
{
    QStringList lines;
    for (TNode *n = ATree.FirstSub(); n; n = n->NextAbsolute()) {
        const auto *node = static_cast<TItemNode *>(n);
        lines << QStringLiteral("%1 %2 %3").arg(int(n->Level()) - 1).arg(node->ID(), node->Caption());
    }
    return lines;
}

} // namespace

TEST(ItemsTree, BuildEqualsInsertingTheItemsOneByOne)
{
    // Random rooms in two buildings under three categories, nested up to
    // three deep (some owners come after their items in the table), with
    // captions that tie and differ only in case or leading zeros, some no
    // longer actual or not yet.
    const QStringList captions = {"Комната 1",  "комната 1", "Комната 01", "Комната 10",
                                  "Комната 2",  "Место",     "место 3",    "Б",
                                  "а",          "Люкс 12",   "Люкс 12а",   ""};
    // The seeds are fixed, so a failing one can be run again; each gets its own database and 60
    // rooms.
    for (quint32 seed = 1; seed <= 6; ++seed) {
        TreeDataBase db;
        QRandomGenerator random(seed);
        // The third entry is empty and gives rooms without a type, whose type caption also takes
        // part in the sorting.
        const TID types[] = {db.AddType(QStringLiteral("Стандарт")),
                             db.AddType(QStringLiteral("апартаменты")), TID()};
        TIDs ids;
        // Runs parallel to ids and holds the depth each room was created at, 0 for a top room.
        QList<int> levels;
        for (int i = 0; i < 60; ++i) {
            TID owner;
            int level = 0;
            // The first room has nothing to belong to. Later ones try for an owner two times out
            // of three, and stay at the top if the room drawn is already at level 2.
            if (!ids.isEmpty() && random.bounded(3) > 0) {
                const int at = random.bounded(int(ids.size()));
                if (levels[at] < 2) {
                    owner = ids[at];
                    level = levels[at] + 1;
                }
            }
            ids << db.AddRoom(captions[random.bounded(int(captions.size()))], owner, 0,
                              types[random.bounded(3)]);
            levels << level;
        }
        db.BeginTransaction(etpNormal);
        for (int i = 0; i < 8; ++i) {
            // An owner made after the item: the item moves under a later top room.
            const int item = random.bounded(30);
            const int owner = 30 + random.bounded(30);
            // Only rooms created at the top are joined, and owners from the upper half are never
            // moved themselves, so no room can end up inside itself. The levels list is not
            // updated; a room drawn twice just changes its owner.
            if (levels[owner] == 0 && levels[item] == 0)
                EditRecord(db.rooms, ids[item],
                           [&] { db.rooms->OwnerItem()->ID()->SetValue(ids[owner]); });
        }
        for (const TID &id : ids)
            EditRecord(db.rooms, id, [&] {
                db.rooms->Filial()->SetValue(random.bounded(2) ? QStringLiteral("B1")
                                                               : QStringLiteral("B2"));
                // About one room in eight expired the day before the tested date. Of the others,
                // one in eight starts the day after, so a room never gets both limits.
                if (random.bounded(8) == 0)
                    db.rooms->ActualTo()->SetValue(kItemsTreeDay - 1);
                else if (random.bounded(8) == 0)
                    db.rooms->ActualFrom()->SetValue(kItemsTreeDay + 1);
            });
        db.EndTransaction();

        // Two dates, two buildings and two sort modes make eight trees for each seed. Date 0 and
        // the empty building mean no filter.
        for (const TDateTime date : {TDateTime(0), kItemsTreeDay})
            for (const TID &filial : {TID(), TID(QStringLiteral("B2"))})
                for (const bool sort : {false, true}) {
                    TItemsTree tree;
                    tree.Build(date, filial, sort);
                    QStringList expected;
                    {
                        // The lock covers the reference reading, which moves the current record of
                        // the rooms table through many rows.
                        TTableReadLock lock(db.rooms);
                        ReferenceItems(db.rooms, TID(), 0, date, filial, sort, expected);
                    }
                    // Names the combination in the failure message, since the same assertion runs
                    // for all of them.
                    const QString where = QStringLiteral("seed %1, date %2, building %3, sort %4")
                                              .arg(seed)
                                              .arg(date)
                                              .arg(filial)
                                              .arg(sort);
                    // A wrong tree ends the test here, because looking up its nodes would only
                    // repeat the same failure.
                    ASSERT_EQ(TreeItems(tree), expected) << qPrintable(where);
                    // Every item found by its identifier is the node the tree holds.
                    for (const TID &id : ids) {
                        // Stays null for a room the filters left out, so FindNode must then return
                        // null as well and not a node from elsewhere.
                        TItemNode *walked = nullptr;
                        for (TNode *n = tree.FirstSub(); n && !walked; n = n->NextAbsolute())
                            if (static_cast<TItemNode *>(n)->ID() == id)
                                walked = static_cast<TItemNode *>(n);
                        EXPECT_EQ(tree.FindNode(id), walked) << qPrintable(where);
                    }
                    tree.Clear();
                    // Clearing has to empty the lookup by identifier together with the nodes, or
                    // it would still return a node that is gone.
                    EXPECT_EQ(tree.FindNode(ids.first()), nullptr);
                }
    }
}

// The types decide the order of the top rooms: by caption alone "Бокс 1" would come before
// "Комната 2", but its type sorts after "Апартаменты". Numbers compare by value, so 2 precedes 10,
// and the case of the first letter does not put "Место 2" before "место 1".
TEST(ItemsTree, BuildsTheTreeSortedNaturally)
{
    TreeDataBase db;
    const TID a = db.AddType(QStringLiteral("Апартаменты"));
    const TID b = db.AddType(QStringLiteral("Бокс"));
    const TID r10 = db.AddRoom(QStringLiteral("Комната 10"), {}, 0, a);
    db.AddRoom(QStringLiteral("Комната 2"), {}, 0, a);
    db.AddRoom(QStringLiteral("Бокс 1"), {}, 0, b);
    db.AddRoom(QStringLiteral("Место 2"), r10);
    db.AddRoom(QStringLiteral("место 1"), r10);

    TItemsTree tree;
    tree.Build(0, {}, false);
    EXPECT_EQ(Captions(tree),
              QStringList({"Комната 10", " Место 2", " место 1", "Комната 2", "Бокс 1"}));
    // Building again on the same tree replaces its nodes instead of adding to them.
    tree.Build(0, {}, true);
    EXPECT_EQ(Captions(tree),
              QStringList({"Комната 2", "Комната 10", " место 1", " Место 2", "Бокс 1"}));
    // The leaves are the two beds, "Комната 2" and "Бокс 1"; "Комната 10" has items and does not
    // count.
    EXPECT_EQ(tree.LeafCount(), 4);
    ASSERT_NE(tree.FindNode(r10), nullptr);
    EXPECT_EQ(tree.FindNode(r10)->ItemTypeCaption(), QStringLiteral("Апартаменты"));
    EXPECT_EQ(tree.FindNode(r10)->ItemType(), a);
    EXPECT_EQ(tree.FindNode(r10)->Places(), 1);
    // An empty identifier finds nothing, not the root, and an unknown one gives null too.
    EXPECT_EQ(tree.FindNode(TID()), nullptr);
    EXPECT_EQ(tree.FindNode(QStringLiteral("nothing")), nullptr);
}

TEST(ItemsTree, LeavesOutItemsOfOtherBuildingsAndDates)
{
    TreeDataBase db;
    const TID old = db.AddRoom(QStringLiteral("Старый корпус"));
    db.AddRoom(QStringLiteral("Комната в старом"), old);
    const TID other = db.AddRoom(QStringLiteral("Флигель"));
    db.AddRoom(QStringLiteral("Комната во флигеле"), other);
    db.BeginTransaction(etpNormal);
    // Only the owner expires. Its room keeps open dates, yet must vanish along with it.
    EditRecord(db.rooms, old, [&] { db.rooms->ActualTo()->SetValue(kItemsTreeDay - 1); });
    EditRecord(db.rooms, other, [&] { db.rooms->Filial()->SetValue(QStringLiteral("B2")); });
    db.EndTransaction();
    const TID order = db.AddOrder({{old}, kItemsTreeDay + kNoon, kItemsTreeDay + 2 + kNoon});

    TItemsTree tree;
    tree.Build(kItemsTreeDay, {}, false);
    EXPECT_EQ(Captions(tree), QStringList({"Флигель", " Комната во флигеле"}));
    // The order stands on a room that the date filter left out; the fill has to pass over it
    // without adding a node.
    tree.FillState({}, {kItemsTreeDay, kItemsTreeDay + 5});
    EXPECT_EQ(tree.FindNode(old), nullptr);
    // No room here belongs to B1, and rooms without a building do not pass a building filter, so
    // the tree is empty.
    tree.Build(0, QStringLiteral("B1"), false);
    EXPECT_EQ(tree.FirstSub(), nullptr);
    tree.Build(0, QStringLiteral("B2"), false);
    EXPECT_EQ(Captions(tree), QStringList({"Флигель"})); // its room has no building
    // Without a date the expired room returns, and its order, lying wholly inside the period,
    // lands on it as occupied.
    tree.Build(0, {}, false);
    tree.FillState({}, {kItemsTreeDay, kItemsTreeDay + 5});
    EXPECT_EQ(tree.FindNode(old)->Orders().OccupiedOrders, TIDs{order});
}

// A start counts from the first moment of the period up to, but not including, its end; a finish
// counts only strictly between the two. Without options an order occupies the item when both its
// ends or neither of them count. So days 10 to 25 against the period 10 to 20 give 1/0/0, while
// days 5 to 20 give 0/1/0, since ending exactly at the end is taken as running on.
TEST(ItemsTree, StartedOccupiedAndFinishedWithinThePeriod)
{
    TreeDataBase db;
    struct Case {
        // Serves both as the caption of the room and as the label of a failure.
        const char *Name;
        TDateTime From, To;
        TItemsTreeFillOptions Options;
        const char *Counts; // started/occupied/finished
    };
    const TDateTimePeriod period{kItemsTreeDay + 10, kItemsTreeDay + 20};
    const Case cases[] = {
        {"inside", kItemsTreeDay + 11, kItemsTreeDay + 12, {}, "1/1/1"},
        {"only starts inside", kItemsTreeDay + 15, kItemsTreeDay + 25, {}, "1/0/0"},
        {"only starts, counted", kItemsTreeDay + 15, kItemsTreeDay + 25, itfoStartedIsOccupied, "1/1/0"},
        {"only finishes inside", kItemsTreeDay + 5, kItemsTreeDay + 15, {}, "0/0/1"},
        {"only finishes, counted", kItemsTreeDay + 5, kItemsTreeDay + 15, itfoFinishedIsOccupied, "0/1/1"},
        {"spans the period", kItemsTreeDay + 5, kItemsTreeDay + 25, {}, "0/1/0"},
        {"starts at the start", kItemsTreeDay + 10, kItemsTreeDay + 25, {}, "1/0/0"},
        {"ends at the end", kItemsTreeDay + 5, kItemsTreeDay + 20, {}, "0/1/0"},
        {"ends at the start", kItemsTreeDay + 5, kItemsTreeDay + 10, {}, "0/0/0"},
        {"starts at the end", kItemsTreeDay + 20, kItemsTreeDay + 25, {}, "0/0/0"},
    };
    // The database is shared by the cases, but each has its own room, so orders of earlier cases
    // do not enter its counts.
    for (const Case &c : cases) {
        const TID room = db.AddRoom(QString::fromLatin1(c.Name));
        db.AddOrder({{room}, c.From, c.To});
        TItemsTree tree;
        tree.Build(0, {}, false);
        tree.FillState(c.Options, period);
        EXPECT_EQ(Counts(tree.FindNode(room)), QString::fromLatin1(c.Counts)) << c.Name;
    }
}

// An order is listed on its own item, passed down to everything inside that item and up to the
// items that hold it.
TEST(ItemsTree, OwnersAndChildrenShareTheirOrders)
{
    TreeDataBase db;
    const TID flat = db.AddRoom(QStringLiteral("Квартира"));
    const TID room1 = db.AddRoom(QStringLiteral("Комната 1"), flat);
    const TID room2 = db.AddRoom(QStringLiteral("Комната 2"), flat);
    const TID bed = db.AddRoom(QStringLiteral("Кровать"), room2);
    const TID whole = db.AddOrder({{flat}, kItemsTreeDay + 1, kItemsTreeDay + 3});
    const TID both = db.AddOrder({{room1, room2}, kItemsTreeDay + 1, kItemsTreeDay + 3});

    TItemsTree tree;
    tree.Build(0, {}, false);
    tree.FillState({}, {kItemsTreeDay, kItemsTreeDay + 10});
    TItemNode *f = tree.FindNode(flat);
    EXPECT_EQ(f->Orders().OccupiedOrders, TIDs{whole});
    // The order stands on two rooms of the flat, so the flat lists it once for each of them.
    EXPECT_EQ(f->ChildrenOrders().OccupiedOrders, (TIDs{both, both}));
    // One order of its own plus two entries from the children; the next line leaves the children
    // out.
    EXPECT_EQ(f->OccupiedOrderCount(false, true), 3);
    EXPECT_EQ(f->OccupiedOrderCount(false, false), 1);
    EXPECT_EQ(tree.FindNode(room1)->OwnersOrders().OccupiedOrders, TIDs{whole});
    // The bed collects from the whole chain above it: the order on the flat and the one on its
    // room, but nothing by way of the neighbouring room.
    EXPECT_EQ(tree.FindNode(bed)->OwnersOrders().OccupiedOrders, (TIDs{whole, both}));
    EXPECT_EQ(tree.FindNode(bed)->OccupiedOrderCount(true, true), 2);
    // Orders that the room itself carries or inherits do not count as its children's, and the bed
    // has none.
    EXPECT_EQ(tree.FindNode(room2)->ChildrenOrders().OccupiedOrders, TIDs());

    // Filling again counts every order again; a new build starts afresh.
    tree.FillState({}, {kItemsTreeDay, kItemsTreeDay + 10});
    // The node pointer is still good after a second fill, which keeps the nodes; after the Build
    // below the node is looked up anew.
    EXPECT_EQ(f->OccupiedOrderCount(false, false), 2);
    tree.Build(0, {}, false);
    EXPECT_EQ(tree.FindNode(flat)->OccupiedOrderCount(true, true), 0);

    // The callback chooses the orders.
    tree.FillState({}, {kItemsTreeDay, kItemsTreeDay + 10}, [&] { return db.orders->Cur() == whole; });
    EXPECT_EQ(tree.FindNode(flat)->OccupiedOrderCount(false, true), 1);
}

TEST(ItemsTree, FillingChosenRowsEqualsTheCallbackChoosingThem)
{
    TreeDataBase db;
    const TID flat = db.AddRoom(QStringLiteral("Квартира"));
    const TID room1 = db.AddRoom(QStringLiteral("Комната 1"), flat);
    const TID room2 = db.AddRoom(QStringLiteral("Комната 2"), flat);
    TIDs orders;
    for (int i = 0; i < 6; ++i)
        orders << db.AddOrder({{i % 3 == 0   ? flat
                                : i % 3 == 1 ? room1
                                             : room2},
                               kItemsTreeDay + i,
                               kItemsTreeDay + i + 2});
    // Describes each node by its counts and by three lists that differ both in source and in kind,
    // so a mix-up between own, children's and owners' orders or between the states shows. The
    // identifiers are joined as stored, so their order has to match too.
    const auto states = [&](const TItemsTree &ATree) {
        QStringList texts;
        for (TNode *n = ATree.FirstSub(); n; n = n->NextAbsolute()) {
            auto *node = static_cast<TItemNode *>(n);
            texts << Counts(node) + QLatin1Char(' ') +
                         node->Orders().OccupiedOrders.join(QLatin1Char(',')) + QLatin1Char(' ') +
                         node->ChildrenOrders().StartedOrders.join(QLatin1Char(',')) +
                         QLatin1Char(' ') +
                         node->OwnersOrders().FinishedOrders.join(QLatin1Char(','));
        }
        return texts;
    };
    // Every second row, a row out of range and none at all.
    const std::vector<std::vector<qint32>> choices = {
        {0, 2, 4}, {1, 3, 5, 99}, {}, {0, 1, 2, 3, 4, 5}};
    for (const std::vector<qint32> &rows : choices) {
        // The second period lasts one day and cuts through the orders: row 0 ends as it begins and
        // stays out, row 1 runs to its end and occupies, row 2 starts with it, and row 3 starts
        // only as it ends.
        for (const TDateTimePeriod period :
             {TDateTimePeriod{kItemsTreeDay, kItemsTreeDay + 10},
              TDateTimePeriod{kItemsTreeDay + 2, kItemsTreeDay + 3}}) {
            TItemsTree byCallback;
            byCallback.Build(0, {}, false);
            // Started orders also count as occupied here, so the option is compared on both ways
            // of filling.
            byCallback.FillState(itfoStartedIsOccupied, period, [&] {
                const qint32 row = db.orders->CurrentRecordIndex();
                return std::find(rows.begin(), rows.end(), row) != rows.end();
            });
            TItemsTree byRows;
            byRows.Build(0, {}, false);
            byRows.FillStateOfRows(itfoStartedIsOccupied, period, rows);
            EXPECT_EQ(states(byRows), states(byCallback));
        }
    }
}

TEST(ItemsTree, MovesStartAndFinishContinuationsDoNot)
{
    TreeDataBase db;
    const TID x = db.AddRoom(QStringLiteral("X"));
    const TID y = db.AddRoom(QStringLiteral("Y"));
    // A stay on X moved to Y on the 3rd, then continued on Y from the 5th.
    const TID first = db.AddOrder({{x}, kItemsTreeDay + 1, kItemsTreeDay + 3});
    const TID moved = db.AddOrder({{y}, kItemsTreeDay + 3, kItemsTreeDay + 5, osLiving, {}, false, first});
    db.AddOrder({{y}, kItemsTreeDay + 5, kItemsTreeDay + 7, osLiving, {}, false, moved});

    TItemsTree tree;
    tree.Build(0, {}, false);
    tree.FillState({}, {kItemsTreeDay, kItemsTreeDay + 10});
    // The stay does finish on X although another order continues it, because that one stands on a
    // different item.
    EXPECT_EQ(Counts(tree.FindNode(x)), QStringLiteral("1/1/1"));
    // On Y the moved part starts but does not finish there, the last part
    // finishes but does not start there: neither is occupied without options.
    EXPECT_EQ(Counts(tree.FindNode(y)), QStringLiteral("1/0/1"));
    // Only the part that came from another item is a start; the continuation on the same item is
    // missing from the list.
    EXPECT_EQ(tree.FindNode(y)->Orders().StartedOrders, TIDs{moved});
}

// The sixth value of an order turns automatic prolongation on. A living order then occupies its
// room far past its stored end, while a cancelled one with the same flag does not.
TEST(ItemsTree, AutomaticallyProlongedOrdersRunOn)
{
    TreeDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.AddOrder({{room}, kItemsTreeDay + 1, kItemsTreeDay + 3, osLiving, {}, true});
    const TID cancelled = db.AddRoom(QStringLiteral("102"));
    db.AddOrder({{cancelled}, kItemsTreeDay + 1, kItemsTreeDay + 3, osCancelled, {}, true});
    // About eight years after the stored end, so only a prolonged order can reach it.
    const TDateTimePeriod later{kItemsTreeDay + 3000, kItemsTreeDay + 3001};

    TItemsTree tree;
    tree.Build(0, {}, false);
    tree.FillState({}, later);
    EXPECT_EQ(tree.FindNode(room)->OccupiedOrderCount(false, false), 1);
    EXPECT_EQ(tree.FindNode(cancelled)->OccupiedOrderCount(false, false), 0);

    db.BeginTransaction(etpNormal);
    EditRecord(Gen(), GenRecordID, [&] { Gen()->AutoProlongFinishBuffer()->SetValue(0); });
    db.EndTransaction();
    // The changed buffer takes effect at the next fill; the rebuild is there to drop the order
    // counted before.
    tree.Build(0, {}, false);
    tree.FillState({}, later);
    EXPECT_EQ(tree.FindNode(room)->OccupiedOrderCount(false, false), 0);
    tree.Build(0, {}, false);
    tree.FillState({}, {kItemsTreeDay + 2, kItemsTreeDay + 4}); // a buffer of 0: the stored end
    EXPECT_EQ(Counts(tree.FindNode(room)), QStringLiteral("0/0/1"));

    db.BeginTransaction(etpNormal);
    EditRecord(Gen(), GenRecordID, [&] { Gen()->AutoProlongFinishBuffer()->SetValue(10); });
    db.EndTransaction();
    tree.Build(0, {}, false);
    // Ten days of buffer move the end from day 3 to day 13, which lies inside the period 12 to 14
    // and so counts as a finish.
    tree.FillState({}, {kItemsTreeDay + 12, kItemsTreeDay + 14});
    EXPECT_EQ(Counts(tree.FindNode(room)), QStringLiteral("0/0/1"));
}

// The hall and everything inside it influence each other through their guests, while the separate
// second hall shows that items outside stay as they are.
TEST(ItemsTree, GenderOfAutomaticItems)
{
    TreeDataBase db;
    const TID hall = db.AddRoom(QStringLiteral("Зал"), {}, gmAutomatic);
    const TID bed1 = db.AddRoom(QStringLiteral("Кровать 1"), hall, gmAutomatic);
    const TID bed2 = db.AddRoom(QStringLiteral("Кровать 2"), hall, gmAutomatic);
    const TID family = db.AddRoom(QStringLiteral("Семейная"), hall, gmFamily);
    const TID male = db.AddRoom(QStringLiteral("Мужская"), hall, gmMale);
    const TID other = db.AddRoom(QStringLiteral("Другой зал"), {}, gmAutomatic);
    db.AddOrder({{bed1}, kItemsTreeDay + 1, kItemsTreeDay + 3, osLiving, {db.men[0], db.men[1]}});

    const auto modes = [&](TItemsTree &ATree) {
        QList<int> result;
        // The order of this list fixes the positions in the expected values: the hall, two beds,
        // the family room, the men's room and the other hall.
        for (const TID &id : {hall, bed1, bed2, family, male, other})
            result << ATree.FindNode(id)->ActualGenderMode();
        return result;
    };
    TItemsTree tree;
    tree.Build(0, {}, false);
    tree.FillState({}, {kItemsTreeDay, kItemsTreeDay + 10});
    EXPECT_EQ(modes(tree), (QList<int>{3, 3, 3, 5, 1, 3})); // only with the option
    tree.Build(0, {}, false);
    tree.FillState(itfoCalcActualGenderMode, {kItemsTreeDay, kItemsTreeDay + 10});
    // Two men on the first bed make the hall and both automatic beds male, also the empty one. The
    // family room turns from 5 to 0, the men's room keeps 1, and the other hall, without orders,
    // stays automatic.
    EXPECT_EQ(modes(tree), (QList<int>{1, 1, 1, 0, 1, 3}));

    db.AddOrder({{bed2}, kItemsTreeDay + 2, kItemsTreeDay + 4, osLiving, {db.women[0]}});
    tree.Build(0, {}, false);
    tree.FillState(itfoCalcActualGenderMode, {kItemsTreeDay, kItemsTreeDay + 10});
    // The woman's stay overlaps that of the men, and every item in the hall becomes 0, the men's
    // room included.
    EXPECT_EQ(modes(tree), (QList<int>{0, 0, 0, 0, 0, 3}));

    // Guests of unknown sex, or none at all, make an item mixed.
    const TID lone = db.AddRoom(QStringLiteral("Одиночная"), {}, gmAutomatic);
    const TID nobody = db.AddRoom(QStringLiteral("Пустая"), {}, gmAutomatic);
    db.AddOrder({{lone}, kItemsTreeDay + 1, kItemsTreeDay + 2, osLiving, {db.women[1], db.unknown[0]}});
    db.AddOrder({{nobody}, kItemsTreeDay + 1, kItemsTreeDay + 2, osLiving, {}});
    tree.Build(0, {}, false);
    tree.FillState(itfoCalcActualGenderMode, {kItemsTreeDay, kItemsTreeDay + 10});
    EXPECT_EQ(tree.FindNode(lone)->ActualGenderMode(), 0);
    EXPECT_EQ(tree.FindNode(nobody)->ActualGenderMode(), 0);
}

TEST(OrdersTable, PeriodsAndGuests)
{
    TreeDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.BeginTransaction(etpNormal);
    const TID plain = AddRecord(db.orders, [&] {
        db.orders->DateFrom()->SetValue(kItemsTreeDay);
        db.orders->DateTo()->SetValue(kItemsTreeDay + 2);
        db.orders->Locations()->SetValue({room});
        // The last identifier belongs to no client record, so it tests a guest who cannot be
        // looked up.
        db.orders->Clients()->SetValue({db.men[0], db.women[0], db.unknown[0], "gone"});
    });
    // An order without any location, which makes it a different kind from the one above.
    const TID services = AddRecord(db.orders, [&] {
        db.orders->DateFrom()->SetValue(kItemsTreeDay);
        db.orders->DateTo()->SetValue(kItemsTreeDay + 2);
    });
    db.EndTransaction();

    // The dates above carry no time of day, so these defaults supply it: 14:00 for the arrival and
    // 11:00 for the departure.
    SetOrdersDefaultTimes(14.0 / 24, 11.0 / 24);
    // The Current methods below read whichever order is current, so each check first moves to its
    // record.
    db.orders->Locate(plain);
    EXPECT_EQ(db.orders->CurrentOrderKind(), 0);
    EXPECT_DOUBLE_EQ(db.orders->CurrentPeriod().Start, kItemsTreeDay + 14.0 / 24);
    EXPECT_DOUBLE_EQ(db.orders->CurrentPeriod().Finish, kItemsTreeDay + 2 + 11.0 / 24);
    int men = 0, women = 0, others = 0;
    db.orders->CurrentOrderGender(men, women, others);
    // The client of unknown sex and the one not found are both counted among the others, which
    // gives 2.
    EXPECT_EQ(QList<int>({men, women, others}), QList<int>({1, 1, 2}));
    db.orders->Locate(services);
    EXPECT_EQ(db.orders->CurrentOrderKind(), 5);
    EXPECT_DOUBLE_EQ(db.orders->CurrentPeriod().Start, kItemsTreeDay);
    // Without a location the default times are not added and the period ends where it starts,
    // although the stored end is two days later.
    EXPECT_DOUBLE_EQ(db.orders->CurrentPeriod().Finish, kItemsTreeDay);
    // The times are set without naming a database, so they are put back to noon before the check
    // that follows.
    SetOrdersDefaultTimes(kNoon, kNoon);

    // Bound parts meet at noon.
    const TID next = db.AddOrder({{room}, kItemsTreeDay + 2 + kNoon, kItemsTreeDay + 4 + kNoon});
    db.BeginTransaction(etpNormal);
    // The earlier order points to the later one, which starts at noon on the day the earlier one
    // ends.
    EditRecord(db.orders, plain, [&] { db.orders->BindToOrderID()->SetValue(next); });
    db.EndTransaction();
    db.orders->Locate(plain);
    EXPECT_DOUBLE_EQ(db.orders->CurrentPeriod().Finish, kItemsTreeDay + 2 + kNoon);
    EXPECT_EQ(db.orders->State()->Enum().Items(0).ID(), osTemporary);
}
