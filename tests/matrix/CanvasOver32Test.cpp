// The matrix canvas: pixel rules of its primitives, coordinates and text.
#include "MatrixTestUtil.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QStaticText>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Counts exact matches only, so a pixel blended even slightly towards another colour is left out.
int CountPixels(const QImage &AImage, QRgb AColor)
{
    int n = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            n += AImage.pixel(x, y) == AColor;
    return n;
}

// The smallest rectangle holding every pixel that differs from AColor.
QRect ChangedArea(const QImage &AImage, QRgb AColor)
{
    // Starts as a null rectangle. Uniting it with the first differing pixel gives just that pixel,
    // and if nothing differs the result stays empty, which the callers test with isEmpty.
    QRect area;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (AImage.pixel(x, y) != AColor)
                area |= QRect(x, y, 1, 1);
    return area;
}

TEST(CanvasOver32, RectangleWithoutColoursDrawsNothingAndAPenAloneAFrame)
{
    const QRect page(0, 0, 20, 20);
    const QImage none = PaintOnCanvas(page, [](TCanvasOver32 &C) {
        C.Rectangle(QRect(2, 2, 10, 8), clNone, clNone);
    });
    // The whole page of 20 x 20 pixels still has the window colour.
    EXPECT_EQ(CountPixels(none, WindowRgb()), 400);

    const QImage frame = PaintOnCanvas(page, [](TCanvasOver32 &C) {
        C.Rectangle(QRect(2, 2, 10, 8), clRed, clNone);
    });
    // The rectangle is 10 wide and 8 high. The frame has two full rows of 10 and two columns of 8
    // - 2 = 6 between them, 32 pixels with no corner counted twice.
    EXPECT_EQ(CountPixels(frame, Rgb(clRed)), 2 * 10 + 2 * 6);
    EXPECT_EQ(frame.pixel(2, 2), Rgb(clRed));
    EXPECT_EQ(frame.pixel(11, 9), Rgb(clRed));
    EXPECT_EQ(frame.pixel(12, 10), WindowRgb()); // right and bottom exclusive
    EXPECT_EQ(frame.pixel(5, 5), WindowRgb());   // inside untouched

    // With a brush too the fill shrinks by one on every side.
    const QImage both = PaintOnCanvas(page, [](TCanvasOver32 &C) {
        C.Rectangle(QRect(2, 2, 10, 8), clRed, clBlue);
    });
    // The frame takes one pixel on each side, which leaves 10 - 2 = 8 by 8 - 2 = 6 for the fill.
    EXPECT_EQ(CountPixels(both, Rgb(clBlue)), 8 * 6);
}

TEST(CanvasOver32, LinesLeaveOutTheirEndPoint)
{
    const QImage image = PaintOnCanvas(QRect(0, 0, 10, 10), [](TCanvasOver32 &C) {
        // Covers x from 1 to 5, five pixels, and leaves x = 6 alone.
        C.Line(1, 1, 6, 1, clRed);
        // Drawn upwards, so the start at y = 8 is painted and the end at y = 3 is not. The
        // direction decides which end is missing, not which is lower.
        C.Line(8, 8, 8, 3, clBlue);
    });
    EXPECT_EQ(CountPixels(image, Rgb(clRed)), 5);
    EXPECT_EQ(image.pixel(6, 1), WindowRgb());
    EXPECT_EQ(CountPixels(image, Rgb(clBlue)), 5);
    EXPECT_EQ(image.pixel(8, 3), WindowRgb());
    EXPECT_EQ(image.pixel(8, 8), Rgb(clBlue));
}

TEST(CanvasOver32, GridLinesLieOnTheLastPixelOfEveryStep)
{
    // With a step of 22 the lines lie at y = 21 and y = 43. A height of 21 ends at y = 20, just
    // short of the first line. A zero or negative step must draw nothing and must return, since a
    // loop advancing by it would never end.
    const struct {
        QRect Rect;
        int Step;
        int Lines; // expected horizontal lines
        int FirstY;
    } cases[] = {
        {QRect(0, 0, 30, 22), 22, 1, 21},
        {QRect(0, 0, 30, 44), 22, 2, 21},
        {QRect(0, 0, 30, 21), 22, 0, -1},
        {QRect(0, 0, 30, 22), 0, 0, -1},
        {QRect(0, 0, 30, 22), -3, 0, -1},
    };
    for (const auto &c : cases) {
        const QImage image = PaintOnCanvas(QRect(0, 0, 30, 50), [&](TCanvasOver32 &C) {
            C.HorzLines(c.Rect, c.Step, clRed);
        });
        // Each line runs over the full width of 30, so the count of pixels gives the count of
        // lines.
        EXPECT_EQ(CountPixels(image, Rgb(clRed)), c.Lines * 30) << c.Rect.height() << " " << c.Step;
        // A first row of -1 marks the cases without lines, where there is no pixel to look at.
        if (c.FirstY >= 0) {
            EXPECT_EQ(image.pixel(0, c.FirstY), Rgb(clRed));
        }
    }
    const QImage vert = PaintOnCanvas(QRect(0, 0, 30, 10), [](TCanvasOver32 &C) {
        // The same rule across: a width of 22 has its one line at x = 21, over the 10 rows of the
        // page.
        C.VertLines(QRect(0, 0, 22, 10), 22, clRed);
    });
    EXPECT_EQ(CountPixels(vert, Rgb(clRed)), 10);
    EXPECT_EQ(vert.pixel(21, 0), Rgb(clRed));
}

TEST(CanvasOver32, PageCoordinatesMapOntoThePaintedRectangle)
{
    // A paint of the page rectangle at (100, 50): a pixel at page (103, 52)
    // lands at (3, 2) of the result.
    const QRect page(100, 50, 10, 10);
    const QImage image = PaintOnCanvas(page, [&](TCanvasOver32 &C) {
        // This rectangle reaches x = 100 and y = 50 and so shares exactly one pixel with the page,
        // which is enough to be visible. The next one ends at (99, 49) and touches the page only
        // at its corner.
        EXPECT_TRUE(C.RectVisible(QRect(95, 45, 6, 6)));
        EXPECT_FALSE(C.RectVisible(QRect(0, 0, 100, 50)));
        C.SetPixels(103, 52, clRed);
        C.SetPixels(99, 52, clRed); // outside: nothing
    });
    EXPECT_EQ(CountPixels(image, Rgb(clRed)), 1);
    EXPECT_EQ(image.pixel(3, 2), Rgb(clRed));
}

TEST(CanvasOver32, OpacityBlendsAndOpaqueCopies)
{
    const QImage image = PaintOnCanvas(QRect(0, 0, 4, 1), [](TCanvasOver32 &C) {
        C.Rectangle(QRect(0, 0, 4, 1), clNone, clWhite);
        // Black at opacity 128 over white gives 255 * (255 - 128) / 255 = 127. The check allows 2
        // for rounding, while at 255 the colour must be copied exactly.
        C.Rectangle(QRect(0, 0, 2, 1), clNone, clBlack, 128);
        C.Rectangle(QRect(2, 0, 2, 1), clNone, clBlack, 255);
    });
    EXPECT_NEAR(qRed(image.pixel(0, 0)), 127, 2);
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
}

TEST(CanvasOver32, TextRectWithoutHorizontalOptionStartsAtX)
{
    // The rectangle's left edge changes from 0 to 40 and the text must not move, since without a
    // horizontal option X is a page coordinate.
    for (int rectLeft : {0, 40}) {
        const QImage image = PaintOnCanvas(QRect(0, 0, 200, 30), [&](TCanvasOver32 &C) {
            C.Font().SetColor(clBlack);
            C.TextRect(QStringLiteral("HHH"), QRect(rectLeft, 0, 150, 30), ctoVCenter, 70, 0);
        });
        const QRect area = ChangedArea(image, WindowRgb());
        ASSERT_FALSE(area.isEmpty());
        // The first glyph may begin a little to the right of its origin, so up to 3 pixels are
        // allowed.
        EXPECT_GE(area.left(), 70) << rectLeft;
        EXPECT_LE(area.left(), 73) << rectLeft;
    }
    // With ctoLeft the X is an offset from the rectangle's left.
    const QImage offset = PaintOnCanvas(QRect(0, 0, 200, 30), [](TCanvasOver32 &C) {
        C.Font().SetColor(clBlack);
        C.TextRect(QStringLiteral("HHH"), QRect(40, 0, 150, 30), ctoLeft | ctoVCenter, 10, 0);
    });
    // The rectangle's left of 40 plus the offset of 10 gives 50, again with 3 pixels for the
    // glyph's own margin.
    EXPECT_GE(ChangedArea(offset, WindowRgb()).left(), 50);
    EXPECT_LE(ChangedArea(offset, WindowRgb()).left(), 53);
}

TEST(CanvasOver32, MultiLineTextAlignedToTheBottomEndsAtTheBottom)
{
    const QImage image = PaintOnCanvas(QRect(0, 0, 200, 100), [](TCanvasOver32 &C) {
        C.Font().SetColor(clBlack);
        // A lone "\r" must break the line. The page is 20 rows higher than the rectangle, so text
        // running past the bottom would be seen and not cut off by the image.
        C.TextRect(QStringLiteral("Hg\rHg"), QRect(0, 0, 200, 80), ctoLeft | ctoBottom, 0, 0);
    });
    const QRect area = ChangedArea(image, WindowRgb());
    ASSERT_FALSE(area.isEmpty());
    // The rectangle's last row is 79. The lower bound of 70 leaves room for the space a font keeps
    // under its letters.
    EXPECT_LE(area.bottom(), 79);
    EXPECT_GE(area.bottom(), 70);
    EXPECT_GT(area.height(), 15); // two lines
}

TEST(CanvasOver32, HalfTransparentTextBlendsAndTouchesNothingElse)
{
    const QRect page(0, 0, 120, 30);
    QImage opaque, half;
    opaque = PaintOnCanvas(page, [](TCanvasOver32 &C) {
        // On plain white the darkness of a pixel, 255 minus its red, shows directly how much the
        // black text covers it.
        C.Rectangle(QRect(0, 0, 120, 30), clNone, clWhite);
        C.Font().SetColor(clBlack);
        C.TextRect(QStringLiteral("HHHH"), QRect(0, 0, 120, 30), ctoLeft | ctoVCenter, 5, 0);
    });
    half = PaintOnCanvas(page, [](TCanvasOver32 &C) {
        C.Rectangle(QRect(0, 0, 120, 30), clNone, clWhite);
        C.Font().SetColor(clBlack);
        C.TextRect(QStringLiteral("HHHH"), QRect(0, 0, 120, 30), ctoLeft | ctoVCenter, 5, 0, 128);
    });
    int glyphPixels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb o = opaque.pixel(x, y);
            const QRgb h = half.pixel(x, y);
            // Pixels the opaque text left white must be white here too, so the translucent way of
            // drawing may not touch the surroundings of the glyphs.
            if (o == qRgb(255, 255, 255)) { // not a glyph pixel
                EXPECT_EQ(h, qRgb(255, 255, 255)) << x << "," << y;
                continue;
            }
            // Each glyph pixel covers half as much as when opaque.
            ++glyphPixels;
            // A fully black pixel has 255 * 128 / 255 = 128 expected, and an edge pixel of
            // darkness 100 has 50. The tolerance of 3 is for rounding.
            EXPECT_NEAR(255 - qRed(h), (255 - qRed(o)) * 128 / 255, 3) << x << "," << y;
        }
    // Without this the test would pass if no text had been drawn at all.
    EXPECT_GT(glyphPixels, 20);
}

TEST(CanvasOver32, EmptyTextDrawsNothing)
{
    const QImage image = PaintOnCanvas(QRect(0, 0, 50, 20), [](TCanvasOver32 &C) {
        C.Font().SetColor(clBlack);
        C.TextRect(QString(), QRect(0, 0, 50, 20), ctoCenter | ctoVCenter, 0, 0);
        C.TextOut(QString(), 0, 0);
    });
    // All 50 x 20 pixels keep the window colour, so neither TextRect nor TextOut leaves a trace
    // for an empty string.
    EXPECT_EQ(CountPixels(image, WindowRgb()), 1000);
}

// The kept widths and layouts are those the font gives now: measured again
// after a change of the font, and a kept layout paints as a new one.
TEST(CanvasOver32, KeptTextWidthsAndLayoutsFollowTheFont)
{
    TCanvasOver32 canvas;
    // The last text has letter pairs that fonts often kern or join, so its width need not be the
    // sum of the letters' widths. The empty string must measure as the font measures it as well.
    const QStringList texts = {QString(), QStringLiteral("И"), QStringLiteral("Иванов"),
                               QStringLiteral("Иванов Иван 12"), QStringLiteral("AVAW fi ff")};
    // Size 9 comes back after 14, so a width kept for the other size would be noticed in both
    // directions.
    for (const int size : {9, 14, 9}) {
        canvas.Font().SetSize(size);
        // The first round may have to measure; the second asks for the same texts again, when
        // their widths can come from those kept.
        for (int round = 0; round < 2; ++round)
            for (const QString &text : texts)
                EXPECT_EQ(canvas.CachedTextWidth(text), canvas.Metrics().horizontalAdvance(text))
                    << size << " " << text.toStdString();
    }
    canvas.Font().SetSize(14);
    const QRect page(0, 0, 200, 24);
    const auto paint = [&](TCanvasOver32 &ACanvas, const QStaticText &AText) {
        return PaintOnCanvas(ACanvas, page, [&](TCanvasOver32 &C) {
            C.DrawStaticText(AText, 3, 2, QRect(0, 0, 90, 24), clBlack);
        });
    };
    for (const QString &text : texts) {
        QStaticText fresh(text);
        // By default QStaticText guesses whether a text is rich text. The plain format is set so
        // that the text is taken letter by letter.
        fresh.setTextFormat(Qt::PlainText);
        // The expected picture comes from a canvas of its own and a layout made here, so nothing
        // kept by the tested canvas can get into it.
        TCanvasOver32 other;
        other.Font().SetSize(14);
        const QImage expected = paint(other, fresh);
        // Laid out at its first paint, then kept: both paints as the fresh one.
        EXPECT_EQ(paint(canvas, canvas.CachedStaticText(text)), expected) << text.toStdString();
        EXPECT_EQ(paint(canvas, canvas.CachedStaticText(text)), expected) << text.toStdString();
    }
}

// The widths and layouts are kept per font: through changes of the font's
// name, size, style and colour in a random order (back to earlier fonts too,
// and within a paint), a kept width is the one the font gives now and a kept
// layout paints as a fresh one on a canvas of that font, at pixel ratios 1
// and 2.
TEST(CanvasOver32, KeptTextsPerFontAreThoseOfTheFontNow)
{
    // If a family is not installed, Qt chooses another one. The test still holds, because the
    // tested and the expected side ask for the same font.
    const QStringList names = {QGuiApplication::font().family(), QStringLiteral("DejaVu Serif"),
                               QStringLiteral("DejaVu Sans Mono")};
    const int sizes[] = {7, 9, 14};
    // Bold and italic can change the widths, while underline and strike-out add lines to the
    // picture, so the styles test both measuring and painting.
    const TFontStyles styles[] = {{}, fsBold, fsItalic, fsBold | fsItalic, fsUnderline, fsStrikeOut};
    const TColor colours[] = {clBlack, clGray, clRed, clWindowText, clBlue};
    const QStringList texts = {QStringLiteral("И"), QStringLiteral("Ив"), QStringLiteral("Иванов"),
                               QStringLiteral("Иванов Иван 12"), QStringLiteral("AVAW fi ff"),
                               QStringLiteral("2: Петров, Сидоров"), QStringLiteral("W"),
                               QStringLiteral("Ёжик é ß")};
    const QRect page(0, 0, 180, 48);
    // Only rows 0 to 23 are compared. The first text is clipped to rows 24 to 47 and can't disturb
    // them, although it is painted before the font changes.
    const QRect shown(0, 0, 180, 24); // the tested text's rows; the first text's below
    // The seed is fixed, so each run takes the same steps and the step number in a failure message
    // can be reached again.
    QRandomGenerator random(110);
    TCanvasOver32 canvas;
    for (int step = 0; step < 80; ++step) {
        // The ratio changes at each step on the same canvas, so a layout kept at one pixel ratio
        // is soon asked for at the other.
        const qreal ratio = step % 2 ? 2 : 1;
        const QString first = texts[random.bounded(int(texts.size()))];
        const QString text = texts[random.bounded(int(texts.size()))];
        canvas.BeginPaint(page, page, ratio);
        canvas.Rectangle(page, clNone, clWhite);
        // The font is on the painter when it changes.
        canvas.DrawStaticText(canvas.CachedStaticText(first), 2, 26, QRect(0, 24, 180, 24), clBlack);
        // This is the canvas's own font, taken by reference. A change made through it in the
        // middle of a paint must be noticed without any further call.
        TFont &font = canvas.Font();
        // One property changes per step and the others carry over, so the steps build up
        // combinations and also come back to earlier ones.
        switch (random.bounded(4)) {
        case 0:
            font.SetName(names[random.bounded(int(names.size()))]);
            break;
        case 1:
            font.SetSize(sizes[random.bounded(int(std::size(sizes)))]);
            break;
        case 2:
            font.SetStyle(styles[random.bounded(int(std::size(styles)))]);
            break;
        default:
            font.SetColor(colours[random.bounded(int(std::size(colours)))]);
            break;
        }
        // The reference is made straight from the TFont, so the checks below compare the canvas's
        // kept font and metrics with newly made ones.
        const QFont qtFont = font.ToQFont();
        ASSERT_EQ(canvas.QtFont(), qtFont) << step;
        const QFontMetrics metrics(qtFont);
        EXPECT_EQ(canvas.Metrics().height(), metrics.height()) << step;
        EXPECT_EQ(canvas.TextHeight(), metrics.height()) << step;
        // The list starts with the text that was laid out before the font changed, as its width is
        // the likeliest to be out of date.
        for (const QString &measured : {first, text, texts[random.bounded(int(texts.size()))]})
            EXPECT_EQ(canvas.CachedTextWidth(measured), metrics.horizontalAdvance(measured))
                << step << " " << measured.toStdString();
        canvas.DrawStaticText(canvas.CachedStaticText(text), 2, 3, shown, font.Color());
        // The paint is ended here, and the picture is then read from the canvas's own image.
        canvas.AbortPaint();
        // The image is measured in device pixels: the 180 x 24 rows shown are 360 x 48 pixels at
        // ratio 2.
        const QRect pixels(0, 0, int(shown.width() * ratio), int(shown.height() * ratio));
        const QImage painted = canvas.Bitmap().copy(pixels);

        // The same picture without the first text: a new canvas takes over the changed font and
        // paints a layout that has never been kept.
        TCanvasOver32 fresh;
        fresh.Font().Assign(font);
        QStaticText plain(text);
        plain.setTextFormat(Qt::PlainText);
        fresh.BeginPaint(page, page, ratio);
        fresh.Rectangle(page, clNone, clWhite);
        fresh.DrawStaticText(plain, 2, 3, shown, font.Color());
        fresh.AbortPaint();
        // Stops at the first difference, since later steps go on with the same canvas and would
        // most likely only repeat the failure.
        ASSERT_EQ(painted, fresh.Bitmap().copy(pixels)) << step << " " << text.toStdString();
    }
}

// A font's kept widths and layouts are shared by the canvases of the thread
// that use the font: canvases made and freed in a random order over more
// fonts than a canvas keeps, each measuring and painting after others have
// gone, give the widths the font gives now and paint as a fresh layout.
TEST(CanvasOver32, CanvasesComingAndGoingShareTheKeptTextsOfTheirFonts)
{
    const QStringList texts = {QStringLiteral("Иванов"), QStringLiteral("Иванов Иван 12"),
                               QStringLiteral("2: Петров, Сидоров"), QStringLiteral("AVAW fi ff")};
    const QRect page(0, 0, 180, 24);
    QRandomGenerator random(111);
    std::vector<std::unique_ptr<TCanvasOver32>> canvases;
    for (int step = 0; step < 60; ++step) {
        // Below two canvases one is added, at four one is removed, and in between chance decides.
        // The number stays between 1 and 4, so there is a canvas to pick below and bounded is
        // never given zero.
        if (canvases.size() < 2 || (canvases.size() < 4 && random.bounded(2) == 0))
            canvases.push_back(std::make_unique<TCanvasOver32>());
        else
            canvases.erase(canvases.begin() + random.bounded(int(canvases.size())));
        // Any canvas may be picked, also one whose font was last used together with a canvas that
        // has since been freed.
        TCanvasOver32 &canvas = *canvases[random.bounded(int(canvases.size()))];
        // Gives the sizes 6 to 17. Whatever is dropped to make room for a new font must be made
        // again correctly when that size returns.
        canvas.Font().SetSize(6 + random.bounded(12)); // more sizes than a canvas keeps fonts
        const QString text = texts[random.bounded(int(texts.size()))];
        const QFontMetrics metrics(canvas.Font().ToQFont());
        EXPECT_EQ(canvas.CachedTextWidth(text), metrics.horizontalAdvance(text))
            << step << " " << text.toStdString();
        const auto paint = [&](TCanvasOver32 &ACanvas, const QStaticText &AText) {
            return PaintOnCanvas(ACanvas, page, [&](TCanvasOver32 &C) {
                C.DrawStaticText(AText, 3, 2, page, clBlack);
            });
        };
        // This layout is made here and not taken from CachedStaticText, so a wrong shared layout
        // can't appear on both sides of the comparison.
        QStaticText plain(text);
        plain.setTextFormat(Qt::PlainText);
        TCanvasOver32 fresh;
        fresh.Font().Assign(canvas.Font());
        ASSERT_EQ(paint(canvas, canvas.CachedStaticText(text)), paint(fresh, plain))
            << step << " " << text.toStdString();
    }
}

// A clipped text paints as when drawn with the clip on the canvas image
// itself: over bars of many colours, in black and grey, with clips cutting
// glyphs on every side, at the painting rectangle's edges, in the image's
// top and bottom rows and taller than a band, at pixel ratios 1 and 2.
TEST(CanvasOver32, ClippedTextsPaintAsDrawnWithTheClipOnTheImage)
{
    const QStringList texts = {QStringLiteral("Иванов Иван"), QStringLiteral("AVAW fi ff Ty"),
                               QStringLiteral("2: Петров, Сидоров"), QStringLiteral("Ёжик é ß"),
                               QStringLiteral("W"), QStringLiteral("Smith 😀 Jones")};
    // Among the grounds, clNone leaves the bar unfilled, so that caption is drawn over whatever
    // the earlier ones left there.
    const TColor colours[] = {clBlack, clGray, clWhite, clRed, clYellow, clBlue, clNone};
    for (const qreal ratio : {1.0, 2.0})
        for (const int size : {7, 9, 14})
            for (const QRect page : {QRect(0, 0, 320, 200), QRect(37, 1053, 300, 180)}) {
                // The seed is made of size, ratio and page top, so each combination has its own
                // captions and repeats them on every run. Size 9 at ratio 2 on the first page
                // gives 9020.
                QRandomGenerator random(quint32(size * 1000 + ratio * 10 + page.top()));
                struct TCaption {
                    int X, Y;
                    QRect Clip;
                    TColor Colour;
                    QRect Bar;
                    TColor Fill;
                    QString Text;
                };
                // The captions are drawn up once, before painting, so that both ways of painting
                // get exactly the same list in the same order.
                std::vector<TCaption> captions;
                for (int i = 0; i < 150; ++i) {
                    TCaption c;
                    // Starting up to 20 pixels left of the page and 12 above it, some texts are
                    // cut by the page itself and not only by their clip.
                    c.X = page.left() + random.bounded(-20, page.width());
                    c.Y = page.top() + random.bounded(-12, page.height());
                    const int top = c.Y + random.bounded(-4, 6);
                    // Each 25th clip is 120 high, far more than a line of text. The others are 0
                    // to 23 high, so empty clips occur as well and must draw nothing.
                    const int height = i % 25 == 0 ? 120 : random.bounded(0, 24);
                    c.Clip = QRect(c.X + random.bounded(-6, 40), top, random.bounded(0, 90), height);
                    // Clips on the painting rectangle's edges and corners.
                    if (i % 10 == 1)
                        c.Clip.moveTop(page.top() - random.bounded(0, 5));
                    // The clip's last row is put on the page's last row or up to 4 rows below it,
                    // which brings the text to the end of the image.
                    if (i % 10 == 2)
                        c.Clip.moveBottom(page.bottom() + random.bounded(0, 5));
                    if (i % 10 == 3)
                        c.Clip.moveLeft(page.left() - random.bounded(0, 5));
                    c.Colour = i % 3 == 0 ? clGray : clBlack;
                    // The bar reaches one row above and below the clip and up to 7 pixels to each
                    // side, so text that leaks out of the clip lands on a coloured ground and
                    // shows.
                    c.Bar = c.Clip.adjusted(-random.bounded(0, 8), -1, random.bounded(0, 8), 1);
                    c.Fill = colours[random.bounded(int(std::size(colours)))];
                    c.Text = texts[random.bounded(int(texts.size()))];
                    captions.push_back(c);
                }
                // With AOnImage the text is drawn by Qt's painter under a plain clip, which gives
                // the expected picture. Without it the same caption goes through DrawStaticText.
                const auto paint = [&](bool AOnImage) {
                    TCanvasOver32 canvas;
                    canvas.Font().SetSize(size);
                    canvas.BeginPaint(page, page, ratio);
                    for (const TCaption &c : captions) {
                        // Yellow is laid on at opacity 128, so the text also meets ground mixed
                        // from several earlier layers, while the other bars cover fully.
                        canvas.Rectangle(c.Bar, clNone, c.Fill, quint8(c.Fill == clYellow ? 128 : 255));
                        const QStaticText text = canvas.CachedStaticText(c.Text);
                        if (!AOnImage) {
                            canvas.DrawStaticText(text, c.X, c.Y, c.Clip, c.Colour);
                            continue;
                        }
                        // setClipRect replaces the painter's clip, so the canvas's own clip has to
                        // be cut in by hand, or the text could pass the page's edge.
                        const QRect clip = c.Clip & canvas.ClipRect();
                        if (clip.isEmpty())
                            continue;
                        QPainter &dc = canvas.DC();
                        dc.setClipRect(clip);
                        dc.setFont(canvas.QtFont());
                        dc.setPen(CanvasColor(c.Colour));
                        dc.drawStaticText(QPoint(c.X, c.Y), text);
                        // The canvas's clip is put back, as the next bar is painted with the same
                        // painter and would otherwise be cut to this caption.
                        dc.setClipRect(canvas.ClipRect());
                    }
                    canvas.AbortPaint();
                    return canvas.Bitmap().copy();
                };
                const QImage expected = paint(true);
                ASSERT_EQ(paint(false), expected) << ratio << " " << size << " " << page.top();
                // Something was drawn in each colour.
                EXPECT_GT(CountPixels(expected, Rgb(clBlack)), 20);
            }
}

// The fills written into the image directly give the pixels the painter
// gives: frames, lines, pixels and grid lines in opaque and translucent
// colours, over opaque and translucent pixels, with clips on every side and
// beyond the painting rectangle, at pixel ratios 1, 2 and 3 (and 1.5, where
// the painter fills).
TEST(CanvasOver32, DirectFillsPaintAsThePainter)
{
    // The two colours given as numbers have three different channels, none of them 0 or 255, so
    // mixed-up channels or rounding errors show up in the pixels.
    const TColor colours[] = {clBlack, clWhite, clRed, clYellow, clBlue, TColor(0x00345678),
                              TColor(0x00FEDCBA), clNone};
    // Opaque stands twice to be drawn more often. 254 is the nearest value that must still blend,
    // and 0 must leave the pixels as they are.
    const quint8 alphas[] = {255, 255, 254, 180, 128, 120, 15, 1, 0};
    for (const qreal ratio : {1.0, 2.0, 3.0, 1.5})
        for (const QRect page : {QRect(0, 0, 97, 61), QRect(-13, 1040, 120, 45)}) {
            QRandomGenerator random(quint32(ratio * 100 + page.top()));
            // Points lie up to 8 pixels outside the page on either side, so shapes are cut at each
            // edge and some miss the page altogether.
            const auto point = [&] {
                return QPoint(page.left() + random.bounded(-8, page.width() + 8),
                              page.top() + random.bounded(-8, page.height() + 8));
            };
            // Sizes start at -2, so empty and negative rectangles are among the steps, and both
            // ways must treat them alike.
            const auto rect = [&] {
                return QRect(point(), QSize(random.bounded(-2, 40), random.bounded(-2, 30)));
            };
            const auto colour = [&] { return colours[random.bounded(int(std::size(colours)))]; };
            const auto alpha = [&] { return alphas[random.bounded(int(std::size(alphas)))]; };
            // Step has a meaning for each kind: the distance of grid lines, the direction of a
            // line, or, when 0, the return of the clip to the whole page.
            struct TStep {
                int Kind;
                QRect R;
                TColor Pen, Brush;
                quint8 Alpha;
                int Step;
            };
            std::vector<TStep> steps;
            for (int i = 0; i < 400; ++i)
                steps.push_back({random.bounded(6), rect(), colour(), colour(), alpha(),
                                 random.bounded(-1, 9)});
            // Translucent pixels beneath, premultiplied.
            QImage under(page.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < under.height(); ++y)
                for (int x = 0; x < under.width(); ++x) {
                    // About one pixel in three gets a random alpha and the rest are opaque. The
                    // colour is premultiplied, as the image's format requires.
                    const int a = random.bounded(3) == 0 ? random.bounded(256) : 255;
                    under.setPixel(x, y, qPremultiply(qRgba(random.bounded(256), random.bounded(256),
                                                            random.bounded(256), a)));
                }
            const auto paint = [&](bool ADirect) {
                TCanvasOver32 canvas;
                // Set before the paint begins, so that all the fills of one picture are made in
                // the same way.
                canvas.SetDirectFills(ADirect);
                canvas.BeginPaint(page, page, ratio);
                QPainter &dc = canvas.DC();
                dc.save();
                // Source mode replaces the pixels together with their alpha. The usual mode would
                // blend them with what BeginPaint left and lose the translucent ones. The restore
                // brings the usual mode back for the fills.
                dc.setCompositionMode(QPainter::CompositionMode_Source);
                dc.drawImage(QRectF(page), under);
                dc.restore();
                for (const TStep &s : steps)
                    switch (s.Kind) {
                    case 0:
                    case 1:
                        canvas.Rectangle(s.R, s.Pen, s.Brush, s.Alpha);
                        break;
                    case 2:
                        // Step 2 gives a horizontal line, 3 a vertical one, and 0 or 6 a slanting
                        // one. With step 1 both ends are the same point, a line of no length.
                        canvas.Line(s.R.left(), s.R.top(), s.Step % 2 ? s.R.left() : RectRight(s.R),
                                    s.Step % 3 ? s.R.top() : RectBottom(s.R), s.Pen, s.Alpha);
                        break;
                    case 3:
                        canvas.SetPixels(s.R.left(), s.R.top(), s.Brush);
                        break;
                    case 4:
                        // Odd steps go to the horizontal lines and even ones to the vertical. The
                        // range starts at -1, so both also get a step that is not positive: -1
                        // here and 0 below.
                        if (s.Step % 2)
                            canvas.HorzLines(s.R, s.Step, s.Pen, s.Alpha);
                        else
                            canvas.VertLines(s.R, s.Step, s.Pen, s.Alpha);
                        break;
                    default:
                        // The new clip stays for the steps that follow until the next of this
                        // kind. It may reach beyond the page, and both ways must still keep within
                        // the image.
                        canvas.SetClipRect(s.Step == 0 ? page : s.R.adjusted(-10, -10, 30, 30));
                        break;
                    }
                canvas.AbortPaint();
                return canvas.Bitmap().copy();
            };
            // With direct fills off the painter does the work, and its picture is the measure for
            // the direct one.
            const QImage expected = paint(false);
            ASSERT_EQ(paint(true), expected) << ratio << " " << page.top();
        }
}

// A translucent span blends to the same pixels eight at a time (AVX2, where
// the processor has it) as four at a time, over every length's tail.
TEST(CanvasOver32, WideAndNarrowBlendsOfASpanAgree)
{
    QRandomGenerator random(8);
    for (int i = 0; i < 2000; ++i) {
        // Lengths from 0 to 69 give each remainder after division by eight and by four. For
        // example 13 is one group of eight with 5 left over, or three groups of four with 1 left
        // over.
        const int count = random.bounded(0, 70);
        // One element more than the span, so that there is a pixel behind it to compare, and a
        // valid element even when the count is 0.
        std::vector<quint32> wide(size_t(count) + 1), narrow;
        for (quint32 &pixel : wide)
            pixel = qPremultiply(qRgba(random.bounded(256), random.bounded(256), random.bounded(256),
                                       random.bounded(4) ? 255 : random.bounded(256)));
        narrow = wide;
        // The alpha is at most 254, so the colour is never fully opaque and the blend can't become
        // a plain copy.
        const quint32 color = QColor(random.bounded(256), random.bounded(256), random.bounded(256),
                                     random.bounded(255))
                                  .rgba64()
                                  .premultiplied()
                                  .toArgb32();
        CanvasBlendSpan(wide.data(), count, color, true);
        CanvasBlendSpan(narrow.data(), count, color, false);
        ASSERT_EQ(wide, narrow) << count;
        EXPECT_EQ(wide.back(), narrow.back()); // nothing past the span
    }
}

TEST(CanvasOver32, TheImageIsReusedBetweenPaints)
{
    TCanvasOver32 canvas;
    // The large paint comes first, so the image it makes has room for the small one that follows.
    PaintOnCanvas(canvas, QRect(0, 0, 300, 200), [](TCanvasOver32 &) {});
    const qint64 key = canvas.Bitmap().cacheKey();
    const QImage small = PaintOnCanvas(canvas, QRect(10, 10, 30, 20), [](TCanvasOver32 &C) {
        C.SetPixels(10, 10, clRed);
    });
    // The upper 32 bits of Qt's cache key tell which image data it is, the lower ones change as
    // the image is painted on. Only the upper half must stay the same.
    EXPECT_EQ(canvas.Bitmap().cacheKey() >> 32, key >> 32);
    EXPECT_EQ(small.pixel(0, 0), Rgb(clRed));
    // The neighbouring pixel has the window colour, so reusing the image does not let anything but
    // the new paint appear in the result.
    EXPECT_EQ(small.pixel(1, 0), WindowRgb());
}

} // namespace
