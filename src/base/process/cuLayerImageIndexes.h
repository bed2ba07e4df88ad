#pragma once
// Indexes of derived images of the shared image lists, for code below the
// widget layer: a base image with a 16-pixel image laid over a corner, the
// grey variant of an image, the variant that suits the interface style. The
// widget layer composes them (TLayerImages) and installs itself here; without
// it (tests, batch runs) every answer is the base image's own index.
enum TLayerOverCorner { locTopLeft, locCenter, locBottomRight };

class TLayerImageIndexes
{
public:
    virtual ~TLayerImageIndexes() = default;
    // The same pair always gives the same index.
    virtual int WithOver16(int ABaseImageIndex, int AOver16, TLayerOverCorner ACorner) = 0;
    virtual int Grayscale(int AImageIndex) = 0;
    virtual int StyleDependent(int AImageIndex) = 0;
};

// Installs the composer (nullptr removes it); not owned.
void SetLayerImageIndexes(TLayerImageIndexes *AComposer);

int ImageIndexWithOver16(int ABaseImageIndex, int AOver16, TLayerOverCorner ACorner);
int GrayscaleImageIndex(int AImageIndex);
int StyleDependentImageIndex(int AImageIndex);
