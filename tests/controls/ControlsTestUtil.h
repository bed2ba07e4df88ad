#pragma once
// Helpers of the control toolkit's tests: a painter client that records what
// it is asked, and images to paint on.
#include "controls/paint/baPainters.h"
#include "controls/paint/baThemes.h"

#include <QImage>
#include <QPainter>

#include <array>
#include <functional>
#include <vector>

// A client linked to its painter's notifier like the controls' clients.
class TestClient : public TControlPainterClient
{
public:
    TestClient() = default;
    ~TestClient() override { SetPainter(nullptr); }

    void SetPainter(TPainter *APainter)
    {
        RelinkNotifier(FPainter, APainter, TNotifier::Link(this, &TestClient::PainterNotify));
    }
    TPainter *QueryPainter() const override { return FPainter; }
    TColor QueryParentColor() const override { return ParentColor; }
    bool QueryDefaulted() const override { return Defaulted; }
    TPainterDrawFlags QueryDrawFlags() const override { return DrawFlags; }
    TSignAt GetSignAt(TSignPlace APlace) const override { return Signs[size_t(APlace)]; }
    void ApplyChanges(int AChanges) override { Applied.push_back(AChanges); }

    void DoBeforeContent(TCanvas &, const QRect &AContentRect) override
    {
        ContentRect = AContentRect;
    }
    void DoCustomDrawCaption(TCanvas &, QRect &ACaptionRect, bool &, QString &) override
    {
        CaptionRect = ACaptionRect;
    }
    void DoCustomDrawImage(TCanvas &, QRect &AImageRect, bool &AHandled, int) override
    {
        ImageRect = AImageRect;
    }

    TColor ParentColor = clWhite;
    bool Defaulted = false;
    TPainterDrawFlags DrawFlags = pdfNoFocusFrame;
    std::array<TSignAt, 5> Signs{};
    std::vector<int> Applied;
    QRect ContentRect, CaptionRect, ImageRect;

private:
    void PainterNotify(TNotifier *, TNotify *AFirst)
    {
        if (!AFirst)
            SetPainter(nullptr);
        else
            ApplyChanges(TNotifier::BatchFlags(AFirst));
    }
    TPainter *FPainter = nullptr;
};

// An image filled with one colour.
inline QImage FilledImage(int AWidth, int AHeight, QColor AColor = Qt::magenta)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(AColor);
    return image;
}

// Paints on an image through a canvas.
inline void PaintOn(QImage &AImage, const std::function<void(TCanvas &)> &APaint)
{
    QPainter p(&AImage);
    TCanvas canvas(&p);
    APaint(canvas);
}

inline QColor Pixel(const QImage &AImage, int X, int Y)
{
    return AImage.pixelColor(X, Y);
}

// Classic drawing for the duration of a test.
struct ClassicLook {
    ClassicLook() : Old(StyleServicesEnabled()) { SetStyleServicesEnabled(false); }
    ~ClassicLook() { SetStyleServicesEnabled(Old); }
    bool Old;
};
