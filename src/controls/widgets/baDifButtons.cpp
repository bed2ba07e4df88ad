// The buttons of a button bar, their painter client and their collection.
#include "controls/widgets/baActions.h"
#include "base/process/cuUpdateScope.h"
#include "controls/widgets/baButtonsControl.h"

// ---------------------------------------------------------------- TDifPainterClient

void TDifPainterClient::DoAfterDraw(TCanvas &ACanvas, const QRect &)
{
    // Drawing events go to the handlers of the bar, with the button as an argument. A button
    // outside a collection has no bar, so the drawing then goes on without them.
    TCustomButtonsControl *bar = FDifButton->ButtonsControl();
    if (bar && bar->OnAfterDraw)
        bar->OnAfterDraw(bar, FDifButton, ACanvas);
}

void TDifPainterClient::DoCustomDrawCaption(TCanvas &ACanvas, QRect &ACaptionRect, bool &AHandled,
                                            QString &ACaption)
{
    TCustomButtonsControl *bar = FDifButton->ButtonsControl();
    if (bar && bar->OnCustomDrawCaption)
        bar->OnCustomDrawCaption(bar, FDifButton, ACanvas, ACaptionRect, ACaption, AHandled);
}

void TDifPainterClient::DoCustomDrawImage(TCanvas &ACanvas, QRect &AImageRect, bool &AHandled,
                                          int AImageIndex)
{
    TCustomButtonsControl *bar = FDifButton->ButtonsControl();
    if (bar && bar->OnCustomDrawImage)
        bar->OnCustomDrawImage(bar, FDifButton, ACanvas, AImageRect, AImageIndex, AHandled);
}

TPainterClientStates TDifPainterClient::GetActualState() const
{
    TPainterClientStates state = TControlPainterClient::GetActualState();
    TCustomButtonsControl *bar = FDifButton->ButtonsControl();
    // A disabled bar makes its buttons draw as disabled, while their own Enabled() keeps its value
    // for when the bar is enabled again.
    if (bar && !bar->isEnabled())
        state |= psDisabled;
    return state;
}

TPainter *TDifPainterClient::QueryPainter() const
{
    // The button's own painter wins over the bar's. The result is null when the button has neither
    // a painter nor a bar.
    if (FDifButton->Painter())
        return FDifButton->Painter();
    TCustomButtonsControl *bar = FDifButton->ButtonsControl();
    return bar ? bar->Painter() : nullptr;
}

TPainterDrawFlags TDifPainterClient::QueryDrawFlags() const
{
    TCustomButtonsControl *bar = FDifButton->ButtonsControl();
    return bar && bar->EnteredByMouse() ? TPainterDrawFlags(pdfNoFocusFrame) : TPainterDrawFlags();
}

TColor TDifPainterClient::QueryParentColor() const
{
    TCustomButtonsControl *bar = FDifButton->ButtonsControl();
    if (!bar || bar->ParentBackground())
        return clNone;
    return bar->Color();
}

TSignAt TDifPainterClient::GetSignAt(TSignPlace APlace) const
{
    const TDifButtonStyle style = FDifButton->Style();
    if (APlace == spRight && (style == bsButtonWithDropDown || style == bsDropDown))
        return saArrowDown;
    return saNone;
}

void TDifPainterClient::ApplyChanges(int)
{
    // A change in the client is reported for this one button, not for the whole bar.
    FDifButton->Changed(false);
}

// ---------------------------------------------------------------- TDifButton

TDifButton::TDifButton(TDifButtons *ACollection)
    : FCollection(ACollection), FClient(std::make_unique<TDifPainterClient>(this))
{
}

TDifButton::~TDifButton()
{
    // The connection made in SetAction has no receiver object, so Qt does not break it when the
    // button dies; left in place, the action's next change would call into a destroyed button. The
    // painter's link to this button has to go for the same reason.
    QObject::disconnect(FActionChanged);
    if (FPainter)
        FPainter->Notifier()->UnregisterLink(TNotifier::Link(this, &TDifButton::PainterNotify));
}

TCustomButtonsControl *TDifButton::ButtonsControl() const
{
    return FCollection ? FCollection->ButtonsControl() : nullptr;
}

int TDifButton::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TDifButton::Changed(bool AAllItems)
{
    // While Insert is still creating a button, the button knows its collection but is not in the
    // list yet. The index check keeps its changes silent until then.
    if (FCollection && FCollection->IndexOf(this) >= 0)
        FCollection->Changed(AAllItems ? nullptr : this);
}

void TDifButton::SetPainter(TPainter *AValue)
{
    if (FPainter == AValue)
        return;
    RelinkNotifier(FPainter, AValue, TNotifier::Link(this, &TDifButton::PainterNotify));
    Changed(false);
}

void TDifButton::PainterNotify(TNotifier *, TNotify *AFirst)
{
    // Without a list of changes the button lets go of its painter, and QueryPainter falls back to
    // the bar's. Otherwise only changes that ask for a repaint or a resize are passed on.
    if (!AFirst) {
        SetPainter(nullptr);
        return;
    }
    if (TNotifier::BatchFlags(AFirst) & (cfRepaint | cfResize))
        Changed(false);
}

void TDifButton::SetSizeLimit(int AIndex, int AValue)
{
    if (AIndex < 0 || AIndex > 3 || FLimits[size_t(AIndex)] == AValue)
        return;
    FLimits[size_t(AIndex)] = AValue;
    // A maximum below its minimum pulls the minimum down; a minimum above a
    // maximum pushes the maximum up.
    const bool isMax = AIndex < 2;
    // Indexes 0 and 1 are maxima, 2 and 3 their minima, so 0 pairs with 2 and 1 with 3. A maximum
    // of 0 means no limit and moves nothing. With a minimum of 50 at index 2, setting index 0 to
    // 40 lowers that minimum to 40; setting index 2 to 60 afterwards raises the maximum to 60.
    const size_t partner = size_t(isMax ? AIndex + 2 : AIndex - 2);
    if (isMax && AValue != 0 && AValue < FLimits[partner])
        FLimits[partner] = AValue;
    else if (!isMax && FLimits[partner] != 0 && AValue > FLimits[partner])
        FLimits[partner] = AValue;
    Changed(true);
}

void TDifButton::SetChecked(bool AValue)
{
    // Outside a group a request to check turns into a request to uncheck. In a group without
    // FAllowAllUp a checked button refuses to be unchecked here; it is released only when
    // UpdateGroup runs for another checked member.
    if (FGroupIndex == 0)
        AValue = false;
    if (AValue == Checked() || (Checked() && !FAllowAllUp))
        return;
    FClient->SetChecked(AValue);
    if (AValue)
        UpdateGroup();
}

void TDifButton::SetGroupIndex(int AValue)
{
    if (FGroupIndex == AValue)
        return;
    FGroupIndex = AValue;
    UpdateGroup();
}

void TDifButton::SetAllowAllUp(bool AValue)
{
    if (FAllowAllUp == AValue)
        return;
    FAllowAllUp = AValue;
    UpdateGroup();
}

void TDifButton::UpdateGroup()
{
    if (FGroupIndex == 0 || !FCollection)
        return;
    // Brings the other members of the group in line with this button: a checked one releases them,
    // and they all take over its FAllowAllUp, so the button that calls last decides for the group.
    for (int i = 0; i < FCollection->Count(); ++i) {
        TDifButton *other = FCollection->Items(i);
        if (other == this || other->FGroupIndex != FGroupIndex)
            continue;
        if (Checked() && other->Checked()) {
            // Goes to the client directly, because SetChecked would refuse to release a checked
            // button when FAllowAllUp is false. The action is unchecked too, so that it does not
            // keep showing the old state.
            other->FClient->SetChecked(false);
            if (other->FAction)
                other->FAction->setChecked(false);
        }
        other->FAllowAllUp = FAllowAllUp;
    }
}

void TDifButton::Click()
{
    if (!Enabled())
        return;
    // The state flips before the handlers run, so OnClick and the bar's DoButtonClick already see
    // the new one.
    if (FGroupIndex != 0)
        SetChecked(!Checked());
    // A button's own handler wins over its action.
    if (OnClick)
        OnClick(this);
    else if (FAction)
        FAction->trigger();
    if (TCustomButtonsControl *bar = ButtonsControl())
        bar->DoButtonClick(this);
}

QPoint TDifButton::ClientToScreen(QPoint APoint) const
{
    TCustomButtonsControl *bar = ButtonsControl();
    // The bounds are in the bar's coordinates; without a bar the point is returned in those, not
    // in screen coordinates.
    const QPoint p = APoint + FBoundsRect.topLeft();
    return bar ? bar->mapToGlobal(p) : p;
}

void TDifButton::Assign(const TDifButton &ASource)
{
    // The action comes first because attaching it overwrites the caption, hint, image and states;
    // the setters after it then restore what the source really shows. The group index has to
    // precede the checked state, which SetChecked turns to false for a button without a group.
    SetAction(ASource.FAction);
    SetAllowAllUp(ASource.FAllowAllUp);
    SetCaption(ASource.Caption());
    SetGroupIndex(ASource.FGroupIndex);
    SetChecked(ASource.Checked());
    SetDropdownMenu(ASource.FDropdownMenu);
    SetEnabled(ASource.Enabled());
    SetHeight(ASource.FHeight);
    SetHint(ASource.FHint);
    SetImageIndex(ASource.ImageIndex());
    SetStyle(ASource.FStyle);
    SetVisible(ASource.FVisible);
    SetWidth(ASource.FWidth);
    OnClick = ASource.OnClick;
}

QString TDifButton::DisplayName() const
{
    if (FStyle == bsSeparator)
        return QStringLiteral("-");
    if (!Caption().isEmpty())
        return Caption();
    return QStringLiteral("TDifButton");
}

TDifButton::TActionValues TDifButton::ValuesOf(const QAction *AAction)
{
    TActionValues v;
    v.Caption = AAction->text();
    // Qt derives a tooltip from the text when none was set. One that equals the text without
    // accelerators therefore counts as no hint.
    v.Hint =
        AAction->toolTip() == StripAccelerators(AAction->text()) ? QString() : AAction->toolTip();
    v.Checked = AAction->isChecked();
    v.Enabled = AAction->isEnabled();
    v.Visible = AAction->isVisible();
    v.GroupIndex = ActionGroupIndex(AAction);
    v.ImageIndex = ActionImageIndex(AAction);
    return v;
}

void TDifButton::SetAction(QAction *AValue)
{
    if (FAction == AValue)
        return;
    QObject::disconnect(FActionChanged);
    FAction = AValue;
    // Detaching an action leaves the button with the values it last took from it.
    if (!AValue)
        return;
    FActionChanged = QObject::connect(AValue, &QAction::changed, [this] { ActionChanged(); });
    ApplyAction(false);
}

void TDifButton::ApplyAction(bool ACheckDefaults)
{
    // With ACheckDefaults a property is taken over only while the button still has its default,
    // such as an empty caption or image index -1; without it all of them are overwritten. The
    // values are remembered in FActionValues, against which ActionChanged later compares.
    const TActionValues v = ValuesOf(FAction);
    FActionValues = v;
    if (!ACheckDefaults || Caption().isEmpty())
        SetCaption(v.Caption);
    // The group first: only a button of a group can take a checked state.
    if (!ACheckDefaults || FGroupIndex == 0)
        SetGroupIndex(v.GroupIndex);
    if (!ACheckDefaults || !Checked())
        SetChecked(v.Checked);
    if (!ACheckDefaults || Enabled())
        SetEnabled(v.Enabled);
    if (!ACheckDefaults || FHint.isEmpty())
        SetHint(v.Hint);
    if (!ACheckDefaults || ImageIndex() == -1)
        SetImageIndex(v.ImageIndex);
    if (!ACheckDefaults || FVisible)
        SetVisible(v.Visible);
}

void TDifButton::ActionChanged()
{
    // A property follows the action while the button still shows the
    // action's previous value (the link between the two).
    const TActionValues old = FActionValues;
    // If the action's text goes from "Open" to "Close", a button showing "Open" follows, while one
    // given the caption "Load" keeps it. The previous values must be copied before FActionValues
    // is replaced, or there would be nothing left to compare with.
    const TActionValues v = ValuesOf(FAction);
    FActionValues = v;
    if (Caption() == old.Caption)
        SetCaption(v.Caption);
    if (FGroupIndex == old.GroupIndex)
        SetGroupIndex(v.GroupIndex);
    if (Checked() == old.Checked)
        SetChecked(v.Checked);
    if (Enabled() == old.Enabled)
        SetEnabled(v.Enabled);
    if (FHint == old.Hint)
        SetHint(v.Hint);
    if (ImageIndex() == old.ImageIndex)
        SetImageIndex(v.ImageIndex);
    if (FVisible == old.Visible)
        SetVisible(v.Visible);
}

// ---------------------------------------------------------------- TDifButtons

TDifButtons::TDifButtons(TCustomButtonsControl *AButtonsControl) : FButtonsControl(AButtonsControl)
{
}

TDifButtons::~TDifButtons()
{
    // Buttons leave silently: the bar is going away.
    FButtonsControl = nullptr;
    while (!FItems.empty())
        FItems.pop_back();
}

int TDifButtons::IndexOf(const TDifButton *AButton) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == AButton)
            return int(i);
    return -1;
}

TDifButton *TDifButtons::Insert(int AIndex)
{
    // An index out of range is moved to the nearest end. The bar, when there is one, creates the
    // button and so may supply a derived class.
    AIndex = std::clamp(AIndex, 0, Count());
    std::unique_ptr<TDifButton> button =
        FButtonsControl ? FButtonsControl->CreateButton(this) : std::make_unique<TDifButton>(this);
    TDifButton *result = button.get();
    FItems.insert(FItems.begin() + AIndex, std::move(button));
    // The bar is told only now that the button is in the list and can be found by its index.
    Changed(nullptr);
    return result;
}

TDifButton *TDifButtons::Add()
{
    return Insert(Count());
}

TDifButton *TDifButtons::AddAction(QAction *AAction)
{
    TDifButton *button = Add();
    // The button is already in the list, so each property taken from the action may notify the
    // bar. An update scope around several additions merges these calls into one.
    button->SetAction(AAction);
    return button;
}

TDifButton *TDifButtons::AddSeparator()
{
    TDifButton *button = Add();
    button->SetStyle(bsSeparator);
    return button;
}

void TDifButtons::Removing(TDifButton *AButton)
{
    if (FButtonsControl)
        FButtonsControl->ButtonRemoving(AButton);
}

std::unique_ptr<TDifButton> TDifButtons::Extract(TDifButton *AButton)
{
    const int i = IndexOf(AButton);
    if (i < 0)
        return nullptr;
    // The bar hears of the removal while the button is still in the list with its index and
    // collection intact, so it can let go of references to it.
    Removing(AButton);
    std::unique_ptr<TDifButton> button = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
    // Cut off before the change is reported: from here on the button finds no bar, has index -1
    // and belongs to the caller. Dropping the returned pointer destroys it.
    button->FCollection = nullptr;
    Changed(nullptr);
    return button;
}

void TDifButtons::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    Extract(Items(AIndex)).reset();
}

void TDifButtons::Clear()
{
    SetCount(0);
}

void TDifButtons::SetCount(int AValue)
{
    AValue = std::max(AValue, 0);
    if (AValue == Count())
        return;
    // Holds back the single notifications: going from 5 buttons to 2 deletes indexes 4, 3 and 2
    // and reports one change at the end.
    const TUpdateScope update(*this);
    while (Count() < AValue)
        Add();
    while (Count() > AValue)
        Delete(Count() - 1);
}

void TDifButtons::Assign(const TDifButtons &ASource)
{
    // Existing buttons are reused and overwritten, not recreated. The scope inside SetCount nests
    // in this one, so the bar is notified once, after the last button is copied.
    const TUpdateScope update(*this);
    SetCount(ASource.Count());
    for (int i = 0; i < Count(); ++i)
        Items(i)->Assign(*ASource.Items(i));
}

void TDifButtons::EndUpdate()
{
    // Only the outermost call reports, and only if something changed meanwhile; a call without a
    // matching begin does nothing. The flag is cleared before reporting, so that a change made in
    // response is not lost.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        Changed(nullptr);
    }
}

void TDifButtons::Changed(TDifButton *AItem)
{
    if (FUpdateCount > 0) {
        // Which button changed is not remembered, so the delayed report covers the whole bar.
        FChangedWhileUpdating = true;
        return;
    }
    if (FButtonsControl)
        FButtonsControl->ButtonsChanged(AItem);
}

TDifButton *TDifButtons::ButtonAtPos(QPoint APoint, bool AIgnoreDisabled,
                                     bool AIgnoreSeparators) const
{
    for (const auto &b : FItems) {
        if (!b->Visible() || !b->HitTest(APoint))
            continue;
        // The first visible button under the point settles the answer: if it is to be ignored, the
        // result is null and the search does not go on to buttons behind it.
        if ((AIgnoreSeparators && b->Style() == bsSeparator) || (AIgnoreDisabled && !b->Enabled()))
            return nullptr;
        return b.get();
    }
    return nullptr;
}

TDifButton *TDifButtons::GetNext(TDifButtonStyles AStyles, bool AVisibleOnly,
                                 const TDifButton *AButton, bool AGoForward) const
{
    const int n = Count();
    // Without a start button the search begins just outside the list, at -1 going forward or at
    // the count going back, so the first step lands on an end button. A start button from
    // elsewhere gives null, and the search does not wrap around.
    int i = AButton ? IndexOf(AButton) : (AGoForward ? -1 : n);
    if (AButton && i < 0)
        return nullptr;
    for (i += AGoForward ? 1 : -1; i >= 0 && i < n; i += AGoForward ? 1 : -1) {
        TDifButton *b = Items(i);
        if ((AStyles & DifStyle(b->Style())) && (!AVisibleOnly || b->Visible()))
            return b;
    }
    return nullptr;
}
