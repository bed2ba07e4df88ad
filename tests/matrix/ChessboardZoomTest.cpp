// The chessboard's zoom and range moves keep the rows and the bars still in
// the range and make only what the new days add: after every step the rows,
// the bars (place, colours, overlaps, captions, badges, strips, marks, paint
// order, selection) and the occupancy equal a fresh fill at that scale.
#include "ChessboardRefill.h"
#include "ChessboardTestUtil.h"

#include "engine/services/unGridFilters.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

enum TMove { Down, Up, Earlier, Later, Month };

// One of the user's moves on the chessboard.
void MakeMove(TOrderMatrixSubForm *AForm, TMove AMove)
{
    switch (AMove) {
    case Down:
        AForm->ScaleDown();
        break;
    case Up:
        AForm->ScaleUp();
        break;
    case Earlier:
        AForm->GoEarlier();
        break;
    case Later:
        AForm->GoLater();
        break;
    case Month:
        AForm->ShowMonth(QDateFromDate(ChessToday).year() * 65536 + 11);
        break;
    }
}

// Everything a fill decides, in the paint order of the layers.
QStringList ZoomSnapshot(TOrderMatrixEx *AMatrix)
{
    QStringList lines;
    for (int i = 0; i < AMatrix->VisibleNodeCount(); ++i) {
        const TMatrixNode *node = AMatrix->VisibleNodes(i);
        QString line = QStringLiteral("row %1 %2 %3").arg(node->Level()).arg(node->Caption(), node->Data());
        if (const auto *room = dynamic_cast<const TMatrixNodeRoom *>(node)) {
            QString bits;
            for (int col = 0; col < room->Occupied().size(); ++col)
                bits += room->Occupied().testBit(col) ? QLatin1Char('1') : QLatin1Char('0');
            line += QLatin1Char(' ') + bits;
        }
        if (const auto *priced = dynamic_cast<const TCustomMatrixNodePriced *>(node);
            priced && priced->Prices())
            line += QLatin1Char(' ') + priced->Prices()->join(QLatin1Char('|'));
        lines << line;
    }
    QString occupancy;
    for (int col = 0; col < AMatrix->ColCount(); ++col)
        occupancy += AMatrix->OccupancyText(col) + QLatin1Char(',');
    lines << occupancy;
    TLayers *layers = AMatrix->Layers();
    for (int i = 0; i < layers->Count(); ++i) {
        TLayer *layer = layers->Items(i);
        const auto *bound = dynamic_cast<const TCustomRowBindedLayer *>(layer);
        const bool shown = layer->Visible() && bound && bound->Node() && bound->Node()->RowIndex() >= 0;
        const QRect r = layer->BoundsRect();
        QString line = QStringLiteral("%1 %2 %3,%4,%5,%6 %7 %8")
                           .arg(QString::fromLatin1(typeid(*layer).name()),
                                bound && bound->Node() ? bound->Node()->Data() : QString())
                           .arg(r.left())
                           .arg(r.top())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(shown)
                           .arg(layer->Selected());
        if (const auto *order = dynamic_cast<const TCustomOrderLayer *>(layer))
            line += QStringLiteral(" %1 %2-%3 %4/%5 %6 %7 %8 %9")
                        .arg(order->Order())
                        .arg(order->Period().Start)
                        .arg(order->Period().Finish)
                        .arg(order->BrushColor())
                        .arg(order->PenColor())
                        .arg(order->Text())
                        .arg(order->TextRightLimit())
                        .arg(order->Unexecuted())
                        .arg(order->MarkColor());
        if (const auto *bar = dynamic_cast<const TOrderLayer *>(layer)) {
            QStringList signs;
            for (int sign : bar->Signs)
                signs << QString::number(sign);
            line += QStringLiteral(" [%1] %2").arg(signs.join(QLatin1Char(','))).arg(bar->HasAttachedOrders);
        }
        if (const auto *mark = dynamic_cast<const TImageLayer *>(layer))
            line += QStringLiteral(" image %1").arg(mark->ImageIndex());
        lines << line;
    }
    return lines;
}

struct ChessboardZoom : ::testing::TestWithParam<int> {
    ChessboardDataBase db{[] {
        TIntegerDynArray modules = ChessModules();
        modules.append(0x8000); // hourly orders: the hour scales
        return modules;
    }()};
    TID building, other, type;
    QList<TID> rooms;
    TID dated; // a room shown only from a day on
    QList<TID> orders;

    void SetUp() override
    {
        QRandomGenerator random(quint32(GetParam()) * 7919u + 17u);
        building = db.AddBuilding(QStringLiteral("Корпус А"));
        other = db.AddBuilding(QStringLiteral("Корпус Б"));
        type = db.AddType(QStringLiteral("Стандарт"), QStringLiteral("Две кровати"));
        for (int i = 0; i < 8; ++i)
            rooms << db.AddRoom({QString::number(101 + i), i < 5 ? building : other, type});
        // Places inside a room: bars there overlap those of the room.
        rooms << db.AddRoom({QStringLiteral("101-1"), building, type, 1, rooms[0]});
        rooms << db.AddRoom({QStringLiteral("101-2"), building, type, 1, rooms[0]});
        // A room never checked for overlaps.
        const TID free = db.AddRoom({QStringLiteral("Холл"), other});
        db.BeginTransaction(etpNormal);
        EditRecord(db.rooms, free, [&] { db.rooms->AlwaysFree()->SetValue(true); });
        db.EndTransaction();
        rooms << free;
        if (db.rooms->ActualFrom()) {
            dated = db.AddRoom({QStringLiteral("Новый"), other});
            db.BeginTransaction(etpNormal);
            EditRecord(db.rooms, dated, [&] { db.rooms->ActualFrom()->SetValue(ChessToday + 150); });
            db.EndTransaction();
            rooms << dated;
        }
        // Captions in Cyrillic, Latin (kerning pairs, ligatures) and emoji,
        // short and long.
        QList<TID> clients;
        for (const char *name : {"Петров Пётр Петрович", "AVAW fi ff Ty", "Ёжик é ß",
                                 "Smith 😀 Jones", "👨‍👩‍👧 Семья Кузнецовых-Рябининых", "W"})
            clients << db.AddClient(QString::fromUtf8(name));
        const TID client = clients.front();
        const TID service = db.AddService(QStringLiteral("Завтрак"), QStringLiteral("З"), clRed);
        const TID cleaningType = db.AddCleaningType(QStringLiteral("Уборка"), 1);
        const int states[] = {osReserved, osLiving, osDeparted, osRepair, osCancelled,
                              osUnprocessed};
        for (int i = 0; i < 160; ++i) {
            const TDateTime from = ChessToday + random.bounded(-420, 420);
            const TDateTime to = from + 1 + random.bounded(random.bounded(4) == 0 ? 60 : 8);
            TIDs where{rooms[random.bounded(int(rooms.size()))]};
            if (random.bounded(6) == 0)
                where << rooms[random.bounded(int(rooms.size()))];
            const double price = random.bounded(3) * 1000;
            const TID order = db.AddOrder({where, from, to, states[random.bounded(6)],
                                           random.bounded(2) ? TIDs{clients[random.bounded(int(clients.size()))]}
                                                             : TIDs{},
                                           price,
                                           price * random.bounded(3) / 2,
                                           QStringLiteral("К-%1").arg(i), 1 + random.bounded(3)});
            orders << order;
            // A later part of a split order.
            if (random.bounded(8) == 0)
                orders << db.AddOrder({where, to, to + 1 + random.bounded(20), osLiving, {}, 500, 200,
                                       QStringLiteral("К-%1").arg(i), 1, order});
            if (random.bounded(10) == 0)
                db.AddOrderService(order, service);
            if (random.bounded(12) == 0)
                db.AddExecution(order, from + 0.5, to);
            if (random.bounded(10) == 0)
                db.AddCleaning(where.front(), ChessToday + random.bounded(-5, 30), cleaningType);
        }
    }
};

// Every step is checked against a fresh fill, and the whole walk once more
// without fresh fills between (the steps then build on each other).
TEST_P(ChessboardZoom, EveryStepEqualsAFreshFill)
{
    const bool savedNoLimit = GlobalSettings().NoLimitClientNames;
    const int savedUnexecuted = GlobalSettings().OrderLayerUnexecutedFull;
    for (const bool noLimit : {false, true}) {
        GlobalSettings().NoLimitClientNames = noLimit;
        GlobalSettings().OrderLayerUnexecutedFull = noLimit ? 2 : 0;
        for (const bool freshBetween : {true, false}) {
            TChessPage page({1300, 600});
            TOrderMatrixEx *m = page.Matrix();
            TOrderMatrixSubForm *form = page.Page->Form();
            // Hidden rows, a filter of the rooms, a selected order.
            auto *types = new TRefGridFilter(gfkInternal);
            types->SetIDs({type});
            if (GetParam() % 2)
                page.Page->QuickFilters()->ItemType->ApplyFilter(types);
            else
                delete types;
            for (int i = 0; i < m->VisibleNodeCount(); ++i)
                if (m->VisibleNodes(i)->Data() == other)
                    m->VisibleNodes(i)->SetExpanded(false);
            if (const TOrderLayer *bar = page.Bar(orders[GetParam() % orders.size()]))
                m->SelectOrder(OrderLayerClassOf<TOrderLayer>(), bar->Order());

            const TMove moves[] = {Down, Down, Down, Up, Up, Up, Up, Later, Later, Down,
                                   Earlier, Earlier, Earlier, Up, Up, Down, Down, Down,
                                   Month, Down, Up};
            int ranged = 0;
            for (size_t step = 0; step < std::size(moves); ++step) {
                const int before = m->FillRangeCount();
                MakeMove(form, moves[step]);
                ranged += m->FillRangeCount() - before;
                // The rows occupied per column, counted as the bars were
                // laid, equal a count over the rows' occupied columns.
                for (int col = 0; col < m->ColCount(); ++col) {
                    int occupied = 0;
                    for (const TID &room : rooms)
                        if (const TMatrixNodeRoom *node = m->RoomNode(room))
                            occupied += col < node->Occupied().size() && node->Occupied().testBit(col);
                    ASSERT_LT(size_t(col), m->OccupiedRows().size());
                    EXPECT_EQ(m->OccupiedRows()[size_t(col)], occupied)
                        << "seed " << GetParam() << " step " << step << " column " << col;
                }
                if (!freshBetween && step + 1 < std::size(moves))
                    continue;
                const QStringList kept = ZoomSnapshot(m);
                m->FillMatrix();
                EXPECT_EQ(kept, ZoomSnapshot(m))
                    << "seed " << GetParam() << " step " << step << " scale " << form->Scale()
                    << " no limit " << noLimit;
            }
            // Most steps kept what they could (the day and hour scales differ
            // in step and the dated room comes and goes: those fill anew).
            EXPECT_GE(ranged, 8) << GetParam();
        }
    }
    GlobalSettings().NoLimitClientNames = savedNoLimit;
    GlobalSettings().OrderLayerUnexecutedFull = savedUnexecuted;
}

// Every step paints the same pixels with the fills written into the canvas
// image directly as through the painter: the client area, the fixed parts
// and rectangles cut on every side, at pixel ratios 1 and 2, at several font
// sizes, over translucent and overlapping bars, with selected orders in each
// selection style, a marker and a selection of cells.
TEST_P(ChessboardZoom, EveryStepPaintsAsThroughThePainter)
{
    TChessPage page({1300, 600});
    TOrderMatrixEx *m = page.Matrix();
    TOrderMatrixSubForm *form = page.Page->Form();
    QRandomGenerator random(quint32(GetParam()) * 31u + 5u);
    for (int i = 0; i < 3; ++i)
        if (const TOrderLayer *bar = page.Bar(orders[random.bounded(int(orders.size()))]))
            m->SelectOrder(OrderLayerClassOf<TOrderLayer>(), bar->Order());
    m->SetMarker({ChessToday + 1, ChessToday + 3});
    const auto paint = [&](bool ADirect, qreal ARatio, int AArea, const QRect &ARect) {
        m->Canvas().SetDirectFills(ADirect);
        QImage image(ARect.size() * ARatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ARatio);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.translate(-ARect.topLeft());
        m->Paint(AArea == 1, AArea == 2, AArea == 0, painter, 0, 0, ARect);
        painter.end();
        m->Canvas().SetDirectFills(true);
        return image;
    };
    const QFont savedFont = page.Page->font();
    const TOrderSelectionStyle styles[] = {ossSolid1, ossSolid3, ossMoveDash, ossBlink2};
    const TMove moves[] = {Down, Down, Down, Up, Later, Earlier};
    int compared = 0;
    for (const int size : {0, 7, 12}) {
        QFont font = savedFont;
        if (size > 0)
            font.setPointSize(size);
        page.Page->setFont(font);
        for (size_t step = 0; step < std::size(moves); ++step) {
            MakeMove(form, moves[step]);
            m->SetSelectionStyle(styles[(step + size) % std::size(styles)]);
            if (m->RowCount() > 2)
                m->SetSelection({ChessToday, ChessToday + 2}, 2);
            const TMatrixRangeBox *boxes[] = {m->ClientControl(), m->LeftFixedControl(),
                                              m->TopFixedControl()};
            for (int area = 0; area < 3; ++area) {
                const QRect screen = boxes[area]->ScreenRect();
                // The shown part, and parts of it cut on every side.
                QList<QRect> rects{screen};
                for (int i = 0; i < 3; ++i) {
                    const int w = std::max(1, screen.width()), h = std::max(1, screen.height());
                    const int x1 = screen.left() + random.bounded(w), y1 = screen.top() + random.bounded(h);
                    rects << QRect(QPoint(x1, y1), QPoint(x1 + random.bounded(w), y1 + random.bounded(h)))
                                 .intersected(screen.adjusted(-5, -5, 5, 5));
                }
                for (const qreal ratio : {1.0, 2.0})
                    for (const QRect &r : rects) {
                        if (r.isEmpty())
                            continue;
                        ASSERT_EQ(paint(true, ratio, area, r), paint(false, ratio, area, r))
                            << "seed " << GetParam() << " size " << size << " step " << step << " area "
                            << area << " ratio " << ratio;
                        ++compared;
                    }
            }
        }
    }
    page.Page->setFont(savedFont);
    EXPECT_GT(compared, 300);
}

// An order's change as the order dialog's OK stores it (one record in one
// transaction) makes again only that order's bars, and the whole equals a
// fresh fill: an order changed in place, moved to other days and rooms,
// cancelled, moved out of the range, added; a removed one fills anew, and
// equals a fresh fill too. On every scale kind, with a selected order.
TEST_P(ChessboardZoom, AnOrdersChangeRemakesItsBarsAsAFreshFillMakesThem)
{
    TChessPage page({1300, 600});
    TOrderMatrixEx *m = page.Matrix();
    TOrderMatrixSubForm *form = page.Page->Form();
    QRandomGenerator random(quint32(GetParam()) * 131u + 7u);
    // The orders not split (a part of a split order fills anew).
    QList<TID> single;
    for (const TID &order : std::as_const(orders)) {
        ASSERT_TRUE(db.orders->Locate(order));
        if (db.orders->BindFromOrderID()->IsNull() && db.orders->BindToOrderID()->IsNull())
            single << order;
    }
    ASSERT_GT(single.size(), 60);
    const auto pick = [&] { return single[random.bounded(int(single.size()))]; };
    // An order not changed before (so that each change changes something).
    const auto take = [&] { return single.takeAt(random.bounded(int(single.size()))); };
    int keys = 0; // (a key of its own: an order whose key another shares fills anew)
    const auto edit = [&](const TID &AOrder, const std::function<void()> &ASet) {
        db.BeginTransaction(etpNormal);
        EditRecord(db.orders, AOrder, ASet);
        db.EndTransaction();
    };
    struct TCase {
        const char *Name;
        std::function<void()> Change;
        bool Alone; // only the order's bars made again
    };
    const TCase cases[] = {
        {"changed in place",
         [&] {
             edit(take(), [&] {
                 db.orders->State()->SetValue(osReserved);
                 db.orders->Price()->SetValue(TMoney::FromInt(2500));
                 db.orders->Places()->SetValue(3);
                 db.orders->Key()->SetValue(QStringLiteral("Н-%1").arg(++keys));
             });
         },
         true},
        {"moved to other days and rooms",
         [&] {
             edit(take(), [&] {
                 const TDateTime from = ChessToday + random.bounded(-10, 10);
                 db.orders->DateFrom()->SetValue(from);
                 db.orders->DateTo()->SetValue(from + 1 + random.bounded(6));
                 db.orders->Locations()->SetValue(TIDs{rooms[random.bounded(int(rooms.size()))]});
             });
         },
         true},
        {"moved onto a busy room of today",
         [&] {
             edit(take(), [&] {
                 db.orders->DateFrom()->SetValue(ChessToday - 1);
                 db.orders->DateTo()->SetValue(ChessToday + 2);
                 db.orders->Locations()->SetValue(TIDs{rooms[0], rooms[8]});
             });
         },
         true},
        {"cancelled",
         [&] { edit(take(), [&] { db.orders->State()->SetValue(osCancelled); }); }, true},
        {"moved out of the range",
         [&] {
             edit(take(), [&] {
                 db.orders->DateFrom()->SetValue(ChessToday + 2000);
                 db.orders->DateTo()->SetValue(ChessToday + 2003);
             });
         },
         true},
        {"added",
         [&] {
             db.AddOrder({{rooms[random.bounded(int(rooms.size()))]}, ChessToday,
                                    ChessToday + 3, osLiving, {}, 1000, 500,
                                    QStringLiteral("Д-%1").arg(++keys)});
         },
         true},
        {"removed",
         [&] {
             const TID order = take();
             db.BeginTransaction(etpNormal);
             db.orders->BeginUpdate();
             db.orders->Locate(order);
             db.orders->Delete();
             db.orders->EndUpdate();
             db.EndTransaction();
         },
         false},
    };
    const TMove scales[] = {Down, Down, Up, Up, Up, Up, Up, Up, Up};
    for (size_t step = 0; step < std::size(scales); ++step) {
        MakeMove(form, scales[step]);
        if (const TOrderLayer *bar = page.Bar(pick()))
            m->SelectOrder(OrderLayerClassOf<TOrderLayer>(), bar->Order());
        for (const TCase &change : cases) {
            const int refills = m->RefillRecordsCount();
            const int fills = m->FillLayersCount();
            change.Change();
            SettleRefill(page.Page.get());
            if (change.Alone) {
                EXPECT_EQ(m->RefillRecordsCount(), refills + 1) << change.Name;
                EXPECT_EQ(m->FillLayersCount(), fills) << change.Name;
            } else {
                EXPECT_EQ(m->FillLayersCount(), fills + 1) << change.Name;
            }
            // The periods the refill keeps for the next fill (a chessboard
            // opened then) are those a fresh read gives.
            if (const auto kept = db.orders->KeptPeriodsByRow()) {
                std::vector<TDateTimePeriod> fresh;
                ASSERT_TRUE(db.orders->PeriodsByRow(fresh));
                ASSERT_EQ(kept->size(), fresh.size()) << change.Name;
                for (size_t row = 0; row < fresh.size(); ++row) {
                    EXPECT_EQ((*kept)[row].Start, fresh[row].Start) << change.Name << " " << row;
                    EXPECT_EQ((*kept)[row].Finish, fresh[row].Finish) << change.Name << " " << row;
                }
            } else if (change.Alone) {
                ADD_FAILURE() << "no periods kept after " << change.Name;
            }
            const QStringList refilled = ZoomSnapshot(m);
            m->FillMatrix();
            EXPECT_EQ(refilled, ZoomSnapshot(m))
                << "seed " << GetParam() << " step " << step << " scale " << form->Scale() << ": "
                << change.Name;
        }
    }
}

// A fill colours a bar for overlaps exactly when it overlaps another bar of
// its row, of a row above it or of a row below it (the places inside a
// room), and either row is checked (never the hall's own bars), on every
// scale.
TEST_P(ChessboardZoom, AFillColoursTheBarsThatOverlapAnother)
{
    TChessPage page({1300, 600});
    TOrderMatrixEx *m = page.Matrix();
    int red = 0, plain = 0;
    for (const TMove move : {Down, Down, Up, Up, Up, Up, Up}) {
        MakeMove(page.Page->Form(), move);
        m->FillMatrix();
        TLayers *layers = m->Layers();
        for (int i = 0; i < layers->Count(); ++i) {
            if (typeid(*layers->Items(i)) != typeid(TOrderLayer))
                continue;
            auto *bar = static_cast<TOrderLayer *>(layers->Items(i));
            const bool overlaps = m->ShowsOverlap(bar);
            EXPECT_EQ(bar->BrushColor() == OrderColorRed(), overlaps) << bar->Order().toStdString();
            ++(overlaps ? red : plain);
        }
    }
    EXPECT_GT(red, 5);
    EXPECT_GT(plain, 20);
}

// Two chessboards over the orders read one list of the orders' periods:
// after an order's change each makes its own bars again as a fresh fill
// makes them (an order added, moved, removed), whichever refills first, and
// each then steps through the scales as a fresh fill gives them.
TEST_P(ChessboardZoom, TwoChessboardsEachRemakeTheirBarsFromTheSameOrders)
{
    TChessPage first({1300, 600}), second({1100, 520});
    TOrderMatrixEx *a = first.Matrix(), *b = second.Matrix();
    ASSERT_NE(a, b);
    QRandomGenerator random(quint32(GetParam()) * 977u + 3u);
    int keys = 0;
    const auto settle = [&] {
        SettleRefill(first.Page.get());
        SettleRefill(second.Page.get());
    };
    const auto check = [&](const char *AStep) {
        for (TOrderMatrixEx *m : {a, b}) {
            const QStringList refilled = ZoomSnapshot(m);
            const int fills = m->FillLayersCount();
            m->FillMatrix();
            ASSERT_EQ(m->FillLayersCount(), fills + 1);
            EXPECT_EQ(refilled, ZoomSnapshot(m))
                << "seed " << GetParam() << " " << AStep << (m == a ? ", first" : ", second");
        }
    };
    for (int round = 0; round < 3; ++round) {
        const int refillsA = a->RefillRecordsCount(), refillsB = b->RefillRecordsCount();
        db.AddOrder({{rooms[random.bounded(int(rooms.size()))]}, ChessToday + round,
                     ChessToday + round + 3, osLiving, {}, 1000, 500,
                     QStringLiteral("Д-%1").arg(++keys)});
        settle();
        EXPECT_EQ(a->RefillRecordsCount(), refillsA + 1);
        EXPECT_EQ(b->RefillRecordsCount(), refillsB + 1);
        check("an order added");
        db.BeginTransaction(etpNormal);
        EditRecord(db.orders, orders[random.bounded(int(orders.size()))], [&] {
            const TDateTime from = ChessToday + random.bounded(-10, 10);
            db.orders->DateFrom()->SetValue(from);
            db.orders->DateTo()->SetValue(from + 1 + random.bounded(6));
        });
        db.EndTransaction();
        settle();
        check("an order moved");
        MakeMove(second.Page->Form(), round == 1 ? Up : Down);
        check("a step of the second");
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChessboardZoom, ::testing::Values(1, 2, 3, 4));

TEST(ChessboardZoomRange, AStepFillsOnlyTheDaysItAdds)
{
    ChessboardDataBase db;
    const TID room = db.AddRoom({QStringLiteral("101")});
    db.AddOrder({{room}, ChessToday + 1, ChessToday + 3});
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    TOrderMatrixSubForm *form = page.Page->Form();
    const int nodes = m->FillNodesCount(), layers = m->FillLayersCount();
    const TDateTimePeriod before = m->Period();
    const TLayer *bar = m->Layers()->Items(0);
    form->ScaleDown();
    // A wider range, the same rows and the same bar on the new axis.
    EXPECT_LT(m->Period().Start, before.Start);
    EXPECT_EQ(m->FillRangeCount(), 1);
    EXPECT_EQ(m->FillNodesCount(), nodes);
    EXPECT_EQ(m->FillLayersCount(), layers);
    ASSERT_EQ(m->Layers()->Count(), 1);
    EXPECT_EQ(m->Layers()->Items(0), bar);
    // A change of the orders since the fill: the next step fills anew.
    db.AddOrder({{room}, ChessToday + 5, ChessToday + 6});
    form->ScaleUp();
    EXPECT_EQ(m->FillRangeCount(), 1);
    EXPECT_EQ(m->FillLayersCount(), layers + 1);
    EXPECT_EQ(m->Layers()->Count(), 2);
}

// A bar whose days a zoom in takes out of the range is put aside as made and
// taken again when a zoom out brings its days back: the same bar, nothing
// filled anew, and the whole equal to a fresh fill.
TEST(ChessboardZoomRange, ABarBroughtBackIsTheOneMadeBefore)
{
    ChessboardDataBase db;
    const TID room = db.AddRoom({QStringLiteral("101")});
    const TID other = db.AddRoom({QStringLiteral("102")});
    const TID client = db.AddClient(QStringLiteral("Петров Пётр"));
    const TID service = db.AddService(QStringLiteral("Завтрак"), QStringLiteral("З"), clRed);
    db.AddOrder({{room}, ChessToday + 1, ChessToday + 3});
    // Far ahead, on two rooms, with a badge and a resource; another
    // overlapping it.
    const TID far = db.AddOrder({{room, other}, ChessToday + 70, ChessToday + 75, osReserved,
                                 {client}, 1000, 0, QStringLiteral("К-1")});
    db.AddOrder({{other}, ChessToday + 73, ChessToday + 77});
    db.AddOrderService(far, service);
    db.AddExecution(far, ChessToday + 70.5, ChessToday + 72);
    TChessPage page({1300, 600});
    TOrderMatrixEx *m = page.Matrix();
    TOrderMatrixSubForm *form = page.Page->Form();
    const auto bars = [&] {
        QList<const TLayer *> found;
        for (int i = 0; i < m->Layers()->Count(); ++i)
            if (const auto *bar = dynamic_cast<const TOrderLayer *>(m->Layers()->Items(i));
                bar && bar->Order() == far)
                found << bar;
        return found;
    };
    // Out to a range that holds the far order, then in until it is gone.
    int outs = 0;
    while (bars().isEmpty() && form->Scale() > dmsUltraThinDayPerCol && outs < 8) {
        form->ScaleDown();
        ++outs;
    }
    const QList<const TLayer *> made = bars();
    ASSERT_EQ(made.size(), 2);
    // A mark no fill sets: the bars that come back are the ones marked.
    for (const TLayer *bar : made)
        const_cast<TLayer *>(bar)->SetMouseTransparent(true);
    const int layers = m->FillLayersCount();
    int ins = 0;
    while (!bars().isEmpty() && form->Scale() < form->MaxScale()) {
        form->ScaleUp();
        ++ins;
    }
    ASSERT_TRUE(bars().isEmpty());
    for (int i = 0; i < ins; ++i)
        form->ScaleDown();
    ASSERT_EQ(bars().size(), 2);
    for (const TLayer *bar : bars()) {
        EXPECT_TRUE(bar->MouseTransparent());
        const_cast<TLayer *>(bar)->SetMouseTransparent(false);
    }
    EXPECT_EQ(m->FillLayersCount(), layers);
    const QStringList kept = ZoomSnapshot(m);
    m->FillMatrix();
    EXPECT_EQ(kept, ZoomSnapshot(m));
}

} // namespace
