// The sender thread: pauses between recipients, the name tokens, the content
// identifiers, the journal and its bound, stopping, and the temporary copies.
#include "MessagingFixture.h"
#include "base/process/cuLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace
{

// Runs the sender thread by itself, without a processor or tables. Recipients, text and files are
// set before start, and a MessagingScript records what was sent. The thread gets plain pointers to
// the script and the journal, so both are declared before it and outlive it. Results are read
// after wait, when the thread no longer writes them. Temporary files are removed when the thread
// object is destroyed, whether or not it ran.
TRecipient MessagingRecipient(const QString &AName, const QString &AContact)
{
    TRecipient r;
    r.Name = AName;
    r.Contact = AContact;
    return r;
}

TEST(MessagingSenderThread, PausesOnlyBetweenRecipients)
{
    for (int count : {1, 3}) {
        MessagingScript script;
        TTestSenderThread thread(nullptr, &script);
        for (int i = 0; i < count; ++i)
            thread.AddRecipient(MessagingRecipient(QStringLiteral("Гость"), QString::number(i)));
        thread.start();
        thread.wait();
        // One recipient gives 0 pauses and three give 2: there is none after the last, where it
        // would just delay the end.
        EXPECT_EQ(script.Pauses, count - 1) << count;
        EXPECT_EQ(thread.SentCount(), count);
        EXPECT_EQ(script.Contacts.size(), count);
    }
}

TEST(MessagingSenderThread, NameTokensAreReplacedExactly)
{
    MessagingScript script;
    TTestSenderThread thread(nullptr, &script);
    // Both tokens stand for the recipient's name. The lower-case one checks that matching is
    // case-sensitive.
    thread.SetBody(QStringLiteral("{DESTNAME}, {destname}! {CLIENTNAME} и {DESTNAME}"));
    thread.AddRecipient(MessagingRecipient(QStringLiteral("Анна"), QStringLiteral("1")));
    thread.AddRecipient(MessagingRecipient(QString(), QStringLiteral("2")));
    thread.start();
    thread.wait();
    ASSERT_EQ(script.Bodies.size(), 2);
    EXPECT_EQ(script.Bodies[0], QStringLiteral("Анна, {destname}! Анна и Анна"));
    // An empty name removes the token and nothing else, so two spaces remain where it stood
    // between them.
    EXPECT_EQ(script.Bodies[1], QStringLiteral(", {destname}!  и "));
    EXPECT_EQ(thread.Recipients()[0].SendStatus, mssSuccess);
}

TEST(MessagingSenderThread, ContentIDs)
{
    // The folder is dropped. Latin letters and digits stay, and other characters become four hex
    // digits of their code: "ф" is 0444, the space 0020 and the dot 002E.
    EXPECT_EQ(TMessagingSenderThread::MakeContentID(QStringLiteral("/tmp/x/фото 1.jpg")),
              QStringLiteral("0444043E0442043E00201002Ejpg"));
    // The hyphen and the underscore are coded as well, as 002D and 005F.
    EXPECT_EQ(TMessagingSenderThread::MakeContentID(QStringLiteral("a-b_C9.png")),
              QStringLiteral("a002Db005FC9002Epng"));
}

TEST(MessagingSenderThread, JournalLinesAndTheirBound)
{
    MessagingNow() = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0);
    // Makes the fixed time the clock for this scope, so the time stamp below can be compared as
    // text.
    const ClockScope clock(&MessagingClock);
    TMessagingJournal journal;
    MessagingScript script;
    TTestSenderThread thread(&journal, &script);
    // The thread is not started: AddLogLine writes to the journal at once, with the time put
    // before the text.
    thread.AddLogLine(QStringLiteral("Отправлено"));
    ASSERT_EQ(journal.Count(), 1);
    EXPECT_EQ(journal.Lines().first(), QStringLiteral("2024.03.05 07:08:09  -  Отправлено"));
    // With the line above this adds up to MaxLines + 6, six more than fit. Add stores its text
    // without a time stamp, so the last line is the bare number.
    for (int i = 0; i < TMessagingJournal::MaxLines + 5; ++i)
        journal.Add(QString::number(i));
    EXPECT_EQ(journal.Count(), TMessagingJournal::MaxLines);
    EXPECT_EQ(journal.Lines().last(), QString::number(TMessagingJournal::MaxLines + 4));
}

TEST(MessagingSenderThread, AStopDuringThePauseEndsBeforeTheNextRecipient)
{
    MessagingScript script;
    TTestSenderThread thread(nullptr, &script);
    // Written by the sender thread and read by the test, so it has to be atomic.
    std::atomic<bool> paused{false};
    // Replaces the timed pause with one that lasts until the stop is requested, so the outcome
    // does not depend on timing.
    thread.SetPauseProc([&](int) {
        paused = true;
        while (!thread.isInterruptionRequested())
            QThread::msleep(1);
    });
    for (int i = 0; i < 3; ++i)
        thread.AddRecipient(MessagingRecipient(QStringLiteral("Гость"), QString::number(i)));
    thread.start();
    // Once the pause has begun, the first recipient is done and the second not started. An earlier
    // stop could end the thread before the first send.
    while (!paused)
        QThread::msleep(1);
    thread.requestInterruption();
    thread.wait();
    EXPECT_EQ(thread.SentCount(), 1);
    EXPECT_EQ(thread.Recipients()[1].SendStatus, mssNotDone);
}

TEST(MessagingSenderThread, TemporaryCopiesGoEvenWhenOneDeletionFails)
{
    QTemporaryDir folder;
    const QString a = folder.filePath(QStringLiteral("a.txt"));
    const QString blocker = folder.filePath(QStringLiteral("b.txt"));
    const QString c = folder.filePath(QStringLiteral("c.txt"));
    for (const QString &file : {a, c}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A folder that is not empty cannot be deleted as a file.
    ASSERT_TRUE(QDir().mkpath(blocker + QStringLiteral("/inside")));
    {
        MessagingScript script;
        TTestSenderThread thread(nullptr, &script);
        // The file that cannot be deleted stands in the middle, so the removal of c shows that the
        // loop goes on after a failure.
        thread.Files() << a << blocker << c;
        thread.SetDeleteFilesOnFinish(true);
    }
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_TRUE(QFileInfo::exists(blocker));
    // Without the flag the files stay.
    {
        QFile f(a);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        MessagingScript script;
        TTestSenderThread thread(nullptr, &script);
        // The flag is off unless set, so a thread given files that are not temporary leaves them
        // in place.
        thread.Files() << a;
    }
    EXPECT_TRUE(QFile::exists(a));
}

} // namespace
