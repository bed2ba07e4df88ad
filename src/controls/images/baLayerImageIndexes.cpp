/*
 * Answers the core's requests for derived images from the 16-pixel layer registry.
 * InstallLayerImageIndexes hands the core one object, whose methods pass each request to
 * LayerImages16 and give back an image index.
 */
#include "controls/images/baLayerImageIndexes.h"

#include "base/process/cuLayerImageIndexes.h"
#include "controls/images/umLayerImages.h"

namespace
{

class TLayerImages16Indexes : public TLayerImageIndexes
{
public:
    int WithOver16(int ABaseImageIndex, int AOver16, TLayerOverCorner ACorner) override
    {
        // A corner other than the top left or the centre falls to the bottom right.
        const TLayerOverPosition position = ACorner == locTopLeft  ? lopTopLeft
                                            : ACorner == locCenter ? lopCenter
                                                                   : lopBottomRight;
        return LayerImages16()
            .AddWithOver16(ABaseImageIndex, AOver16, position)
            ->ResultImageIndex();
    }
    int Grayscale(int AImageIndex) override { return LayerImages16().AddGrayscale(AImageIndex); }
    int StyleDependent(int AImageIndex) override
    {
        return LayerImages16().AddStyleDependent(AImageIndex);
    }
};

} // namespace

void InstallLayerImageIndexes()
{
    // Static, so the pointer handed over stays valid after this function returns.
    static TLayerImages16Indexes indexes;
    SetLayerImageIndexes(&indexes);
}
