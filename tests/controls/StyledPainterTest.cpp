/*
 * Checks how a styled painter measures and draws a client, and how changes in its styler or image
 * list reach that client. The styler supplies font, options and state styles, the painter adds
 * layout, spacing and images, and the client holds the caption, image index and signs. TestClient
 * keeps the rectangles of the last drawing and collects change notices in Applied, so a test can
 * change one setting and compare sizes, rectangles, single pixels or notices. Applied has to be
 * cleared before the step under test, or earlier notices would be counted with it.
 */
#include "ControlsTestUtil.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"

#include <gtest/gtest.h>

#include <memory>

// The grey values fit the weights 0.30, 0.59 and 0.11, rounded to the nearest integer with ties
// going to the even one: 200, 100, 50 gives 60 + 59 + 5.5 = 124.5 and so 124, while 0, 0, 50 gives
// 5.5 and so 6.
TEST(StyledPainter, GreyAndLightValues)
{
    struct Case {
        int R, G, B, Grey;
    } greys[] = {
        {0, 0, 0, 0},         {255, 255, 255, 255},
        {100, 100, 100, 100}, {15, 0, 0, 4}, // 4.5: a tie goes to the even value
        {5, 0, 0, 2},                        // 1.5
        {200, 100, 50, 124},                 // 124.5
        {0, 0, 50, 6},                       // 5.5
        {10, 20, 30, 18},                    // 18.1
    };
    for (const Case &c : greys)
        EXPECT_EQ(GrayValue(c.R, c.G, c.B), c.Grey) << c.R << "," << c.G << "," << c.B;
    // The rows fit 100 + In * 155 / 255 with the fraction dropped: 100 gives 160.78 and so 160.
    // Black is lifted to 100 and white stays 255.
    struct Light {
        int In, Out;
    } lights[] = {{0, 100}, {255, 255}, {100, 160}, {200, 221}, {254, 254}};
    for (const Light &c : lights)
        EXPECT_EQ(LightValue(c.In), c.Out) << c.In;
}

namespace
{

// Members are destroyed in reverse order, so the client goes before the painter it uses and the
// painter before its styler. Keep this order when adding members.
struct PainterFixture {
    ClassicLook Classic;
    TPushStyler Styler;
    TStyledPainter Painter;
    TestClient Client;
    PainterFixture()
    {
        Painter.SetStyler(&Styler);
        Client.SetPainter(&Painter);
        // Drops any notices raised by the linking itself, so a test sees just those it causes.
        Client.Applied.clear();
    }
    // Width 0 asks for the automatic width; any other width is kept as given and the painter works
    // out the height.
    QPoint Size(int AWidth = 0)
    {
        TCanvas canvas;
        QPoint size;
        Painter.CalcClientSize(&Client, canvas, AWidth, size);
        return size;
    }
    // Measures with the styler's font and the painter's own text flags, so expected widths follow
    // whatever font the machine has. The rectangle is large so that it does not limit the text.
    int TextWidth(const QString &AText)
    {
        TCanvas canvas;
        canvas.Font = Styler.Font();
        return canvas.TextRect(QRect(0, 0, 1000, 1000), AText, Painter.TextFlags()).width();
    }
    // Besides returning the picture, drawing leaves CaptionRect, ImageRect and ContentRect in the
    // client, and some tests draw just for those.
    QImage Draw(int AWidth, int AHeight)
    {
        QImage image = FilledImage(AWidth, AHeight);
        PaintOn(image, [&](TCanvas &c) { Client.Draw(c, QRect(0, 0, AWidth, AHeight)); });
        return image;
    }
};

} // namespace

// Empty content counts as 10 by 10 and an image as 16 by 16. A side sign adds a strip of 14, while
// a centre sign adds nothing. With padding 1, 2, 3, 4 and a bottom sign the width is 10 + 1 + 3 =
// 14 and the height 10 + 2 + 4 + 14 = 30. Two edges of one pixel on each side make the image row
// 16 + 4 + 14 = 34 wide and 20 high.
TEST(StyledPainter, AutomaticSizeAddsSignsPaddingBordersAndTheDefaultFrame)
{
    struct Case {
        int ImageIndex;
        TSignPlace SignPlace;
        QMargins Padding;
        bool FrameDefault;
        bool Edges;
        QPoint Expected;
    } cases[] = {
        {-1, spCenter, {}, false, false, {10, 10}},           // nothing: 10 by 10
        {0, spCenter, {}, false, false, {16, 16}},            // the image only
        {-1, spRight, {}, false, false, {24, 10}},            // a side sign takes its strip
        {-1, spBottom, {1, 2, 3, 4}, false, false, {14, 30}}, // padding
        {-1, spCenter, {}, true, false, {12, 12}},            // room for the default frame
        {0, spLeft, {}, false, true, {34, 20}},               // two edges on every side
    };
    for (const Case &c : cases) {
        PainterFixture f;
        f.Client.SetImageIndex(c.ImageIndex);
        f.Client.Signs[size_t(c.SignPlace)] = saArrowDown;
        f.Painter.SetPadding(c.Padding);
        if (c.FrameDefault)
            f.Styler.SetOptions(soAllowFrameDefault);
        if (c.Edges) {
            f.Styler.Styles().Adapt().SetEdgeOuter(ekRaised);
            f.Styler.Styles().Adapt().SetEdgeInner(ekSolid);
        }
        EXPECT_EQ(f.Size(), c.Expected) << c.ImageIndex << "/" << int(c.SignPlace);
    }
}

// Spacing counts only between a caption and an image, so the 30 appears once there is an image and
// goes again when poNoImages hides it, even though the image index is still set.
TEST(StyledPainter, CaptionWithoutImageGetsNoSpacing)
{
    PainterFixture f;
    f.Painter.SetSpacing(30);
    f.Client.SetCaption(QStringLiteral("Сохранить"));
    const int text = f.TextWidth(QStringLiteral("Сохранить"));
    EXPECT_EQ(f.Size().x(), text);
    f.Client.SetImageIndex(2);
    EXPECT_EQ(f.Size().x(), text + 30 + 16);
    f.Painter.SetOptions(poNoImages);
    EXPECT_EQ(f.Size().x(), text);
    // A given width is kept.
    EXPECT_EQ(f.Size(77).x(), 77);
}

// The layout tells on which side of the caption the image sits, and the alignment where the pair
// goes; akOpposite pushes the two to opposite ends and so ignores the spacing of 4. If the W were
// 11 wide, the centred pair would take 16 + 4 + 11 = 31, start at 69 / 2 = 34 and put the caption
// at 54.
TEST(StyledPainter, CaptionAndImageArePlacedByAlignmentAndLayout)
{
    PainterFixture probe;
    const int tw = probe.TextWidth(QStringLiteral("W"));
    const int w = 100;
    struct Case {
        TAlignKind Align;
        TImageLayout Layout;
        int CaptionX, ImageX; // main-axis positions within a 100-pixel-wide rectangle
    } cases[] = {
        {akBegin, ilLeft, 16 + 4, 0},
        {akBegin, ilRight, 0, tw + 4},
        {akEnd, ilLeft, w - tw, w - tw - 4 - 16},
        {akEnd, ilRight, w - tw - 4 - 16, w - 16},
        {akOpposite, ilRight, 0, w - 16},
        {akOpposite, ilLeft, w - tw, 0},
        {akCenter, ilLeft, (w - (16 + 4 + tw)) / 2 + 16 + 4, (w - (16 + 4 + tw)) / 2},
    };
    for (const Case &c : cases) {
        PainterFixture f;
        f.Painter.SetAlignKind(c.Align);
        f.Painter.SetLayout(c.Layout);
        f.Client.SetCaption(QStringLiteral("W"));
        f.Client.SetImageIndex(0);
        // The picture is not needed; drawing is what fills in the rectangles checked below.
        f.Draw(w, 40);
        EXPECT_EQ(f.Client.CaptionRect.x(), c.CaptionX) << int(c.Align) << "/" << int(c.Layout);
        EXPECT_EQ(f.Client.ImageRect.x(), c.ImageX) << int(c.Align) << "/" << int(c.Layout);
        EXPECT_EQ(f.Client.ImageRect.y(), (40 - 16) / 2);
    }
}

// Once the styler allows a default frame, its one-pixel strip is kept free whether or not the
// client is the default one, so content does not jump when that changes. Without the frame the
// fill covers the strip, which is why the corner turns green.
TEST(StyledPainter, DefaultFrameLeavesTheContentInPlace)
{
    PainterFixture f;
    f.Styler.SetOptions(soAllowFrameDefault);
    f.Styler.Styles().Adapt().SetFillKind(fkSolid);
    f.Styler.Styles().Adapt().SetFillColor(clLime);
    f.Client.Defaulted = true;
    QImage image = f.Draw(20, 10);
    const QRect defaulted = f.Client.ContentRect;
    EXPECT_EQ(Pixel(image, 0, 0), ToQColor(clWindowFrame));
    EXPECT_EQ(Pixel(image, 19, 9), ToQColor(clWindowFrame));
    EXPECT_EQ(Pixel(image, 1, 1), QColor(Qt::green));
    f.Client.Defaulted = false;
    image = f.Draw(20, 10);
    EXPECT_EQ(f.Client.ContentRect, defaulted);
    EXPECT_EQ(Pixel(image, 0, 0), QColor(Qt::green));
}

TEST(StyledPainter, SignsArePlacedAroundTheirAnchor)
{
    PainterFixture f;
    // Signs are drawn in the font's colour, so red separates the sign from the white fill.
    f.Styler.Font().SetColor(clRed);
    f.Styler.Styles().Adapt().SetFillKind(fkSolid);
    f.Styler.Styles().Adapt().SetFillColor(clWhite);
    f.Client.Signs[spCenter] = saBox;
    QImage image = f.Draw(21, 11);
    // The centre (10, 5), size 2: a filled square from (8, 3) to (12, 7).
    EXPECT_EQ(Pixel(image, 8, 3), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 12, 7), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 7, 5), QColor(Qt::white));
    EXPECT_EQ(Pixel(image, 13, 5), QColor(Qt::white));
    // Large signs and a pressed-look offset move and grow it.
    f.Styler.SetOptions(soLargeSigns);
    // The offset of 1 moves the centre to (11, 6), and large signs have size 4 instead of 2. The
    // square then runs from (7, 2) to (15, 10), and (6, 6) is the first pixel outside it.
    f.Styler.Styles().Adapt().SetContentOffset(okInClassicMode);
    image = f.Draw(21, 11);
    EXPECT_EQ(Pixel(image, 7, 2), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 15, 10), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 6, 6), QColor(Qt::white));
}

TEST(StyledPainter, OffsetsDependOnVisualStyles)
{
    struct Case {
        TOffsetKind Kind;
        bool Themed;
        int Offset;
    } cases[] = {{okNone, false, 0},
                 {okYes, true, 1},
                 {okInClassicMode, false, 1},
                 {okInClassicMode, true, 0},
                 {okBack, false, -1}};
    // The switch is global, so the old value is put back after the loop. The loop uses EXPECT,
    // which carries on after a mismatch, so the restoring line is still reached.
    const bool old = StyleServicesEnabled();
    for (const Case &c : cases) {
        SetStyleServicesEnabled(c.Themed);
        EXPECT_EQ(TPainterStyle::GetOffset(c.Kind), c.Offset) << int(c.Kind);
    }
    SetStyleServicesEnabled(old);
}

// Entering, pressing and releasing raise no notice while the state styles add nothing to the look.
// Once the hot style has a colour, each crossing of the client's border changes the look.
TEST(StyledPainter, StateChangesNeedWorkOnlyWhenTheLookChanges)
{
    PainterFixture f;
    f.Client.MouseMove(true);
    f.Client.LeftButtonDown();
    f.Client.LeftButtonUp();
    EXPECT_TRUE(f.Client.Applied.empty()); // no state style: the same look
    f.Styler.Styles().Hot().SetFillColor(clRed);
    f.Client.Applied.clear();
    // The pointer is still over the client from the first move, so it has to leave before it can
    // enter again: two changes, two notices.
    f.Client.MouseMove(false);
    f.Client.MouseMove(true);
    EXPECT_EQ(f.Client.Applied, std::vector<int>({3, 3}));
    // Image index changes re-measure only when an image appears or goes.
    f.Client.Applied.clear();
    f.Client.SetImageIndex(1);
    f.Client.SetImageIndex(2);
    // Going from no image to image 1 gives 3, while swapping image 1 for 2 gives only 1.
    EXPECT_EQ(f.Client.Applied, std::vector<int>({3, 1}));
}

// Grey turns 200, 100, 50 into 124 in each channel. With both effects the expected value is
// LightValue(124) = 175, the lightened form of that grey.
TEST(StyledPainter, ImageEffectsGreyAndLightenTheImage)
{
    TImageList images(4, 4);
    images.Add(FilledImage(4, 4, QColor(200, 100, 50)));
    struct Case {
        TPainterStyleImageEffects Effects;
        QColor Expected;
    } cases[] = {
        {{}, QColor(200, 100, 50)},
        {pieGray, QColor(124, 124, 124)},
        {pieLight, QColor(LightValue(200), LightValue(100), LightValue(50))},
        {pieGray | pieLight, QColor(LightValue(124), LightValue(124), LightValue(124))},
    };
    for (const Case &c : cases) {
        PainterFixture f;
        f.Painter.SetImages(&images);
        f.Painter.SetImagesWidth(4);
        f.Painter.SetImagesHeight(4);
        f.Styler.Styles().Adapt().SetImageEffects(c.Effects);
        f.Client.SetImageIndex(0);
        const QImage image = f.Draw(10, 10);
        EXPECT_EQ(Pixel(image, 5, 5), c.Expected) << int(c.Effects);
    }
    // A painter whose image size differs from the list's stretches the image.
    PainterFixture f;
    f.Painter.SetImages(&images);
    f.Painter.SetImagesWidth(8);
    f.Painter.SetImagesHeight(8);
    f.Client.SetImageIndex(0);
    const QImage image = f.Draw(10, 10);
    // An unstretched 4 by 4 picture could not cover both (1, 1) and (8, 8), so these two points
    // prove the scaling to 8 by 8.
    EXPECT_EQ(Pixel(image, 1, 1), QColor(200, 100, 50));
    EXPECT_EQ(Pixel(image, 8, 8), QColor(200, 100, 50));
}

// The styler and the image list are held by unique_ptr so that they can be destroyed while the
// painter still refers to them. The painter must then forget its pointer and tell its clients. The
// painter is declared after the client, so it is destroyed first, the reverse of the fixture's
// order.
TEST(StyledPainter, StylerAndImageListLinks)
{
    ClassicLook classic;
    TestClient client;
    auto styler = std::make_unique<TStaticStyler>();
    styler->SetCursor(Qt::PointingHandCursor);
    TStyledPainter painter;
    client.SetPainter(&painter);
    painter.SetStyler(styler.get());
    // Linking the painter and then the styler gives a single notice in all.
    EXPECT_EQ(client.Applied, std::vector<int>({15}));
    EXPECT_EQ(painter.Cursor(), Qt::PointingHandCursor);
    EXPECT_TRUE(painter.Transparent());
    client.Applied.clear();
    styler->Style().SetFillKind(fkSolid); // styler changes reach the clients
    EXPECT_EQ(client.Applied, std::vector<int>({7}));
    client.Applied.clear();
    styler.reset();
    EXPECT_EQ(painter.Styler(), nullptr);
    EXPECT_EQ(client.Applied, std::vector<int>({15}));
    // With no styler left, the cursor falls back to the default instead of keeping the styler's
    // last value.
    EXPECT_EQ(painter.Cursor(), crDefault);

    auto images = std::make_unique<TImageList>();
    painter.SetImages(images.get());
    client.Applied.clear();
    images->Add(FilledImage(16, 16));
    images.reset();
    EXPECT_EQ(painter.Images(), nullptr);
    // One notice comes from the added image and one from the list's destruction.
    EXPECT_EQ(client.Applied, std::vector<int>({3, 3}));
}
