#pragma once
// The interface styles of the program (the program-wide setting "Style"):
// 0 follows the desktop (the platform theme's style and palette, Fusion where
// the platform names none); 1 "Серый", 2 "Синий" and 3 "Темный" are the
// program's own palettes "StyleSilver", "StyleGray" and "StyleDark" over the
// Fusion style, each with a small style sheet. Loading style files of other
// programs has no counterpart here.
#include "base/process/cuApplicationSession.h"

#include <QIcon>
#include <QPalette>
#include <QString>

enum TMainStyle { msLight = 0, msSilver = 1, msGray = 2, msDark = 3 };
constexpr int MainStyleCount = 4;

// "StyleSilver", "StyleGray", "StyleDark"; empty for the desktop's style.
QString MainStyleName(int AStyle);
// The menu captions: "Светлый", "Серый", "Синий", "Темный".
QString MainStyleCaption(int AStyle);
// The palette of a style of the program's own (1 to 3).
QPalette MainStylePalette(int AStyle);
// The style sheet that goes with it (empty for the desktop's style).
QString MainStyleSheet(int AStyle);

// Makes the style active: styles 1 to 3 their own palette and sheet, any
// other value the desktop's style and palette as they were at the first call.
void ApplyStyle(int AStyle);
// The style active now (-1 before the first ApplyStyle).
int ActiveMainStyle();

// A small round swatch of a style's colours for its menu command, drawn at
// any size.
QIcon MainStyleIcon(int AStyle);

// The fill of the title bar: with styles 1 to 3 clBtnFace while the program
// is active and clBtnFace lightened by 15 while it is not; with the desktop's
// style 0xEFDAC9 and 0xF0F0F0.
TColor TitleFillColor(int AStyle, bool AActive);
// The title's text: black for the silver style, otherwise black or white,
// whichever reads better on the fill.
TColor TitleTextColor(int AStyle, TColor AFill);
// The main window's colour: clBtnFace lightened by 15 on each channel.
TColor MainWindowColor();
