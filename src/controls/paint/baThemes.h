#pragma once
// The visual-style services of the toolkit: whether the themed look is on, and
// the few themed elements the painters draw (header items, push and tool
// buttons, status-bar panes and the size grip), drawn by the application's
// QStyle. With the themed look off every styler draws in the classic way.
#include "controls/paint/baCanvas.h"

#include <QRect>
#include <QString>

bool StyleServicesEnabled();
void SetStyleServicesEnabled(bool AValue);

enum class TThemedElement {
    None,
    HeaderItemNormal,
    HeaderItemHot,
    HeaderItemPressed,
    ButtonNormal,
    ButtonHot,
    ButtonPressed,
    ButtonDisabled,
    ButtonDefaulted,
    ToolButtonNormal,
    ToolButtonHot,
    ToolButtonPressed,
    ToolButtonChecked,
    ToolButtonCheckedHot,
    ToolButtonDisabled,
    StatusPane,
    StatusGripper,
};

struct TThemedElementDetails {
    TThemedElement Element = TThemedElement::None;
};

// Draws the element over ARect; nothing without a QApplication.
void DrawThemedElement(const TCanvas &ACanvas, const TThemedElementDetails &ADetails,
                       const QRect &ARect);
// The colour the element's own text is drawn in.
TColor ThemedElementTextColor(const TThemedElementDetails &ADetails);
// Draws a text over the element in the element's own text colour.
void DrawThemedText(const TCanvas &ACanvas, const TThemedElementDetails &ADetails,
                    const QString &AText, const QRect &ARect, TTextFlags AFlags);
