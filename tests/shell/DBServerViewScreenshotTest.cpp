// What the user sees of the synchronisation: the login download's progress
// window counting the files it fetches, and the thread's status in the main
// window's status bar.
#include "../sync/DBServerSyncFixture.h"
#include "ScreenshotSaver.h"

#include "base/process/cuProgress.h"
#include "controls/widgets/baProgressForm.h"
#include "shell/chrome/unMainStatusBar.h"
#include "sync/unDBServerServices.h"
#include "sync/unDBServerThread.h"

#include <QLabel>
#include <QThread>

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

// The end of a session counts down the seconds it still waits for the
// last uploads.
TEST(DBServerViewScreenshot, TheEndOfASessionCountsDown)
{
    TProgressWindow window;
    TProgress::SetWindowHandler(&window);
    TestFolder folder;
    SyncTest::TestDataBase database(folder.path());
    for (int i = 10; i < 22; ++i)
        for (const char *extension : {".ts", ".upload"})
            SyncTest::WriteFile(database.DataPath() +
                                QStringLiteral("20240101_0000000%1{Gen}ABC").arg(i) +
                                QLatin1String(extension));
    // A store behind a slow connection: the twelve uploads outlast the bound.
    const QString store = folder.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    auto processor = std::make_unique<SyncTest::TroubledProcessor>(&database, store, false);
    TDBServerThreadSettings settings;
    settings.IntervalMSecs = 5000;
    TDBServerThread thread(&database, settings, std::move(processor));
    thread.start();
    // The session ends while the thread works (a thread that has not
    // connected yet ends at once).
    for (int waited = 0; !thread.Processor()->Connected() && waited < 10000; waited += 10)
        QThread::msleep(10);
    ASSERT_TRUE(thread.Processor()->Connected());
    TProgress::Show({}, TProgressOptions(poAllowCancel) | poNoInformCancelled);
    ScreenshotSaver saver;
    QStringList shown;
    EXPECT_FALSE(thread.FinishUploads(2, [&](int ALeft) {
        TProgress::SetProgress(DBServerClosingText(ALeft));
        if (shown.isEmpty() || shown.last() != window.Form()->Label()->text()) {
            shown.append(window.Form()->Label()->text());
            if (shown.size() == 1)
                saver.Save(window.Form(), QStringLiteral("sync-closing"));
        }
        return TProgress::Ping();
    }));
    thread.Stop(1000);
    TProgress::Hide();
    EXPECT_EQ(shown, (QStringList{DBServerClosingText(2), DBServerClosingText(1)}));
    EXPECT_TRUE(shown.value(0).contains(QStringLiteral("Осталось 2 с")));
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
