#pragma once
// Painters and painter clients. A control does not draw itself: it owns a
// painter client that holds its drawing state (caption, image index, pressed,
// hot, checked, disabled, focused) and answers the painter's questions; the
// client hands the drawing to a painter shared by many clients. A painter
// tells its clients of changes through its notifier.
#include "controls/paint/baCanvas.h"
#include "controls/widgets/baNotifier.h"
#include "controls/widgets/baPlatform.h"

#include <QFlags>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

enum TPainterClientState {
    psPressed = 1,
    psHot = 2,
    psChecked = 4,
    psDisabled = 8,
    psFocused = 16,
};
Q_DECLARE_FLAGS(TPainterClientStates, TPainterClientState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPainterClientStates)

enum TPainterDrawFlag { pdfNoFocusFrame = 1 };
Q_DECLARE_FLAGS(TPainterDrawFlags, TPainterDrawFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPainterDrawFlags)

enum TSignPlace { spLeft, spRight, spTop, spBottom, spCenter };
constexpr int SignPlaceCount = 5;
enum TSignAt {
    saNone,
    saBox,
    saCircle,
    saCheck,
    saArrowLeft,
    saArrowRight,
    saArrowUp,
    saArrowDown,
};

class TPainterClient;

// The fallback look: a black one-pixel frame filled white.
void DrawFallbackRectangle(TCanvas &ACanvas, const QRect &ARect);

class TPainter : public QObject
{
    Q_OBJECT
public:
    explicit TPainter(QObject *AOwner = nullptr);
    // Frees the notifier, which detaches every client.
    ~TPainter() override;

    TNotifier *Notifier() const { return FNotifier.get(); }
    TCursor Cursor() const { return GetCursor(); }
    bool Transparent() const { return GetTransparent(); }

    // The size the client needs; AWidth 0 lets the painter choose the width.
    virtual void CalcClientSize(TPainterClient *AClient, TCanvas &ACanvas, int AWidth,
                                QPoint &ASize);
    virtual void DrawClient(TPainterClient *AClient, TCanvas &ACanvas, const QRect &ARect,
                            TPainterDrawFlags ADrawFlags);
    // Whether a change of the client's caption, image index or state needs a
    // re-measure and a repaint.
    virtual void ClientChanges(TPainterClient *AClient, bool ACaptionChanged, int AOldImageIndex,
                               int ANewImageIndex, TPainterClientStates AOldState,
                               TPainterClientStates ANewState, bool &ANeedAdjustSize,
                               bool &ANeedInvalidate);
    virtual bool CaptionTruncated(TPainterClient *AClient, TCanvas &ACanvas, const QRect &ARect,
                                  const QRect &AVisibleRect);

    // Posts AFlags (the change flags) to the clients; nothing for 0.
    void NotifyClients(int AFlags);

protected:
    virtual TCursor GetCursor() const { return crDefault; }
    virtual bool GetTransparent() const { return false; }

private:
    std::unique_ptr<TNotifier> FNotifier;
};

class TSinglePainter : public TPainter
{
    Q_OBJECT
public:
    using TPainter::TPainter;
};

class TPainterClient
{
public:
    TPainterClient() = default;
    TPainterClient(const TPainterClient &) = delete;
    TPainterClient &operator=(const TPainterClient &) = delete;
    // Clears the partner first.
    virtual ~TPainterClient();

    void CalcSize(TCanvas &ACanvas, bool AAutoWidth, bool AAutoHeight, int AMinWidth, int AMaxWidth,
                  int &AWidth, int &AHeight);
    void Draw(TCanvas &ACanvas, const QRect &ARect);
    void GetNeededChanges(bool ACaptionChanged, int AOldImageIndex, int ANewImageIndex,
                          TPainterClientStates AOldState, TPainterClientStates ANewState,
                          bool &ANeedAdjustSize, bool &ANeedInvalidate);

    // The partner whose state shows together with this one; pairs both ways.
    TPainterClient *SyncClient() const { return FSyncClient; }
    void SetSyncClient(TPainterClient *AValue);

    TPainterClientStates ActualState() const { return GetActualState(); }

    // Drawing hooks, called by the styled painter.
    virtual void DoAfterBackground(TCanvas &ACanvas, const QRect &ARect) {}
    virtual void DoAfterDraw(TCanvas &ACanvas, const QRect &AContentRect) {}
    virtual void DoBeforeBackground(TCanvas &ACanvas, const QRect &ARect) {}
    virtual void DoBeforeContent(TCanvas &ACanvas, const QRect &AContentRect) {}
    virtual void DoCustomDrawCaption(TCanvas &ACanvas, QRect &ACaptionRect, bool &AHandled,
                                     QString &ACaption)
    {
    }
    virtual void DoCustomDrawImage(TCanvas &ACanvas, QRect &AImageRect, bool &AHandled,
                                   int AImageIndex)
    {
    }
    virtual void DoDrawParentBackground(TCanvas &ACanvas, const QRect &ARect) {}

    virtual QString QueryCaption() const { return {}; }
    // Whether to draw as the default button.
    virtual bool QueryDefaulted() const { return false; }
    virtual int QueryImageIndex() const { return -1; }
    virtual TPainter *QueryPainter() const = 0;
    virtual TPainterDrawFlags QueryDrawFlags() const { return {}; }
    // The colour behind the client.
    virtual TColor QueryParentColor() const = 0;
    virtual TSignAt GetSignAt(TSignPlace APlace) const { return saNone; }
    // The own state, without the partner's.
    virtual TPainterClientStates QueryState() const { return {}; }

protected:
    // The own state united with the partner's own state.
    virtual TPainterClientStates GetActualState() const;

private:
    TPainterClient *FSyncClient = nullptr;
};

class TControlPainterClient : public TPainterClient
{
public:
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &AValue);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    TPainterClientStates State() const { return FState; }
    TPainterClientStates ForceState() const { return FForceState; }
    void SetForceState(TPainterClientStates AValue);
    bool Checked() const { return FState.testFlag(psChecked); }
    void SetChecked(bool AValue);
    bool Enabled() const { return !FState.testFlag(psDisabled); }
    void SetEnabled(bool AValue);
    bool Focused() const { return FState.testFlag(psFocused); }
    void SetFocused(bool AValue);

    void LeftButtonDown();
    // Whether the click is complete (the old state was pressed and hot).
    bool LeftButtonUp();
    void MouseMove(bool AMouseInControl);
    void CancelMode();

    // The control acts on the change flags (re-measure, repaint, ...).
    virtual void ApplyChanges(int AChanges) = 0;

    QString QueryCaption() const override { return FCaption; }
    int QueryImageIndex() const override { return FImageIndex; }
    TPainterClientStates QueryState() const override { return FState; }

protected:
    TPainterClientStates GetActualState() const override;
    void ChangeStates(TPainterClientStates AState, TPainterClientStates AForceState);
    void SetStateBit(TPainterClientState ABit, bool AOn);

private:
    static int ChangesOf(bool ANeedAdjustSize, bool ANeedInvalidate);

    QString FCaption;
    int FImageIndex = -1;
    TPainterClientStates FState;
    TPainterClientStates FForceState;
};
