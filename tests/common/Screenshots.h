#pragma once
// Saves a window's picture for scripts/screenshots.sh: shown, grabbed and
// written as "<name>@<scale>x.png" into the folder named by
// TELLOMAR_SCREENSHOT_DIR (else AFallbackFolder); the path is printed as
// "screenshot: …" and the window hidden again.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

inline void SaveScreenshot(QWidget *AWindow, const QString &AName, const QString &AFallbackFolder)
{
    AWindow->show();
    QApplication::processEvents();
    const QPixmap pixmap = AWindow->grab();
    EXPECT_FALSE(pixmap.isNull()) << AName.toStdString();
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    const QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
    const QString path = folder.isEmpty() ? AFallbackFolder : folder;
    QDir().mkpath(path);
    const QString file = QDir(path).filePath(QStringLiteral("%1@%2x.png").arg(AName, scale));
    EXPECT_TRUE(pixmap.save(file)) << file.toStdString();
    std::printf("screenshot: %s\n", qPrintable(file));
    AWindow->hide();
}
