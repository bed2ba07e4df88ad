// Test entry point: a Qt application object exists for the whole run, so that
// code using Qt's event loop, locale or (for widget tests) painting works.
#include <gtest/gtest.h>

#ifdef TELLOMAR_TEST_GUI
#include "controls/widgets/baApplication.h"

#include <QKeyEvent>
#include <QWidget>
using TestApp = TApplication;

namespace
{

// A key press sent with modifiers (Ctrl+C to a grid) leaves them as the
// application's keyboard state, with no release to clear it: the next test
// would run as if Ctrl were held (a selection then toggles instead of
// selecting). After each test the keys are let go.
class TestKeysReleaser : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        if (QGuiApplication::keyboardModifiers() == Qt::NoModifier)
            return;
        QWidget receiver;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
        QApplication::sendEvent(&receiver, &press);
    }
};

} // namespace
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // Widget tests never need a screen, also when CTest lists them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
#ifdef TELLOMAR_TEST_GUI
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestKeysReleaser);
#endif
    return RUN_ALL_TESTS();
}
