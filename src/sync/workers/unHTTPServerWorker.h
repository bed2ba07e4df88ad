#pragma once
// The store behind the command scripts of a web server (server/http-store):
// each operation is one request to one script, GET with its arguments in the
// address, or a multipart POST for uploads and lists of deletions. Every
// request names the current folder ("dir", PHPDir + "/" + each folder
// entered + "/") and its path check value ("k"); a script that answers
// anything but "1" fails the operation ("Веб-сервер хранилища не выполнил
// команду <script>").
// Replies are Windows-1251 text. There is no connection to keep: Connect and
// Disconnect only mark the worker.
#include "sync/workers/unServerWorker.h"

class TIniFile;

class EPHPException : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EPHPException"); }
};

struct THTTPConnectionParams {
    // The address of the scripts' folder; a script's name is appended to it
    // as it stands, so it ends with "/".
    QString PHPCommandsLink;
    // The store's root folder as the scripts name it.
    QString PHPDir;
    bool operator==(const THTTPConnectionParams &) const = default;
};

// Keys: prefix + "PHPCommandsLink", "PHPDir", both scrambled.
void ReadHTTPConnectionParams(THTTPConnectionParams &AParams, const TIniFile &AIniFile,
                              const QString &ASection, const QString &APrefix);
void WriteHTTPConnectionParams(const THTTPConnectionParams &AParams, TIniFile &AIniFile,
                               const QString &ASection, const QString &APrefix);

class THTTPServerWorker : public TServerWorker
{
public:
    explicit THTTPServerWorker(const THTTPConnectionParams &AConnectionParams);
    std::unique_ptr<TServerWorker> MakeAnother() const override;

    const THTTPConnectionParams &ConnectionParams() const { return FConnectionParams; }
    void SetConnectionParams(const THTTPConnectionParams &AParams);
    // PHPDir, "/", then each folder entered followed by "/".
    const QString &Path() const { return FPath; }
    bool Connected() const { return FConnected; }

    void ChangeDir(const QString &ADir, bool ACreate) override;
    using TServerWorker::ChangeDir;
    void ChangeDirUp() override;
    using TServerWorker::ChangeDirUp;
    void Connect() override;
    void CopyFile(const QString &AFileName, const QString &ASubDir, bool AMove) override;
    void DeleteDirectory(const QString &ADirName) override;
    void DeleteFile(const QString &AFileName) override;
    void DeleteFiles(const QStringList &AFileNames) override;
    // False on any failure.
    bool DirectoryExists(const QString &ADirName) override;
    void Disconnect() override;
    void Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                  qint64 AMaxSize) override;
    using TServerWorker::Download;
    // Shows AStatus alone: the scripts tell no size in advance.
    void DownloadProgress(const QString &AStatus, const QString &AFileName,
                          const QString &ALocalFileName, bool AVerify) override;
    // Raises every failure, never through HandleException.
    TDateTime FileDateTimeGMT(const QString &AFileName) override;
    // False on any failure.
    bool FileExists(const QString &AFileName) override;
    // Raises every failure, never through HandleException.
    qint64 FileSize(const QString &AFileName) override;
    void GetDirectories(QStringList &ADirs) override;
    void GetFiles(const QString &AMask, QStringList &AFiles) override;
    void MakeDir(const QString &ADir) override;
    void RenameDir(const QString &AOldDirName, const QString &ANewDirName) override;
    void RenameFile(const QString &AOldFileName, const QString &ANewFileName) override;
    TDateTime SetFileModificated(const QString &AFileName) override;
    TServerWorkerSupportedFeatures SupportedFeatures() const override
    {
        return TServerWorkerSupportedFeatures(swsfDeleteMultipleFiles) | swsfTransferFiles;
    }
    void Upload(QIODevice &AStream, const QString &AFileName, const QString &ASHA1Hash) override;
    using TServerWorker::Upload;

private:
    void UpdatePath();
    // The script's address with "?dir=", the path, "&k=" and the check value.
    QString ScriptURL(const QString &AScript) const;
    // The reply of a GET to the script with the extra arguments, as lines;
    // the single line "0" when no scripts' address is set.
    QStringList ExecuteScript(const QString &AScript, const QString &AArguments);
    // ExecuteScript that must answer "1" in at least AMinLines lines.
    QStringList Execute(const QString &AScript, const QString &AArguments, int AMinLines = 1);
    // The same through HandleException.
    void ExecuteHandled(const QString &AScript, const QString &AArguments);
    // A multipart POST of the local file AFileName as the part "uploadFile".
    QStringList PostFile(const QString &AScript, const QString &AArguments,
                         const QString &AFileName);
    QStringList List(const QString &AScript, const QString &AArguments);

    THTTPConnectionParams FConnectionParams;
    QString FPath;
    bool FConnected = false;
    QStringList FDirStack;
};
