/*
 * Checks how background styles paint and how stylers compose the look for a state. The painting
 * tests draw on small magenta images and read pixels back, so magenta means that nothing was
 * painted there. The composing tests assign values to state styles, ask StateToStyle for a state
 * and compare the colours that come out; a style tracks which values were assigned, and unassigned
 * ones let the look beneath show through. Composed looks stay cached until a style changes, and
 * changes reach the styler's notifier as flags.
 */
#include "ControlsTestUtil.h"
#include "controls/paint/baStylers.h"

#include <gtest/gtest.h>

TEST(Background, PatternBytesAndPixels)
{
    struct Case {
        TFillKind Kind;
        std::array<quint8, 8> Rows;
    } cases[] = {
        {fkBDiagonal, {0x70, 0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38}},
        {fkFDiagonal, {0x38, 0x1C, 0x0E, 0x07, 0x83, 0xC1, 0xE0, 0x70}},
        {fkGrid, {0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x22, 0x00}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FillPatternBytes(c.Kind), c.Rows);
        TBackground bg;
        bg.SetFillKind(c.Kind);
        bg.SetFillColor(clRed);
        bg.SetFillSecondColor(clBlue);
        QImage image = FilledImage(16, 16);
        PaintOn(image, [&](TCanvas &canvas) {
            bg.DrawBackground(canvas, QRect(0, 0, 16, 16), clNone, false, nullptr, {});
        });
        // The brush is anchored at the surface's origin and repeats every 8 pixels.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The high bit of a row byte is the leftmost pixel. 0x70 is 01110000, so in that
                // row pixels 1 to 3 take the fill colour, red, and the others the second colour,
                // blue.
                const bool set = c.Rows[size_t(y % 8)] & (0x80 >> (x % 8));
                ASSERT_EQ(Pixel(image, x, y), set ? QColor(Qt::red) : QColor(Qt::blue))
                    << int(c.Kind) << " at " << x << "," << y;
            }
    }
}

TEST(Background, BorderSizesAndTransparency)
{
    struct Case {
        TEdgeKind Outer, Inner;
        TEdges Edges;
        TFillKind Fill;
        TPainterStyleOptions Options;
        // Left, top, right, bottom. Each edge kind other than ekNone adds one pixel on the sides
        // named in Edges: ekSolid with ekSpace gives 2 all round, ekRaised alone on left and
        // bottom gives {1, 0, 0, 1}.
        QMargins Borders;
        // An edge that leaves pixels unpainted, such as the gap of ekSpace, makes even a solid
        // fill transparent, unless psoFillUnderEdges paints beneath it. Without any sides in Edges
        // the edge kinds do not count.
        bool Transparent;
    } cases[] = {
        {ekSolid, ekSpace, AllEdges, fkSolid, {}, {2, 2, 2, 2}, true},
        {ekSolid, ekSpace, AllEdges, fkSolid, psoFillUnderEdges, {2, 2, 2, 2}, false},
        {ekRaised, ekLowered, {}, fkSolid, {}, {0, 0, 0, 0}, false},
        {ekDot, ekNone, {}, fkSolid, {}, {0, 0, 0, 0}, false},
        {ekRaised, ekNone, eLeft | eBottom, fkSolid, {}, {1, 0, 0, 1}, false},
        {ekNone, ekNone, AllEdges, fkParentColor, {}, {0, 0, 0, 0}, true},
        {ekNone, ekNone, AllEdges, fkClear, {}, {0, 0, 0, 0}, true},
        {ekNone, ekNone, AllEdges, fkGrid, {}, {0, 0, 0, 0}, false},
        {ekNone, ekNone, AllEdges, fkGrid, psoBkColorTransparent, {0, 0, 0, 0}, true},
        {ekRound, ekNone, eTop, fkDither, {}, {0, 1, 0, 0}, true},
    };
    for (const Case &c : cases) {
        TPainterStyle s;
        s.SetEdgeOuter(c.Outer);
        s.SetEdgeInner(c.Inner);
        s.SetEdges(c.Edges);
        s.SetFillKind(c.Fill);
        s.SetOptions(c.Options);
        EXPECT_EQ(s.BorderSizes(), c.Borders) << int(c.Outer) << "/" << int(c.Inner);
        EXPECT_EQ(s.Transparent(), c.Transparent) << int(c.Outer) << "/" << int(c.Fill);
    }
}

TEST(Background, EdgeLinesGapsAndRoundCorners)
{
    // Outer solid, inner space: one line, a one-pixel gap, the fill inside.
    TBackground bg;
    bg.SetEdgeOuter(ekSolid);
    bg.SetEdgeInner(ekSpace);
    bg.SetEdgeColor(clRed);
    bg.SetFillKind(fkSolid);
    bg.SetFillColor(clBlue);
    QImage image = FilledImage(8, 8);
    QRect content;
    PaintOn(image, [&](TCanvas &c) {
        content = bg.DrawBackground(c, QRect(0, 0, 8, 8), clNone, false, nullptr, {});
    });
    // The answer is the area inside the borders: one pixel of line and one of gap on each side, 8
    // - 2 - 2 = 4.
    EXPECT_EQ(content, QRect(2, 2, 4, 4));
    EXPECT_EQ(Pixel(image, 0, 3), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 7, 7), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 1, 3), QColor(Qt::magenta)); // the gap stays unpainted
    EXPECT_EQ(Pixel(image, 2, 2), QColor(Qt::blue));

    // Round edges cut the corners; dotted edges light every other pixel.
    bg.SetEdgeInner(ekNone);
    bg.SetEdgeOuter(ekRound);
    image = FilledImage(8, 8);
    PaintOn(image, [&](TCanvas &c) {
        bg.DrawBackground(c, QRect(0, 0, 8, 8), clNone, false, nullptr, {});
    });
    EXPECT_EQ(Pixel(image, 0, 0), QColor(Qt::magenta));
    EXPECT_EQ(Pixel(image, 7, 7), QColor(Qt::magenta));
    EXPECT_EQ(Pixel(image, 1, 0), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 0, 6), QColor(Qt::red));

    bg.SetEdgeOuter(ekDot);
    bg.SetEdges(eTop);
    image = FilledImage(8, 8);
    PaintOn(image, [&](TCanvas &c) {
        bg.DrawBackground(c, QRect(0, 0, 8, 8), clNone, false, nullptr, {});
    });
    EXPECT_EQ(Pixel(image, 0, 0), QColor(Qt::red));
    // The dark half of a dotted edge is left unpainted; the fill does not reach under it.
    EXPECT_EQ(Pixel(image, 1, 0), QColor(Qt::magenta));
    EXPECT_EQ(Pixel(image, 2, 0), QColor(Qt::red));
    // Only the top edge is left, so the fill already starts at row 1.
    EXPECT_EQ(Pixel(image, 0, 1), QColor(Qt::blue));
}

TEST(Background, ParentColourAndMissingBitmap)
{
    // fkBitmap without a bitmap behaves like fkParentColor: it paints the parent's colour, or
    // nothing when that is clNone. fkClear paints nothing even when a parent colour is given.
    struct Case {
        TFillKind Fill;
        TColor Parent;
        QColor Expected;
    } cases[] = {
        {fkParentColor, clNone, Qt::magenta}, {fkParentColor, clLime, Qt::green},
        {fkBitmap, clNone, Qt::magenta},      {fkBitmap, clLime, Qt::green},
        {fkClear, clLime, Qt::magenta},
    };
    for (const Case &c : cases) {
        TBackground bg;
        bg.SetFillKind(c.Fill);
        QImage image = FilledImage(4, 4);
        PaintOn(image, [&](TCanvas &canvas) {
            bg.DrawBackground(canvas, QRect(0, 0, 4, 4), c.Parent, false, nullptr, {});
        });
        EXPECT_EQ(Pixel(image, 2, 2), c.Expected) << int(c.Fill);
    }
}

TEST(Background, NineZoneBitmapKeepsCornersAndStretchesTheMiddle)
{
    // Only the top left 3 x 3 zone is red. Stretched as a whole to 30 x 20, the red would reach
    // about 10 x 6 pixels and cover (3, 3); with fixed corners it ends at pixel 2.
    QImage bitmap = FilledImage(9, 9, Qt::blue);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            if (i < 3 && j < 3)
                bitmap.setPixelColor(i, j, Qt::red);
    TBackground bg;
    bg.SetFillKind(fkBitmap);
    bg.SetBitmap(bitmap);
    QImage image = FilledImage(30, 20);
    PaintOn(image, [&](TCanvas &c) {
        bg.DrawBackground(c, QRect(0, 0, 30, 20), clNone, false, nullptr, {});
    });
    EXPECT_EQ(Pixel(image, 2, 2), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 3, 3), QColor(Qt::blue));
    EXPECT_EQ(Pixel(image, 29, 19), QColor(Qt::blue));
}

TEST(PainterStyleEx, SettingMarksAssignedAndClearingResetsToDefaults)
{
    TPainterStyleEx s;
    s.SetFillColor(clRed);
    s.SetFontColor(clLime);
    s.SetEdges(eLeft);
    EXPECT_EQ(s.AssignedValues(),
              StyleValue(svFillColor) | StyleValue(svFontColor) | StyleValue(svEdges));
    int changes = 0;
    // Attached after the setters above, so that only changes of the assigned set are counted.
    s.OnChange = [&](TBackground *) { ++changes; };
    // Drops two values at once but reports one change. The dropped colours return to their
    // defaults, while the edges, still in the set, keep theirs.
    s.SetAssignedValues(StyleValue(svEdges));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(s.FillColor(), clBtnFace);
    EXPECT_EQ(s.FontColor(), clBtnText);
    EXPECT_EQ(s.Edges(), TEdges(eLeft));
    s.SetAssignedValues(0);
    EXPECT_EQ(s.Edges(), AllEdges);
}

namespace
{

// Each state style assigns a fill colour and, for some, edges; the composed
// look tells which style won.
struct ComposeFixture {
    TPushStyler Styler;
    ComposeFixture()
    {
        TPainterStyles &s = Styler.Styles();
        s.Adapt().SetFillColor(clBlack);
        s.Adapt().SetEdgeColor(clBlack);
        s.Checked().SetFillColor(clRed);
        s.Checked().SetEdgeColor(clRed);
        s.Disabled().SetFillColor(clGray);
        // No other style here assigns the shade, so clAqua in a result shows that the focused
        // style was laid on.
        s.Focused().SetShadeColor(clAqua);
        s.Hot().SetFillColor(clLime);
        s.Hot().SetEdgeColor(clLime);
        // No edge colour on purpose of the checks: a pressed look shows the edge of whatever lies
        // beneath it.
        s.Pressed().SetFillColor(clBlue);
    }
};

} // namespace

TEST(PainterStyles, StateStylesAreLaidOverInTheirOrder)
{
    // Hot with pressed gives a blue fill but a black edge, so the hot style is left out while
    // pressed. Hot goes over checked, and each option puts one checked value back on top: edges or
    // fill. Disabled leaves out hot, pressed and focused but keeps checked, whose red edge shows
    // under the grey fill.
    struct Case {
        TPainterClientStates State;
        TPushStylerOptions Options;
        TColor Fill, Edge, Shade;
    } cases[] = {
        {{}, {}, clBlack, clBlack, clBtnHighlight},
        {psHot, {}, clLime, clLime, clBtnHighlight},
        {psHot | psPressed, {}, clBlue, clBlack, clBtnHighlight},
        {psChecked, {}, clRed, clRed, clBtnHighlight},
        {psChecked | psHot, {}, clLime, clLime, clBtnHighlight},
        {psChecked | psHot, psoCheckedEdgesOverHot, clLime, clRed, clBtnHighlight},
        {psChecked | psHot, psoCheckedFillOverHot, clRed, clLime, clBtnHighlight},
        {psDisabled | psPressed | psHot, {}, clGray, clBlack, clBtnHighlight},
        {psDisabled | psChecked | psFocused, {}, clGray, clRed, clBtnHighlight},
        {psFocused | psHot, {}, clLime, clLime, clAqua},
    };
    for (const Case &c : cases) {
        // A new styler for each row, so that no cached look or option carries over.
        ComposeFixture f;
        f.Styler.SetOptionsEx(c.Options);
        TPainterStyle *s = f.Styler.StateToStyle(c.State);
        EXPECT_EQ(s->FillColor(), c.Fill) << int(c.State) << "/" << int(c.Options);
        EXPECT_EQ(s->EdgeColor(), c.Edge) << int(c.State) << "/" << int(c.Options);
        EXPECT_EQ(s->ShadeColor(), c.Shade) << int(c.State);
    }
}

TEST(PainterStyles, ComposedLooksAreCachedUntilAStyleChanges)
{
    ComposeFixture f;
    TPainterStyles &styles = f.Styler.Styles();
    f.Styler.Font().SetColor(clMaroon);
    TPainterStyle *hot = f.Styler.StateToStyle(psHot);
    EXPECT_EQ(f.Styler.StateToStyle(psHot), hot);
    // No state style assigns a font colour, so the styler's own font supplies it.
    EXPECT_EQ(dynamic_cast<TPainterStyleEx *>(hot)->FontColor(), clMaroon);
    EXPECT_EQ(styles.CachedStyleCount(), 1);
    // The over-hot options are part of the key.
    EXPECT_NE(styles.StateToStyle(psHot, f.Styler.Font(), true, false), hot);
    EXPECT_EQ(styles.CachedStyleCount(), 2);

    std::vector<int> flags;
    f.Styler.Notifier()->RegisterLink(TNotifier::Link(&flags, 1, [&](TNotifier *, TNotify *AFirst) {
        if (AFirst)
            flags.push_back(TNotifier::BatchFlags(AFirst));
    }));
    styles.Hot().SetFillColor(clYellow);
    // One write empties the whole cache, including the look stored under the other key.
    EXPECT_EQ(styles.CachedStyleCount(), 0);
    EXPECT_EQ(flags, std::vector<int>({3}));
    EXPECT_EQ(f.Styler.StateToStyle(psHot)->FillColor(), clYellow);

    // Assigning a whole set of styles reports one change.
    TPainterStyles other;
    other.Pressed().SetFillColor(clNavy);
    flags.clear();
    f.Styler.SetStyles(other);
    EXPECT_EQ(flags, std::vector<int>({3}));
    // The assigned set has no hot values, so the old yellow is gone and the base style itself is
    // answered instead of a composed copy.
    EXPECT_EQ(f.Styler.StateToStyle(psHot), &styles.Adapt());
}

TEST(PainterStyles, EmptyStateStylesAnswerTheBaseLookAndCacheNothing)
{
    TPushStyler styler;
    // 0 to 31 runs through all combinations of the five lowest state bits.
    for (int state = 0; state < 32; ++state)
        EXPECT_EQ(styler.StateToStyle(TPainterClientStates(state)), &styler.Styles().Adapt());
    EXPECT_EQ(styler.Styles().CachedStyleCount(), 0);
}

TEST(Stylers, WritesPostTheirFlagsAndATransparencyChangeAddsFour)
{
    ClassicLook classic;
    TStaticStyler styler;
    EXPECT_TRUE(styler.HasTransparentState()); // the default fill is the parent colour
    std::vector<int> flags;
    styler.Notifier()->RegisterLink(TNotifier::Link(&flags, 1, [&](TNotifier *, TNotify *AFirst) {
        if (AFirst)
            flags.push_back(TNotifier::BatchFlags(AFirst));
    }));
    styler.SetCursor(Qt::PointingHandCursor);
    // Adding to the current size makes this a real change whatever the default is.
    styler.Font().SetSize(styler.Font().Size() + 2);
    styler.Style().SetFillKind(fkSolid);
    styler.SetMode(smThemeToolBtn); // no visual styles: still opaque
    styler.SetOptions(soLargeSigns);
    // One entry per write, in order: the cursor gives 8, and the font, mode and options 3 each.
    // The solid fill replaces the transparent default, so its 3 gains 4 and becomes 7.
    EXPECT_EQ(flags, std::vector<int>({8, 3, 7, 3, 3}));
    EXPECT_FALSE(styler.HasTransparentState());
}
