/*
 * Keeps the settings of an account's store in an ini file, makes the worker they describe and
 * tries it out. The kind decides which worker is made and which fields must be filled, while the
 * five groups of parameters are read and written together. TestStoreConnection takes a worker
 * through connecting, uploading, deleting and listing, and StoreConnectionReport turns the counts
 * it returns into text.
 */
#include "sync/unClientConnection.h"

#include "base/files/cuIniFile.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"

#include <QBuffer>
#include <QStringList>

#include <algorithm>

namespace
{

const QString kClientSettings = QStringLiteral("Settings");
// Shared by the ETP and FTP groups, so a key name used by both would hold a single value in the
// section.
const QString kClientPrefix = QStringLiteral("ClientConnection");
const QString kClientYDPrefix = QStringLiteral("ClientConnectionYD");
const QString kClientFolderPrefix = QStringLiteral("ClientConnectionFolder");
const QString kClientHTTPPrefix = QStringLiteral("ClientConnectionHTTP");
const QString kTestFileName = QStringLiteral("TestConnection.tmp");

constexpr TLocalizedString sClientConnecting{u"Connecting...", u"Подключение..."};
constexpr TLocalizedString sClientUploading{u"Sending a temporary file...",
                                            u"Отправка временного файла..."};
constexpr TLocalizedString sClientDeleting{u"Deleting the temporary file...",
                                           u"Удаление временного файла..."};
constexpr TLocalizedString sClientListing{u"Looking for data files...",
                                          u"Проверка наличия файлов данных..."};
constexpr TLocalizedString sClientReport{u"The store holds %1 of data and %2 of transactions",
                                         u"В указанном хранилище есть %1 данных и %2 транзакций"};

} // namespace

void ReadClientConnectionSettings(TClientConnectionSettings &ASettings, const TIniFile &AIniFile)
{
    // Listing the cases keeps Kind within the enumeration: a missing key reads as 0 and a stored 7
    // falls to default, both FTP.
    switch (AIniFile.ReadInteger(kClientSettings, QStringLiteral("ClientConnectionIsFolder"), 0)) {
    case cckFolder: ASettings.Kind = cckFolder; break;
    case cckETP: ASettings.Kind = cckETP; break;
    case cckYandexDisk: ASettings.Kind = cckYandexDisk; break;
    case cckHTTP: ASettings.Kind = cckHTTP; break;
    default: ASettings.Kind = cckFTP; break;
    }
    // The groups of the other kinds are read too, because WriteClientConnectionSettings writes all
    // five back; one left out here would be overwritten with whatever ASettings held.
    ReadETPConnectionParams(ASettings.ETP, AIniFile, kClientSettings, kClientPrefix);
    ReadFTPConnectionParams(ASettings.FTP, AIniFile, kClientSettings, kClientPrefix);
    ReadYandexDiskConnectionParams(ASettings.YandexDisk, AIniFile, kClientSettings,
                                   kClientYDPrefix);
    ReadFolderServerConnectionParams(ASettings.Folder, AIniFile, kClientSettings,
                                     kClientFolderPrefix);
    ReadHTTPConnectionParams(ASettings.HTTP, AIniFile, kClientSettings, kClientHTTPPrefix);
}

void WriteClientConnectionSettings(const TClientConnectionSettings &ASettings, TIniFile &AIniFile)
{
    // The enumeration's numbers are the file format, so renumbering the kinds would turn saved
    // accounts to another kind of store.
    AIniFile.WriteInteger(kClientSettings, QStringLiteral("ClientConnectionIsFolder"),
                          int(ASettings.Kind));
    WriteETPConnectionParams(ASettings.ETP, AIniFile, kClientSettings, kClientPrefix);
    WriteFTPConnectionParams(ASettings.FTP, AIniFile, kClientSettings, kClientPrefix);
    WriteYandexDiskConnectionParams(ASettings.YandexDisk, AIniFile, kClientSettings,
                                    kClientYDPrefix);
    WriteFolderServerConnectionParams(ASettings.Folder, AIniFile, kClientSettings,
                                      kClientFolderPrefix);
    WriteHTTPConnectionParams(ASettings.HTTP, AIniFile, kClientSettings, kClientHTTPPrefix);
}

std::unique_ptr<TServerWorker> MakeClientConnectionWorker(const TClientConnectionSettings &ASettings)
{
    switch (ASettings.Kind) {
    case cckFolder: return std::make_unique<TFolderServerWorker>(ASettings.Folder);
    case cckETP: return std::make_unique<TETPServerWorker>(ASettings.ETP);
    case cckYandexDisk: return std::make_unique<TYandexDiskServerWorker>(ASettings.YandexDisk);
    case cckHTTP: return std::make_unique<THTTPServerWorker>(ASettings.HTTP);
    case cckFTP: break;
    }
    return std::make_unique<TFTPServerWorker>(ASettings.FTP);
}

bool ClientConnectionFilled(const TClientConnectionSettings &ASettings, bool ATrimmed)
{
    const auto given = [ATrimmed](const QString &AText) {
        return !(ATrimmed ? AText.trimmed() : AText).isEmpty();
    };
    switch (ASettings.Kind) {
    case cckETP: return given(ASettings.ETP.URL) && given(ASettings.ETP.Account);
    case cckFTP: return given(ASettings.FTP.Host) && given(ASettings.FTP.Username);
    case cckYandexDisk: return given(ASettings.YandexDisk.Token);
    case cckFolder: return given(ASettings.Folder.Path);
    case cckHTTP: return given(ASettings.HTTP.PHPCommandsLink) && given(ASettings.HTTP.PHPDir);
    }
    return false;
}

QString FTPHostWithPort(const QString &AHost, int APort)
{
    QString host;
    int port = FTPDefaultPort;
    SplitFTPHost(AHost, host, port);
    // A port other than 21 in the host text wins over APort: host:2100 with 2121 stays host:2100.
    // An APort of 21, 0 or less adds nothing, while host with 2121 becomes host:2121.
    if (port != FTPDefaultPort || APort == FTPDefaultPort || APort <= 0)
        return AHost.trimmed();
    return host + u':' + QString::number(APort);
}

void SplitFTPHost(const QString &AHostText, QString &AHost, int &APort)
{
    AHost = AHostText.trimmed();
    // Set first, so that each early return below leaves the whole trimmed text and port 21.
    APort = FTPDefaultPort;
    const qsizetype colon = AHost.lastIndexOf(u':');
    // One colon only: an address with several is IPv6 without a port.
    if (colon <= 0 || AHost.indexOf(u':') != colon)
        return;
    bool ok = false;
    const int port = AHost.mid(colon + 1).toInt(&ok);
    // What follows the colon must be a port from 1 to 65535: host:70000 and host:abc stay whole
    // with port 21, host:2121 gives host and 2121.
    if (!ok || port <= 0 || port > 65535)
        return;
    APort = port;
    AHost.truncate(colon);
}

int ClampServerSyncInterval(int ASeconds)
{
    return std::clamp(ASeconds, 5, 60);
}

TStoreConnectionCounts TestStoreConnection(TServerWorker &AWorker)
{
    TProgress::SetProgress(LoadLocalizedString(sClientConnecting));
    // The order matters: uploading and deleting show that the account may write before anything is
    // counted. An exception skips the steps after it, and the worker is not disconnected here.
    AWorker.Connect();
    TProgress::SetProgress(LoadLocalizedString(sClientUploading));
    QBuffer stream;
    stream.setData(QByteArray(1, '\1'));
    stream.open(QIODevice::ReadOnly);
    AWorker.Upload(stream, kTestFileName, {});
    TProgress::SetProgress(LoadLocalizedString(sClientDeleting));
    AWorker.DeleteFile(kTestFileName);
    TProgress::SetProgress(LoadLocalizedString(sClientListing));
    TStoreConnectionCounts counts;
    QStringList files;
    AWorker.GetFiles(QStringLiteral("*.dax"), files);
    counts.DataFiles = int(files.size());
    // Emptied so that the data files cannot be counted as transaction files, whether GetFiles
    // appends to the list or replaces it.
    files.clear();
    AWorker.GetFiles(QStringLiteral("*.ts"), files);
    counts.TransactionFiles = int(files.size());
    return counts;
}

QString StoreConnectionReport(const TStoreConnectionCounts &ACounts)
{
    // Data first, transactions second, as the text expects; both counts are int, so a swap would
    // compile unnoticed.
    return FormatLocalizedString(sClientReport, {PluralCountText(ACounts.DataFiles, StoreFileNoun),
                                                 PluralCountText(ACounts.TransactionFiles, StoreFileNoun)});
}
