#pragma once
// The store on an FTP server. The server's current folder is the worker's:
// the login folder, the configured Dir inside it, then each folder entered.
// One control connection serves every operation; transfers are binary.
//
// Some servers deliver success as an error ("Transfer complete", "No files
// found", …): HandleException lets those pass. A folder the server cannot
// list ("Could not access file.") lists nothing and is reported through
// LastListingFailed. A download the server refuses ("Access is denied.") is
// made readable (SITE CHMOD 644) and tried once more. Verified transfers try
// at most three times before they fail.
#include "sync/workers/unServerWorker.h"

#include <memory>

class TIniFile;
class TFTPClient;

// How names are encoded on the wire.
enum TFTPEncodeMode : int {
    ftpemDefault = 0,  // UTF-8 (announced to the server with OPTS UTF8 where offered)
    ftpemOSDefault = 1, // the Windows peers' ANSI code page: Windows-1251
    ftpemCodePage = 2, // the code page numbered in EncodeCodePage
    ftpemCharset = 3,  // the character set named in EncodeCharset
};

struct TFTPConnectionParams {
    QString Host; // "host" or "host:port"
    QString Username;
    QString Password;
    QString Dir; // the store's folder inside the login folder
    bool Active = false;
    TFTPEncodeMode EncodeMode = ftpemDefault;
    QString EncodeCodePage;
    QString EncodeCharset;
    bool operator==(const TFTPConnectionParams &) const = default;
};

// Keys: prefix + "Host", "Username", "Password", "Dir" (scrambled),
// "Active", "EncodeMode", "EncodeCodePage", "EncodeCharset".
void ReadFTPConnectionParams(TFTPConnectionParams &AParams, const TIniFile &AIniFile,
                             const QString &ASection, const QString &APrefix);
void WriteFTPConnectionParams(const TFTPConnectionParams &AParams, TIniFile &AIniFile,
                              const QString &ASection, const QString &APrefix);

// The iconv character set of an encoding mode ("UTF-8", "CP1251", …).
QString FTPEncodeCharset(const TFTPConnectionParams &AParams);

class TFTPServerWorker : public TServerWorker
{
public:
    explicit TFTPServerWorker(const TFTPConnectionParams &AConnectionParams);
    std::unique_ptr<TServerWorker> MakeAnother() const override;
    ~TFTPServerWorker() override;

    const TFTPConnectionParams &ConnectionParams() const { return FConnectionParams; }
    // New settings and a new client (the old connection is closed).
    void SetConnectionParams(const TFTPConnectionParams &AParams);
    void RecreateController();
    // How long the server may keep a reply or a transfer waiting (15 s).
    void SetTimeout(int AMSecs);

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
    void DownloadProgress(const QString &AStatus, const QString &AFileName,
                          const QString &ALocalFileName, bool AVerify) override;
    TDateTime FileDateTimeGMT(const QString &AFileName) override;
    bool FileExists(const QString &AFileName) override;
    qint64 FileSize(const QString &AFileName) override;
    void GetDirectories(QStringList &ADirs) override;
    void GetFiles(const QString &AMask, QStringList &AFiles) override;
    void MakeDir(const QString &ADir) override;
    void RenameDir(const QString &AOldDirName, const QString &ANewDirName) override;
    void RenameFile(const QString &AOldFileName, const QString &ANewFileName) override;
    TDateTime SetFileModificated(const QString &AFileName) override;
    void Upload(QIODevice &AStream, const QString &AFileName, const QString &ASHA1Hash) override;
    using TServerWorker::Upload;

protected:
    // Goes on from the bytes kept (REST) while the server tells the file's
    // size and time as it did when they came; a server that sizes no file
    // sends it whole.
    void DownloadInto(const QString &AFileName, TServerPartialDownload &APartial,
                      bool AVerify) override;
    bool HandleException(const std::exception &E) override;

private:
    void CreateController();
    // Runs an operation: a lost connection fires OnDisconnected once; a new
    // connection made under it gets the session options again.
    template <typename F> auto Run(F &&AOperation) -> decltype(AOperation());
    void SetSessionOptions();
    void DoDownload(const QString &AFileName, QByteArray &AData, bool AVerify,
                    bool AChangeRights);
    qint64 ServerFileSize(const QString &AFileName);
    bool IgnorableNotFound(const std::exception &E, bool ANoSuchFile) const;

    TFTPConnectionParams FConnectionParams;
    std::unique_ptr<TFTPClient> FController;
    int FTimeoutMs = 15000;
    bool FLost = false;
};
