// Hotels that share a database through the program's own steps, each
// workstation a process of its own on a real store (a folder, vsftpd, our
// ETP server): the first creates the database on the empty store, the
// others join it. Joining changes no login, password or employee; what one
// workstation adds the others see; the store holds one database. Two
// workstations that create on one empty store at once end with one
// database that both use.
#include "../common/TestFolder.h"
#include "../common/TestPaths.h"
#include "HostileProxy.h"
#include "StationProcess.h"
#include "StoreKinds.h"

#include "base/files/cuIniFile.h"
#include "sync/unClientConnection.h"
#include "sync/unDBServerSkippedFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A workstation process and what it answered; its folder outlives it.
class SdStation
{
public:
    // AWrapper: a program that runs the station (its arguments before the
    // station's), as setpriv does.
    explicit SdStation(const char *AMachine, const QStringList &AWrapper = {})
        : FMachine(QString::fromLatin1(AMachine)),
          FProcess(AWrapper.isEmpty() ? BuiltFile(TELLOMAR_SHARED_STATION_CHILD) : AWrapper.first(),
                   (AWrapper.isEmpty() ? QStringList() : AWrapper.mid(1) +
                        QStringList{BuiltFile(TELLOMAR_SHARED_STATION_CHILD)}) +
                       QStringList{FFolder.path(), FMachine})
    {
    }
    const QString &Machine() const { return FMachine; }
    QString Folder() const { return FFolder.path(); }

    void Send(const QString &ACommand) { FProcess.Send(ACommand); }
    QStringList Answer(int ATimeoutMs = 120000) { return FProcess.Answer(ATimeoutMs); }
    QStringList Ask(const QString &ACommand, int ATimeoutMs = 120000)
    {
        return FProcess.Ask(ACommand, ATimeoutMs);
    }
    // The line of "show" that starts with AKey (without it).
    QString Shown(const QString &AKey) { return FProcess.AskLine(QStringLiteral("show"), AKey); }
    // Asks "show" until the line of AKey is AValue (other workstations'
    // changes come with the next passes).
    bool WaitShown(const QString &AKey, const QString &AValue, int ATimeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            if (Shown(AKey) == AValue)
                return true;
            QThread::msleep(200);
        } while (timer.elapsed() < ATimeoutMs);
        return false;
    }

private:
    TestFolder FFolder;
    QString FMachine;
    StationProcess FProcess;
};

QString SdLast(const QStringList &ALines)
{
    return ALines.isEmpty() ? QString() : ALines.last();
}

// Adds the account of the store whose settings file is ASettings: "created"
// or "joined", else the whole answer.
QString Attach(SdStation &AStation, const QString &ASettings, const char *APassword)
{
    const QStringList answer =
        AStation.Ask(QStringLiteral("attach ") + ASettings + u' ' + QString::fromLatin1(APassword));
    return SdLast(answer) == QLatin1String("ok") && answer.size() >= 2 ? answer[answer.size() - 2]
                                                                       : answer.join(u' ');
}

struct SdKind {
    const char *Name;
    TClientConnectionKind Kind;
    const char *Prefix;
};

class SharedDataBaseTest : public testing::TestWithParam<SdKind>
{
protected:
    void SetUp() override
    {
        for (const StoreTest::StoreKind &kind : StoreTest::StoreKinds())
            if (std::string(kind.Name) == GetParam().Name) {
                if (!kind.Available())
                    GTEST_SKIP() << kind.Name << " cannot run here";
                FStore = kind.Make();
            }
        ASSERT_TRUE(FStore && FStore->Ready());
        // The account's own-store settings as the dialog keeps them.
        FSettings = FSettingsFolder.file(QStringLiteral("store.ini"));
        TIniFile ini(FSettings);
        FStore->WriteSettings(ini, QStringLiteral("Settings"), QString::fromLatin1(GetParam().Prefix));
        ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("ClientConnectionIsFolder"),
                         GetParam().Kind);
    }
    QStringList StoreFiles(const QString &AMask) const
    {
        return QDir(FStore->Folder()).entryList({AMask}, QDir::Files);
    }
    QString Attach(SdStation &AStation, const char *APassword)
    {
        return ::Attach(AStation, FSettings, APassword);
    }

    std::unique_ptr<StoreTest::Store> FStore;
    TestFolder FSettingsFolder;
    QString FSettings;
};

const QString kSdClient = QStringLiteral("Смирнов Алексей Игоревич");
const QString kSdEmployee = QStringLiteral("Иванов Иван Иванович");
const QString kSdTaken = QStringLiteral(
    "error На этом сервере уже создана база данных другим рабочим местом. Это рабочее место "
    "подключится к ней: войдите с логином и паролем пользователя этой базы данных.");

TEST_P(SharedDataBaseTest, TheFirstCreatesOthersJoinAndNobodysDataOrPasswordChanges)
{
    SdStation a("A01"), b("B02"), c("C03");
    ASSERT_EQ(Attach(a, "1"), "created");
    ASSERT_EQ(SdLast(a.Ask("login 1 1")), "ok");
    EXPECT_EQ(SdLast(a.Ask("password Secret77")), "ok");
    EXPECT_EQ(SdLast(a.Ask("client " + kSdClient)), "ok");
    EXPECT_EQ(SdLast(a.Ask("flush")), "ok");

    // B joins: its wizard's password means nothing, the creator's holds.
    ASSERT_EQ(Attach(b, "5"), "joined");
    EXPECT_EQ(SdLast(b.Ask("login 1 1")),
              "error Неверный пароль. Пользователь с таким логином существует, но пароль введен "
              "неверно");
    ASSERT_EQ(SdLast(b.Ask("login 1 Secret77")), "ok");
    EXPECT_EQ(b.Shown("clients"), kSdClient);
    EXPECT_EQ(b.Shown("employee"), kSdEmployee);
    EXPECT_EQ(b.Shown("caption"), "Гостиница у моря");
    EXPECT_EQ(SdLast(b.Ask("order " + kSdClient)), "ok");
    EXPECT_EQ(SdLast(b.Ask("flush")), "ok");
    EXPECT_TRUE(a.WaitShown("orders", kSdClient)) << a.Shown("orders").toStdString();

    ASSERT_EQ(Attach(c, "7"), "joined");
    ASSERT_EQ(SdLast(c.Ask("login 1 Secret77")), "ok");
    EXPECT_EQ(c.Shown("clients"), kSdClient);
    EXPECT_EQ(c.Shown("orders"), kSdClient);

    // Nobody's login, password or employee changed by joining.
    for (SdStation *station : {&a, &b, &c}) {
        EXPECT_EQ(station->Shown("logins"), "1") << station->Machine().toStdString();
        EXPECT_EQ(station->Shown("employee"), kSdEmployee) << station->Machine().toStdString();
        EXPECT_EQ(SdLast(station->Ask("logout")), "ok");
    }
    EXPECT_EQ(SdLast(a.Ask("login 1 Secret77")), "ok");
    EXPECT_EQ(SdLast(b.Ask("login 1 1")).left(21), "error Неверный пароль");
    EXPECT_EQ(SdLast(a.Ask("logout")), "ok");

    // One database: one first transaction, the creator's, and its data files.
    EXPECT_EQ(StoreFiles(QStringLiteral("*{GPU}*.ts")).size(), 1);
    EXPECT_EQ(StoreFiles(QStringLiteral("*{GPU}A01.ts")).size(), 1);
    EXPECT_FALSE(StoreFiles(QStringLiteral("*.dax")).isEmpty());
    EXPECT_TRUE(StoreFiles(QStringLiteral("*.replacex")).isEmpty());
}

TEST_P(SharedDataBaseTest, TwoThatCreateAtOnceEndWithOneDataBase)
{
    SdStation a("A01"), b("B02");
    // Both find the store empty and both go through the wizard.
    ASSERT_EQ(Attach(a, "1111"), "created");
    ASSERT_EQ(Attach(b, "2222"), "created");
    a.Send(QStringLiteral("login 1 1111"));
    b.Send(QStringLiteral("login 1 2222"));
    const QString first = SdLast(a.Answer());
    const QString second = SdLast(b.Answer());
    ASSERT_TRUE((first == "ok" && second == kSdTaken) || (first == kSdTaken && second == "ok"))
        << first.toStdString() << " / " << second.toStdString();
    SdStation &winner = first == "ok" ? a : b;
    SdStation &loser = first == "ok" ? b : a;
    const QString password = first == "ok" ? QStringLiteral("1111") : QStringLiteral("2222");
    EXPECT_EQ(SdLast(winner.Ask("client " + kSdClient)), "ok");
    EXPECT_EQ(SdLast(winner.Ask("flush")), "ok");

    // The loser joins the winner's database at its next login.
    EXPECT_EQ(SdLast(loser.Ask("login 1 " + QString(password == "1111" ? "2222" : "1111"))).left(21),
              "error Неверный пароль");
    ASSERT_EQ(SdLast(loser.Ask("login 1 " + password)), "ok");
    EXPECT_EQ(loser.Shown("clients"), kSdClient);
    EXPECT_EQ(SdLast(loser.Ask("order " + kSdClient)), "ok");
    EXPECT_EQ(SdLast(loser.Ask("flush")), "ok");
    EXPECT_TRUE(winner.WaitShown("orders", kSdClient));
    for (SdStation *station : {&a, &b})
        EXPECT_EQ(SdLast(station->Ask("logout")), "ok");

    const QStringList firsts = StoreFiles(QStringLiteral("*{GPU}*.ts"));
    ASSERT_EQ(firsts.size(), 1);
    EXPECT_TRUE(firsts[0].endsWith(winner.Machine() + QStringLiteral(".ts")));
}

// A workstation joins beside files it cannot fetch: on a folder store a
// pipe, a file its user may not read and a link to nothing; behind our ETP
// server a file the server may not read and a name longer than a file name
// here may be. It logs in, has what the first wrote, and its status names
// the files it went on without.
struct SdSkipKind {
    const char *Name;
    bool Etp;
};

class SharedDataBaseSkipTest : public testing::TestWithParam<SdSkipKind>
{
};

TEST_P(SharedDataBaseSkipTest, AJoiningWorkstationBecomesReadyBesideFilesItCannotFetchAndNamesThem)
{
    const bool etp = GetParam().Etp;
    // On a folder store the joining workstation runs as root without the
    // right to read every file (a file of another user stays closed to it).
    // So does our ETP server, which then cannot open a file whose mode
    // closes it.
    const QStringList wrapper = StoreTest::EtpStoreServer::WithoutFileRights();
    if (::geteuid() != 0 ? !etp : wrapper.isEmpty())
        GTEST_SKIP() << "needs root and setpriv, or our ETP server run by another user";
    if (etp && !StoreTest::EtpStoreServer::Available())
        GTEST_SKIP() << "the ETP server was not built";
    std::unique_ptr<StoreTest::Store> store;
    if (etp)
        store = std::make_unique<StoreTest::EtpStore>(QString(), QStringList(), wrapper);
    else
        store = std::make_unique<StoreTest::FolderStore>();
    ASSERT_TRUE(store->Ready());
    const QString prefix =
        etp ? QStringLiteral("ClientConnection") : QStringLiteral("ClientConnectionFolder");
    const auto writeSettings = [&](const QString &AFile, int AEtpPort) {
        TIniFile ini(AFile);
        store->WriteSettings(ini, QStringLiteral("Settings"), prefix);
        ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("ClientConnectionIsFolder"),
                         etp ? cckETP : cckFolder);
        if (AEtpPort != 0)
            ini.WriteInteger(QStringLiteral("Settings"), prefix + QStringLiteral("ETPPort"),
                             AEtpPort);
    };
    TestFolder settings;
    const QString direct = settings.file(QStringLiteral("store.ini"));
    writeSettings(direct, 0);

    SdStation a("A01");
    ASSERT_EQ(SdLast(a.Ask("attach " + direct + " 1")), "ok");
    ASSERT_EQ(SdLast(a.Ask("login 1 1")), "ok");
    EXPECT_EQ(SdLast(a.Ask("client " + kSdClient)), "ok");
    EXPECT_EQ(SdLast(a.Ask("logout")), "ok");

    std::unique_ptr<StoreTest::HostileProxy> proxy;
    QString joining = direct;
    QStringList skipped;
    std::unique_ptr<SdStation> b;
    if (etp) {
        proxy = std::make_unique<StoreTest::HostileProxy>(
            QStringLiteral("etp"), StoreTest::HostileProxy::UpstreamPort(*store, true),
            QStringLiteral("long"));
        ASSERT_TRUE(proxy->Ready());
        joining = settings.file(QStringLiteral("proxied.ini"));
        writeSettings(joining, proxy->Port());
        const QString closed = store->Folder() + QStringLiteral("/0000_2.ts");
        StoreTest::WriteStoreTestFile(closed, "closed to the server");
        ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
        skipped << QStringLiteral("0000_2.ts")
                << QStringLiteral("20240101_120000000{") + QStringLiteral("Gen").repeated(91) +
                       QStringLiteral("G}ZZZ.ts");
        b = std::make_unique<SdStation>("B02");
    } else {
        const QString folder = store->Folder() + u'/';
        ASSERT_EQ(
            ::mkfifo(QFile::encodeName(folder + QStringLiteral("0000_1.ts")).constData(), 0644), 0);
        StoreTest::WriteStoreTestFile(folder + QStringLiteral("0000_2.ts"), "another user's");
        ASSERT_EQ(::chown(QFile::encodeName(folder + QStringLiteral("0000_2.ts")).constData(),
                          65534, 65534),
                  0);
        ASSERT_EQ(
            ::chmod(QFile::encodeName(folder + QStringLiteral("0000_2.ts")).constData(), 0600), 0);
        ASSERT_EQ(::symlink("/nonexistent/0000_3.ts",
                            QFile::encodeName(folder + QStringLiteral("0000_3.ts")).constData()),
                  0);
        skipped << QStringLiteral("0000_1.ts") << QStringLiteral("0000_2.ts")
                << QStringLiteral("0000_3.ts");
        b = std::make_unique<SdStation>("B02", wrapper);
    }
    ASSERT_EQ(Attach(*b, joining, "5"), "joined");
    ASSERT_EQ(SdLast(b->Ask("login 1 1")), "ok");
    EXPECT_EQ(b->Shown("clients"), kSdClient);
    EXPECT_TRUE(b->WaitShown("status", DBServerSkippedFilesText(skipped)))
        << b->Shown("status").toStdString();
    EXPECT_EQ(SdLast(b->Ask("logout")), "ok");
}

INSTANTIATE_TEST_SUITE_P(Skipped, SharedDataBaseSkipTest,
                         testing::Values(SdSkipKind{"Folder", false}, SdSkipKind{"Etp", true}),
                         [](const testing::TestParamInfo<SdSkipKind> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

INSTANTIATE_TEST_SUITE_P(Kinds, SharedDataBaseTest,
                         testing::Values(SdKind{"Folder", cckFolder, "ClientConnectionFolder"},
                                         SdKind{"Vsftpd", cckFTP, "ClientConnection"},
                                         SdKind{"Etp", cckETP, "ClientConnection"}),
                         [](const testing::TestParamInfo<SdKind> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

} // namespace
