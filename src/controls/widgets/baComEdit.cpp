/*
 * Turns a line edit into a combo box with an optional image and button beside the text. DropDown
 * opens the list, RefillPopup fills and sizes it for the current text, and CloseUp takes it down,
 * writing the chosen item into the edit when asked to. The keyboard focus stays in the edit, which
 * passes navigation keys to the list and watches the application's events while it is open.
 * FWatchChange, set by a key press, and FTextChanged, set when the text then changes, tell typing
 * from other changes and steer opening by typing and the delayed typing event.
 */
#include "controls/widgets/baComEdit.h"

#include "controls/paint/baCanvas.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baThemes.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace
{

// Milliseconds; each notice restarts the timer, so OnDelayedTyping comes only after a pause of
// this length.
constexpr int DelayedTypingInterval = 550;

// Draws and measures the list's rows through the edit's events.
class TComEditItemDelegate : public QStyledItemDelegate
{
public:
    // The list is the delegate's parent and frees it, so a new delegate comes with each opening of
    // the list.
    TComEditItemDelegate(TCustomComEdit *AEdit, TPopupList *AList)
        : QStyledItemDelegate(AList), FEdit(AEdit), FList(AList)
    {
    }

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        if (FEdit->DropDownStyle() == lbStandard || !FEdit->OnDropDownDrawItem) {
            QStyledItemDelegate::paint(APainter, AOption, AIndex);
            return;
        }
        const bool selected = AOption.state & QStyle::State_Selected;
        TCanvas canvas(APainter);
        canvas.Font.SetQFont(AOption.font);
        canvas.Font.SetColor(selected ? clHighlightText : clWindowText);
        // Font, colours and background are prepared before the event, so the handler only has to
        // draw the content. It gets the index in Items, which differs from the row when the list
        // is filtered.
        canvas.BrushColor = selected ? clHighlight : clWindow;
        canvas.FillRect(AOption.rect, canvas.BrushColor);
        FEdit->OnDropDownDrawItem(FEdit, FList->ItemIndex(AIndex.row()), canvas, AOption.rect,
                                  AOption.state);
    }

    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(AOption, AIndex);
        // The default height follows the rule of ListItemHeight, by which RefillPopup sizes the
        // list; the two must stay equal or rows would be cut off or leave a gap.
        int height = FEdit->DropDownItemHeight() > 0 ? FEdit->DropDownItemHeight()
                                                     : QFontMetrics(FEdit->font()).height() + 2;
        if (FEdit->DropDownStyle() == lbOwnerDrawVariable && FEdit->OnDropDownMeasureItem)
            FEdit->OnDropDownMeasureItem(FEdit, FList->ItemIndex(AIndex.row()), height);
        size.setHeight(height);
        return size;
    }

private:
    TCustomComEdit *FEdit;
    TPopupList *FList;
};

bool IsMousePress(QEvent::Type AType)
{
    // Presses on window frames count too, so grabbing a title bar also closes the list.
    return AType == QEvent::MouseButtonPress || AType == QEvent::MouseButtonDblClick ||
           AType == QEvent::NonClientAreaMouseButtonPress;
}

} // namespace

// The list ---------------------------------------------------------------

TPopupList::TPopupList(TCustomComEdit *AEdit) : QListWidget(AEdit), FEdit(AEdit)
{
    // A window of the tooltip's kind: shown over everything and never
    // activated, so the keys typed on stay in the edit (a tool window is
    // made active by some window systems as it shows, and the letters typed
    // while it opened went to the list).
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new TComEditItemDelegate(AEdit, this));
    // It paints as focused though the focus stays in the edit.
    QPalette p = AEdit->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
    setFont(AEdit->font());
}

bool TPopupList::event(QEvent *AEvent)
{
    // Should the window system make the list active all the same, the edit
    // gets the activation back, and a key that reached the list goes on to
    // the edit.
    switch (AEvent->type()) {
    case QEvent::WindowActivate:
        if (FEdit && FEdit->window()) {
            // The activation goes back to the edit's window first, then the focus to the edit; the
            // event still reaches QListWidget.
            FEdit->window()->activateWindow();
            FEdit->setFocus(Qt::OtherFocusReason);
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (FEdit) {
            auto *key = static_cast<QKeyEvent *>(AEvent);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(),
                           key->isAutoRepeat(), ushort(key->count()));
            // The copy passes through the edit's own event handling as if typed there; returning
            // true keeps the list from acting on the key as well.
            QApplication::sendEvent(FEdit, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    return QListWidget::event(AEvent);
}

void TPopupList::NavigateKey(QKeyEvent *AEvent)
{
    // Calls the base handler directly: sent as an event, the key would go back to the edit through
    // TPopupList::event and come here again without end.
    QListWidget::keyPressEvent(AEvent);
}

// RefillPopup stores each row's index in Items. If a filter leaves items 0 and 2, row 1 gives 2;
// without such a row the result is -1.
int TPopupList::ItemIndex(int ARow) const
{
    const QListWidgetItem *row = item(ARow);
    return row ? row->data(Qt::UserRole).toInt() : -1;
}

// The selection follows the pointer with no button held, so the release picks the row last pointed
// at.
void TPopupList::mouseMoveEvent(QMouseEvent *AEvent)
{
    const int row = indexAt(AEvent->position().toPoint()).row();
    if (row >= 0)
        setCurrentRow(row);
    AEvent->accept();
}

// A press only selects; the choice is made on release, so the user can still drag to another row
// or off the list.
void TPopupList::mousePressEvent(QMouseEvent *AEvent)
{
    const int row = indexAt(AEvent->position().toPoint()).row();
    if (row >= 0)
        setCurrentRow(row);
    AEvent->accept();
}

void TPopupList::mouseReleaseEvent(QMouseEvent *AEvent)
{
    AEvent->accept();
    // A release outside the list closes it without a choice. CloseUp frees the list through
    // deleteLater, so this object still exists when the call returns.
    FEdit->ListReleased(rect().contains(AEvent->position().toPoint()));
}

// The edit ---------------------------------------------------------------

TCustomComEdit::TCustomComEdit(QWidget *AParent) : QLineEdit(AParent)
{
    // QLineEdit sends textChanged for setText as well as for typing, which is why TextChanged has
    // to consult FWatchChange.
    connect(this, &QLineEdit::textChanged, this, &TCustomComEdit::TextChanged);
    // Moves must arrive with no button held, so that mouseMoveEvent can switch the cursor over the
    // button.
    setMouseTracking(true);
}

TCustomComEdit::~TCustomComEdit()
{
    if (FPopupList)
        qApp->removeEventFilter(this);
    if (FDelayedTypingTimer)
        FDelayedTypingTimer->stop();
    disconnect(FImageChangeLink);
}

int TCustomComEdit::ButtonWidth() const
{
    // 0 means not set: the width of the style's scroll bar is then read once and kept, and
    // SetButtonWidth(0) makes it be read again.
    if (FButtonWidth == 0)
        FButtonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return FButtonWidth;
}

void TCustomComEdit::SetButtonWidth(int AValue)
{
    FButtonWidth = AValue;
    UpdateMargins();
    update();
}

QStringList &TCustomComEdit::Items()
{
    if (!FItems) {
        // The list exists before the event is sent, so a handler that calls Items() gets it and
        // does not start the event again. SetItems also creates the list, after which the event is
        // not sent.
        FItems = std::make_unique<QStringList>();
        if (OnInitItems)
            OnInitItems(this);
    }
    return *FItems;
}

void TCustomComEdit::SetItems(const QStringList &AValue)
{
    if (!FItems)
        FItems = std::make_unique<QStringList>();
    *FItems = AValue;
}

void TCustomComEdit::SetEditKind(TComEditKind AValue)
{
    if (FEditKind == AValue)
        return;
    FEditKind = AValue;
    UpdateButtonVisible();
    update();
}

void TCustomComEdit::SetOptions(TComEditOptions AValue)
{
    if (FOptions == AValue)
        return;
    FOptions = AValue;
    UpdateButtonVisible();
    UpdateMargins();
    update();
}

void TCustomComEdit::SetImageIndex(int AValue)
{
    if (FImageIndex == AValue)
        return;
    FImageIndex = AValue;
    UpdateMargins();
    update();
}

void TCustomComEdit::SetImages(TImageList *AValue)
{
    if (FImages == AValue)
        return;
    // Both links to the former list go first, so that its changes or its destruction no longer
    // affect this edit.
    disconnect(FImageChangeLink);
    if (FImages)
        disconnect(FImages, &QObject::destroyed, this, nullptr);
    FImages = AValue;
    if (AValue) {
        FImageChangeLink =
            connect(AValue, &TImageList::Changed, this, qOverload<>(&QWidget::update));
        // The list is not owned; when it is destroyed first, the pointer is cleared before the
        // next paint and the text gets the image's room back.
        connect(AValue, &QObject::destroyed, this, [this] {
            FImages = nullptr;
            UpdateMargins();
            update();
        });
    }
    UpdateMargins();
    update();
}

void TCustomComEdit::SetEditMask(const QString &AValue)
{
    FEditMask = AValue;
    setInputMask(EditMaskToInputMask(AValue));
}

QString TCustomComEdit::TypedText() const
{
    // With a mask the result is worked out from displayText, which still shows the positions not
    // yet filled in.
    return inputMask().isEmpty() ? text() : MaskedTypedText(inputMask(), displayText());
}

void PlaceMaskedCaretAfterClick(QLineEdit *AEdit, int AClicked)
{
    // Nothing moves without a mask, when the press and drag selected text, or when no click was
    // recorded (-1).
    if (AEdit->inputMask().isEmpty() || AEdit->hasSelectedText() || AClicked < 0)
        return;
    const int caret = MaskedClickCaret(AEdit->inputMask(), AEdit->displayText(), AClicked);
    if (caret != AEdit->cursorPosition())
        AEdit->setCursorPosition(caret);
}

namespace
{

// Gives a plain QLineEdit the caret placing that TCustomComEdit does itself through FClickedPlace.
class TMaskedClickCaret : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        auto *edit = qobject_cast<QLineEdit *>(AWatched);
        const bool left = (AEvent->type() == QEvent::MouseButtonPress ||
                           AEvent->type() == QEvent::MouseButtonRelease) &&
                          static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton;
        // The filter sees the press before the edit does, so the place is recorded before the edit
        // moves its caret.
        if (edit && left && AEvent->type() == QEvent::MouseButtonPress)
            FClicked = edit->cursorPositionAt(static_cast<QMouseEvent *>(AEvent)->position().toPoint());
        // The press has placed the caret near where the click fell.
        if (edit && left && AEvent->type() == QEvent::MouseButtonRelease)
            PlaceMaskedCaretAfterClick(edit, std::exchange(FClicked, -1));
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    // -1 unless a left press waits for its release; the release resets it, so each press places
    // the caret at most once.
    int FClicked = -1;
};

} // namespace

void InstallMaskedClickCaret(QLineEdit *AEdit)
{
    // The edit is the filter's parent, so the filter is freed with it.
    AEdit->installEventFilter(new TMaskedClickCaret(AEdit));
}

void TCustomComEdit::SetDroppedDown(bool AValue)
{
    // Passes ifmNone whatever FItemsFilterMethod says; typing opens the list through
    // keyReleaseEvent with the edit's own method.
    if (AValue)
        DropDown(ifmNone);
    else
        CloseUp(false);
}

// Geometry ---------------------------------------------------------------

QRect TCustomComEdit::ClientRect() const
{
    // This is the area inside the frame. It does not depend on the text margins, so UpdateMargins
    // can work from it without affecting its own input.
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

bool TCustomComEdit::ImageShown() const
{
    return FImages && FImageIndex >= 0;
}

int TCustomComEdit::ImageSide() const
{
    // The square fills the edit's height but leaves a pixel on each side of the image: with a
    // client height of 18, a 16 pixel image gives 18 and a 24 pixel one gives 26.
    return qMax(ClientRect().height(), (FImages ? FImages->Width() : 0) + 2);
}

QRect TCustomComEdit::ButtonRect() const
{
    const QRect client = ClientRect();
    // QRect's right edge belongs to the rectangle, hence the + 1: a client area from 2 to 101 and
    // a width of 17 give a button from 85 to 101.
    return QRect(client.right() - ButtonWidth() + 1, client.top(), ButtonWidth(), client.height());
}

QRect TCustomComEdit::ImageRect() const
{
    // An image on the right stands left of the button, so the button's width comes off first when
    // it is shown.
    QRect client = ClientRect();
    if (FButtonVisible)
        client.setRight(client.right() - ButtonWidth());
    const int side = ImageSide();
    if (FOptions & eoImageRight)
        return QRect(client.right() - side + 1, client.top(), side, side);
    return QRect(client.left(), client.top(), side, side);
}

// Keeps the text clear of the image and the button. With an image of side 18 on the right and a 17
// pixel button, the right margin is 35 and the left one 0.
void TCustomComEdit::UpdateMargins()
{
    int left = 0, right = 0;
    if (ImageShown()) {
        if (FOptions & eoImageRight)
            right += ImageSide();
        else
            left = ImageSide();
    }
    if (FButtonVisible)
        right += ButtonWidth();
    setTextMargins(left, 0, right, 0);
}

void TCustomComEdit::UpdateButtonVisible()
{
    // With eoHideButton the button shows only while the edit has the focus or the pointer is over
    // it, so the focus, enter and leave handlers must all call this.
    const bool visible =
        FEditKind != ekSimple && (!(FOptions & eoHideButton) || hasFocus() || FMouseInControl);
    if (visible == FButtonVisible)
        return;
    FButtonVisible = visible;
    UpdateMargins();
    update();
}

void TCustomComEdit::resizeEvent(QResizeEvent *AEvent)
{
    QLineEdit::resizeEvent(AEvent);
    // The image square grows with the edit's height, so the margins change with the size.
    UpdateMargins();
}

// The list ---------------------------------------------------------------

int TCustomComEdit::ListItemHeight() const
{
    return FDropDownItemHeight > 0 ? FDropDownItemHeight : QFontMetrics(font()).height() + 2;
}

void TCustomComEdit::DropDown(TComEditItemsFilterMethod AMethod)
{
    if (FPopupList)
        return;
    // Sent before Items() is read, so the handler can still fill or replace the items; for
    // ekDropDownCustom the event is all that happens.
    if (OnDropDown)
        OnDropDown(this);
    if (FEditKind == ekDropDownCustom)
        return;
    const QStringList &items = Items();
    // Filtering by text opens no list when no item matches, instead of showing one and closing it
    // at once.
    if (AMethod == ifmByText) {
        const bool substring = FOptions & eoFilterSubstring;
        if (std::none_of(items.begin(), items.end(), [&](const QString &AItem) {
                return ComEditItemMatches(AItem, text(), substring);
            }))
            return;
    }
    FPopupList = new TPopupList(this);
    // With lbOwnerDrawVariable each row is measured on its own; in the other styles Qt may measure
    // one row and reuse its height.
    FPopupList->setUniformItemSizes(FDropDownStyle != lbOwnerDrawVariable);
    qApp->installEventFilter(this);
    RefillPopup(AMethod);
    // RefillPopup closes the list when the filter asks for it, and then there is nothing left to
    // place or show.
    if (!FPopupList)
        return;
    const QRect edit(mapToGlobal(QPoint(0, 0)), size());
    const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 1 << 14, 1 << 14);
    FPopupList->setGeometry(PlaceComEditList(edit, FPopupList->size(), screenRect));
    FPopupList->show();
    // The edit's hint is put away while the list is open; CloseUp sets it again.
    FWasToolTip = toolTip();
    setToolTip(QString());
}

void TCustomComEdit::RefillPopup()
{
    RefillPopup(FItemsFilterMethod);
}

void TCustomComEdit::RefillPopup(TComEditItemsFilterMethod AMethod)
{
    if (!FPopupList)
        return;
    QString filterText = text();
    if (AMethod == ifmByTypingWord) {
        // Only the word at the caret filters the list: in "red gre" a span from 4 to 7 gives
        // "gre".
        const TTextSpan word = WordAtCaret(filterText, cursorPosition());
        filterText = filterText.mid(word.Start, word.End - word.Start);
    }
    const QStringList &items = Items();
    const TComEditFilter filter =
        FilterComEditItems(items, filterText, AMethod, FOptions & eoFilterSubstring);
    // Painting is held back while the rows are replaced, so the list is not drawn half filled.
    FPopupList->setUpdatesEnabled(false);
    FPopupList->clear();
    for (int index : filter.Indexes) {
        auto *row = new QListWidgetItem(items[index], FPopupList);
        // Remembers the place in Items, because filtering makes row numbers differ from item
        // indexes.
        row->setData(Qt::UserRole, index);
    }
    FPopupList->setUpdatesEnabled(true);
    if (filter.Close) {
        CloseUp(false);
        return;
    }
    FPopupList->setCurrentRow(filter.SelectedRow);
    const int rows =
        ComEditRowsShown(int(items.size()), FPopupList->count(), FOptions & eoDropDownAutoHeight);
    int width = this->width();
    // At least one row's height is kept, and each row counts as ListItemHeight. Eight rows of 18
    // pixels make 144, and a one pixel frame on both sides makes the window 146 high.
    int height = qMax(rows, 1) * ListItemHeight();
    // The handler may change the inner size; the frame is added afterwards.
    if (OnDropDownMeasureList)
        OnDropDownMeasureList(this, width, height);
    const int frame = 2 * FPopupList->frameWidth();
    FPopupList->resize(width + frame, height + frame);
}

void TCustomComEdit::CloseUp(bool AAccept)
{
    if (!FPopupList)
        return;
    TPopupList *list = FPopupList;
    const int row = list->currentRow();
    // A choice needs a current row and an edit that can be written to; otherwise this closes as if
    // cancelled.
    AAccept = AAccept && row >= 0 && !isReadOnly();
    QString chosen;
    int index = -1;
    if (AAccept) {
        chosen = list->item(row)->text();
        index = list->ItemIndex(row);
    }
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    qApp->removeEventFilter(this);
    // Cleared before the list is hidden and before any event is sent: a nested CloseUp then
    // returns at once, and the setText below refills nothing.
    FPopupList = nullptr;
    list->hide();
    // Not deleted directly, because CloseUp may have been called from the list's own mouse
    // handler.
    list->deleteLater();

    if (AAccept) {
        // Sent before the text is written, so the handler still finds the old text in the edit.
        if (OnDropDownItemSelected)
            OnDropDownItemSelected(this, chosen, index);
        FWatchChange = false; // a choice, not typing
        if (FItemsFilterMethod == ifmByTypingWord) {
            const QString current = text();
            // The span is taken before setText moves the caret. In "red gre blue" a span from 4 to
            // 7 and the choice "green" give "red green blue", with the caret at 4 + 5 = 9.
            const TTextSpan word = WordAtCaret(current, cursorPosition());
            setText(current.left(word.Start) + chosen + current.mid(word.End));
            setCursorPosition(word.Start + int(chosen.size()));
        } else {
            setText(chosen);
            if (FOptions & eoNoSelectAllByDropDownChoice)
                end(false);
            else
                selectAll();
        }
        if (FOptions & eoSelectItemCallDelayedTyping)
            NotifyDelayedTyping();
    }
    setToolTip(FWasToolTip);
    // With this cleared, the release of the key that made the choice does not open the list again.
    FTextChanged = false;
    FWatchChange = false;
    if (OnCloseUp)
        OnCloseUp(this);
}

void TCustomComEdit::ListReleased(bool AInside)
{
    CloseUp(AInside);
}

// Delayed typing ---------------------------------------------------------

void TCustomComEdit::NotifyDelayedTyping()
{
    if (!OnDelayedTyping)
        return;
    // The timer is created at the first notice, so an edit without a handler never has one.
    if (!FDelayedTypingTimer) {
        FDelayedTypingTimer = new QTimer(this);
        FDelayedTypingTimer->setInterval(DelayedTypingInterval);
        connect(FDelayedTypingTimer, &QTimer::timeout, this,
                &TCustomComEdit::DelayedTypingTimerTimer);
    }
    FDelayedTypingTimer->start(); // restarts a running timer
}

void TCustomComEdit::DelayedTypingTimerTimer()
{
    // A QTimer repeats by default; stopping it makes each pause report once.
    if (FDelayedTypingTimer)
        FDelayedTypingTimer->stop();
    if (OnDelayedTyping)
        OnDelayedTyping(this);
}

// Input ------------------------------------------------------------------

void TCustomComEdit::TextChanged()
{
    // The flag is used up by the first change after a key press, so further changes from code do
    // not count as typing.
    if (FWatchChange) {
        FWatchChange = false;
        FTextChanged = true;
        NotifyDelayedTyping();
    }
    // Has an effect only while the list is open; opening it is left to keyReleaseEvent.
    if (FItemsFilterMethod != ifmNone)
        RefillPopup(FItemsFilterMethod);
    update();
}

bool TCustomComEdit::event(QEvent *AEvent)
{
    switch (AEvent->type()) {
    case QEvent::ShortcutOverride:
        // While the list is open its keys stay here, away from the dialog's
        // default and cancel buttons.
        if (FPopupList) {
            const int key = static_cast<QKeyEvent *>(AEvent)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
                key == Qt::Key_Up || key == Qt::Key_Down) {
                // An accepted override makes Qt deliver the key to this edit as an ordinary key
                // press instead of using it as a shortcut.
                AEvent->accept();
                return true;
            }
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        // Caught here because QWidget uses Tab to move the focus before keyPressEvent would see
        // it.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            CloseUp(false);
        break;
    }
    default:
        break;
    }
    return QLineEdit::event(AEvent);
}

bool TCustomComEdit::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Installed on the application while the list is open.
    if (FPopupList && AWatched->isWidgetType()) {
        if (IsMousePress(AEvent->type())) {
            auto *widget = static_cast<QWidget *>(AWatched);
            // The edit itself is left out because its own handlers deal with such a press: were
            // the list closed here, a press on the button would find it closed and open it again.
            if (widget != this && widget != FPopupList && !FPopupList->isAncestorOf(widget))
                CloseUp(false);
        }
    } else if (FPopupList && AEvent->type() == QEvent::ApplicationDeactivate) {
        CloseUp(false);
    }
    return QLineEdit::eventFilter(AWatched, AEvent);
}

// Returns whether the key has been used; keyPressEvent then accepts it, passes it to the open list
// or leaves it to QLineEdit.
bool TCustomComEdit::KeyDown(QKeyEvent *AEvent)
{
    const int key = AEvent->key();
    // The keypad flag is dropped so that Ctrl with the keypad's Enter compares equal to Ctrl
    // alone.
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    const bool alt = mods & Qt::AltModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (FPopupList) {
            CloseUp(true);
            return true;
        }
        // With the list closed, Ctrl+Enter acts as a click on a visible button; a plain Enter
        // stays unused and goes on to the dialog.
        if (FButtonVisible && mods == Qt::ControlModifier) {
            if (OnButtonClick)
                OnButtonClick(this);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        if (FPopupList) {
            CloseUp(false);
            return true;
        }
        return false;
    case Qt::Key_Space:
        if ((FOptions & eoCloseUpBySpace) && FPopupList) {
            CloseUp(true);
            return true;
        }
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Alt with an arrow is used up even without eoDropDownByF4, so it neither moves in the
        // list nor steps through the items.
        if (alt) {
            if (FOptions & eoDropDownByF4)
                SetDroppedDown(!DroppedDown());
            return true;
        }
        if ((FOptions & eoCollapsedSelectByArrows) && !FPopupList) {
            // Steps from the current text straight to a neighbouring item without opening the
            // list; a negative index leaves the text as it is, but the key is still used up.
            const int index = StepComEditItem(Items(), text(), key == Qt::Key_Down);
            if (index >= 0) {
                FWatchChange = false; // a choice, not typing
                setText(Items()[index]);
                if (FOptions & eoNoSelectAllByDropDownChoice)
                    end(false);
                else
                    selectAll();
                if (FOptions & eoSelectItemCallDelayedTyping)
                    NotifyDelayedTyping();
            }
            return true;
        }
        return false;
    case Qt::Key_F4:
        // Alt+F4 is left alone so that it can still close the window.
        if (alt)
            return false;
        if (FEditKind == ekEllipsis) {
            if (OnButtonClick)
                OnButtonClick(this);
        } else if (FOptions & eoDropDownByF4) {
            SetDroppedDown(!DroppedDown());
        }
        return true;
    default:
        return false;
    }
}

// True means that OnPaste has taken the text and the default paste must not follow; without a
// handler, or when read-only, the callers go on with QLineEdit's own handling.
bool TCustomComEdit::Pasted(const QString &AText)
{
    if (!OnPaste || isReadOnly())
        return false;
    OnPaste(this, AText);
    return true;
}

void TCustomComEdit::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->matches(QKeySequence::Paste) && Pasted(QGuiApplication::clipboard()->text())) {
        AEvent->accept();
        return;
    }
    // Reset for each key, so that at the release it tells whether the text has changed since this
    // press.
    FTextChanged = false;
    const int key = AEvent->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    bool consumed = KeyDown(AEvent);
    // Only unmodified paging and arrow keys go to the list; Home, End, Left and Right keep moving
    // the caret in the text.
    if (!consumed && FPopupList && !(AEvent->modifiers() & ~Qt::KeypadModifier) &&
        (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up ||
         key == Qt::Key_Down)) {
        QKeyEvent copy(AEvent->type(), key, AEvent->modifiers(), AEvent->text());
        FPopupList->NavigateKey(&copy);
        consumed = true;
    }
    // Set after KeyDown, whose choices must not count as typing, and before QLineEdit handles the
    // key, whose change TextChanged then recognises.
    if (!enter)
        FWatchChange = true;
    if (consumed) {
        AEvent->accept();
        return;
    }
    if (enter || key == Qt::Key_Escape) {
        // Not typing: the dialog's default or cancel button may take it.
        AEvent->ignore();
        return;
    }
    QLineEdit::keyPressEvent(AEvent);
}

void TCustomComEdit::keyReleaseEvent(QKeyEvent *AEvent)
{
    QLineEdit::keyReleaseEvent(AEvent);
    // Opening waits for the release, when the text already holds the typed character. An emptied
    // text opens nothing, nor does a space that serves to close the list.
    if (FTextChanged && (FOptions & eoDropDownByTyping) && !text().isEmpty() &&
        !(AEvent->key() == Qt::Key_Space && (FOptions & eoCloseUpBySpace)))
        DropDown(FItemsFilterMethod);
    if (FTextChanged)
        NotifyDelayedTyping();
}

void TCustomComEdit::ButtonDown()
{
    FPressed = true;
    setFocus(Qt::MouseFocusReason);
    if (!(FOptions & eoNoSelectAllByButton))
        selectAll();
    update();
    // Toggles, so a press while the list is open closes it; the double click handler comes here
    // too, so quick clicks each count.
    if (FEditKind == ekDropDownItems || FEditKind == ekDropDownCustom)
        SetDroppedDown(!DroppedDown());
}

void TCustomComEdit::mousePressEvent(QMouseEvent *AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    if (AEvent->button() == Qt::LeftButton) {
        // A press on the image ends here, so it neither moves the caret nor closes an open list
        // through the line below.
        if (ImageShown() && ImageRect().contains(pos)) {
            setFocus(Qt::MouseFocusReason);
            if (!(FOptions & eoNoSelectAllByButton))
                selectAll();
            if (OnImageClick)
                OnImageClick(this);
            return;
        }
        if (FButtonVisible && ButtonRect().contains(pos)) {
            FInButton = true;
            ButtonDown();
            return;
        }
    }
    // Recorded before QLineEdit moves the caret; the release uses it to place the caret in a
    // masked text.
    FClickedPlace = AEvent->button() == Qt::LeftButton ? cursorPositionAt(pos) : -1;
    QLineEdit::mousePressEvent(AEvent);
    CloseUp(false);
}

void TCustomComEdit::mouseReleaseEvent(QMouseEvent *AEvent)
{
    // The X11 selection pasted with the middle button.
    if (AEvent->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        Pasted(QGuiApplication::clipboard()->text(QClipboard::Selection))) {
        AEvent->accept();
        return;
    }
    // The press on the button was kept from QLineEdit, so its release is too; the click counts
    // only if the pointer is still on the button.
    if (FPressed) {
        FPressed = false;
        update();
        if (FButtonVisible && ButtonRect().contains(AEvent->position().toPoint()) && OnButtonClick)
            OnButtonClick(this);
    } else {
        QLineEdit::mouseReleaseEvent(AEvent);
        if (AEvent->button() == Qt::LeftButton)
            PlaceMaskedCaretAfterClick(this, std::exchange(FClickedPlace, -1));
    }
    update(ImageRect());
}

void TCustomComEdit::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton && FButtonVisible &&
        ButtonRect().contains(AEvent->position().toPoint())) {
        ButtonDown();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(AEvent);
    // QLineEdit has already handled the double click, so its word selection is in place when the
    // list opens.
    if (FOptions & eoDropDownByDoubleClick)
        DropDown(ifmNone);
}

void TCustomComEdit::mouseMoveEvent(QMouseEvent *AEvent)
{
    const bool inButton = FButtonVisible && ButtonRect().contains(AEvent->position().toPoint());
    // The arrow shows over the button only while it is not held down; elsewhere the text cursor
    // stays.
    setCursor(inButton && !FPressed ? Qt::ArrowCursor : Qt::IBeamCursor);
    if (inButton != FInButton) {
        FInButton = inButton;
        if (FPressed)
            update();
    }
    // A drag that began on the button must not select text.
    if (!FPressed)
        QLineEdit::mouseMoveEvent(AEvent);
}

void TCustomComEdit::focusInEvent(QFocusEvent *AEvent)
{
    QLineEdit::focusInEvent(AEvent);
    UpdateButtonVisible();
    update();
}

void TCustomComEdit::focusOutEvent(QFocusEvent *AEvent)
{
    QLineEdit::focusOutEvent(AEvent);
    UpdateButtonVisible();
    // A list left open would otherwise float over other widgets; both typing flags go too, so
    // later changes from code are not taken for typing.
    CloseUp(false);
    FTextChanged = false;
    FWatchChange = false;
}

void TCustomComEdit::enterEvent(QEnterEvent *AEvent)
{
    QLineEdit::enterEvent(AEvent);
    FMouseInControl = true;
    UpdateButtonVisible();
}

void TCustomComEdit::leaveEvent(QEvent *AEvent)
{
    QLineEdit::leaveEvent(AEvent);
    FMouseInControl = false;
    // No more moves arrive once the pointer has left, so the hot state has to be dropped here.
    FInButton = false;
    UpdateButtonVisible();
}

void TCustomComEdit::contextMenuEvent(QContextMenuEvent *AEvent)
{
    if (!OnPaste) {
        QLineEdit::contextMenuEvent(AEvent);
        return;
    }
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The paste item: named so by later Qt versions; its text otherwise.
    const QString paste = QLineEdit::tr("&Paste");
    // Menu texts carry the shortcut after a tab, so "&Paste" is compared with the part before it.
    for (QAction *action : menu->actions())
        if (action->objectName() == QLatin1String("edit-paste") ||
            action->text().section(u'\t', 0, 0) == paste) {
            // The action loses its own connection first; otherwise the text would go into the edit
            // as well as to OnPaste.
            action->disconnect();
            connect(action, &QAction::triggered, this,
                    [this] { Pasted(QGuiApplication::clipboard()->text()); });
        }
    menu->exec(AEvent->globalPos());
}

void TCustomComEdit::dropEvent(QDropEvent *AEvent)
{
    // Text dragged within the edit keeps QLineEdit's handling, which moves it; only text from
    // elsewhere goes to OnPaste.
    if (AEvent->mimeData()->hasText() && AEvent->source() != this &&
        Pasted(AEvent->mimeData()->text())) {
        // Reported as a copy, so the source of the drag does not remove its text.
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
        return;
    }
    QLineEdit::dropEvent(AEvent);
}

// Painting ---------------------------------------------------------------

void TCustomComEdit::paintEvent(QPaintEvent *AEvent)
{
    // The edit paints first; the image and the button then go into the margins kept free of text.
    QLineEdit::paintEvent(AEvent);
    QPainter painter(this);
    if (ImageShown()) {
        const QRect r = ImageRect();
        // The image is centred and moved one pixel right and down: 16 pixels in a square of 18
        // start at offset 2.
        FImages->Draw(painter, r.left() + (r.width() - FImages->Width()) / 2 + 1,
                      r.top() + (r.height() - FImages->Height()) / 2 + 1, FImageIndex, false,
                      isEnabled());
    }
    if (FButtonVisible)
        PaintButton(painter);
}

void TCustomComEdit::PaintButton(QPainter &APainter) const
{
    QRect r = ButtonRect();
    // The button looks pressed only while the pointer is on it, which shows that a release
    // elsewhere will not click.
    const bool down = FPressed && FInButton;
    TCanvas canvas(&APainter);
    if (StyleServicesEnabled()) {
        TThemedElementDetails details;
        details.Element = !isEnabled() ? TThemedElement::ButtonDisabled
                          : down       ? TThemedElement::ButtonPressed
                          : FInButton  ? TThemedElement::ButtonHot
                                       : TThemedElement::ButtonNormal;
        DrawThemedElement(canvas, details, r);
    } else {
        canvas.FillRect(r, clBtnFace);
        QRect edge = r;
        DrawEdgeBorder(canvas, edge, down ? ebSunkenOuter : ebRaisedOuter, 15);
        DrawEdgeBorder(canvas, edge, down ? ebSunkenInner : ebRaisedInner, 15);
    }
    QRect glyph = r;
    // The glyph moves one pixel right and down with the pressed button.
    if (down)
        glyph.translate(1, 1);
    const QColor color = ToQColor(isEnabled() ? clBtnText : clGrayText);
    if (FEditKind == ekDropDownItems || FEditKind == ekDropDownCustom || FEditKind == ekDropRight) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = glyph.adjusted(2, 2, -2, -2);
        option.palette.setColor(QPalette::ButtonText, color);
        option.palette.setColor(QPalette::WindowText, color);
        style()->drawPrimitive(FEditKind == ekDropRight ? QStyle::PE_IndicatorArrowRight
                                                        : QStyle::PE_IndicatorArrowDown,
                               &option, &APainter, this);
    } else if (FEditKind == ekEllipsis) {
        // Three dots of side max(button width / 8, 1), two sides apart.
        const int side = qMax(ButtonWidth() / 8, 1);
        // Three dots and the two gaps between them take five sides. A 17 pixel button gives side
        // 2, a start at (17 - 10) / 2 = 3 and dots at 3, 7 and 11.
        const int left = glyph.left() + (glyph.width() - 5 * side) / 2;
        const int top = glyph.top() + (glyph.height() - side) / 2;
        for (int i = 0; i < 3; ++i)
            APainter.fillRect(left + 2 * side * i, top, side, side, color);
    }
}
