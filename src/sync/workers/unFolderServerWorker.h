#pragma once
// The store on a folder of the file system: a local folder or a network
// share every workstation of the database reaches. The folder must exist and
// be writable: Connect and every listing prove it by writing an empty file
// "Connection" into the current folder, and fail with "Path not found"
// otherwise. A folder worker never loses its connection on its own.
//
// Anyone who may write the shared folder may plant a link there: a link
// whose target lies outside the store's folder (or nowhere) is never
// followed. Such a folder is not listed and cannot be entered; every
// operation on such a file is refused (EFileRefused), and the questions
// about one answer as for a missing file. A deletion goes through a handle
// of its folder opened from the store's root down, no folder on the way
// taken through a link: a folder swapped for a link out of the store after
// it was entered makes the deletion refused, never one outside.
#include "sync/workers/unServerWorker.h"

class TIniFile;

struct TFolderServerConnectionParams {
    QString Path; // the store's root folder
    bool operator==(const TFolderServerConnectionParams &) const = default;
};

// Key prefix + "Path", plain text.
void ReadFolderServerConnectionParams(TFolderServerConnectionParams &AParams,
                                      const TIniFile &AIniFile, const QString &ASection,
                                      const QString &APrefix);
void WriteFolderServerConnectionParams(const TFolderServerConnectionParams &AParams,
                                       TIniFile &AIniFile, const QString &ASection,
                                       const QString &APrefix);

class TFolderServerWorker : public TServerWorker
{
public:
    explicit TFolderServerWorker(const TFolderServerConnectionParams &AConnectionParams);
    std::unique_ptr<TServerWorker> MakeAnother() const override;

    const TFolderServerConnectionParams &ConnectionParams() const { return FConnectionParams; }
    // The current folder, with a trailing "/".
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
    void MakeDir(const QString &ADir) override;
    void RenameDir(const QString &AOldDirName, const QString &ANewDirName) override;
    void RenameFile(const QString &AOldFileName, const QString &ANewFileName) override;
    TDateTime SetFileModificated(const QString &AFileName) override;
    QStringList DeleteLeftovers(const QStringList &AEndings, TDateTime ABefore) override;
    TServerWorkerSupportedFeatures SupportedFeatures() const override { return swsfTransferFiles; }
    void Upload(QIODevice &AStream, const QString &AFileName, const QString &ASHA1Hash) override;
    using TServerWorker::Upload;

private:
    void UpdatePath();
    // The path of a name inside the current folder; EFileError for a name
    // that is not plain (IsPlainStoreName) or leads out of the store.
    QString Entry(const QString &AName) const;
    // Whether a name of the current folder is plain and stays in the store.
    bool Reachable(const QString &AName) const;
    // Whether the entry at APath is a link whose target lies outside the
    // store's folder, or nowhere.
    bool LeadsOut(const QString &APath) const;
    // Writes the empty "Connection" file into the current folder; "Path not
    // found" with the folder when it is missing or not writable.
    void CheckConnection();
    void RenameEntry(const QString &AOldName, const QString &ANewName);
    // A descriptor of the current folder, which the caller closes, opened
    // from the store's root down without following a link on the way (a
    // folder entered through a link inside the store along its target's own
    // folders); -1 with errno when it cannot be opened so.
    int OpenCurrentFolder() const;
    // Deletes a file (AFolder: an empty folder) of the current folder
    // through OpenCurrentFolder; nothing when it is not there.
    void RemoveEntry(const QString &AName, bool AFolder);

    TFolderServerConnectionParams FConnectionParams;
    QString FPath;
    bool FConnected = false;
    QStringList FDirStack;
};
