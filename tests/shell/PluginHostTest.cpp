// The plug-in host with real plug-ins: the C test plug-ins built beside this
// program are copied into a "Plugins" folder under the names a test needs.
#include "../base/TestLog.h"
#include "PluginTestDataBase.h"
#include "TestPaths.h"
#include "base/process/cuExceptions.h"
#include "controls/widgets/baPlatform.h"
#include "shell/plugins/unPluginTlmObjects.h"
#include "shell/plugins/unPlugins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loads real shared libraries from a work folder and compares what the host reports with what the
// plug-ins themselves wrote down. Environment variables steer the test plug-in: one names the file
// its events go to, others make it fail, leave a transaction open or give odd values. A test
// copies libraries in, loads the folder and then reads the host's list, the event file and the
// errors caught by the replaced exception handler. The host, the handler and the environment
// outlive a single test, so the destructor puts all three back. A test that loads more than once
// unloads in between.
class PluginHost : public ::testing::Test
{
protected:
    PluginHost()
    {
        QDir(m_work.path()).mkpath(QStringLiteral("Plugins"));
        // Set before any plug-in is loaded, since even its first event goes to this file, the one
        // Events reads.
        qputenv("TELLOMAR_TEST_PLUGIN_LOG", m_work.file(QStringLiteral("events.txt")).toUtf8());
        m_previous = SetApplicationExceptionHandler([this](const std::exception_ptr &AError) {
            try {
                // Rethrowing is the way to get a typed error out of an exception_ptr. An error of
                // a foreign type is kept as "?", so it still spoils the checks for an empty list.
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                m_shown << E.Message();
            } catch (...) {
                m_shown << QStringLiteral("?");
            }
        });
    }
    ~PluginHost() override
    {
        // Unloading comes first because it runs plug-in code, which still needs the event file's
        // path, and any error should still reach this handler. The handler refers to this object,
        // so the previous one must be back before the object goes.
        if (Plugins().Loaded())
            Plugins().UnloadPlugins();
        SetApplicationExceptionHandler(m_previous);
        // The variables belong to the whole process and would otherwise change how plug-ins behave
        // in the next test.
        for (const char *name :
             {"TELLOMAR_TEST_PLUGIN_LOG", "TELLOMAR_TEST_PLUGIN_FAIL",
              "TELLOMAR_TEST_PLUGIN_LEAVE_OPEN", "TELLOMAR_TEST_PLUGIN_NOTE_LOAD",
              "TELLOMAR_TEST_PLUGIN_COUNT", "TELLOMAR_TEST_PLUGIN_GARBAGE"})
            qunsetenv(name);
    }

    QString PluginsPath() const { return m_work.file(QStringLiteral("Plugins")); }
    // QFile::copy does not overwrite, so a name can be installed again only after its file has
    // been removed.
    void Install(const char *ABuilt, const QString &AName)
    {
        ASSERT_TRUE(QFile::copy(BuiltFile(ABuilt), PluginsPath() + u'/' + AName))
            << AName.toStdString();
    }
    // A file that cannot be opened gives an empty list, the same as no events. Tests rely on this
    // to show that no plug-in code ran. Empty parts are skipped, so a closing line break adds no
    // entry.
    QStringList Events() const
    {
        QFile file(m_work.file(QStringLiteral("events.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Keeps the host's own order, so comparing the list checks the load order as well.
    QStringList LoadedNames() const
    {
        QStringList names;
        for (int i = 0; i < Plugins().PluginCount(); ++i)
            names << Plugins().Plugins(i)->ShortFileName();
        return names;
    }

    TestFolder m_work;
    QStringList m_shown;
    TApplicationExceptionHandler m_previous;
};

} // namespace

TEST_F(PluginHost, LoadsInTheOrderOfTheNamesWhateverTheirCase)
{
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("b.so"));
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("A.SO"));
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("c.so"));
    // This is the same working library, so only its name can keep it out. The others are installed
    // as b, A, c, so the expected order is not the order of copying.
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("readme.txt"));
    Plugins().LoadPlugins(PluginsPath());
    EXPECT_TRUE(Plugins().Loaded());
    EXPECT_EQ(LoadedNames(), QStringList({"A.SO", "b.so", "c.so"}));
    EXPECT_EQ(Events(), QStringList({"A.SO init", "b.so init", "c.so init"}));
    EXPECT_TRUE(m_shown.isEmpty()) << m_shown.join(u'\n').toStdString();
}

TEST_F(PluginHost, AMissingFolderLoadsNothing)
{
    Plugins().LoadPlugins(m_work.file(QStringLiteral("Absent")));
    // The host counts as loaded even with no plug-ins, so an unload is still due afterwards.
    EXPECT_TRUE(Plugins().Loaded());
    EXPECT_EQ(Plugins().PluginCount(), 0);
    EXPECT_TRUE(m_shown.isEmpty());
}

TEST_F(PluginHost, CommandsOfBothKinds)
{
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("tools.so"));
    Plugins().LoadPlugins(PluginsPath());
    ASSERT_EQ(Plugins().PluginCount(), 1);
    TPlugin *plugin = Plugins().Plugins(0);
    // One index runs over both kinds: 0 and 1 are plain commands, 2 is the database command.
    ASSERT_EQ(plugin->CommandCount(), 3);
    QStringList captions;
    QList<bool> database;
    for (int i = 0; i < plugin->CommandCount(); ++i) {
        captions << plugin->Commands(i)->Caption();
        database << plugin->Commands(i)->IsDataBaseCommand();
    }
    EXPECT_EQ(captions, QStringList({"Первая команда", "Вторая команда", "Добавить номер"}));
    EXPECT_EQ(database, QList<bool>({false, false, true}));

    plugin->Commands(0)->Execute();
    plugin->Commands(1)->Execute();
    // The first event is "tools.so init" from loading, so mid(1) leaves just the two lines of the
    // commands.
    EXPECT_EQ(Events().mid(1), QStringList({"tools.so execute 0", "tools.so name Tellomar"}));
    // The plug-in is already loaded, and the same command that has just worked must now fail. The
    // failure comes to the caller as an exception from Execute.
    qputenv("TELLOMAR_TEST_PLUGIN_FAIL", "1");
    try {
        plugin->Commands(1)->Execute();
        // Reached only if Execute returns normally, which must not pass unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), "Команда плагина не выполнена");
    }
}

TEST_F(PluginHost, DoneRunsAfterTheObjectIsReleasedLastLoadedFirst)
{
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("a.so"));
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("b.so"));
    Plugins().LoadPlugins(PluginsPath());
    Plugins().UnloadPlugins();
    EXPECT_FALSE(Plugins().Loaded());
    EXPECT_EQ(Plugins().PluginCount(), 0);
    // Skips the two init lines. Each plug-in is released and done before the next one starts, with
    // b before a.
    EXPECT_EQ(Events().mid(2),
              QStringList({"b.so release", "b.so done", "a.so release", "a.so done"}));
}

TEST_F(PluginHost, LibrariesWithoutInitStayWithoutCommandsBrokenOnesAreDropped)
{
    Install(TELLOMAR_NOINIT_PLUGIN, QStringLiteral("a-noinit.so"));
    {
        // The inner block closes the file before loading, so its text is on disk when the host
        // looks at it.
        QFile broken(PluginsPath() + QStringLiteral("/b-broken.so"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
    }
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("c.so"));
    Plugins().LoadPlugins(PluginsPath());
    // The names fix the order: a-noinit stays in the list with no commands, b-broken drops out,
    // and c therefore has index 1.
    EXPECT_EQ(LoadedNames(), QStringList({"a-noinit.so", "c.so"}));
    EXPECT_EQ(Plugins().Plugins(0)->CommandCount(), 0);
    EXPECT_EQ(Plugins().Plugins(1)->CommandCount(), 3);
    // The lines below index this list, so a wrong size has to stop the test here. The messages
    // come in load order, a-noinit first.
    ASSERT_EQ(m_shown.size(), 2);
    EXPECT_EQ(m_shown[0], "В плагине не обнаружена функция Init");
    EXPECT_TRUE(m_shown[1].startsWith("Не удалось загрузить плагин \"b-broken.so\""))
        << m_shown[1].toStdString();
}

TEST_F(PluginHost, ADataBaseCommandWritesThroughTheInterface)
{
    PluginTestDataBase data;
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("rooms.so"));
    Plugins().LoadPlugins(PluginsPath());
    // Index 2 is the database command, after the two plain ones.
    TPluginCommand *command = Plugins().Plugins(0)->Commands(2);
    command->Execute();
    ASSERT_EQ(data.Rooms()->RecordCount(), 1);
    // Moves to the only record, so that the name and the ID read below are those of the row the
    // plug-in added.
    data.Rooms()->First();
    EXPECT_EQ(data.Rooms()->NameField()->Value(), "Из плагина");
    EXPECT_EQ(Events().last(), "rooms.so appended " + data.Rooms()->Cur());

    // A transaction the command leaves open is ended after it.
    qputenv("TELLOMAR_TEST_PLUGIN_LEAVE_OPEN", "1");
    command->Execute();
    EXPECT_EQ(PluginTransactionLevel(), 0);
    EXPECT_EQ(data.db->Transaction(), nullptr);
    // One row from each run: the row written in the transaction left open is kept, not rolled
    // back.
    EXPECT_EQ(data.Rooms()->RecordCount(), 2);
}

namespace {

// Calls the system directly because Qt's file permissions have no sticky bit, which mode 01777
// needs. Returns true on success.
bool PluginHostChmod(const QString &AFileName, mode_t AMode)
{
    return ::chmod(QFile::encodeName(AFileName).constData(), AMode) == 0;
}

} // namespace

// Code that another user could have put or changed never runs: a plug-in of
// another user, a plug-in others can write, every plug-in of a folder others
// can write or reached through a link into a sticky folder open to all. Each
// refusal is logged with its reason, and the program's own plug-ins load.
TEST_F(PluginHost, ForeignCodeIsNeverLoaded)
{
    // Makes the plug-in write a "loaded" line before its init line. An empty event list then shows
    // that not even the code that runs on loading was reached.
    qputenv("TELLOMAR_TEST_PLUGIN_NOTE_LOAD", "1");
    TestLog log;
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("own.so"));
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("writable.so"));
    ASSERT_TRUE(PluginHostChmod(PluginsPath() + QStringLiteral("/writable.so"), 0666));
    // The target is a plug-in that loads under its own name, so being a link is the only reason to
    // refuse this one.
    ASSERT_TRUE(QFile::link(PluginsPath() + QStringLiteral("/own.so"),
                            PluginsPath() + QStringLiteral("/linked.so")));
    // Another user's file: only root can make one.
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("foreign.so"));
    const bool foreign =
        ::chown(QFile::encodeName(PluginsPath() + QStringLiteral("/foreign.so")).constData(),
                65534, 65534) == 0;
    // When the owner could not be changed, the copy is an ordinary plug-in of this user. It would
    // load and upset the list expected below, so it is taken away.
    if (!foreign)
        QFile::remove(PluginsPath() + QStringLiteral("/foreign.so"));
    Plugins().LoadPlugins(PluginsPath());
    EXPECT_EQ(LoadedNames(), QStringList({"own.so"}));
    EXPECT_EQ(Events(), QStringList({"own.so loaded", "own.so init"}));
    EXPECT_TRUE(log.Text().contains("Plugin.Refused writable.so: others can write to the file"))
        << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("Plugin.Refused linked.so: the file is a symbolic link"));
    if (foreign) {
        EXPECT_TRUE(log.Text().contains("Plugin.Refused foreign.so: the file belongs to user 65534"));
    }
    // Refusals go to the log only; the user is shown no error.
    EXPECT_TRUE(m_shown.isEmpty()) << m_shown.join(u'\n').toStdString();
    // Unloading writes release and done events, so it must come before the event file is removed.
    // After that, an empty list speaks for the next load alone.
    Plugins().UnloadPlugins();
    QFile::remove(m_work.file(QStringLiteral("events.txt")));

    // The folder open to everyone's writing: nothing in it runs.
    ASSERT_TRUE(PluginHostChmod(PluginsPath(), 0777));
    Plugins().LoadPlugins(PluginsPath());
    EXPECT_EQ(Plugins().PluginCount(), 0);
    EXPECT_TRUE(Events().isEmpty()) << Events().join(u'\n').toStdString();
    EXPECT_TRUE(log.Text().contains("others can write to the folder (mode 0777)"));
    Plugins().UnloadPlugins();

    // "Plugins" a link into a sticky folder that everyone can write.
    const QString open = m_work.file(QStringLiteral("open"));
    // The real folder has to go first, because the link takes over its name.
    ASSERT_TRUE(QDir(PluginsPath()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(PluginHostChmod(open, 01777));
    ASSERT_TRUE(QFile::copy(BuiltFile(TELLOMAR_TEST_PLUGIN), open + QStringLiteral("/a.so")));
    ASSERT_TRUE(QFile::link(open, PluginsPath()));
    Plugins().LoadPlugins(PluginsPath());
    EXPECT_EQ(Plugins().PluginCount(), 0);
    EXPECT_TRUE(Events().isEmpty()) << Events().join(u'\n').toStdString();
    EXPECT_TRUE(log.Text().contains("the folder is a symbolic link"));
    // Above the folder as well: a folder others can write (not sticky)
    // lets them put another "Plugins" in its place.
    ASSERT_TRUE(QFile::remove(PluginsPath()));
    ASSERT_TRUE(PluginHostChmod(open, 0777));
    ASSERT_TRUE(QDir().mkpath(open + QStringLiteral("/Plugins")));
    ASSERT_TRUE(QFile::rename(open + QStringLiteral("/a.so"),
                              open + QStringLiteral("/Plugins/a.so")));
    Plugins().UnloadPlugins();
    Plugins().LoadPlugins(open + QStringLiteral("/Plugins"));
    EXPECT_EQ(Plugins().PluginCount(), 0);
    EXPECT_TRUE(Events().isEmpty()) << Events().join(u'\n').toStdString();
    // The log names the folder with its links resolved, so the expected path is made canonical
    // too. The log keeps growing through this test, and this wording differs from the earlier
    // folder refusals, so an older line cannot match.
    EXPECT_TRUE(log.Text().contains(QFileInfo(open).canonicalFilePath() +
                                    " can be written by others (mode 0777)"))
        << log.Text().toStdString();
}

// A plug-in cut short is never handed to the loader (which would end the
// program with SIGBUS): its load fails with the reason, the others load.
TEST_F(PluginHost, TruncatedLibraryIsRefusedBeforeLoading)
{
    qputenv("TELLOMAR_TEST_PLUGIN_NOTE_LOAD", "1");
    QFile built(BuiltFile(TELLOMAR_TEST_PLUGIN));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QByteArray whole = built.readAll();
    // Makes sure that even the largest fixed cut, 4096 bytes, is shorter than the whole library.
    ASSERT_GT(whole.size(), 4096);
    // The name sorts after every "cut-" file, so this one loads only once all the failures are
    // over.
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("z-whole.so"));
    const qsizetype cuts[] = {16, 64, 200, 4096, whole.size() / 2, whole.size() - 1};
    for (qsizetype cut : cuts) {
        // Eight digits with leading zeros make name order equal size order: 00000064 comes before
        // 00000200, while plain "200" would sort before "64". The file closes at the end of each
        // pass, before loading begins.
        QFile part(PluginsPath() + QStringLiteral("/cut-%1.so").arg(cut, 8, 10, QLatin1Char('0')));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(whole.left(cut));
    }
    Plugins().LoadPlugins(PluginsPath());
    EXPECT_EQ(LoadedNames(), QStringList({"z-whole.so"}));
    EXPECT_EQ(Events(), QStringList({"z-whole.so loaded", "z-whole.so init"}));
    // One message for each cut, and no message for the whole library.
    ASSERT_EQ(m_shown.size(), qsizetype(std::size(cuts)));
    for (const QString &shown : std::as_const(m_shown))
        EXPECT_TRUE(shown.startsWith("Не удалось загрузить плагин \"cut-")) << shown.toStdString();
    // By name order the last message belongs to the longest cut, which lacks just one byte. It is
    // the only one whose reason is checked; the others are checked for their opening words.
    EXPECT_TRUE(m_shown.last().contains("the file is cut short")) << m_shown.last().toStdString();
}

// A command count no plug-in has (2,147,483,647) is refused with a log line;
// the plug-in keeps its other list.
TEST_F(PluginHost, HugeCommandCountIsRefused)
{
    TestLog log;
    // The largest int, a negative number and the first value over the limit; 1000, tried at the
    // end, is still accepted.
    for (const char *count : {"2147483647", "-1", "1001"}) {
        SCOPED_TRACE(count);
        qputenv("TELLOMAR_TEST_PLUGIN_COUNT", count);
        Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("many.so"));
        Plugins().LoadPlugins(PluginsPath());
        ASSERT_EQ(Plugins().PluginCount(), 1);
        // The plain list is refused as a whole and not shortened, so the single database command
        // moves up to index 0.
        ASSERT_EQ(Plugins().Plugins(0)->CommandCount(), 1);
        EXPECT_TRUE(Plugins().Plugins(0)->Commands(0)->IsDataBaseCommand());
        // The log is shared by all passes, so the count in the text ties the line to this pass.
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Plugin.CommandCountRefused many.so ") +
                                        count))
            << log.Text().toStdString();
        Plugins().UnloadPlugins();
        // Install cannot overwrite, so the file must be gone before the next pass. It is unloaded
        // first.
        QFile::remove(PluginsPath() + QStringLiteral("/many.so"));
    }
    qputenv("TELLOMAR_TEST_PLUGIN_COUNT", "1000");
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("many.so"));
    Plugins().LoadPlugins(PluginsPath());
    // The 1000 plain commands plus the one database command: the limit applies to the plug-in's
    // own number, not to this sum.
    EXPECT_EQ(Plugins().Plugins(0)->CommandCount(), 1001);
}

// Handles the program never gave, of another kind, or given back already
// are refused as "Invalid object"; nothing is read through them.
TEST_F(PluginHost, GarbageHandlesAreRefused)
{
    qputenv("TELLOMAR_TEST_PLUGIN_GARBAGE", "1");
    PluginTestDataBase data;
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("junk.so"));
    Plugins().LoadPlugins(PluginsPath());
    ASSERT_EQ(Plugins().PluginCount(), 1);
    Plugins().Plugins(0)->Commands(0)->Execute();
    const QStringList events = Events();
    ASSERT_EQ(events.size(), 6) << events.join(u'\n').toStdString();
    // Of the six events, the first is from loading and the second is skipped as well; the four
    // left must each report the same refusal.
    for (const QString &event : events.mid(2))
        EXPECT_EQ(event, "junk.so garbage 1 Invalid object");
    // The program runs on: a real call still answers.
    Plugins().Plugins(0)->Commands(1)->Execute();
    // Only the last line is compared, since the refusals stand before it in the same file.
    EXPECT_EQ(Events().last(), "junk.so name Tellomar");
}
