// Every program has an office suite of its own and ends it with itself: two
// programs (two processes, as two databases or two displays are) each reach
// a suite of their own through a pipe of their own, so a document never
// opens in another program's suite, on another screen; a program that ends
// takes its suite with it, and so does one that is killed.
#include "TestFolder.h"
#include "TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The parent of a process and its state letter, from /proc; 0 and 'X' when
// it is gone.
struct OfficeProcessesStat {
    qint64 Parent = 0;
    char State = 'X';
};

OfficeProcessesStat OfficeProcessStat(qint64 APid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    // "pid (name) S ppid …": the name may hold blanks and brackets.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return {};
    return {fields[1].toLongLong(), fields[0][0]};
}

// Ended: gone, or a zombie nobody reaped yet.
bool OfficeProcessEnded(qint64 APid)
{
    const char state = OfficeProcessStat(APid).State;
    return state == 'X' || state == 'Z';
}

bool OfficeWaitEnded(qint64 APid, int AMilliseconds)
{
    for (int waited = 0; waited < AMilliseconds && !OfficeProcessEnded(APid); waited += 100)
        QThread::msleep(100);
    return OfficeProcessEnded(APid);
}

QString OfficeCommandLine(qint64 APid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(APid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().replace('\0', ' '))
                                          : QString();
}

struct OfficeProcessesProgram {
    QProcess Process;
    QString Document;
    QString Pipe;
    qint64 Office = 0;
};

} // namespace

TEST(OfficeProcesses, EachProgramHasItsOwnSuiteThatEndsWithIt)
{
#ifndef TELLOMAR_OFFICE_MODULE
    GTEST_SKIP() << "the office module is not built";
#else
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        << "soffice is not installed (scripts/install-deps.sh installs it)";
    TestFolder dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both programs share the user's cache, where the suites' profiles lie;
    // the suites draw on no display.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.file(QStringLiteral("cache")));
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    OfficeProcessesProgram programs[2];
    for (int i = 0; i < 2; ++i) {
        OfficeProcessesProgram &p = programs[i];
        p.Document = dir.file(QStringLiteral("document%1.odt").arg(i));
        p.Process.setProcessEnvironment(environment);
        p.Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.Process.start(BuiltFile(TELLOMAR_OFFICE_CHILD),
                        {QStringLiteral("own-office"), BuiltFile(TELLOMAR_OFFICE_MODULE), p.Document});
        ASSERT_TRUE(p.Process.waitForStarted(10000));
    }
    static const QRegularExpression said(QStringLiteral("^pipe=(\\S+) office=(\\d+)$"));
    for (OfficeProcessesProgram &p : programs) {
        while (!p.Process.canReadLine() && p.Process.state() == QProcess::Running)
            p.Process.waitForReadyRead(1000);
        const QString line = QString::fromUtf8(p.Process.readLine()).trimmed();
        const QRegularExpressionMatch match = said.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        p.Pipe = match.captured(1);
        p.Office = match.captured(2).toLongLong();
        ASSERT_GT(p.Office, 0);
        EXPECT_GT(QFileInfo(p.Document).size(), 0) << p.Document.toStdString();
        // The suite is the program's own child, listening on the program's pipe.
        EXPECT_EQ(OfficeProcessStat(p.Office).Parent, p.Process.processId());
        EXPECT_TRUE(OfficeCommandLine(p.Office).contains(QStringLiteral("name=") + p.Pipe + u';'))
            << OfficeCommandLine(p.Office).toStdString();
    }
    EXPECT_NE(programs[0].Pipe, programs[1].Pipe);
    EXPECT_NE(programs[0].Office, programs[1].Office);
    // Each in a profile of its own.
    const QString profile = QStringLiteral("-env:UserInstallation=");
    const auto profileOf = [&](qint64 APid) {
        const QString line = OfficeCommandLine(APid);
        const qsizetype at = line.indexOf(profile);
        return at < 0 ? QString() : line.mid(at).section(u' ', 0, 0);
    };
    EXPECT_NE(profileOf(programs[0].Office), profileOf(programs[1].Office));

    // The first program ends as a program ends: its suite is gone with it,
    // the other's runs on.
    programs[0].Process.write("\n");
    programs[0].Process.closeWriteChannel();
    ASSERT_TRUE(programs[0].Process.waitForFinished(30000));
    EXPECT_EQ(programs[0].Process.exitCode(), 0);
    EXPECT_TRUE(OfficeProcessEnded(programs[0].Office));
    EXPECT_FALSE(OfficeProcessEnded(programs[1].Office));

    // The second is killed: its suite follows.
    programs[1].Process.kill();
    ASSERT_TRUE(programs[1].Process.waitForFinished(10000));
    EXPECT_TRUE(OfficeWaitEnded(programs[1].Office, 20000));
    if (!OfficeProcessEnded(programs[1].Office))
        ::kill(pid_t(programs[1].Office), SIGKILL);
#endif
}
