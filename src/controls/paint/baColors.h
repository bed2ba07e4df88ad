#pragma once
// Colours as settings and stored data keep them: a 32-bit value $00BBGGRR, or
// a system colour ($FF000000 plus the index of the system colour), or one of
// the two markers clNone and clDefault. They become QColor only at the edge,
// where a system colour is looked up in the application's palette.
#include "base/values/cuColors.h"

#include <QColor>
#include <QtGlobal>

class QPalette;

constexpr TColor SystemColor(int AIndex)
{
    return TColor(0xFF000000u | quint32(AIndex));
}

constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGBToColor(int R, int G, int B)
{
    return TColor(quint32(R & 0xFF) | (quint32(G & 0xFF) << 8) | (quint32(B & 0xFF) << 16));
}
constexpr int GetRValue(TColor AColor)
{
    return int(quint32(AColor) & 0xFF);
}
constexpr int GetGValue(TColor AColor)
{
    return int((quint32(AColor) >> 8) & 0xFF);
}
constexpr int GetBValue(TColor AColor)
{
    return int((quint32(AColor) >> 16) & 0xFF);
}
constexpr bool IsSystemColor(TColor AColor)
{
    return (quint32(AColor) & 0xFF000000u) == 0xFF000000u;
}

// The palette entry that stands for a system colour index.
QColor SystemColorFromPalette(int AIndex, const QPalette &APalette);
// A system colour resolved through the application's palette; any other value
// unchanged (clNone and clDefault included).
TColor ColorToRGB(TColor AColor);
// clNone: fully transparent; clDefault: the window colour; a system colour:
// the application's palette.
QColor ToQColor(TColor AColor);
// $00BBGGRR of a QColor (its alpha is dropped).
TColor FromQColor(const QColor &AColor);
