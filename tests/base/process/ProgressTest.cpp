#include "../TestLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>

namespace
{

// Records what the session asks of its window.
class FakeWindow : public TProgressWindowHandler
{
public:
    void ShowWindow(const TProgressData &AData, const QString &ACaption) override
    {
        ++Shown;
        Caption = ACaption;
    }
    void SetBar(int APosition, int AMax) override
    {
        BarVisible = true;
        BarPosition = APosition;
        BarMax = AMax;
    }
    void HideBar() override { BarVisible = false; }
    QString Text() const override { return Label; }
    void SetText(const QString &AText) override
    {
        Label = AText;
        ++TextSets;
    }
    void ProcessMessages() override { ++Pumps; }
    void HideWindow() override { ++Hidden; }

    int Shown = 0, Hidden = 0, Pumps = 0, TextSets = 0;
    QString Caption, Label;
    bool BarVisible = false;
    int BarPosition = 0, BarMax = 0;
};

class ProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TProgress::SetWindowHandler(&Window);
        TProgress::SetTickCountSource([this] { return Now; });
    }
    void TearDown() override
    {
        TProgress::Hide();
        TProgress::SetWindowHandler(nullptr);
        TProgress::SetTickCountSource({});
    }

    FakeWindow Window;
    qint64 Now = 1000;
};

} // namespace

TEST_F(ProgressTest, FastOperationShowsNoWindow)
{
    TProgress::Show(QStringLiteral("Работа"));
    EXPECT_TRUE(TProgress::Visible());
    EXPECT_EQ(WaitCursorLevel(), 1);
    for (int i = 0; i < 100; ++i) {
        Now += 1; // 100 ms in all
        TProgress::SetProgress(i, 100);
    }
    EXPECT_EQ(Window.Shown, 0);
    TProgress::Hide();
    EXPECT_FALSE(TProgress::Visible());
    EXPECT_EQ(WaitCursorLevel(), 0);
    EXPECT_EQ(Window.Hidden, 0);
}

TEST_F(ProgressTest, WindowAppearsOnlyEarlyEnoughAndOnMultiplesOfFour)
{
    struct Case {
        const char *name;
        TProgressOptions options;
        qint64 msPerStep;
        int expectedShownAt; // -1: never
    };
    const Case cases[] = {
        // 200 ms pass at step 39 (40 %): too late.
        {"late", {}, 5, -1},
        // 200 ms pass at step 10: the next multiple of 4 is 12 (13 %).
        {"early", {}, 20, 12},
        // 200 ms pass at step 28 (29 %), a multiple of 4.
        {"boundary", {}, 7, 28},
        // 200 ms pass at step 39 (40 %): shown anyway.
        {"immediately", poShowImmediately, 5, 39},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window = FakeWindow();
        Now = 1000;
        TProgress::Show(QString(), c.options);
        int shownAt = -1;
        for (int i = 0; i < 100; ++i) {
            Now = 1000 + (i + 1) * c.msPerStep;
            TProgress::SetProgress(i, 100);
            if (shownAt < 0 && Window.Shown > 0)
                shownAt = i;
        }
        TProgress::Hide();
        EXPECT_EQ(shownAt, c.expectedShownAt);
        EXPECT_EQ(Window.Hidden, shownAt >= 0 ? 1 : 0);
    }
}

TEST_F(ProgressTest, BarAndLabelFollowProgress)
{
    TProgress::Show(QStringLiteral("Копирование"));
    Now += 300;
    TProgress::SetProgress(0, 7);
    ASSERT_EQ(Window.Shown, 1);
    EXPECT_EQ(Window.Caption, QStringLiteral("Копирование"));
    EXPECT_TRUE(Window.BarVisible);
    EXPECT_EQ(Window.BarPosition, 1);
    EXPECT_EQ(Window.BarMax, 7);
    EXPECT_EQ(Window.Label, QStringLiteral("14%"));
    Now += ProgressUpdateMs;
    TProgress::SetProgress(QStringLiteral("Шаг"), 1, 7);
    EXPECT_EQ(Window.Label, QStringLiteral("Шаг"));
    const int sets = Window.TextSets;
    Now += ProgressUpdateMs;
    TProgress::SetProgress(QStringLiteral("Шаг"), 2, 7);
    EXPECT_EQ(Window.TextSets, sets); // unchanged text is not set again
    // The end position and a zero range change nothing.
    Now += ProgressUpdateMs;
    TProgress::SetProgress(QStringLiteral("X"), 7, 7);
    TProgress::SetProgress(QStringLiteral("X"), 0, 0);
    EXPECT_EQ(Window.BarPosition, 3);
    // Status only hides the bar.
    TProgress::SetProgress(QStringLiteral("Сохранение"));
    EXPECT_FALSE(Window.BarVisible);
    EXPECT_EQ(Window.Label, QStringLiteral("Сохранение"));
}

TEST_F(ProgressTest, AShownWindowIsToldAndPumpedAtMostEveryUpdateInterval)
{
    TProgress::Show(QStringLiteral("Построение"), poAllowCancel);
    Now += 300;
    TProgress::SetProgress(0, 1000);
    ASSERT_EQ(Window.Shown, 1);
    const int pumps = Window.Pumps;
    // A walk reporting and pinging on every record within one interval: the
    // window hears nothing more, and no event is processed.
    for (int i = 1; i < 500; ++i) {
        TProgress::SetProgress(i, 1000);
        EXPECT_TRUE(TProgress::Ping());
    }
    EXPECT_EQ(Window.BarPosition, 1);
    EXPECT_EQ(Window.Pumps, pumps);
    // Once the interval passed, the next ping tells the last progress.
    Now += ProgressUpdateMs;
    EXPECT_TRUE(TProgress::Ping());
    EXPECT_EQ(Window.BarPosition, 500);
    EXPECT_EQ(Window.Pumps, pumps + 1);
    // A counted progress shows what is done of all, digits grouped.
    Now += ProgressUpdateMs;
    TProgress::SetProgressCounted(QStringLiteral("Построение отчета..."), 12344, 36525);
    EXPECT_EQ(Window.Label,
              TProgress::CountedText(QStringLiteral("Построение отчета..."), 12344, 36525));
    EXPECT_EQ(Window.Label.section(u'\n', 1).remove(QRegularExpression(QStringLiteral("\\s"))),
              QStringLiteral("12345из36525"));
    EXPECT_EQ(Window.BarPosition, 12345);
    EXPECT_EQ(Window.BarMax, 36525);
    // A cancel is seen at once, between the pumps too.
    TProgress::Cancel();
    EXPECT_FALSE(TProgress::Ping());
}

TEST_F(ProgressTest, AWorkThatOnlyPingsShowsItsWindowWhenItMayAppearAtOnce)
{
    TProgress::Show(QString(), poAllowCancel | poShowImmediately | poNoInformCancelled);
    TProgress::SetProgressCounted(QStringLiteral("Шаг"), 0, 3);
    EXPECT_EQ(Window.Shown, 0);
    Now += 300;
    EXPECT_TRUE(TProgress::Ping());
    EXPECT_EQ(Window.Shown, 1);
    EXPECT_TRUE(Window.BarVisible);
}

TEST_F(ProgressTest, StatusShowsTheWindowAtOnce)
{
    TProgress::Show();
    TProgress::SetProgress(QStringLiteral("Загрузка"));
    EXPECT_EQ(Window.Shown, 1);
    EXPECT_FALSE(Window.Caption.isEmpty()); // the application title stands in
    EXPECT_TRUE(TProgress::FormShown());
}

TEST_F(ProgressTest, PercentRounds)
{
    EXPECT_EQ(TProgress::Percent(0, 3), 33);
    EXPECT_EQ(TProgress::Percent(0, 8), 13); // 12.5 rounds up
    EXPECT_EQ(TProgress::Percent(99, 100), 100);
}

TEST_F(ProgressTest, CancelAndItsMessage)
{
    struct Case {
        TProgressOptions options;
        bool cancel;
        bool messageExpected;
    };
    const Case cases[] = {
        {poAllowCancel, true, true},
        {poAllowCancel | poNoInformCancelled, true, false},
        {poAllowCancel, false, false},
    };
    for (const Case &c : cases) {
        TestLog log;
        TProgress::Show(QString(), c.options);
        EXPECT_TRUE(TProgress::Ping());
        if (c.cancel)
            TProgress::Cancel();
        EXPECT_EQ(TProgress::Ping(), !c.cancel);
        TProgress::Hide();
        EXPECT_EQ(log.Text().contains(QStringLiteral("Выполнение прервано.")), c.messageExpected);
        // The cancel ends with its session: later work without a progress
        // of its own is not cancelled by it.
        EXPECT_FALSE(TProgress::Cancelled());
        // A new session clears the flag.
        TProgress::Show();
        EXPECT_FALSE(TProgress::Cancelled());
        TProgress::Hide();
    }
}

TEST_F(ProgressTest, PingOutsideASessionOrTheMainThreadIsTrue)
{
    EXPECT_TRUE(TProgress::Ping());
    TProgress::Show();
    TProgress::Cancel();
    bool fromWorker = false;
    std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = TProgress::Ping(); }));
    worker->start();
    worker->wait();
    EXPECT_TRUE(fromWorker);
    EXPECT_FALSE(TProgress::Ping());
    TProgress::Show(QString(), poNoInformCancelled); // replaces; cancel cleared
    EXPECT_TRUE(TProgress::Ping());
}

TEST_F(ProgressTest, ReplacingAndUnbalancedHideKeepTheWaitCursorBalanced)
{
    TProgress::Show();
    Now += 300;
    TProgress::SetProgress(QStringLiteral("a"));
    TProgress::Show(); // replaces the running session and closes its window
    EXPECT_EQ(Window.Hidden, 1);
    EXPECT_EQ(WaitCursorLevel(), 1);
    TProgress::Hide();
    TProgress::Hide(); // without a session: nothing
    EXPECT_EQ(WaitCursorLevel(), 0);
    TProgress::SetProgress(QStringLiteral("b")); // without a session: nothing
    EXPECT_EQ(Window.Shown, 1);
}
