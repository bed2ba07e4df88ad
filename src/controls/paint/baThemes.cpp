/*
 * Draws themed elements by turning an element value into a QStyle option with matching state bits
 * and handing it to the application's style. One process-wide flag says whether the themed look is
 * on; the drawing functions do not consult it, so the choice between themed and classic drawing is
 * the caller's. Text is drawn by the canvas rather than the style, in a colour that depends on the
 * element alone.
 */
#include "controls/paint/baThemes.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace
{

bool &StyleServicesFlag()
{
    static bool enabled = true;
    return enabled;
}

QStyle *ApplicationStyle()
{
    // The cast fails when there is no application object and also when it is one without widgets,
    // which has no QStyle to offer; null then makes DrawThemedElement return without drawing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QApplication::style();
}

} // namespace

bool StyleServicesEnabled()
{
    return StyleServicesFlag();
}

void SetStyleServicesEnabled(bool AValue)
{
    // Only stores the flag. A styler caches its transparency, so it takes account of the new value
    // at its next StylerChanged.
    StyleServicesFlag() = AValue;
}

void DrawThemedElement(const TCanvas &ACanvas, const TThemedElementDetails &ADetails,
                       const QRect &ARect)
{
    QPainter *p = ACanvas.Painter();
    QStyle *style = ApplicationStyle();
    if (!p || !style || ARect.isEmpty())
        return;
    using E = TThemedElement;
    const E e = ADetails.Element;
    switch (e) {
    case E::HeaderItemNormal:
    case E::HeaderItemHot:
    case E::HeaderItemPressed: {
        QStyleOptionHeader opt;
        opt.rect = ARect;
        // No widget is passed to the style, so the palette and the state bits have to be filled in
        // here.
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
        if (e == E::HeaderItemHot)
            opt.state |= QStyle::State_MouseOver;
        if (e == E::HeaderItemPressed)
            opt.state |= QStyle::State_Sunken;
        opt.position = QStyleOptionHeader::Middle;
        style->drawControl(QStyle::CE_HeaderSection, &opt, p, nullptr);
        break;
    }
    case E::ButtonNormal:
    case E::ButtonHot:
    case E::ButtonPressed:
    case E::ButtonDisabled:
    case E::ButtonDefaulted: {
        QStyleOptionButton opt;
        opt.rect = ARect;
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_Raised;
        // The disabled button is told apart by the absence of State_Enabled, not by a bit of its
        // own.
        if (e != E::ButtonDisabled)
            opt.state |= QStyle::State_Enabled;
        if (e == E::ButtonHot)
            opt.state |= QStyle::State_MouseOver;
        if (e == E::ButtonPressed)
            opt.state |= QStyle::State_Sunken;
        // Qt treats being the default button as a feature of the option, not as a state bit.
        if (e == E::ButtonDefaulted)
            opt.features |= QStyleOptionButton::DefaultButton;
        style->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, p, nullptr);
        break;
    }
    case E::ToolButtonNormal:
    case E::ToolButtonHot:
    case E::ToolButtonPressed:
    case E::ToolButtonChecked:
    case E::ToolButtonCheckedHot:
    case E::ToolButtonDisabled: {
        if (e == E::ToolButtonNormal || e == E::ToolButtonDisabled)
            break; // a flat tool button has no background of its own
        QStyleOptionToolButton opt;
        opt.rect = ARect;
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_Enabled | QStyle::State_AutoRaise | QStyle::State_Raised;
        if (e == E::ToolButtonHot || e == E::ToolButtonCheckedHot)
            opt.state |= QStyle::State_MouseOver;
        if (e == E::ToolButtonPressed)
            opt.state |= QStyle::State_Sunken;
        // State_On marks the checked look; a checked hot button therefore carries State_On and
        // State_MouseOver together.
        if (e == E::ToolButtonChecked || e == E::ToolButtonCheckedHot)
            opt.state |= QStyle::State_On;
        style->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, p, nullptr);
        break;
    }
    case E::StatusPane: {
        QStyleOption opt;
        opt.rect = ARect;
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_FrameStatusBarItem, &opt, p, nullptr);
        break;
    }
    case E::StatusGripper: {
        QStyleOptionSizeGrip opt;
        opt.rect = ARect;
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_Enabled;
        opt.corner = Qt::BottomRightCorner;
        style->drawControl(QStyle::CE_SizeGrip, &opt, p, nullptr);
        break;
    }
    case E::None:
        break;
    }
}

TColor ThemedElementTextColor(const TThemedElementDetails &ADetails)
{
    switch (ADetails.Element) {
    case TThemedElement::ButtonDisabled:
    case TThemedElement::ToolButtonDisabled:
        return clGrayText;
    case TThemedElement::StatusPane:
        return clWindowText;
    // Header items, the enabled buttons, the gripper and None all end here.
    default:
        return clBtnText;
    }
}

void DrawThemedText(const TCanvas &ACanvas, const TThemedElementDetails &ADetails,
                    const QString &AText, const QRect &ARect, TTextFlags AFlags)
{
    ACanvas.DrawText(ARect, AText, AFlags, ThemedElementTextColor(ADetails));
}
