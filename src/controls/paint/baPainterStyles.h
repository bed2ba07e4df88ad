#pragma once
// Backgrounds and painter styles: how a rectangle is filled and edged, how a
// caption is shaded, how the content shifts and how the image is altered; and
// the per-state styles of a push styler, laid over a base style and cached
// per state.
#include "controls/paint/baCanvas.h"
#include "controls/paint/baPainters.h"

#include <QFlags>
#include <QImage>
#include <QMargins>

#include <array>
#include <functional>
#include <memory>
#include <vector>

struct TThemedElementDetails;

enum TEdgeKind { ekNone, ekLowered, ekRaised, ekSpace, ekDot, ekRound, ekSolid };

enum TEdge { eLeft = 1, eTop = 2, eRight = 4, eBottom = 8 };
Q_DECLARE_FLAGS(TEdges, TEdge)
Q_DECLARE_OPERATORS_FOR_FLAGS(TEdges)
constexpr TEdges AllEdges = TEdges(eLeft | eTop | eRight | eBottom);

enum TFillKind {
    fkParentColor,
    fkSolid,
    fkClear,
    fkDither,
    fkGradientHorz,
    fkGradientVert,
    fkBDiagonal,
    fkFDiagonal,
    fkGrid,
    fkBitmap,
};

enum TOffsetKind { okNone, okYes, okInClassicMode, okBack };

enum TPainterStyleImageEffect { pieDisable = 1, pieGray = 2, pieLight = 4, pieFocus = 8 };
Q_DECLARE_FLAGS(TPainterStyleImageEffects, TPainterStyleImageEffect)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPainterStyleImageEffects)

enum TPainterStyleOption { psoFillUnderEdges = 1, psoBkColorTransparent = 2, psoFocusRect = 4 };
Q_DECLARE_FLAGS(TPainterStyleOptions, TPainterStyleOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPainterStyleOptions)

// The values of a style; the ordinal is the bit number in TPainterStyleValues.
enum TPainterStyleValue {
    svBitmap = 0,
    svBitmapZones = 1,
    svEdgeColor = 2,
    svEdgeOuter = 3,
    svEdgeInner = 4,
    svEdges = 5,
    svFillColor = 6,
    svFillKind = 7,
    svFillSecondColor = 8,
    svCaptionShade = 9,
    svContentOffset = 10,
    svFontColor = 11,
    svFontStyle = 12,
    svImageEffects = 13,
    svOptions = 14,
    svShadeColor = 15,
};
using TPainterStyleValues = quint32;
constexpr TPainterStyleValues StyleValue(TPainterStyleValue AValue)
{
    return TPainterStyleValues(1) << int(AValue);
}
constexpr TPainterStyleValues AllStyleValues = 0xFFFF;

// The 8 x 8 pattern of a pattern fill, rows top to bottom, the most
// significant bit the leftmost pixel; zeros for other kinds.
std::array<quint8, 8> FillPatternBytes(TFillKind AKind);
// The pattern as an image: AFore for every set bit, ABack elsewhere.
QImage FillPatternImage(TFillKind AKind, const QColor &AFore, const QColor &ABack);
// The 8 x 8 checkerboard of the dither fill.
QImage DitherPatternImage(const QColor &AColor, const QColor &ASecondColor);
// Stretches ABitmap onto ATarget in nine zones cut by AZones.
void DrawNineZoneBitmap(const TCanvas &ACanvas, const QImage &ABitmap, const QMargins &AZones,
                        const QRect &ATarget);

class TBackground
{
public:
    TBackground() = default;
    TBackground(const TBackground &) = delete;
    TBackground &operator=(const TBackground &) = delete;
    virtual ~TBackground() = default;

    TColor EdgeColor() const { return FEdgeColor; }
    void SetEdgeColor(TColor AValue) { SetValue(FEdgeColor, AValue, svEdgeColor); }
    TEdgeKind EdgeInner() const { return FEdgeInner; }
    void SetEdgeInner(TEdgeKind AValue) { SetValue(FEdgeInner, AValue, svEdgeInner); }
    TEdgeKind EdgeOuter() const { return FEdgeOuter; }
    void SetEdgeOuter(TEdgeKind AValue) { SetValue(FEdgeOuter, AValue, svEdgeOuter); }
    TEdges Edges() const { return FEdges; }
    void SetEdges(TEdges AValue) { SetValue(FEdges, AValue, svEdges); }
    TColor FillColor() const { return FFillColor; }
    void SetFillColor(TColor AValue) { SetValue(FFillColor, AValue, svFillColor); }
    TFillKind FillKind() const { return FFillKind; }
    void SetFillKind(TFillKind AValue) { SetValue(FFillKind, AValue, svFillKind); }
    TColor FillSecondColor() const { return FFillSecondColor; }
    void SetFillSecondColor(TColor AValue)
    {
        SetValue(FFillSecondColor, AValue, svFillSecondColor);
    }
    const QImage &Bitmap() const { return FBitmap; }
    // Copies the image; reports a change of the bitmap.
    void SetBitmap(const QImage &AValue);
    const QMargins &BitmapZones() const { return FBitmapZones; }
    void SetBitmapZones(const QMargins &AValue);

    // Leaves pixels of its rectangle unpainted.
    bool Transparent() const;
    virtual bool PatternBackTransparent() const { return false; }
    virtual bool FillsUnderEdges() const { return false; }

    // Copies every value of ASource (each class its own, when ASource is of
    // its class) and reports one change of all values.
    virtual void Assign(const TBackground &ASource);
    // Copies only AValues, reporting one change of all values.
    virtual void AssignEx(const TBackground &ASource, TPainterStyleValues AValues);

    // Per side in Edges, how many of the two edge kinds draw something.
    QMargins BorderSizes() const;
    // Fills and edges ARect (themed when ADetails is given); answers the
    // rectangle left inside the edges.
    QRect DrawBackground(TCanvas &ACanvas, const QRect &ARect, TColor AParentColor,
                         bool ADrawFrameDefault, const TThemedElementDetails *ADetails,
                         TPainterDrawFlags ADrawFlags) const;

    // Called with the value's ordinal after a change (-1: all values).
    std::function<void(TBackground *)> OnChange;

protected:
    virtual void ValueChanged(int AValue);
    virtual void ResetValue(TPainterStyleValue AValue);
    template <class T> void SetValue(T &AField, const T &AValue, TPainterStyleValue AWhich)
    {
        if (AField == AValue)
            return;
        AField = AValue;
        ValueChanged(int(AWhich));
    }

private:
    void DrawPlain(TCanvas &ACanvas, const QRect &ARect, TColor AParentColor) const;
    void Fill(TCanvas &ACanvas, const QRect &ARect, TColor AParentColor) const;
    void DrawEdge(TCanvas &ACanvas, QRect &ARect, TEdgeKind AKind, bool AOuter) const;

    TColor FEdgeColor = clBlack;
    TEdgeKind FEdgeInner = ekNone;
    TEdgeKind FEdgeOuter = ekNone;
    TEdges FEdges = AllEdges;
    TColor FFillColor = clBtnFace;
    TFillKind FFillKind = fkParentColor;
    TColor FFillSecondColor = clBtnHighlight;
    QImage FBitmap;
    QMargins FBitmapZones{3, 3, 3, 3};
    int FLockCount = 0;
};

class TPainterStyle : public TBackground
{
public:
    TOffsetKind CaptionShade() const { return FCaptionShade; }
    void SetCaptionShade(TOffsetKind AValue) { SetValue(FCaptionShade, AValue, svCaptionShade); }
    TOffsetKind ContentOffset() const { return FContentOffset; }
    void SetContentOffset(TOffsetKind AValue) { SetValue(FContentOffset, AValue, svContentOffset); }
    TPainterStyleImageEffects ImageEffects() const { return FImageEffects; }
    void SetImageEffects(TPainterStyleImageEffects AValue)
    {
        SetValue(FImageEffects, AValue, svImageEffects);
    }
    TPainterStyleOptions Options() const { return FOptions; }
    void SetOptions(TPainterStyleOptions AValue) { SetValue(FOptions, AValue, svOptions); }
    TColor ShadeColor() const { return FShadeColor; }
    void SetShadeColor(TColor AValue) { SetValue(FShadeColor, AValue, svShadeColor); }

    bool PatternBackTransparent() const override
    {
        return FOptions.testFlag(psoBkColorTransparent);
    }
    bool FillsUnderEdges() const override { return FOptions.testFlag(psoFillUnderEdges); }

    void Assign(const TBackground &ASource) override;
    void AssignEx(const TBackground &ASource, TPainterStyleValues AValues) override;

    // okNone 0, okYes 1, okInClassicMode 1 only without visual styles, okBack -1.
    static int GetOffset(TOffsetKind AKind);

protected:
    void ResetValue(TPainterStyleValue AValue) override;

private:
    TOffsetKind FCaptionShade = okNone;
    TOffsetKind FContentOffset = okNone;
    TPainterStyleImageEffects FImageEffects;
    TPainterStyleOptions FOptions;
    TColor FShadeColor = clBtnHighlight;
};

// The partial style of one state: only its assigned values count. Setting a
// value marks it assigned.
class TPainterStyleEx : public TPainterStyle
{
public:
    TPainterStyleValues AssignedValues() const { return FAssignedValues; }
    // Resets every value not in the new set to its default.
    void SetAssignedValues(TPainterStyleValues AValue);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor AValue) { SetValue(FFontColor, AValue, svFontColor); }
    TFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyles AValue) { SetValue(FFontStyle, AValue, svFontStyle); }

    void Assign(const TBackground &ASource) override;
    void AssignEx(const TBackground &ASource, TPainterStyleValues AValues) override;

protected:
    void ValueChanged(int AValue) override;
    void ResetValue(TPainterStyleValue AValue) override;

private:
    TPainterStyleValues FAssignedValues = 0;
    TColor FFontColor = clBtnText;
    TFontStyles FFontStyle;
};

// The look of every state of a push styler: a base style and the partial
// styles of the checked, disabled, focused, hot and pressed states.
class TPainterStyles
{
public:
    TPainterStyles();
    TPainterStyles(const TPainterStyles &) = delete;
    TPainterStyles &operator=(const TPainterStyles &) = delete;
    ~TPainterStyles();

    TPainterStyle &Adapt() { return FAdapt; }
    TPainterStyleEx &Checked() { return FChecked; }
    TPainterStyleEx &Disabled() { return FDisabled; }
    TPainterStyleEx &Focused() { return FFocused; }
    TPainterStyleEx &Hot() { return FHot; }
    TPainterStyleEx &Pressed() { return FPressed; }
    const TPainterStyle &Adapt() const { return FAdapt; }

    // Copies the six styles of ASource with one change reported.
    void Assign(const TPainterStyles &ASource);

    // The composed look of a state, cached per state and over-hot options.
    TPainterStyle *StateToStyle(TPainterClientStates AState, const TFont &AFont,
                                bool ACheckedEdgesOverHot, bool ACheckedFillOverHot);
    bool HasTransparentState() const;
    int CachedStyleCount() const { return int(FCreatedStyles.size()); }

    std::function<void(TPainterStyles *)> OnChange;

private:
    void StyleChanged();

    TPainterStyle FAdapt;
    TPainterStyleEx FChecked, FDisabled, FFocused, FHot, FPressed;
    std::vector<int> FProcessedStates;
    std::vector<std::unique_ptr<TPainterStyleEx>> FCreatedStyles;
    bool FSilent = false;
};
