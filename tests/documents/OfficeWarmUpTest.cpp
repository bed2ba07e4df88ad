// The office suite made ready at the start of work: started without waiting
// for it, held by a hidden document of its own once it answers, let go at
// the end of the session.
#include "OfficeTestSuite.h"

#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOfficeWarmUp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

// The suite listening already: the hidden document opens at once, and
// closing it leaves the suite to the others that use it.
TEST_F(OfficeDocumentTest, AListeningSuiteIsHeldAtOnceAndLetGo)
{
    ASSERT_FALSE(OfficeWarmUpReady());
    EXPECT_TRUE(StartOfficeWarmUp());
    EXPECT_TRUE(OfficeWarmUpReady());
    EXPECT_EQ(OfficeWarmUpState(), QStringLiteral("ready"));
    StopOfficeWarmUp();
    EXPECT_FALSE(OfficeWarmUpReady());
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
