// Starts the real program the way run.sh does and checks what a start leaves
// behind: the folders, the run log and the settings file.
#include "../base/SntpResponder.h"
#include "TestFolder.h"
#include "TestPaths.h"
#include "base/files/cuIniFile.h"
#include "base/knots/cuKnot.h"
#include "engine/storage/unTlmTransaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString ReadText(const QString &AFileName)
{
    QFile file(AFileName);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Starts the program, waits until its log names the command line (or shows
// AWaitFor), ends it with SIGTERM and returns the text of the one new log in
// ALogsPath.
QString RunProgram(const QStringList &AArguments, const QString &ALogsPath,
                   const QString &AWaitFor = QStringLiteral(";I;CommandLine "))
{
    const QStringList before = QDir(ALogsPath).entryList({"*.txt"}, QDir::Files);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(BuiltFile(TELLOMAR_BINARY), AArguments);
    EXPECT_TRUE(program.waitForStarted(30000));
    QString logName, text;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && program.state() == QProcess::Running) {
        for (const QString &name : QDir(ALogsPath).entryList({"*.txt"}, QDir::Files))
            if (!before.contains(name))
                logName = ALogsPath + "/" + name;
        if (!logName.isEmpty() && ReadText(logName).contains(AWaitFor))
            break;
        QThread::msleep(50);
    }
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit)
        << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    return logName.isEmpty() ? QString() : ReadText(logName);
}

} // namespace

TEST(Startup, FoldersLogAndMachineIdentifier)
{
    TestFolder folder;
    SntpResponder server(SntpResponder::Mode::Silent); // the clock asks only this one
    const QString work = folder.file("work");
    QDir().mkpath(work);
    TIniFile(work + "/Tellomar.ini").WriteString("Settings", "NTPServer", server.Server());

    const QString log = RunProgram({"WorkPath=" + work}, work + "/Log");
    const QRegularExpression started(
        "^\uFEFF?\\d{4}\\.\\d\\d\\.\\d\\d;\\d\\d:\\d\\d:\\d\\d\\.\\d{3};I;"
        "Started Tellomar 8\\.39 ([0-9A-F]{3})\r\n");
    const QRegularExpressionMatch match = started.match(log);
    ASSERT_TRUE(match.hasMatch()) << log.toStdString();
    const QString machineID = match.captured(1);
    EXPECT_TRUE(log.contains(QRegularExpression(
        ";I;CommandLine \\S*tellomar WorkPath=" + QRegularExpression::escape(work) + "\r\n")))
        << log.toStdString();
    TIniFile ini(work + "/Tellomar.ini");
    EXPECT_EQ(ini.ReadString("Settings", "MachineUniqueID", ""), machineID);
    EXPECT_TRUE(ini.ValueExists("Settings", "Inaccuracy"));
    EXPECT_TRUE(ini.ValueExists("Settings", "PrintFontSize"));

    // Again, with the logs elsewhere and the run's flags: the same identifier.
    const QString logs = folder.file("logs");
    const QString second =
        RunProgram({"WorkPath=" + work, "LogsPath=" + logs, "Silent", "CloseOnFinish"}, logs);
    EXPECT_TRUE(second.contains("I;Started Tellomar 8.39 " + machineID + "\r\n"))
        << second.toStdString();
    EXPECT_TRUE(second.contains(" LogsPath=" + logs + " Silent CloseOnFinish\r\n"));
    EXPECT_EQ(QDir(work + "/Log").entryList({"*.txt"}, QDir::Files).size(), 1);
    EXPECT_EQ(TIniFile(work + "/Tellomar.ini").ReadString("Settings", "MachineUniqueID", ""),
              machineID);
}

// A start that fails (the work folder cannot be made) says why on standard
// error, in the language asked for; a silent run shows no window and ends at
// once with a non-zero code, and SIGTERM ends a run whose error window waits
// for the user (the signal is taken once, not seen again and again).
TEST(Startup, StartupErrorsGoToStandardError)
{
    TestFolder folder;
    const QString blocker = folder.file("blocker");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");

    struct Case {
        QStringList Extra;
        QString Message;
    };
    for (const Case &c : {Case{{}, "Не удалось создать папку " + blocker + "/work"},
                          Case{{"Language=ENU"}, "Cannot create the folder " + blocker + "/work"},
                          Case{{"Language=RUS"}, "Не удалось создать папку"}}) {
        SCOPED_TRACE(c.Extra.join(' ').toStdString());
        QProcess silent;
        silent.setProcessEnvironment(env);
        silent.start(BuiltFile(TELLOMAR_BINARY),
                     QStringList{"WorkPath=" + blocker + "/work", "Silent"} + c.Extra);
        ASSERT_TRUE(silent.waitForFinished(30000));
        EXPECT_EQ(silent.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(silent.exitCode(), 1);
        const QString errors = QString::fromUtf8(silent.readAllStandardError());
        EXPECT_TRUE(errors.contains(c.Message)) << errors.toStdString();
        EXPECT_EQ(errors.contains("Не удалось"), c.Message.startsWith("Не")) << errors.toStdString();
    }

    QProcess shown;
    shown.setProcessEnvironment(env);
    shown.setReadChannel(QProcess::StandardError);
    shown.start(BuiltFile(TELLOMAR_BINARY), {"WorkPath=" + blocker + "/work", "Language=ENU"});
    ASSERT_TRUE(shown.waitForStarted(30000));
    QByteArray errors;
    QElapsedTimer waited;
    waited.start();
    // A loaded machine may take longer than one wait to start the program:
    // keep waiting while it runs.
    while (!errors.contains("Cannot create") && waited.elapsed() < 30000 &&
           shown.state() != QProcess::NotRunning) {
        shown.waitForReadyRead(1000);
        errors += shown.readAllStandardError();
    }
    errors += shown.readAllStandardError();
    ASSERT_TRUE(errors.contains("Cannot create")) << errors.toStdString();
    QThread::msleep(300);
    EXPECT_EQ(shown.state(), QProcess::Running); // the window waits
    shown.terminate();
    EXPECT_TRUE(shown.waitForFinished(30000));
    EXPECT_EQ(shown.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shown.exitCode(), 1);
}

// "--help", "-h" and "--version" print and end before the program needs a
// display (the platform named here does not exist) or makes any folder.
TEST(Startup, HelpAndVersionPrintAndEnd)
{
    TestFolder folder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "no-such-platform");
    struct Case {
        QStringList Arguments;
        QStringList Expected;
    };
    const QString work = "WorkPath=" + folder.file("work");
    const QStringList english = {"Tellomar 8.39", "Usage: tellomar", "WorkPath=<folder>",
                                 "The work folder", "LocalCompound", "--version"};
    for (const Case &c : {
             Case{{"--help", "Language=ENU"}, english},
             Case{{work, "-h", "Language=ENU"}, english},
             Case{{"--help"}, {"Tellomar 8.39", "Запуск: tellomar", "Рабочая папка", "Silent"}},
             Case{{"--version", work}, {"Tellomar 8.39\n"}},
         }) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(BuiltFile(TELLOMAR_BINARY), c.Arguments);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        for (const QString &expected : c.Expected)
            EXPECT_TRUE(out.contains(expected)) << out.toStdString();
        EXPECT_TRUE(program.readAllStandardError().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(folder.file("work")));
}

// Parameters the program does not know are logged and named on standard
// error; known ones, in any letter case, are not.
TEST(Startup, UnknownParametersAreLogged)
{
    TestFolder folder;
    SntpResponder server(SntpResponder::Mode::Silent);
    const QString work = folder.file("work");
    QDir().mkpath(work);
    TIniFile(work + "/Tellomar.ini").WriteString("Settings", "NTPServer", server.Server());

    const QString log = RunProgram(
        {"WorkPath=" + work, "--frobnicate", "silent", "Colour=red", "language=ENU", "Silent=1"},
        work + "/Log");
    EXPECT_TRUE(log.contains(";W;CommandLine.Unknown --frobnicate\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(";W;CommandLine.Unknown Colour=red\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(";W;CommandLine.Unknown Silent=1\r\n")) << log.toStdString();
    EXPECT_EQ(log.count("CommandLine.Unknown"), 3) << log.toStdString();
}

TEST(Startup, LocalCompoundWithoutCloseOnFinishShowsTheLogin)
{
    TestFolder folder;
    SntpResponder server(SntpResponder::Mode::Silent);
    const QString work = folder.file("work");
    QDir().mkpath(work + "/db/Data");
    TIniFile(work + "/Tellomar.ini").WriteString("Settings", "NTPServer", server.Server());
    const QString log = RunProgram({"WorkPath=" + work, "LocalCompound", "AccountPath=" + work + "/db"},
                                   work + "/Log", ";I;SetLoginMode\r\n");
    EXPECT_TRUE(log.contains(";I;SetLoginMode\r\n")) << log.toStdString();
}

TEST(Startup, BatchCompactionEndsWithoutAWindow)
{
    TestFolder folder;
    SntpResponder server(SntpResponder::Mode::Silent);
    const QString work = folder.file("work");
    const QString db = work + "/db";
    QDir().mkpath(db + "/Data");
    TIniFile(work + "/Tellomar.ini").WriteString("Settings", "NTPServer", server.Server());
    // Two transaction files of a settings table.
    for (const char *name : {"20250101_000000000{G}ABC.ts", "20250101_000000001{G}ABC.ts"}) {
        TTlmTransaction transaction(TID(), TransactionAppName, TransactionAppVersion);
        transaction.WriteActionEdit("GeneralValues", "81")->WriteStr("Value", "Летний");
        transaction.SaveToFile(db + "/Data/" + QString::fromLatin1(name));
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(BuiltFile(TELLOMAR_BINARY), {"WorkPath=" + work, "LocalCompound",
                                               "CloseOnFinish", "AccountPath=" + db, "Silent"});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(QDir(db + "/Data").entryList({"*.ts"}, QDir::Files).isEmpty());
    const QStringList logs = QDir(work + "/Log").entryList({"*.txt"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_FALSE(ReadText(work + "/Log/" + logs[0]).contains("SetLoginMode"));
}

// Started from a script without a display and without "Silent", the batch
// compaction shows nothing and asks nothing: it ends by itself, compacted.
TEST(Startup, BatchCompactionNeedsNoDisplayAndAsksNothing)
{
    TestFolder folder;
    SntpResponder server(SntpResponder::Mode::Silent);
    const QString work = folder.file("work");
    const QString db = work + "/db";
    QDir().mkpath(db + "/Data");
    TIniFile(work + "/Tellomar.ini").WriteString("Settings", "NTPServer", server.Server());
    for (const char *name : {"20250101_000000000{G}ABC.ts", "20250101_000000001{G}ABC.ts"}) {
        TTlmTransaction transaction(TID(), TransactionAppName, TransactionAppVersion);
        transaction.WriteActionEdit("GeneralValues", "81")->WriteStr("Value", "Летний");
        transaction.SaveToFile(db + "/Data/" + QString::fromLatin1(name));
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(env);
    program.start(BuiltFile(TELLOMAR_BINARY),
                  {"WorkPath=" + work, "LocalCompound", "CloseOnFinish", "AccountPath=" + db});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The question before a compaction would wait a minute for an answer.
    const bool ended = program.waitForFinished(40000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit)
        << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(QDir(db + "/Data").entryList({"*.ts"}, QDir::Files).isEmpty());
}
