// The shared stylers, painters and cell styles of the global data module and
// the font helpers the forms use.
#include "unGlobal.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuColors.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baPlatform.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/paint/baStylers.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// These four constants serve the styles that do not follow the settings or the palette: link hover
// text, disabled link text and the two fills of the blinking bar.
constexpr TColor kHotLinkColor = 0x1090FD;
constexpr TColor kMedGray = 0xA4A0A0;
// Has to stay equal to the fill CreateStylers gives PinkBarStyler. 0xC4C4FF is 12895487 in
// decimal, the number used there, and the blink recognises its resting state by comparing with
// this constant.
constexpr TColor kPinkFill = 0xC4C4FF;
constexpr TColor kPinkFillBlink = 0xD5D5FF;

// The general font of the system (the message font of the desktop).
QFont GeneralFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// QFont::pointSize answers -1 for a font whose size was given in pixels. The fallback of 9 keeps
// the sizes derived from this one positive.
int GeneralPointSize()
{
    const int size = GeneralFont().pointSize();
    return size > 0 ? size : 9;
}

// The size is counted from the general font, not from AFont: with a general size of 9 and an
// increment of 5 the result is 14, whatever size AFont has. SetQFont comes first because it brings
// in a whole font, on which size, colour and style are then laid.
TFont FontOf(const QFont &AFont, int ASizeIncrement, TColor AColor, TFontStyles AStyle = {})
{
    TFont font;
    font.SetQFont(AFont);
    font.SetSize(GeneralPointSize() + ASizeIncrement);
    font.SetColor(AColor);
    font.SetStyle(AStyle);
    return font;
}

// A link: hand cursor, no fill, grey text and a faded image when disabled.
void SetupLinkStyler(TPushStyler &AStyler)
{
    AStyler.SetCursor(Qt::PointingHandCursor);
    AStyler.Styles().Adapt().SetFillKind(fkClear);
    AStyler.Styles().Disabled().SetFontColor(kMedGray);
    AStyler.Styles().Disabled().SetImageEffects(pieDisable);
}

// An information bar: a solid fill with a solid edge around it.
void SetupBarStyler(TPushStyler &AStyler, TColor AFill)
{
    TPainterStyle &style = AStyler.Styles().Adapt();
    style.SetFillKind(fkSolid);
    style.SetFillColor(AFill);
    style.SetEdgeOuter(ekSolid);
}

} // namespace

// Builds the stylers first and then the painters that refer to them, all with FComponents as their
// owner. Only the fixed part of the look is set here. Fonts and the colours that depend on the
// system or the settings come from UpdateStyleDependent, which uses these pointers unchecked, so
// this method has to run before it.
void TGlobal::CreateStylers()
{
    QObject *owner = FComponents.get();
    auto push = [owner] { return new TPushStyler(owner); };
    // Makes one painter from an optional image list, a styler and its layout values. Several
    // painters may share a styler, so a change to ButtonStyler reaches both the large and the
    // small button painter.
    auto painter = [owner](TImageList *AImages, TStyler *AStyler, QMargins APadding,
                           TAlignKind AAlign = akCenter, TPainterOptions AOptions = {}) {
        auto *p = new TStyledPainter(owner);
        // Text-only painters pass nullptr and keep the default image settings. For the others the
        // image size is read from the list now, so the list must already have its final width and
        // height.
        if (AImages) {
            p->SetImages(AImages);
            p->SetImagesWidth(AImages->Width());
            p->SetImagesHeight(AImages->Height());
        }
        p->SetStyler(AStyler);
        p->SetPadding(APadding);
        p->SetAlignKind(AAlign);
        p->SetOptions(AOptions);
        return p;
    };

    LargeLinkStyler = push();
    LinkStyler = push();
    WebLinkStyler = push();
    // The three link stylers start out alike. They differ only in the fonts that
    // UpdateStyleDependent gives them.
    for (TPushStyler *s : {LargeLinkStyler, LinkStyler, WebLinkStyler})
        SetupLinkStyler(*s);

    ButtonStyler = push();
    ButtonStyler->SetMode(smThemeToolBtn);
    ButtonStyler->SetOptions(soLargeSigns);
    ButtonStyler->SetOptionsEx(psoCheckedEdgesOverHot | psoCheckedFillOverHot);
    // Checked and pressed share one look, so a button that stays down looks the same as one being
    // clicked.
    for (TPainterStyleEx *s : {&ButtonStyler->Styles().Checked(), &ButtonStyler->Styles().Pressed()}) {
        s->SetEdgeOuter(ekSolid);
        s->SetEdgeColor(16173200);
        s->SetFillKind(fkSolid);
        s->SetFillColor(15981760);
    }
    ButtonStyler->Styles().Hot().SetEdgeOuter(ekSolid);
    ButtonStyler->Styles().Hot().SetEdgeColor(16771276);
    ButtonStyler->Styles().Hot().SetFillKind(fkSolid);
    ButtonStyler->Styles().Hot().SetFillColor(16774117);
    ButtonStyler->Styles().Focused().SetOptions(psoFocusRect);

    StdButtonStyler = push();
    StdButtonStyler->SetMode(smThemeStdBtn);
    StdButtonStyler->SetOptions(soAllowFrameDefault | soLargeSigns);
    StdButtonStyler->Styles().Disabled().SetFontColor(clGrayText);

    // The fill colour is missing here because it is derived from clBtnFace in
    // UpdateStyleDependent.
    InfoStyler = new TStaticStyler(owner);
    InfoStyler->Style().SetFillKind(fkSolid);

    ExpandStyler = new TStaticStyler(owner);
    ExpandStyler->SetCursor(Qt::PointingHandCursor);
    // A dotted bottom edge and no fill leave just a line under the expander. The line takes its
    // colour from the link colour later on.
    ExpandStyler->Style().SetEdges(eBottom);
    ExpandStyler->Style().SetEdgeOuter(ekDot);
    ExpandStyler->Style().SetFillKind(fkClear);

    // The first two quick-filter stylers stay bare, since UpdateStyleDependent copies the look of
    // ButtonStyler into them. The reset styler is not part of that copy and therefore gets its
    // edge and fill right here.
    psFastFilter = push();
    psFastFilterActive = push();
    psFastFilterReset = push();
    psFastFilterReset->Styles().Adapt().SetEdgeOuter(ekSolid);
    psFastFilterReset->Styles().Adapt().SetEdgeColor(clSilver);
    psFastFilterReset->Styles().Adapt().SetFillKind(fkSolid);
    psFastFilterReset->Styles().Adapt().SetFillColor(12315135);

    GreenBarStyler = push();
    OrangeBarStyler = push();
    PinkBarStyler = push();
    // Only the fills are fixed. UpdateStyleDependent derives each edge colour from the fill it
    // finds in the styler.
    SetupBarStyler(*GreenBarStyler, 14809057);
    SetupBarStyler(*OrangeBarStyler, 12315135);
    SetupBarStyler(*PinkBarStyler, 12895487);

    TImageList *i16 = iml16();
    TImageList *i40 = iml40();
    // Used for painters that show running text: lines wrap, and poNoAccelChar is set so that an
    // ampersand in a message is not taken for a shortcut mark.
    const TPainterOptions textOnly = poWordWrap | poNoAccelChar;
    LargeLinkPainter = painter(i40, LargeLinkStyler, {});
    // The painters that use the 40 list all get ilTop, while those with the 16 list keep the
    // default layout.
    LargeLinkPainter->SetLayout(ilTop);
    LinkPainter = painter(i16, LinkStyler, {2, 2, 2, 2}, akBegin);
    LargeButtonPainter = painter(i40, ButtonStyler, {4, 4, 4, 4});
    LargeButtonPainter->SetLayout(ilTop);
    SmallButtonPainter = painter(i16, ButtonStyler, {4, 4, 4, 4});
    StdButtonPainter = painter(i16, StdButtonStyler, {6, 6, 6, 6}, akCenter, poWordWrap);
    LargeStdButtonPainter =
        painter(i40, StdButtonStyler, {12, 6, 12, 6}, akCenter, poWordWrap);
    LargeStdButtonPainter->SetLayout(ilTop);
    RichSubFormButtonPainter =
        painter(i16, StdButtonStyler, {6, 6, 6, 6}, akBegin, poEndEllipsis);
    // Paddings at least the design's, with room at the sides of wrapped text.
    InfoPainter = painter(nullptr, InfoStyler, {6, 6, 6, 7}, akBegin, textOnly);
    WebLinkPainter = painter(i16, WebLinkStyler, {0, 2, 0, 2}, akBegin, poNoAccelChar);
    ExpandPainter = painter(i16, ExpandStyler, {});
    spFastFilter = painter(i16, psFastFilter, {4, 2, 4, 2}, akCenter, poEndEllipsis);
    spFastFilterActive = painter(i16, psFastFilterActive, {4, 2, 4, 2}, akCenter, poEndEllipsis);
    spFastFilterReset = painter(i16, psFastFilterReset, {2, 2, 2, 2}, akCenter, poEndEllipsis);
    GreenBarPainter = painter(nullptr, GreenBarStyler, {8, 8, 8, 8}, akBegin, textOnly);
    OrangeBarPainter = painter(nullptr, OrangeBarStyler, {8, 8, 8, 8}, akBegin, textOnly);
    PinkBarPainter = painter(nullptr, PinkBarStyler, {8, 8, 8, 8}, akBegin, textOnly);
}

// Pairs each painter with the name of its member, so that callers can look one up or walk through
// them. The list is written by hand: a painter added to CreateStylers has to be added here too.
// The pointers are read at the time of the call, so CreateStylers must have run.
QList<QPair<QString, TStyledPainter *>> TGlobal::Painters() const
{
    return {
        {QStringLiteral("LargeLinkPainter"), LargeLinkPainter},
        {QStringLiteral("LinkPainter"), LinkPainter},
        {QStringLiteral("LargeButtonPainter"), LargeButtonPainter},
        {QStringLiteral("SmallButtonPainter"), SmallButtonPainter},
        {QStringLiteral("StdButtonPainter"), StdButtonPainter},
        {QStringLiteral("LargeStdButtonPainter"), LargeStdButtonPainter},
        {QStringLiteral("RichSubFormButtonPainter"), RichSubFormButtonPainter},
        {QStringLiteral("InfoPainter"), InfoPainter},
        {QStringLiteral("WebLinkPainter"), WebLinkPainter},
        {QStringLiteral("ExpandPainter"), ExpandPainter},
        {QStringLiteral("spFastFilter"), spFastFilter},
        {QStringLiteral("spFastFilterActive"), spFastFilterActive},
        {QStringLiteral("spFastFilterReset"), spFastFilterReset},
        {QStringLiteral("GreenBarPainter"), GreenBarPainter},
        {QStringLiteral("OrangeBarPainter"), OrangeBarPainter},
        {QStringLiteral("PinkBarPainter"), PinkBarPainter},
    };
}

// Sets everything that depends on the system font, the palette or the settings. It assigns to
// existing objects and creates none, so it can run again after a change of style. Step 4 copies
// from ButtonStyler, so changes to that styler's mode, options or states belong before it.
void TGlobal::UpdateStyleDependent()
{
    // 1. The default font: the system's general font.
    const QFont general = GeneralFont();
    QApplication::setFont(general);
    // 2. The configured cell colours over the window colour.
    const TGlobalSettings &settings = GlobalSettings();
    // System colours are turned into plain RGB values before blending, because a blend works on
    // the colour components.
    const TColor window = ColorToRGB(clWindow);
    StyleForReadOnly.Color = BlendColors(window, ColorToRGB(settings.ReadOnlyColor), 230);
    StyleForImportant.Color = BlendColors(window, ColorToRGB(settings.ImportantColor), 230);
    StyleForBack.Color = BlendColors(window, ColorToRGB(settings.BackColor), 230);
    // FontOf receives clGrayText for the font, and TextColor repeats it, so both places that hold
    // a text colour agree.
    StyleForDeleted.Font = FontOf(general, 0, clGrayText, fsStrikeOut);
    StyleForDeleted.TextColor = clGrayText;
    // 3. Content and selection.
    stContent.Color = clWindow;
    stContent.TextColor = clWindowText;
    stSelection.Color = clHighlight;
    stSelection.TextColor = clHighlightText;
    // 4. The quick-filter buttons look like tool buttons.
    psFastFilter->SetMode(ButtonStyler->Mode());
    psFastFilter->SetOptions(ButtonStyler->Options());
    psFastFilter->SetOptionsEx(ButtonStyler->OptionsEx());
    psFastFilter->SetFont(FontOf(general, 1, clBtnText));
    psFastFilter->SetStyles(ButtonStyler->Styles());
    // The active filter copies from psFastFilter, not from ButtonStyler, so it has to follow the
    // lines above. A bold font is what sets it apart.
    psFastFilterActive->SetMode(psFastFilter->Mode());
    psFastFilterActive->SetOptions(psFastFilter->Options());
    psFastFilterActive->SetFont(FontOf(general, 1, clBtnText, fsBold));
    psFastFilterActive->SetStyles(psFastFilter->Styles());
    // 5. Buttons, links and the information panel.
    ButtonStyler->SetFont(FontOf(general, 0, clBtnText));
    LargeLinkStyler->SetFont(FontOf(general, 5, clBtnText));
    LargeLinkStyler->Styles().Hot().SetFontColor(kHotLinkColor);
    LinkStyler->SetFont(FontOf(general, 1, clBtnText));
    LinkStyler->Styles().Hot().SetFontColor(kHotLinkColor);
    InfoStyler->SetFont(FontOf(general, 0, clBtnText));
    InfoStyler->Style().SetFillColor(LightenColor(clBtnFace, 15));
    // 6. The bars: black text, an edge darker than the fill.
    GreenBarStyler->SetFont(FontOf(general, 0, clBlack));
    OrangeBarStyler->SetFont(FontOf(general, 0, clBlack));
    PinkBarStyler->SetFont(FontOf(general, 0, clBlack));
    // The edge follows the fill, so a new fill in CreateStylers needs no second colour here. The
    // blink timer later changes the pink fill alone and leaves this edge as it is.
    GreenBarStyler->Styles().Adapt().SetEdgeColor(
        DarkenColor(GreenBarStyler->Styles().Adapt().FillColor(), 22));
    OrangeBarStyler->Styles().Adapt().SetEdgeColor(
        DarkenColor(OrangeBarStyler->Styles().Adapt().FillColor(), 22));
    PinkBarStyler->Styles().Adapt().SetEdgeColor(
        DarkenColor(PinkBarStyler->Styles().Adapt().FillColor(), 18));
    // 7. Web links and expanders in the style's link colour.
    const TColor linkColor = WebLinkColor(settings.Style);
    WebLinkStyler->SetFont(FontOf(general, 1, linkColor, fsUnderline));
    WebLinkStyler->Styles().Hot().SetFontColor(kHotLinkColor);
    StdButtonStyler->SetFont(FontOf(general, 0, clBtnText));
    ExpandStyler->SetFont(FontOf(general, 1, linkColor));
    ExpandStyler->Style().SetEdgeColor(linkColor);
}

// Styles numbered 2 and above share one colour and the lower ones the other: 1 gives 0xBC6700, 2
// gives 0xF2AD63.
TColor WebLinkColor(int AStyle)
{
    return AStyle >= 2 ? 0xF2AD63 : 0xBC6700;
}

// Switches between the two fills. A colour that is neither of them yields kPinkFill, so the blink
// falls into step after one call.
TColor PinkBarBlinkColor(TColor AColor)
{
    return AColor == kPinkFill ? kPinkFillBlink : kPinkFill;
}

// Keeps no flag of its own, as the current fill is the state. Starting from 0xC4C4FF, the first
// tick gives 0xD5D5FF and the second returns to 0xC4C4FF.
void TGlobal::tmPinkBarBlinkTimer()
{
    TPainterStyle &style = PinkBarStyler->Styles().Adapt();
    style.SetFillColor(PinkBarBlinkColor(style.FillColor()));
}

// Answers false for null and for widgets that are not combo boxes, because qobject_cast then gives
// null. The list counts as open only while its view is visible.
bool IsClosedComboBox(const QWidget *AControl)
{
    const auto *combo = qobject_cast<const QComboBox *>(AControl);
    return combo && !(combo->view() && combo->view()->isVisible());
}

// Enlarges the font by one step only while the widget still inherits it. WA_SetFont marks a font
// set on the widget itself.
void IncFontSizeIfParentFont(QWidget *AControl)
{
    if (!AControl || AControl->testAttribute(Qt::WA_SetFont))
        return;
    QFont font = AControl->font();
    if (font.pointSize() > 0)
        font.setPointSize(font.pointSize() + 1);
    else
        font.setPixelSize(font.pixelSize() + 1);
    // This also sets WA_SetFont, so a second call for the same widget leaves it alone and the size
    // does not grow again.
    AControl->setFont(font);
}

// The size is fixed at 10 points and does not follow the general font.
QFont MonospaceFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

// The colour is saved before SetQFont and put back after it, so the caller's text colour survives
// the change of font.
void SetMonospaceFont(TFont &AFont)
{
    const TColor color = AFont.Color();
    AFont.SetQFont(MonospaceFont());
    AFont.SetColor(color);
}

// Takes the typeface of the title font but counts the size from the general font: 9 becomes 13.
// The label must not be null.
void SetHeaderLabelFont(QLabel *ALabel)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setPointSize(GeneralPointSize() + 4);
    ALabel->setFont(font);
    QPalette palette = ALabel->palette();
    // Setting the role without naming a colour group changes the active, inactive and disabled
    // text alike.
    palette.setColor(QPalette::WindowText, ToQColor(clGrayText));
    ALabel->setPalette(palette);
    ALabel->setWordWrap(true);
}

// QChar::isDigit accepts decimal digits of other scripts besides 0 to 9. An empty text gives
// false.
bool ContainsDigit(const QString &AText)
{
    return std::any_of(AText.begin(), AText.end(), [](QChar c) { return c.isDigit(); });
}

// The text of a masked edit keeps the mask's separators, so a blank date may read ".." and is not
// an empty string. Looking for a digit avoids that, provided the mask's own fixed characters
// contain none.
bool IsMaskEditEmpty(const QLineEdit *AEdit)
{
    return !ContainsDigit(AEdit->text());
}

// Only the unaccented letters A to Z count as Latin, and any other letter counts as the second
// alphabet. Digits and signs are skipped, so "A-1" gives false while "Aж" gives true.
bool HasMixedAlphabets(const QString &AText)
{
    bool latin = false, other = false;
    for (QChar c : AText) {
        if (!c.isLetter())
            continue;
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            latin = true;
        else
            other = true;
    }
    return latin && other;
}
