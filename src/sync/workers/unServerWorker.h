#pragma once
// The one interface through which the system reaches a remote file store: a
// shared folder, an FTP server, a Yandex.Disk folder, the command scripts on
// a web server and the ETP server. A worker has a current folder on the
// store; names passed to its operations are names inside that folder, never
// paths. Times are GMT day numbers of the corrected clock, 0 when unknown.
//
// Every operation that talks to the store hands a failure to
// HandleException: true ends the operation quietly with its neutral result
// (false, 0, -1 or nothing listed), false raises the failure again. A worker
// is used by one thread at a time and has no lock of its own.
#include "base/process/cuExceptions.h"
#include "base/values/cuDateTime.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QMutex>

#include <functional>
#include <memory>

class QFile;
class QIODevice;

// The names a session has told of in its log (a name refused, a file that
// could not be fetched): each once, however often it comes again. The
// workers a processor makes share its record, so that a worker made anew
// after a failure does not tell the same name again.
class TServerNamesLogged
{
public:
    // True the first time AKey is offered.
    bool First(const QString &AKey);

private:
    QMutex FMutex;
    QSet<QString> FKeys;
};

// The record of the names told of for the database in the data folder
// ADataPath, kept for the program's run: the login's download and the
// running synchronisation, each with a processor of its own, tell a name
// once between them.
std::shared_ptr<TServerNamesLogged> SessionNamesLogged(const QString &ADataPath);

enum TServerWorkerSupportedFeature {
    swsfDeleteMultipleFiles = 1 << 0, // DeleteFiles removes a whole list at once
    swsfTransferFiles = 1 << 1,       // CopyFile works on the store itself
    swsfDirectFileStreaming = 1 << 2, // Upload may read an open file directly
};
Q_DECLARE_FLAGS(TServerWorkerSupportedFeatures, TServerWorkerSupportedFeature)
Q_DECLARE_OPERATORS_FOR_FLAGS(TServerWorkerSupportedFeatures)

// The keys that scramble the texts of the workers' settings: one for FTP
// and Yandex.Disk, one for the HTTP command scripts, one for ETP.
constexpr int ServerSettingsScrambleKey = 40231;
constexpr int HTTPServerSettingsScrambleKey = 40237;
constexpr int ETPServerSettingsScrambleKey = 40253;

// The verified transfers of the workers give up after this many tries whose
// sizes disagree.
constexpr int ServerWorkerVerifyTries = 3;

// The largest file a store holds or the program sends to one: the largest
// data file. Files of a folder store, and the local files sent, are read
// guarded (cuGuardedFile): a pipe, a link or a larger file is refused.
constexpr qint64 MaxStoreFileSize = qint64(4) << 30;

// A transfer its owner stopped (TServerWorker::SetTransferStop): it ends at
// once, and what came of a download stays for the next try.
class EServerTransferStopped : public EAbort
{
public:
    QString ClassName() const override { return QStringLiteral("EServerTransferStopped"); }
};

// What a download keeps of a file in a local file as the bytes come, to go
// on from after a cut: the bytes so far, and what the store called the file
// when they came (a worker that cannot go on keeps no name).
struct TServerPartialDownload {
    QFile *File = nullptr; // open for reading and writing; holds the bytes so far
    QString Tag;           // empty: its bytes are of no file the store named
    // Saves Tag beside the bytes; called when it changed, before more come.
    std::function<void()> SaveTag;
    // The file goes on from AFrom (0: from its start) as the store now names
    // it ATag: the bytes after AFrom go, then the name is saved when it
    // changed. EFileError when the local file cannot be cut.
    void GoOnFrom(qint64 AFrom, const QString &ATag);
};

// While it lives, the exchanges of a worker's client (the ETP socket, the
// FTP client: SetStop, HasStop) end soon after AStop says so, unless an
// outer scope set a stop of its own.
template <class TClient> class TClientStopScope
{
public:
    TClientStopScope(TClient &AClient, std::function<bool()> AStop)
        : FClient(AClient), FOwn(!AClient.HasStop())
    {
        if (FOwn)
            FClient.SetStop(std::move(AStop));
    }
    ~TClientStopScope()
    {
        if (FOwn)
            FClient.SetStop({});
    }
    TClientStopScope(const TClientStopScope &) = delete;
    TClientStopScope &operator=(const TClientStopScope &) = delete;

private:
    TClient &FClient;
    bool FOwn;
};

class TServerWorker
{
public:
    using TDisconnectedEvent = std::function<void(TServerWorker *)>;
    // A file's transfer so far: its bytes moved (a download's counted from
    // the file's start, also when it went on from a byte a try before
    // reached) against its size (-1 when not known).
    using TTransferProgress =
        std::function<void(const QString &AFileName, bool AUpload, qint64 ADone, qint64 ASize)>;
    // Asked while a transfer waits for the other side (AUpload: it sends):
    // true ends it at once with EServerTransferStopped. AGoesOn: the
    // transfer goes on from the byte it reached at its next try, so a stop
    // costs it nothing (its owner may stop it to renew a lock); one that
    // would begin again is stopped only when its owner ends it.
    using TTransferStop = std::function<bool(bool AUpload, bool AGoesOn)>;

    TServerWorker() = default;
    virtual ~TServerWorker() = default;
    TServerWorker(const TServerWorker &) = delete;
    TServerWorker &operator=(const TServerWorker &) = delete;

    // A new worker of the same kind with the same settings, not connected:
    // a second connection to the same store. None where the kind has none.
    virtual std::unique_ptr<TServerWorker> MakeAnother() const { return nullptr; }

    // Fired when the worker's connection ends (on its own, or by Disconnect
    // where the worker says so).
    const TDisconnectedEvent &OnDisconnected() const { return FOnDisconnected; }
    void SetOnDisconnected(TDisconnectedEvent AEvent) { FOnDisconnected = std::move(AEvent); }

    // Enters the sub-folder ADir; with ACreate a missing one is made first,
    // without it a missing folder is an error.
    virtual void ChangeDir(const QString &ADir, bool ACreate) = 0;
    virtual void ChangeDirUp() = 0;
    // Opens the connection and stands in the store's root folder.
    virtual void Connect() = 0;
    // Copies (AMove: moves) a file into the sub-folder ASubDir; the base
    // only logs.
    virtual void CopyFile(const QString &AFileName, const QString &ASubDir, bool AMove);
    virtual void DeleteDirectory(const QString &ADirName);
    virtual void DeleteFile(const QString &AFileName);
    // Deletes the whole list only where swsfDeleteMultipleFiles is offered;
    // the base logs and deletes nothing.
    virtual void DeleteFiles(const QStringList &AFileNames);
    virtual bool DirectoryExists(const QString &ADirName) = 0;
    virtual void Disconnect() = 0;
    // AData gets the file's bytes: all of them (AMaxSize 0) or at most
    // AMaxSize where the worker can ask for a part. AVerify checks the
    // transfer where the worker can.
    virtual void Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                          qint64 AMaxSize) = 0;
    // Downloads to a local file while the progress window shows AStatus
    // (workers that can show no progress show nothing).
    virtual void DownloadProgress(const QString &AStatus, const QString &AFileName,
                                  const QString &ALocalFileName, bool AVerify);
    virtual TDateTime FileDateTimeGMT(const QString &AFileName) = 0;
    virtual bool FileExists(const QString &AFileName) = 0;
    virtual qint64 FileSize(const QString &AFileName) = 0;
    // Adds the names of the current folder's sub-folders.
    virtual void GetDirectories(QStringList &ADirs) = 0;
    // Adds the names of the files matching AMask: "*" or "*.ext".
    virtual void GetFiles(const QString &AMask, QStringList &AFiles) = 0;
    // As GetFiles, with each file's modification time (GMT) at its index;
    // the base gives 0 for every name.
    virtual void GetFilesDateTime(const QString &AMask, QStringList &AFiles,
                                  QList<TDateTime> &ADateTimes);
    virtual void MakeDir(const QString &ADir);
    virtual void RenameDir(const QString &AOldDirName, const QString &ANewDirName);
    virtual void RenameFile(const QString &AOldFileName, const QString &ANewFileName);
    // Sets the file's modification time to the stamp clock's now and
    // returns the time it asked for.
    virtual TDateTime SetFileModificated(const QString &AFileName) = 0;
    // The clock of SetFileModificated: the corrected GMT now unless its
    // owner gives another (the synchronisation gives the store's own clock
    // as it measured it, so that times on the store are the store's).
    using TStampClock = std::function<TDateTime()>;
    void SetStampClock(TStampClock AClock) { FStampClock = std::move(AClock); }
    virtual TServerWorkerSupportedFeatures SupportedFeatures() const { return {}; }
    // Stores the whole stream (from its start) as AFileName: first under the
    // name with the extension ".uploading", renamed at the end, so nobody
    // sees a half-written file under the final name. ASHA1Hash is empty
    // unless a verification was asked.
    virtual void Upload(QIODevice &AStream, const QString &AFileName,
                        const QString &ASHA1Hash) = 0;

    // Deletes what writes cut short left in the current folder: files whose
    // name ends with one of AEndings (compared ignoring case; ".uploading",
    // the temporary name of every upload, among them) and whose time on the
    // store lies before ABefore (the store's clock). The folder worker also
    // deletes the temporary files of its own replacements (".~….tmp").
    // Returns the names deleted; store errors are raised.
    virtual QStringList DeleteLeftovers(const QStringList &AEndings, TDateTime ABefore);

    // A listing (GetFiles, GetFilesDateTime, GetDirectories) that failed but
    // was answered with nothing rather than an error: the last listing's
    // names are not the folder's content. Cleared by each listing.
    bool LastListingFailed() const { return FLastListingFailed; }

    // Enters each folder in turn (EFileError, before any, when one is no
    // plain name); goes up as many levels as ASubDirs holds.
    void ChangeDir(const QStringList &ASubDirs, bool ACreate);
    void ChangeDirUp(const QStringList &ASubDirs);
    // The whole file to a local file, created or replaced atomically once
    // whole; until then its bytes wait in PartialFileName, where the next
    // try goes on from (DownloadInto). A failed download raises; a failure
    // writing the local file goes through HandleException.
    void Download(const QString &AFileName, const QString &ALocalFileName, bool AVerify);
    TDateTime FileDateTimeLocal(const QString &AFileName);
    // Uploads a local file under its own name, or as AFileName; with
    // AVerify its SHA-1 digest goes with it ("ServerWorker.UploadHash …").
    void Upload(const QString &ALocalFileName, bool AVerify);
    void Upload(const QString &ALocalFileName, const QString &AFileName, bool AVerify);

    // AFileName with its extension replaced by ".uploading".
    static QString UploadingFileName(const QString &AFileName);
    // Whether a file name matches a mask of "*" or "*.ext" (the extension
    // compared ignoring letter case).
    static bool MatchesMask(const QString &AFileName, const QString &AMask);
    // The extension a mask asks for, without "*.": "ts" for "*.ts", empty
    // for "*" (every file).
    static QString MaskExtension(const QString &AMask);
    // The SHA-1 digest of a local file as 40 lower-case hex digits (the file
    // read with others still allowed to write it). EFileError when it cannot
    // be read.
    static QString FileSHA1(const QString &ALocalFileName);
    // Whether a name is a plain name of a file or folder inside the current
    // folder: not empty, not "." or "..", no "/" or "\", no control
    // character, no half of a surrogate pair. A store's listing gives only
    // such names (whatever its server sent), so that a name from the store
    // never reaches outside the local folder it is fetched into.
    static bool IsPlainStoreName(const QString &AName);

    // Told the progress of every transfer of a file that counts its bytes
    // (as they come or go); and asked whether a transfer under way stops.
    void SetTransferProgress(TTransferProgress AEvent) { FTransferProgress = std::move(AEvent); }
    const TTransferProgress &TransferProgress() const { return FTransferProgress; }
    void SetTransferStop(TTransferStop AStop) { FTransferStop = std::move(AStop); }
    bool TransferStopped(bool AUpload, bool AGoesOn = true) const
    {
        return FTransferStop && FTransferStop(AUpload, AGoesOn);
    }

    // The local file a download to ALocalFileName keeps its bytes in until
    // it is whole ("….partial"), and the name the store gave the file
    // beside it ("….partial-tag"): a download cut short, or stopped, goes
    // on from there at its next try where the worker can.
    static QString PartialFileName(const QString &ALocalFileName);
    static QString PartialTagFileName(const QString &ALocalFileName);

    // The record of names told of in the log; the worker's own unless its
    // processor shares one.
    const std::shared_ptr<TServerNamesLogged> &NamesLogged() const { return FNamesLogged; }
    void ShareNamesLogged(std::shared_ptr<TServerNamesLogged> ANames)
    {
        FNamesLogged = std::move(ANames);
    }

protected:
    // Runs AOperation so that its web requests break off soon after the
    // owner stops the transfer (SetTransferStop; a web request begins again
    // at its next try); that raises EServerTransferStopped.
    void RunWebStoppable(bool AUpload, const std::function<void()> &AOperation);
    // DownloadProgress of the workers that count what they receive: the
    // whole file to a local file while the progress window shows AStatus
    // with the bytes so far against the file's size.
    void DownloadCountingBytes(const QString &AStatus, const QString &AFileName,
                               const QString &ALocalFileName, bool AVerify);
    // One try of a download into APartial: from the bytes it holds where the
    // store can go on from them (the file the store still names by its
    // Tag), otherwise from the file's start (its bytes dropped first). The
    // base fetches the whole file (Download to memory) and names none.
    virtual void DownloadInto(const QString &AFileName, TServerPartialDownload &APartial,
                              bool AVerify);
    // Tells the progress of a transfer (TransferProgress).
    void TellTransfer(const QString &AFileName, bool AUpload, qint64 ADone, qint64 ASize) const
    {
        if (FTransferProgress)
            FTransferProgress(AFileName, AUpload, ADone, ASize);
    }

    // True: the failure is handled and the operation ends quietly. The base
    // logs "ServerWorker" with the failure and answers false.
    virtual bool HandleException(const std::exception &E);
    void DoDisconnected();
    void SetLastListingFailed(bool AValue) { FLastListingFailed = AValue; }
    // What every listing does with the names its server sent: from index
    // AFrom of ANames on, only the plain names (IsPlainStoreName) that match
    // AMask stay ("*" or empty: every plain name), and with them the times at
    // the same indexes of ATimes. A name refused is logged once in the
    // worker's life ("ServerWorker.NameRefused").
    void KeepPlainListedNames(QStringList &ANames, qsizetype AFrom, const QString &AMask,
                              QList<TDateTime> *ATimes = nullptr);
    // The time a file's modification is set to now.
    TDateTime StampNow() const;

private:
    TDisconnectedEvent FOnDisconnected;
    TStampClock FStampClock;
    TTransferProgress FTransferProgress;
    TTransferStop FTransferStop;
    bool FLastListingFailed = false;
    std::shared_ptr<TServerNamesLogged> FNamesLogged = std::make_shared<TServerNamesLogged>();
};
