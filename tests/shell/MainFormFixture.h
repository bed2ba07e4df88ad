#pragma once
// What the tests of the main window share: a running global data module over
// a temporary work folder, every business table registered, message boxes
// recorded (and answered as the test says), a replaceable clock, and local
// database accounts made in the work folder.
#include "ShellFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuSystemUtils.h"
#include "shell/main/unBusinessTables.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QStringList>

#include <deque>

// Records every message box; answers from a queue (IDOK/IDNO by default).
class RecordedBoxes : public TSystemUIHandler
{
public:
    RecordedBoxes() { SetSystemUIHandler(this); }
    ~RecordedBoxes() override { SetSystemUIHandler(nullptr); }
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &AText, const QString &, int AFlags) override
    {
        Texts << AText;
        if (!Answers.empty()) {
            const int answer = Answers.front();
            Answers.pop_front();
            return answer;
        }
        return (AFlags & 0x0F) == MB_OK ? IDOK : IDNO;
    }
    QStringList Texts;
    std::deque<int> Answers;
};

// The machine clock of the tests: a settable local date-time that runs on
// in real time (transaction names must keep changing).
class TestClock
{
public:
    explicit TestClock(TDateTime ANow)
    {
        Now() = ANow;
        Elapsed().start();
        TDateTimeObject::Instance().SetMachineClock(&Read);
        TDateTimeObject::Instance().SetInaccuracy(0);
    }
    ~TestClock() { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }
    static TDateTime &Now()
    {
        static TDateTime now = 0;
        return now;
    }
    void Advance(double AMinutes) { Now() += AMinutes / (24.0 * 60.0); }

private:
    static QElapsedTimer &Elapsed()
    {
        static QElapsedTimer timer;
        return timer;
    }
    static TDateTime Read() { return Now() + Elapsed().elapsed() / 86400000.0; }
};

class MainFormFixture : public GlobalFixture
{
public:
    MainFormFixture() { RegisterBusinessTables(); }
    ~MainFormFixture() { global().DataBaseAccounts().DeleteUserKeys(); }

    // Runs the event loop for a while (deferred calls, timers).
    static void Pump(int AMs)
    {
        QEventLoop loop;
        QTimer::singleShot(AMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A window logged in as user "1" on a new local account of that name.
    void LogIn(TMainForm &AWindow, const QString &AAccount, QSize ASize)
    {
        AWindow.resize(ASize);
        AWindow.SetLoginMode();
        AWindow.show();
        AWindow.TrySetWorkingMode(AddLocalAccount(AAccount), QStringLiteral("1"),
                                  QStringLiteral("1"));
    }
    // A stored local account in the databases folder.
    TDataBaseAccount *AddLocalAccount(const QString &AName, TKeyServerHost AHost = rhLocal)
    {
        TKeyInfo info;
        info.Server.Host = AHost;
        info.DataBaseName = AName;
        return global().DataBaseAccounts().AddUserKey(MakeAccountKey(info), info);
    }
    RecordedBoxes Boxes;
};
