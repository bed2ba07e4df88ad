#pragma once
// Types of the office layer: the root of its classes, option sets, records
// and enumerations. An enumeration's number is the suite's own constant;
// values read back are taken as they come (a number past the last name stays
// that number).
#include "base/values/cuColors.h"

#include <QFlags>
#include <QString>

#include <functional>

// The root of the layer's classes. Clear drops every reference to the suite's
// objects (the class's own and those of the objects it owns).
class TOOBase
{
public:
    virtual ~TOOBase() = default;
    virtual void Clear() {}

protected:
    TOOBase() = default;
    TOOBase(const TOOBase &) = delete;
    TOOBase &operator=(const TOOBase &) = delete;
};

// A change notice: the sender is the object that changed.
using TOONotifyEvent = std::function<void(TOOBase *ASender)>;

struct TOpenLocale
{
    QString Language;
    QString Country;
    QString Variant;
};

// How OpenDocument opens a file.
enum TOpenOMItem { oomHidden = 0x1, oomAsTemplate = 0x2, oomReadOnly = 0x4 };
Q_DECLARE_FLAGS(TOpenOM, TOpenOMItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOM)

// Macro execution modes, in the order of the suite's constants.
enum TOpenMM : quint8 {
    ommNever, ommList, ommAlways, ommConfig, ommAlwaysNoWarn, ommConfigReject, ommConfigApprove,
    ommListNoWarn, ommListSignedWarn, ommListSignedNoWarn
};

// Where InsertDocument inserts.
enum TOpenIP : quint8 { oipCurrent, oipEnd, oipEndNewPage };

// Search and replace options.
enum TOpenSPItem { ospWholeWords = 0x1, ospCaseSensitive = 0x2, ospBackwards = 0x4, ospRegExp = 0x8 };
Q_DECLARE_FLAGS(TOpenSP, TOpenSPItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenSP)
enum TOpenRPItem { orpWholeWords = 0x1, orpCaseSensitive = 0x2 };
Q_DECLARE_FLAGS(TOpenRP, TOpenRPItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenRP)

// A line of a border, widths and distance in 1/100 mm.
struct TOpenBorderLine
{
    TColor Color = 0;
    int InnerLineWidth = 0;
    int OuterLineWidth = 0;
    int LineDistance = 0;
    bool operator==(const TOpenBorderLine &) const = default;
};

enum TOpenLS : quint8 { olsProp, olsMinimum, olsLeading, olsFix };

// Line spacing: a percentage for olsProp, else 1/100 mm.
struct TOpenLineSpacing
{
    TOpenLS Mode = olsProp;
    int Height = 0;
};

enum TOpenSF : quint8 { osfNone, osfTopLeft, osfTopRight, osfBottomLeft, osfBottomRight };

struct TOpenShadowFormat
{
    TOpenSF Location = osfNone;
    int ShadowWidth = 0;
    bool IsTransparent = false;
    TColor Color = 0;
};

struct TOpenDropCapFormat
{
    int Lines = 0;
    int Count = 0;
    int Distance = 0;
};

// A range of cells, zero-based.
struct TOpenRangeAddress
{
    int Sheet = 0;
    int StartColumn = 0;
    int StartRow = 0;
    int EndColumn = 0;
    int EndRow = 0;
};

struct TOpenSize
{
    int Width = 0;
    int Height = 0;
};

struct TOpenGraphicCrop
{
    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
};

// Character properties.
enum TOpenFU : quint8 {
    ofuNone, ofuSingle, ofuDouble, ofuDotted, ofuDontKnow, ofuDash, ofuLongDash, ofuDashDot,
    ofuDashDotDot, ofuSmallWave, ofuWave, ofuDoubleWave, ofuBold, ofuBoldDotted, ofuBoldDash,
    ofuBoldLongDash, ofuBoldDashDot, ofuBoldDashDotDot, ofuBoldWave
};
enum TOpenFP : quint8 { ofpNone, ofpOblique, ofpItalic, ofpDontKnow, ofpReverseOblique, ofpReverseItalic };
enum TOpenFS : quint8 { ofsNone, ofsSingle, ofsDouble, ofsDontKnow, ofsBold, ofsSlash, ofsX };
enum TOpenCM : quint8 { ocmNone, ocmUpper, ocmLower, ocmTitle, ocmSmallcaps };
enum TOpenFE : quint8 {
    ofeNone, ofeDotAbove, ofeCircleAbove, ofeDiskAbove, ofeAccentAbove, ofeDotBelow, ofeCircleBelow,
    ofeDiskBelow, ofeAccentBelow
};
enum TOpenFR : quint8 { ofrNone, ofrEmbossed, ofrEngraved };

// Paragraph properties.
enum TOpenPHA : quint8 { ophLeft, ophRight, ophBlock, ophCenter, ophStretch };
enum TOpenPVA : quint8 { opvAutomatic, opvBaseLine, opvTop, opvCenter, opvBottom };
enum TOpenBT : quint8 {
    obtNone, obtColumnBefore, obtColumnAfter, obtColumnBoth, obtPageBefore, obtPageAfter, obtPageBoth
};

// Which lines TOOTableBorder::SetAll draws.
enum TOpenTB : quint8 { otbNone, otbOuter, otbOuterHori, otbOuterVert, otbOuterHoriVert };

// Cursors.
enum TOpenCT : quint8 { octOther, octWriter };
enum TOpenWH : quint8 {
    owhNone, owhHeader, owhLeftPageHeader, owhRightPageHeader, owhFooter, owhLeftPageFooter,
    owhRightPageFooter
};

// Frames.
enum TOpenFSR : quint8 { owmNone, owmThrought, owmParallel, owmDynamic, owmLeft, owmRight };
enum TOpenFHO : quint8 {
    ofhoNone, ofhoRight, ofhoCenter, ofhoLeft, ofhoInside, ofhoOutside, ofhoFull, ofhoLeftWidth
};
enum TOpenFVO : quint8 {
    ofvoNone, ofvoTop, ofvoCenter, ofvoBottom, ofvoCharTop, ofvoCharCenter, ofvoCharBottom,
    ofvoLineTop, ofvoLineCenter, ofvoLineBottom
};
enum TOpenRO : quint8 {
    oroFrame, oroPrintArea, oroChar, oroPageLeft, oroPageRight, oroFrameLeft, oroFrameRight,
    oroPageFrame, oroPagePrintArea
};
enum TOpenCR : quint8 { ocrStandard, ocrGreys, ocrMono, ocrWatermark };

// Printing and page styles.
enum TOpenPTItem { optCopyCount = 0x1, optFileName = 0x2, optCollate = 0x4, optPages = 0x8 };
Q_DECLARE_FLAGS(TOpenPT, TOpenPTItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenPT)
enum TOpenPF : quint8 { opfA3, opfA4, opfA5, opfB4, opfB5, opfLetter, opfLegal, opfTabloid, opfUser };
enum TOpenPO : quint8 { opoPortrait, opoLandscape };
enum TOpenPL : quint8 { oplAll, oplLeft, oplRight, oplMirrored };
enum TOpenCH : quint8 {
    ochNone, ochLeftPageHeaderLeft, ochLeftPageHeaderCenter, ochLeftPageHeaderRight,
    ochRightPageHeaderLeft, ochRightPageHeaderCenter, ochRightPageHeaderRight, ochLeftPageFooterLeft,
    ochLeftPageFooterCenter, ochLeftPageFooterRight, ochRightPageFooterLeft, ochRightPageFooterCenter,
    ochRightPageFooterRight
};
