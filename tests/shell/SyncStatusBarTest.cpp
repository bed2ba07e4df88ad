// What the user is told in the main window when the synchronisation goes on
// without a file of the store it cannot fetch: the status bar names it.
#include "FolderStoreAccount.h"
#include "MainFormFixture.h"
#include "ScreenshotSaver.h"

#include "engine/storage/unDBServerProcessor.h"
#include "shell/chrome/unMainStatusBar.h"
#include "shell/unDBServerView.h"
#include "sync/unDBServerSkippedFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

class SyncStatusBarScreenshot : public ::testing::Test, public MainFormFixture
{
protected:
    ~SyncStatusBarScreenshot() override
    {
        Window.close();
        SetDBServerProcessorFinder({});
    }
    TMainForm Window;
};

TEST_F(SyncStatusBarScreenshot, TheStatusBarNamesAFileTheSynchronisationCannotFetch)
{
    // A pipe planted in the shared folder under a transaction's name.
    TestFolder storeFolder;
    const QString store = storeFolder.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    ASSERT_EQ(::mkfifo(QFile::encodeName(store + QStringLiteral("0000_1.ts")).constData(), 0644),
              0);
    FolderStoreAccount account(store);
    RegisterDBServerView();
    LogIn(Window, QStringLiteral("Sync"), {1000, 700});
    TMainStatusBar *bar = Window.MainStatusBar();
    ASSERT_NE(bar, nullptr);
    const QString expected = DBServerSkippedFilesText({QStringLiteral("0000_1.ts")});
    EXPECT_TRUE(WaitRunningMainThread([&] { return bar->NotifyText() == expected; }, 30000))
        << bar->NotifyText().toStdString();
    EXPECT_TRUE(bar->isVisible());
    // The name shows even where the bar cuts the text; the whole text is
    // the panel's hint.
    const QRect panel = bar->PanelRect(4);
    EXPECT_TRUE(bar->fontMetrics()
                    .elidedText(expected, Qt::ElideRight, panel.width() - 12)
                    .contains(QStringLiteral("«0000_1.ts»")));
    EXPECT_EQ(bar->HintAt(panel.center()), expected);
    ScreenshotSaver().Save(bar, QStringLiteral("sync-status-skipped"));
    // The rest of the synchronisation went on: the pass ended in full.
    EXPECT_TRUE(
        WaitRunningMainThread([] { return CheckDataBaseUpdatesSynchronized(false); }, 30000));
    Window.close();
}

} // namespace
