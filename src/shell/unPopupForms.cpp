/*
 * Keeps the open drop-down windows in one ordered list, closes them as the focus moves, and drives
 * masked date and hour edits. Focus changes reach PopupActivationChanged through a watcher that
 * the first pop-up installs. In an edit, TDateHourKeys sees a key before the edit does and
 * rewrites whole fields at fixed offsets of the masked text, by rules kept in free functions that
 * need no widget. TDateEdit adds a date of its own: TextEdited takes a changed text at once or
 * passes it by, depending on FShowing and FTyping, and Finish settles what was typed.
 */
#include "unPopupForms.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPeriods.h"
#include "controls/widgets/baComEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

const QString DateEditMask = QStringLiteral("!00\\.00\\.0000;1;_");
// The colon is also how TDateHourKeys tells an hour edit from a date edit, and MaskedText relies
// on the underscore as the blank of both masks.
const QString HourEditMask = QStringLiteral("!90:00;1;_");

namespace {

QList<TCustomPopupForm *> &PopupList()
{
    static QList<TCustomPopupForm *> list;
    return list;
}

int PopupIndexOf(QWidget *AWindow)
{
    // A window that is no pop-up casts to null, which the list never holds, so it gives -1 as a
    // null window does.
    return AWindow ? int(PopupList().indexOf(qobject_cast<TCustomPopupForm *>(AWindow))) : -1;
}

// Follows the application's focus window from the first pop-up on.
void WatchActivation()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *AOld, QWidget *ANew) {
        QWidget *oldWindow = AOld ? AOld->window() : nullptr;
        // Without a new focus widget the active window decides. It is null when the application
        // itself loses activation, and then the whole chain of pop-ups closes.
        QWidget *newWindow = ANew ? ANew->window() : QApplication::activeWindow();
        if (oldWindow != newWindow)
            PopupActivationChanged(oldWindow, newWindow);
    });
}

int CurrentYear()
{
    return QDateFromDate(LocalDateToday()).year();
}

// The edit's text with the mask's blanks as spaces.
QString MaskedText(const QLineEdit *AEdit)
{
    // The displayed text keeps a character for each blank, while text() drops them and would shift
    // the offsets of the later fields.
    QString text = AEdit->displayText();
    if (!AEdit->inputMask().isEmpty())
        text.replace(u'_', u' ');
    return text;
}

// Writes the field over the masked text and selects it.
void WriteField(QLineEdit *AEdit, const TMaskedField &AField)
{
    // Inserting replaces the selection. Selecting again leaves the caret at the field's end, which
    // StepMaskedField still counts as the same field, so repeated Up or Down stays in it.
    AEdit->setSelection(AField.Start, AField.Width);
    AEdit->insert(AField.Text);
    AEdit->setSelection(AField.Start, AField.Width);
}

// A key that ends a field of a date ("." and what people write instead) or
// of an hour (":" and ".").
bool PopupFieldSeparator(QChar AChar, bool AHour)
{
    if (AHour)
        return AChar == u':' || AChar == u'.' || AChar == u',';
    return AChar == u'.' || AChar == u',' || AChar == u'/' || AChar == u'-' || AChar == u' ';
}

// A separator typed in a field: a single digit before the caret becomes two
// ("1" → "01"), and the caret goes to the next field's start.
void NextMaskedField(QLineEdit *AEdit, bool AHour)
{
    const QString text = MaskedText(AEdit);
    const int caret = AEdit->cursorPosition();
    // The fields' starts: day 0, month 3, year 6; hours 0, minutes 3.
    const int starts[] = {0, 3, AHour ? 99 : 6};
    for (int i = 0; i < 2; ++i) {
        const int start = starts[i];
        if (caret < start || caret > start + 2 || starts[i + 1] > text.size())
            continue;
        const QString field = text.mid(start, 2);
        // With the caret at 1, "1 " becomes "01" and the caret goes on to 3; with the caret at 2
        // after "12" only the caret moves.
        if (caret == start + 1 && field[0].isDigit() && field[1] == u' ')
            WriteField(AEdit, {start, 2, QStringLiteral("0") + field[0]});
        // At a field's start the separator is the one of the field just
        // written, which the mask has gone past already.
        if (caret > start) {
            AEdit->deselect();
            AEdit->setCursorPosition(starts[i + 1]);
        }
        return;
    }
}

// An event filter on the edit: true swallows the key, false lets the edit handle it after whatever
// was done here.
class TDateHourKeys : public QObject
{
public:
    explicit TDateHourKeys(TCustomComEdit *AEdit) : QObject(AEdit), FEdit(AEdit) {}

    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AWatched != FEdit || FEdit->isReadOnly())
            return false;
        const bool hour = FEdit->EditMask().contains(u':');
        if (AEvent->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(AEvent);
            if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
                !(key->modifiers() & Qt::AltModifier)) {
                WriteField(FEdit, StepMaskedField(MaskedText(FEdit), FEdit->cursorPosition(),
                                                  key->key() == Qt::Key_Up, hour, CurrentYear()));
                return true;
            }
            // With a selection the separator is left to the edit, since the caret then does not
            // show where typing stopped.
            if (key->text().size() == 1 && PopupFieldSeparator(key->text()[0], hour) &&
                !FEdit->hasSelectedText()) {
                NextMaskedField(FEdit, hour);
                return true;
            }
            // The digit itself is not swallowed. The blank field is filled first, then the
            // selection or caret is put back, so that the edit writes the digit where it was
            // typed: a 1 at the start of an empty date finds the current year already in place.
            if (key->text().size() == 1 && key->text()[0].isDigit()) {
                TMaskedField field;
                const int caret = FEdit->cursorPosition();
                if (BlankFieldToFill(MaskedText(FEdit), caret, hour, CurrentYear(), field)) {
                    const bool selected = FEdit->hasSelectedText();
                    const int start = FEdit->selectionStart(), length = FEdit->selectedText().size();
                    WriteField(FEdit, field);
                    if (selected)
                        FEdit->setSelection(start, length);
                    else
                        FEdit->setCursorPosition(caret);
                }
            }
        } else if (AEvent->type() == QEvent::KeyRelease) {
            // Checked on release, because by then the edit has carried out the deletion that the
            // press asked for.
            auto *key = static_cast<QKeyEvent *>(AEvent);
            const QString text = FEdit->text();
            if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) &&
                !std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
                // Without the mask for a moment, so that no separators stay.
                const QString mask = FEdit->EditMask();
                FEdit->SetEditMask({});
                FEdit->clear();
                FEdit->SetEditMask(mask);
            }
        }
        return false;
    }

private:
    TCustomComEdit *FEdit;
};

} // namespace

// --- pop-ups

TCustomPopupForm::TCustomPopupForm(QWidget *AOwner)
    : QWidget(AOwner ? AOwner->window() : nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::NoDropShadowWindowHint),
      FOwnerControl(AOwner)
{
    // Closing deletes the form, so it must be created with new and nobody else may delete it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    WatchActivation();
}

TCustomPopupForm::~TCustomPopupForm()
{
    // Does nothing for a form that was never popped up or that PopupActivationChanged has already
    // taken out.
    PopupList().removeAll(this);
}

void TCustomPopupForm::Popup(int, int)
{
    // A second call keeps the form's place, since the order in the list decides which forms close
    // together.
    if (!PopupList().contains(this))
        PopupList().append(this);
}

void TCustomPopupForm::ReturnFocusToOwner()
{
    // The pointer turns null when the control is destroyed before its pop-up. The window is
    // activated first, because a widget has the keyboard focus only in an active window.
    if (FOwnerControl && FOwnerControl->window()) {
        FOwnerControl->window()->activateWindow();
        FOwnerControl->setFocus();
    }
}

void TCustomPopupForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

const QList<TCustomPopupForm *> &OpenPopupForms()
{
    return PopupList();
}

// With pop-ups A and B open in that order, going from B to A gives i = 1 and j = 0 and closes B
// alone. Going from B to the main window gives j = -1 and closes both, B first. Going from A to B
// gives j above i and closes nothing.
void PopupActivationChanged(QWidget *ADeactivated, QWidget *AActivated)
{
    const int i = PopupIndexOf(ADeactivated);
    if (i < 0)
        return;
    const int j = PopupIndexOf(AActivated);
    if (j >= i)
        return;
    // This pop-up and every earlier one after the window taking the focus.
    const QList<TCustomPopupForm *> closing = PopupList().mid(j + 1, i - j);
    for (auto it = closing.rbegin(); it != closing.rend(); ++it) {
        // Closing can move the focus and bring a nested call here. The form leaves the list first
        // so that such a call no longer finds it, and the loop runs over a copy that the call
        // cannot change.
        PopupList().removeAll(*it);
        (*it)->close();
    }
}

// --- calendar

TMonthCalendarEx::TMonthCalendarEx(QWidget *AParent) : QCalendarWidget(AParent)
{
    // Russian month and day names, weeks from Monday, whatever the machine's locale.
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setFirstDayOfWeek(Qt::Monday);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    connect(this, &QCalendarWidget::clicked, this, [this](QDate ADate) {
        if (OnClickDate)
            OnClickDate(ADate);
    });
    // Enter on a day sends activated, so the keyboard picks a date just as a click does.
    connect(this, &QCalendarWidget::activated, this, [this](QDate ADate) {
        if (OnClickDate)
            OnClickDate(ADate);
    });
}

TCalendarPopupForm::TCalendarPopupForm(TCustomComEdit *AEditor, QDate ADate)
    : TCustomPopupForm(AEditor), FCalendar(new TMonthCalendarEx(this)), FEditor(AEditor)
{
    FCalendar->setSelectedDate(ADate);
    FCalendar->OnClickDate = [this](QDate ADate) { ClickDate(ADate); };
    // The calendar's own size hint crowds the days: a third wider, a quarter
    // higher, inside a one-pixel edge.
    const QSize hint = FCalendar->sizeHint();
    FCalendar->setGeometry(1, 1, hint.width() * 4 / 3, hint.height() * 5 / 4);
    // A size hint of 240 by 160 gives a calendar of 320 by 200 in a window of 322 by 202; the
    // spare pixel on each side holds the frame that paintEvent draws.
    setFixedSize(FCalendar->width() + 2, FCalendar->height() + 2);
}

void TCalendarPopupForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so without the
    // adjustment the right and bottom edges would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TCalendarPopupForm::ClickDate(QDate ADate)
{
    // FEditor turns null if the edit is destroyed while the calendar is open. A TDateEdit learns
    // of the new date through its textChanged signal.
    if (FEditor && !FEditor->isReadOnly())
        FEditor->setText(DateToText(DateFromQDate(ADate)));
    ReturnFocusToOwner();
    close();
}

void TCalendarPopupForm::Popup(int X, int Y)
{
    // The form joins the list before it takes the focus, so that a focus change coming from an
    // earlier pop-up finds it as a later one and leaves the earlier one open.
    TCustomPopupForm::Popup(X, Y);
    QScreen *screen = OwnerControl() ? OwnerControl()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 10000, 10000);
    // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a window
    // 322 wide starts at 1598 at most.
    move(qMin(X, area.right() + 1 - width()), qMin(Y, area.bottom() + 1 - height()));
    show();
    activateWindow();
    FCalendar->setFocus();
}

// --- date and hour edits

TMaskedField StepMaskedField(const QString &AText, int ACaret, bool AUp, bool AHour,
                             int ACurrentYear)
{
    // These values are those of the day; the branches below change what differs for the other
    // fields. The day's range ignores the month, so stepping can show 31.02, which TDateEdit does
    // not take.
    int start = 0, width = 2, low = 1, high = 31, fallback = 1;
    if (AHour) {
        low = 0;
        fallback = 0;
        // A caret at 2, just before the separator, still belongs to the first field.
        high = ACaret <= 2 ? 23 : 59;
        start = ACaret <= 2 ? 0 : 3;
    } else if (ACaret <= 2) {
        start = 0;
    } else if (ACaret <= 5) {
        start = 3;
        high = 12;
    } else {
        start = 6;
        width = 4;
        low = 1900;
        high = 2100;
        fallback = ACurrentYear;
    }
    bool ok = false;
    // A half-filled "1 " reads as 1. Two blanks are no number, so the step starts from the
    // fallback: a blank day goes up to 02 and down to 31.
    int value = AText.mid(start, width).trimmed().toInt(&ok);
    if (!ok)
        value = fallback;
    value += AUp ? 1 : -1;
    // A value outside the range wraps too: day 45 stepped up gives 01, and year 0005 stepped down
    // gives 2100.
    if (value > high)
        value = low;
    else if (value < low)
        value = high;
    // Zero padding keeps the text exactly as wide as the field it replaces, so the fields after it
    // stay in place.
    return {start, width, QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'))};
}

bool BlankFieldToFill(const QString &AText, int ACaret, bool AHour, int ACurrentYear,
                      TMaskedField &AField)
{
    if (AHour) {
        if (ACaret <= 2 && AText.mid(3, 2) == QStringLiteral("  ")) {
            AField = {3, 2, QStringLiteral("00")};
            return true;
        }
        return false;
    }
    // Only a wholly blank year is filled, so digits already typed there survive. For 2025, "15.  .
    // " with the caret at 3 gives "2025" at offset 6.
    if (ACaret <= 5 && AText.mid(6, 4) == QStringLiteral("    ")) {
        AField = {6, 4, QStringLiteral("%1").arg(ACurrentYear, 4, 10, QLatin1Char('0'))};
        return true;
    }
    return false;
}

void InstallDateHourKeys(TCustomComEdit *AEdit)
{
    // The edit is the filter's parent and frees it, so the filter's plain pointer to the edit
    // needs no check.
    AEdit->installEventFilter(new TDateHourKeys(AEdit));
}

void SetupDateEdit(TCustomComEdit *AEdit)
{
    AEdit->SetEditMask(DateEditMask);
    AEdit->SetEditKind(ekDropDownCustom);
    AEdit->OnDropDown = [](TCustomComEdit *ASender) {
        // A text that is no date opens the calendar on today.
        TDateTime date = 0;
        if (!TryTextToDate(ASender->text(), date))
            date = LocalDateToday();
        auto *popup = new TCalendarPopupForm(ASender, QDateFromDate(date));
        const QPoint at = ASender->mapToGlobal(QPoint(-1, ASender->height() - 2));
        popup->Popup(at.x(), at.y());
    };
    InstallDateHourKeys(AEdit);
}

void SetupHourEdit(TCustomComEdit *AEdit)
{
    AEdit->SetEditKind(ekDropDownItems);
    AEdit->SetOptions(AEdit->Options() | eoDropDownByF4 | eoDropDownByDoubleClick |
                      eoDropDownAutoHeight);
    AEdit->SetEditMask(HourEditMask);
    QStringList hours;
    // The hours are padded to two digits, "00:00" to "23:00", so that an item's digits fall on the
    // mask's positions.
    for (int h = 0; h < 24; ++h)
        hours << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
    AEdit->SetItems(hours);
    InstallDateHourKeys(AEdit);
}

// --- the date edit of dialogs

namespace {

constexpr TLocalizedString sDateEditRefused{
    u"The date \u00AB%1\u00BB is not taken: there is no such day. Type the date as dd.mm.yyyy.",
    u"Дата \u00AB%1\u00BB не принята: такого дня нет. Введите дату в виде дд.мм.гггг."};

// The date a text names, as typed or in ISO form ("2025-03-15"), whatever
// its year; invalid when none.
QDate DateEditAnyDate(const QString &AText)
{
    QDate date;
    if (TryTextToAnyDate(AText, date))
        return date;
    return QDate::fromString(AText.trimmed(), Qt::ISODate);
}

} // namespace

QDate TDateEdit::Read(const QString &AText) const
{
    // An invalid result means either no date or a date out of range; Finish asks DateEditAnyDate
    // again to tell the two apart.
    const QDate date = DateEditAnyDate(AText);
    return date.isValid() && FEntryRange.Contains(date) ? date : QDate();
}

void TDateEdit::SetEntryRange(const TDateEntryRange &ARange, const QString &ACaption)
{
    // The date already held is not checked against the new range, and setDate does not consult the
    // range either; it acts on texts read from now on.
    FEntryRange = ARange;
    FEntryCaption = ACaption;
}

TDateEdit::TDateEdit(QWidget *AParent) : TComEdit(AParent)
{
    SetupDateEdit(this);
    // Sees the keys before the date keys do (filters run newest first).
    installEventFilter(this);
    connect(this, &QLineEdit::textChanged, this, [this] { TextEdited(); });
    OnPaste = [this](TCustomComEdit *, const QString &AText) {
        const QDate date = Read(AText);
        if (date.isValid())
            setDate(date);
        else
            insert(AText);
    };
}

void TDateEdit::Show(QDate ADate)
{
    // Setting the text sends textChanged at once, and the raised count makes TextEdited ignore it.
    // Without it, showing a date would store it early and setDate would then see no difference.
    ++FShowing;
    if (ADate.isValid())
        setText(DateToText(DateFromQDate(ADate)));
    else
        clear();
    --FShowing;
}

void TDateEdit::setDate(QDate ADate)
{
    // The text is rewritten even when the date is the one held, so that a typed "1.3.2025" ends up
    // as "01.03.2025".
    Show(ADate);
    if (ADate == FDate)
        return;
    // Stored before the signal, so a slot reads the new date, and a slot that sets the same date
    // again stops at the comparison above.
    FDate = ADate;
    Q_EMIT dateChanged(FDate);
}

bool TDateEdit::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == this) {
        if (AEvent->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(AEvent);
            // Up and Down carry no text, so FTyping is false when the date keys write the stepped
            // field and TextEdited takes the date. A digit sets it, which also covers the year
            // filled in on the same key press.
            FTyping = !key->text().isEmpty() || key->key() == Qt::Key_Backspace ||
                      key->key() == Qt::Key_Delete;
        } else if (AEvent->type() == QEvent::KeyRelease) {
            FTyping = false;
        }
    }
    return TComEdit::eventFilter(AWatched, AEvent);
}

void TDateEdit::TextEdited()
{
    // A date typed is taken when the edit is left (a part of it, or the
    // current year filled in, is no date meant); one picked, stepped or
    // pasted at once.
    if (FShowing > 0 || FTyping || !hasAcceptableInput())
        return;
    const QDate date = Read(text());
    if (date.isValid() && date != FDate) {
        FDate = date;
        Q_EMIT dateChanged(FDate);
    }
}

bool TDateEdit::Finish()
{
    const QString typed = text();
    // An edit without digits is no error and does not clear the date held.
    if (std::none_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); })) {
        Show(FDate);
        return true;
    }
    const QDate date = Read(typed);
    if (date.isValid()) {
        setDate(date);
        return true;
    }
    // The typed text is kept for the message, since Show overwrites it.
    const QString shown = TypedText();
    const QDate named = DateEditAnyDate(typed);
    // The old date is restored before the message box takes the focus: focusOutEvent can call
    // Finish again, which then finds the date held or an empty edit and shows no second message.
    Show(FDate);
    ShowMessageBox(named.isValid() ? DateEntryFault(named, FEntryRange, shown, FEntryCaption)
                                   : FormatLocalizedString(sDateEditRefused, {shown}),
                   {}, MB_OK | MB_ICONWARNING);
    return false;
}

void TDateEdit::keyPressEvent(QKeyEvent *AEvent)
{
    // Finish comes last in the condition, so it runs only for Enter in an editable edit with its
    // list closed. A refused Enter is accepted here to keep it from going on to the dialog's
    // default button.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) && !DroppedDown() &&
        !isReadOnly() && !Finish()) {
        AEvent->accept();
        return;
    }
    TComEdit::keyPressEvent(AEvent);
    FTyping = false;
}

// Losing the focus to a menu, or while any pop-up form is open, does not end the date; the typed
// text stays for later.
void TDateEdit::focusOutEvent(QFocusEvent *AEvent)
{
    TComEdit::focusOutEvent(AEvent);
    // The calendar below takes the focus for a moment: the date comes from it.
    if (!isReadOnly() && OpenPopupForms().isEmpty() && AEvent->reason() != Qt::PopupFocusReason)
        Finish();
}
