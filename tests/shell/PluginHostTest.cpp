// The plug-in host with real plug-ins: the C test plug-ins built beside this
// program are copied into a "Plugins" folder under the names a test needs.
#include "PluginTestDataBase.h"
#include "TestPaths.h"
#include "base/cuExceptions.h"
#include "controls/widgets/baPlatform.h"
#include "shell/plugins/unPluginTlmObjects.h"
#include "shell/plugins/unPlugins.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class PluginHost : public ::testing::Test
{
protected:
    PluginHost()
    {
        QDir(m_work.path()).mkpath(QStringLiteral("Plugins"));
        qputenv("TELLOMAR_TEST_PLUGIN_LOG", m_work.file(QStringLiteral("events.txt")).toUtf8());
        m_previous = SetApplicationExceptionHandler([this](const std::exception_ptr &AError) {
            try {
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
        if (Plugins().Loaded())
            Plugins().UnloadPlugins();
        SetApplicationExceptionHandler(m_previous);
        for (const char *name : {"TELLOMAR_TEST_PLUGIN_LOG", "TELLOMAR_TEST_PLUGIN_FAIL",
                                 "TELLOMAR_TEST_PLUGIN_LEAVE_OPEN"})
            qunsetenv(name);
    }

    QString PluginsPath() const { return m_work.file(QStringLiteral("Plugins")); }
    void Install(const char *ABuilt, const QString &AName)
    {
        ASSERT_TRUE(QFile::copy(BuiltFile(ABuilt), PluginsPath() + u'/' + AName))
            << AName.toStdString();
    }
    QStringList Events() const
    {
        QFile file(m_work.file(QStringLiteral("events.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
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
    EXPECT_EQ(Events().mid(1), QStringList({"tools.so execute 0", "tools.so name Tellomar"}));
    qputenv("TELLOMAR_TEST_PLUGIN_FAIL", "1");
    try {
        plugin->Commands(1)->Execute();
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
    EXPECT_EQ(Events().mid(2),
              QStringList({"b.so release", "b.so done", "a.so release", "a.so done"}));
}

TEST_F(PluginHost, LibrariesWithoutInitStayWithoutCommandsBrokenOnesAreDropped)
{
    Install(TELLOMAR_NOINIT_PLUGIN, QStringLiteral("a-noinit.so"));
    {
        QFile broken(PluginsPath() + QStringLiteral("/b-broken.so"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
    }
    Install(TELLOMAR_TEST_PLUGIN, QStringLiteral("c.so"));
    Plugins().LoadPlugins(PluginsPath());
    EXPECT_EQ(LoadedNames(), QStringList({"a-noinit.so", "c.so"}));
    EXPECT_EQ(Plugins().Plugins(0)->CommandCount(), 0);
    EXPECT_EQ(Plugins().Plugins(1)->CommandCount(), 3);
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
    TPluginCommand *command = Plugins().Plugins(0)->Commands(2);
    command->Execute();
    ASSERT_EQ(data.Rooms()->RecordCount(), 1);
    data.Rooms()->First();
    EXPECT_EQ(data.Rooms()->NameField()->Value(), "Из плагина");
    EXPECT_EQ(Events().last(), "rooms.so appended " + data.Rooms()->Cur());

    // A transaction the command leaves open is ended after it.
    qputenv("TELLOMAR_TEST_PLUGIN_LEAVE_OPEN", "1");
    command->Execute();
    EXPECT_EQ(PluginTransactionLevel(), 0);
    EXPECT_EQ(data.db->Transaction(), nullptr);
    EXPECT_EQ(data.Rooms()->RecordCount(), 2);
}
