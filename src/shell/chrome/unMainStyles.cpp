/*
 * Turns a style number into a palette, a style sheet, captions and title colours, and puts a
 * chosen style on the running application. ApplyStyle drives it: it records the number, keeps a
 * copy of the desktop's style and palette, and only then changes the application's look. Lookups
 * for the desktop's style read that copy afterwards. The recorded number and the copy are shared
 * by the whole process and last until it ends.
 */
#include "unMainStyles.h"

#include "base/values/cuColors.h"
#include "controls/paint/baColors.h"
#include "unPaintedIcon.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>

namespace {

int gActiveMainStyle = -1;

// The desktop's look as it was before the program changed anything.
struct TDesktopLook {
    // Separates "not saved yet" from a saved look whose style name is empty.
    bool Saved = false;
    QString StyleName;
    QPalette Palette;
};

TDesktopLook &DesktopLook()
{
    static TDesktopLook look;
    return look;
}

// The rows of kStyleColors are filled by position, so a member added or moved here needs the same
// change in each row.
struct TStyleColors {
    const char *Window, *WindowText, *Base, *AlternateBase, *Button, *ButtonText, *Highlight,
        *HighlightedText, *Light, *Midlight, *Mid, *Dark, *Shadow, *ToolTipBase, *ToolTipText,
        *Link, *Placeholder, *Disabled;
};

// "StyleSilver": neutral greys with a steel-blue selection; "StyleGray": a
// slate blue; "StyleDark": near-black with a blue selection. The link colour
// of the two dark ones is the web links' (0xF2AD63).
const TStyleColors kStyleColors[3] = {
    {"#e6e7e9", "#1e1e1e", "#ffffff", "#f2f3f5", "#dddfe2", "#1e1e1e", "#7e8fa5", "#ffffff",
     "#ffffff", "#eef0f2", "#b4b8be", "#8f959c", "#5a5f66", "#f8f8f8", "#1e1e1e", "#2f6db5",
     "#8a8f96", "#9a9ea4"},
    {"#2f3e4e", "#e8eef4", "#263340", "#2c3a49", "#3a4b5e", "#e8eef4", "#4f8fd6", "#ffffff",
     "#52677d", "#44576c", "#2a3744", "#1e2832", "#11171d", "#3a4b5e", "#e8eef4", "#63adf2",
     "#8fa1b3", "#7d8c9b"},
    {"#2b2b2b", "#e6e6e6", "#1f1f1f", "#262626", "#363636", "#e6e6e6", "#3a78c3", "#ffffff",
     "#505050", "#424242", "#242424", "#1a1a1a", "#0d0d0d", "#363636", "#e6e6e6", "#63adf2",
     "#8c8c8c", "#7a7a7a"},
};

// Style 3 gives row 2. Style 0, -1 or 4 gives nullptr, which the callers take to mean the
// desktop's style.
const TStyleColors *StyleColors(int AStyle)
{
    return AStyle >= msSilver && AStyle <= msDark ? &kStyleColors[AStyle - 1] : nullptr;
}

// A QCoreApplication or QGuiApplication has no widget style, so the callers leave the look alone
// when this is false.
bool IsWidgetsApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Works once. A later call must not overwrite the copy, because by then the application may
// already wear one of the program's own palettes.
void SaveDesktopLook()
{
    TDesktopLook &look = DesktopLook();
    if (look.Saved || !IsWidgetsApplication())
        return;
    look.Saved = true;
    look.StyleName = QApplication::style() ? QApplication::style()->name() : QString();
    look.Palette = QApplication::palette();
}

void SetApplicationStyle(const QString &AName)
{
    // Skipping a style that is already set avoids building it again and repolishing every widget.
    if (QApplication::style() && QApplication::style()->name().compare(AName, Qt::CaseInsensitive) == 0)
        return;
    // The factory returns nullptr for a name it does not know, and the current style then stays.
    // QApplication takes ownership of the new one.
    if (QStyle *style = QStyleFactory::create(AName))
        QApplication::setStyle(style);
}

} // namespace

QString MainStyleName(int AStyle)
{
    switch (AStyle) {
    case msSilver:
        return QStringLiteral("StyleSilver");
    case msGray:
        return QStringLiteral("StyleGray");
    case msDark:
        return QStringLiteral("StyleDark");
    default:
        return QString();
    }
}

QString MainStyleCaption(int AStyle)
{
    switch (AStyle) {
    case msSilver:
        return QStringLiteral("Серый");
    case msGray:
        return QStringLiteral("Синий");
    case msDark:
        return QStringLiteral("Темный");
    default:
        return QStringLiteral("Светлый");
    }
}

QPalette MainStylePalette(int AStyle)
{
    const TStyleColors *c = StyleColors(AStyle);
    if (!c)
        return DesktopLook().Saved ? DesktopLook().Palette : QPalette();
    QPalette palette;
    const std::pair<QPalette::ColorRole, const char *> roles[] = {
        {QPalette::Window, c->Window},
        {QPalette::WindowText, c->WindowText},
        {QPalette::Base, c->Base},
        {QPalette::AlternateBase, c->AlternateBase},
        {QPalette::Button, c->Button},
        {QPalette::ButtonText, c->ButtonText},
        {QPalette::Text, c->WindowText},
        {QPalette::BrightText, "#ff5050"},
        {QPalette::Highlight, c->Highlight},
        {QPalette::HighlightedText, c->HighlightedText},
        {QPalette::Light, c->Light},
        {QPalette::Midlight, c->Midlight},
        {QPalette::Mid, c->Mid},
        {QPalette::Dark, c->Dark},
        {QPalette::Shadow, c->Shadow},
        {QPalette::ToolTipBase, c->ToolTipBase},
        {QPalette::ToolTipText, c->ToolTipText},
        {QPalette::Link, c->Link},
        {QPalette::LinkVisited, c->Link},
        {QPalette::PlaceholderText, c->Placeholder},
    };
    // Without a colour group setColor writes the active, inactive and disabled groups alike, so
    // the exceptions below have to come after this loop.
    for (const auto &[role, color] : roles)
        palette.setColor(role, QColor(QLatin1String(color)));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(QLatin1String(c->Disabled)));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(QLatin1String(c->Mid)));
    // An inactive window keeps its selection readable.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(QLatin1String(c->Highlight)));
    return palette;
}

QString MainStyleSheet(int AStyle)
{
    const TStyleColors *c = StyleColors(AStyle);
    if (!c)
        return QString();
    return QStringLiteral("QToolTip { color: %1; background-color: %2; border: 1px solid %3; "
                          "padding: 3px; }")
        .arg(QLatin1String(c->ToolTipText), QLatin1String(c->ToolTipBase),
             QLatin1String(c->Dark));
}

void ApplyStyle(int AStyle)
{
    // An unknown number is stored as msLight: after ApplyStyle(7), ActiveMainStyle returns 0.
    if (!StyleColors(AStyle))
        AStyle = msLight;
    // Recorded before the application check, so the number is kept even where there are no widgets
    // to restyle.
    gActiveMainStyle = AStyle;
    if (!IsWidgetsApplication())
        return;
    // Has to run before the first change below, or the program's own look would be saved as the
    // desktop's.
    SaveDesktopLook();
    auto *application = static_cast<QApplication *>(QCoreApplication::instance());
    if (AStyle == msLight) {
        const QString name = DesktopLook().StyleName;
        // A saved name that is empty or "windows", Qt's plain base style, is replaced by Fusion;
        // any other name is restored as it was.
        SetApplicationStyle(name.isEmpty() || name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0
                                ? QStringLiteral("Fusion")
                                : name);
        // The palette follows the style because a change of style can reset the application's
        // colours.
        QApplication::setPalette(DesktopLook().Palette);
        application->setStyleSheet(QString());
        return;
    }
    SetApplicationStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(MainStylePalette(AStyle));
    application->setStyleSheet(MainStyleSheet(AStyle));
}

int ActiveMainStyle()
{
    return gActiveMainStyle;
}

QIcon MainStyleIcon(int AStyle)
{
    // A circle of the style's window colour with its selection colour in the
    // lower right half, and a thin edge.
    return PaintedIcon([AStyle](QPainter &APainter, const QRectF &ARect, QIcon::Mode) {
        // Only the style number is captured, so the colours are looked up at each drawing. Until a
        // desktop look is saved, its swatch is built from a light grey.
        const QPalette palette =
            AStyle == msLight && !DesktopLook().Saved ? QPalette(QColor(0xF0F0F0))
                                                      : MainStylePalette(AStyle);
        // Leaves one pixel free on each side for the edge: a 16 by 16 area gives a circle 14 wide
        // that starts at (1, 1).
        const qreal side = qMin(ARect.width(), ARect.height()) - 2;
        const QRectF circle(ARect.x() + (ARect.width() - side) / 2.0,
                            ARect.y() + (ARect.height() - side) / 2.0, side, side);
        APainter.setPen(Qt::NoPen);
        APainter.setBrush(palette.color(QPalette::Window));
        APainter.drawEllipse(circle);
        APainter.setBrush(palette.color(QPalette::Highlight));
        // Angles count in sixteenths of a degree, counter-clockwise from three o'clock. From -45
        // degrees, at the lower right, the pie sweeps 180 degrees clockwise through the bottom and
        // the left to the upper left.
        APainter.drawPie(circle, -45 * 16, -180 * 16);
        APainter.setBrush(Qt::NoBrush);
        // The edge grows with the icon but stays at least 1 wide: side 14 gives 1, side 32 gives
        // 2.
        APainter.setPen(QPen(palette.color(QPalette::Dark), qMax<qreal>(1.0, side / 16.0)));
        APainter.drawEllipse(circle);
    });
}

TColor TitleFillColor(int AStyle, bool AActive)
{
    if (StyleColors(AStyle)) {
        // A system colour is resolved to plain RGB first, since lightening works on the channels.
        const TColor face = ColorToRGB(clBtnFace);
        return AActive ? face : LightenColor(face, 15);
    }
    return AActive ? TColor(0xEFDAC9) : TColor(0xF0F0F0);
}

TColor TitleTextColor(int AStyle, TColor AFill)
{
    if (AStyle == msSilver)
        return clBlack;
    const TColor fill = ColorToRGB(AFill);
    // The weights add up to 1000, so the result stays within 0 to 255. Red 201, green 218 and blue
    // 239 give 215311 / 1000 = 215, which is not below 140, so the text is black.
    const int luma = (299 * GetRValue(fill) + 587 * GetGValue(fill) + 114 * GetBValue(fill)) / 1000;
    return luma < 140 ? clWhite : clBlack;
}

TColor MainWindowColor()
{
    return LightenColor(ColorToRGB(clBtnFace), 15);
}
