/*
 * Connects clients, which hold a state to show, with the painter that measures and draws them, and
 * falls back to a plain rectangle where no painter is set. A setter of a control's client leaves
 * early if nothing changes; otherwise it asks the painter what the step from old to new needs,
 * stores the new value and hands the resulting flags to ApplyChanges. Two linked clients show
 * their states combined, so a state change in one also repaints the other.
 */
#include "controls/paint/baPainters.h"

// ---------------------------------------------------------------- TPainter

void DrawFallbackRectangle(TCanvas &ACanvas, const QRect &ARect)
{
    ACanvas.PenColor = clBlack;
    ACanvas.BrushColor = clWhite;
    ACanvas.BrushClear = false;
    ACanvas.Rectangle(ARect);
}

TPainter::TPainter(QObject *AOwner) : QObject(AOwner), FNotifier(std::make_unique<TNotifier>()) {}

TPainter::~TPainter()
{
    FreeNotifier(FNotifier);
}

void TPainter::CalcClientSize(TPainterClient *, TCanvas &, int AWidth, QPoint &ASize)
{
    // A width of 0 asks for a free width and gets 20; another width is kept.
    ASize = QPoint(AWidth == 0 ? 20 : AWidth, 20);
}

void TPainter::DrawClient(TPainterClient *, TCanvas &ACanvas, const QRect &ARect, TPainterDrawFlags)
{
    DrawFallbackRectangle(ACanvas, ARect);
}

// Leaves both flags at the false that GetNeededChanges gave them, so the base painter asks for
// neither a resize nor a repaint.
void TPainter::ClientChanges(TPainterClient *, bool, int, int, TPainterClientStates,
                             TPainterClientStates, bool &, bool &)
{
}

bool TPainter::CaptionTruncated(TPainterClient *, TCanvas &, const QRect &, const QRect &)
{
    return false;
}

void TPainter::NotifyClients(int AFlags)
{
    // With no flags set there is nothing to tell, so nothing is posted.
    if (AFlags != 0 && FNotifier)
        FNotifier->Post(AFlags);
}

// ---------------------------------------------------------------- TPainterClient

TPainterClient::~TPainterClient()
{
    // Clears the partner's pointer too, which would otherwise outlive this client.
    SetSyncClient(nullptr);
}

void TPainterClient::CalcSize(TCanvas &ACanvas, bool AAutoWidth, bool AAutoHeight, int AMinWidth,
                              int AMaxWidth, int &AWidth, int &AHeight)
{
    // AMinWidth wins if the limits cross. When only the height is automatic, the painter measures
    // with this limited width: 300 with a maximum of 200 asks for the height at 200.
    AWidth = std::max(AMinWidth, std::min(AWidth, AMaxWidth));
    if (!AAutoWidth && !AAutoHeight)
        return;
    TPainter *painter = QueryPainter();
    if (!painter)
        return;
    QPoint size;
    painter->CalcClientSize(this, ACanvas, AAutoWidth ? 0 : AWidth, size);
    if (AAutoWidth)
        AWidth = size.x();
    if (AAutoHeight)
        AHeight = size.y();
}

void TPainterClient::Draw(TCanvas &ACanvas, const QRect &ARect)
{
    if (TPainter *painter = QueryPainter())
        painter->DrawClient(this, ACanvas, ARect, QueryDrawFlags());
    else
        DrawFallbackRectangle(ACanvas, ARect);
}

void TPainterClient::GetNeededChanges(bool ACaptionChanged, int AOldImageIndex, int ANewImageIndex,
                                      TPainterClientStates AOldState,
                                      TPainterClientStates ANewState, bool &ANeedAdjustSize,
                                      bool &ANeedInvalidate)
{
    ANeedAdjustSize = false;
    ANeedInvalidate = false;
    if (TPainter *painter = QueryPainter())
        painter->ClientChanges(this, ACaptionChanged, AOldImageIndex, ANewImageIndex, AOldState,
                               ANewState, ANeedAdjustSize, ANeedInvalidate);
}

void TPainterClient::SetSyncClient(TPainterClient *AValue)
{
    if (FSyncClient == AValue)
        return;
    // The old partner lets go only if it still points here. Linking A to B then makes B release
    // its own old partner and call A back; A already holds B, so the equality test ends the
    // recursion. FSyncClient must therefore be set before that call.
    if (FSyncClient && FSyncClient->FSyncClient == this)
        FSyncClient->FSyncClient = nullptr;
    FSyncClient = AValue;
    if (AValue)
        AValue->SetSyncClient(this);
}

TPainterClientStates TPainterClient::GetActualState() const
{
    TPainterClientStates state = QueryState();
    // Asks the partner for its QueryState, as its GetActualState would ask back here without end.
    if (FSyncClient)
        state |= FSyncClient->QueryState();
    return state;
}

// ---------------------------------------------------------------- TControlPainterClient

int TControlPainterClient::ChangesOf(bool ANeedAdjustSize, bool ANeedInvalidate)
{
    return (ANeedAdjustSize ? cfResize : 0) | (ANeedInvalidate ? cfRepaint : 0);
}

TPainterClientStates TControlPainterClient::GetActualState() const
{
    return TPainterClient::GetActualState() | FForceState;
}

void TControlPainterClient::ChangeStates(TPainterClientStates AState,
                                         TPainterClientStates AForceState)
{
    if (AState == FState && AForceState == FForceState)
        return;
    bool adjust = false, invalidate = false;
    // Must come before the fields are stored, while ActualState still gives the old states.
    GetNeededChanges(false, FImageIndex, FImageIndex, ActualState(), AState | AForceState, adjust,
                     invalidate);
    FState = AState;
    FForceState = AForceState;
    if (const int changes = ChangesOf(adjust, invalidate))
        ApplyChanges(changes);
    // The partner's look includes the states of this client, so it repaints even if no change was
    // needed here. A partner of another class is not told.
    if (auto *partner = dynamic_cast<TControlPainterClient *>(SyncClient()))
        partner->ApplyChanges(cfRepaint);
}

void TControlPainterClient::SetStateBit(TPainterClientState ABit, bool AOn)
{
    TPainterClientStates state = FState;
    state.setFlag(ABit, AOn);
    ChangeStates(state, FForceState);
}

void TControlPainterClient::SetCaption(const QString &AValue)
{
    if (FCaption == AValue)
        return;
    bool adjust = false, invalidate = false;
    GetNeededChanges(true, FImageIndex, FImageIndex, ActualState(), ActualState(), adjust,
                     invalidate);
    FCaption = AValue;
    if (const int changes = ChangesOf(adjust, invalidate))
        ApplyChanges(changes);
}

void TControlPainterClient::SetImageIndex(int AValue)
{
    if (FImageIndex == AValue)
        return;
    bool adjust = false, invalidate = false;
    GetNeededChanges(false, FImageIndex, AValue, ActualState(), ActualState(), adjust, invalidate);
    FImageIndex = AValue;
    if (const int changes = ChangesOf(adjust, invalidate))
        ApplyChanges(changes);
}

void TControlPainterClient::SetForceState(TPainterClientStates AValue)
{
    ChangeStates(FState, AValue);
}

void TControlPainterClient::SetChecked(bool AValue)
{
    SetStateBit(psChecked, AValue);
}

void TControlPainterClient::SetEnabled(bool AValue)
{
    SetStateBit(psDisabled, !AValue);
}

void TControlPainterClient::SetFocused(bool AValue)
{
    SetStateBit(psFocused, AValue);
}

void TControlPainterClient::LeftButtonDown()
{
    SetStateBit(psPressed, true);
}

bool TControlPainterClient::LeftButtonUp()
{
    // A click is complete only if the pointer is still inside, and this must be read before
    // psPressed is cleared. After CancelMode the bit is already gone, so the release that follows
    // answers false.
    const bool complete = FState.testFlag(psPressed) && FState.testFlag(psHot);
    SetStateBit(psPressed, false);
    return complete;
}

void TControlPainterClient::MouseMove(bool AMouseInControl)
{
    SetStateBit(psHot, AMouseInControl);
}

void TControlPainterClient::CancelMode()
{
    SetStateBit(psPressed, false);
}
