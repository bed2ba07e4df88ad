// The chessboard's rows: grouping, order, the quick filters and the room
// filter, owners of places, the selection in days.
#include "ChessboardTestUtil.h"

#include "engine/services/unGridFilters.h"
#include "../shell/ShellFixture.h"

#include <QApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Checks which rows the chessboard shows, and in what order, by filling a test database, opening
// the page and comparing its captions, indented by two spaces a level. Filters go in through the
// quick filters or through the matrix's filter conditions, which take effect with FilterApplied.
// The parsing of floor texts and the rule for an empty filter are checked without a page. The
// grouping mode is a global setting: a test that changes it refills the matrix itself, and the
// fixture puts it back to 0 afterwards.
TEST(ChessboardRows, FloorNumbers)
{
    const struct {
        const char *Text;
        bool Ok;
        int Value;
    } cases[] = {{"3", true, 3},          {" 12 ", true, 12},   {"2 этаж", true, 2},
                 {"этаж 7, крыло Б", true, 7}, {"мансарда", false, 0}, {"", false, 0}};
    for (const auto &c : cases) {
        // Starts from -1, which no case expects, so a value that was never written cannot pass for
        // a result. For texts without a number only the returned false is checked.
        int value = -1;
        // The number may stand anywhere in the text: " 12 " gives 12 and "этаж 7, крыло Б" gives
        // 7.
        EXPECT_EQ(MatrixFloorNumber(QString::fromUtf8(c.Text), value), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
}

struct ChessboardRowsPage : ::testing::Test {
    ChessboardDataBase db;
    void TearDown() override { GlobalSettings().MatrixTreeMode = 0; }
};

TEST_F(ChessboardRowsPage, BuildingsThenCategoriesThenRoomsInNaturalOrder)
{
    // Buildings and rooms are added out of order, Б before А and 10 before 2, so the expected rows
    // can come only from sorting. Natural order puts 2 before 10, where a plain text comparison
    // would put "10" first.
    const TID b = db.AddBuilding(QStringLiteral("Корпус Б"));
    const TID a = db.AddBuilding(QStringLiteral("Корпус А"));
    const TID lux = db.AddType(QStringLiteral("Люкс"));
    const TID std = db.AddType(QStringLiteral("Стандарт"));
    db.AddRoom({QStringLiteral("Номер 10"), a, std});
    db.AddRoom({QStringLiteral("Номер 2"), a, std});
    db.AddRoom({QStringLiteral("Номер 1"), a, lux});
    // The flat is the owner of the two beds added next, which makes them its places, one level
    // below its row.
    const TID flat = db.AddRoom({QStringLiteral("Квартира 5"), b, lux, 4});
    db.AddRoom({QStringLiteral("Кровать 2"), b, lux, 1, flat});
    db.AddRoom({QStringLiteral("Кровать 1"), b, lux, 1, flat});
    TChessPage page;
    EXPECT_EQ(page.Rows(), (QStringList{"Корпус А", "  Люкс", "    Номер 1", "  Стандарт",
                                        "    Номер 2", "    Номер 10", "Корпус Б", "  Люкс",
                                        "    Квартира 5", "      Кровать 1", "      Кровать 2"}));

    // Grouping mode 1: a flat list of the rooms, places beneath them.
    GlobalSettings().MatrixTreeMode = 1;
    // Changing the setting does not touch rows already made, so the matrix is filled again.
    page.Matrix()->FillMatrix();
    EXPECT_EQ(page.Rows(), (QStringList{"Квартира 5", "  Кровать 1", "  Кровать 2", "Номер 1",
                                        "Номер 2", "Номер 10"}));
    // Mode 2: buildings and rooms, the category beside the room.
    GlobalSettings().MatrixTreeMode = 2;
    page.Matrix()->FillMatrix();
    EXPECT_EQ(page.Rows().first(), QStringLiteral("Корпус А"));
    // Row 0 is the building Корпус А and row 1 its first room, Номер 1, whose category Люкс has no
    // row of its own in this mode.
    EXPECT_EQ(page.Matrix()->VisibleNodes(1)->SubCaption(), QStringLiteral("Люкс"));
}

TEST_F(ChessboardRowsPage, RowsSortedOnceEqualRowsPlacedOneByOne)
{
    // Random buildings, categories and rooms under random owners, with
    // sort keys and captions that tie: added each among its sorted siblings,
    // and added last with every level sorted after, they give the same rows.
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    // Some captions differ only in case or in a leading zero, and one is empty. With 10 captions
    // and 4 different sort keys there are 40 pairs, so 150 nodes are bound to repeat some.
    const QStringList captions = {"Номер 1", "номер 1", "Номер 01", "Номер 10", "Номер 2",
                                  "Люкс",    "люкс 2",  "Б",        "а",        ""};
    const QStringList sorts = {"", "", "0001", "0002", "0010"};
    // Fixed seeds build the same trees on every run, so a failure can be repeated from the seed it
    // prints.
    for (quint32 seed = 1; seed <= 5; ++seed) {
        struct Add {
            int Owner; // index into the nodes added before, -1 for the root
            int Kind;  // 0 building, 1 category, 2 room
            QString Caption, Sort;
        };
        QRandomGenerator random(seed);
        std::vector<Add> adds;
        for (int i = 0; i < 150; ++i) {
            const int kind = random.bounded(3);
            int owner = -1;
            // Three nodes in four go under a node drawn earlier, the rest under the root. An owner
            // always has a smaller index, so it already exists when its subnode is made.
            if (!adds.empty() && random.bounded(4) > 0)
                owner = random.bounded(int(adds.size()));
            adds.push_back({owner, kind, captions[random.bounded(int(captions.size()))],
                            sorts[random.bounded(int(sorts.size()))]});
        }
        // Builds the whole tree from the same recorded list, either placing each node among its
        // siblings at once or appending it, and returns the rows' paths in tree order. Clearing
        // the nodes ends the previous run's pointers, so each run keeps its own vector.
        const auto make = [&](bool AAppend) {
            m->BeginNodesUpdate();
            m->Nodes()->Clear();
            std::vector<TMatrixNode *> nodes;
            for (size_t i = 0; i < adds.size(); ++i) {
                const Add &a = adds[i];
                TMatrixNode *owner = a.Owner < 0 ? nullptr : nodes[size_t(a.Owner)];
                const QString data = QStringLiteral("n%1").arg(i);
                const TMatrixNodeClass classes[] = {MatrixNodeClassOf<TMatrixNodeFilial>(),
                                                    MatrixNodeClassOf<TMatrixNodeRoomType>(),
                                                    MatrixNodeClassOf<TMatrixNodeRoom>()};
                nodes.push_back(m->AddNode(owner, classes[a.Kind], a.Kind < 2, a.Caption, data,
                                           a.Sort, AAppend));
            }
            // Appended nodes stand in the order of adding until they are sorted. SortSubs is
            // called for the root and then for every node, so no level is left unsorted.
            if (AAppend) {
                m->SortSubs(m->Nodes());
                for (TMatrixNode *node : nodes)
                    m->SortSubs(node);
            }
            QStringList paths;
            // The walk goes through nested nodes as well as siblings and stops at the first node
            // outside the root.
            for (TNode *n = m->Nodes()->FirstSub(); n && m->Nodes()->IsOwnerOf(n);
                 n = n->NextAbsolute())
                paths << static_cast<TMatrixNode *>(n)->Path();
            m->EndNodesUpdate();
            return paths;
        };
        const QStringList placed = make(false);
        EXPECT_EQ(make(true), placed) << seed;
        // Confirms that the walk reached every node; two equally shortened lists would compare
        // equal too.
        EXPECT_EQ(placed.size(), 150);
    }
}

TEST_F(ChessboardRowsPage, QuickFiltersOfFloorAndPlaces)
{
    // The last value of each room is its floor text and the fourth its places. The floors read as
    // none, 2, 5 and 1; the -1 of the last room leaves it without a places value.
    db.AddRoom({QStringLiteral("Мансардный"), {}, {}, 2, {}, QStringLiteral("мансарда")});
    db.AddRoom({QStringLiteral("Второй"), {}, {}, 2, {}, QStringLiteral("2 этаж")});
    db.AddRoom({QStringLiteral("Пятый"), {}, {}, 4, {}, QStringLiteral("5")});
    db.AddRoom({QStringLiteral("Без мест"), {}, {}, -1, {}, QStringLiteral("1")});
    TChessPage page;
    TMatrixFilter *quick = page.Page->QuickFilters();
    ASSERT_TRUE(quick && quick->Floor && quick->Places);

    // A floor text without digits hides its room whatever the bounds.
    auto *floor = new TValueIntervalGridFilter(gfkInternal);
    floor->SetValueTo(TVariant(4));
    quick->Floor->ApplyFilter(floor);
    // With only an upper bound of 4, floors 1 and 2 pass and 5 does not.
    EXPECT_EQ(page.Rows(), (QStringList{"Без мест", "Второй"}));
    EXPECT_TRUE(page.Page->FilterNotice()->isVisibleTo(page.Page.get()));
    // Lifted so that the places filter is checked alone; the rooms hidden for their floor return
    // below.
    quick->Floor->Reset();

    // A room without a places value is hidden even by an interval without bounds.
    quick->Places->ApplyFilter(new TValueIntervalGridFilter(gfkInternal));
    EXPECT_EQ(page.Rows(), (QStringList{"Второй", "Мансардный", "Пятый"}));
}

TEST_F(ChessboardRowsPage, AnOwnerOfAPlaceGetsItsRowThoughItFailsTheFilter)
{
    // The flat has 1 place, under the minimum of 3, while the bed it owns has 4 and passes.
    const TID flat = db.AddRoom({QStringLiteral("Квартира"), {}, {}, 1});
    db.AddRoom({QStringLiteral("Кровать у окна"), {}, {}, 4, flat});
    db.AddRoom({QStringLiteral("Одноместный"), {}, {}, 1});
    TChessPage page;
    page.Matrix()->Filter().Places = true;
    page.Matrix()->Filter().MinPlaces = 3;
    page.Page->FilterApplied();
    // The bed needs its owner's row to stand under, so the flat is shown with it. The single room
    // fails in the same way but owns nothing that passes, so it stays out.
    EXPECT_EQ(page.Rows(), (QStringList{"Квартира", "  Кровать у окна"}));
    // The owner's row counts as a room row although it failed the filter.
    EXPECT_EQ(page.Matrix()->RoomRowCount(), 2);
}

TEST_F(ChessboardRowsPage, FreeRoomsNoticeCountsRoomsAndPlaces)
{
    const TID busy = db.AddRoom({QStringLiteral("Занятый"), {}, {}, 3});
    db.AddRoom({QStringLiteral("Первый"), {}, {}, 2});
    db.AddRoom({QStringLiteral("Второй"), {}, {}, 2});
    db.AddRoom({QStringLiteral("Семейный"), {}, {}, 4});
    // The stay from yesterday to today + 3 covers the whole period asked for, so this room is not
    // free.
    db.AddOrder({{busy}, ChessToday - 1, ChessToday + 3, osLiving});
    TChessPage page;
    // A reference to the matrix's own conditions: the changes below reach the rows only with
    // FilterApplied.
    TMatrixFilterSpec &spec = page.Matrix()->Filter();
    spec.NeedFree = true;
    spec.FreeFromDate = ChessToday;
    spec.FreeToDate = ChessToday + 2;
    page.Page->FilterApplied();
    EXPECT_EQ(page.Matrix()->RoomRowCount(), 3);
    // Three rooms remain, with 2 + 2 + 4 = 8 places; the 3 places of the occupied room are not
    // counted.
    EXPECT_EQ(page.Page->FilterNoticeText(),
              QStringLiteral("Выбран период с 10.03.2026 по 12.03.2026. Свободных апартаментов: 3, "
                             "можно поселить 8 чел.\n\nНажмите здесь, чтобы сбросить фильтр и "
                             "увидеть все записи."));
    // The notice resets everything.
    page.Page->ResetFilterClick();
    EXPECT_EQ(page.Matrix()->RoomRowCount(), 4);
    // The reset has to empty the conditions as well as bring the rows back, or the next fill would
    // filter again.
    EXPECT_TRUE(page.Matrix()->Filter().IsEmpty());
    EXPECT_FALSE(page.Matrix()->FilterItemsTree());
    EXPECT_FALSE(page.Page->FilterNotice()->isVisibleTo(page.Page.get()));
}

TEST_F(ChessboardRowsPage, TheFilterNoticeTakesTheHeightOfItsText)
{
    // With the program's painters the notice measures its two paragraphs
    // and pushes the period panel down rather than painting over its arrows.
    GlobalFixture global;
    db.AddRoom({QStringLiteral("Первый"), {}, {}, 2});
    db.AddRoom({QStringLiteral("Второй"), {}, {}, 3});
    TChessPage page;
    page.Matrix()->Filter().Places = true;
    page.Matrix()->Filter().MinPlaces = 3;
    page.Page->FilterApplied();
    // The new height and the moved panels come with the layout, which runs from the event loop.
    QApplication::processEvents();
    auto *notice = page.Page->FilterNotice();
    ASSERT_TRUE(notice->isVisible());
    // Two paragraphs with an empty line between them take at least three lines.
    EXPECT_GE(notice->height(), 3 * notice->fontMetrics().lineSpacing());
    // Geometry is relative to the parent, so only direct children of the page can be compared with
    // the notice. Hidden ones take no room and are skipped.
    for (QWidget *sibling : page.Page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (sibling != notice && sibling->isVisible()) {
            EXPECT_FALSE(sibling->geometry().intersects(notice->geometry()))
                << sibling->metaObject()->className();
        }
}

TEST_F(ChessboardRowsPage, ASelectionInDaysRunsFromNoonToNoon)
{
    db.AddRoom({QStringLiteral("101")});
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    // Early morning (0.2 of the day) and late evening (0.9) are both turned into a position and
    // back, and both must give noon of the same day, 0.5.
    const int x = m->DateTimeToPos(ChessToday + 0.2, false);
    EXPECT_DOUBLE_EQ(m->PosToSelectionDateTime(x), ChessToday + 0.5);
    EXPECT_DOUBLE_EQ(m->PosToSelectionDateTime(m->DateTimeToPos(ChessToday + 0.9, false)),
                     ChessToday + 0.5);
}

TEST(ChessboardFilterSpec, ClearAndIsEmpty)
{
    ChessboardDataBase db;
    TMatrixFilterSpec spec;
    // Clear sets the starting values rather than zeros: a period of one night from today, 3 places
    // and -1 for no gender condition.
    spec.Clear();
    EXPECT_TRUE(spec.IsEmpty());
    EXPECT_EQ(spec.FreeFromDate, ChessToday);
    EXPECT_EQ(spec.FreeToDate, ChessToday + 1);
    EXPECT_EQ(spec.MinPlaces, 3);
    EXPECT_EQ(spec.GenderMode, -1);
    // The places count and the dates do not count; every condition does.
    spec.MinPlaces = 7;
    spec.FreeToDate += 3;
    EXPECT_TRUE(spec.IsEmpty());
    // Each entry sets a single condition. GenderMode 0 counts as one because the unset value is
    // -1.
    const std::function<void(TMatrixFilterSpec &)> conditions[] = {
        [](TMatrixFilterSpec &S) { S.Filial = QStringLiteral("1"); },
        [](TMatrixFilterSpec &S) { S.ItemType = QStringLiteral("1"); },
        [](TMatrixFilterSpec &S) { S.NeedFree = true; },
        [](TMatrixFilterSpec &S) { S.Places = true; },
        [](TMatrixFilterSpec &S) { S.GenderMode = 0; },
        [](TMatrixFilterSpec &S) { S.InventoryTypes = {QStringLiteral("1")}; },
        [](TMatrixFilterSpec &S) { S.Inventory = {QStringLiteral("1")}; },
    };
    for (const auto &set : conditions) {
        // A fresh set of conditions for each entry, so that one set earlier cannot make up for one
        // that IsEmpty overlooks.
        TMatrixFilterSpec s;
        s.Clear();
        set(s);
        EXPECT_FALSE(s.IsEmpty());
    }
}

} // namespace
