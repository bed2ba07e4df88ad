// Screenshot of what a window's request to the shared store shows while it
// waits in line for a place on our ETP server (see FormsScreenshotsTest.cpp
// for the folder).
#include "../shell/ScreenshotSaver.h"
#include "../sync/EtpSiege.h"
#include "../sync/StoreKinds.h"

#include "base/process/cuProgress.h"
#include "controls/widgets/baProgressForm.h"
#include "sync/workers/unETPProtocol.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace StoreTest;

namespace
{

// The real progress window, pictured once it tells the place in line; the
// user then cancels the wait.
class SpWaitWindow : public TProgressWindow
{
public:
    void SetText(const QString &AText) override
    {
        TProgressWindow::SetText(AText);
        if (!Saved && Form() && AText.startsWith(QStringLiteral("Впереди в очереди: "))) {
            Saved = true;
            ProcessMessages();
            Saver.SaveShown(Form(), QStringLiteral("etp-wait-in-line"));
            TProgress::Cancel();
        }
    }
    ScreenshotSaver Saver;
    bool Saved = false;
};

TEST(StorePictures, AWaitInLineForAPlaceOnTheETPServer)
{
    if (!EtpStoreServer::Available())
        GTEST_SKIP() << "the ETP server was not built";
    EtpStore store({}, {QStringLiteral("--max-connections"), QStringLiteral("1"),
                        QStringLiteral("--idle-seconds"), QStringLiteral("30")});
    ASSERT_TRUE(store.Ready());
    // Another workstation at work on the only place: an upload that comes
    // steadily.
    ETPRawClient holder(store.Server().Port());
    constexpr int Chunks = 60;
    const QByteArray head = "cm2 uploadfile 0A0B0C 5 1\r\n" + store.Params().Account.toUtf8() +
                            "\r\n" + store.Params().Password.toUtf8() +
                            "\r\n\r\nsteady.uploading\r\n\r\n" + ETPStreamLength(Chunks << 16);
    ASSERT_EQ(holder.Send(head), head.size());
    std::atomic<bool> stop{false};
    std::thread steady([&] {
        for (int i = 0; i < Chunks && !stop; ++i) {
            holder.Send(QByteArray(1 << 16, 's'));
            QThread::msleep(100);
        }
    });
    QThread::msleep(300);
    SpWaitWindow window;
    TProgress::SetWindowHandler(&window);
    TETPServerWorker worker(store.Params());
    worker.Connect();
    try {
        worker.FileExists(QStringLiteral("none.ts"));
    } catch (const std::exception &) {
    }
    TProgress::SetWindowHandler(nullptr);
    stop = true;
    steady.join();
    EXPECT_TRUE(window.Saved);
}

} // namespace
