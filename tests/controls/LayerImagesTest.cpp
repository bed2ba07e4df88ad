/*
 * Checks how layer image lists number derived images. A grey, recoloured or overlaid image is
 * registered on its first request and numbered after the base images by means of a counter the
 * owner shares; the same request later answers the existing entry. Overlay positions become pixel
 * shifts, and those shifts tell entries apart. The last test ties the base counts, on which the
 * derived numbers rest, to the icons actually loaded.
 */
#include "base/process/cuApplicationSession.h"
#include "controls/images/baImageList.h"
#include "controls/images/umLayerImages.h"
#include "controls/images/umProgramIcons.h"

#include <gtest/gtest.h>

#include <QImage>

namespace
{

// The style setting for the duration of a test.
struct StyleSetting {
    // Old is read before the body overwrites the global style, so the destructor can restore it
    // even when an assertion leaves the test early.
    explicit StyleSetting(int AStyle) : Old(GlobalSettings().Style)
    {
        GlobalSettings().Style = AStyle;
    }
    ~StyleSetting() { GlobalSettings().Style = Old; }
    int Old;
};

} // namespace

TEST(LayerImages, FirstDerivedImagesFollowTheBaseCountAndTheSharedCounter)
{
    int counter = 0;
    TLayerImages images(16, 217, &counter);
    std::vector<int> drawn;
    images.SetOnAdded(
        [&](TLayerImages *, TLayerImage *AItem) { drawn.push_back(AItem->ResultImageIndex()); });

    EXPECT_EQ(images.AddGrayscale(5), 217);
    EXPECT_EQ(images.AddGrayscale(5), 217); // already registered: nothing drawn or counted
    EXPECT_EQ(counter, 1);

    ++counter; // the owner appended a folder icon of its own
    TLayerImage *over = images.AddWithOver16(24, 177, lopTopLeft);
    // Base count plus counter: 217 + 0 for the grey image, then 217 + 2 here, because the owner's
    // own icon took 218.
    EXPECT_EQ(over->ResultImageIndex(), 219);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(drawn, (std::vector<int>{217, 219}));
    ASSERT_EQ(images.Count(), 2);
    EXPECT_EQ(images.Items(1), over);
}

TEST(LayerImages, OverlayPositionsBecomeShifts)
{
    struct Case {
        int BaseSize;
        int Over16, Over32;
        TLayerOverPosition Position;
        int ShiftX, ShiftY;
        int WantX, WantY;
    };
    // The shift is the room left by the overlay, halved for the centre, plus the given offset. 16
    // on 40 gives 24 / 2 = 12 or 24; 32 on 16 gives -16 / 2 = -8, or -16 + 1 = -15 at the bottom
    // right.
    const Case cases[] = {
        {40, 3, -1, lopCenter, 0, 0, 12, 12},        {40, 3, -1, lopBottomRight, 0, 0, 24, 24},
        {40, 3, -1, lopBottomRight, -2, 1, 22, 25},  {16, 3, -1, lopCenter, 1, 2, 1, 2},
        {16, 3, -1, lopBottomRight, 0, 0, 0, 0},     {16, -1, 0, lopCenter, 0, 0, -8, -8},
        {16, -1, 0, lopBottomRight, 1, 1, -15, -15}, {40, -1, 1, lopCenter, 0, 1, 4, 5},
    };
    for (const Case &c : cases) {
        int counter = 0;
        TLayerImages images(c.BaseSize, 10, &counter);
        // -1 marks the overlay that is not used; 0 is a valid index, so the test is >= 0.
        TLayerImage *item = c.Over16 >= 0
                                ? images.AddWithOver16(7, c.Over16, c.Position, c.ShiftX, c.ShiftY)
                                : images.AddWithOver32(7, c.Over32, c.Position, c.ShiftX, c.ShiftY);
        EXPECT_EQ(item->ShiftX(), c.WantX) << c.BaseSize << " " << c.Position;
        EXPECT_EQ(item->ShiftY(), c.WantY) << c.BaseSize << " " << c.Position;
        EXPECT_EQ(item->Modification(), limOver);
        EXPECT_EQ(item->Over16(), c.Over16);
        EXPECT_EQ(item->Over32(), c.Over32);
    }
}

TEST(LayerImages, SameSpotAskedTwoWaysIsOneEntry)
{
    int counter = 0;
    TLayerImages images(40, 101, &counter);
    // Top left plus 12 is the centre of a 40-pixel image, (40 - 16) / 2, so both requests end at
    // the same shift.
    TLayerImage *a = images.AddWithOver16(3, 172, lopTopLeft, 12, 12);
    TLayerImage *b = images.AddWithOver16(3, 172, lopCenter, 0, 0);
    EXPECT_EQ(a, b);
    // Any other value makes another entry.
    EXPECT_NE(images.AddWithOver16(4, 172, lopCenter)->ResultImageIndex(), a->ResultImageIndex());
    EXPECT_NE(images.AddWithOver16(3, 171, lopCenter), a);
    EXPECT_NE(images.AddWithOver32(3, 0, lopTopLeft, 12, 12), a);
    EXPECT_NE(images.AddGrayscale(3), a->ResultImageIndex());
    EXPECT_EQ(counter, 5);
}

TEST(LayerImages, StyleDependentImagesOnlyForBlueAndDarkStyles)
{
    int counter = 0;
    TLayerImages images(16, 217, &counter);
    for (int style : {0, 1}) {
        StyleSetting s(style);
        EXPECT_EQ(images.AddStyleDependent(159), 159);
    }
    EXPECT_EQ(images.Count(), 0);
    // Style 3 finds the entry made under style 2, hence the same index and a count of one.
    for (int style : {2, 3}) {
        StyleSetting s(style);
        EXPECT_EQ(images.AddStyleDependent(159), 217);
    }
    ASSERT_EQ(images.Count(), 1);
    EXPECT_EQ(images.Items(0)->Modification(), limBlackToWhite);
    EXPECT_EQ(images.Items(0)->BaseImageIndex(), 159);
    EXPECT_EQ(images.AddGrayscale(159), 218); // grey is another variant
}

TEST(LayerImages, BaseCountsMatchTheBuiltInIcons)
{
    struct Case {
        TImageSize Size;
        TLayerImages &Images;
        int Pixels, Count;
    };
    const Case cases[] = {
        {is16, LayerImages16(), 16, 217},
        {is32, LayerImages32(), 32, 23},
        {is40, LayerImages40(), 40, 101},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(&LayerImagesOf(c.Size), &c.Images);
        EXPECT_EQ(c.Images.BaseSize(), c.Pixels);
        EXPECT_EQ(c.Images.BaseImageCount(), c.Count);
        TImageList list;
        LoadProgramIcons(list, c.Size);
        ASSERT_EQ(list.Count(), c.Count);
        EXPECT_EQ(list.Width(), c.Pixels);
        for (int i = 0; i < c.Count; ++i) {
            const QImage icon = ProgramIcon(c.Size, i);
            ASSERT_FALSE(icon.isNull()) << c.Pixels << " " << i;
            EXPECT_EQ(icon.size(), QSize(c.Pixels, c.Pixels));
        }
        // An index equal to the count is one past the last icon and answers a null image.
        EXPECT_TRUE(ProgramIcon(c.Size, c.Count).isNull());
    }
}
