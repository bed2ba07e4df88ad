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
// the call returns without waiting for it; asked until the time runs out.
TEST_F(OfficeDocumentTest, ANewSuiteIsStartedWithoutWaitingForIt)
{
    const QString pipe = OfficePipeName();
    const QString program = OfficeProgram();
    const int timeout = OfficeConnectTimeout();
    const QString witness = dir.file(QStringLiteral("started"));
    const QString script = dir.file(QStringLiteral("soffice"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(witness).toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", dir.file(QStringLiteral("cache")).toUtf8());
    SetOfficePipeName(QStringLiteral("tellomar_warmup_nobody"));
    SetOfficeProgram(script);
    SetOfficeConnectTimeout(800);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(StartOfficeWarmUp());
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(OfficeWarmUpReady());
    EXPECT_EQ(OfficeWarmUpState(), QStringLiteral("started"));
    while (OfficeWarmUpState() == QStringLiteral("started") && timer.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    EXPECT_EQ(OfficeWarmUpState(), QStringLiteral("stopped"));
    QFile started(witness);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // The suite's own profile, in the user's cache.
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(),
              QStringLiteral("--invisible --norestore --accept=pipe,name=tellomar_warmup_nobody;urp; "
                             "--nolockcheck -env:UserInstallation=") +
                  QUrl::fromLocalFile(dir.file(QStringLiteral("cache")) +
                                      QStringLiteral("/Tellomar/office-profiles/profile-1"))
                      .toString(QUrl::FullyEncoded));
    StopOfficeWarmUp();
    EndOfficeProcess();
    qputenv("XDG_CACHE_HOME", cache);
    SetOfficePipeName(pipe);
    SetOfficeProgram(program);
    SetOfficeConnectTimeout(timeout);
}
