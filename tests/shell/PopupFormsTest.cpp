// Pop-ups that close together, the calendar, date and hour edits' keys and
// deferred calls.
#include "../orders/MessageBoxRecorder.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuPeriods.h"
#include "controls/widgets/baComEdit.h"
#include "shell/unPopupForms.h"
#include "shell/unPostProc.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

void Key(QWidget *AWidget, int AKey, const QString &AText = {})
{
    QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
    QApplication::sendEvent(AWidget, &press);
    QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, AText);
    QApplication::sendEvent(AWidget, &release);
}

QString Shown(const QLineEdit &AEdit)
{
    return AEdit.displayText();
}

// Runs the event loop until ACondition holds (at most 5 s).
bool WaitFor(const std::function<bool()> &ACondition)
{
    QElapsedTimer timer;
    timer.start();
    while (!ACondition() && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return ACondition();
}

int ThisYear()
{
    return QDateFromDate(LocalDateToday()).year();
}

} // namespace

TEST(DateHourEdits, StepRulesWrapAtTheEnds)
{
    const struct {
        const char *Text;
        int Caret;
        bool Up, Hour;
        int Start;
        const char *Field;
    } cases[] = {
        {"31.12.2020", 0, true, false, 0, "01"},  // day 31 up: 01
        {"31.12.2020", 2, false, false, 0, "30"}, // caret after the day still steps it
        {"15.01.2020", 4, false, false, 3, "12"}, // month 01 down: 12
        {"15.12.2020", 5, true, false, 3, "01"},
        {"15.06.2100", 8, true, false, 6, "1900"}, // year 2100 up: 1900
        {"15.06.1900", 10, false, false, 6, "2100"},
        {"  .  .    ", 0, true, false, 0, "02"}, // blank day counts as 1
        {"23:00", 1, true, true, 0, "00"},
        {"00:00", 4, false, true, 3, "59"},
        {"  :  ", 0, false, true, 0, "23"},
    };
    for (const auto &c : cases) {
        const TMaskedField field =
            StepMaskedField(QString::fromLatin1(c.Text), c.Caret, c.Up, c.Hour, 2030);
        EXPECT_EQ(field.Start, c.Start) << c.Text << " " << c.Caret;
        EXPECT_EQ(field.Text, QString::fromLatin1(c.Field)) << c.Text << " " << c.Caret;
    }
    // A blank year steps from the current year.
    EXPECT_EQ(StepMaskedField("01.01.    ", 7, true, false, 2030).Text, "2031");
}

TEST(DateHourEdits, KeysStepFillAndEmptyTheEdit)
{
    TComEdit edit;
    SetupDateEdit(&edit);
    EXPECT_EQ(edit.EditMask(), DateEditMask);
    EXPECT_EQ(edit.EditKind(), ekDropDownCustom);

    edit.setText("31.01.2100");
    edit.setCursorPosition(1);
    Key(&edit, Qt::Key_Up);
    EXPECT_EQ(Shown(edit), "01.01.2100");
    EXPECT_EQ(edit.selectedText(), "01");
    edit.setCursorPosition(4);
    Key(&edit, Qt::Key_Down);
    EXPECT_EQ(Shown(edit), "01.12.2100");
    edit.setCursorPosition(7);
    Key(&edit, Qt::Key_Up);
    EXPECT_EQ(Shown(edit), "01.12.1900");

    // A digit in an empty date edit fills the current year.
    edit.clear();
    edit.setCursorPosition(0);
    Key(&edit, Qt::Key_1, "1");
    EXPECT_EQ(Shown(edit), QStringLiteral("1_.__.%1").arg(ThisYear()));

    // Backspace down to no digit leaves the edit empty.
    edit.setText("1");
    edit.setCursorPosition(1);
    Key(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text().remove('.'), "");
    EXPECT_EQ(edit.EditMask(), DateEditMask);

    // Read-only edits ignore the keys.
    edit.setText("31.01.2020");
    edit.setReadOnly(true);
    edit.setCursorPosition(0);
    Key(&edit, Qt::Key_Up);
    EXPECT_EQ(Shown(edit), "31.01.2020");
}

TEST(DateHourEdits, HourEditsOfferWholeHoursAndFillMinutes)
{
    TComEdit edit;
    SetupHourEdit(&edit);
    ASSERT_EQ(edit.Items().size(), 24);
    EXPECT_EQ(edit.Items().first(), "00:00");
    EXPECT_EQ(edit.Items().last(), "23:00");
    EXPECT_TRUE(edit.Options().testFlag(eoDropDownByF4));
    edit.setCursorPosition(0);
    Key(&edit, Qt::Key_2, "2");
    EXPECT_EQ(Shown(edit), "2_:00");
    edit.setText("23:59");
    edit.setCursorPosition(4);
    Key(&edit, Qt::Key_Up);
    EXPECT_EQ(Shown(edit), "23:00");
}

// The date edit of dialogs takes a date typed as people type it, over the
// date it shows or into an empty edit, with or without separators; a text
// that is no date is refused with a message when the edit is left, and the
// date it held comes back. Qt's QDateEdit took a typed digit only into a
// selected field and moved "15.03.2025" into the wrong fields.
TEST(DateHourEdits, ADateEditTakesTypedDatesAndRefusesWrongOnes)
{
    const struct {
        const char *Typed;
        bool Selected; // typed over the whole text selected, else from its start
        const char *Date; // nullptr: refused
    } cases[] = {
        {"15032025", false, "15.03.2025"}, {"15.03.2025", false, "15.03.2025"},
        {"15032025", true, "15.03.2025"},  {"15.03.2025", true, "15.03.2025"},
        {"1.3.2025", true, "01.03.2025"},  {"1/3/2025", true, "01.03.2025"},
        {"01,03,2025", true, "01.03.2025"}, {"28022025", false, "28.02.2025"},
        {"31022025", true, nullptr},       {"32.01.2025", true, nullptr},
        {"00.00.2025", true, nullptr},     {"15.13.2025", true, nullptr},
        {"7", true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        QWidget window;
        auto *edit = new TDateEdit(&window);
        edit->setDate(QDate(2024, 1, 10));
        QList<QDate> changes;
        QObject::connect(edit, &TDateEdit::dateChanged, [&](QDate ADate) { changes << ADate; });
        if (c.Selected)
            edit->selectAll();
        else
            edit->setCursorPosition(0);
        for (const QChar ch : QString::fromUtf8(c.Typed))
            Key(edit, ch.toUpper().unicode(), QString(ch));
        MessageBoxRecorder boxes;
        const bool taken = edit->Finish();
        const QDate expected = c.Date ? QDate::fromString(QString::fromLatin1(c.Date), QStringLiteral("dd.MM.yyyy"))
                                      : QDate(2024, 1, 10);
        EXPECT_EQ(taken, c.Date != nullptr);
        ASSERT_EQ(boxes.Texts.size(), c.Date ? 0 : 1);
        if (!c.Date) {
            EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("Дата «"))) << boxes.Texts[0].toStdString();
        }
        EXPECT_EQ(edit->date(), expected);
        EXPECT_EQ(edit->text(), expected.toString(QStringLiteral("dd.MM.yyyy")));
        if (c.Date) {
            ASSERT_FALSE(changes.isEmpty());
            EXPECT_EQ(changes.last(), expected);
        } else {
            EXPECT_TRUE(changes.isEmpty());
        }
    }
}

// A date pasted in any form replaces the whole.
TEST(DateHourEdits, ADateEditTakesAPastedDate)
{
    TDateEdit edit;
    edit.setDate(QDate(2024, 1, 10));
    for (const char *text : {"15.03.2025", "2025-03-15", " 15.3.25 "}) {
        QApplication::clipboard()->setText(QString::fromLatin1(text));
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(&edit, &paste);
        EXPECT_EQ(edit.date(), QDate(2025, 3, 15)) << text;
        edit.setDate(QDate(2024, 1, 10));
    }
}

TEST(PopupForms, ASecondPopupKeepsTheFirstAndTheWindowClosesBoth)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    QPointer<TCustomPopupForm> first = new TCustomPopupForm(&window);
    first->Popup(10, 10);
    QPointer<TCustomPopupForm> second = new TCustomPopupForm(first);
    second->Popup(20, 20);
    ASSERT_EQ(OpenPopupForms().size(), 2);
    // The focus goes from the first to the second: both stay.
    PopupActivationChanged(first, second);
    EXPECT_EQ(OpenPopupForms().size(), 2);
    // From the second back to the first: only the second closes.
    PopupActivationChanged(second, first);
    EXPECT_EQ(OpenPopupForms().size(), 1);
    QPointer<TCustomPopupForm> third = new TCustomPopupForm(first);
    third->Popup(30, 30);
    // A click on the main window closes every pop-up, the last first.
    PopupActivationChanged(third, &window);
    EXPECT_TRUE(OpenPopupForms().isEmpty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(third.isNull());
}

TEST(PopupForms, CalendarWritesTheClickedDateAndCloses)
{
    QWidget window;
    TComEdit *edit = new TComEdit(&window);
    SetupDateEdit(edit);
    window.show();
    edit->setText("xx");
    ASSERT_TRUE(edit->OnDropDown);
    edit->OnDropDown(edit);
    ASSERT_EQ(OpenPopupForms().size(), 1);
    auto *popup = qobject_cast<TCalendarPopupForm *>(OpenPopupForms().first());
    ASSERT_NE(popup, nullptr);
    // Not a date: the calendar opens on today.
    EXPECT_EQ(popup->Calendar()->selectedDate(), QDateFromDate(LocalDateToday()));
    QPointer<TCalendarPopupForm> guard = popup;
    popup->Calendar()->OnClickDate(QDate(2024, 2, 29));
    EXPECT_EQ(edit->displayText(), "29.02.2024");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(OpenPopupForms().isEmpty());
}

class TPostProcTarget : public QObject
{
public:
    void Proc(QObject *) { ++Calls; }
    int Calls = 0;
};

TEST(PostProc, RequestsWithinTheIntervalRunOnce)
{
    QObject owner;
    TPostProcTarget target, other;
    for (int i = 0; i < 3; ++i)
        PostProc(&owner, 20, &target, &TPostProcTarget::Proc);
    // The same method of another object is the same pending call.
    PostProc(&owner, 20, &other, &TPostProcTarget::Proc);
    EXPECT_EQ(PostProcTimerCount(), 1);
    EXPECT_TRUE(WaitFor([&] { return target.Calls == 1; }));
    // No further call follows.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 60)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(target.Calls, 1);
    EXPECT_EQ(other.Calls, 0);
    // Once run, a new request starts the kept timer again.
    PostProc(&owner, 1, &target, &TPostProcTarget::Proc);
    EXPECT_EQ(PostProcTimerCount(), 1);
    EXPECT_TRUE(WaitFor([&] { return target.Calls == 2; }));
}

TEST(PostProc, TimersEndWithTheirOwner)
{
    const int before = PostProcTimerCount();
    {
        QObject owner;
        PostProc(&owner, 100000, QByteArray("key"), [](QObject *) {});
        EXPECT_EQ(PostProcTimerCount(), before + 1);
    }
    EXPECT_EQ(PostProcTimerCount(), before);
}
