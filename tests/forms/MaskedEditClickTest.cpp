// Masked edits typed into as a receptionist does: a click anywhere into an
// empty phone or date puts the caret at its first place, so that the digits
// typed fill it from the start; a filled date clicked into is typed over
// where it was clicked; a refused number quotes what was typed. Tab goes
// through the order dialog's period in reading order.
#include "../orders/MessageBoxRecorder.h"
#include "OrderFormWindow.h"
#include "PersonFormFixture.h"
#include "../shell/ScreenshotSaver.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuFormatSettings.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "shell/unPopupForms.h"

#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace
{

// Clicks into the middle of the edit, as a user does who aims at it.
void MecClickMidField(QLineEdit *AEdit)
{
    QTest::mouseClick(AEdit, Qt::LeftButton, Qt::NoModifier, AEdit->rect().center());
}

class MaskedEditClickTest : public ::testing::Test
{
protected:
    GlobalFixture global;
    PersonFormDataBase db;
    MessageBoxRecorder boxes;

    ~MaskedEditClickTest() override
    {
        PersonFormHooks() = {};
        SetEditFormPromptSaveOnExit({});
    }
    // A new client's card, shown, with its name typed.
    PersonCardWindow NewCard()
    {
        PersonCardWindow card = PersonCardWindow::Add(TAddFormParams(db.clients));
        card.Window()->show();
        QApplication::setActiveWindow(card.Window());
        PersonCardWindow::Type(card->NameWrap(), QStringLiteral("Смирнов Алексей"));
        return card;
    }
};

TEST_F(MaskedEditClickTest, DigitsTypedAfterAClickFillTheMaskFromItsStart)
{
    struct Case {
        bool Phone;        // else the birth date
        const char *Typed; // after a click into the middle of the empty edit
        const char *Shown;
        const char *Stored; // the phone's digits, the date as dd.mm.yyyy
    };
    const Case cases[] = {
        {true, "921 555 12 34", "(921)555-12-34", "9215551234"},
        {true, "9215551234", "(921)555-12-34", "9215551234"},
        {false, "01051990", "01.05.1990", "01.05.1990"},
        {false, "01.05.1990", "01.05.1990", "01.05.1990"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        boxes.Clear();
        PersonCardWindow card = NewCard();
        TComEdit *edit = c.Phone ? card->PhoneWrap()->Edit()
                                 : card->FieldEdit(db.clients->Birthday())->Edit();
        const QString empty = edit->text();
        ASSERT_FALSE(std::any_of(empty.begin(), empty.end(), [](QChar ch) { return ch.isDigit(); }))
            << empty.toStdString();
        MecClickMidField(edit);
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClicks(edit, QString::fromUtf8(c.Typed));
        EXPECT_EQ(edit->displayText(), QString::fromUtf8(c.Shown));
        // Tab leaves the edit, as the user goes on.
        QTest::keyClick(edit, Qt::Key_Tab);
        card.Save();
        EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.value(0).toStdString();
        const TID id = card.Record();
        if (c.Phone)
            EXPECT_EQ(db.Value(db.clients, id, db.clients->Phone()),
                      TVariant(QString::fromUtf8(c.Stored)));
        else
            EXPECT_EQ(DateToStr(db.Value(db.clients, id, db.clients->Birthday()).ToFloat()),
                      QString::fromUtf8(c.Stored));
    }
}

// A number typed short is refused at OK with what was typed, not with the
// mask's separators around some of its digits.
TEST_F(MaskedEditClickTest, ARefusedPhoneQuotesWhatWasTyped)
{
    PersonCardWindow card = NewCard();
    TComEdit *edit = card->PhoneWrap()->Edit();
    MecClickMidField(edit);
    QTest::keyClicks(edit, QStringLiteral("921 55"));
    QString message = boxes.Texts.value(0);
    if (message.isEmpty()) {
        try {
            card.Save();
            ADD_FAILURE() << "saved";
        } catch (const Exception &E) {
            message = E.Message();
        }
    }
    EXPECT_TRUE(message.contains(QStringLiteral("\u00AB(921)55\u00BB"))) << message.toStdString();
}

// A filled date clicked into keeps its overwrite typing: the digit typed
// replaces the one where the click put the caret.
TEST_F(MaskedEditClickTest, AFilledDateIsTypedOverWhereItWasClicked)
{
    PersonCardWindow card = NewCard();
    TComEdit *edit = card->FieldEdit(db.clients->Birthday())->Edit();
    MecClickMidField(edit);
    QTest::keyClicks(edit, QStringLiteral("01051990"));
    ASSERT_EQ(edit->text(), QStringLiteral("01.05.1990"));
    QTest::keyClick(edit, Qt::Key_Tab);
    // A click on the month's first digit.
    QPoint at(0, edit->height() / 2);
    while (at.x() < edit->width() && edit->cursorPositionAt(at) < 3)
        at.rx()++;
    const int place = edit->cursorPositionAt(at);
    ASSERT_EQ(place, 3);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(edit->cursorPosition(), place);
    QString expected = edit->text();
    expected[place] = expected[place] == u'1' ? u'2' : u'1';
    QTest::keyClicks(edit, QString(expected[place]));
    EXPECT_EQ(edit->text(), expected);
}

// A click on the dot before a filled birth date's year, after the edit was
// left, puts the caret on the year: 1975 typed there gives 31.12.1975, not
// 31.11.9750, and the card saves it.
TEST_F(MaskedEditClickTest, AClickOnTheDotBeforeTheYearTypesTheYear)
{
    for (const char *year : {"1975", "2001"}) {
        SCOPED_TRACE(year);
        boxes.Clear();
        PersonCardWindow card = NewCard();
        TComEdit *edit = card->FieldEdit(db.clients->Birthday())->Edit();
        MecClickMidField(edit);
        QTest::keyClicks(edit, QStringLiteral("31121980"));
        ASSERT_EQ(edit->text(), QStringLiteral("31.12.1980"));
        QTest::keyClick(edit, Qt::Key_Tab);
        // The left half of the dot: the caret's place before it.
        QPoint at(edit->width() - 1, edit->height() / 2);
        while (at.x() > 0 && edit->cursorPositionAt(at) != 5)
            at.rx()--;
        ASSERT_EQ(edit->cursorPositionAt(at), 5);
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(edit->cursorPosition(), 6);
        QTest::keyClicks(edit, QString::fromLatin1(year));
        EXPECT_EQ(edit->text(), QStringLiteral("31.12.") + QString::fromLatin1(year));
        QTest::keyClick(edit, Qt::Key_Tab);
        card.Save();
        EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.value(0).toStdString();
        EXPECT_EQ(DateToStr(db.Value(db.clients, card.Record(), db.clients->Birthday()).ToFloat()),
                  QStringLiteral("31.12.") + QString::fromLatin1(year));
    }
}

// Tab from the departure date goes on to its time, not back to the
// arrival's; through the period in reading order.
TEST(MaskedEditTabOrder, TheOrderDialogsPeriodInReadingOrder)
{
    OrderFormDataBase db; // with the hourly orders' times
    MessageBoxRecorder boxes;
    const TID room = db.AddRoom(QStringLiteral("101"));
    OrderFormWindow host =
        OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 2.5});
    host.Window()->show();
    QApplication::setActiveWindow(host.Window());
    ASSERT_TRUE(host->TimeFrom()->isVisible());
    const QList<QWidget *> order{host->DateFrom(), host->TimeFrom(), host->DateTo(),
                                 host->TimeTo()};
    QWidget *window = host.Window();
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget *from = order[i];
        MecClickMidField(static_cast<QLineEdit *>(from));
        ASSERT_TRUE(from->hasFocus()) << i;
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        ASSERT_NE(next, nullptr) << i;
        // The next field stands right of this one on its row, or below it.
        const QPoint here = from->mapTo(window, QPoint(0, 0));
        const QPoint there = next->mapTo(window, QPoint(0, 0));
        EXPECT_TRUE(there.y() > here.y() + from->height() / 2 ||
                    (qAbs(there.y() - here.y()) <= from->height() / 2 && there.x() > here.x()))
            << i << ": " << next->metaObject()->className();
    }
    // The departure date goes straight on to its own time.
    MecClickMidField(host->DateTo());
    QTest::keyClick(host->DateTo(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), host->TimeTo());
}


// Pictures to look at: the order dialog's period after a click into the
// middle of the departure date, and the card's phone and birth date typed
// after clicks into the middle of their empty edits.
class MaskedEditPictures : public ::testing::Test
{
protected:
    GlobalFixture m_global;
    ScreenshotSaver m_saver;
};

TEST_F(MaskedEditPictures, OrderDialogDates)
{
    OrderFormDataBase db;
    MessageBoxRecorder boxes;
    const TID room = db.AddRoom(QStringLiteral("101"));
    OrderFormWindow host =
        OrderFormWindow::New(okItems, room, {OrderFormToday + 0.5, OrderFormToday + 2.5});
    host.Window()->show();
    QApplication::setActiveWindow(host.Window());
    MecClickMidField(host->DateTo());
    m_saver.Save(host->HeadPanel(), QStringLiteral("order-dialog-dates-clicked"));
}

TEST_F(MaskedEditPictures, PhoneAndBirthDateTypedAfterAClick)
{
    PersonFormDataBase db;
    MessageBoxRecorder boxes;
    PersonCardWindow card = PersonCardWindow::Add(TAddFormParams(db.clients));
    card.Window()->show();
    QApplication::setActiveWindow(card.Window());
    TComEdit *birth = card->FieldEdit(db.clients->Birthday())->Edit();
    MecClickMidField(birth);
    QTest::keyClicks(birth, QStringLiteral("01051990"));
    TComEdit *phone = card->PhoneWrap()->Edit();
    MecClickMidField(phone);
    QTest::keyClicks(phone, QStringLiteral("921 555"));
    m_saver.Save(card.Window(), QStringLiteral("person-card-phone-clicked"));
}

} // namespace
