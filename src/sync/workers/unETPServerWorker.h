#pragma once
// The store on an ETP server (server/etp-store): one TCP connection, one
// request and reply per operation, the account, password and current folder
// sent with every request (there is no login). The current folder is the
// entered folders joined by "\", empty at the root.
//
// Every failure of a request is logged ("ETP.Execute <command>") and raised,
// never passed to HandleException. A reply that leaves the connection out of
// step (another request's echo, a broken stream, a time-out) closes it: the
// worker tells OnDisconnected once and the next Connect starts anew. An
// "ERROR" reply leaves the connection standing. A busy server's "BUSY" is
// asked again on a new connection after a pause (SetBusyRetries).
//
// Every connection's first request greets the server with the
// workstation's name ("hello"): the server counts the places a workstation
// holds by it, and tells a client that greets it where it stands in line
// while it waits for a place ("WAIT <n>"); the worker waits quietly (until
// the thread is asked to end, or a progress window is cancelled). An older
// server answers the greeting "Unknown command" and is not greeted again.
#include "sync/workers/unETPProtocol.h"
#include "sync/workers/unServerWorker.h"

#include <memory>

class TIniFile;
class TETPSocket;
class TETPResponse;

// The port of an ETP server unless the settings name another.
constexpr int ETPDefaultPort = 51502;

struct TETPConnectionParams {
    QString URL; // the server's host name or address
    int Port = 0; // 0 (not given): ETPDefaultPort
    QString Account;
    QString Password;
    bool operator==(const TETPConnectionParams &) const = default;
};

// Keys: prefix + "ETPURL", "ETPPort", "ETPAccount", "ETPPassword"; the texts
// scrambled, the port a number (51502 when missing).
void ReadETPConnectionParams(TETPConnectionParams &AParams, const TIniFile &AIniFile,
                             const QString &ASection, const QString &APrefix);
void WriteETPConnectionParams(const TETPConnectionParams &AParams, TIniFile &AIniFile,
                              const QString &ASection, const QString &APrefix);

class TETPServerWorker : public TServerWorker
{
public:
    explicit TETPServerWorker(const TETPConnectionParams &AConnectionParams);
    ~TETPServerWorker() override;
    std::unique_ptr<TServerWorker> MakeAnother() const override;

    const TETPConnectionParams &ConnectionParams() const { return FConnectionParams; }
    // New settings and a new connection object (the old connection closed).
    void SetConnectionParams(const TETPConnectionParams &AParams);
    void RecreateController();
    // The entered folders joined by "\".
    const QString &Path() const { return FPath; }
    bool Connected() const;
    // How long a reply may keep the worker waiting (5 s; 25 s for downloads).
    void SetTimeouts(int AReadMSecs, int ADownloadMSecs);
    // A server that answers "BUSY" is asked again on a new connection after
    // APauseMSecs, doubled each time, at most ATries times (3, from 1 s); a
    // server that kept the worker waiting in line before it answered so is
    // not asked again at once.
    void SetBusyRetries(int ATries, int APauseMSecs);
    // The name the worker greets the server with: ETPWorkstationName()
    // unless set.
    const QString &WorkstationName() const { return FWorkstationName; }
    void SetWorkstationName(const QString &AName) { FWorkstationName = AName; }

    // Runs a command: the request with the account, password and current
    // folder before AArguments, then AStreams (each whole, from its start);
    // the reply must hold at least AMinValues values (none empty unless
    // AAllowEmptyValues) and AMinFiles files.
    std::unique_ptr<TETPResponse> Execute(const QString &ACommand, const QStringList &AArguments,
                                          const QList<QIODevice *> &AStreams, int AMinValues,
                                          int AMinFiles, bool AAllowEmptyValues);
    // Execute with no minimums and empty values allowed; the reply dropped.
    void ExecuteCommand(const QString &ACommand, const QStringList &AArguments,
                        const QList<QIODevice *> &AStreams = {});

    void ChangeDir(const QString &ADir, bool ACreate) override;
    using TServerWorker::ChangeDir;
    void ChangeDirUp() override;
    using TServerWorker::ChangeDirUp;
    void Connect() override;
    void CopyFile(const QString &AFileName, const QString &ASubDir, bool AMove) override;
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
    // Uploads of this size and more go on from the bytes the server kept
    // of a try cut short (a verified upload only: the server keeps them by
    // its digest).
    static constexpr qint64 ResumedUploadSize = 256 * 1024;
    void Upload(QIODevice &AStream, const QString &AFileName, const QString &ASHA1Hash) override;
    using TServerWorker::Upload;

protected:
    // Goes on from the bytes kept where the server can (the same file still
    // on it); an older server sends the whole file, as it always did.
    void DownloadInto(const QString &AFileName, TServerPartialDownload &APartial,
                      bool AVerify) override;

private:
    // What a request sends and receives beside its lines: its streams, each
    // from a byte on (those before are on the server already), where its
    // reply's first file goes, and the file whose transfer it is (its
    // progress told, its stop asked: TransferStopped).
    struct TETPExchange {
        QList<QPair<QIODevice *, qint64>> Streams;
        TETPReplyTarget FirstFile;
        QString FileName;
        bool Upload = false;
    };
    std::unique_ptr<TETPResponse> Exchange(const QString &ACommand, const QStringList &AArguments,
                                           const TETPExchange &AExchange, int AMinValues,
                                           int AMinFiles, bool AAllowEmptyValues);
    // One try of Execute; etekBusy when the server is busy.
    std::unique_ptr<TETPResponse> ExecuteOnce(const QString &ACommand,
                                              const QStringList &AArguments,
                                              const TETPExchange &AExchange, int AMinValues,
                                              int AMinFiles, bool AAllowEmptyValues);
    // Sleeps AMSecs, ended early by the owner's stop (EServerTransferStopped).
    void Pause(int AMSecs, bool AUpload);
    void CreateController();
    // Opens the connection to the server (the old one closed); its first
    // request greets the server.
    // AUpload: the side whose stop ends the connect when no exchange set one.
    void OpenConnection(bool AUpload);
    // Greets the server on a new connection, waiting in line for a place
    // where the server says so.
    void Greet();
    void UpdatePath();
    // A broken connection: warns and tells OnDisconnected once.
    void ConnectionLost();
    bool AnswerIsOne(const QString &ACommand, const QString &AName);

    TETPConnectionParams FConnectionParams;
    std::unique_ptr<TETPSocket> FController;
    QStringList FDirStack;
    QString FPath;
    int FReadTimeoutMs = 5000;
    int FDownloadTimeoutMs = 25000;
    int FBusyTries = 3;
    int FBusyPauseMs = 1000;
    bool FWasConnected = false;
    // Whether the server keeps the bytes of an upload cut short ("uploadstate"):
    // not known yet (-1), no (0: it refused the command), yes (1).
    int FKeepsUploads = -1;
    QString FWorkstationName;
    bool FGreeted = false;      // the connection's greeting is done
    bool FServerGreets = true;  // the server knows the greeting (until it says otherwise)
    bool FWaitedInLine = false; // the last greeting waited in line
};

// The name of this workstation as the ETP worker gives it to the server: the
// workstation identifier and a token of this run (every program its own).
QString ETPWorkstationName();

// "name;yyyymmddhhnnss" of a "getfiles" reply with times: the name and the
// GMT time (0, and an error line logged, when the digits make no valid time;
// 0 without ";").
void ExtractFileNameAndDateTime(const QString &AValue, QString &AName, TDateTime &ATime);
