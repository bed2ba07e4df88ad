/*
 * Checks what a TGlobal takes in when it is made and what it leaves behind when it is destroyed:
 * folders and flags from the command line, the settings file, the machine identifier, the log file
 * name and the active account. Each test points WorkPath at a temporary folder, and a second
 * TGlobal on that folder plays the part of a restart. Global(), the session and the clock are
 * shared by the whole process, so one TGlobal goes out of scope before the next is made. Settings
 * are written back as the object dies, which is why some checks come after its block.
 */
#include "TestFolder.h"
#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Leaves the run's session and clock as they were.
struct SessionScope {
    // The session and the clock outlive a TGlobal, so the flags, the identifier and the inaccuracy
    // are reset by hand. Tests declare this object first, so that it is destroyed last, after
    // their TGlobal.
    ~SessionScope()
    {
        ApplicationSession()->SetSilent(false);
        ApplicationSession()->SetCloseOnFinish(false);
        ApplicationSession()->SetMachineID({});
        TDateTimeObject::Instance().SetInaccuracy(0);
    }
};

} // namespace

TEST(Global, FoldersFromTheCommandLine)
{
    SessionScope scope;
    TestFolder folder;
    const QString work = folder.file("work"); // no trailing delimiter
    {
        TGlobal global(TCommandLine({"WorkPath=" + work, "Other=1", "silent", "CloseOnFinish"}));
        EXPECT_EQ(Global(), &global);
        EXPECT_EQ(global.WorkPath(), work + "/");
        // With no databases folder in the settings, the work folder serves for it.
        EXPECT_EQ(global.DataBasesPath(), work + "/");
        EXPECT_EQ(global.LogsPath(), work + "/Log/");
        EXPECT_TRUE(QFileInfo(work + "/Log").isDir());
        EXPECT_EQ(global.IniFile().FileName(), work + "/Tellomar.ini");
        // The folder is escaped because a path may hold characters with a meaning in a pattern.
        // The name itself is eight digits, an underscore and six digits.
        EXPECT_TRUE(global.LogFileName().contains(QRegularExpression(
            "^" + QRegularExpression::escape(work) + "/Log/\\d{8}_\\d{6}\\.txt$")))
            << global.LogFileName().toStdString();
        EXPECT_TRUE(ApplicationSession()->Silent());
        EXPECT_TRUE(ApplicationSession()->CloseOnFinish());
        // The keys taken at start are gone from the command line.
        EXPECT_EQ(global.CommandLine().Count(), 1);
        // 1800000 ms is half an hour.
        EXPECT_EQ(global.GMTActualizeTimer().interval(), 1800000);
        EXPECT_TRUE(global.GMTActualizeTimer().isActive());
    }
    // The global pointer is cleared with its object, so code running later sees null and not a
    // dangling pointer.
    EXPECT_EQ(Global(), nullptr);

    // Here WorkPath ends in a delimiter and LogsPath does not; either way the stored folder must
    // end in exactly one.
    TGlobal logs(TCommandLine({"WorkPath=" + work + "/", "LogsPath=" + folder.file("logs")}));
    EXPECT_EQ(logs.LogsPath(), folder.file("logs") + "/");
    EXPECT_TRUE(QFileInfo(folder.file("logs")).isDir());
    // The silent flag of the earlier run must not carry over to one started without it.
    EXPECT_FALSE(ApplicationSession()->Silent());
}

TEST(Global, MachineIdentifierSurvivesRestarts)
{
    SessionScope scope;
    TestFolder folder;
    const TCommandLine line({"WorkPath=" + folder.path()});
    QString first;
    {
        TGlobal global(line);
        first = ApplicationSession()->MachineID();
        EXPECT_TRUE(first.contains(QRegularExpression("^[0-9A-F]{3}$"))) << first.toStdString();
        // Stored at once, not only at the end of the run.
        EXPECT_EQ(
            TIniFile(global.IniFile().FileName()).ReadString("Settings", "MachineUniqueID", ""),
            first);
    }
    // The session still holds the identifier of the first run. Unless it is cleared, the check
    // below could pass without the file being read.
    ApplicationSession()->SetMachineID({});
    TGlobal again(line);
    EXPECT_EQ(ApplicationSession()->MachineID(), first);
}

// A stored identifier that is not three hex digits (it names transaction
// and locker files) is replaced by a new one.
TEST(Global, InvalidMachineIdentifierIsReplaced)
{
    // One case for each way to be invalid: path characters, too short, too long, and a letter
    // beyond F.
    for (const QString &stored : {QStringLiteral("../x"), QStringLiteral("A1"),
                                  QStringLiteral("A1FF"), QStringLiteral("G12")}) {
        SCOPED_TRACE(stored.toStdString());
        SessionScope scope;
        TestFolder folder;
        {
            // The inner block ends this object before TGlobal opens the same file.
            TIniFile ini(folder.file("Tellomar.ini"));
            ini.WriteString("Settings", "MachineUniqueID", stored);
        }
        TGlobal global(TCommandLine({"WorkPath=" + folder.path()}));
        const QString id = ApplicationSession()->MachineID();
        EXPECT_TRUE(IsValidMachineUniqueID(id)) << id.toStdString();
        // Read while the TGlobal is still alive: the new identifier must already have replaced the
        // bad one in the file.
        EXPECT_EQ(TIniFile(global.IniFile().FileName()).ReadString("Settings", "MachineUniqueID", ""),
                  id);
    }
    // Lower case is accepted when read, although new identifiers are made in upper case.
    EXPECT_TRUE(IsValidMachineUniqueID(QStringLiteral("0aF")));
}

// A settings file that is a link (or too large) is not read and not
// overwritten at the end of the run; the program says so.
TEST(Global, ARefusedSettingsFileIsToldAndLeftAsItIs)
{
    SessionScope scope;
    TestFolder folder;
    const QString real = folder.file("elsewhere.ini");
    {
        TIniFile ini(real);
        ini.WriteString("Settings", "MachineUniqueID", "1A2");
    }
    // Fatal on failure, since without the link the rest would be testing an ordinary file.
    ASSERT_TRUE(QFile::link(real, folder.file("Tellomar.ini")));
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        TGlobal global(TCommandLine({"WorkPath=" + folder.path()}));
        EXPECT_TRUE(global.SettingsRefusal().contains(QStringLiteral("Tellomar.ini")))
            << global.SettingsRefusal().toStdString();
        EXPECT_TRUE(global.SettingsRefusal().contains(QStringLiteral("оставлен как есть")));
        // The session has a valid identifier even when the settings are refused.
        EXPECT_TRUE(IsValidMachineUniqueID(ApplicationSession()->MachineID()));
    }
    // Still a link, so the end of the run has not put a regular file in its place; the content
    // check below shows that nothing was written through it either.
    EXPECT_TRUE(QFileInfo(folder.file("Tellomar.ini")).isSymLink());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // An ordinary file is read without a word.
    QFile::remove(folder.file("Tellomar.ini"));
    TGlobal plain(TCommandLine({"WorkPath=" + folder.path()}));
    EXPECT_TRUE(plain.SettingsRefusal().isEmpty());
}

TEST(Global, SettingsAreReadAndWrittenBack)
{
    SessionScope scope;
    TestFolder folder;
    const QString dataBases = folder.file("bases");
    QDir().mkpath(dataBases);
    {
        TIniFile ini(folder.file("Tellomar.ini"));
        ini.WriteString("Settings", "DataBasesPath", dataBases);
        // Written with a decimal comma, and must be read as 0.125.
        ini.WriteString("Settings", "Inaccuracy", "0,125");
        ini.WriteString("Settings", "MachineUniqueID", "A1F");
        // An out-of-range theme: 7 is read as 1, and 1 is what the end of the run writes back.
        ini.WriteString("Settings", "GridTheme", "7");
        // A loopback address keeps the test off the network.
        ini.WriteString("Settings", "NTPServer", "127.0.0.1:1");
    }
    const TCommandLine line({"WorkPath=" + folder.path()});
    {
        TGlobal global(line);
        EXPECT_EQ(global.DataBasesPath(), dataBases + "/");
        EXPECT_EQ(TDateTimeObject::Instance().Inaccuracy(), 0.125);
        EXPECT_EQ(TDateTimeObject::Instance().Server(), "127.0.0.1:1");
        EXPECT_EQ(ApplicationSession()->MachineID(), "A1F");
        EXPECT_EQ(GlobalSettings().GridTheme, 1);
        // Changed after loading, so the -0.5 found in the file below can come only from the write
        // at the end of the run.
        TDateTimeObject::Instance().SetInaccuracy(-0.5);
    }
    TIniFile ini(folder.file("Tellomar.ini"));
    EXPECT_EQ(ini.ReadFloat("Settings", "Inaccuracy", 0), -0.5);
    EXPECT_EQ(ini.ReadString("Settings", "GridTheme", ""), "1");
    // The prepared file did not have this key, so the run writes its other settings too.
    EXPECT_TRUE(ini.ValueExists("Settings", "FilesFromScanner"));

    // A databases folder that no longer exists is ignored.
    QDir(dataBases).removeRecursively();
    TGlobal global(line);
    EXPECT_EQ(global.DataBasesPath(), folder.path() + "/");
}

TEST(Global, LogFileNamesDoNotRepeat)
{
    SessionScope scope;
    TestFolder folder;
    const TCommandLine line({"WorkPath=" + folder.path()});
    QString first;
    {
        TGlobal global(line);
        first = global.LogFileName();
        // The name is only exact to the second and both runs may fall within the same one.
        // Creating the file makes the name taken, and the next run must choose another.
        QFile(first).open(QIODevice::WriteOnly);
    }
    TGlobal global(line);
    EXPECT_NE(global.LogFileName(), first);
}

TEST(Global, TheServerProcessorsWorkForTheActiveAccount)
{
    SessionScope scope;
    TestFolder folder;
    {
        TGlobal global(TCommandLine({"WorkPath=" + folder.path()}));
        TDataBaseAccounts &accounts = global.DataBaseAccounts();
        TKeyInfo info;
        info.DataBaseName = QStringLiteral("Own");
        info.Server.Host = rhClient;
        // The login holds both parts: the text before the @ becomes the user name, the text after
        // it the FTP host.
        info.Server.HostLogin = QStringLiteral("user@ftp.example");
        info.Server.HostPassword = QStringLiteral("pw");
        TDataBaseAccount *own = accounts.AddUserKey(MakeAccountKey(info), info);
        accounts.SetActiveAccount(own);
        IServerAccount *active = ActiveServerAccount();
        // The cast matters: a base class pointer may differ in address from the account's own, so
        // both sides are compared as IServerAccount.
        ASSERT_EQ(active, static_cast<IServerAccount *>(own));
        EXPECT_EQ(active->ServerHost(), rhClient);
        // Compares addresses: the interface must give the account's own settings object, not a
        // second one on the same file.
        EXPECT_EQ(&active->IniFile(), &own->IniFile());
        EXPECT_EQ(active->LoginFTPParams().Host, QStringLiteral("ftp.example"));
        EXPECT_EQ(active->LoginFTPParams().Username, QStringLiteral("user"));
        accounts.SetActiveAccount(nullptr);
        EXPECT_EQ(ActiveServerAccount(), nullptr);
    }
    // Gone with the data module.
    EXPECT_EQ(ActiveServerAccount(), nullptr);
}
