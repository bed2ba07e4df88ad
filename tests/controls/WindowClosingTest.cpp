// A window's controls hear of no change once the window has closed, however
// it closed, and again once it is shown: the held listeners of a control of
// the window, of the window itself and of an object that belongs to it (a
// record window's dialog object), against those of a window left open.
#include "base/knots/cuNode.h"
#include "controls/widgets/baClosedWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// A window whose close the test refuses or lets through.
class WcWindow : public QDialog
{
public:
    bool Refuse = false;

protected:
    void closeEvent(QCloseEvent *AEvent) override
    {
        if (Refuse)
            AEvent->ignore();
        else
            QDialog::closeEvent(AEvent);
    }
};

// A listener held by AHolder that counts the changes it hears.
void WcListen(TItfObject &AObject, QObject *AHolder, int &ACount)
{
    AObject.RegisterListener(
        TItfNotifyEvent::Make(&ACount, quintptr(AHolder),
                              [&ACount](TItfObject *, NativeInt ANotify, NativeInt, NativeInt) {
                                  ACount += ANotify == ItfNotifyChanged ? 1 : 0;
                              })
            .HeldBy(AHolder));
}

} // namespace

TEST(WindowClosing, AClosedWindowsControlsHearNoChangeUntilItShowsAgain)
{
    const struct {
        const char *Name;
        std::function<void(WcWindow &)> Close;
        bool Closed;
    } closes[] = {
        {"close()", [](WcWindow &W) { W.close(); }, true},
        {"Escape", [](WcWindow &W) { QTest::keyClick(&W, Qt::Key_Escape); }, true},
        {"accept()", [](WcWindow &W) { W.accept(); }, true},
        {"a refused close", [](WcWindow &W) {
             W.Refuse = true;
             W.close();
             W.Refuse = false;
         }, false},
        {"hidden, not closed", [](WcWindow &W) { W.hide(); }, false},
        {"marked by its owner", [](WcWindow &W) { MarkWindowClosed(&W); }, true},
    };
    for (const auto &c : closes) {
        SCOPED_TRACE(c.Name);
        TItfObject table;
        WcWindow window, other;
        auto *control = new QLineEdit(&window);
        QObject dialog;
        BelongsToWindow(&dialog, &window);
        auto *otherControl = new QLineEdit(&other);
        window.show();
        other.show();
        int byControl = 0, byWindow = 0, byDialog = 0, byOther = 0;
        WcListen(table, control, byControl);
        WcListen(table, &window, byWindow);
        WcListen(table, &dialog, byDialog);
        WcListen(table, otherControl, byOther);
        ASSERT_EQ(table.ListenerCount(), 4);

        c.Close(window);
        table.Notify(ItfNotifyChanged, 0, 0);
        const int heard = c.Closed ? 0 : 1;
        EXPECT_EQ(byControl, heard);
        EXPECT_EQ(byWindow, heard);
        EXPECT_EQ(byDialog, heard);
        EXPECT_EQ(byOther, 1);
        EXPECT_EQ(table.ListenerCount(), c.Closed ? 1 : 4);
        EXPECT_EQ(WidgetWindowClosed(control), c.Closed);

        // Shown again, it hears again.
        window.hide();
        window.show();
        table.Notify(ItfNotifyChanged, 0, 0);
        EXPECT_EQ(byControl, heard + 1);
        EXPECT_EQ(byDialog, heard + 1);
        EXPECT_EQ(table.ListenerCount(), 4);
    }
}

// The close button's event closes; other notices than changes (a part of the
// sender going away) still come to a closed window's listeners.
TEST(WindowClosing, ACloseEventClosesAndOtherNoticesStillCome)
{
    TItfObject table;
    WcWindow window;
    window.show();
    int heard = 0;
    WcListen(table, &window, heard);
    QCloseEvent close;
    QApplication::sendEvent(&window, &close);
    EXPECT_FALSE(window.isVisible());
    table.Notify(ItfNotifyChanged, 0, 0);
    EXPECT_EQ(heard, 0);
    // Other notices (a part of the sender going away) still come.
    int other = 0;
    table.RegisterListener(
        TItfNotifyEvent::Make(&other, 1, [&other](TItfObject *, NativeInt ANotify, NativeInt,
                                                  NativeInt) { other += int(ANotify); })
            .HeldBy(&window));
    table.Notify(4, 0, 0);
    EXPECT_EQ(other, 4);
}
