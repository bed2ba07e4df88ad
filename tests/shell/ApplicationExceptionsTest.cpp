// An error that leaves an event handler ends nothing: the application object
// catches it where Qt dispatches the event, the main window shows it as an
// error message, and the program runs on. Raised in a real window from a
// button's slot, a timer, a menu's action and a deferred call; a silent abort
// stays silent.
#include "MainFormFixture.h"
#include "WidgetClicks.h"

#include "base/process/cuExceptions.h"
#include "controls/widgets/baApplication.h"
#include "shell/main/unMainForm.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

class ApplicationExceptions : public ::testing::Test, public MainFormFixture
{
};

TEST_F(ApplicationExceptions, AnErrorLeavingAnEventHandlerIsShownAndTheProgramRunsOn)
{
    ASSERT_NE(qobject_cast<TApplication *>(qApp), nullptr);
    TMainForm window;
    window.resize(800, 600);
    window.SetLoginMode();
    window.show();
    QApplication::processEvents();
    const int caught = TApplication::CaughtCount();

    // A button's slot. The message is the error's text as every error of the
    // program is shown (ExceptionText: a sentence ends with its full stop).
    auto *button = new QPushButton(QStringLiteral("Сломать"), &window);
    button->setGeometry(10, 10, 120, 30);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, &window, [&clicks] {
        ++clicks;
        throw Exception(QStringLiteral("Ошибка в команде кнопки"));
    });
    SendClick(button);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("Ошибка в команде кнопки.")});
    // The same button works again: nothing of the first click stuck.
    SendClick(button);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(Boxes.Texts.size(), 2);

    // A timer.
    Boxes.Texts.clear();
    QTimer::singleShot(0, &window, [] { throw Exception(QStringLiteral("Ошибка в таймере")); });
    Pump(50);
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("Ошибка в таймере.")});

    // A menu's action, chosen with the keyboard.
    Boxes.Texts.clear();
    QMenu menu(&window);
    QAction *action = menu.addAction(QStringLiteral("Команда меню"));
    QObject::connect(action, &QAction::triggered, &window,
                     [] { throw Exception(QStringLiteral("Ошибка в команде меню")); });
    menu.popup(window.mapToGlobal(QPoint(20, 60)));
    QApplication::processEvents();
    menu.setActiveAction(action);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&menu, &enter);
    Pump(20);
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("Ошибка в команде меню.")});

    // A deferred call, and a standard exception that is none of ours.
    Boxes.Texts.clear();
    QMetaObject::invokeMethod(
        &window, [] { throw std::runtime_error("out of range"); }, Qt::QueuedConnection);
    Pump(20);
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("out of range.")});

    // A silent abort shows nothing.
    Boxes.Texts.clear();
    QTimer::singleShot(0, &window, [] { throw EAbort(); });
    Pump(20);
    EXPECT_TRUE(Boxes.Texts.isEmpty());

    EXPECT_EQ(TApplication::CaughtCount() - caught, 6);
    // The program runs on: the window still answers.
    EXPECT_TRUE(window.isVisible());
    bool ran = false;
    QTimer::singleShot(0, &window, [&ran] { ran = true; });
    Pump(20);
    EXPECT_TRUE(ran);
    window.close();
}

} // namespace
