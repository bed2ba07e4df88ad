#include "sync/unClientConnection.h"

#include "base/cuIniFile.h"
#include "base/cuLocalization.h"
#include "base/cuMoneyText.h"
#include "base/cuProgress.h"

#include <QBuffer>
#include <QStringList>

#include <algorithm>

namespace
{

const QString kClientSettings = QStringLiteral("Settings");
const QString kClientPrefix = QStringLiteral("ClientConnection");
const QString kClientYDPrefix = QStringLiteral("ClientConnectionYD");
const QString kClientFolderPrefix = QStringLiteral("ClientConnectionFolder");
const QString kTestFileName = QStringLiteral("TestConnection.tmp");

constexpr TLocalizedString sClientConnecting{u"Connecting...", u"Подключение..."};
constexpr TLocalizedString sClientUploading{u"Sending a temporary file...",
                                            u"Отправка временного файла..."};
constexpr TLocalizedString sClientDeleting{u"Deleting the temporary file...",
                                           u"Удаление временного файла..."};
constexpr TLocalizedString sClientListing{u"Looking for data files...",
                                          u"Проверка наличия файлов данных..."};
constexpr TLocalizedString sClientReport{
    u"Found %1 data file(s) and %2 transaction file(s) in the store",
    u"В указанном хранилище обнаружено %1 файл(ов) данных и %2 файл(ов) транзакций"};

} // namespace

void ReadClientConnectionSettings(TClientConnectionSettings &ASettings, const TIniFile &AIniFile)
{
    switch (AIniFile.ReadInteger(kClientSettings, QStringLiteral("ClientConnectionIsFolder"), 0)) {
    case cckFolder: ASettings.Kind = cckFolder; break;
    case cckETP: ASettings.Kind = cckETP; break;
    case cckYandexDisk: ASettings.Kind = cckYandexDisk; break;
    default: ASettings.Kind = cckFTP; break;
    }
    ReadETPConnectionParams(ASettings.ETP, AIniFile, kClientSettings, kClientPrefix);
    ReadFTPConnectionParams(ASettings.FTP, AIniFile, kClientSettings, kClientPrefix);
    ReadYandexDiskConnectionParams(ASettings.YandexDisk, AIniFile, kClientSettings,
                                   kClientYDPrefix);
    ReadFolderServerConnectionParams(ASettings.Folder, AIniFile, kClientSettings,
                                     kClientFolderPrefix);
}

void WriteClientConnectionSettings(const TClientConnectionSettings &ASettings, TIniFile &AIniFile)
{
    AIniFile.WriteInteger(kClientSettings, QStringLiteral("ClientConnectionIsFolder"),
                          int(ASettings.Kind));
    WriteETPConnectionParams(ASettings.ETP, AIniFile, kClientSettings, kClientPrefix);
    WriteFTPConnectionParams(ASettings.FTP, AIniFile, kClientSettings, kClientPrefix);
    WriteYandexDiskConnectionParams(ASettings.YandexDisk, AIniFile, kClientSettings,
                                    kClientYDPrefix);
    WriteFolderServerConnectionParams(ASettings.Folder, AIniFile, kClientSettings,
                                      kClientFolderPrefix);
}

std::unique_ptr<TServerWorker> MakeClientConnectionWorker(const TClientConnectionSettings &ASettings)
{
    switch (ASettings.Kind) {
    case cckFolder: return std::make_unique<TFolderServerWorker>(ASettings.Folder);
    case cckETP: return std::make_unique<TETPServerWorker>(ASettings.ETP);
    case cckYandexDisk: return std::make_unique<TYandexDiskServerWorker>(ASettings.YandexDisk);
    case cckFTP: break;
    }
    return std::make_unique<TFTPServerWorker>(ASettings.FTP);
}

int ClampServerSyncInterval(int ASeconds)
{
    return std::clamp(ASeconds, 5, 60);
}

TStoreConnectionCounts TestStoreConnection(TServerWorker &AWorker)
{
    TProgress::SetProgress(LoadLocalizedString(sClientConnecting));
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
    files.clear();
    AWorker.GetFiles(QStringLiteral("*.ts"), files);
    counts.TransactionFiles = int(files.size());
    return counts;
}

QString StoreConnectionReport(const TStoreConnectionCounts &ACounts)
{
    return FormatLocalizedString(sClientReport, {IntToGroupedStr(ACounts.DataFiles),
                                                 IntToGroupedStr(ACounts.TransactionFiles)});
}
