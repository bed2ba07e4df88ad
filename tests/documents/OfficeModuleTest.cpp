// The program runs where LibreOffice is missing: nothing it links speaks UNO,
// and without the office module a connection simply reads false.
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
