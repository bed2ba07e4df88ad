// The list of a table's data files in the data folder, their periods and
// names, and the load options that choose among them.
#include "engine/storage/unTlmDataFiles.h"
#include "engine/storage/unTlmTransaction.h"

#include "../common/TestFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

// Creates an empty file, or truncates one already there. A failed ASSERT_TRUE returns from this
// helper only, so the calling test carries on after the failure is recorded.
void Touch(const TestFolder &folder, const QString &name)
{
    QFile file(folder.file(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Twelve names go in and three come out. A name counts when the table name is followed by nothing
// or by a real eight-digit date, then a lower-case .dax. So month 13 in 20241399 is refused, the
// seven digits of 2024010 are not taken as a date, and OrdersItems stays a table of its own.
TEST(DataFilesTest, ListsTheTablesFilesInPeriodOrder)
{
    TestFolder folder;
    for (const char *name :
         {"Orders.dax", "Orders20240101.dax", "Orders20230101.dax", "OrdersItems20240101.dax",
          "OrdersItems.dax", "Orders20241399.dax", "Orders2024010.dax", "Orders20240101.dax.new",
          "Orders20250101.DAX", "orders20260101.dax", "Orders20270101.ts", "Clients.dax"})
        Touch(folder, QString::fromLatin1(name));
    TTlmDataFiles files(nullptr, QStringLiteral("Orders"), folder.path() + u'/');
    ASSERT_EQ(files.Count(), 3);

    // A zero date is an open end. Each file's period ends the day before the next file starts: 1
    // January 2023 gives the undated file a finish of 31 December 2022, and the last file has no
    // finish.
    struct Expected {
        const char *Name;
        TDateTime Start, Finish;
    } expected[] = {
        {"Orders.dax", 0, EncodeDate(2022, 12, 31)},
        {"Orders20230101.dax", EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31)},
        {"Orders20240101.dax", EncodeDate(2024, 1, 1), 0},
    };
    for (int i = 0; i < 3; ++i) {
        TTlmDataFile *file = files.Files(i);
        EXPECT_EQ(file->ServerFileName(), QString::fromLatin1(expected[i].Name));
        EXPECT_EQ(file->LocalFileName(),
                  folder.path() + u'/' + QString::fromLatin1(expected[i].Name));
        EXPECT_EQ(file->Period().Start, expected[i].Start) << i;
        EXPECT_EQ(file->Period().Finish, expected[i].Finish) << i;
    }
    EXPECT_EQ(files.FindByServerFileName(QStringLiteral("Orders20230101.dax")), files.Files(1));
    // The lookup is case-sensitive, as the listing is.
    EXPECT_EQ(files.FindByServerFileName(QStringLiteral("orders20230101.dax")), nullptr);

    // Entries added later are sorted in (once, at the end of an update).
    files.BeginUpdate();
    files.Add(EncodeDate(2023, 7, 1));
    // Until EndUpdate the new entry sits at the end, index 3, although its date belongs before
    // 2024.
    EXPECT_EQ(files.Files(3)->From(), EncodeDate(2023, 7, 1));
    files.EndUpdate();
    EXPECT_EQ(files.Files(2)->From(), EncodeDate(2023, 7, 1));
    // Sorting also recomputes the neighbours: the 2023 file ended on 31 December and now ends the
    // day before 1 July.
    EXPECT_EQ(files.Files(1)->Period().Finish, EncodeDate(2023, 6, 30));
}

// A listing of the data folder takes what QDir lists as files: hidden ones
// and links too (to a device as well, for the reader to refuse), never
// folders, pipes, links to folders or dangling links.
TEST(DataFilesTest, FolderListingTakesWhatQDirListsAsFiles)
{
    TestFolder folder;
    Touch(folder, QStringLiteral("a.ts"));
    Touch(folder, QStringLiteral(".b.ts"));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("a.ts")), folder.file(QStringLiteral("c.ts"))));
    // The target is never created, so this link dangles.
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("gone")), folder.file(QStringLiteral("d.ts"))));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("e.ts")));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("e.ts")), folder.file(QStringLiteral("f.ts"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), folder.file(QStringLiteral("g.ts"))));
    // A pipe must stay out of the list, since opening one to read can block until something writes
    // to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file(QStringLiteral("h.ts"))).constData(), 0600), 0);
    const QStringList files{".b.ts", "a.ts", "c.ts", "g.ts"};
    // Sorted here because the order of this listing is not part of what is tested;
    // TransactionFileNames below is compared unsorted and so must return its names in order.
    QStringList listed = DataFolderFileNames(folder.path());
    listed.sort();
    EXPECT_EQ(listed, files);
    EXPECT_EQ(listed, QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name));
    EXPECT_EQ(TransactionFileNames(folder.path() + u'/'), files);
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(DataFolderFileNames(folder.file(QStringLiteral("none"))).isEmpty());
}

TEST(DataFilesTest, FileNamesAndTheirParts)
{
    TTlmDataFiles files(nullptr, QStringLiteral("Log"), QStringLiteral("/data/"));
    EXPECT_EQ(files.GenerateFileName(0), QStringLiteral("/data/Log.dax"));
    // The time of day is dropped: 0.75 is 18:00, and the name carries the date alone.
    EXPECT_EQ(files.GenerateFileName(EncodeDate(2023, 11, 4) + 0.75),
              QStringLiteral("/data/Log20231104.dax"));

    // The last eight characters decide. All digits must form a real date, or the name is refused:
    // W420240229 splits into W4 and 29 February 2024, while 2023 has no such day. With another
    // character among them, as in 2024010x, the whole name is the table's.
    struct Case {
        const char *Name;
        bool Result;
        const char *Table;
        TDateTime From;
    } cases[] = {
        {"Orders20240101.dax", true, "Orders", EncodeDate(2024, 1, 1)},
        {"Orders.dax", true, "Orders", 0},
        {"Log.dax", true, "Log", 0},
        {"20240101.dax", true, "20240101", 0}, // shorter than 9: all table name
        {"Orders20241399.dax", false, "", 0},
        {"Orders2024010x.dax", true, "Orders2024010x", 0},
        {"W420240229.dax", true, "W4", EncodeDate(2024, 2, 29)},
        {"W420230229.dax", false, "", 0},
    };
    for (const Case &c : cases) {
        // Preset to values no case expects, so a refused name passes only if both outputs are
        // cleared.
        QString table = QStringLiteral("?");
        TDateTime from = -1;
        EXPECT_EQ(TTlmDataFiles::GetInfoByServerFileName(QString::fromLatin1(c.Name), table, from),
                  c.Result)
            << c.Name;
        EXPECT_EQ(table, QString::fromLatin1(c.Table)) << c.Name;
        EXPECT_EQ(from, c.From) << c.Name;
    }
}

TEST(DataFilesTest, WithoutFolderOrWithoutLookingNothingIsBuilt)
{
    TestFolder folder;
    Touch(folder, QStringLiteral("Orders.dax"));
    TTlmDataFiles files(nullptr, QStringLiteral("Orders"), folder.path() + u'/');
    EXPECT_FALSE(files.IsAnyLoaded());
    // The folder is read only now: the file made after IsAnyLoaded counts.
    Touch(folder, QStringLiteral("Orders20200101.dax"));
    // Two files show that IsAnyLoaded answered without listing the folder; a list read then would
    // hold one.
    EXPECT_EQ(files.Count(), 2);
    files.Files(1)->MarkLoaded();
    EXPECT_TRUE(files.IsAnyLoaded());

    TTlmDataFiles independent(nullptr, QStringLiteral("Orders"), QString());
    EXPECT_EQ(independent.Count(), 0);
}

TEST(DataFilesTest, LoadOptionsReportRealChangesOnce)
{
    TTlmTableLoadOptions options(nullptr);
    int reports = 0;
    options.SetOnChanged([&] { ++reports; });
    // These three calls set the values the options start with, so none of them counts as a change.
    options.SetPeriod({0, 0});
    options.SetArchives(false);
    options.SetSkipLoad(false);
    EXPECT_EQ(reports, 0);
    options.SetArchives(true);
    EXPECT_EQ(reports, 1);
    options.BeginUpdate();
    options.SetPeriod({EncodeDate(2024, 1, 1), 0});
    options.SetSkipLoad(true);
    options.BeginUpdate();
    // Updates nest: closing the inner one reports nothing, and the outer one then reports both
    // changes as one.
    options.EndUpdate();
    EXPECT_EQ(reports, 1);
    options.EndUpdate();
    EXPECT_EQ(reports, 2);
    // An update in which nothing changed ends without a report.
    options.BeginUpdate();
    options.EndUpdate();
    EXPECT_EQ(reports, 2);
}

TEST(DataFilesTest, WantedFilesMeetThePeriod)
{
    TTlmDataFiles files(nullptr, QStringLiteral("Orders"), QString());
    files.Add(0);
    files.Add(EncodeDate(2023, 1, 1));
    files.Add(EncodeDate(2024, 1, 1));
    TTlmTableLoadOptions options(nullptr);

    // Periods include both end days. A load from 31 December 2023 still needs the 2023 file for
    // that one day, while a load from 1 January 2024 does not. Skipping the load overrides the
    // period.
    struct Case {
        TDatePeriod Period;
        bool Skip;
        bool Wanted[3];
    } cases[] = {
        {{0, 0}, false, {true, true, true}},
        {{0, 0}, true, {false, false, false}},
        {{EncodeDate(2023, 12, 31), 0}, false, {false, true, true}},
        {{EncodeDate(2024, 1, 1), 0}, false, {false, false, true}},
        {{0, EncodeDate(2022, 12, 31)}, false, {true, false, false}},
        {{EncodeDate(2023, 3, 1), EncodeDate(2023, 4, 1)}, false, {false, true, false}},
    };
    // Every case sets both options, so nothing carries over from the case before.
    for (const Case &c : cases) {
        options.SetPeriod(c.Period);
        options.SetSkipLoad(c.Skip);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(options.FileWanted(files.Files(i)), c.Wanted[i]) << i;
    }
}

} // namespace
