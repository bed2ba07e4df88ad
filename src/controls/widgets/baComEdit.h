#pragma once
// The combo edit: the single-line edit of generated record rows and most
// dialogs. A masked edit with an optional image inside the text area, an
// optional button at the right (ellipsis, drop-down, drop-right or custom), a
// drop-down list of items filtered while the user types, and a delayed-typing
// event that fires once the user pauses.
//
// The list is a frameless top-level window of the tooltip's kind that never
// takes the focus or a key from the edit; a click anywhere else in the
// application closes it. The rules that
// need no window live in baComEditRules.h.
#include "controls/widgets/baComEditRules.h"
#include "controls/images/baImageList.h"

#include <QFlags>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStyle>

#include <functional>
#include <memory>

class QTimer;
class TCanvas;

class TCustomComEdit;

enum TComEditKind {
    ekSimple,
    ekEllipsis,
    ekDropDownItems,
    ekDropDownCustom,
    ekDropRight,
    ekCustom
};

enum TComEditOption {
    eoImageRight = 0x1,   // the image at the right, before the button
    eoDropDownByF4 = 0x2, // F4 and Alt+Up/Down open and close the list
    eoDropDownByDoubleClick = 0x4,
    eoDropDownByTyping = 0x8,              // typing opens the list
    eoCloseUpBySpace = 0x10,               // Space accepts while the list is open
    eoHideButton = 0x20,                   // the button shows while focused or under the mouse
    eoNoSelectAllByButton = 0x40,          // a click on the button or image keeps the selection
    eoNoSelectAllByDropDownChoice = 0x80,  // after a choice the caret goes to the end
    eoDropDownAutoHeight = 0x100,          // the list no taller than its filtered items
    eoCollapsedSelectByArrows = 0x200,     // Up and Down step through the items while closed
    eoSelectItemCallDelayedTyping = 0x400, // a choice counts as typing
    eoFilterSubstring = 0x800,             // items match by containing the text, any case
};
Q_DECLARE_FLAGS(TComEditOptions, TComEditOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComEditOptions)

// How the list's rows are drawn: by the list, or by OnDropDownDrawItem at a
// fixed or a measured (OnDropDownMeasureItem) height.
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

// Events; AIndex is always the item's index in Items, not its row in the list.
using TComEditNotifyEvent = std::function<void(TCustomComEdit *ASender)>;
using TComEditDropDownDrawItemEvent =
    std::function<void(TCustomComEdit *ASender, int AIndex, TCanvas &ACanvas, const QRect &ARect,
                       QStyle::State AState)>;
using TComEditDropDownItemSelectedEvent =
    std::function<void(TCustomComEdit *ASender, QString &AItemText, int AIndex)>;
using TComEditDropDownMeasureItemEvent =
    std::function<void(TCustomComEdit *ASender, int AIndex, int &AHeight)>;
using TComEditDropDownMeasureListEvent =
    std::function<void(TCustomComEdit *ASender, int &AWidth, int &AHeight)>;
// A text the user pastes (the keys, the context menu, the middle button, a
// drop): the handler puts it into the edit as it sees fit, in place of the
// edit's own insertion.
using TComEditPasteEvent = std::function<void(TCustomComEdit *ASender, const QString &AText)>;

// The drop-down list: its rows carry their item's index in the edit's Items.
class TPopupList : public QListWidget
{
    Q_OBJECT
public:
    explicit TPopupList(TCustomComEdit *AEdit);
    // The index in Items of a row, -1 for none.
    int ItemIndex(int ARow) const;
    // A key of the edit that moves in the list (Up, Down, Page Up, Page Down).
    void NavigateKey(QKeyEvent *AEvent);

protected:
    bool event(QEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    TCustomComEdit *FEdit;
};

class TCustomComEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TCustomComEdit(QWidget *AParent = nullptr);
    ~TCustomComEdit() override;

    // The system width of a vertical scroll bar unless set.
    int ButtonWidth() const;
    void SetButtonWidth(int AValue);
    bool ButtonVisible() const { return FButtonVisible; }

    // Created on first use, then OnInitItems fills it once.
    QStringList &Items();
    // Copies a list in without OnInitItems.
    void SetItems(const QStringList &AValue);

    int DropDownItemHeight() const { return FDropDownItemHeight; }
    void SetDropDownItemHeight(int AValue) { FDropDownItemHeight = AValue; }
    TListBoxStyle DropDownStyle() const { return FDropDownStyle; }
    void SetDropDownStyle(TListBoxStyle AValue) { FDropDownStyle = AValue; }
    TComEditKind EditKind() const { return FEditKind; }
    void SetEditKind(TComEditKind AValue);
    TComEditOptions Options() const { return FOptions; }
    void SetOptions(TComEditOptions AValue);
    TComEditItemsFilterMethod ItemsFilterMethod() const { return FItemsFilterMethod; }
    void SetItemsFilterMethod(TComEditItemsFilterMethod AValue) { FItemsFilterMethod = AValue; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    TImageList *Images() const { return FImages; }
    void SetImages(TImageList *AValue);

    // The mask in the stored form ("!99/99/0000;1;_"); see EditMaskToInputMask.
    // A click beyond what was typed into the mask (anywhere in an empty one)
    // puts the caret after it (MaskedClickCaret).
    QString EditMask() const { return FEditMask; }
    void SetEditMask(const QString &AValue);
    // What was typed, as it shows: with a mask, its text up to the last
    // place typed into ("31.02", "(921)55"), which messages quote.
    QString TypedText() const;

    bool DroppedDown() const { return FPopupList != nullptr; }
    // True opens the list with every item; false closes it without a choice.
    void SetDroppedDown(bool AValue);
    TPopupList *PopupList() const { return FPopupList; }
    void DropDown(TComEditItemsFilterMethod AMethod);
    // Closes the list; AAccept takes its selected row.
    void CloseUp(bool AAccept);
    // Refills the open list by the edit's filter method, or by AMethod.
    void RefillPopup();
    void RefillPopup(TComEditItemsFilterMethod AMethod);

    // Restarts the delayed-typing timer (with an OnDelayedTyping handler).
    void NotifyDelayedTyping();
    QTimer *DelayedTypingTimer() const { return FDelayedTypingTimer; }
    // What the timer does when it fires: stops and calls OnDelayedTyping.
    void DelayedTypingTimerTimer();

    // Where the button and the image are drawn, in the edit's coordinates.
    QRect ButtonRect() const;
    QRect ImageRect() const;

    TComEditNotifyEvent OnButtonClick;
    TComEditNotifyEvent OnCloseUp;
    TComEditNotifyEvent OnDelayedTyping;
    TComEditNotifyEvent OnDropDown;
    TComEditDropDownDrawItemEvent OnDropDownDrawItem;
    TComEditDropDownItemSelectedEvent OnDropDownItemSelected;
    TComEditDropDownMeasureItemEvent OnDropDownMeasureItem;
    TComEditDropDownMeasureListEvent OnDropDownMeasureList;
    TComEditNotifyEvent OnImageClick;
    TComEditNotifyEvent OnInitItems;
    TComEditPasteEvent OnPaste;

protected:
    bool event(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void keyReleaseEvent(QKeyEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void focusInEvent(QFocusEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    void contextMenuEvent(QContextMenuEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;

private:
    friend class TPopupList;
    // The area inside the frame, before the text margins.
    QRect ClientRect() const;
    bool ImageShown() const;
    int ImageSide() const;
    void UpdateButtonVisible();
    void UpdateMargins();
    void TextChanged();
    void ButtonDown();
    bool KeyDown(QKeyEvent *AEvent);
    // Hands a pasted text to OnPaste; false when the edit inserts it itself.
    bool Pasted(const QString &AText);
    void ListReleased(bool AInside);
    int ListItemHeight() const;
    void PaintButton(QPainter &APainter) const;

    mutable int FButtonWidth = 0;
    std::unique_ptr<QStringList> FItems;
    QPointer<TPopupList> FPopupList;
    int FDropDownItemHeight = 0;
    TListBoxStyle FDropDownStyle = lbStandard;
    TComEditKind FEditKind = ekSimple;
    TComEditOptions FOptions;
    TComEditItemsFilterMethod FItemsFilterMethod = ifmByText;
    int FImageIndex = -1;
    QPointer<TImageList> FImages;
    QMetaObject::Connection FImageChangeLink;
    QString FEditMask;
    bool FButtonVisible = false;
    bool FInButton = false;
    bool FMouseInControl = false;
    bool FPressed = false;
    int FClickedPlace = -1; // the caret's place the last press fell on
    bool FTextChanged = false;
    bool FWatchChange = false;
    QString FWasToolTip; // the hint, off while the list is open
    QTimer *FDelayedTypingTimer = nullptr;
};

// The combo edit for forms.
class TComEdit : public TCustomComEdit
{
    Q_OBJECT
public:
    using TCustomComEdit::TCustomComEdit;
};

// A click into a plain line edit with an input mask places the caret as the
// combo edit's does (MaskedClickCaret): on the release of a click that
// selected nothing, by the place the press fell on (AClicked, the edit's
// cursorPositionAt of the press). Qt's own press moves the caret off a
// literal by where it stood before: back into the field before it when it
// stood further on.
void PlaceMaskedCaretAfterClick(QLineEdit *AEdit, int AClicked);
void InstallMaskedClickCaret(QLineEdit *AEdit);
