// Every program has an office suite of its own and ends it with itself: two
// programs (two processes, as two databases or two displays are) each reach
// a suite of their own through a pipe of their own, so a document never
// opens in another program's suite, on another screen; a program that ends
// takes its suite with it, and so does one that is killed; but a suite that
// shows the user a document outlives its program, and a program outlives a
// suite that ends under it.
#include "OfficeTestSuite.h"
#include "TestFolder.h"
#include "TestPaths.h"
#include "documents/office/unOfficeConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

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

// The environment of the programs: the user's cache in the folder, the
// suites drawing on no display.
QProcessEnvironment OfficeProgramsEnvironment(const TestFolder &ADir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), ADir.file(QStringLiteral("cache")));
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

// Starts a program ("own-office" of the child, with AMore after its
// document).
void OfficeStartProgram(OfficeProcessesProgram &AProgram, const QProcessEnvironment &AEnvironment,
                        const QStringList &AMore = {})
{
    AProgram.Process.setProcessEnvironment(AEnvironment);
    AProgram.Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    AProgram.Process.start(BuiltFile(TELLOMAR_OFFICE_CHILD),
                           QStringList{QStringLiteral("own-office"), TestOffice::ModuleFile(),
                                       AProgram.Document} +
                               AMore);
    ASSERT_TRUE(AProgram.Process.waitForStarted(10000));
}

// Reads what a started program says: its pipe and its suite.
void OfficeReadProgram(OfficeProcessesProgram &AProgram)
{
    static const QRegularExpression said(QStringLiteral("^pipe=(\\S+) office=(\\d+)$"));
    while (!AProgram.Process.canReadLine() && AProgram.Process.state() == QProcess::Running)
        AProgram.Process.waitForReadyRead(1000);
    const QString line = QString::fromUtf8(AProgram.Process.readLine()).trimmed();
    const QRegularExpressionMatch match = said.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    AProgram.Pipe = match.captured(1);
    AProgram.Office = match.captured(2).toLongLong();
    ASSERT_GT(AProgram.Office, 0);
}

// Ends a program as a program ends.
void OfficeEndProgram(OfficeProcessesProgram &AProgram)
{
    AProgram.Process.write("\n");
    AProgram.Process.closeWriteChannel();
    ASSERT_TRUE(AProgram.Process.waitForFinished(30000));
    EXPECT_EQ(AProgram.Process.exitCode(), 0);
}

// The profile a suite runs in.
QString OfficeProfileOf(qint64 APid)
{
    const QString line = OfficeCommandLine(APid);
    const qsizetype at = line.indexOf(QStringLiteral("-env:UserInstallation="));
    return at < 0 ? QString() : line.mid(at).section(u' ', 0, 0);
}

// The folder of that profile.
QString OfficeProfileFolderOf(qint64 APid)
{
    return QUrl::fromEncoded(OfficeProfileOf(APid).section(u'=', 1).toUtf8()).toLocalFile();
}

// Ends a suite's group with the test, whatever happens in it.
struct OfficeEndSuite {
    qint64 Office;
    ~OfficeEndSuite()
    {
        ::kill(pid_t(-Office), SIGKILL);
        OfficeWaitEnded(Office, 20000);
    }
};

struct OfficeSeenDocument {
    QString Text;
    bool Modified = false;
    bool Visible = false;
};

// The text documents of the suite on that pipe, asked over it as another
// program would; those shown to the user are closed after with AClose, as
// the user closes them.
std::vector<OfficeSeenDocument> OfficeDocumentsOn(const QString &APipe, bool AClose = false)
{
    const QString pipe = OfficePipeName();
    SetOfficeModuleFile(TestOffice::ModuleFile());
    SetOfficePipeName(APipe);
    struct RestorePipe {
        QString Pipe;
        ~RestorePipe() { SetOfficePipeName(Pipe); }
    } restorePipe{pipe};
    std::vector<OfficeSeenDocument> seen;
    const TOOValue desktop =
        OOCall(OOServiceManager(), "CreateInstance", {QStringLiteral("com.sun.star.frame.Desktop")});
    const TOOValue components = OOCall(OOCall(desktop, "GetComponents"), "CreateEnumeration");
    while (OOToBool(OOCall(components, "HasMoreElements"))) {
        const TOOValue component = OOCall(components, "NextElement");
        const TOOValue cursor = OOCall(OOCall(component, "GetText"), "CreateTextCursor");
        OOCall(cursor, "GotoEnd", {true});
        const TOOValue window = OOCall(OOCall(OOCall(component, "GetCurrentController"), "GetFrame"),
                                       "GetContainerWindow");
        seen.push_back({OOToString(OOCall(cursor, "GetString")),
                        OOToBool(OOCall(component, "IsModified")),
                        OOToBool(OOCall(window, "IsVisible"))});
        if (AClose && seen.back().Visible)
            OOCall(component, "Close", {true});
    }
    return seen;
}

// What a running program says its suite's watch was last told: whether the
// suite shows the user a window; asked until it says AWanted, for a minute
// at most (the program asks its suite every second).
int OfficeAskShown(OfficeProcessesProgram &AProgram, int AWanted)
{
    static const QRegularExpression said(QStringLiteral("^shown=(\\d)$"));
    int shown = -1;
    for (int asked = 0; asked < 300 && shown != AWanted; ++asked) {
        if (asked > 0)
            QThread::msleep(200);
        AProgram.Process.write("shown?\n");
        while (!AProgram.Process.canReadLine() && AProgram.Process.state() == QProcess::Running)
            AProgram.Process.waitForReadyRead(1000);
        const QRegularExpressionMatch match =
            said.match(QString::fromUtf8(AProgram.Process.readLine()).trimmed());
        if (!match.hasMatch())
            return -1;
        shown = match.captured(1).toInt();
    }
    return shown;
}

} // namespace

TEST(OfficeProcesses, EachProgramHasItsOwnSuiteThatEndsWithIt)
{
    REQUIRE_OWN_OFFICE();
    TestFolder dir;
    // Both programs share the user's cache, where the suites' profiles lie.
    const QProcessEnvironment environment = OfficeProgramsEnvironment(dir);
    OfficeProcessesProgram programs[2];
    for (int i = 0; i < 2; ++i) {
        OfficeProcessesProgram &p = programs[i];
        p.Document = dir.file(QStringLiteral("document%1.odt").arg(i));
        ASSERT_NO_FATAL_FAILURE(OfficeStartProgram(p, environment));
    }
    for (OfficeProcessesProgram &p : programs) {
        ASSERT_NO_FATAL_FAILURE(OfficeReadProgram(p));
        EXPECT_GT(QFileInfo(p.Document).size(), 0) << p.Document.toStdString();
        // The suite is the program's own child, listening on the program's pipe.
        EXPECT_EQ(OfficeProcessStat(p.Office).Parent, p.Process.processId());
        EXPECT_TRUE(OfficeCommandLine(p.Office).contains(QStringLiteral("name=") + p.Pipe + u';'))
            << OfficeCommandLine(p.Office).toStdString();
    }
    EXPECT_NE(programs[0].Pipe, programs[1].Pipe);
    EXPECT_NE(programs[0].Office, programs[1].Office);
    // Each in a profile of its own.
    EXPECT_NE(OfficeProfileOf(programs[0].Office), OfficeProfileOf(programs[1].Office));

    // The first program ends as a program ends: its suite, showing nothing,
    // is gone with it, the other's runs on.
    ASSERT_NO_FATAL_FAILURE(OfficeEndProgram(programs[0]));
    EXPECT_TRUE(OfficeProcessEnded(programs[0].Office));
    EXPECT_FALSE(OfficeProcessEnded(programs[1].Office));

    // The second is killed: its suite follows.
    programs[1].Process.kill();
    ASSERT_TRUE(programs[1].Process.waitForFinished(10000));
    EXPECT_TRUE(OfficeWaitEnded(programs[1].Office, 20000));
    if (!OfficeProcessEnded(programs[1].Office))
        ::kill(pid_t(programs[1].Office), SIGKILL);
}

// A program that ends while its suite shows the user a document, typed into
// and not saved, leaves the suite running with it: the document stays open
// and changed, for the user to close, asked about the changes. A program
// started after it still gets a suite and a profile of its own.
TEST(OfficeProcesses, ASuiteShowingTheUsersDocumentOutlivesItsProgram)
{
    REQUIRE_OWN_OFFICE();
    TestFolder dir;
    const QProcessEnvironment environment = OfficeProgramsEnvironment(dir);
    OfficeProcessesProgram shown;
    shown.Document = dir.file(QStringLiteral("shown.odt"));
    ASSERT_NO_FATAL_FAILURE(OfficeStartProgram(shown, environment, {QStringLiteral("shown")}));
    ASSERT_NO_FATAL_FAILURE(OfficeReadProgram(shown));
    // Whatever happens below, the suite goes with the test.
    OfficeEndSuite endSuite{shown.Office};
    ASSERT_NO_FATAL_FAILURE(OfficeEndProgram(shown));
    ASSERT_FALSE(OfficeProcessEnded(shown.Office));

    // The document, asked over the suite's pipe: open, shown, changed.
    int found = 0;
    for (const OfficeSeenDocument &document : OfficeDocumentsOn(shown.Pipe)) {
        if (document.Text != QStringLiteral("Текст пользователя"))
            continue;
        ++found;
        EXPECT_TRUE(document.Modified);
        EXPECT_TRUE(document.Visible);
    }
    EXPECT_EQ(found, 1);

    // The next program takes another profile: the suite left running in the
    // first would take its start over.
    OfficeProcessesProgram next;
    next.Document = dir.file(QStringLiteral("next.odt"));
    ASSERT_NO_FATAL_FAILURE(OfficeStartProgram(next, environment));
    ASSERT_NO_FATAL_FAILURE(OfficeReadProgram(next));
    EXPECT_NE(next.Office, shown.Office);
    EXPECT_EQ(OfficeProcessStat(next.Office).Parent, next.Process.processId());
    EXPECT_NE(OfficeProfileOf(next.Office), OfficeProfileOf(shown.Office));
    ASSERT_NO_FATAL_FAILURE(OfficeEndProgram(next));
    EXPECT_TRUE(OfficeProcessEnded(next.Office));
    EXPECT_FALSE(OfficeProcessEnded(shown.Office));
}

// A program killed as a crash ends it does what its end would have done: a
// suite that shows the user a printed order, typed into and not saved,
// outlives it with the document and its changes, the profile marked as
// the suite's so that the next program takes another; a suite that shows
// nothing ends with it, also one whose printed order the user closed
// before.
TEST(OfficeProcesses, AKilledProgramLeavesASuiteShowingADocumentAndEndsOneShowingNone)
{
    REQUIRE_OWN_OFFICE();
    const QString order = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/Order.doc");
    const struct {
        const char *Case;
        QStringList Mode;
        bool UserCloses;
        bool Outlives;
    } cases[] = {
        {"a printed order shown and typed into", {QStringLiteral("printed"), order}, false, true},
        {"a document kept hidden", {}, false, false},
        {"a printed order the user closed", {QStringLiteral("printed"), order}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TestFolder dir;
        OfficeProcessesProgram program;
        program.Document = dir.file(QStringLiteral("document.odt"));
        ASSERT_NO_FATAL_FAILURE(OfficeStartProgram(program, OfficeProgramsEnvironment(dir), c.Mode));
        ASSERT_NO_FATAL_FAILURE(OfficeReadProgram(program));
        OfficeEndSuite endSuite{program.Office};
        const QString mark = OfficeProfileFolderOf(program.Office) + QStringLiteral(".suite");
        if (c.UserCloses)
            OfficeDocumentsOn(program.Pipe, true);
        ASSERT_EQ(OfficeAskShown(program, c.Outlives ? 1 : 0), c.Outlives ? 1 : 0);

        program.Process.kill();
        ASSERT_TRUE(program.Process.waitForFinished(10000));
        if (!c.Outlives) {
            EXPECT_TRUE(OfficeWaitEnded(program.Office, 30000));
            EXPECT_FALSE(QFile::exists(mark));
            continue;
        }
        // The watch marks the profile as it leaves the suite to its user.
        for (int waited = 0; waited < 60000 && !QFile::exists(mark) &&
                             !OfficeProcessEnded(program.Office);
             waited += 100)
            QThread::msleep(100);
        ASSERT_FALSE(OfficeProcessEnded(program.Office));
        QFile file(mark);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << mark.toStdString();
        EXPECT_EQ(file.readAll().trimmed().toLongLong(), program.Office);
        int found = 0;
        for (const OfficeSeenDocument &document : OfficeDocumentsOn(program.Pipe)) {
            if (!document.Text.contains(QStringLiteral("Текст пользователя")))
                continue;
            ++found;
            EXPECT_TRUE(document.Modified);
            EXPECT_TRUE(document.Visible);
        }
        EXPECT_EQ(found, 1);
    }
}

// The suite ends under a program that holds a document of it (it crashed, or
// was ended from outside): the program's next calls are told the suite is
// gone, and the program runs on, its calls writing to a pipe nobody reads.
TEST(OfficeProcesses, AProgramOutlivesASuiteEndingUnderIt)
{
    REQUIRE_OWN_OFFICE();
    TestFolder dir;
    OfficeProcessesProgram program;
    program.Document = dir.file(QStringLiteral("document.odt"));
    ASSERT_NO_FATAL_FAILURE(
        OfficeStartProgram(program, OfficeProgramsEnvironment(dir), {QStringLiteral("gone")}));
    ASSERT_NO_FATAL_FAILURE(OfficeReadProgram(program));
    ::kill(pid_t(-program.Office), SIGTERM);
    ASSERT_TRUE(OfficeWaitEnded(program.Office, 20000));

    ASSERT_NO_FATAL_FAILURE(OfficeEndProgram(program));
    EXPECT_EQ(program.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(QString::fromUtf8(program.Process.readAll()).trimmed(),
              QStringLiteral("answers=false closed=false"));
}
