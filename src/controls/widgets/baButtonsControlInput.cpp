// The button bar's answers to the mouse, the keyboard, the focus and hints.
#include "controls/widgets/baButtonsControl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

// ---------------------------------------------------------------- mouse

void TCustomButtonsControl::MouseDown(QMouseEvent *AEvent, bool ADouble)
{
    // Set before the early returns, so a press with any mouse button counts, even while a menu is
    // open; focusInEvent clears it again for Tab, Backtab and shortcut focus.
    FEnteredByMouse = true;
    if (AEvent->button() != Qt::LeftButton || FDropdownMode)
        return;
    const QPoint pos = AEvent->position().toPoint();
    // The size grip is tested before the buttons: a press on it hands the resize to the window
    // system and makes no button hot or pressed.
    if (SizeGripRect().contains(pos)) {
        if (QWindow *handle = window()->windowHandle())
            handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        return;
    }
    // The result is passed on even when it is null, so a press on an empty place also clears the
    // former hot button.
    TDifButton *hot = FButtons->ButtonAtPos(pos, true, true);
    SetHotButton(hot);
    if (!hot)
        return;
    setCursor(FPainter ? FPainter->Cursor() : crDefault);
    hot->PainterClient()->MouseMove(true);
    // Qt sends a double click in place of the second press, so the painter gets no second
    // LeftButtonDown; the release still calls LeftButtonUp, whose result decides whether a click
    // follows.
    if (!ADouble)
        hot->PainterClient()->LeftButtonDown();
    // The focused button follows the mouse only when the bar already has the focus; a press never
    // takes the focus here.
    if (hasFocus())
        SetFocusedButton(hot);
    if (hot->DropdownMenu())
        DropDown(hot);
}

void TCustomButtonsControl::mousePressEvent(QMouseEvent *AEvent)
{
    TBorderedControl::mousePressEvent(AEvent);
    MouseDown(AEvent, false);
}

void TCustomButtonsControl::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    MouseDown(AEvent, true);
}

// With the left button up the hot button follows the pointer. With it held the hot button stays
// fixed and only learns whether the pointer is inside its bounds, so a drag off the button and
// back keeps the same press.
void TCustomButtonsControl::mouseMoveEvent(QMouseEvent *AEvent)
{
    TBorderedControl::mouseMoveEvent(AEvent);
    if (FDropdownMode)
        return;
    const QPoint pos = AEvent->position().toPoint();
    if (!(AEvent->buttons() & Qt::LeftButton)) {
        SetHotButton(FButtons->ButtonAtPos(pos, true, true));
        if (SizeGripRect().contains(pos))
            setCursor(Qt::SizeFDiagCursor);
        else
            setCursor(FHotButton && FPainter ? FPainter->Cursor() : crDefault);
    } else if (FHotButton) {
        FHotButton->PainterClient()->MouseMove(FHotButton->BoundsRect().contains(pos));
    }
}

void TCustomButtonsControl::mouseReleaseEvent(QMouseEvent *AEvent)
{
    TBorderedControl::mouseReleaseEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton || FDropdownMode || !FHotButton)
        return;
    // The local makes sure that the button told of the release is also the one clicked, whatever
    // happens to FHotButton in between.
    TDifButton *hot = FHotButton;
    if (hot->PainterClient()->LeftButtonUp())
        hot->Click();
}

void TCustomButtonsControl::leaveEvent(QEvent *AEvent)
{
    TBorderedControl::leaveEvent(AEvent);
    if (FDropdownMode || !FHotButton)
        return;
    FHotButton->PainterClient()->MouseMove(false);
    // While the left button is held the hot button is kept, because the moves and the release of
    // that press still come to the bar and belong to it.
    if (!(QApplication::mouseButtons() & Qt::LeftButton))
        FHotButton = nullptr;
}

// FDropdownMode makes the mouse handlers ignore presses, moves, releases and leaving from here
// until FOnClose runs, which then ends the button's pressed look in place of mouseReleaseEvent.
void TCustomButtonsControl::DropDown(TDifButton *AButton)
{
    FLastDropDownMenuButton = AButton;
    setCursor(crDefault);
    FDropdownMode = true;
    QMenu *menu = AButton->DropdownMenu();
    const QRect bounds = AButton->BoundsRect();
    QPoint pos = mapToGlobal(QPoint(bounds.x(), RectBottom(bounds)));
    // A right-to-left menu is placed by the button's right edge: for a button at x 10 and 40 wide,
    // x goes from 10 to 50.
    if (menu->layoutDirection() == Qt::RightToLeft)
        pos.rx() += bounds.width();
    // The menu's height is estimated as font height plus 6 for each action, separators included.
    // With a font height of 14, ten actions need 200 pixels; at y 950 above a screen bottom of
    // 1080 they do not fit, so y becomes the button's top instead of its bottom.
    if (QScreen *s = screen()) {
        const int itemHeight = QFontMetrics(menu->font()).height() + 6;
        if (RectBottom(s->geometry()) < pos.y() + itemHeight * int(menu->actions().size()))
            pos.setY(mapToGlobal(bounds.topLeft()).y());
    }
    menu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(this));
    // The bar may be destroyed while the menu is open; the guard keeps the closing handler from
    // touching its members then.
    const QPointer<TCustomButtonsControl> self(this);
    TPopupMenuWaiter waiter;
    waiter.FData = AButton;
    waiter.FMenu = menu;
    waiter.FOnClose = [this, self](TPopupMenuWaiter *AWaiter) {
        if (!self)
            return;
        // The button may be gone by the time the menu closes, so the raw pointer in FData is used
        // only if ValidButton still returns a button for it.
        if (TDifButton *b = ValidButton(static_cast<TDifButton *>(AWaiter->FData))) {
            // An exception stops here so that the two resets below still run; otherwise
            // FDropdownMode would stay set and the bar would no longer answer the mouse.
            try {
                b->PainterClient()->LeftButtonUp();
                b->PainterClient()->MouseMove(false);
            } catch (...) {
                ApplicationHandleException();
            }
        }
        FHotButton = nullptr;
        FDropdownMode = false;
    };
    waiter.Popup(pos.x(), pos.y());
}

// ---------------------------------------------------------------- keyboard and focus

void TCustomButtonsControl::focusInEvent(QFocusEvent *AEvent)
{
    TBorderedControl::focusInEvent(AEvent);
    // Entering the bar by the keyboard shows the focus frame again.
    if (AEvent->reason() == Qt::TabFocusReason || AEvent->reason() == Qt::BacktabFocusReason ||
        AEvent->reason() == Qt::ShortcutFocusReason)
        FEnteredByMouse = false;
    // This is the call the Home key makes, so the focus starts at the same button; when a click
    // brought the focus, MouseDown then moves it to the pressed button.
    SetFocusedButton(FButtons->GetNext(FocusableDifStyles, true, nullptr, true));
}

void TCustomButtonsControl::focusOutEvent(QFocusEvent *AEvent)
{
    TBorderedControl::focusOutEvent(AEvent);
    SetFocusedButton(nullptr);
}

bool TCustomButtonsControl::focusNextPrevChild(bool ANext)
{
    // QWidget asks this method about Tab and Backtab before it calls keyPressEvent; false lets the
    // key go on to the switch there.
    if (FOptions.testFlag(bcoTabs))
        return false; // the bar takes Tab itself
    return TBorderedControl::focusNextPrevChild(ANext);
}

void TCustomButtonsControl::keyPressEvent(QKeyEvent *AEvent)
{
    const int key = AEvent->key();
    const Qt::KeyboardModifiers mods = AEvent->modifiers();
    // Without a focused button these keys fall through to the base class, because the switch below
    // does not list them.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && FFocusedButton) {
        AEvent->accept();
        FFocusedButton->Click();
        return;
    }
    if (!(mods & Qt::ControlModifier) && FButtons->Count() > 0) {
        TDifButton *next = nullptr;
        bool handled = true;
        switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (mods & Qt::AltModifier) {
                handled = false;
                break;
            }
            // The search runs forwards only for Tab without Shift; Backtab, or Tab with Shift,
            // runs backwards from the focused button.
            next = FButtons->GetNext(FocusableDifStyles, true, FFocusedButton,
                                     key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
            break;
        case Qt::Key_Home:
            next = FButtons->GetNext(FocusableDifStyles, true, nullptr, true);
            break;
        case Qt::Key_End:
            next = FButtons->GetNext(FocusableDifStyles, true, nullptr, false);
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            next = FButtons->GetNext(FocusableDifStyles, true, FFocusedButton, false);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            next = FButtons->GetNext(FocusableDifStyles, true, FFocusedButton, true);
            break;
        default:
            handled = false;
        }
        // A navigation key is accepted even if GetNext finds no button; the focus then stays where
        // it is and the key does not reach the base class.
        if (handled) {
            if (next)
                SetFocusedButton(next);
            AEvent->accept();
            return;
        }
    }
    TBorderedControl::keyPressEvent(AEvent);
}

// ---------------------------------------------------------------- hints

bool TCustomButtonsControl::ShowHint(QHelpEvent *AEvent)
{
    TDifButton *b = FButtons->ButtonAtPos(AEvent->pos(), false, true);
    QString hint;
    if (b) {
        hint = b->Hint();
        // The caption stands in only for an empty hint and only with bcoAllowHintsFromCaptions;
        // DoGetButtonHint is called after that choice.
        if (hint.isEmpty() && FOptions.testFlag(bcoAllowHintsFromCaptions))
            hint = StripAccelerators(b->Caption());
        DoGetButtonHint(b, hint);
    }
    bool canShow = true;
    THintInfo info;
    info.HintStr = hint;
    // Off the buttons the hint belongs to the whole bar and starts empty, so it shows only if
    // OnShowHint supplies a text.
    info.CursorRect = b ? b->BoundsRect() : rect();
    info.CursorPos = AEvent->pos();
    if (OnShowHint)
        OnShowHint(this, canShow, info);
    if (canShow && !info.HintStr.isEmpty()) {
        if (QScreen *s = screen())
            info.HintMaxWidth = s->geometry().width() / 4;
        // Qt hides the tip once the pointer leaves CursorRect, so moving to another button ends
        // the hint of this one.
        QToolTip::showText(AEvent->globalPos(), info.HintStr, this, info.CursorRect);
    } else {
        QToolTip::hideText();
    }
    return true;
}

bool TCustomButtonsControl::event(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip && !FOptions.testFlag(bcoNoButtonHints))
        return ShowHint(static_cast<QHelpEvent *>(AEvent));
    return TBorderedControl::event(AEvent);
}
