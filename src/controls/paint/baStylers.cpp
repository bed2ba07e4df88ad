/*
 * Turns property changes of a styler into flag posts on its notifier, so that the listeners know
 * whether to repaint, resize or take a new cursor. The setters ignore an equal value, store a new
 * one and then call StylerChanged. The subclasses lead their style objects' OnChange to the same
 * call and widen the transparency test with their own styles.
 */
#include "controls/paint/baStylers.h"

#include "controls/paint/baThemes.h"

// ---------------------------------------------------------------- TStyler

TStyler::TStyler(QObject *AOwner) : QObject(AOwner), FNotifier(std::make_unique<TNotifier>())
{
    FFont.OnChange = [this] { StylerChanged(cfRepaint | cfResize); };
}

TStyler::~TStyler()
{
    // Cleared first, so that a late font change cannot reach StylerChanged while the notifier is
    // being freed.
    FFont.OnChange = nullptr;
    FreeNotifier(FNotifier);
}

void TStyler::SetCursor(TCursor AValue)
{
    if (FCursor == AValue)
        return;
    FCursor = AValue;
    StylerChanged(cfCursor);
}

void TStyler::SetMode(TStylerMode AValue)
{
    if (FMode == AValue)
        return;
    FMode = AValue;
    StylerChanged(cfRepaint | cfResize);
}

void TStyler::SetOptions(TStylerOptions AValue)
{
    if (FOptions == AValue)
        return;
    FOptions = AValue;
    StylerChanged(cfRepaint | cfResize);
}

bool TStyler::ComputeTransparentState() const
{
    return FMode != smClassic && StyleServicesEnabled();
}

void TStyler::StylerChanged(int AFlags)
{
    const bool transparent = ComputeTransparentState();
    // The cached state is updated before the post, so HasTransparentState already gives the new
    // answer when the painters are told.
    if (transparent != FHasTransparentState) {
        FHasTransparentState = transparent;
        AFlags |= cfTransparency;
    }
    if (AFlags != 0 && FNotifier)
        FNotifier->Post(AFlags);
}

// ---------------------------------------------------------------- TStaticStyler

TStaticStyler::TStaticStyler(QObject *AOwner) : TStyler(AOwner)
{
    FStyle.OnChange = [this](TBackground *) { StylerChanged(cfRepaint | cfResize); };
    // A virtual call in the base constructor would reach only TStyler's version, so the subclass
    // sets the state itself.
    InitTransparentState();
}

bool TStaticStyler::ComputeTransparentState() const
{
    return TStyler::ComputeTransparentState() || FStyle.Transparent();
}

// ---------------------------------------------------------------- TPushStyler

TPushStyler::TPushStyler(QObject *AOwner) : TStyler(AOwner)
{
    FStyles.OnChange = [this](TPainterStyles *) { StylerChanged(cfRepaint | cfResize); };
    InitTransparentState();
}

void TPushStyler::SetOptionsEx(TPushStylerOptions AValue)
{
    if (FOptionsEx == AValue)
        return;
    FOptionsEx = AValue;
    StylerChanged(cfRepaint | cfResize);
}

TPainterStyle *TPushStyler::StateToStyle(TPainterClientStates AState)
{
    return FStyles.StateToStyle(AState, Font(), FOptionsEx.testFlag(psoCheckedEdgesOverHot),
                                FOptionsEx.testFlag(psoCheckedFillOverHot));
}

bool TPushStyler::ComputeTransparentState() const
{
    // Either reason is enough: a themed mode, or a transparent state among the styles even in
    // classic mode.
    return TStyler::ComputeTransparentState() || FStyles.HasTransparentState();
}
