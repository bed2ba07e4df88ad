#pragma once
// The store in a folder of a Yandex.Disk account, through the service's REST
// interface with an OAuth token the user obtained beforehand. Every request
// goes over HTTPS (TLS 1.2 or later, certificate and host checked). The
// worker keeps the times it sets in the resource's custom property
// "overwrite_modified" (GMT) and prefers it to the service's own "modified".
// A resource the service does not find reads as absent.
#include "sync/workers/unServerWorker.h"

class TIniFile;

class EYandexDiskException : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EYandexDiskException"); }
};

struct TYandexDiskConnectionParams {
    QString Token;
    QString Path; // the store's folder on the disk
    bool operator==(const TYandexDiskConnectionParams &) const = default;
};

// Keys: prefix + "Token", "Path", both scrambled.
void ReadYandexDiskConnectionParams(TYandexDiskConnectionParams &AParams,
                                    const TIniFile &AIniFile, const QString &ASection,
                                    const QString &APrefix);
void WriteYandexDiskConnectionParams(const TYandexDiskConnectionParams &AParams,
                                     TIniFile &AIniFile, const QString &ASection,
                                     const QString &APrefix);

// The address of the service's interface ("https://host", without a
// trailing "/"): the service's public one unless the deployment (or a test)
// sets another. Empty: the worker fails every request.
QString &YandexDiskAPIAddress();
inline constexpr char16_t YandexDiskPublicAPIAddress[] = u"https://cloud-api.yandex.net";

class TYandexDiskServerWorker : public TServerWorker
{
public:
    explicit TYandexDiskServerWorker(const TYandexDiskConnectionParams &AConnectionParams);
    std::unique_ptr<TServerWorker> MakeAnother() const override;

    const TYandexDiskConnectionParams &ConnectionParams() const { return FConnectionParams; }
    void SetConnectionParams(const TYandexDiskConnectionParams &AParams);
    void RecreateController();
    // "disk:/", the configured path, each entered folder, each with "/".
    const QString &Path() const { return FPath; }
    bool Connected() const { return FConnected; }

    void ChangeDir(const QString &ADir, bool ACreate) override;
    using TServerWorker::ChangeDir;
    void ChangeDirUp() override;
    using TServerWorker::ChangeDirUp;
    void Connect() override;
    void DeleteDirectory(const QString &ADirName) override;
    void DeleteFile(const QString &AFileName) override;
    bool DirectoryExists(const QString &ADirName) override;
    void Disconnect() override;
    void Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                  qint64 AMaxSize) override;
    using TServerWorker::Download;
    TDateTime FileDateTimeGMT(const QString &AFileName) override;
    bool FileExists(const QString &AFileName) override;
    qint64 FileSize(const QString &AFileName) override;
    void GetDirectories(QStringList &ADirs) override;
    void GetFiles(const QString &AMask, QStringList &AFiles) override;
    void GetFilesDateTime(const QString &AMask, QStringList &AFiles,
                          QList<TDateTime> &ADateTimes) override;
    void MakeDir(const QString &ADir) override;
    void RenameDir(const QString &AOldDirName, const QString &ANewDirName) override;
    void RenameFile(const QString &AOldFileName, const QString &ANewFileName) override;
    TDateTime SetFileModificated(const QString &AFileName) override;
    TServerWorkerSupportedFeatures SupportedFeatures() const override
    {
        return swsfDirectFileStreaming;
    }
    void Upload(QIODevice &AStream, const QString &AFileName, const QString &ASHA1Hash) override;
    using TServerWorker::Upload;

private:
    void UpdatePath();
    QStringList Headers() const;
    // The address of AOperation with "path=" and the full path of AName.
    QString ResourceUrl(const QString &AName, const QString &AOperation = {}) const;
    QByteArray Get(const QString &AUrl);
    // A failure the service gives for a missing resource.
    static bool IsNotFound(const std::exception &E);
    // A broken connection fires OnDisconnected once.
    void CheckLost(const std::exception &E);
    void ListFiles(const QString &AMask, QStringList &AFiles, QList<TDateTime> *ADateTimes);
    bool ResourceIs(const QString &AName, const QString &AType);
    void DeleteResource(const QString &AName);
    void MoveResource(const QString &AOldName, const QString &ANewName);

    TYandexDiskConnectionParams FConnectionParams;
    bool FConnected = false;
    bool FLost = false;
    QString FPath;
    QStringList FDirStack;
};
