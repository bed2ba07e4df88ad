#pragma once
// Saves a window's picture as PNG into the folder named by
// TELLOMAR_SCREENSHOT_DIR (scripts/screenshots.sh runs the screenshot tests
// under Xvfb at scale 1 and 2), else into a temporary folder, as
// "<name>@<scale>x.png", and prints the path. The picture must hold more
// than a plain fill.
#include "TestFolder.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

class ScreenshotSaver
{
public:
    QString Save(QWidget *AWindow, const QString &AName)
    {
        QApplication::processEvents();
        return SavePixmap(AWindow->grab(), AName);
    }
    // A window that is not shown yet: shown for the picture, hidden again.
    QString SaveShown(QWidget *AWindow, const QString &AName)
    {
        AWindow->show();
        const QString path = Save(AWindow, AName);
        AWindow->hide();
        return path;
    }
    QString SavePixmap(const QPixmap &APixmap, const QString &AName)
    {
        EXPECT_FALSE(APixmap.isNull()) << AName.toStdString();
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
        const QString folder = qEnvironmentVariable("TELLOMAR_SCREENSHOT_DIR");
        const QString path = folder.isEmpty() ? m_temp.path() : folder;
        QDir().mkpath(path);
        const QString file = QDir(path).filePath(QStringLiteral("%1@%2x.png").arg(AName, scale));
        EXPECT_TRUE(APixmap.save(file)) << file.toStdString();
        std::printf("screenshot: %s\n", qPrintable(file));
        const QImage image = APixmap.toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 2) << AName.toStdString();
        return file;
    }

private:
    TestFolder m_temp;
};
