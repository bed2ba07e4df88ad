#pragma once
// The files panel without its window: the list of one folder of stored
// files (the local copies under the database folder merged with the records
// of the server-files table), its sorting, status text and command states,
// and the commands that change files (add, upload, extract, create a folder,
// rename, delete, move, copy and paste). The window (TFilesSubForm) shows
// the entries and the selection and answers the few questions through
// TFilesPanelHooks; message boxes go through ShowMessageBox.
//
//   TFilesPanel panel;
//   panel.Initialize({ffoUseCells, ffoShowLevelUpButton});
//   panel.SetPrefixOnly(record + "-");
//   panel.SetPath("OrdersFiles\\");
//   panel.Fill();
//   panel.AddFiles({"/home/me/scan.pdf"}, {}, nullptr, true);
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "engine/fields/unTlmUserDataFields.h"
#include "sync/unServerProcessor.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TFileServerFilesTable;
class TTemplateGroup;

enum TFilesFormOption : quint32 {
    ffoUseCells = 1u << 0,            // the record's file cells
    ffoNoLocalFiles = 1u << 1,        // nothing from the local folder
    ffoNoServerFiles = 1u << 2,       // nothing from the server-files table
    ffoShowLevelUpButton = 1u << 3,   // the path bar with the level-up button
    ffoHideCreateDirButton = 1u << 4,
    ffoShowTemplateCommands = 1u << 5, // a template's source and the macro list
    ffoShowScanButton = 1u << 6,
    ffoFileImages = 1u << 7, // the open dialog offers pictures only
};
Q_DECLARE_FLAGS(TFilesFormOptions, TFilesFormOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilesFormOptions)

enum TFilesSubFormIconSize : int {
    fis16 = 0,  // table view, 16-pixel icons
    fis52 = 1,  // icons, 52-pixel tiles
    fis104 = 2, // large icons, 104-pixel tiles
};

// The sort columns.
enum TFilesSortColumn : int { fscName = 0, fscDate = 1, fscType = 2, fscSize = 3 };

// One entry of the list.
class TFileItem
{
public:
    TFileItem(int ACellIndex, const QString &ARealName, const QString &ALocalPath,
              bool AIsDirectory, const TID &AID);

    // The local copy: the folder and the stored name (letter case as on disk
    // when the local copy was listed).
    QString LocalFileName() const { return LocalPath + RealName; }
    bool IsEmptyFileCell() const { return RealName.isEmpty(); }
    // Read from the local copy once when not known yet (a missing copy, or a
    // folder, keeps what is known).
    TDateTime ChangeDateTime();
    QString CRC32();
    qint64 FileSize();
    // The extension in upper case, empty for folders and empty cells.
    QString TypeText() const;

    QString LocalPath;
    QString Caption;
    int FileCellIndex = -1;
    TID ID;
    QString RealName;
    bool IsDirectory = false;
    bool Server = false;
    bool LocalExists = false;
    int State = 0;
    TIDs Marks;
    QByteArray ServerThumbnail; // the record's picture, when it has one

    TDateTime FChangeDateTimeValue = 0;
    QString FCRC32Value;
    qint64 FFileSizeValue = 0;
};

// The state of one command.
struct TFilesCommandState {
    bool Visible = false;
    bool Enabled = false;
};

enum TFilesCommand : int {
    fcCreateDir,
    fcAddFiles,
    fcAddOriginalTemplate,
    fcScan,
    fcAddFromWeb,
    fcUpload,
    fcDownload,
    fcRename,
    fcEdit,
    fcImageReduceSize,
    fcImageResetMetadata,
    fcMakePDFCopy,
    fcDelete,
    fcCopy,
    fcPaste,
    fcMacroList,
    fcMarksTable,
    fcEmptyFileCellAdd,
    fcEmptyFileCellScan,
    fcCount
};
using TFilesCommandStates = std::array<TFilesCommandState, fcCount>;

// What the panel asks of its window.
struct TFilesPanelHooks {
    // Before every change of files (a record window stores its record).
    std::function<void()> BeforeChange;
    // A folder was created, renamed or deleted.
    std::function<void()> DirsChange;
    // The path changed.
    std::function<void()> PathChange;
    // A one-line input; true on OK.
    std::function<bool(const QString &ACaption, const QString &APrompt, QString &AValue)>
        InputQuery;
    // The picture's thumbnail of at most AWidth x AHeight pixels (a stored
    // file is decoded first), empty for anything else.
    std::function<QByteArray(const QString &AFileName, int AWidth, int AHeight)> MakeThumbnail;
    // The panel lies on the main window (the marks command).
    std::function<bool()> OnMainWindow;
    // A whole-number input of at least AMin; true on OK.
    std::function<bool(const QString &ACaption, const QString &APrompt, int &AValue, int AMin)>
        IntegerQuery;
    // The picture of the file shrunk proportionally into AMaxWidth x
    // AMaxHeight and encoded in the format of its extension (PNG for "png",
    // JPEG otherwise); empty when it is no picture or already fits.
    std::function<QByteArray(const QString &AFileName, int AMaxWidth, int AMaxHeight)>
        ShrinkImage;
    // Saves a PDF copy of a text document (raises on failure).
    std::function<void(const QString &ADocument, const QString &APDF)> SaveAsPDF;
    // Shows collected error lines under a caption.
    std::function<void(const QString &ACaption, const QStringList &ALines)> ShowLines;
    // A refused drop.
    std::function<void()> Beep;
};

class TFilesPanel
{
public:
    TFilesPanel();
    ~TFilesPanel();
    TFilesPanel(const TFilesPanel &) = delete;
    TFilesPanel &operator=(const TFilesPanel &) = delete;

    TFilesPanelHooks &Hooks() { return FHooks; }

    // ---- settings
    void Initialize(TFilesFormOptions AOptions);
    TFilesFormOptions Options() const { return FOptions; }
    const QString &Path() const { return FPath; }
    // Stores the path and what follows from it; false when unchanged.
    bool SetPath(const QString &AValue);
    bool PathIsTemplatesRoot() const { return FPathIsTemplatesRoot; }
    bool PathIsTemplates() const { return FPathIsTemplates; }
    TTemplateGroup *PathTemplates() const { return FPathTemplates; }
    TFilesMode FilesMode() const { return FFilesMode; }
    const QString &PrefixOnly() const { return FPrefixOnly; }
    bool SetPrefixOnly(const QString &AValue);
    const QString &PrefixIgnore() const { return FPrefixIgnore; }
    bool SetPrefixIgnore(const QString &AValue);
    bool ReadOnly() const { return FReadOnly; }
    bool SetReadOnly(bool AValue);
    const QString &FileCellsMetaText() const { return FFileCellsMetaStr; }
    bool SetFileCellsMeta(const QString &AValue);
    const TTlmFileCellsMeta &FileCellsMeta() const { return FFileCellsMeta; }
    TFilesSubFormIconSize IconSize() const { return FIconSize; }
    // Resets the sort to the name column, ascending.
    void SetIconSize(TFilesSubFormIconSize AValue);
    int SortColumn() const { return FSortColumnIndex; }
    bool SortReverse() const { return FSortReverse; }
    // The current column reverses, another sorts ascending.
    void SortBy(int AColumn);

    // ---- the list
    // Rebuilds the list as a whole and keeps the selection of the entries
    // that are still there.
    void Fill();
    // Sorts the entries (folders first).
    void Sort();
    int Count() const { return int(FEntries.size()); }
    TFileItem *Entries(int AIndex) const { return FEntries[size_t(AIndex)].get(); }
    int IndexOf(const TFileItem *AItem) const;
    QList<TFileItem *> Selected;
    // The entry of a stored name (folder flag), nullptr when the list has none.
    TFileItem *FindEntry(const QString &ARealName, bool AIsDirectory) const;
    // The table's version at the last fill.
    int DataVersion() const { return FDataVersion; }
    // The server-files table's changes come from the panel itself.
    int NotifyLock() const { return FNotifyLock; }

    // The sub-folders of the current path: table folders and "Templates" at
    // the root, template groups under "Templates\", folders on disk below.
    QStringList SubDirs() const;
    QString DirCaption(const QString &AParentPath, const QString &AName) const;
    // The path bar: shown with ffoShowLevelUpButton below the first level;
    // the captions of the path's folders from the second on.
    bool PathBarVisible() const;
    QString PathBarText() const;
    QString LevelUpPath() const;
    // The status of the selection (or of the whole list).
    QString FormStatus() const;
    // The commands' states for the selection.
    TFilesCommandStates CommandStates() const;
    // The database folder + the path, with letter case as on disk.
    QString LocalFolder() const;

    // ---- commands (each may raise; the list is refilled)
    // Adds files to the current folder (for the record of PrefixOnly); see
    // the unit's description. AErrors collects one line per failing file;
    // without it the first failure raises.
    void AddFiles(const QStringList &AFiles, const QStringList &ANewNames, QStringList *AErrors,
                  bool AAsk);
    void AddFile(const QString &AFile, const QString &ANewName);
    // Uploads entries to the store and registers them.
    void Upload(const QList<TFileItem *> &AItems, QStringList *AErrors);
    // The selected files that are not on the store.
    void UploadSelected();
    // Extracts the selected files into AFolder; the names made.
    QStringList Download(const QString &AFolder);
    void CreateDir();
    void Rename();
    void Delete();
    // Moves the selected files into the folder entry.
    void MoveInto(TFileItem *AFolder);
    // Plain copies of the selected files in a new temporary folder (deleted
    // when the program ends).
    QStringList CopyToTemporaryFolder();
    // Adds pasted files; with AMove the sources added go.
    void Paste(const QStringList &AFiles, bool AMove);
    void Edit();
    // How an entry opens.
    enum TOpenKind { okNone, okFolder, okShell, okPicture, okDownload };
    TOpenKind OpenKind(TFileItem *AItem) const;
    // A folder entry becomes the path.
    void OpenFolder(TFileItem *AItem);
    // A plain copy of the file named by its caption in a new temporary
    // folder (its local copy made current first).
    QString DecodeToTemporaryFile(TFileItem *AItem);

    // ---- commands that bring files in from outside or derive new ones
    // APattern holds one "%s": replaced by nothing, or by 1, 2, 3... while
    // the list holds a folder or file of that name (after the prefix).
    QString MakeUniqueName(const QString &APattern) const;
    // Where the next scanned picture goes: "Image%s.png" made unique, or
    // "CellFile-<cell + 1>-Image.png" for an empty cell (ACellIndex >= 0).
    void BeginScan(int ACellIndex);
    const QString &ScanDestFileName() const { return FScanDestFileName; }
    // Adds a scanned picture under the name BeginScan chose.
    void AddScannedFile(const QString &AFileName);
    // Asks for an address (http or https) and adds the file downloaded from it.
    void AddFromWeb();
    // Downloads AURL into a temporary file and adds it; false when cancelled.
    bool AddFromURL(const QString &AURL);
    // The shipped source of every active template of the group of the path.
    void AddOriginalTemplate();
    // Shrinks the selected pictures to a size asked for; the summary always
    // shows.
    void ImageReduceSize();
    // Strips the metadata of the selected JPEG files.
    void ImageResetMetadata();
    // A PDF copy of the one selected "doc" or "docx" file, in the same cell.
    void MakePDFCopy();
    // Files dropped on the panel, under their new names (their own when
    // empty). Refused with a message without write access; with a beep at
    // the root and the templates root.
    void DropFiles(const QStringList &AFiles, const QStringList &ANewNames);

    // Asks for a name until it is usable: false when cancelled. An existing
    // entry of that name raises.
    bool InputName(const QString &ACaption, const QString &APrompt, QString &AName,
                   const QString &AExt, const TFileItem *AThis = nullptr);

private:
    void BeforeChange();
    bool UserCanWrite() const;
    // The selected files (not folders, not empty cells) with one of the
    // extensions (lower case, without dot).
    QList<TFileItem *> SelectedFilesOf(const QStringList &AExts) const;
    // The stored name of an entry without the record prefix.
    QString NameWithoutPrefix(const TFileItem *AItem) const;
    // Makes the local copy current and decodes it into a new temporary file
    // with its extension; empty when there is no local copy.
    QString DecodeToTemp(TFileItem *AItem, bool AHandleErrors);
    bool Filtered(const QString &AName) const;
    bool CellsUsed() const;
    void UpdateFromPath();
    // The store's folder of the path: the processor connected and standing in it.
    std::unique_ptr<TFileServerProcessor> ConnectToPath(bool ACreate);

    TFilesPanelHooks FHooks;
    bool FReadOnly = false;
    QString FPath;
    bool FPathIsTemplatesRoot = false;
    bool FPathIsTemplates = false;
    TTemplateGroup *FPathTemplates = nullptr;
    TFilesMode FFilesMode = fmAttachedFiles;
    TFilesSubFormIconSize FIconSize = fis52;
    TFilesFormOptions FOptions;
    QString FPrefixOnly;
    QString FPrefixIgnore;
    int FSortColumnIndex = fscName;
    bool FSortReverse = false;
    int FDataVersion = -1;
    int FNotifyLock = 0;
    QString FFileCellsMetaStr;
    TTlmFileCellsMeta FFileCellsMeta;
    QString FScanDestFileName;
    std::vector<std::unique_ptr<TFileItem>> FEntries;
};

// The quota of the maker's hosted store in bytes: (extra megabytes + 100)
// x 1,048,576.
qint64 FilesUploadQuota(qint64 AExtraServerDiskSpaceMB);
// The general settings keep the mode's files on an external server (FTP or
// Yandex.Disk of the user's own) in place of the account's store.
bool FilesOnExternalServer(TFilesMode AMode);
// Whether uploads in the mode count against the quota: only on the maker's
// hosted store, and only while the mode's files are not kept on an external
// server.
bool FilesQuotaApplies(TFilesMode AMode);
// The name of an extracted file: the caption with extension made valid, the
// name without extension cut by whole characters to 120 UTF-16 units and so
// that the whole name with a free name's number (FilesFreeName) fits the 255
// bytes of UTF-8 a Linux file name may take.
QString FilesExtractName(const QString &ACaptionWithExt);
// The first free name "<name> (n).<ext>" in the folder.
QString FilesFreeName(const QString &AFileName);
// Deletes a folder of the worker's current folder on the store with
// everything in it (stores that delete only empty folders included).
void DeleteStoreFolder(TServerWorker &AWorker, const QString &AName);
// A new temporary folder (with its trailing "/") for plain copies of stored
// files; removed with its contents when the program ends (or earlier).
QString NewFilesTemporaryFolder();
void DeleteFilesTemporaryFolders();
