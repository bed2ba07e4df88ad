// The office suite made ready at the start of work: started without waiting
// for it, held by a hidden document of its own once it answers, all of it
// off the GUI thread, let go at the end of the session; the suite speaks the
// program's language.
#include "MainThreadPauses.h"
#include "OfficeTestSuite.h"

#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOfficeWarmUp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

// The suite listening already: the hidden document opens in the background
// without a suite started, and closing it leaves the suite to the others
// that use it.
TEST_F(OfficeDocumentTest, AListeningSuiteIsHeldAndLetGo)
{
    ASSERT_FALSE(OfficeWarmUpReady());
    EXPECT_TRUE(StartOfficeWarmUp());
    // A bound for a machine however busy, not a measure.
    QElapsedTimer timer;
    timer.start();
    while (OfficeWarmUpState() != QStringLiteral("ready") &&
           OfficeWarmUpState() != QStringLiteral("stopped") && timer.elapsed() < 60000)
        QThread::msleep(20);
    EXPECT_TRUE(OfficeWarmUpReady());
    EXPECT_EQ(OfficeWarmUpState(), QStringLiteral("ready"));
    EXPECT_EQ(OfficeProcessId(), 0);
    StopOfficeWarmUp();
    EXPECT_FALSE(OfficeWarmUpReady());
    EXPECT_TRUE(OfficeWaitBackground(60000));
    EXPECT_TRUE(OfficeModuleBridge()->Resolve(OfficePipeName()));
}

// Nothing listening: the suite is started with the layer's arguments and
// the call returns without waiting for it (the suite, still starting, has
// neither answered nor ended); asked until the time runs out.
TEST_F(OfficeDocumentTest, ANewSuiteIsStartedWithoutWaitingForIt)
{
    // The layer's settings and the suite as they were, also after a
    // failed assertion.
    struct Restore {
        QString Pipe = OfficePipeName();
        QString Program = OfficeProgram();
        int Timeout = OfficeConnectTimeout();
        QByteArray Cache = qgetenv("XDG_CACHE_HOME");
        ~Restore()
        {
            StopOfficeWarmUp();
            EndOfficeProcess();
            if (Cache.isNull())
                qunsetenv("XDG_CACHE_HOME");
            else
                qputenv("XDG_CACHE_HOME", Cache);
            SetOfficePipeName(Pipe);
            SetOfficeProgram(Program);
            SetOfficeConnectTimeout(Timeout);
        }
    } restore;
    const QString witness = dir.file(QStringLiteral("started"));
    const QString script = dir.file(QStringLiteral("soffice"));
    {
        // Says how it was started and stays, as a suite that never answers.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.part' && mv '%1.part' '%1'\nexec sleep 60\n")
                       .arg(witness)
                       .toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }
    qputenv("XDG_CACHE_HOME", dir.file(QStringLiteral("cache")).toUtf8());
    SetOfficePipeName(QStringLiteral("tellomar_warmup_nobody"));
    SetOfficeProgram(script);
    SetOfficeConnectTimeout(800);
    EXPECT_TRUE(StartOfficeWarmUp());
    // A call that waited for an answer would come back with the time run
    // out; one that waited for the suite would not come back while it runs.
    EXPECT_FALSE(OfficeWarmUpReady());
    EXPECT_EQ(OfficeWarmUpState(), QStringLiteral("started"));
    EXPECT_NE(OfficeProcessId(), 0);
    // Bounds for a machine however busy, not measures.
    QElapsedTimer timer;
    timer.start();
    while (OfficeWarmUpState() == QStringLiteral("started") && timer.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    EXPECT_EQ(OfficeWarmUpState(), QStringLiteral("stopped"));
    while (!QFile::exists(witness) && timer.elapsed() < 60000)
        QThread::msleep(20);
    QFile started(witness);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // The suite's own profile, in the user's cache.
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(),
              QStringLiteral("--invisible --norestore --accept=pipe,name=tellomar_warmup_nobody;urp; "
                             "--nolockcheck -env:UserInstallation=") +
                  QUrl::fromLocalFile(dir.file(QStringLiteral("cache")) +
                                      QStringLiteral("/Tellomar/office-profiles/profile-1"))
                      .toString(QUrl::FullyEncoded));
}

// The program's own suite, started cold in a new profile as after the first
// login: the desk never stands still while the warm-up loads the module,
// asks the pipe and opens its hidden document, however long the suite takes
// over it, and the suite's windows speak the program's language (Russian by
// default), whatever the system's.
TEST(OfficeOwnSuite, StartsInTheProgramsLanguageWithoutStoppingTheDesk)
{
    REQUIRE_OWN_OFFICE();
    TestFolder dir;
    struct Restore {
        QString Pipe = OfficePipeName();
        QString Program = OfficeProgram();
        int Timeout = OfficeConnectTimeout();
        QList<std::pair<const char *, QByteArray>> Environment;
        Restore()
        {
            for (const char *name : {"XDG_CACHE_HOME", "SAL_USE_VCLPLUGIN", "LC_ALL"})
                Environment.append({name, qgetenv(name)});
        }
        ~Restore()
        {
            StopOfficeWarmUp();
            EndOfficeProcess();
            for (const auto &[name, value] : Environment)
                if (value.isNull())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            SetOfficePipeName(Pipe);
            SetOfficeProgram(Program);
            SetOfficeConnectTimeout(Timeout);
        }
    } restore;
    // A new profile in a cache of the test's own; the suite draws on no
    // display and the system speaks English.
    qputenv("XDG_CACHE_HOME", dir.file(QStringLiteral("cache")).toUtf8());
    qputenv("SAL_USE_VCLPLUGIN", "svp");
    qputenv("LC_ALL", "C.UTF-8");
    SetOfficeModuleFile(TestOffice::ModuleFile());
    SetOfficePipeName(QStringLiteral("tellomar_own_%1").arg(QCoreApplication::applicationPid()));
    SetOfficeProgram(QStringLiteral("soffice"));
    // A new profile takes the suite a while under a loaded machine.
    SetOfficeConnectTimeout(120000);

    // The suite takes its time over the hidden document, as on a busy
    // machine: the call waits at a gate that the desk opens once it sees the
    // call waiting, or that opens by itself after five seconds should the
    // desk be held.
    struct Gate {
        std::mutex Lock;
        std::condition_variable Opened;
        bool Waiting = false;
        bool Open = false;
    } gate;
    RecordingBridge slow;
    slow.Answers[QStringLiteral("loadcomponentfromurl")] = [&gate](const TOOObject &AObject,
                                                                  const std::vector<TOOValue> &AArgs) {
        {
            std::unique_lock<std::mutex> lock(gate.Lock);
            gate.Waiting = true;
            gate.Opened.wait_for(lock, std::chrono::seconds(5), [&gate] { return gate.Open; });
        }
        return OfficeModuleBridge()->Call(AObject, QStringLiteral("LoadComponentFromURL"), AArgs);
    };
    MainThreadPauses pauses;
    bool started = false;
    const qint64 longest = pauses.LongestWhile(
        [&started] {
            EXPECT_TRUE(StartOfficeWarmUp());
            started = true;
        },
        [&started, &gate] {
            {
                const std::lock_guard<std::mutex> lock(gate.Lock);
                if (gate.Waiting && !gate.Open) {
                    gate.Open = true;
                    gate.Opened.notify_all();
                }
            }
            const QString state = OfficeWarmUpState();
            return started && (state == QStringLiteral("ready") || state == QStringLiteral("stopped"));
        },
        180000);
    ASSERT_EQ(OfficeWarmUpState(), QStringLiteral("ready"));
    EXPECT_LT(longest, MainThreadPauses::Responsive);

    // The name the suite shows for the default paragraph style, in its
    // windows' language.
    TOOWriter writer;
    writer.SetConnect(true);
    ASSERT_TRUE(writer.Connect());
    writer.OpenDocument(QString(), oomHidden, ommNever);
    const TOOValue styles =
        OOCall(OOGet(writer.Document(), "StyleFamilies"), "GetByName", {QStringLiteral("ParagraphStyles")});
    const QString shown =
        OOToString(OOGet(OOCall(styles, "GetByName", {QStringLiteral("Standard")}), "DisplayName"));
    writer.CloseDocument();
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    EXPECT_TRUE(shown.contains(cyrillic)) << shown.toStdString();
}
