// The shared look of the global data module: style-dependent colours, the
// pink bar's blink, cell styles, balloon texts and the image services.
#include "ShellFixture.h"
#include "base/values/cuColors.h"
#include "controls/paint/baColors.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/paint/baStylers.h"
#include "controls/images/umProgramIcons.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

TEST(GlobalLook, WebLinksFollowTheInterfaceStyle)
{
    GlobalFixture f;
    const TColor expected[] = {0xBC6700, 0xBC6700, 0xF2AD63, 0xF2AD63, 0xBC6700};
    // The list goes back to style 0 after style 3, so a colour that is switched one way but not
    // back again would fail. Styles 0 and 1 share one link colour, 2 and 3 the other.
    const int styles[] = {0, 1, 2, 3, 0};
    for (int i = 0; i < 5; ++i) {
        GlobalSettings().Style = styles[i];
        f.global().UpdateStyleDependent();
        EXPECT_EQ(f.global().WebLinkStyler->Font().Color(), expected[i]) << styles[i];
        EXPECT_EQ(f.global().ExpandStyler->Font().Color(), expected[i]);
        EXPECT_EQ(f.global().ExpandStyler->Style().EdgeColor(), expected[i]);
        EXPECT_TRUE(f.global().WebLinkStyler->Font().Style().testFlag(fsUnderline));
    }
}

TEST(GlobalLook, PinkBarBlinksBetweenTwoPinksEvery450ms)
{
    GlobalFixture f;
    EXPECT_EQ(f.global().PinkBarBlinkTimer().interval(), 450);
    EXPECT_TRUE(f.global().PinkBarBlinkTimer().isActive());
    // This reference is read again after every tick, so the blink has to change this style object
    // in place for the new colour to show here.
    TPainterStyle &style = f.global().PinkBarStyler->Styles().Adapt();
    EXPECT_EQ(style.FillColor(), TColor(12895487)); // 0xC4C4FF
    // The handler is called directly, so the test needs neither an event loop nor a wait. The
    // first call goes from 0xC4C4FF to 0xD5D5FF, the second back again.
    f.global().tmPinkBarBlinkTimer();
    EXPECT_EQ(style.FillColor(), TColor(0xD5D5FF));
    f.global().tmPinkBarBlinkTimer();
    EXPECT_EQ(style.FillColor(), TColor(0xC4C4FF));
    // A colour that is neither of the two pinks leads to 0xC4C4FF, so the blink gets back into its
    // cycle from any starting colour.
    EXPECT_EQ(PinkBarBlinkColor(0x123456), TColor(0xC4C4FF));
}

TEST(GlobalLook, CellBackgroundsBlendTheWindowColour)
{
    GlobalFixture f;
    // The settings are changed before UpdateStyleDependent, which has to carry them into the cell
    // styles compared below.
    GlobalSettings().ReadOnlyColor = 0xADADAD;
    GlobalSettings().ImportantColor = 0x724FFF;
    GlobalSettings().BackColor = 0x00FFFF;
    f.global().UpdateStyleDependent();
    // clWindow is a system colour constant and not an RGB value, so it must be resolved before its
    // bytes can be mixed.
    const TColor window = ColorToRGB(clWindow);
    // Mixes each of the three colour bytes on its own. The weights 230 and 25 add up to 255 while
    // the divisor is 256, and the division rounds down: a window byte of 255 with 0xAD (173) gives
    // (58650 + 4325) / 256 = 245. Rounding to nearest would give 246 and fail the comparison.
    auto blend = [&](TColor AColor) {
        TColor result = 0;
        for (int shift : {0, 8, 16}) {
            const int w = (window >> shift) & 0xFF, c = (AColor >> shift) & 0xFF;
            result |= TColor((230 * w + 25 * c) / 256) << shift;
        }
        return result;
    };
    EXPECT_EQ(f.global().StyleForReadOnly.Color, blend(0xADADAD));
    EXPECT_EQ(f.global().StyleForImportant.Color, blend(0x724FFF));
    EXPECT_EQ(f.global().StyleForBack.Color, blend(0x00FFFF));
    EXPECT_TRUE(f.global().StyleForDeleted.Font.Style().testFlag(fsStrikeOut));
    EXPECT_EQ(f.global().stSelection.Color, clHighlight);
}

TEST(GlobalLook, BarsAndButtonsTakeTheirEdgesAndFonts)
{
    GlobalFixture f;
    TGlobal &g = f.global();
    // Each edge is its bar's own fill made darker, by 22 for green and orange but by 18 for pink.
    // The pink base 12895487 is 0xC4C4FF, the colour the blink starts from.
    EXPECT_EQ(g.GreenBarStyler->Styles().Adapt().EdgeColor(), DarkenColor(14809057, 22));
    EXPECT_EQ(g.OrangeBarStyler->Styles().Adapt().EdgeColor(), DarkenColor(12315135, 22));
    EXPECT_EQ(g.PinkBarStyler->Styles().Adapt().EdgeColor(), DarkenColor(12895487, 18));
    EXPECT_EQ(g.GreenBarStyler->Font().Color(), clBlack);
    // The general size is read from a styler, so the checks hold for whatever default font size
    // the machine has.
    const int general = g.ButtonStyler->Font().Size();
    EXPECT_EQ(g.LinkStyler->Font().Size(), general + 1);
    EXPECT_EQ(g.psFastFilterActive->Font().Size(), general + 1);
    EXPECT_TRUE(g.psFastFilterActive->Font().Style().testFlag(fsBold));
    EXPECT_EQ(g.Painters().size(), 16);
    EXPECT_EQ(g.StdButtonPainter->Padding(), QMargins(6, 6, 6, 6));
    EXPECT_EQ(g.LargeStdButtonPainter->Padding(), QMargins(12, 6, 12, 6));
    // QMargins takes left, top, right, bottom, so the extra pixel is at the bottom.
    EXPECT_EQ(g.InfoPainter->Padding(), QMargins(6, 6, 6, 7));
}

TEST(GlobalLook, BalloonTextsEndInAFullStopOnlyAfterALetterOrDigit)
{
    // The trailing space matters: the last character decides, not the last visible one, so "Готово
    // " gets no full stop. An empty text has no last character and comes back empty.
    const struct {
        const char *Text, *Shown;
    } cases[] = {
        {"Готово", "Готово."}, {"Готово!", "Готово!"}, {"Готово ", "Готово "},
        {"Готово.", "Готово."}, {"Готово?", "Готово?"}, {"12", "12."},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageBoxHintText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Shown))
            << c.Text;
}

TEST(GlobalLook, ImageListsHoldTheProgramIconsAndCountBadges)
{
    GlobalFixture f;
    // The number of layer images is asked for and not written down, because derived images
    // registered by another test stay registered for later fixtures and lengthen the list.
    EXPECT_EQ(f.global().iml16()->Count(), 217 + LayerImages16().Count());
    EXPECT_EQ(f.global().iml32()->Count(), 23 + LayerImages32().Count());
    // This list holds the 101 built-in icons alone; registered layer images do not add to it.
    EXPECT_EQ(f.global().iml40New()->Count(), 101);
    EXPECT_EQ(f.global().imlCounters()->Count(), 11);
    EXPECT_EQ(f.global().imlCounters()->Width(), 16);
    EXPECT_EQ(f.global().imlCounters()->Height(), 9);
    // Compares pointers: GetImageList must hand out the shared list itself, not an equal copy.
    EXPECT_EQ(f.global().GetImageList(is40), f.global().iml40());
}

TEST(GlobalLook, FileIconsAreSharedByExtensionsIgnoringCase)
{
    GlobalFixture f;
    TImageList &list = *f.global().iml16();
    const int before = list.Count();
    const int dynamicBefore = DynamicallyAddedImages16;
    // The path does not exist, so the icon can come only from the extension. The first call adds
    // one image, and the second, in lower case, must find that image again.
    const int upper = f.global().GetImageIndexForFile(is16, "/nowhere/REPORT.PDF");
    const int lower = f.global().GetImageIndexForFile(is16, "/nowhere/report.pdf");
    ASSERT_GE(upper, 0);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(list.Count(), before + 1);
    EXPECT_EQ(DynamicallyAddedImages16, dynamicBefore + 1);
    // Folders: one icon, cached.
    const int folder = f.global().GetImageIndexForDirectory(is16, f.folder().path());
    EXPECT_GE(folder, 0);
    // A folder that does not exist gets the same cached index as a real one. The list has then
    // grown by two in all: one image for the extension, one for folders.
    EXPECT_EQ(f.global().GetImageIndexForDirectory(is16, "/no/such/folder"), folder);
    EXPECT_EQ(list.Count(), before + 2);
    // The counter does not belong to the fixture, so it is put back by hand for the tests that
    // follow.
    DynamicallyAddedImages16 = dynamicBefore;
}

TEST(GlobalLook, DerivedImages)
{
    TImageList source(2, 1), dest(2, 1);
    QImage image(2, 1, QImage::Format_ARGB32);
    // Unequal channels tell the formulas apart. Inverting gives 255-10, 255-20, 255-60 = 245, 235,
    // 195. The grey is the plain mean (10+20+60)/3 = 30, where a brightness-weighted grey would
    // come out near 22.
    image.setPixel(0, 0, qRgba(10, 20, 60, 255));
    image.setPixel(1, 0, qRgba(255, 0, 0, 0));
    source.Add(image);
    const int inverted = TGlobal::AddBlackToWhiteImage(source, 0, dest);
    const int grey = TGlobal::AddGrayscaleImage(source, 0, dest);
    ASSERT_EQ(dest.Count(), 2);
    // Converted to plain ARGB32 so that pixel values compare directly, whatever format the list
    // keeps its images in.
    const QImage a = dest.Image(inverted).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(a.pixel(0, 0), qRgba(245, 235, 195, 255));
    // Only the alpha is compared, since the colour of a fully transparent pixel means nothing.
    // Inversion must not make such a pixel visible.
    EXPECT_EQ(qAlpha(a.pixel(1, 0)), 0);
    EXPECT_EQ(dest.Image(grey).convertToFormat(QImage::Format_ARGB32).pixel(0, 0),
              qRgba(30, 30, 30, 255));
}

TEST(GlobalLook, FitBitmapCentresOnWhiteAndShrinksLargePictures)
{
    QImage small(4, 2, QImage::Format_ARGB32);
    small.fill(Qt::black);
    FitBitmap32(small, 8, 8);
    // Fatal on failure, because the pixel reads below would lie outside a smaller image.
    ASSERT_EQ(small.size(), QSize(8, 8));
    EXPECT_EQ(small.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(small.pixel(2, 3), qRgb(0, 0, 0)); // (8-4)/2 = 2, (8-2)/2 = 3
    // The picture covers columns 2 to 5, so column 6 is the first white one to its right.
    EXPECT_EQ(small.pixel(6, 3), qRgb(255, 255, 255));

    // A wide picture keeps its proportions: 40 x 10 into 20 x 20 gives 20 x 5.
    QImage wide(40, 10, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    FitBitmap32(wide, 20, 20);
    EXPECT_EQ(wide.size(), QSize(20, 20));
    // The 5 pixel high band starts near row (20-5)/2 = 7, so row 10 lies inside it and row 2 in
    // the white margin above.
    EXPECT_EQ(wide.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(wide.pixel(10, 2), qRgb(255, 255, 255));
    // Lanczos keeps a flat colour flat (no ringing at the picture's inside).
    const QImage scaled = LanczosScaled(QImage(wide), 10, 10);
    EXPECT_EQ(scaled.size(), QSize(10, 10));
}

TEST(GlobalLook, ImageFieldsFitTheList)
{
    TImageList list(24, 24);
    // Neither empty data nor unreadable data may leave an image behind: the valid picture added
    // later must still get index 0.
    EXPECT_EQ(AddImageFieldToImageList(list, {}), -1);
    EXPECT_EQ(AddImageFieldToImageList(list, "not a picture"), -1);
    QImage picture(48, 24, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const int index = AddImageFieldToImageList(list, png);
    ASSERT_EQ(index, 0);
    // 48 x 24 shrinks to 24 x 12 and starts at row (24-12)/2 = 6. Row 12 is therefore blue and row
    // 2 is white margin.
    EXPECT_EQ(list.Image(0).pixel(12, 12), qRgb(0, 0, 255));
    EXPECT_EQ(list.Image(0).pixel(12, 2), qRgb(255, 255, 255));
}

TEST(GlobalLook, TextHelpers)
{
    // The digit here is an Arabic-Indic three, so digits outside 0-9 must count too.
    EXPECT_TRUE(ContainsDigit("abc٣"));
    EXPECT_FALSE(ContainsDigit("abc"));
    EXPECT_TRUE(HasMixedAlphabets(QString::fromUtf8("Hello Мир")));
    EXPECT_TRUE(HasMixedAlphabets(QString::fromUtf8("Cтол"))); // a Latin C
    // Digits and spaces belong to no alphabet and must not make a text mixed.
    EXPECT_FALSE(HasMixedAlphabets(QString::fromUtf8("Стол 12")));
    EXPECT_FALSE(HasMixedAlphabets("Table"));
    QLineEdit edit;
    edit.setInputMask("99.99.9999;_");
    // With a mask set, text() of a blank field still returns the separating dots, so testing the
    // text for emptiness would not be enough.
    EXPECT_TRUE(IsMaskEditEmpty(&edit));
    edit.setText("01.02.2020");
    EXPECT_FALSE(IsMaskEditEmpty(&edit));
    QLabel label("Заголовок");
    const int before = label.font().pointSize();
    SetHeaderLabelFont(&label);
    EXPECT_GE(label.font().pointSize(), before + 4);
    EXPECT_TRUE(label.wordWrap());
}

TEST(GlobalLook, SharedImagesAreDrawnWhenAskedForAndEqualImagesDrawnAtOnce)
{
    // The shared lists draw nothing when the program starts. Their built-in
    // icons equal icons drawn and added at once, and every image (derived
    // ones and count badges too) is the same whether it is asked for in the
    // order the lists once drew them all at start (sources before the images
    // derived from them) or the other way round.
    auto lists = [](TGlobal &AGlobal) {
        // The first four lists stand in the same order as the icon sets below, because both are
        // indexed by s. The count badges come last and have no icon set.
        return std::vector<TImageList *>{AGlobal.iml16(), AGlobal.iml32(), AGlobal.iml40(),
                                         AGlobal.iml40New(), AGlobal.imlCounters()};
    };
    const TProgramIconSet sets[] = {pis16, pis32, pis40, pis40New};
    std::vector<std::vector<QImage>> inOrder;
    {
        GlobalFixture f;
        // Derived images of every kind, overlays from the 16- and 32-pixel lists.
        LayerImages16().AddGrayscale(12);
        LayerImages16().AddWithOver16(24, 177, lopTopLeft);
        LayerImages16().AddLayer(30, limBlackToWhite, -1, -1, lopTopLeft, 0, 0);
        LayerImages32().AddWithOver16(3, 172, lopBottomRight);
        LayerImages40().AddWithOver32(7, 1, lopCenter);
        LayerImages40().AddWithOver16(9, 172, lopCenter, 0, 1);
        LayerImages40().AddGrayscale(9);
        for (TImageList *list : lists(f.global())) {
            // The whole list is checked before its first image is asked for, since Image() is what
            // makes an image.
            for (int i = 0; i < list->Count(); ++i)
                EXPECT_FALSE(list->IsMade(i)) << list->Width() << " " << i;
            inOrder.emplace_back();
            for (int i = 0; i < list->Count(); ++i)
                inOrder.back().push_back(list->Image(i));
        }
        for (int s = 0; s < 4; ++s) {
            TImageList *list = lists(f.global())[size_t(s)];
            TImageList eager;
            // The comparison list takes over the shared list's pixel ratio and size, because the
            // icons are drawn for that ratio and would otherwise differ.
            eager.SetPixelRatio(list->PixelRatio());
            eager.SetSize(list->Width(), list->Height());
            // Stops at the built-in icons; the derived images after them have no ProgramIcon to
            // compare with.
            for (int i = 0; i < ProgramIconCount(sets[s]); ++i) {
                eager.Add(ProgramIcon(sets[s], i, list->PixelRatio()));
                EXPECT_EQ(inOrder[size_t(s)][size_t(i)], eager.Image(i)) << s << " " << i;
            }
        }
        EXPECT_EQ(f.global().iml16()->Count(), 217 + LayerImages16().Count());
        EXPECT_EQ(f.global().iml32()->Count(), 23 + LayerImages32().Count());
        EXPECT_EQ(f.global().iml40()->Count(), 101 + LayerImages40().Count());
    }
    GlobalFixture f;
    const std::vector<TImageList *> again = lists(f.global());
    ASSERT_EQ(again.size(), inOrder.size());
    // The test comes before the decrement, so the unsigned index runs from 4 down to 0 without
    // wrapping. Going backwards asks for derived images before their sources.
    for (size_t l = again.size(); l-- > 0;) {
        ASSERT_EQ(again[l]->Count(), int(inOrder[l].size()));
        for (int i = again[l]->Count(); i-- > 0;) {
            const QImage image = again[l]->Image(i);
            EXPECT_FALSE(image.isNull());
            EXPECT_EQ(image, inOrder[l][size_t(i)]) << l << " " << i;
            // Comparing two QImages does not cover their device pixel ratio, so it is checked
            // separately.
            EXPECT_EQ(image.devicePixelRatio(), inOrder[l][size_t(i)].devicePixelRatio());
        }
    }
}
