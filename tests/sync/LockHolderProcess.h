#pragma once
// Another workstation holding a lock on a folder store: a child process of
// the same test program runs a case that takes the lock, says so in a
// witness folder and lets go when told. The case is an ordinary test that
// skips unless the child's environment names the store.
#include "DBServerSyncFixture.h"

#include "base/process/cuApplicationSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

namespace SyncTest
{

inline bool WaitForFile(const QString &AName, int AMSecs)
{
    for (int waited = 0; waited < AMSecs && !QFileInfo::exists(AName); waited += 20)
        QThread::msleep(20);
    return QFileInfo::exists(AName);
}

// The names of the child's environment and what it locks.
struct LockHolderSetup {
    const char *StoreVariable;
    const char *WitnessVariable;
    QString MachineID;
    QString Lock;
};

// The child's side: false (the case skips) unless run by LockHolderProcess.
inline bool IsLockHolderChild(const LockHolderSetup &ASetup)
{
    return !qEnvironmentVariableIsEmpty(ASetup.StoreVariable);
}

// The child's side: takes the lock as a workstation of its own, writes
// "held", waits for "release" and lets go.
inline void HoldLockUntilTold(const LockHolderSetup &ASetup)
{
    ApplicationSession()->SetMachineID(ASetup.MachineID);
    TestFolder folder;
    TestDataBase database(folder.path());
    FolderProcessor<> processor(&database, qEnvironmentVariable(ASetup.StoreVariable));
    processor.Connect();
    processor.SetConnected(true);
    const QString witness = qEnvironmentVariable(ASetup.WitnessVariable);
    ASSERT_TRUE(processor.LockServer(ASetup.Lock, 300, false));
    WriteFile(witness + QStringLiteral("/held"));
    const bool told = WaitForFile(witness + QStringLiteral("/release"), 60000);
    processor.UnlockServerNow(ASetup.Lock);
    EXPECT_TRUE(told);
}

// The parent's side: the store and witness folders under AFolder and the
// child running the case AFilter names. Whatever the test does, the child
// is told to let go when this goes.
class LockHolderProcess
{
public:
    LockHolderProcess(const QString &AFolder, const LockHolderSetup &ASetup, const QString &AFilter)
        : FStore(AFolder + QStringLiteral("/Store/")),
          FWitness(AFolder + QStringLiteral("/Witness"))
    {
        QDir().mkpath(FStore);
        QDir().mkpath(FWitness);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ASetup.StoreVariable), FStore);
        env.insert(QString::fromLatin1(ASetup.WitnessVariable), FWitness);
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=") + AFilter});
    }
    ~LockHolderProcess() { Release(); }
    LockHolderProcess(const LockHolderProcess &) = delete;
    LockHolderProcess &operator=(const LockHolderProcess &) = delete;

    bool Started() { return FProcess.waitForStarted(); }
    bool WaitUntilHeld(int AMSecs = 30000)
    {
        return WaitForFile(FWitness + QStringLiteral("/held"), AMSecs);
    }
    // Tells the child to let go and waits for it to end.
    void Release()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        WriteFile(FWitness + QStringLiteral("/release"));
        FProcess.waitForFinished(30000);
    }
    // The child ended normally, every case passing.
    bool EndedWell() const
    {
        return FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0;
    }
    QString Output() { return QString::fromUtf8(FProcess.readAllStandardOutput()); }
    const QString &Store() const { return FStore; }

private:
    QString FStore;
    QString FWitness;
    QProcess FProcess;
};

} // namespace SyncTest
