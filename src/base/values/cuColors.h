#pragma once
// Colour arithmetic and colour texts on colours in the Windows layout: red in
// the low byte, then green, then blue (0x00BBGGRR). Negative values are system
// colours (0xFF000000 | index); they are resolved through the installed
// resolver, which the widget layer points at the active visual style, or else
// through the classic Windows system colour table.
//
// The named colour constants and the QColor bridge live with the controls
// (controls/baColors.h); this header declares only the alias and the routines.
#include <QString>

using TColor = qint32;

// The RGB value of a colour: system colours through the resolver.
TColor ResolveSystemColor(TColor AColor);
// The classic system colour table (the low byte of a system colour is the index).
TColor SystemColorTableValue(TColor AColor);
// Replaces the resolver of system colours (nullptr: the table).
using TSystemColorResolver = TColor (*)(TColor);
void SetSystemColorResolver(TSystemColorResolver AResolver);

// Each channel minus AAmount, clamped to 0..255.
TColor DarkenColor(TColor AColor, int AAmount);
// Each channel plus AAmount, clamped to 0..255.
TColor LightenColor(TColor AColor, int AAmount);
// Each channel (AWeight × c1 + (255 - AWeight) × c2) div 256.
TColor BlendColors(TColor AColor1, TColor AColor2, int AWeight);
// Each channel halfway from c1 to c2 (toward zero); system colours from the table.
TColor MixColors(TColor AColor1, TColor AColor2);

// The colour's name (with AUseNames, for the sixteen named colours "Black" …
// "White") or its RGB value as six upper-case hex digits red first, "#" in
// front with ASharp.
QString ColorToText(TColor AColor, bool AUseNames, bool ASharp);
// "#RRGGBB", "RRGGBB" or a colour name (ignoring case).
bool TextToColor(const QString &S, TColor &AColor);
