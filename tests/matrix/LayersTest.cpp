// Layers: hit tests, z-order, selection notices, repaint areas and the row
// index that keeps painting to the layers of a rectangle.
#include "MatrixTestUtil.h"
#include "matrix/unLayers.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// A list that counts its notices.
class TRecordingLayers : public TLayers
{
public:
    void DoAreaChanged(const QRect &ARect) override { Areas.push_back(ARect); }
    void DoSelectionChanged() override
    {
        TLayers::DoSelectionChanged();
        ++SelectionNotices;
    }
    std::vector<QRect> Areas;
    int SelectionNotices = 0;
};

// A layer that counts how often it paints.
class TCountingLayer : public TLayer
{
public:
    explicit TCountingLayer(const QRect &ABounds, const void *AKey = nullptr)
    {
        SetBoundsRect(ABounds);
        SetIndexKey(AKey);
    }
    void DoPaint(TCanvasOver32 &) override { ++Paints; }
    QString Hint() const override { return HintText; }
    int Paints = 0;
    QString HintText;
};

TCountingLayer *AddLayer(TLayers &AList, const QRect &ABounds, const void *AKey = nullptr)
{
    auto *layer = new TCountingLayer(ABounds, AKey);
    layer->SetLayers(&AList);
    return layer;
}

TEST(Layers, RightAndBottomEdgesAndEmptyBoundsDoNotHit)
{
    TLayers list;
    TLayer *layer = AddLayer(list, QRect(10, 10, 20, 10));
    TLayer *empty = AddLayer(list, QRect(50, 50, 0, 10));
    const struct {
        int X, Y;
        bool Hit;
    } cases[] = {{10, 10, true}, {29, 19, true}, {30, 15, false}, {15, 20, false}, {9, 15, false}};
    for (const auto &c : cases)
        EXPECT_EQ(layer->HitTest(c.X, c.Y), c.Hit) << c.X << "," << c.Y;
    EXPECT_FALSE(empty->HitTest(50, 55));
    EXPECT_EQ(list.HitTest(50, 55, true), nullptr);
}

TEST(Layers, HitTestsStartedBelowTheTopCycleThroughOverlaps)
{
    TLayers list;
    TLayer *lower = AddLayer(list, QRect(0, 0, 50, 20));
    TLayer *upper = AddLayer(list, QRect(10, 0, 50, 20));
    EXPECT_EQ(list.HitTest(20, 5, true), upper);
    EXPECT_EQ(list.HitTest(20, 5, true, upper->LayerIndex() - 1), lower);
    EXPECT_EQ(list.HitTest(20, 5, true, lower->LayerIndex() - 1), upper); // -1: the top
    EXPECT_EQ(lower->LayerIndex(), 0);
    EXPECT_EQ(upper->LayerIndex(), 1);
}

TEST(Layers, MouseTransparentAndHiddenLayers)
{
    TRecordingLayers list;
    TLayer *layer = AddLayer(list, QRect(0, 0, 10, 10));
    layer->SetMouseTransparent(true);
    EXPECT_EQ(list.HitTest(5, 5, false), layer);
    EXPECT_EQ(list.HitTest(5, 5, true), nullptr);

    list.Areas.clear();
    layer->SetVisible(false);
    ASSERT_EQ(list.Areas.size(), 1u); // the area it covered is repainted
    EXPECT_EQ(list.Areas[0], QRect(0, 0, 10, 10));
    EXPECT_EQ(list.HitTest(5, 5, false), nullptr);
    auto *counting = static_cast<TCountingLayer *>(layer);
    PaintOnCanvas(QRect(0, 0, 20, 20), [&](TCanvasOver32 &C) { list.Paint(C); });
    EXPECT_EQ(counting->Paints, 0);
}

TEST(Layers, TenSelectionsInABracketGiveOneNoticeAndOneArea)
{
    TRecordingLayers list;
    std::vector<TLayer *> layers;
    for (int i = 0; i < 10; ++i)
        layers.push_back(AddLayer(list, QRect(i * 10, 0, 10, 10)));
    list.Areas.clear();
    list.SelectionNotices = 0;
    list.BeginUpdate();
    for (TLayer *layer : layers) {
        layer->SetSelected(true);
        layer->Invalidate(false);
    }
    EXPECT_EQ(list.SelectionNotices, 0);
    EXPECT_TRUE(list.Areas.empty());
    list.EndUpdate();
    EXPECT_EQ(list.SelectionNotices, 1);
    ASSERT_EQ(list.Areas.size(), 1u);
    EXPECT_EQ(list.Areas[0], QRect(0, 0, 100, 10));
    EXPECT_TRUE(layers[3]->NeedPaintSelected());
}

// Layers moved many times within an update (a range fill moves every bar)
// repaint once the bounding area of every place they were and went to, also
// when most moves stay within what is already to be repainted.
TEST(Layers, MovesInABracketRepaintTheBoundsOfAllOldAndNewPlaces)
{
    for (quint32 seed = 1; seed <= 5; ++seed) {
        QRandomGenerator random(seed * 40503u);
        TRecordingLayers list;
        std::vector<TLayer *> layers;
        const auto randomRect = [&] {
            // Now and then an empty one (no area of its own).
            return QRect(random.bounded(0, 600), random.bounded(0, 300),
                         random.bounded(8) == 0 ? 0 : random.bounded(1, 40), 10);
        };
        for (int i = 0; i < 80; ++i)
            layers.push_back(AddLayer(list, randomRect()));
        list.Areas.clear();
        QRect expected;
        const auto cover = [&](const QRect &ARect) {
            if (!ARect.isEmpty())
                expected = expected.isNull() ? ARect : (expected | ARect);
        };
        list.BeginUpdate();
        for (int move = 0; move < 400; ++move) {
            TLayer *layer = layers[size_t(random.bounded(int(layers.size())))];
            cover(layer->BoundsRect());
            const QRect r = randomRect();
            layer->SetBoundsRect(random.bounded(3) == 0 ? r : r.intersected(QRect(100, 50, 300, 150)));
            cover(layer->BoundsRect());
        }
        EXPECT_TRUE(list.Areas.empty());
        list.EndUpdate();
        ASSERT_EQ(list.Areas.size(), 1u) << seed;
        EXPECT_EQ(list.Areas[0], expected) << seed;
    }
}

TEST(Layers, SelectedIsTheFirstStillSelectedAndFreeingLeavesTheSelection)
{
    TLayers list;
    TLayer *a = AddLayer(list, QRect(0, 0, 10, 10));
    TLayer *b = AddLayer(list, QRect(0, 0, 10, 10));
    TLayer *c = AddLayer(list, QRect(0, 0, 10, 10));
    c->SetSelected(true);
    a->SetSelected(true);
    b->SetSelected(true);
    EXPECT_EQ(list.Selected(), c);
    c->SetSelected(false);
    EXPECT_EQ(list.Selected(), a);
    delete a;
    EXPECT_EQ(list.Selected(), b);
    EXPECT_EQ(list.Count(), 2);
    list.Unselect();
    EXPECT_EQ(list.Selected(), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(Layers, MovingALayerRepaintsTheOldAndTheNewArea)
{
    TRecordingLayers list;
    TLayer *layer = AddLayer(list, QRect(0, 0, 10, 10));
    list.Areas.clear();
    layer->SetBoundsRect(QRect(30, 0, 10, 10));
    ASSERT_EQ(list.Areas.size(), 1u);
    EXPECT_EQ(list.Areas[0], QRect(0, 0, 40, 10));
}

TEST(Layers, TheRowIndexPaintsAndHitsOnlyTheLayersConcerned)
{
    // Rows of 10 pixels keyed by their number; layers 20 wide along them.
    TLayers list;
    static const int rows[100] = {};
    list.RowKeysInRect = [](const QRect &ARect, std::vector<const void *> &AKeys) {
        for (int row = std::max(ARect.top() / 10 - 1, 0);
             row <= std::min((ARect.bottom()) / 10 + 1, 99); ++row)
            AKeys.push_back(&rows[row]);
    };
    std::vector<TCountingLayer *> layers;
    for (int row = 0; row < 100; ++row)
        for (int i = 0; i < 50; ++i)
            layers.push_back(AddLayer(list, QRect(i * 20, row * 10, 20, 9), &rows[row]));
    // A layer without a key is looked at always.
    TCountingLayer *free = AddLayer(list, QRect(0, 0, 1000, 1000));
    PaintOnCanvas(QRect(100, 200, 40, 10), [&](TCanvasOver32 &C) { list.Paint(C); });
    int painted = 0;
    for (TCountingLayer *layer : layers)
        painted += layer->Paints;
    EXPECT_EQ(painted, 2); // the two layers of row 20 crossing x 100 ... 139
    EXPECT_EQ(layers[20 * 50 + 5]->Paints, 1);
    EXPECT_EQ(layers[20 * 50 + 6]->Paints, 1);
    EXPECT_EQ(free->Paints, 1);
    EXPECT_EQ(list.HitTest(105, 205, true), free); // the free layer lies on top
    free->SetVisible(false);
    EXPECT_EQ(list.HitTest(105, 205, true), layers[20 * 50 + 5]);
    // A moved layer is found at its new place.
    layers[0]->SetBoundsRect(QRect(1100, 0, 20, 9));
    EXPECT_EQ(list.HitTest(1105, 5, true), layers[0]);
    EXPECT_EQ(list.HitTest(5, 5, true), nullptr);
}

// The row index after layers come, go and move (along a new axis, as a zoom
// moves them, or anywhere) finds exactly the layers of a key whose extents
// reach the asked columns, as a look at every layer finds them.
TEST(Layers, TheRowIndexFindsWhatALookAtEveryLayerFinds)
{
    static const int keys[6] = {};
    for (quint32 seed = 1; seed <= 6; ++seed) {
        QRandomGenerator random(seed * 2654435761u);
        TLayers list;
        std::vector<TCountingLayer *> layers;
        std::map<const TLayer *, const void *> keyOf;
        const auto add = [&] {
            const void *key = &keys[random.bounded(6)];
            layers.push_back(AddLayer(list, QRect(random.bounded(-50, 900), 0,
                                                  random.bounded(0, 120), 9),
                                      key));
            keyOf[layers.back()] = key;
        };
        const auto randomRect = [&] {
            return QRect(random.bounded(-50, 900), 0, random.bounded(0, 120), 9);
        };
        const auto check = [&](int AStep) {
            for (int query = 0; query < 40; ++query) {
                const void *key = &keys[random.bounded(6)];
                const int left = random.bounded(-80, 1000);
                const int right = left + random.bounded(0, 200);
                std::vector<TLayer *> found;
                list.LayersOfKey(key, left, right, found);
                std::set<TLayer *> expected;
                for (TCountingLayer *layer : layers) {
                    int l = 0, r = 0;
                    layer->GetIndexExtent(l, r);
                    if (keyOf[layer] == key && l < right && r > left)
                        expected.insert(layer);
                }
                EXPECT_EQ(std::set<TLayer *>(found.begin(), found.end()), expected)
                    << "seed " << seed << " step " << AStep;
                EXPECT_EQ(found.size(), expected.size()) << "seed " << seed;
            }
        };
        for (int i = 0; i < 300; ++i)
            add();
        check(0);
        for (int step = 1; step <= 12; ++step) {
            switch (step % 4) {
            case 0: { // a zoom: every layer along a new, order-keeping axis
                const int num = random.bounded(1, 4), den = random.bounded(1, 4);
                const int shift = random.bounded(-100, 100);
                for (TCountingLayer *layer : layers) {
                    const QRect r = layer->BoundsRect();
                    const int l = r.left() * num / den + shift;
                    const int w = std::max((r.left() + r.width()) * num / den + shift - l, 0);
                    layer->SetBoundsRect(QRect(l, r.top(), w, r.height()));
                }
                break;
            }
            case 1: // new layers, after the old ones
                for (int i = 0; i < 60; ++i)
                    add();
                break;
            case 2: { // some go
                std::set<const TLayer *> going;
                for (TCountingLayer *layer : layers)
                    if (random.bounded(5) == 0)
                        going.insert(layer);
                list.DeleteWhere([&](const TLayer *ALayer) { return going.count(ALayer) > 0; });
                layers.erase(std::remove_if(layers.begin(), layers.end(),
                                            [&](TCountingLayer *L) { return going.count(L) > 0; }),
                             layers.end());
                break;
            }
            case 3: // some move anywhere
                for (TCountingLayer *layer : layers)
                    if (random.bounded(4) == 0)
                        layer->SetBoundsRect(randomRect());
                break;
            }
            check(step);
        }
    }
}

} // namespace

namespace {

// A layer whose selection notice fails (a handler's error, shown and
// survived by the program).
class TFailingSelectLayer : public TCountingLayer
{
public:
    using TCountingLayer::TCountingLayer;
    void SelectionChanged() override
    {
        TCountingLayer::SelectionChanged();
        throw std::runtime_error("Ошибка обработчика");
    }
};

// An error while every layer is selected does not leave the list in its
// bracket: the chessboard repaints what changes after it and tells of its
// selection again.
TEST(Layers, AnErrorWhileSelectingAllLeavesTheListRepainting)
{
    TRecordingLayers list;
    AddLayer(list, QRect(0, 0, 10, 10));
    auto *failing = new TFailingSelectLayer(QRect(10, 0, 10, 10));
    failing->SetLayers(&list);
    TCountingLayer *after = AddLayer(list, QRect(20, 0, 10, 10));
    list.Areas.clear();
    EXPECT_THROW(list.SelectAll(true), std::runtime_error);
    EXPECT_FALSE(list.Updating());
    list.Areas.clear();
    list.SelectionNotices = 0;
    after->SetBoundsRect(QRect(40, 0, 10, 10));
    EXPECT_FALSE(list.Areas.empty()) << "a move repaints";
    after->SetSelected(!after->Selected());
    EXPECT_EQ(list.SelectionNotices, 1);
}

} // namespace
