// The matrix control: three boxes scrolled together, the clipboard, the
// wheel, the resizable left column and painting into a device context.
#include "MatrixTestUtil.h"
#include "matrix/unGridMatrix.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A layer that stays at the bounds it is given, answers a fixed hint and fills itself red, so that
// a test can find it by its text as well as by pixel. The constructor does not attach it: it takes
// part in the matrix only once a test calls SetLayers.
class THintLayer : public TLayer
{
public:
    THintLayer(const QRect &ABounds, const QString &AHint) : FHint(AHint) { SetBoundsRect(ABounds); }
    QString Hint() const override { return FHint; }
    void DoPaint(TCanvasOver32 &ACanvas) override
    {
        ACanvas.Rectangle(BoundsRect(), clNone, clRed);
    }

private:
    QString FHint;
};

// Hosts a grid of 60 columns of 20 pixels and 100 rows of 22, with a left column 100 wide and a
// top row 40 high. The page is thus 1200 by 2200 pixels, larger than the 600 by 400 container, so
// both directions can scroll.
struct TControlFixture {
    TControlFixture()
    {
        Host.Matrix->SetTableRange(100, 40, 60, 100, 20, 22);
        // The narrower client kept its centre; start at the top-left.
        Host.Matrix->SetScrollPos(0, 0);
    }
    // sendEvent delivers the event before it returns, so a test may check the result on its next
    // line. Keys go to the client control itself, while the tests send mouse and wheel events to a
    // viewport.
    void SendKey(int AKey, Qt::KeyboardModifiers AModifiers)
    {
        QKeyEvent e(QEvent::KeyPress, AKey, AModifiers);
        QApplication::sendEvent(Host.Matrix->ClientControl(), &e);
    }
    // AButtons is the set of buttons still held after the event, so a release has to pass
    // Qt::NoButton explicitly. The default suits a press and a drag.
    void SendMouse(QWidget *AWidget, QEvent::Type AType, QPoint APos,
                   Qt::MouseButtons AButtons = Qt::LeftButton)
    {
        // A move is caused by no button, even during a drag; the held button shows only in
        // AButtons.
        QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos),
                      AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, AButtons,
                      Qt::NoModifier);
        QApplication::sendEvent(AWidget, &e);
    }
    void SendWheel(QWidget *AWidget, int ADelta)
    {
        // Only the angle delta is filled in, with the pixel delta left null, as a plain mouse
        // wheel reports it; 120 units are one notch and a negative value turns towards the user.
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(AWidget, &e);
    }
    TMatrixHost<TGridMatrix> Host;
};

TEST(MatrixControl, CtrlCCopiesTheFirstSelectedHintOrClearsTheClipboard)
{
    TControlFixture f;
    TLayers *layers = f.Host.Matrix->Layers();
    auto *first = new THintLayer(QRect(0, 0, 40, 21), QStringLiteral("Первый"));
    auto *second = new THintLayer(QRect(0, 22, 40, 21), QStringLiteral("Второй"));
    first->SetLayers(layers);
    second->SetLayers(layers);
    // Old text is put in first, so an empty clipboard afterwards proves that Ctrl+C with nothing
    // selected cleared it.
    QGuiApplication::clipboard()->setText(QStringLiteral("старое"));
    f.SendKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    layers->BeginUpdate();
    // The layer added last is selected first, so the expected text tells the order of selection
    // from the order of adding.
    second->SetSelected(true);
    first->SetSelected(true);
    layers->EndUpdate();
    f.SendKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Второй"));
}

TEST(MatrixControl, ScrollingKeepsTheBoxesTogether)
{
    TControlFixture f;
    TGridMatrix *m = f.Host.Matrix;
    m->SetScrollPos(200, 0);
    EXPECT_EQ(m->TopFixedControl()->ScreenPos().x(), 200);
    EXPECT_EQ(m->LeftFixedControl()->ScreenPos().y(), 0);
    // Only the vertical position changes here, and the top row must keep its 200 from the call
    // before.
    m->SetScrollPos(200, 300);
    EXPECT_EQ(m->LeftFixedControl()->ScreenPos().y(), 300);
    EXPECT_EQ(m->TopFixedControl()->ScreenPos().x(), 200);
}

TEST(MatrixControl, AResizeThatMovesTheClientMovesTheFixedPartsWithIt)
{
    TControlFixture f;
    TGridMatrix *m = f.Host.Matrix;
    // Scrolled to the bottom right; made smaller, the client keeps its centre
    // and scrolls past where the fixed parts could go at their old sizes.
    m->SetScrollPos(100000, 100000);
    // With the centre kept, a view 60 pixels lower in height starts about 30 further down. That is
    // beyond the old largest position, hence the strict comparison below.
    const int top = m->ScrollTop();
    f.Host.Container.resize(f.Host.Container.width() - 60, f.Host.Container.height() - 60);
    QApplication::processEvents();
    EXPECT_GT(m->ScrollTop(), top);
    EXPECT_EQ(m->LeftFixedControl()->ScreenPos().y(), m->ScrollTop());
    EXPECT_EQ(m->TopFixedControl()->ScreenPos().x(), m->ScrollLeft());
    // Growing by 120 lowers the largest scroll position by as much, so the client has to move back
    // and the fixed parts must follow in that direction too.
    f.Host.Container.resize(f.Host.Container.width() + 120, f.Host.Container.height() + 120);
    QApplication::processEvents();
    EXPECT_EQ(m->LeftFixedControl()->ScreenPos().y(), m->ScrollTop());
    EXPECT_EQ(m->TopFixedControl()->ScreenPos().x(), m->ScrollLeft());
}

TEST(MatrixControl, TheWheelOverTheLeftColumnScrollsTheClientAndTheTopRowIgnoresIt)
{
    TControlFixture f;
    TGridMatrix *m = f.Host.Matrix;
    f.SendWheel(m->LeftFixedControl()->viewport(), -120);
    EXPECT_EQ(m->ScrollTop(), 26);
    EXPECT_EQ(m->LeftFixedControl()->ScreenPos().y(), 26);
    // The 26 is left from the notch over the left column; a notch over the top row must change
    // neither axis.
    f.SendWheel(m->TopFixedControl()->viewport(), -120);
    EXPECT_EQ(m->ScrollTop(), 26);
    EXPECT_EQ(m->ScrollLeft(), 0);
}

TEST(MatrixControl, TheLeftColumnResizesWithinLimits)
{
    TControlFixture f;
    TGridMatrix *m = f.Host.Matrix;
    m->SetOptions(moResizeLeft);
    int resizes = 0;
    m->OnLeftFixedResize = [&](QObject *) { ++resizes; };
    QWidget *left = m->LeftFixedControl()->viewport();

    // A press and release on the grip without moving: no event.
    f.SendMouse(left, QEvent::MouseButtonPress, QPoint(97, 10));
    f.SendMouse(left, QEvent::MouseButtonRelease, QPoint(97, 10), Qt::NoButton);
    EXPECT_EQ(resizes, 0);
    EXPECT_EQ(m->LeftFixedWidth(), 100);

    // The cases run in order, each from the width the last one left. The grip is held 3 pixels
    // inside the edge, so the wanted width is ToX + 3: 7 gives 10, raised to 20; 997 gives 1000,
    // cut to 400; 147 gives 150, within the limits.
    const struct {
        int ToX;
        int Width;
    } cases[] = {{7, 20}, {997, 400}, {147, 150}};
    for (const auto &c : cases) {
        const int grip = m->LeftFixedWidth() - 3;
        f.SendMouse(left, QEvent::MouseButtonPress, QPoint(grip, 10));
        f.SendMouse(left, QEvent::MouseMove, QPoint(c.ToX, 10));
        f.SendMouse(left, QEvent::MouseButtonRelease, QPoint(c.ToX, 10), Qt::NoButton);
        EXPECT_EQ(m->LeftFixedWidth(), c.Width) << c.ToX;
    }
    // One event for each drag, and none from the press and release without a move.
    EXPECT_EQ(resizes, 3);
    EXPECT_EQ(m->ClientControl()->x(), 151); // the layout follows
}

TEST(MatrixControl, PaintingAnEmptyRectangleDoesNothingAndAShiftMovesTheOutput)
{
    TControlFixture f;
    TGridMatrix *m = f.Host.Matrix;
    // Without grid lines the pixels checked below can only be the layer or the background.
    m->SetGridPaintOptions({});
    (new THintLayer(QRect(150, 0, 10, 10), QString()))->SetLayers(m->Layers());
    QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        m->Paint(false, false, true, painter, 0, 0, QRect(150, 0, 0, 10));
    }
    EXPECT_EQ(image.pixel(155, 5), qRgb(0, 0, 0));
    {
        QPainter painter(&image);
        // The shift of 100 is subtracted: page columns 100 to 199 land on image columns 0 to 99,
        // and the layer at 150 to 159 lands on 50 to 59. Pixel 45 is page column 145, just left of
        // the layer.
        m->Paint(false, false, true, painter, 100, 0, QRect(100, 0, 100, 20));
    }
    EXPECT_EQ(image.pixel(55, 5), Rgb(clRed));
    EXPECT_EQ(image.pixel(45, 5), Rgb(m->ClientColor()));
    EXPECT_EQ(image.pixel(155, 5), qRgb(0, 0, 0)); // nothing where it would be unshifted
}

TEST(MatrixControl, TheHintOfALayerHoldsOverItsBounds)
{
    TControlFixture f;
    TGridMatrix *m = f.Host.Matrix;
    (new THintLayer(QRect(20, 22, 40, 21), QStringLiteral("Бронь 5")))->SetLayers(m->Layers());
    (new THintLayer(QRect(100, 22, 40, 21), QString()))->SetLayers(m->Layers());
    auto *box = static_cast<TMatrixRangeBox *>(m->ClientControl());
    const THintInfo info = box->HintAt(QPoint(30, 30));
    EXPECT_EQ(info.HintStr, QStringLiteral("Бронь 5"));
    // The rectangle is the whole layer and not a spot around the cursor, so the hint holds for as
    // long as the cursor stays on the layer.
    EXPECT_EQ(info.CursorRect, QRect(20, 22, 40, 21));
    EXPECT_TRUE(box->HintAt(QPoint(110, 30)).HintStr.isEmpty());

    // A long hint is broken into lines at most a third of the screen wide.
    QString words;
    for (int i = 0; i < 120; ++i)
        words += QStringLiteral("слово ");
    (new THintLayer(QRect(200, 22, 40, 21), words.trimmed()))->SetLayers(m->Layers());
    const THintInfo wrapped = box->HintAt(QPoint(210, 30));
    ASSERT_GT(wrapped.HintMaxWidth, 0);
    const QStringList lines = wrapped.HintStr.split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 1);
    // The lines are measured in the tooltip's own font, since a width in another font would prove
    // nothing about the limit.
    const QFontMetrics fm(QToolTip::font());
    for (const QString &line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), wrapped.HintMaxWidth);
    // Joining the lines with spaces must restore the text, so breaks may only replace spaces and
    // no word may be split or lost.
    EXPECT_EQ(lines.join(QLatin1Char(' ')), words.trimmed());
}

} // namespace
