/*
 * Numbers derived images and remembers which variants have been asked for. The public Add routines
 * all end in AddLayer, which returns a matching entry or takes the next index, stores the entry
 * and calls the owner's handler to draw it. Indexes come from a counter shared with other code
 * that appends to the same list, so each append there must raise it exactly once. The handler has
 * to be set before the first request, since a variant is announced a single time.
 */
#include "controls/images/umLayerImages.h"

#include "base/process/cuApplicationSession.h"
#include "controls/images/umProgramIcons.h"

TLayerImages::TLayerImages(int ABaseSize, int ABaseImageCount, int *ADynamicallyAddedImages)
    : FBaseSize(ABaseSize), FBaseImageCount(ABaseImageCount),
      FDynamicallyAddedImages(ADynamicallyAddedImages)
{
}

TLayerImages::~TLayerImages() = default;

TLayerImage *TLayerImages::AddWithOver16(int ABaseImageIndex, int AOver16,
                                         TLayerOverPosition AOverPosition, int AShiftX, int AShiftY)
{
    // The -1 marks the overlay list that is not used; AddLayer reads the overlay's size from it.
    return AddLayer(ABaseImageIndex, limOver, AOver16, -1, AOverPosition, AShiftX, AShiftY);
}

TLayerImage *TLayerImages::AddWithOver32(int ABaseImageIndex, int AOver32,
                                         TLayerOverPosition AOverPosition, int AShiftX, int AShiftY)
{
    return AddLayer(ABaseImageIndex, limOver, -1, AOver32, AOverPosition, AShiftX, AShiftY);
}

int TLayerImages::AddGrayscale(int AImageIndex)
{
    return AddLayer(AImageIndex, limGrayscale, -1, -1, lopTopLeft, 0, 0)->ResultImageIndex();
}

int TLayerImages::AddStyleDependent(int AImageIndex)
{
    // In this case nothing is registered and the counter does not move.
    if (GlobalSettings().Style < 2)
        return AImageIndex;
    return AddLayer(AImageIndex, limBlackToWhite, -1, -1, lopTopLeft, 0, 0)->ResultImageIndex();
}

TLayerImage *TLayerImages::AddLayer(int ABaseImageIndex, TLayerImageModification AModification,
                                    int AOver16, int AOver32, TLayerOverPosition AOverPosition,
                                    int AShiftX, int AShiftY)
{
    if (AModification == limOver) {
        // Only the adjusted shifts are kept: the same spot asked two ways is one entry.
        const int overSize = AOver16 >= 0 ? 16 : 32;
        // A 16-pixel overlay on a 32-pixel base moves by 8 when centred and by 16 at the bottom
        // right, so centre with shift 8 equals bottom right with shift 0.
        if (AOverPosition == lopCenter) {
            AShiftX += (FBaseSize - overSize) / 2;
            AShiftY += (FBaseSize - overSize) / 2;
        } else if (AOverPosition == lopBottomRight) {
            AShiftX += FBaseSize - overSize;
            AShiftY += FBaseSize - overSize;
        }
    }
    // The position itself is not compared, as the shifts already contain it.
    for (const auto &item : FItems)
        if (item->FBaseImageIndex == ABaseImageIndex && item->FModification == AModification &&
            item->FOver16 == AOver16 && item->FOver32 == AOver32 && item->FShiftX == AShiftX &&
            item->FShiftY == AShiftY)
            return item.get();

    ++*FDynamicallyAddedImages;
    auto item = std::make_unique<TLayerImage>();
    item->FModification = AModification;
    item->FBaseImageIndex = ABaseImageIndex;
    item->FOver16 = AOver16;
    item->FOver32 = AOver32;
    item->FShiftX = AShiftX;
    item->FShiftY = AShiftY;
    // The counter was raised above, hence the - 1: with 23 base images and a first addition the
    // index is 23 + 1 - 1 = 23.
    item->FResultImageIndex = FBaseImageCount + *FDynamicallyAddedImages - 1;
    // The entry stays at its heap address when the vector grows, so pointers handed out earlier
    // remain valid as long as the registry.
    TLayerImage *result = item.get();
    FItems.push_back(std::move(item));
    // The entry is stored by now, so a handler that asks for the same variant finds it and does
    // not register it again.
    if (FOnAdded)
        FOnAdded(this, result);
    return result;
}

// Plain constants initialise these, so they are ready before any registry is built.
int DynamicallyAddedImages16 = 0;
int DynamicallyAddedImages32 = 0;
int DynamicallyAddedImages40 = 0;

TLayerImages &LayerImages16()
{
    static TLayerImages images(16, ProgramIconCount(is16), &DynamicallyAddedImages16);
    return images;
}

TLayerImages &LayerImages32()
{
    static TLayerImages images(32, ProgramIconCount(is32), &DynamicallyAddedImages32);
    return images;
}

TLayerImages &LayerImages40()
{
    static TLayerImages images(40, ProgramIconCount(is40), &DynamicallyAddedImages40);
    return images;
}

TLayerImages &LayerImagesOf(TImageSize ASize)
{
    // The default branch takes is40, so every path returns a registry.
    switch (ASize) {
    case is16:
        return LayerImages16();
    case is32:
        return LayerImages32();
    default:
        return LayerImages40();
    }
}
