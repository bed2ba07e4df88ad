#pragma once
// Drop-down pop-up windows that close together, the calendar pop-up of date
// edits, and the set-up of date and hour edits with keyboard stepping.
//
// Open pop-ups form one list in opening order (a pop-up opened from another
// comes after it). When the focus leaves a pop-up for a window that is not a
// later pop-up, that pop-up and every earlier one after the window taking the
// focus close: a second pop-up keeps the first open, a click on the main
// window closes both.
#include "base/values/cuPeriods.h"
#include "controls/widgets/baComEdit.h"

#include <QCalendarWidget>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class TCustomPopupForm : public QWidget
{
    Q_OBJECT
public:
    // AOwner is the control the pop-up serves; the window is frameless,
    // top-most and frees itself when closed.
    explicit TCustomPopupForm(QWidget *AOwner);
    // Leaves the list of open pop-ups.
    ~TCustomPopupForm() override;

    QWidget *OwnerControl() const { return FOwnerControl; }
    // Joins the list of open pop-ups; descendants then place and show the window.
    virtual void Popup(int X, int Y);
    // Activates the window holding the owner control.
    void ReturnFocusToOwner();

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    QPointer<QWidget> FOwnerControl;
};

// The open pop-ups in opening order.
const QList<TCustomPopupForm *> &OpenPopupForms();
// The focus moved from window ADeactivated to window AActivated (either may
// be null or no pop-up): closes the pop-ups the move leaves behind.
void PopupActivationChanged(QWidget *ADeactivated, QWidget *AActivated);

// The month calendar that tells which date was clicked.
class TMonthCalendarEx : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit TMonthCalendarEx(QWidget *AParent = nullptr);
    std::function<void(QDate)> OnClickDate;
};

// The calendar below a date edit: a clicked date becomes the edit's text
// ("dd.mm.yyyy", unless the edit is read-only) and the pop-up closes.
class TCalendarPopupForm : public TCustomPopupForm
{
    Q_OBJECT
public:
    TCalendarPopupForm(TCustomComEdit *AEditor, QDate ADate);
    TMonthCalendarEx *Calendar() const { return FCalendar; }
    // Shows the window at (X, Y) in screen pixels, kept inside the screen.
    void Popup(int X, int Y) override;

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    void ClickDate(QDate ADate);

    TMonthCalendarEx *FCalendar;
    QPointer<TCustomComEdit> FEditor;
};

// The edit masks of date ("dd.mm.yyyy") and hour ("hh:mm") edits.
extern const QString DateEditMask;
extern const QString HourEditMask;

// A date edit: the date mask, the calendar as its drop-down, and the keys below.
void SetupDateEdit(TCustomComEdit *AEdit);
// An hour edit: the hour mask, a drop-down of the 24 whole hours, and the keys below.
void SetupHourEdit(TCustomComEdit *AEdit);
// The keys of date and hour edits (both set-ups install them): Up and Down
// step the field under the caret with wrapping, a digit typed into a blank
// year (minutes) fills it with the current year ("00"), a separator typed
// after a field's single digit ("1." or "1/" of "1.3.2025") writes that
// field with two digits ("01") and goes on to the next, a separator typed at
// a field's end goes on to the next field, and Backspace or Delete that leave
// no digit empty the edit.
void InstallDateHourKeys(TCustomComEdit *AEdit);

// The date edit of dialogs (the arrival and departure of an order, the
// free-room finder, a payment's invoice date, the chessboard's day, a grid's
// date cell): the date edit above with a date of its own, in place of Qt's
// QDateEdit, which takes a typed digit only into a selected field and moves
// a typed date into the wrong fields or to another day. Digits typed
// overwrite what stands under the caret, with or without the dots
// ("15032025", "15.03.2025", "1.3.2025", "15/03/25"); a pasted date in any
// form TryTextToDate reads (or "2025-03-15") replaces the whole. The date it
// holds changes, with dateChanged, when a typed date is ended (the edit left,
// Enter pressed), and at once for a date picked in the calendar, stepped with
// Up or Down, pasted or set; a text that is no date when it is ended
// ("31.02.2025") is refused with a message, and the date held shows again.
// The names follow QDateEdit's, so that code written for it reads the same.
class TDateEdit : public TComEdit
{
    Q_OBJECT
public:
    explicit TDateEdit(QWidget *AParent = nullptr);

    // The date held: the last whole date typed, picked or set.
    QDate date() const { return FDate; }
    // Shows ADate (an invalid one empties the edit); dateChanged when it
    // differs from the date held.
    void setDate(QDate ADate);
    // Reads the text as the date held (a field's single digit and a year of
    // two digits are read too), or refuses it with a message and shows the
    // date held again (also for an edit left without digits); true when the
    // text was a date.
    bool Finish();
    // The dates the edit takes (by default those a text may name), and the
    // caption of the value they are for, which refusals name: a date out of
    // the range is refused with its reason as one that is no date is.
    void SetEntryRange(const TDateEntryRange &ARange, const QString &ACaption = {});

Q_SIGNALS:
    void dateChanged(QDate ADate);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;

private:
    void TextEdited();
    void Show(QDate ADate);
    // The date a text names within the range, invalid when none.
    QDate Read(const QString &AText) const;

    QDate FDate;
    TDateEntryRange FEntryRange;
    QString FEntryCaption;
    int FShowing = 0;
    bool FTyping = false;
};

// The rules of those keys on the edit's text, blanks as spaces.
struct TMaskedField {
    int Start = 0;
    int Width = 0;
    QString Text;
};
// The field under ACaret stepped up or down (day 1-31, month 1-12, year
// 1900-2100; hours 0-23, minutes 0-59), wrapping at the ends; a field that is
// no number starts from its default (day and month 1, the current year, 0).
TMaskedField StepMaskedField(const QString &AText, int ACaret, bool AUp, bool AHour,
                             int ACurrentYear);
// The field a digit typed at ACaret fills first: the blank year of a date
// (caret in day or month) or the blank minutes of an hour (caret in the
// hours); false when there is none.
bool BlankFieldToFill(const QString &AText, int ACaret, bool AHour, int ACurrentYear,
                      TMaskedField &AField);
