/*
 * Builds the clickable buttons as thin controls around a painter client that holds caption,
 * options, group and painter. Mouse, focus and enable events go from the widget to the client, and
 * the client's ApplyChanges sends back what must be resized, repainted or re-coloured. A mouse
 * release, a key or the window's key filter ends in Click, which first toggles the group state,
 * then opens the menu or sets the modal result, and last runs OnClick or the action. Group state
 * is shared by telling siblings, hot look by a mutual partner link. Since handlers may delete the
 * button, code that runs after them checks a QPointer first.
 */
#include "controls/widgets/baUserButtons.h"

#include "controls/widgets/baActions.h"
#include "controls/paint/baThemes.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include <climits>

namespace
{

// Enter, Escape and accelerator characters that reached a window because no
// control took them go to the window's user buttons.
class TDialogKeyFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() != QEvent::KeyPress)
            return false;
        auto *window = qobject_cast<QWidget *>(AWatched);
        if (!window)
            return false;
        auto *key = static_cast<QKeyEvent *>(AEvent);
        // Enter on the numeric keypad carries KeypadModifier, so that bit is dropped or the key
        // would fail the NoModifier test below.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const int code = key->key();
        if ((code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Escape) &&
            mods == Qt::NoModifier) {
            // findChildren also goes down into child windows, hence the window() comparison. The
            // loop ends at the first button that answers, so the list is not read after a click
            // that may have deleted buttons.
            for (TCustomUserWinButton *b : window->findChildren<TCustomUserWinButton *>())
                if (b->window() == window && b->DialogKey(code))
                    return true;
            // Unanswered, the key goes on to the window's own handling, such as QDialog closing on
            // Escape.
            return false;
        }
        const QString text = key->text();
        // Characters typed with Ctrl are left alone as shortcuts; with Alt or without it they are
        // tried as accelerators.
        if (!(mods & Qt::ControlModifier) && text.size() == 1 && text[0].isPrint()) {
            for (TButtonControl *b : window->findChildren<TButtonControl *>())
                if (b->window() == window && b->DialogChar(text[0]))
                    return true;
        }
        return false;
    }
};

bool SameAccelerator(QChar AChar, const QString &ACaption)
{
    // A caption without an accelerator gives a null character and matches nothing. Case is
    // ignored: a typed "o" answers an accelerator "O".
    const QChar accel = AcceleratorChar(ACaption);
    return !accel.isNull() && accel.toUpper() == AChar.toUpper();
}

} // namespace

// ---------------------------------------------------------------- TButtonPainterClient

TButtonPainterClient::TButtonPainterClient(TButtonControl *AControl) : FControl(AControl) {}

TButtonPainterClient::~TButtonPainterClient()
{
    // The link holds a bare pointer to this client, so it must be gone before the client is, or
    // the painter would notify a dead object.
    if (FPainter)
        FPainter->Notifier()->UnregisterLink(
            TNotifier::Link(this, &TButtonPainterClient::PainterNotify));
}

void TButtonPainterClient::SetPainter(TPainter *AValue)
{
    if (FPainter == AValue)
        return;
    // The link moves before ApplyChanges, because the changes are worked out from the new painter,
    // for example its cursor.
    RelinkNotifier(FPainter, AValue, TNotifier::Link(this, &TButtonPainterClient::PainterNotify));
    ApplyChanges(cfAll);
}

void TButtonPainterClient::PainterNotify(TNotifier *, TNotify *AFirst)
{
    // A notification without a list makes the client let go of its painter; otherwise each flags
    // entry in the list is applied in turn.
    if (!AFirst) {
        SetPainter(nullptr);
        return;
    }
    for (TNotify *n = AFirst; n; n = n->Next())
        if (auto *f = dynamic_cast<TFlagsNotify *>(n))
            ApplyChanges(f->Flags());
}

void TButtonPainterClient::SetDefaulted(bool AValue)
{
    if (FDefaulted == AValue)
        return;
    FDefaulted = AValue;
    ApplyChanges(cfRepaint);
}

void TButtonPainterClient::SetGroupIndex(int AValue)
{
    if (FGroupIndex == AValue)
        return;
    FGroupIndex = AValue;
    // Joining a group counts as a change for the mates: if this button is checked, checked mates
    // are unchecked, and even when it is not, they take over its boAllowAllUp.
    FControl->TellGroup();
}

void TButtonPainterClient::SetOptions(TButtonOptions AValue)
{
    if (FOptions == AValue)
        return;
    // Only the bits that differ cause work. Going from boAutoWidth and boAllowAllUp (5) to
    // boAutoWidth alone (1) leaves 4, so the group is told but nothing is resized.
    const TButtonOptions changed = FOptions ^ AValue;
    FOptions = AValue;
    if (changed & (boAutoWidth | boAutoHeight))
        FControl->AdjustButtonSize();
    if (changed & boAllowAllUp)
        FControl->TellGroup();
    if (changed & boTransparent)
        ApplyChanges(cfTransparency);
}

void TButtonPainterClient::SetSignAt(TSignPlace APlace, TSignAt AValue)
{
    if (FSignAt[size_t(APlace)] == AValue)
        return;
    FSignAt[size_t(APlace)] = AValue;
    ApplyChanges(cfRepaint | cfResize);
}

void TButtonPainterClient::DoAfterDraw(TCanvas &ACanvas, const QRect &)
{
    if (FControl->OnAfterDraw)
        FControl->OnAfterDraw(FControl, ACanvas);
}

void TButtonPainterClient::DoCustomDrawCaption(TCanvas &ACanvas, QRect &ACaptionRect,
                                               bool &AHandled, QString &ACaption)
{
    // With no handler assigned AHandled keeps the caller's value. The handler takes the caption
    // before AHandled, the reverse of this method's own order.
    if (FControl->OnCustomDrawCaption)
        FControl->OnCustomDrawCaption(FControl, ACanvas, ACaptionRect, ACaption, AHandled);
}

void TButtonPainterClient::DoCustomDrawImage(TCanvas &ACanvas, QRect &AImageRect, bool &AHandled,
                                             int AImageIndex)
{
    if (FControl->OnCustomDrawImage)
        FControl->OnCustomDrawImage(FControl, ACanvas, AImageRect, AImageIndex, AHandled);
}

TPainterDrawFlags TButtonPainterClient::QueryDrawFlags() const
{
    return FControl->PainterDrawFlags();
}

TColor TButtonPainterClient::QueryParentColor() const
{
    return FControl->PainterParentColor();
}

void TButtonPainterClient::ApplyChanges(int AChanges)
{
    // Sizing comes before the repaint request, so the paint that follows sees the final size.
    if (AChanges & cfResize)
        FControl->AdjustButtonSize();
    if (AChanges & cfRepaint)
        FControl->update();
    if (AChanges & cfTransparency)
        FControl->TransparencyChanged();
    if (AChanges & cfCursor)
        FControl->setCursor(FPainter ? FPainter->Cursor() : crDefault);
}

// ---------------------------------------------------------------- TButtonControl

TButtonControl::TButtonControl(QWidget *AParent, const TClientFactory &AFactory)
    : TBorderedControl(AParent)
{
    // An empty factory means the plain client. While a factory runs FClient is still null, so the
    // client's constructor must not call control methods that use it.
    FClient = AFactory ? AFactory(this) : std::make_unique<TButtonPainterClient>(this);
    setMouseTracking(true);
}

TButtonControl::~TButtonControl()
{
    // Outside links are cut first, so that neither an action change nor the partner can reach a
    // half-destroyed button. The client goes last, while the button it points to still has its
    // other members.
    QObject::disconnect(FActionChanged);
    SetPartner(nullptr);
    FClient.reset();
}

void TButtonControl::SetPartner(TButtonControl *AValue)
{
    if (AValue == this)
        AValue = nullptr;
    if (FPartnerButton == AValue)
        return;
    // The link is kept mutual by recursion, and clearing or setting the own pointer before calling
    // the other side ends it. If A moves from B to C, B drops A, C drops its former partner, and
    // C's call back to A finds the pointer already equal.
    if (TButtonControl *old = FPartnerButton) {
        FPartnerButton = nullptr;
        old->SetPartner(nullptr);
    }
    FPartnerButton = AValue;
    if (AValue)
        AValue->SetPartner(this);
}

void TButtonControl::SetChecked(bool AValue)
{
    // Outside a group the request turns into "uncheck", so an ungrouped button cannot become
    // checked here.
    if (GroupIndex() == 0)
        AValue = false;
    if (AValue == Checked() || (Checked() && !Options().testFlag(boAllowAllUp)))
        return;
    // The own state is set before the mates are told, since ButtonPressed reads it from the
    // sender.
    FClient->SetChecked(AValue);
    if (AValue)
        TellGroup();
}

void TButtonControl::TellGroup()
{
    if (GroupIndex() == 0 || !parentWidget())
        return;
    // Unchecking a mate can also uncheck its action, whose handlers may delete this button. The
    // loop then has to stop without touching members.
    const QPointer<TButtonControl> self(this);
    for (QObject *child : parentWidget()->children()) {
        auto *mate = qobject_cast<TButtonControl *>(child);
        if (mate && mate != this && mate->IsGroupMate(this))
            mate->ButtonPressed(GroupIndex(), this);
        if (!self)
            return;
    }
}

void TButtonControl::ButtonPressed(int AGroupIndex, TButtonControl *ASender)
{
    if (AGroupIndex != GroupIndex())
        return;
    // Goes to the client directly, because SetChecked refuses to uncheck a button whose group does
    // not allow all up.
    if (ASender->Checked() && Checked()) {
        FClient->SetChecked(false);
        if (FAction)
            FAction->setChecked(false);
    }
    // Written straight into the client's options; SetOptions would tell the whole group again from
    // each mate.
    FClient->FOptions.setFlag(boAllowAllUp, ASender->Options().testFlag(boAllowAllUp));
}

void TButtonControl::SetAction(QAction *AValue)
{
    if (FAction == AValue)
        return;
    QObject::disconnect(FActionChanged);
    FAction = AValue;
    if (!AValue)
        return;
    // Recorded before the first ActionChanged, so attaching an action leaves the button's checked
    // state as it is: either both agree already, or they count as not linked.
    FActionChecked = AValue->isChecked();
    FActionChanged = connect(AValue, &QAction::changed, this, [this] { ActionChanged(false); });
    ActionChanged(false);
}

void TButtonControl::ActionChanged(bool ACheckDefaults)
{
    QAction *a = FAction;
    if (!a)
        return;
    if (!ACheckDefaults || Caption().isEmpty())
        SetCaption(a->text());
    if (!ACheckDefaults || isEnabled())
        setEnabled(a->isEnabled());
    if (!ACheckDefaults || toolTip().isEmpty())
        setToolTip(a->toolTip() == StripAccelerators(a->text()) ? QString() : a->toolTip());
    // Compares with isHidden, the button's own flag, so setVisible is called only on a real
    // difference and a hidden parent does not matter.
    if ((!ACheckDefaults || !isHidden()) && a->isVisible() == isHidden())
        setVisible(a->isVisible());
    // The checked state follows the action only while the two agree and the
    // button can be unchecked at all.
    const bool checkedLinked =
        GroupIndex() != 0 && Options().testFlag(boAllowAllUp) && Checked() == FActionChecked;
    // The link was judged against the action's previous state, so the new one may be stored only
    // now. With both unchecked and the action becoming checked, the button follows; had the user
    // checked the button alone, it would not.
    FActionChecked = a->isChecked();
    if (checkedLinked)
        SetChecked(a->isChecked());
    SetImageIndex(ActionImageIndex(a));
    if (ACheckDefaults || GroupIndex() == 0)
        SetGroupIndex(ActionGroupIndex(a));
}

void TButtonControl::InheritedClick()
{
    // OnClick replaces the action; with a handler assigned the action is not triggered.
    if (OnClick)
        OnClick(this);
    else if (FAction)
        FAction->trigger();
}

void TButtonControl::Click()
{
    const QPointer<TButtonControl> self(this);
    // The toggle comes first, so that OnClick and the action already see the new checked state.
    if (GroupIndex() != 0)
        SetChecked(!Checked());
    if (FDropdownMenu)
        ShowDropdownMenu();
    else
        ClickWithoutMenu();
    // The menu or the modal result may have led to the button's deletion.
    if (!self)
        return;
    try {
        InheritedClick();
    } catch (...) {
        if (self)
            FClient->LeftButtonUp();
        ApplicationHandleException();
    }
}

void TButtonControl::ShowDropdownMenu()
{
    QMenu *menu = FDropdownMenu;
    QPoint pos;
    // With a right arrow the menu opens from the button's top right corner, otherwise from below
    // it: bottom left, or bottom right for a right-to-left menu.
    if (SignAt(spRight) == saArrowRight || SignAt(spCenter) == saArrowRight) {
        pos = mapToGlobal(QPoint(width(), 0));
    } else {
        pos = mapToGlobal(QPoint(0, height()));
        if (menu->layoutDirection() == Qt::RightToLeft)
            pos.rx() += width();
    }
    // Leaves a reference to the button on the menu, so that menu handlers can find out which
    // button opened it.
    menu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(this));
    ShowPopupMenu(menu, pos);
}

bool TButtonControl::DialogChar(QChar)
{
    return false;
}

void TButtonControl::AdjustButtonSize()
{
    if (!parentWidget() || !FClient)
        return;
    int w = width(), h = height();
    const int minW = minimumWidth(), minH = minimumHeight();
    // Qt's "no maximum" value is turned into 0, which below means no limit.
    const int maxW = maximumWidth() >= QWIDGETSIZE_MAX ? 0 : maximumWidth();
    const int maxH = maximumHeight() >= QWIDGETSIZE_MAX ? 0 : maximumHeight();
    TCanvas canvas;
    canvas.Font.SetQFont(font());
    FClient->CalcSize(canvas, Options().testFlag(boAutoWidth), Options().testFlag(boAutoHeight),
                      minW, maxW != 0 ? maxW : INT_MAX, w, h);
    if (maxW != 0)
        w = std::min(w, maxW);
    if (minW != 0)
        w = std::max(w, minW);
    if (maxH != 0)
        h = std::min(h, maxH);
    // Minimums are applied after maximums and so win a conflict: with a minimum of 40 and a
    // maximum of 30 the height becomes 40.
    if (minH != 0)
        h = std::max(h, minH);
    // A resize leads back here through resizeEvent; the chain ends once the calculated size equals
    // the current one.
    if (w != width() || h != height())
        resize(w, h);
}

void TButtonControl::InstallDialogKeyFilter()
{
    QWidget *form = window();
    if (!form || form == this)
        return;
    const QString name = QStringLiteral("TDialogKeyFilter");
    // One filter serves all buttons of a window. It is recognised by its object name among the
    // direct children; a second one would offer each unanswered key to the buttons twice.
    if (form->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new TDialogKeyFilter(form);
    filter->setObjectName(name);
    form->installEventFilter(filter);
}

void TButtonControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintNonClient(painter);
    TCanvas canvas(&painter);
    canvas.Font.SetQFont(font());
    TPainter *p = Painter();
    // A transparent painter leaves the background to the button, which fills it unless
    // boTransparent asks for what lies behind.
    if (!Options().testFlag(boTransparent) && p && p->Transparent())
        canvas.FillRect(ClientRect(), Color());
    FClient->Draw(canvas, ClientRect());
}

void TButtonControl::mousePressEvent(QMouseEvent *AEvent)
{
    TBorderedControl::mousePressEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton)
        FClient->LeftButtonDown();
}

void TButtonControl::mouseReleaseEvent(QMouseEvent *AEvent)
{
    TBorderedControl::mouseReleaseEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton)
        return;
    const QPointer<TButtonControl> self(this);
    if (rect().contains(AEvent->position().toPoint()))
        Click();
    // The release follows the click, so the client stays pressed while the handlers run.
    if (self)
        FClient->LeftButtonUp();
}

void TButtonControl::mouseMoveEvent(QMouseEvent *AEvent)
{
    TBorderedControl::mouseMoveEvent(AEvent);
    const QPoint p = AEvent->position().toPoint();
    // Qt keeps sending moves to the pressed widget when the pointer is outside it, so the position
    // must be tested.
    FClient->MouseMove(p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() < height());
}

void TButtonControl::enterEvent(QEnterEvent *AEvent)
{
    TBorderedControl::enterEvent(AEvent);
    FClient->MouseMove(true);
    if (FPartnerButton)
        FPartnerButton->FClient->MouseMove(true);
}

void TButtonControl::leaveEvent(QEvent *AEvent)
{
    TBorderedControl::leaveEvent(AEvent);
    FClient->MouseMove(false);
    if (FPartnerButton)
        FPartnerButton->FClient->MouseMove(false);
}

void TButtonControl::changeEvent(QEvent *AEvent)
{
    TBorderedControl::changeEvent(AEvent);
    if (AEvent->type() == QEvent::EnabledChange)
        FClient->SetEnabled(isEnabled());
    else if (AEvent->type() == QEvent::ActivationChange && !isActiveWindow())
        FClient->CancelMode();
}

void TButtonControl::resizeEvent(QResizeEvent *AEvent)
{
    TBorderedControl::resizeEvent(AEvent);
    // A new width can change the height that an automatic side needs, so the size is worked out
    // again.
    FClient->ApplyChanges(cfRepaint | cfResize);
}

void TButtonControl::hideEvent(QHideEvent *AEvent)
{
    TBorderedControl::hideEvent(AEvent);
    FClient->CancelMode();
}

bool TButtonControl::event(QEvent *AEvent)
{
    const bool result = TBorderedControl::event(AEvent);
    // The new parent may belong to another window, which needs its own key filter.
    if (AEvent->type() == QEvent::ParentChange) {
        AdjustButtonSize();
        InstallDialogKeyFilter();
    }
    return result;
}

// ---------------------------------------------------------------- TUserButton

TUserButton::TUserButton(QWidget *AParent) : TButtonControl(AParent, nullptr)
{
    setFocusPolicy(Qt::NoFocus);
    resize(23, 22);
    SetColor(clBtnFace);
    SetParentColor(true);
    // Needed here as well, because events sent during base construction do not reach the event
    // override.
    InstallDialogKeyFilter();
}

bool TUserButton::IsGroupMate(const TButtonControl *AOther) const
{
    return qobject_cast<const TUserButton *>(AOther) != nullptr;
}

void TUserButton::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    // Qt sends a double click in place of the second press; passing it on lets quick clicks count
    // singly. OnDblClick needs a checked button, which a grouped one normally is after the first
    // click.
    mousePressEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton && Checked() && OnDblClick)
        OnDblClick(this);
}

bool TUserButton::DialogChar(QChar AChar)
{
    if (!isEnabled() || isHidden() || !parentWidget() || !parentWidget()->isVisible() ||
        !SameAccelerator(AChar, Caption()))
        return false;
    Click();
    return true;
}

void TUserButton::TransparencyChanged()
{
    TPainter *p = Painter();
    // Promises Qt that paintEvent covers every pixel. That fails only when both the option and the
    // painter are transparent.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 !(Options().testFlag(boTransparent) && p && p->Transparent()));
    update();
}

// ---------------------------------------------------------------- TCustomUserWinButton

TCustomUserWinButton::TCustomUserWinButton(QWidget *AParent) : TButtonControl(AParent, nullptr)
{
    Init();
}

TCustomUserWinButton::TCustomUserWinButton(QWidget *AParent, const TClientFactory &AFactory)
    : TButtonControl(AParent, AFactory)
{
    Init();
}

void TCustomUserWinButton::Init()
{
    FParentBackground = StyleServicesEnabled();
    resize(73, 25);
    SetColor(clBtnFace);
    SetParentColor(true);
    setFocusPolicy(Qt::TabFocus);
    FFocusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *ANow) {
            // A null widget means the focus left the application; it is ignored, so the default
            // look stays.
            if (ANow && ANow->window() == window())
                FocusChanged(ANow);
        });
    InstallDialogKeyFilter();
}

TCustomUserWinButton::~TCustomUserWinButton()
{
    // Focus changes while the widget parts go away must not reach this button.
    QObject::disconnect(FFocusConnection);
}

bool TCustomUserWinButton::IsGroupMate(const TButtonControl *AOther) const
{
    return qobject_cast<const TCustomUserWinButton *>(AOther) != nullptr;
}

TPainterDrawFlags TCustomUserWinButton::PainterDrawFlags() const
{
    return FEnteredByMouse ? TPainterDrawFlags(pdfNoFocusFrame) : TPainterDrawFlags();
}

TColor TCustomUserWinButton::PainterParentColor() const
{
    return FParentBackground ? clNone : Color();
}

void TCustomUserWinButton::SetDefault(bool AValue)
{
    FDefault = AValue;
    QWidget *form = window();
    FocusChanged(form && form != this ? form->focusWidget() : nullptr);
}

void TCustomUserWinButton::FocusChanged(QWidget *ANewFocus)
{
    auto *focusedButton = qobject_cast<TCustomUserWinButton *>(ANewFocus);
    // A focused button of this family takes the default look from the default one. With Cancel
    // focused and OK as default, Enter clicks Cancel; when an edit takes the focus, OK is
    // defaulted again.
    PainterClient()->SetDefaulted(focusedButton ? focusedButton == this : FDefault);
    FEnteredByMouse = FEnteringByMouse;
    PainterClient()->SetFocused(ANewFocus == this && !FEnteredByMouse);
}

bool TCustomUserWinButton::CanFocus() const
{
    const QWidget *form = window();
    // isVisibleTo looks only at hiding below the window, so the answer does not depend on the
    // window being shown. The focus policy is not asked: a button without a tab stop still answers
    // keys.
    return isEnabled() && (form == this || isVisibleTo(const_cast<QWidget *>(form))) &&
           form->isEnabled();
}

bool TCustomUserWinButton::DialogKey(int AKey)
{
    const bool enter = AKey == Qt::Key_Return || AKey == Qt::Key_Enter;
    // Enter follows the current default look rather than FDefault. A false result lets the filter
    // try the next button.
    if (!((enter && PainterClient()->Defaulted()) || (AKey == Qt::Key_Escape && FCancel)))
        return false;
    if (!CanFocus())
        return false;
    Click();
    return true;
}

bool TCustomUserWinButton::DialogChar(QChar AChar)
{
    if (!CanFocus() || !SameAccelerator(AChar, Caption()))
        return false;
    Click();
    return true;
}

void TCustomUserWinButton::ClickWithoutMenu()
{
    // Click calls this before OnClick, and not at all when the button has a drop-down menu.
    SetFormModalResult(FindOwnerForm(this), FModalResult);
}

void TCustomUserWinButton::mousePressEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton && !hasFocus() && TabStop()) {
        // setFocus emits focusChanged before it returns, so FocusChanged reads the flag while it
        // is still up.
        FEnteringByMouse = true;
        setFocus(Qt::MouseFocusReason);
        FEnteringByMouse = false;
    }
    TButtonControl::mousePressEvent(AEvent);
}

void TCustomUserWinButton::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    mousePressEvent(AEvent);
}

void TCustomUserWinButton::keyPressEvent(QKeyEvent *AEvent)
{
    const int key = AEvent->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // The accepted key stops here; passed on to the window, it would reach the key filter and
        // could click a second time.
        AEvent->accept();
        Click();
        return;
    }
    TButtonControl::keyPressEvent(AEvent);
}

void TCustomUserWinButton::showEvent(QShowEvent *AEvent)
{
    TButtonControl::showEvent(AEvent);
    // Moving an ancestor to another window sends this button no ParentChange, so the filter is
    // checked again on each show.
    InstallDialogKeyFilter();
}

void FitUserButtonHeight(TUserButton *AButton, int AWidth)
{
    // Lifts the fixed height of an earlier call, which would otherwise clamp the new one. A width
    // of 30 is raised to 50 before the height is calculated.
    AButton->setMinimumHeight(0);
    AButton->setMaximumHeight(QWIDGETSIZE_MAX);
    AButton->resize(std::max(AWidth, 50), AButton->height());
    AButton->AdjustButtonSize();
    AButton->setFixedHeight(AButton->height());
}
