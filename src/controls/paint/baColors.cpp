/*
 * Converts stored colour values to QColor and back. ToQColor() settles the two markers first, then
 * ColorToRGB() sends system colours through SystemColorFromPalette() and leaves plain values
 * alone. The application palette is fetched at each lookup and nothing is cached, so a changed
 * palette takes effect at the next conversion.
 */
#include "controls/paint/baColors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

namespace
{

QPalette ApplicationPalette()
{
    // Without a GUI application a palette derived from light grey stands in, so system colours
    // still resolve.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::palette();
    return QPalette(Qt::lightGray);
}

} // namespace

QColor SystemColorFromPalette(int AIndex, const QPalette &P)
{
    // The colour group matters as well as the role: inactive captions read the Inactive group and
    // grey text the Disabled one. An index not listed, such as 25, falls back to the window
    // colour.
    switch (AIndex) {
    case 0:  // scroll bar
    case 4:  // menu
    case 10: // active border
    case 11: // inactive border
    case 30: // menu bar
        return P.color(QPalette::Active, QPalette::Window);
    case 1:  // desktop
    case 12: // application work space
        return P.color(QPalette::Active, QPalette::Mid);
    case 2:  // active caption
    case 13: // highlight
    case 27:
    case 29: // menu highlight
        return P.color(QPalette::Active, QPalette::Highlight);
    case 3: // inactive caption
    case 28:
        return P.color(QPalette::Inactive, QPalette::Highlight);
    case 5:
        return P.color(QPalette::Active, QPalette::Base);
    case 6:  // window frame
    case 21: // 3D dark shadow
        return P.color(QPalette::Active, QPalette::Shadow);
    case 7: // menu text
        return P.color(QPalette::Active, QPalette::WindowText);
    case 8:
        return P.color(QPalette::Active, QPalette::Text);
    case 9: // caption text
    case 14:
        return P.color(QPalette::Active, QPalette::HighlightedText);
    case 19:
        return P.color(QPalette::Inactive, QPalette::HighlightedText);
    case 15:
        return P.color(QPalette::Active, QPalette::Button);
    case 16:
        return P.color(QPalette::Active, QPalette::Dark);
    case 17:
        return P.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return P.color(QPalette::Active, QPalette::ButtonText);
    case 20:
        return P.color(QPalette::Active, QPalette::Light);
    case 22:
        return P.color(QPalette::Active, QPalette::Midlight);
    case 23:
        return P.color(QPalette::Active, QPalette::ToolTipText);
    case 24:
        return P.color(QPalette::Active, QPalette::ToolTipBase);
    case 26:
        return P.color(QPalette::Active, QPalette::Link);
    default:
        return P.color(QPalette::Active, QPalette::Window);
    }
}

TColor ColorToRGB(TColor AColor)
{
    if (!IsSystemColor(AColor))
        return AColor;
    // The low byte is the index: 0xFF00000F gives 15, the button colour.
    return FromQColor(SystemColorFromPalette(int(quint32(AColor) & 0xFF), ApplicationPalette()));
}

QColor ToQColor(TColor AColor)
{
    // Both markers must be handled before ColorToRGB(), which passes them through unchanged: by
    // their low 24 bits clNone would turn white and clDefault black.
    if (AColor == clNone)
        return QColor(Qt::transparent);
    if (AColor == clDefault)
        AColor = clWindow;
    const TColor rgb = ColorToRGB(AColor);
    // Red sits in the lowest byte, so 0x000080 gives red 128 with green and blue 0.
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor &AColor)
{
    const QColor c = AColor.toRgb();
    return RGBToColor(c.red(), c.green(), c.blue());
}
