#pragma once
// The styled painter: measures and draws a client as a background with edges
// and an optional focus rectangle, small signs at the sides or the centre, and
// an image and a caption side by side or one above the other, in the look its
// styler gives for the client's state.
#include "controls/images/baImageList.h"
#include "controls/paint/baStylers.h"

#include <QImage>
#include <QMargins>
#include <QPointer>

struct TThemedElementDetails;

enum TAlignKind { akCenter, akBegin, akEnd, akOpposite };
// Where the image stands relative to the caption.
enum TImageLayout { ilLeft, ilRight, ilTop, ilBottom };
enum TPainterOption {
    poWordWrap = 1,
    poEditControl = 2,
    poEndEllipsis = 4,
    poNoAccelChar = 8,
    poNoImages = 16,
    poNoCaptions = 32,
};
Q_DECLARE_FLAGS(TPainterOptions, TPainterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPainterOptions)

// Grey of a pixel: round(0.3 R + 0.59 G + 0.11 B), a tie going to the even value.
int GrayValue(int R, int G, int B);
// A channel lightened: v + 100 x (255 - v) / 255, clamped to 0..255.
int LightValue(int AValue);
// Applies pieGray and pieLight to every pixel (alpha kept).
void ApplyImageEffects(QImage &AImage, TPainterStyleImageEffects AEffects);
// Draws a sign with its anchor and size; AChevron draws arrows as chevrons.
void DrawSign(const TCanvas &ACanvas, TSignAt ASign, QPoint AAnchor, int ASize, TColor AColor,
              bool AChevron);

class TStyledPainter : public TSinglePainter
{
    Q_OBJECT
public:
    explicit TStyledPainter(QObject *AOwner = nullptr);
    // Detaches from the styler and the image list first, telling the clients.
    ~TStyledPainter() override;

    TAlignKind AlignKind() const { return FAlignKind; }
    void SetAlignKind(TAlignKind AValue) { SetProperty(FAlignKind, AValue); }
    TImageList *Images() const { return FImages; }
    void SetImages(TImageList *AValue);
    int ImagesHeight() const { return FImagesHeight; }
    void SetImagesHeight(int AValue) { SetProperty(FImagesHeight, AValue); }
    int ImagesWidth() const { return FImagesWidth; }
    void SetImagesWidth(int AValue) { SetProperty(FImagesWidth, AValue); }
    TImageLayout Layout() const { return FLayout; }
    void SetLayout(TImageLayout AValue) { SetProperty(FLayout, AValue); }
    TPainterOptions Options() const { return FOptions; }
    void SetOptions(TPainterOptions AValue) { SetProperty(FOptions, AValue); }
    QMargins Padding() const { return FPadding; }
    void SetPadding(const QMargins &AValue) { SetProperty(FPadding, AValue); }
    int SignsSpacing() const { return FSignsSpacing; }
    void SetSignsSpacing(int AValue) { SetProperty(FSignsSpacing, AValue); }
    int Spacing() const { return FSpacing; }
    void SetSpacing(int AValue) { SetProperty(FSpacing, AValue); }
    TStyler *Styler() const { return FStyler; }
    void SetStyler(TStyler *AValue);

    bool HasImage(int AIndex) const { return !FOptions.testFlag(poNoImages) && AIndex >= 0; }
    // The styler's look for a state (nullptr without a styler).
    TPainterStyle *StateToStyle(TPainterClientStates AState) const;
    TTextFlags TextFlags() const;
    // The client being served during a measure or draw, nullptr otherwise.
    TPainterClient *CurrentClient() const { return FClient; }

    void CalcClientSize(TPainterClient *AClient, TCanvas &ACanvas, int AWidth,
                        QPoint &ASize) override;
    void DrawClient(TPainterClient *AClient, TCanvas &ACanvas, const QRect &ARect,
                    TPainterDrawFlags ADrawFlags) override;
    void ClientChanges(TPainterClient *AClient, bool ACaptionChanged, int AOldImageIndex,
                       int ANewImageIndex, TPainterClientStates AOldState,
                       TPainterClientStates ANewState, bool &ANeedAdjustSize,
                       bool &ANeedInvalidate) override;
    bool CaptionTruncated(TPainterClient *, TCanvas &, const QRect &, const QRect &) override
    {
        return false;
    }

protected:
    TCursor GetCursor() const override;
    bool GetTransparent() const override;

private:
    template <class T> void SetProperty(T &AField, const T &AValue)
    {
        if (AField == AValue)
            return;
        AField = AValue;
        NotifyClients(cfRepaint | cfResize);
    }
    bool Themed() const;
    TThemedElementDetails ElementDetails(TPainterClientStates AState) const;
    void PrepareFont(TCanvas &ACanvas, TPainterStyle *AStyle) const;
    void MeasureParts(TCanvas &ACanvas, int AWidth, QSize &ACaption, QSize &AImage) const;
    QSize ContentSize(TCanvas &ACanvas, int AWidth) const;
    QRect DrawBackground(TCanvas &ACanvas, const QRect &ARect, TPainterStyle *AStyle,
                         TPainterDrawFlags ADrawFlags) const;
    QRect DrawSigns(TCanvas &ACanvas, const QRect &AContent, TPainterStyle *AStyle) const;
    void DrawCaptionAndImage(TCanvas &ACanvas, const QRect &AInner, TPainterStyle *AStyle) const;
    void DrawCaption(TCanvas &ACanvas, QRect ARect, QString AText, TPainterStyle *AStyle) const;
    void DrawImage(TCanvas &ACanvas, QPoint APos, int AIndex, TPainterStyle *AStyle) const;
    void StylerNotify(TNotifier *ASender, TNotify *AFirst);

    TPainterClient *FClient = nullptr;
    TAlignKind FAlignKind = akCenter;
    QPointer<TImageList> FImages;
    QMetaObject::Connection FImagesChanged;
    QMetaObject::Connection FImagesDestroyed;
    int FImagesHeight = 16;
    int FImagesWidth = 16;
    TImageLayout FLayout = ilLeft;
    TPainterOptions FOptions;
    QMargins FPadding;
    int FSignsSpacing = 14;
    int FSpacing = 4;
    TStyler *FStyler = nullptr;
};
