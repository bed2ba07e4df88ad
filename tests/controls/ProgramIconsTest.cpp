#include "controls/images/baImageList.h"
#include "controls/images/umProgramIcons.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

namespace {

// How many pixels of the image are not fully transparent.
int VisiblePixels(const QImage &AImage)
{
    const QImage image = AImage.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

TEST(ProgramIcons, TheTableHoldsEveryIndexOnceInOrder)
{
    const auto table = ProgramIconTable();
    ASSERT_EQ(int(table.size()),
              ProgramIconCount(pis16) + ProgramIconCount(pis32) + ProgramIconCount(pis40));
    size_t row = 0;
    for (TProgramIconSet set : {pis16, pis32, pis40})
        for (int i = 0; i < ProgramIconCount(set); ++i, ++row) {
            EXPECT_EQ(table[row].Set, set);
            EXPECT_EQ(table[row].Index, i);
        }
}

TEST(ProgramIcons, EveryIndexRendersNonEmptyAtScaleOneAndTwo)
{
    for (TProgramIconSet set : {pis16, pis32, pis40, pis40New})
        for (qreal ratio : {1.0, 2.0})
            for (int i = 0; i < ProgramIconCount(set); ++i) {
                const QImage icon = ProgramIcon(set, i, ratio);
                const int side = qRound(ProgramIconSize(set) * ratio);
                ASSERT_EQ(icon.size(), QSize(side, side)) << set << " " << i;
                EXPECT_EQ(icon.devicePixelRatio(), ratio);
                // A drawing, not a dot: at least a twenty-fifth of the square.
                EXPECT_GT(VisiblePixels(icon), side * side / 25)
                    << "set " << set << " index " << i << " ratio " << ratio << " "
                    << ProgramIconFile(set, i).toStdString();
            }
    EXPECT_TRUE(ProgramIcon(pis16, 217).isNull());
    EXPECT_TRUE(ProgramIcon(pis40New, -1).isNull());
}

TEST(ProgramIcons, OnlyTheCommandsOfAddingDrawAPlus)
{
    // A record's picture that looks like "add" reads as a command in every
    // list of records: only the images meaning "add" (or "expand", "larger")
    // may share image 0's drawing.
    const QImage add = ProgramIcon(pis16, 0);
    for (const auto &row : ProgramIconTable()) {
        if (row.Set != pis16 || row.Index == 0)
            continue;
        const QString meaning = QString::fromUtf8(row.Meaning);
        if (meaning == QLatin1String("collapsed"))
            continue;
        EXPECT_NE(ProgramIcon(pis16, row.Index), add) << row.Index << " " << row.Meaning;
    }
}

TEST(ProgramIcons, ScaledListsKeepSharpImagesAndDrawAtLogicalSize)
{
    TImageList list;
    list.SetPixelRatio(2);
    LoadProgramIcons(list, is16);
    ASSERT_EQ(list.Count(), 217);
    EXPECT_EQ(list.Width(), 16);
    const QImage image = list.Image(0);
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    // Drawn on a plain 1x canvas it covers 16 x 16 pixels, not 32 x 32.
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        list.Draw(painter, 0, 0, 0);
    }
    EXPECT_GT(VisiblePixels(canvas.copy(0, 0, 16, 16)), 0);
    EXPECT_EQ(VisiblePixels(canvas.copy(16, 0, 24, 40)), 0);
    EXPECT_EQ(VisiblePixels(canvas.copy(0, 16, 40, 24)), 0);
}

TEST(ProgramIcons, SecondLargeDrawingDiffersWhereTheThemeHasTwo)
{
    // The alternative large set is a drawing of its own for most icons.
    int differing = 0;
    for (int i = 0; i < ProgramIconCount(pis40); ++i)
        differing += ProgramIcon(pis40, i) != ProgramIcon(pis40New, i);
    EXPECT_GT(differing, 0);
}

TEST(ProgramIcons, IconsDrawnOnDemandEqualTheOnesDrawnAtOnce)
{
    // Every index of every set at scale 1 and 2, asked for in a shuffled
    // order, equals the icon drawn and added at once, pixel for pixel; the
    // list's count and size are those of the eager list, and asking for one
    // icon draws that one only.
    std::mt19937 random(110);
    for (TProgramIconSet set : {pis16, pis32, pis40, pis40New})
        for (qreal ratio : {1.0, 2.0}) {
            TImageList eager, lazy;
            eager.SetPixelRatio(ratio);
            eager.SetSize(ProgramIconSize(set), ProgramIconSize(set));
            for (int i = 0; i < ProgramIconCount(set); ++i)
                eager.Add(ProgramIcon(set, i, ratio));
            lazy.SetPixelRatio(ratio);
            LoadProgramIcons(lazy, set);
            ASSERT_EQ(lazy.Count(), eager.Count());
            EXPECT_EQ(lazy.Width(), eager.Width());
            EXPECT_EQ(lazy.Height(), eager.Height());
            std::vector<int> order(size_t(lazy.Count()));
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), random);
            int made = 0;
            for (int i : order) {
                EXPECT_FALSE(lazy.IsMade(i));
                const QImage image = lazy.Image(i);
                EXPECT_TRUE(lazy.IsMade(i));
                ++made;
                EXPECT_EQ(image, eager.Image(i))
                    << "set " << set << " index " << i << " ratio " << ratio;
                EXPECT_EQ(image.devicePixelRatio(), ratio);
                EXPECT_EQ(image.format(), eager.Image(i).format());
                int madeNow = 0;
                for (int k = 0; k < lazy.Count(); ++k)
                    madeNow += lazy.IsMade(k);
                ASSERT_EQ(madeNow, made);
            }
        }
}

TEST(ProgramIcons, DrawingAnIconNotYetMadeDrawsTheSamePixels)
{
    // Draw (plain, in the focus style and greyed) of an icon not yet made
    // paints what drawing the eagerly added icon paints.
    for (qreal ratio : {1.0, 2.0})
        for (int index : {0, 35, 100, 216}) {
            for (int style = 0; style < 3; ++style) {
                TImageList eager, lazy;
                eager.SetPixelRatio(ratio);
                eager.Add(ProgramIcon(pis16, index, ratio));
                lazy.SetPixelRatio(ratio);
                LoadProgramIcons(lazy, pis16);
                auto paint = [&](const TImageList &AList, int AIndex) {
                    QImage canvas(qRound(20 * ratio), qRound(20 * ratio),
                                  QImage::Format_ARGB32_Premultiplied);
                    canvas.setDevicePixelRatio(ratio);
                    canvas.fill(Qt::white);
                    QPainter painter(&canvas);
                    AList.Draw(painter, 2, 2, AIndex, style == 1, style != 2);
                    painter.end();
                    return canvas;
                };
                EXPECT_EQ(paint(lazy, index), paint(eager, 0)) << index << " " << style;
            }
        }
}

TEST(ImageList, ImagesMadeOnDemandKeepTheirPlacesThroughAddsDeletesAndReplaces)
{
    // A plain colour per index tells the images apart.
    auto colour = [](int AIndex) { return QColor::fromHsv((AIndex * 37) % 360, 200, 200); };
    auto plain = [&](int AIndex, qreal ARatio) {
        QImage image(qRound(4 * ARatio), qRound(4 * ARatio), QImage::Format_ARGB32_Premultiplied);
        image.fill(colour(AIndex));
        return image;
    };
    int calls = 0;
    TImageList list(4, 4);
    list.SetPixelRatio(2);
    int changes = 0;
    QObject::connect(&list, &TImageList::Changed, [&] { ++changes; });
    EXPECT_EQ(list.Add(plain(100, 2)), 0);
    EXPECT_EQ(list.AddMadeOnDemand(5,
                                   [&](int AIndex, qreal ARatio) {
                                       ++calls;
                                       return plain(AIndex, ARatio);
                                   }),
              1);
    EXPECT_EQ(list.AddMadeOnDemand(0, [&](int, qreal) { return QImage(); }), 6);
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(calls, 0);
    // Entries 1..5 hold images 0..4 of the group; 3 goes, 4 is replaced.
    list.Delete(3);
    list.Replace(3, plain(200, 2));
    ASSERT_EQ(list.Count(), 5);
    const int expected[] = {100, 0, 1, 200, 4};
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < list.Count(); ++i) {
            const QImage image = list.Image(i);
            EXPECT_EQ(image.size(), QSize(8, 8));
            EXPECT_EQ(image.devicePixelRatio(), 2.0);
            EXPECT_EQ(image.pixel(3, 3), colour(expected[i]).rgb()) << i;
        }
    // Each image of the group drawn once, deleted and replaced ones never.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(list.Image(5).isNull());
    EXPECT_FALSE(list.IsMade(5));
    // A new pixel ratio drops the images, made or not.
    list.SetPixelRatio(1);
    EXPECT_EQ(list.Count(), 0);
}
