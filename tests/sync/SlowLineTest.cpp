// Workstations on the lines users have: a throttling proxy of our own
// between the workstation and our ETP server, slow, or cutting its
// connections after so many bytes. The server never cuts a stream that
// makes progress; a transfer cut for any reason goes on from the byte it
// reached (an older server that knows no offsets gets the whole file asked,
// as before); a workstation joins a large store at 16 KiB/s, a close ends
// its transfer at once and the next start goes on with it; a compaction's
// result goes up a slow line, or is left to another workstation.
#include "../base/TestLog.h"
#include "../common/TestFolder.h"
#include "../common/TestPaths.h"
#include "StationProcess.h"
#include "StoreKinds.h"
#include "ThrottlingProxy.h"

#include "base/files/cuIniFile.h"
#include "sync/workers/unETPProtocol.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace StoreTest;

namespace
{

QByteArray SlRandomBytes(qsizetype ASize, quint32 ASeed)
{
    QRandomGenerator random(ASeed);
    QByteArray bytes(ASize, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

QByteArray SlRead(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The worker's parameters through the proxy.
TETPConnectionParams SlThrough(EtpStore &AStore, const ThrottlingProxy &AProxy)
{
    TETPConnectionParams params = AStore.Params();
    params.Port = AProxy.Port();
    return params;
}

// The settings file of a child workstation that reaches the store through
// the proxy (none: directly).
QString SlStationStore(const QString &AFileName, EtpStore &AStore,
                       const ThrottlingProxy *AProxy = nullptr)
{
    const int port = AStore.Params().Port;
    if (AProxy)
        AStore.Params().Port = AProxy->Port();
    WriteWorkstationStoreSettings(AFileName, QStringLiteral("Etp"), AStore);
    AStore.Params().Port = port;
    return AFileName;
}

// The files below AFolder whose names end so, with their sizes.
QList<QPair<QString, qint64>> SlFilesEnding(const QString &AFolder, const QString &AEnding)
{
    QList<QPair<QString, qint64>> files;
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.fileName().endsWith(AEnding))
            files.append({info.absoluteFilePath(), info.size()});
    }
    return files;
}

QString SlRunLogs(const QString &AFolder)
{
    QString text;
    for (const auto &file : SlFilesEnding(AFolder, QStringLiteral(".log")))
        text += QString::fromUtf8(SlRead(file.first));
    return text;
}

// A child workstation ("station" mode of helpers/WorkstationChild.cpp).
class SlStation
{
public:
    SlStation(const QString &AFolder, const QString &AStore, const QString &AMachine)
        : FProcess(BuiltFile(TELLOMAR_WORKSTATION_CHILD),
                   {QStringLiteral("station"), AFolder, AStore, AMachine})
    {
    }
    StationProcess &Process() { return FProcess; }
    QString Ask(const QString &ACommand) { return FProcess.AskLast(ACommand); }
    QString Line(const QString &ACommand, const QString &AKey)
    {
        return FProcess.AskLine(ACommand, AKey);
    }
    QString Settle()
    {
        const QStringList lines = FProcess.Ask(QStringLiteral("settle"), 180000);
        return lines.size() >= 2 && lines.last() == QLatin1String("ok") ? lines[lines.size() - 2]
                                                                        : lines.join(u' ');
    }

private:
    StationProcess FProcess;
};

// A workstation's folder of its own in AFolder.
QString SlLocal(const TestFolder &AFolder, const char *AMachine)
{
    const QString path = AFolder.path() + u'/' + QString::fromLatin1(AMachine);
    QDir().mkpath(path);
    return path;
}

// A first workstation, on the store directly, adds a guest whose notes are
// AChars letters at random (from ASeed): one large transaction on the store.
// The notes; empty when the workstation failed.
QString SlFillStore(const TestFolder &AFolder, EtpStore &AStore, int AChars, int ASeed)
{
    SlStation writer(SlLocal(AFolder, "A01"),
                     SlStationStore(AFolder.file(QStringLiteral("a.ini")), AStore),
                     QStringLiteral("A01"));
    if (writer.Ask(QStringLiteral("add g1")) != u"ok" ||
        writer.Ask(QStringLiteral("fill g1 Notes %1 %2").arg(AChars).arg(ASeed)) != u"ok" ||
        writer.Ask(QStringLiteral("uploaded")) != u"ok")
        return {};
    const QString notes = writer.Line(QStringLiteral("show g1 Notes"), QStringLiteral("value"));
    writer.Ask(QStringLiteral("quit"));
    return notes.size() == AChars ? notes : QString();
}

class ETPSlowLine : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!EtpStoreServer::Available())
            GTEST_SKIP() << "the ETP server was not built";
    }
    TestLog FLog;
};

} // namespace

// The server holds a stream to its floor over each window (here 4 s, at
// 4 KiB/s) and to a time without progress, never to a rate of a working
// line: a reader on a line of 8 KiB/s gets its file whole however long it
// takes (before, a stream behind 64 KiB/s on average was cut), one that
// takes 1 KiB/s is cut once a window carried less than the floor. The line
// holds little in flight, as a real one does.
TEST_F(ETPSlowLine, TheServerCutsAStreamForLackOfProgressNeverForASlowLine)
{
    const struct {
        const char *Name;
        qint64 Rate;
        bool Whole;
    } cases[] = {{"8 KiB/s", 8 * 1024, true}, {"1 KiB/s", 1024, false}};
    EtpStore store({}, {QStringLiteral("--rate-seconds"), QStringLiteral("4")});
    ASSERT_TRUE(store.Ready());
    const QByteArray content = SlRandomBytes(160 * 1024, 7);
    WriteStoreTestFile(store.Folder() + QStringLiteral("/big.dax"), content);
    for (const auto &test : cases) {
        ThrottlingProxy proxy(store.Server().Port(), test.Rate, 0, 8 * 1024);
        ASSERT_TRUE(proxy.Ready()) << test.Name;
        TETPServerWorker worker(SlThrough(store, proxy));
        worker.Connect();
        TestFolder local;
        const QString target = local.file(QStringLiteral("big.dax"));
        QString failure;
        try {
            worker.Download(QStringLiteral("big.dax"), target, true);
        } catch (const EETPException &e) {
            failure = e.Message();
            EXPECT_TRUE(e.ConnectionLost()) << test.Name << ": " << failure.toStdString();
        }
        EXPECT_EQ(failure.isEmpty(), test.Whole) << test.Name << ": " << failure.toStdString();
        if (test.Whole) {
            EXPECT_EQ(SlRead(target), content) << test.Name;
        } else {
            EXPECT_LT(proxy.Carried(false), content.size() / 2) << test.Name;
        }
    }
}

// An upload the server gives up on while it comes (below its floor) is
// told why at once: the worker reads the server's answer while it sends,
// where it read it only after the whole stream (and waited for nothing, or
// met a closed connection).
TEST_F(ETPSlowLine, AnUploadTheServerGivesUpOnHearsWhyAtOnce)
{
    EtpStore store({}, {QStringLiteral("--rate-seconds"), QStringLiteral("2")});
    ASSERT_TRUE(store.Ready());
    ThrottlingProxy proxy(store.Server().Port(), 0, 1024, 8 * 1024);
    ASSERT_TRUE(proxy.Ready());
    TestFolder local;
    const QString localFile = local.file(QStringLiteral("slow.dax"));
    WriteStoreTestFile(localFile, SlRandomBytes(400 * 1024, 13));
    TETPServerWorker worker(SlThrough(store, proxy));
    worker.Connect();
    QString failure;
    try {
        worker.Upload(localFile, QStringLiteral("slow.dax"), true);
    } catch (const EETPException &e) {
        failure = e.Message();
        EXPECT_TRUE(e.ConnectionLost());
    }
    EXPECT_EQ(failure.toStdString(),
              ETPServerErrorText(QStringLiteral("Stream too slow")).toStdString());
    EXPECT_LT(proxy.Carried(true), 200 * 1024);
}

// A connection cut after so many bytes, each way, and every try of the
// transfer on a new connection: against our server each try goes on from
// the byte the last one reached, so the file comes through carried about
// once; an older server (one that sends and takes whole files only) is
// asked for the whole file each time, as before, and takes a file that
// fits within a connection.
TEST_F(ETPSlowLine, TransfersGoOnFromTheByteTheyReached)
{
    const struct {
        const char *Name;
        bool Upload;
        bool OlderServer;
        qsizetype Size;
        bool Whole; // within the tries
    } cases[] = {
        {"download", false, false, 600000, true},
        {"upload", true, false, 600000, true},
        {"download from an older server", false, true, 600000, false},
        {"upload to an older server", true, true, 600000, false},
        {"small download from an older server", false, true, 100000, true},
        {"small upload to an older server", true, true, 400000, true},
    };
    constexpr int Tries = 8;
    constexpr qint64 CutAfter = 150000;
    for (const auto &test : cases) {
        EtpStore store(test.OlderServer ? QStringLiteral("whole-files") : QString());
        ASSERT_TRUE(store.Ready()) << test.Name;
        ThrottlingProxy proxy(store.Server().Port(), 512 * 1024, 512 * 1024);
        ASSERT_TRUE(proxy.Ready()) << test.Name;
        // A small file of an older server fits within a connection.
        const qint64 cut = test.OlderServer && test.Whole ? 500000 : CutAfter;
        if (test.Upload)
            proxy.SetCutUpAfter(cut);
        else
            proxy.SetCutAfter(cut);
        const QByteArray content = SlRandomBytes(test.Size, 11);
        TestFolder local;
        const QString localFile = local.file(QStringLiteral("file.dax"));
        if (test.Upload)
            WriteStoreTestFile(localFile, content);
        else
            WriteStoreTestFile(store.Folder() + QStringLiteral("/file.dax"), content);
        TETPServerWorker worker(SlThrough(store, proxy));
        int tries = 0;
        bool whole = false;
        while (!whole && tries < Tries) {
            ++tries;
            try {
                worker.Connect();
                if (test.Upload)
                    worker.Upload(localFile, QStringLiteral("file.dax"), true);
                else
                    worker.Download(QStringLiteral("file.dax"), localFile, true);
                whole = true;
            } catch (const EETPException &e) {
                EXPECT_TRUE(e.ConnectionLost()) << test.Name << ": " << e.Message().toStdString();
            }
        }
        EXPECT_EQ(whole, test.Whole) << test.Name << " in " << tries << " tries";
        const qint64 carried = proxy.Carried(test.Upload);
        if (test.Whole) {
            EXPECT_EQ(
                SlRead(test.Upload ? store.Folder() + QStringLiteral("/file.dax") : localFile),
                content)
                << test.Name;
            EXPECT_FALSE(QFile::exists(TServerWorker::PartialFileName(localFile))) << test.Name;
        }
        if (!test.OlderServer) {
            EXPECT_LT(carried, content.size() * 3 / 2) << test.Name << " carried " << carried;
        } else if (!test.Whole) {
            EXPECT_GE(carried, qint64(Tries - 1) * CutAfter) << test.Name << " from byte 0 each";
        }
    }
}

// A new workstation joins a store that holds a large transaction over a
// line of 16 KiB/s (the server cut such a stream behind 64 KiB/s on
// average, and every try began at byte 0 again: it never joined). While it
// fetches, its status shows the bytes against the size. Closed during the
// download, it ends at once (it waited for the whole download) and keeps
// what came; its next start goes on from there and joins.
TEST_F(ETPSlowLine, ASlowWorkstationJoinsAndAClosedOneGoesOnAtItsNextStart)
{
    EtpStore store;
    ASSERT_TRUE(store.Ready());
    TestFolder folder;
    const QString notes = SlFillStore(folder, store, 700000, 1);
    ASSERT_FALSE(notes.isEmpty());
    qint64 largest = 0;
    for (const auto &file : SlFilesEnding(store.Folder(), QStringLiteral(".ts")))
        largest = qMax(largest, file.second);
    ASSERT_GT(largest, 300000);

    ThrottlingProxy proxy(store.Server().Port(), 16 * 1024);
    ASSERT_TRUE(proxy.Ready());
    const QString joiner = SlLocal(folder, "B02");
    const QString through = SlStationStore(folder.file(QStringLiteral("b.ini")), store, &proxy);
    {
        auto station = std::make_unique<SlStation>(joiner, through, QStringLiteral("B02"));
        // Under way: what came waits beside the data folder.
        QElapsedTimer timer;
        timer.start();
        qint64 held = 0;
        while (held < 48 * 1024 && timer.elapsed() < 90000) {
            QThread::msleep(200);
            held = 0;
            for (const auto &file : SlFilesEnding(joiner, QStringLiteral(".partial")))
                held = qMax(held, file.second);
        }
        ASSERT_GE(held, 48 * 1024) << "no download under way";
        const QString status = station->Line(QStringLiteral("status"), QStringLiteral("status"));
        EXPECT_TRUE(status.startsWith(QStringLiteral("Получение данных: ")) &&
                    status.contains(QStringLiteral(" из ")))
            << status.toStdString();
        // Closed: the download had many seconds to go.
        QElapsedTimer closing;
        closing.start();
        station->Process().Send(QStringLiteral("quit"));
        station.reset();
        const qint64 took = closing.elapsed();
        std::printf("closed during the download in %lld ms\n", static_cast<long long>(took));
        EXPECT_LT(took, 10000);
    }
    const auto kept = SlFilesEnding(joiner, QStringLiteral(".partial"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_GE(kept.first().second, 48 * 1024);

    SlStation again(joiner, through, QStringLiteral("B02"));
    EXPECT_EQ(again.Settle(), "settled");
    EXPECT_EQ(again.Line(QStringLiteral("show g1 Notes"), QStringLiteral("value")), notes);
    EXPECT_TRUE(SlFilesEnding(joiner, QStringLiteral(".partial")).isEmpty());
    EXPECT_TRUE(SlRunLogs(joiner).contains(QStringLiteral("ETP.Resumed"))) << "began again";
}

// A line that cuts every connection after 100 KB: a new workstation joins
// our server all the same, each pass going on from where the last one got;
// from an older server every try begins at byte 0 and gets no further, and
// the status names the file that cannot be fetched (it showed "Получение
// данных..." for ever).
TEST_F(ETPSlowLine, ATransferThatCannotFinishIsNamed)
{
    const struct {
        const char *Name;
        bool OlderServer;
    } cases[] = {{"our server", false}, {"an older server", true}};
    for (const auto &test : cases) {
        EtpStore store(test.OlderServer ? QStringLiteral("whole-files") : QString());
        ASSERT_TRUE(store.Ready()) << test.Name;
        TestFolder folder;
        ASSERT_FALSE(SlFillStore(folder, store, 600000, 3).isEmpty()) << test.Name;
        QString big;
        for (const auto &file : SlFilesEnding(store.Folder(), QStringLiteral(".ts")))
            if (file.second > 200000)
                big = QFileInfo(file.first).fileName();
        ASSERT_FALSE(big.isEmpty()) << test.Name;
        ThrottlingProxy proxy(store.Server().Port(), 1024 * 1024, 1024 * 1024);
        ASSERT_TRUE(proxy.Ready()) << test.Name;
        proxy.SetCutAfter(100000);
        SlStation station(SlLocal(folder, "B02"),
                          SlStationStore(folder.file(QStringLiteral("b.ini")), store, &proxy),
                          QStringLiteral("B02"));
        if (!test.OlderServer) {
            EXPECT_EQ(station.Settle(), "settled") << test.Name;
            EXPECT_EQ(station.Line(QStringLiteral("show g1 Notes"), QStringLiteral("value")).size(),
                      600000)
                << test.Name;
        } else {
            QString status;
            QElapsedTimer timer;
            timer.start();
            while (!status.contains(QStringLiteral("не удаётся получить")) &&
                   timer.elapsed() < 60000) {
                QThread::msleep(200);
                status = station.Line(QStringLiteral("status"), QStringLiteral("status"));
            }
            EXPECT_TRUE(status.startsWith(QStringLiteral("Файл «") + big.left(20)))
                << status.toStdString();
            EXPECT_TRUE(status.contains(QStringLiteral("связь обрывается")))
                << status.toStdString();
        }
        ASSERT_EQ(station.Ask(QStringLiteral("quit")), "ok") << test.Name;
    }
}

// A compaction whose result goes up a slow line (32 KiB/s up: before, the
// worker waited 5 s for the answer while its stream still crossed the line,
// and the server cut a stream behind 64 KiB/s) completes, and says so; one
// whose upload is cut at the same byte at every try (an older server keeps
// nothing of a cut upload) is left to another workstation, and says that:
// nothing of it is committed.
TEST_F(ETPSlowLine, ACompactionOnASlowUpstreamCompletesOrIsHandedOver)
{
    const struct {
        const char *Name;
        bool OlderServer;
        qint64 UpRate;
        qint64 CutUpAfter;
        const char *Note;
    } cases[] = {
        {"slow upstream", false, 32 * 1024, 0, "Компоновка транзакций выполнена."},
        {"cut upstream, older server", true, 128 * 1024, 120000,
         "Компоновка транзакций оставлена другому рабочему месту: результат не удаётся "
         "отправить по этой связи."},
    };
    for (const auto &test : cases) {
        EtpStore store(test.OlderServer ? QStringLiteral("whole-files") : QString());
        ASSERT_TRUE(store.Ready()) << test.Name;
        TestFolder folder;
        ASSERT_FALSE(SlFillStore(folder, store, 600000, 2).isEmpty()) << test.Name;
        ThrottlingProxy proxy(store.Server().Port(), 1024 * 1024, test.UpRate);
        ASSERT_TRUE(proxy.Ready()) << test.Name;
        proxy.SetCutUpAfter(test.CutUpAfter);
        const QString compactor = SlLocal(folder, "C03");
        SlStation station(compactor,
                          SlStationStore(folder.file(QStringLiteral("c.ini")), store, &proxy),
                          QStringLiteral("C03"));
        ASSERT_EQ(station.Settle(), "settled") << test.Name;
        EXPECT_EQ(station.Line(QStringLiteral("compact"), QStringLiteral("compound")),
                  QString::fromUtf8(test.Note))
            << test.Name;
        const bool committed = !SlFilesEnding(store.Folder(), QStringLiteral(".dax")).isEmpty();
        EXPECT_EQ(committed, !test.OlderServer) << test.Name;
        EXPECT_EQ(SlFilesEnding(store.Folder(), QStringLiteral(".ts")).isEmpty(), committed)
            << test.Name;
        const QString logs = SlRunLogs(compactor);
        EXPECT_EQ(logs.contains(QStringLiteral("CompoundDataBase.OK")), !test.OlderServer)
            << test.Name;
        EXPECT_EQ(logs.contains(QStringLiteral("CompoundDataBase.HandedOver")), test.OlderServer)
            << test.Name;
        ASSERT_EQ(station.Ask(QStringLiteral("quit")), "ok") << test.Name;
    }
}
