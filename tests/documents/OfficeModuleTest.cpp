// The program runs where LibreOffice is missing: nothing it links speaks UNO,
// and without the office module a connection simply reads false. With the
// module, the suite's pipes never end the program.
#include "OfficeTestSuite.h"
#include "TestPaths.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

TEST(OfficeModule, NothingLinkedSpeaksUNO)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QByteArray needed = readelf.readAllStandardOutput();
    EXPECT_TRUE(needed.contains("libQt6Core")) << needed.toStdString();
    EXPECT_FALSE(needed.contains("libuno")) << needed.toStdString();
}

TEST(OfficeModule, WithoutTheModuleConnectReadsFalse)
{
    QProcess child;
    child.start(BuiltFile(TELLOMAR_OFFICE_CHILD), {QStringLiteral("no-module")});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("connect=false module=none"));
}

// The suite's bridge writes to its pipe from threads of its own; a suite
// that ends while a message is on its way (it crashed, or was ended with the
// program) leaves the write failing, not the program ended by SIGPIPE.
TEST(OfficeModule, APipeWhoseSuiteHasGoneDoesNotEndTheProgram)
{
    if (TestOffice::ModuleFile().isEmpty())
        GTEST_SKIP() << "the office module is not built";
    QProcess child;
    child.start(BuiltFile(TELLOMAR_OFFICE_CHILD), {QStringLiteral("broken-pipe"), TestOffice::ModuleFile()});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("write=EPIPE"));
}
