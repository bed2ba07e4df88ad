/*
 * Forwards each request to the composer installed at that moment; the pointer is neither owned nor
 * guarded, so a composer must be taken out with nullptr before it is destroyed.
 */
#include "base/process/cuLayerImageIndexes.h"

namespace
{

TLayerImageIndexes *gComposer = nullptr;

} // namespace

void SetLayerImageIndexes(TLayerImageIndexes *AComposer)
{
    gComposer = AComposer;
}

int ImageIndexWithOver16(int ABaseImageIndex, int AOver16, TLayerOverCorner ACorner)
{
    return gComposer ? gComposer->WithOver16(ABaseImageIndex, AOver16, ACorner) : ABaseImageIndex;
}

int GrayscaleImageIndex(int AImageIndex)
{
    return gComposer ? gComposer->Grayscale(AImageIndex) : AImageIndex;
}

int StyleDependentImageIndex(int AImageIndex)
{
    return gComposer ? gComposer->StyleDependent(AImageIndex) : AImageIndex;
}
