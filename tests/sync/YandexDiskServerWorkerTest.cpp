// The Yandex.Disk worker against the stand-in of the service.
#include "../base/TestLog.h"
#include "StoreKinds.h"

#include "base/net/cuDateTimeObject.h"
#include "sync/workers/unYandexDiskReplies.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace StoreTest;

namespace
{

// Namespace scope, because the clock is handed over as the address of a plain function, which can
// carry no state of its own.
TDateTime YandexTestClockValue = 0;
TDateTime YandexTestClock()
{
    return YandexTestClockValue;
}

class YandexDiskWorker : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps the test body from running. FStore, being a
        // member, is already constructed by then.
        if (!QFile::exists(PythonProgram()))
            GTEST_SKIP() << "no python3";
        ASSERT_TRUE(FStore.Ready());
    }
    void WriteDiskFile(const QString &AName, const QByteArray &AData)
    {
        // The file's destructor closes it on return, so the data is on disk before a worker asks
        // for it.
        QFile file(FStore.Folder() + u'/' + AName);
        file.open(QIODevice::WriteOnly);
        file.write(AData);
    }
    // The requests the stand-in received, one JSON object each.
    QList<QJsonObject> Requests()
    {
        QList<QJsonObject> requests;
        // Without SkipEmptyParts the piece after a final newline would become an empty object, and
        // Requests().last() would miss the latest request.
        for (const QString &line : FStore.StandIn().RequestLog().split(u'\n', Qt::SkipEmptyParts))
            requests.append(QJsonDocument::fromJson(line.toUtf8()).object());
        return requests;
    }

    TestLog FLog;
    YandexDiskStore FStore;
};

} // namespace

TEST_F(YandexDiskWorker, PathsJoinOneFolderAndEnteredFoldersWithoutDoubledSlashes)
{
    TYandexDiskServerWorker worker({QStringLiteral("t"), QStringLiteral("Tellomar")});
    EXPECT_EQ(worker.Path(), QStringLiteral("disk:/Tellomar/"));
    worker.SetConnectionParams({QStringLiteral("t"), QStringLiteral("Tellomar/")});
    EXPECT_EQ(worker.Path(), QStringLiteral("disk:/Tellomar/"));
    // An empty folder means the root, with one slash and not two.
    worker.SetConnectionParams({QStringLiteral("t"), QString()});
    EXPECT_EQ(worker.Path(), QStringLiteral("disk:/"));

    auto real = FStore.MakeWorker();
    real->Connect();
    // Nothing made "Data" beforehand: with true the change succeeds, while false throws for an
    // absent folder, as NotFoundReadsAsAbsent shows.
    real->ChangeDir(QStringLiteral("Data"), true);
    EXPECT_EQ(static_cast<TYandexDiskServerWorker *>(real.get())->Path(),
              QStringLiteral("disk:/Tellomar/Data/"));
    // Called for the request it sends, which has to be the last one in the log; the answer doesn't
    // matter.
    real->FileExists(QStringLiteral("x.ts"));
    const QJsonObject last = Requests().last();
    EXPECT_TRUE(last.value(QStringLiteral("path")).toString().endsWith(
        QStringLiteral("path=disk%3A%2FTellomar%2FData%2Fx.ts&fields=type")));
}

TEST_F(YandexDiskWorker, SetTimeSendsTheBodyAndReadsItBack)
{
    WriteDiskFile(QStringLiteral("t.ts"), "t");
    const TDateTime gmt = EncodeDate(2025, 3, 5) + EncodeTime(10, 15, 0);
    // The machine clock shows local time and is corrected by Inaccuracy(), so that is taken off
    // here for the corrected time to come out as 10:15:00 GMT.
    YandexTestClockValue = TDateTimeObject::GMTToLocal(gmt) -
                           TDateTimeObject::Instance().Inaccuracy();
    TDateTimeObject::Instance().SetMachineClock(&YandexTestClock);
    auto worker = FStore.MakeWorker();
    worker->Connect();
    const TDateTime set = worker->SetFileModificated(QStringLiteral("t.ts"));
    // The clock belongs to the shared instance, so it is put back before the checks and later
    // tests don't run on the frozen one.
    TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    // A TDateTime counts days, so 0.5 / 86400 is half a second.
    EXPECT_NEAR(set, gmt, 0.5 / 86400);
    // Stays empty when no PATCH was sent, and the body check below then fails.
    QJsonObject patch;
    for (const QJsonObject &request : Requests()) {
        if (request.value(QStringLiteral("method")).toString() == u"PATCH")
            patch = request;
    }
    EXPECT_EQ(patch.value(QStringLiteral("body")).toString(),
              QStringLiteral(
                  R"({"custom_properties": {"overwrite_modified":"2025-03-05 10:15:00"}})"));
    EXPECT_NEAR(worker->FileDateTimeGMT(QStringLiteral("t.ts")), gmt, 0.5 / 86400);
}

TEST_F(YandexDiskWorker, WithoutTheSetTimeModifiedCounts)
{
    WriteDiskFile(QStringLiteral("m.ts"), "m");
    const QDateTime when(QDate(2024, 7, 1), QTime(8, 30, 15), Qt::UTC);
    QFile file(FStore.Folder() + QStringLiteral("/m.ts"));
    // ReadWrite keeps the content, and setFileTime needs an open file. The time is set after the
    // data is written, since a later write would move it.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(when, QFileDevice::FileModificationTime);
    file.close();
    auto worker = FStore.MakeWorker();
    worker->Connect();
    const TDateTime expected = EncodeDate(2024, 7, 1) + EncodeTime(8, 30, 15);
    EXPECT_NEAR(worker->FileDateTimeGMT(QStringLiteral("m.ts")), expected, 0.5 / 86400);
    QStringList names;
    QList<TDateTime> times;
    worker->GetFilesDateTime(QStringLiteral("*.ts"), names, times);
    ASSERT_EQ(names, QStringList{QStringLiteral("m.ts")});
    // value(0) gives 0 for an empty list, so a missing time fails the check instead of stopping
    // the run.
    EXPECT_NEAR(times.value(0), expected, 0.5 / 86400);
}

TEST_F(YandexDiskWorker, NotFoundReadsAsAbsent)
{
    auto worker = FStore.MakeWorker();
    worker->Connect();
    EXPECT_FALSE(worker->FileExists(QStringLiteral("none.ts")));
    EXPECT_FALSE(worker->DirectoryExists(QStringLiteral("none")));
    // Deleting what is absent must pass quietly: an exception here would fail the test.
    worker->DeleteFile(QStringLiteral("none.ts"));
    worker->DeleteDirectory(QStringLiteral("none"));
    EXPECT_THROW(worker->ChangeDir(QStringLiteral("none"), false), EYandexDiskException);
    // The refused ChangeDir must not have created the folder either.
    EXPECT_FALSE(QFile::exists(FStore.Folder() + QStringLiteral("/none")));
}

TEST_F(YandexDiskWorker, AWrongTokenFails)
{
    FStore.Params().Token = QStringLiteral("wrong");
    auto worker = FStore.MakeWorker();
    // Connect() gets through even with the wrong token; the refusal shows at the first listing.
    worker->Connect();
    QStringList names;
    EXPECT_THROW(worker->GetFiles(QStringLiteral("*"), names), EWebError);
}

TEST_F(YandexDiskWorker, AnUntrustedCertificateIsRefused)
{
    TestCertificates other;
    ASSERT_TRUE(other.Ok());
    TWeb::SetTrustedCAFile(other.CAFile());
    auto worker = FStore.MakeWorker();
    worker->Connect();
    QStringList names;
    EXPECT_THROW(worker->GetFiles(QStringLiteral("*"), names), EWebError);
    // The connection fails before a request goes out, so the token isn't sent to an unverified
    // server.
    EXPECT_TRUE(Requests().isEmpty());
    // The trusted file is static in TWeb and outlives the test. The checks since it was changed
    // are EXPECTs, which don't return early, so this line is reached.
    TWeb::SetTrustedCAFile(FStore.StandIn().CAFile());
}

TEST(YandexDiskReplies, TimesReadByPosition)
{
    struct Case {
        const char *Text;
        bool Valid;
        TDateTime Expected;
    };
    // Digits count by place and separators don't: in "2025/03/05_10.15.07 and more" the hour is at
    // 11, the minute at 14 and the second at 17, and the rest is ignored.
    const Case cases[] = {
        {"2025-03-05 10:15:00", true, EncodeDate(2025, 3, 5) + EncodeTime(10, 15, 0)},
        {"2025-03-05T10:15:00+00:00", true, EncodeDate(2025, 3, 5) + EncodeTime(10, 15, 0)},
        {"2025/03/05_10.15.07 and more", true, EncodeDate(2025, 3, 5) + EncodeTime(10, 15, 7)},
        {"2025-02-30 10:15:00", false, 0},
        {"2025-03-05 25:15:00", false, 0},
        {"2025-03-05 10:15", false, 0},
        {"", false, 0},
        {"year-03-05 10:15:00", false, 0},
    };
    for (const Case &c : cases) {
        // Starts at -1 to show that a failed read sets the time to 0 rather than leaving it alone.
        TDateTime time = -1;
        EXPECT_EQ(ReadYandexDiskTime(QString::fromLatin1(c.Text), time), c.Valid) << c.Text;
        EXPECT_NEAR(time, c.Expected, 1e-9) << c.Text;
    }
}

TEST(YandexDiskReplies, TimesBeforeTheDayNumbersStartReadBackTheSameDay)
{
    // Found by the fuzzers: such a day counts its time backwards, and the
    // sum of the day and the time read a day off.
    TDateTime time = 0;
    ASSERT_TRUE(ReadYandexDiskTime(QStringLiteral("1899-12-29 06:00:00"), time));
    // Day 0 is 1899-12-30, so the 29th is -1, and 06:00 adds a quarter away from zero: -1.25. The
    // plain sum, -0.75, would mean 18:00 on the 30th.
    EXPECT_NEAR(time, -1.25, 1e-9);
    EXPECT_EQ(FormatYandexDiskTime(time), QStringLiteral("1899-12-29 06:00:00"));
    for (const char *text : {"1899-12-30 23:59:59", "1800-01-01 12:00:00", "0001-01-01 00:00:01",
                             "2025-03-05 10:15:00"}) {
        ASSERT_TRUE(ReadYandexDiskTime(QString::fromLatin1(text), time)) << text;
        EXPECT_EQ(FormatYandexDiskTime(time), QString::fromLatin1(text)) << text;
    }
}

TEST(YandexDiskReplies, ResourcesItemsAndAddresses)
{
    TYandexDiskResource resource;
    // The set time "bad" can't be read, so the time falls back to "modified".
    ASSERT_TRUE(ReadYandexDiskResource(
        R"({"type":"file","size":12,"modified":"2025-01-01T00:00:00+00:00",)"
        R"("custom_properties":{"overwrite_modified":"bad"}})",
        resource));
    EXPECT_EQ(resource.Type, QStringLiteral("file"));
    EXPECT_EQ(resource.Size, 12);
    EXPECT_NEAR(resource.Time, EncodeDate(2025, 1, 1), 1e-9);
    EXPECT_FALSE(ReadYandexDiskResource("[1,2]", resource));
    EXPECT_FALSE(ReadYandexDiskResource("not json", resource));
    // A size given as text counts as 0, and the 12 read earlier must not linger.
    ASSERT_TRUE(ReadYandexDiskResource(R"({"size":"12"})", resource));
    EXPECT_EQ(resource.Size, 0);

    QList<TYandexDiskResource> items;
    ASSERT_TRUE(ReadYandexDiskItems(
        R"({"_embedded":{"items":[{"name":"a","type":"dir"},7,{"name":"b.ts","type":"file"}]}})",
        items));
    // The bare 7 is no object and is passed over, which puts "b.ts" at index 1.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].Name, QStringLiteral("b.ts"));

    QString href;
    EXPECT_TRUE(ReadYandexDiskHref(R"({"href":"https://x/y"})", href));
    EXPECT_EQ(href, QStringLiteral("https://x/y"));
    // A reply without an address still reads as valid, but must clear the address left from the
    // call before.
    EXPECT_TRUE(ReadYandexDiskHref(R"({"method":"PUT"})", href));
    EXPECT_TRUE(href.isEmpty());
}
