#include "controls/images/baImageList.h"
#include "controls/images/umProgramIcons.h"

#include <QPainter>
#include <QSet>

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
