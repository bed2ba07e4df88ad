/*
 * Draws and measures clients in the look a styler supplies, with an optional image list beside the
 * caption. Both DrawClient and CalcClientSize make the given client current in FClient, fetch the
 * style for its actual state and set the canvas font; the const helpers below them then read
 * FClient, FStyler and the font instead of taking them as arguments, so they need that setup
 * first. Drawing narrows one rectangle step by step: background, signs, padding, then caption and
 * image. Measuring adds up the same parts, which is why a change to one side usually needs its
 * counterpart in the other. Changes of the styler or the image list travel on to the clients
 * through NotifyClients.
 */
#include "controls/paint/baStyledPainter.h"

#include "controls/images/baImageList.h"
#include "controls/paint/baThemes.h"

#include <QPainter>
#include <QPolygon>

// ---------------------------------------------------------------- helpers

int GrayValue(int R, int G, int B)
{
    // The weights add up to 100, so 255, 255, 255 gives exactly 255 and the result never leaves
    // the range of its inputs.
    const int n = 30 * R + 59 * G + 11 * B;
    int q = n / 100;
    const int rest = n % 100;
    // Rounds to nearest, and an exact half to the even neighbour: 5, 0, 0 gives 150 and rounds up
    // from 1 to 2, while 1, 0, 20 gives 250 and stays at 2.
    if (rest > 50 || (rest == 50 && q % 2 == 1))
        ++q;
    return q;
}

// Moves a channel towards white by 100/255 of its distance from 255, in integer arithmetic: 0
// becomes 100, 100 becomes 160 and 255 stays 255.
int LightValue(int AValue)
{
    return std::clamp(AValue + 100 * (255 - AValue) / 255, 0, 255);
}

void ApplyImageEffects(QImage &AImage, TPainterStyleImageEffects AEffects)
{
    const bool gray = AEffects.testFlag(pieGray), light = AEffects.testFlag(pieLight);
    if (!gray && !light)
        return;
    // The channels are changed without touching alpha, so they must not be premultiplied:
    // lightening a premultiplied pixel could raise a colour above its alpha. The conversion also
    // guarantees the 32-bit pixels that the QRgb cast relies on.
    AImage = AImage.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < AImage.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(AImage.scanLine(y));
        for (int x = 0; x < AImage.width(); ++x) {
            int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            // Gray comes before light, so with both effects the lightened value is still a neutral
            // gray.
            if (gray)
                r = g = b = GrayValue(r, g, b);
            if (light) {
                r = LightValue(r);
                g = LightValue(g);
                b = LightValue(b);
            }
            line[x] = qRgba(r, g, b, qAlpha(line[x]));
        }
    }
}

namespace
{

// Gives a sign its pen and brush for the length of a scope and puts the painter's own settings
// back on every way out, so DrawSign can return from within a case.
struct PainterState {
    explicit PainterState(QPainter *APainter, const QColor &AColor) : P(APainter)
    {
        P->save();
        P->setRenderHint(QPainter::Antialiasing, false);
        // Width 0 is Qt's cosmetic pen: the line stays one pixel wide whatever the painter's
        // scale.
        P->setPen(QPen(AColor, 0));
        P->setBrush(AColor);
    }
    ~PainterState() { P->restore(); }
    QPainter *P;
};

} // namespace

// The meaning of AAnchor depends on the sign. A box or circle is centred on it, the check mark is
// laid out around it, and an arrow takes it as the top left corner of its bounding box. DrawSigns
// shifts the anchor for arrows accordingly.
void DrawSign(const TCanvas &ACanvas, TSignAt ASign, QPoint AAnchor, int s, TColor AColor,
              bool AChevron)
{
    QPainter *p = ACanvas.Painter();
    if (!p || ASign == saNone || AColor == clNone)
        return;
    const int X = AAnchor.x(), Y = AAnchor.y();
    switch (ASign) {
    case saNone:
        return;
    case saBox:
        ACanvas.FillRect(RectFromBounds(X - s, Y - s, X + s + 1, Y + s + 1), AColor);
        return;
    case saCircle: {
        PainterState state(p, ToQColor(AColor));
        p->drawRoundedRect(QRect(X - s, Y - s, 2 * s, 2 * s), 3, 3);
        return;
    }
    case saCheck: {
        PainterState state(p, ToQColor(AColor));
        // Keeps the stroke unit at 1 or more, so that the mark doesn't collapse to a point. With s
        // = 2 the mark spans 4 units across, with s = 4 the unit is 3 and it spans 12.
        const int u = std::max(s - 1, 1);
        // The second pass repeats the strokes one unit lower, which thickens the mark.
        for (int d = 0; d < 2; ++d) {
            p->drawLine(X - 2 * u, Y + d, X - u, Y + u + d);
            p->drawLine(X - u, Y + u + d, X + 2 * u, Y - 2 * u + d);
        }
        return;
    }
    default:
        break;
    }
    // Only arrows get this far. Each is a triangle whose middle point is the tip, 2 * s long at
    // the base and s deep: a down arrow at 10, 10 with s = 2 runs through 10, 10, then 12, 12,
    // then 14, 10.
    PainterState state(p, ToQColor(AColor));
    QPolygon shape;
    switch (ASign) {
    case saArrowDown:
        shape << QPoint(X, Y) << QPoint(X + s, Y + s) << QPoint(X + 2 * s, Y);
        break;
    case saArrowUp:
        shape << QPoint(X, Y + s) << QPoint(X + s, Y) << QPoint(X + 2 * s, Y + s);
        break;
    case saArrowRight:
        shape << QPoint(X, Y) << QPoint(X + s, Y + s) << QPoint(X, Y + 2 * s);
        break;
    case saArrowLeft:
        shape << QPoint(X + s, Y) << QPoint(X, Y + s) << QPoint(X + s, Y + 2 * s);
        break;
    default:
        return;
    }
    if (!AChevron) {
        p->drawPolygon(shape);
        return;
    }
    // A chevron is the open outline without the base, drawn twice one unit apart along the arrow's
    // axis to make it thicker. The list of points must therefore keep the tip in the middle, or
    // the open side would move.
    const bool vertical = ASign == saArrowDown || ASign == saArrowUp;
    p->drawPolyline(shape);
    p->drawPolyline(shape.translated(vertical ? QPoint(0, 1) : QPoint(1, 0)));
}

// ---------------------------------------------------------------- TStyledPainter

namespace
{

// Sets the painter's current client for one call and restores the previous
// one on exit, also on an exception.
struct ClientScope {
    // Binds to the painter's field by reference, so that the destructor writes back to the member
    // itself. A nested call for another client thus hands the outer client back.
    ClientScope(TPainterClient *&AField, TPainterClient *AClient) : Field(AField), Old(AField)
    {
        Field = AClient;
    }
    ~ClientScope() { Field = Old; }
    TPainterClient *&Field;
    TPainterClient *Old;
};

// Limits drawing to a rectangle for one scope. The clip is intersected with the one already set,
// so a partial repaint can't be widened, and a null painter is accepted and left alone.
struct ClipScope {
    ClipScope(QPainter *APainter, const QRect &AClip) : P(APainter)
    {
        if (P) {
            P->save();
            P->setClipRect(AClip, Qt::IntersectClip);
        }
    }
    ~ClipScope()
    {
        if (P)
            P->restore();
    }
    QPainter *P;
};

} // namespace

TStyledPainter::TStyledPainter(QObject *AOwner) : TSinglePainter(AOwner) {}

TStyledPainter::~TStyledPainter()
{
    // Both setters notify the clients, so they have to run here, while the base class still holds
    // the notifier that its own destructor frees.
    SetStyler(nullptr);
    SetImages(nullptr);
}

void TStyledPainter::SetImages(TImageList *AValue)
{
    if (FImages != AValue) {
        // The old list's connections go first; otherwise its later changes would still reach the
        // clients, and its destruction would clear FImages although another list is set by then.
        QObject::disconnect(FImagesChanged);
        QObject::disconnect(FImagesDestroyed);
        FImages = AValue;
        if (AValue) {
            FImagesChanged = connect(AValue, &TImageList::Changed, this,
                                     [this] { NotifyClients(cfRepaint | cfResize); });
            // The painter doesn't own the list. When the list dies first, the pointer is cleared
            // before the clients are told, so that a client which redraws at once doesn't reach
            // the dead object.
            FImagesDestroyed = connect(AValue, &QObject::destroyed, this, [this] {
                FImages = nullptr;
                NotifyClients(cfRepaint | cfResize);
            });
        }
    }
    // Runs for an unchanged list too, so setting the same list again makes the clients measure and
    // repaint.
    NotifyClients(cfRepaint | cfResize);
}

void TStyledPainter::SetStyler(TStyler *AValue)
{
    if (FStyler == AValue)
        return;
    // The link names StylerNotify as the receiver, so the new styler's changes arrive there. The
    // clients are told only after the relinking, when measuring and drawing can use the new
    // styler.
    RelinkNotifier(FStyler, AValue, TNotifier::Link(this, &TStyledPainter::StylerNotify));
    NotifyClients(cfAll);
}

// A null list means that the styler is to be dropped. Otherwise the notifications are walked in
// order and those that carry flags are passed to the clients with the flags unchanged; other kinds
// are skipped.
void TStyledPainter::StylerNotify(TNotifier *, TNotify *AFirst)
{
    if (!AFirst) {
        SetStyler(nullptr);
        return;
    }
    for (TNotify *n = AFirst; n; n = n->Next())
        if (auto *f = dynamic_cast<TFlagsNotify *>(n))
            NotifyClients(f->Flags());
}

TCursor TStyledPainter::GetCursor() const
{
    return FStyler ? FStyler->Cursor() : crDefault;
}

bool TStyledPainter::GetTransparent() const
{
    return FStyler && FStyler->HasTransparentState();
}

// Null only stands for a missing styler as far as the callers are concerned: they test FStyler
// first and then use the style without a check, so a styler has to supply a style for every state.
TPainterStyle *TStyledPainter::StateToStyle(TPainterClientStates AState) const
{
    return FStyler ? FStyler->StateToStyle(AState) : nullptr;
}

// Asked anew at each use rather than stored, so a themed styler falls back to the classic drawing
// path while style services are off.
bool TStyledPainter::Themed() const
{
    return FStyler && FStyler->Mode() != smClassic && StyleServicesEnabled();
}

// MeasureParts and DrawCaption both take their flags from here, which keeps the measured size in
// line with the drawn text.
TTextFlags TStyledPainter::TextFlags() const
{
    TTextFlags flags = tfExpandTabs | tfNoClip;
    if (FOptions.testFlag(poNoAccelChar))
        flags |= tfNoPrefix;
    if (FOptions.testFlag(poWordWrap))
        flags |= tfWordBreak;
    if (FOptions.testFlag(poEditControl))
        flags |= tfEditControl;
    if (FOptions.testFlag(poEndEllipsis))
        flags |= tfEndEllipsis;
    // With the image above or below, the lines of a wrapped caption are centred on each other;
    // beside an image they keep the default alignment.
    if (FLayout == ilTop || FLayout == ilBottom)
        flags |= tfCenter;
    return flags;
}

// Maps a state to a theme element, where the order of the tests decides between combined states.
// Pressed counts as pressed only while also hot; a button held down with the mouse moved off it
// shows as hot. Disabled outranks the rest for both button kinds. A tool button that is checked,
// pressed and hot shows as pressed, and without hot as checked-hot.
TThemedElementDetails TStyledPainter::ElementDetails(TPainterClientStates S) const
{
    using E = TThemedElement;
    const bool pressed = S.testFlag(psPressed), hot = S.testFlag(psHot);
    const bool checked = S.testFlag(psChecked), disabled = S.testFlag(psDisabled);
    TThemedElementDetails d;
    // A missing styler counts as classic, which leaves the details at their defaults. The themed
    // cases can therefore use FStyler without a test.
    switch (FStyler ? FStyler->Mode() : smClassic) {
    case smThemeHeader:
        d.Element = (checked || (pressed && hot)) ? E::HeaderItemPressed
                    : (pressed || hot)            ? E::HeaderItemHot
                                                  : E::HeaderItemNormal;
        break;
    case smThemeStdBtn:
        if (disabled)
            d.Element = E::ButtonDisabled;
        else if (checked || (pressed && hot))
            d.Element = E::ButtonPressed;
        else if (pressed || hot)
            d.Element = E::ButtonHot;
        else if (FStyler->Options().testFlag(soAllowFrameDefault) && FClient &&
                 FClient->QueryDefaulted())
            d.Element = E::ButtonDefaulted;
        else
            d.Element = E::ButtonNormal;
        break;
    case smThemeToolBtn:
        if (disabled)
            d.Element = E::ToolButtonDisabled;
        else if (pressed && hot)
            d.Element = E::ToolButtonPressed;
        else if (checked && (pressed || hot))
            d.Element = E::ToolButtonCheckedHot;
        else if (checked)
            d.Element = E::ToolButtonChecked;
        else if (pressed || hot)
            d.Element = E::ToolButtonHot;
        else
            d.Element = E::ToolButtonNormal;
        break;
    case smThemeStatusPane:
        d.Element = E::StatusPane;
        break;
    case smClassic:
        break;
    }
    return d;
}

void TStyledPainter::PrepareFont(TCanvas &ACanvas, TPainterStyle *AStyle) const
{
    // The whole font is replaced first, so nothing a previous client or style set on the canvas
    // carries over. DrawSigns later takes the sign colour from this font.
    ACanvas.Font = FStyler->Font();
    if (auto *ex = dynamic_cast<TPainterStyleEx *>(AStyle)) {
        ACanvas.Font.SetColor(ex->FontColor());
        ACanvas.Font.SetStyle(ex->FontStyle());
    }
}

// Needs FClient and the font from PrepareFont. A part that isn't shown gets size 0, 0, which the
// callers use to leave out the gap. AWidth 0 measures the caption without a width limit.
void TStyledPainter::MeasureParts(TCanvas &ACanvas, int AWidth, QSize &ACaption,
                                  QSize &AImage) const
{
    AImage =
        HasImage(FClient->QueryImageIndex()) ? QSize(FImagesWidth, FImagesHeight) : QSize(0, 0);
    ACaption = QSize(0, 0);
    if (FOptions.testFlag(poNoCaptions))
        return;
    const QString caption = FClient->QueryCaption();
    if (caption.isEmpty())
        return;
    constexpr int Huge = 134217727;
    int left = 0;
    const int right = AWidth == 0 ? Huge : AWidth;
    // An image beside the caption takes its room from the text before wrapping: with AWidth 100,
    // an image 16 wide and spacing 4, the text is measured between 20 and 100.
    if (AImage.width() > 0 && (FLayout == ilLeft || FLayout == ilRight))
        left += AImage.width() + FSpacing;
    const QRect r = ACanvas.TextRect(RectFromBounds(left, 0, right, Huge), caption, TextFlags());
    ACaption = r.size();
}

// Adds the sizes along the layout's direction and takes the larger one across it. An image of 16
// by 16 and a caption of 40 by 13 with spacing 4 need 60 by 16 side by side, or 40 by 33 stacked.
QSize TStyledPainter::ContentSize(TCanvas &ACanvas, int AWidth) const
{
    QSize caption, image;
    MeasureParts(ACanvas, AWidth, caption, image);
    if (FLayout == ilLeft || FLayout == ilRight) {
        int w = image.width() + caption.width();
        if (image.width() > 0 && caption.width() > 0)
            w += FSpacing;
        return QSize(w, std::max(image.height(), caption.height()));
    }
    int h = image.height() + caption.height();
    if (image.height() > 0 && caption.height() > 0)
        h += FSpacing;
    return QSize(std::max(image.width(), caption.width()), h);
}

void TStyledPainter::CalcClientSize(TPainterClient *AClient, TCanvas &ACanvas, int AWidth,
                                    QPoint &ASize)
{
    ClientScope scope(FClient, AClient);
    if (!FStyler) {
        TSinglePainter::CalcClientSize(AClient, ACanvas, AWidth, ASize);
        return;
    }
    TPainterStyle *style = StateToStyle(AClient->ActualState());
    PrepareFont(ACanvas, style);
    // Room is added for the four edge signs only; a centre sign is drawn over the content and
    // needs none.
    auto signSpace = [&](TSignPlace place) {
        return AClient->GetSignAt(place) != saNone ? FSignsSpacing : 0;
    };
    const QMargins borders = style->BorderSizes();
    int horz = signSpace(spLeft) + FPadding.left() + FPadding.right() + signSpace(spRight) +
               borders.left() + borders.right();
    int vert = signSpace(spTop) + FPadding.top() + FPadding.bottom() + signSpace(spBottom) +
               borders.top() + borders.bottom();
    // One pixel per side for the default frame, reserved whether or not the client is the default
    // button, so its size doesn't jump when that changes.
    if (FStyler->Options().testFlag(soAllowFrameDefault)) {
        horz += 2;
        vert += 2;
    }
    QSize content;
    if (AWidth < 1) {
        content = ContentSize(ACanvas, 0);
        // Empty content counts as 10, here and for the height below, so a client without caption
        // and image keeps a usable size.
        ASize.setX((content.width() == 0 ? 10 : content.width()) + horz);
    } else {
        ASize.setX(AWidth);
        // A fixed width is kept as given, and only what borders, padding and signs leave of it is
        // offered to the caption; this is what makes the height follow the wrapping.
        content = ContentSize(ACanvas, AWidth - horz);
    }
    ASize.setY((content.height() == 0 ? 10 : content.height()) + vert);
}

// Returns the rectangle left for signs, caption and image. The focus frame is drawn here too,
// before the clip to the content is set.
QRect TStyledPainter::DrawBackground(TCanvas &ACanvas, const QRect &ARect, TPainterStyle *AStyle,
                                     TPainterDrawFlags ADrawFlags) const
{
    QRect content;
    if (!Themed()) {
        const bool allowDefault = FStyler->Options().testFlag(soAllowFrameDefault);
        const bool defaulted = FClient->QueryDefaulted();
        content = AStyle->DrawBackground(ACanvas, ARect, FClient->QueryParentColor(),
                                         allowDefault && defaulted, nullptr, ADrawFlags);
        // A client that could show the default frame but doesn't gives up the pixel per side that
        // CalcClientSize reserved: 80 by 24 becomes 78 by 22.
        if (allowDefault && !defaulted)
            content = content.marginsRemoved(QMargins(1, 1, 1, 1));
    } else {
        const TThemedElementDetails details = ElementDetails(FClient->ActualState());
        // The default frame is passed as false because ElementDetails already picks the defaulted
        // element for a themed button.
        content = AStyle->DrawBackground(ACanvas, ARect, FClient->QueryParentColor(), false,
                                         &details, ADrawFlags);
    }
    if (AStyle->Options().testFlag(psoFocusRect) && !ADrawFlags.testFlag(pdfNoFocusFrame)) {
        ACanvas.PenColor = clWindowFrame;
        ACanvas.BrushColor = clBtnFace;
        // Where the background left a border, the focus frame moves one pixel inwards to stay
        // clear of it; without a border it runs along the edge itself.
        QRect focus = content;
        if (content != ARect)
            focus = focus.marginsRemoved(QMargins(1, 1, 1, 1));
        ACanvas.DrawFocusRect(focus);
    }
    return content;
}

// Draws the client's signs and returns the content without the strips they occupy. Each strip is
// laid out on the full content, not on what is left, so an edge sign stays centred on its side
// whichever others are present.
QRect TStyledPainter::DrawSigns(TCanvas &ACanvas, const QRect &AContent,
                                TPainterStyle *AStyle) const
{
    QRect remaining = AContent;
    const int l = AContent.x(), t = AContent.y(), r = RectRight(AContent), b = RectBottom(AContent);
    const int ss = FSignsSpacing;
    const int s = FStyler->Options().testFlag(soLargeSigns) ? 4 : 2;
    const int offset = TPainterStyle::GetOffset(AStyle->ContentOffset());
    const int shade = TPainterStyle::GetOffset(AStyle->CaptionShade());
    const bool chevron = FStyler->Options().testFlag(soChevronArrows);
    for (TSignPlace place : {spLeft, spRight, spTop, spBottom, spCenter}) {
        const TSignAt sign = FClient->GetSignAt(place);
        if (sign == saNone)
            continue;
        QRect strip;
        switch (place) {
        case spLeft:
            strip = RectFromBounds(l, t, l + ss, b);
            break;
        case spRight:
            strip = RectFromBounds(r - ss, t, r, b);
            break;
        case spTop:
            strip = RectFromBounds(l, t, r, t + ss);
            break;
        case spBottom:
            strip = RectFromBounds(l, b - ss, r, b);
            break;
        case spCenter:
            strip = AContent;
            break;
        }
        QPoint anchor((strip.x() + RectRight(strip)) / 2 + offset,
                      (strip.y() + RectBottom(strip)) / 2 + offset);
        // Turns the strip's centre into the top left corner DrawSign expects for arrows, going
        // back by half the arrow's size. A down arrow with s = 4 centred on 50, 10 gets the anchor
        // 46, 8 and so spans 46 to 54 across and 8 to 12 down.
        if (sign == saArrowLeft || sign == saArrowRight)
            anchor += QPoint(-(s / 2), -s);
        else if (sign == saArrowUp || sign == saArrowDown)
            anchor += QPoint(-s, -(s / 2));
        // The shade goes first so that the sign itself covers it where they overlap.
        if (shade != 0)
            DrawSign(ACanvas, sign, anchor + QPoint(shade, shade), s, AStyle->ShadeColor(),
                     chevron);
        DrawSign(ACanvas, sign, anchor, s, ACanvas.Font.Color(), chevron);
        switch (place) {
        case spLeft:
            remaining.setLeft(remaining.left() + ss);
            break;
        case spRight:
            remaining.setRight(remaining.right() - ss);
            break;
        case spTop:
            remaining.setTop(remaining.top() + ss);
            break;
        case spBottom:
            remaining.setBottom(remaining.bottom() - ss);
            break;
        case spCenter:
            break;
        }
    }
    return remaining;
}

// Lays out both parts once for all four layouts: the main axis runs across for left and right and
// down for top and bottom, and "first" is whichever part comes first along it.
void TStyledPainter::DrawCaptionAndImage(TCanvas &ACanvas, const QRect &AInner,
                                         TPainterStyle *AStyle) const
{
    QSize caption, image;
    MeasureParts(ACanvas, AInner.width(), caption, image);
    const int gap = (image.width() >= 1 && caption.width() >= 1) ? FSpacing : 0;
    const bool horizontal = FLayout == ilLeft || FLayout == ilRight;
    const bool imageFirst = FLayout == ilLeft || FLayout == ilTop;
    auto mainSize = [horizontal](QSize z) { return horizontal ? z.width() : z.height(); };
    auto crossSize = [horizontal](QSize z) { return horizontal ? z.height() : z.width(); };
    const QSize first = imageFirst ? image : caption, second = imageFirst ? caption : image;
    const int size1 = mainSize(first), size2 = mainSize(second);
    const int start = horizontal ? AInner.x() : AInner.y();
    const int end = horizontal ? RectRight(AInner) : RectBottom(AInner);
    const int total = size1 + gap + size2;
    // Negative when the parts don't fit. Centring then lets them stick out on both sides, where
    // DrawClient's clip cuts them off.
    const int free = end - start - total;
    int pos1 = start, pos2 = start;
    // With a range of 0 to 100, a first part of 16, a gap of 4 and a second part of 40, the total
    // is 60. The parts then start at 20 and 40 for akCenter, 0 and 20 for akBegin, 40 and 60 for
    // akEnd, and 0 and 60 for akOpposite.
    switch (FAlignKind) {
    case akCenter:
        pos1 = start + free / 2;
        pos2 = pos1 + size1 + gap;
        break;
    case akBegin:
        pos1 = start;
        pos2 = pos1 + size1 + gap;
        break;
    case akEnd:
        pos1 = end - total;
        pos2 = end - size2;
        break;
    case akOpposite:
        pos1 = start;
        pos2 = end - size2;
        break;
    }
    const int crossStart = horizontal ? AInner.y() : AInner.x();
    const int crossExtent = horizontal ? AInner.height() : AInner.width();
    // Centres a part on the cross axis and turns the main and cross positions back into x and y.
    auto place = [&](int mainPos, QSize size) {
        const int cross = crossStart + (crossExtent - crossSize(size)) / 2;
        return horizontal ? QRect(QPoint(mainPos, cross), size)
                          : QRect(QPoint(cross, mainPos), size);
    };
    QRect captionRect = place(imageFirst ? pos2 : pos1, caption);
    QPoint imagePos = place(imageFirst ? pos1 : pos2, image).topLeft();
    if (FStyler->Mode() == smThemeStdBtn && !StyleServicesEnabled())
        captionRect.translate(0, -1);
    const int offset = TPainterStyle::GetOffset(AStyle->ContentOffset());
    // Both parts move by the same offset, so the gap between them is kept.
    imagePos += QPoint(offset, offset);
    captionRect.translate(offset, offset);
    if (!FOptions.testFlag(poNoCaptions))
        DrawCaption(ACanvas, captionRect, FClient->QueryCaption(), AStyle);
    DrawImage(ACanvas, imagePos, FClient->QueryImageIndex(), AStyle);
}

void TStyledPainter::DrawCaption(TCanvas &ACanvas, QRect ARect, QString AText,
                                 TPainterStyle *AStyle) const
{
    if (AText.isEmpty())
        return;
    ACanvas.BrushClear = true;
    bool handled = false;
    // The rectangle and the text are this method's own copies, so the hook may change either for
    // the drawing below without affecting the caller. It can suppress the default text by setting
    // handled or by emptying the text.
    FClient->DoCustomDrawCaption(ACanvas, ARect, handled, AText);
    if (handled || AText.isEmpty())
        return;
    const TTextFlags flags = TextFlags();
    const int shade = TPainterStyle::GetOffset(AStyle->CaptionShade());
    if (shade != 0)
        ACanvas.DrawText(ARect.translated(shade, shade), AText, flags, AStyle->ShadeColor());
    if (Themed())
        DrawThemedText(ACanvas, ElementDetails(FClient->ActualState()), AText, ARect, flags);
    else
        ACanvas.DrawText(ARect, AText, flags);
}

void TStyledPainter::DrawImage(TCanvas &ACanvas, QPoint APos, int AIndex,
                               TPainterStyle *AStyle) const
{
    if (!HasImage(AIndex))
        return;
    QRect r(APos, QSize(FImagesWidth, FImagesHeight));
    bool handled = false;
    // The hook is asked before the painter is tested, so it runs even when the canvas has no
    // painter.
    FClient->DoCustomDrawImage(ACanvas, r, handled, AIndex);
    QPainter *p = ACanvas.Painter();
    if (handled || !p)
        return;
    const TPainterStyleImageEffects effects = AStyle->ImageEffects();
    const bool focus = effects.testFlag(pieFocus), enabled = !effects.testFlag(pieDisable);
    // The list can draw straight to the canvas only at its own size and without gray or light; the
    // other cases need the pixels in a bitmap first.
    if (FImages && FImages->Width() == FImagesWidth && FImages->Height() == FImagesHeight &&
        !effects.testFlag(pieGray) && !effects.testFlag(pieLight)) {
        FImages->Draw(*p, APos.x(), APos.y(), AIndex, focus, enabled);
        return;
    }
    if (!FImages)
        return; // a blank bitmap: nothing to show
    // A transparent bitmap of the list's size, the effects applied, stretched.
    // At the list's pixel ratio, so that the image stays sharp on scaled screens.
    const qreal ratio = FImages->PixelRatio();
    // The bitmap is sized in device pixels: a list width of 16 at a ratio of 1.25 gives 20.
    QImage bitmap(qRound(FImages->Width() * ratio), qRound(FImages->Height() * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    bitmap.setDevicePixelRatio(ratio);
    bitmap.fill(Qt::transparent);
    {
        // The inner block ends this painter before the effects run, since ApplyImageEffects
        // replaces the image and Qt doesn't allow that while a painter is active on it.
        QPainter bp(&bitmap);
        FImages->Draw(bp, 0, 0, AIndex, focus, enabled);
    }
    ApplyImageEffects(bitmap, effects);
    // Stretches from the list's size to the painter's own image size, which is what the layout was
    // measured with.
    p->drawImage(r, bitmap);
}

void TStyledPainter::DrawClient(TPainterClient *AClient, TCanvas &ACanvas, const QRect &ARect,
                                TPainterDrawFlags ADrawFlags)
{
    ClientScope scope(FClient, AClient);
    if (!FStyler) {
        DrawFallbackRectangle(ACanvas, ARect);
        return;
    }
    TPainterStyle *style = StateToStyle(AClient->ActualState());
    // The parent's background has to be down first, because a transparent style or a theme element
    // may leave parts of the rectangle uncovered.
    if (style->Transparent() || Themed())
        AClient->DoDrawParentBackground(ACanvas, ARect);
    PrepareFont(ACanvas, style);
    AClient->DoBeforeBackground(ACanvas, ARect);
    const QRect content = DrawBackground(ACanvas, ARect, style, ADrawFlags);
    AClient->DoAfterBackground(ACanvas, ARect);
    // From here to the end of the method drawing is confined to the content, including the two
    // remaining hooks. The background hooks above run without this clip and may use the whole
    // rectangle.
    ClipScope clip(ACanvas.Painter(), content);
    AClient->DoBeforeContent(ACanvas, content);
    const QRect remaining = DrawSigns(ACanvas, content, style);
    // Padding applies to caption and image only; the signs have already taken their strips from
    // the unpadded content.
    DrawCaptionAndImage(ACanvas, remaining.marginsRemoved(FPadding), style);
    AClient->DoAfterDraw(ACanvas, content);
}

void TStyledPainter::ClientChanges(TPainterClient *AClient, bool ACaptionChanged,
                                   int AOldImageIndex, int ANewImageIndex,
                                   TPainterClientStates AOldState, TPainterClientStates ANewState,
                                   bool &ANeedAdjustSize, bool &ANeedInvalidate)
{
    // The fallback rectangle shows neither caption, image nor state, so without a styler no change
    // matters and the flags stay as passed in.
    if (!FStyler)
        return;
    if (ACaptionChanged && !FOptions.testFlag(poNoCaptions)) {
        ANeedAdjustSize = true;
        ANeedInvalidate = true;
    }
    if (AOldImageIndex != ANewImageIndex && !FOptions.testFlag(poNoImages)) {
        ANeedAdjustSize = HasImage(AOldImageIndex) != HasImage(ANewImageIndex);
        ANeedInvalidate = true;
    }
    if (AOldState != ANewState) {
        // States that share one style object look the same in classic drawing, so moving between
        // them needs nothing. Themed drawing can't rely on that, since ElementDetails picks the
        // element from the state itself.
        if (Themed() || StateToStyle(AOldState) != StateToStyle(ANewState)) {
            ANeedAdjustSize = true;
            ANeedInvalidate = true;
        }
    }
}
