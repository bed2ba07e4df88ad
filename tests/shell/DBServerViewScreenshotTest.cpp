// What the user sees of the synchronisation: the login download's progress
// window counting the files it fetches, and the thread's status in the main
// window's status bar.
#include "../sync/DBServerSyncFixture.h"
#include "ScreenshotSaver.h"

#include "base/cuProgress.h"
#include "controls/widgets/baProgressForm.h"
#include "shell/chrome/unMainStatusBar.h"
#include "sync/unDBServerServices.h"
#include "sync/unDBServerThread.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace
{

TEST(DBServerViewScreenshot, TheLoginDownloadCountsTheFilesItFetches)
{
    TProgressWindow window;
    TProgress::SetWindowHandler(&window);
    TestFolder folder;
    const QString store = folder.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    SyncTest::WriteFile(store + QStringLiteral("Gen_2024.dax"));
    for (int i = 1; i <= 3; ++i)
        SyncTest::WriteFile(store + QStringLiteral("A{Gen}%1.ts").arg(i));
    SyncTest::TestDataBase database(folder.path());
    SyncTest::FolderProcessor<TServerProcessorForDownloadDataBaseUpdates> processor(&database,
                                                                                    store);
    ScreenshotSaver saver;
    QString shown;
    // The window while the second of three files comes.
    processor.SetOnOperationFinished([&] {
        if (!window.Form() || window.Form()->Label()->text() != DBServerDownloadText({}, 1, 3))
            return;
        shown = window.Form()->Label()->text();
        saver.Save(window.Form(), QStringLiteral("sync-login-download"));
    });
    EXPECT_TRUE(DownloadDataBaseUpdatesInto(&database, &processor));
    EXPECT_EQ(shown, DBServerDownloadText({}, 1, 3));
    EXPECT_EQ(database.Reloads.size(), 1);
    EXPECT_FALSE(TProgress::Visible());
    TProgress::SetWindowHandler(nullptr);
}

TEST(DBServerViewScreenshot, TheStatusBarCarriesTheThreadsStatus)
{
    TMainStatusBar bar;
    bar.resize(1400, bar.sizeHint().height() > 0 ? bar.sizeHint().height() : 24);
    bar.SetNotifyText(DBServerStatusCannotConnect());
    bar.show();
    EXPECT_EQ(bar.NotifyText(), DBServerStatusCannotConnect());
    ScreenshotSaver().Save(&bar, QStringLiteral("sync-status"));
}

} // namespace
