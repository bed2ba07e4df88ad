/*
 * Checks the layer image index functions in both states of a global registry: unset, where the
 * base index comes back unchanged, and installed, where a different, composed index comes back and
 * repeats.
 */
#include "base/process/cuLayerImageIndexes.h"
#include "controls/images/baLayerImageIndexes.h"

#include <gtest/gtest.h>

TEST(LayerImageIndexesTest, WithoutTheWidgetLayerTheBaseImageStands)
{
    SetLayerImageIndexes(nullptr);
    EXPECT_EQ(ImageIndexWithOver16(170, 172, locTopLeft), 170);
    EXPECT_EQ(GrayscaleImageIndex(84), 84);
    EXPECT_EQ(StyleDependentImageIndex(169), 169);
}

TEST(LayerImageIndexesTest, TheRegistryComposesOnceAndAnswersTheSameIndex)
{
    InstallLayerImageIndexes();
    const int composed = ImageIndexWithOver16(170, 172, locTopLeft);
    EXPECT_NE(composed, 170);
    EXPECT_EQ(ImageIndexWithOver16(170, 172, locTopLeft), composed);
    const int grey = GrayscaleImageIndex(84);
    EXPECT_NE(grey, 84);
    EXPECT_EQ(GrayscaleImageIndex(84), grey);
    // The registry is global, so it is unset again for later tests.
    SetLayerImageIndexes(nullptr);
}
