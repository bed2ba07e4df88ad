#pragma once
// Layered image lists: the registries of the icons derived from the images of
// the program's three image lists (an icon with an overlay mark, a grey icon,
// an icon recoloured black-to-white for the blue and dark interface styles).
// Asked for a variant, a registry answers where that variant lives in its image
// list, registering it the first time and asking its owner to draw it there.
// Registries only count and remember: the drawing is the owner's.
#include <functional>
#include <memory>
#include <vector>

// The three list sizes.
enum TImageSize { is16, is32, is40 };

enum TLayerImageModification {
    limOver = 0,         // the base image with an overlay laid over it
    limBlackToWhite = 1, // colours inverted for dark styles
    limGrayscale = 2,    // grey
};

enum TLayerOverPosition { lopTopLeft, lopCenter, lopBottomRight };

// One derived image.
class TLayerImage
{
public:
    TLayerImageModification Modification() const { return FModification; }
    int BaseImageIndex() const { return FBaseImageIndex; }
    // Overlay index in the 16-pixel list, -1 for none.
    int Over16() const { return FOver16; }
    // Overlay index in the 32-pixel list, -1 for none.
    int Over32() const { return FOver32; }
    // Where the overlay's top-left corner goes, in base-image pixels (already
    // adjusted for the position asked).
    int ShiftX() const { return FShiftX; }
    int ShiftY() const { return FShiftY; }
    // The derived image's index in the image list.
    int ResultImageIndex() const { return FResultImageIndex; }

private:
    friend class TLayerImages;
    TLayerImageModification FModification = limOver;
    int FBaseImageIndex = -1;
    int FOver16 = -1;
    int FOver32 = -1;
    int FShiftX = -1;
    int FShiftY = -1;
    int FResultImageIndex = -1;
};

class TLayerImages
{
public:
    // Must append exactly one image, the one ALayerImage describes, to the image
    // list, so that it lands at ALayerImage->ResultImageIndex().
    using TLayerImagesAddedEvent = std::function<void(TLayerImages *, TLayerImage *)>;

    // ABaseSize: the pixel size of the list's images; ABaseImageCount: how many
    // images the list holds before any appended one; ADynamicallyAddedImages: the
    // counter of images appended to the list, shared with the list's owner, who
    // counts there what it appends for other reasons.
    TLayerImages(int ABaseSize, int ABaseImageCount, int *ADynamicallyAddedImages);
    ~TLayerImages();
    TLayerImages(const TLayerImages &) = delete;
    TLayerImages &operator=(const TLayerImages &) = delete;

    int BaseSize() const { return FBaseSize; }
    int BaseImageCount() const { return FBaseImageCount; }
    int DynamicallyAddedImages() const { return *FDynamicallyAddedImages; }

    // The registered variants in the order of registration.
    int Count() const { return int(FItems.size()); }
    TLayerImage *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }

    const TLayerImagesAddedEvent &OnAdded() const { return FOnAdded; }
    void SetOnAdded(TLayerImagesAddedEvent AValue) { FOnAdded = std::move(AValue); }

    // Image ABaseImageIndex with image AOver16 of the 16-pixel list laid over it.
    TLayerImage *AddWithOver16(int ABaseImageIndex, int AOver16, TLayerOverPosition AOverPosition,
                               int AShiftX = 0, int AShiftY = 0);
    // The same with an overlay from the 32-pixel list.
    TLayerImage *AddWithOver32(int ABaseImageIndex, int AOver32, TLayerOverPosition AOverPosition,
                               int AShiftX = 0, int AShiftY = 0);
    // The index of the grey variant.
    int AddGrayscale(int AImageIndex);
    // With the interface style blue or dark (setting 2 or more) the index of the
    // black-to-white variant; otherwise AImageIndex itself.
    int AddStyleDependent(int AImageIndex);

    // The one registration routine: answers the registered entry with the same
    // values, or registers a new one at the next free index of the list.
    TLayerImage *AddLayer(int ABaseImageIndex, TLayerImageModification AModification, int AOver16,
                          int AOver32, TLayerOverPosition AOverPosition, int AShiftX, int AShiftY);

private:
    int FBaseSize;
    int FBaseImageCount;
    int *FDynamicallyAddedImages;
    TLayerImagesAddedEvent FOnAdded;
    std::vector<std::unique_ptr<TLayerImage>> FItems;
};

// The counters of images appended at run time to the program's 16-, 32- and
// 40-pixel image lists (shared by the registries below and the lists' owner).
extern int DynamicallyAddedImages16;
extern int DynamicallyAddedImages32;
extern int DynamicallyAddedImages40;

// The registries of the program's three image lists; their base counts are the
// numbers of the lists' built-in icons (ProgramIconCount in umProgramIcons.h).
TLayerImages &LayerImages16();
TLayerImages &LayerImages32();
TLayerImages &LayerImages40();
TLayerImages &LayerImagesOf(TImageSize ASize);
