#pragma once
// The server-files table: the shared catalogue of the files on the file
// store, one record per stored file or folder, changed in ordinary
// transactions so that every workstation learns of added, moved and deleted
// files. A deleted file keeps its record in State 3 (a tombstone) until a
// file of the same name is added to the same folder.
//
// Path values are relative to the database folder and keep "\" as their
// separator (the catalogue is shared with workstations of other systems);
// they end with a separator. Names and paths compare without regard to
// case. The files themselves, their stored form and the panel that shows
// them live in the synchronisation subsystem (src/sync/files).
#include "engine/tables/unTlmTable.h"

#include <functional>

class TTlmBooleanField;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmImageField;
class TTlmIntegerField;
class TTlmRefField;
class TTlmStringField;

// The module that keeps files on the server.
constexpr int FileServerModule = 26;
// The states of a record.
constexpr int FileServerStateAvailable = 0;
constexpr int FileServerStateDeleted = 3;
// The thumbnail of a picture fits this box.
constexpr int FileServerThumbnailSize = 100;

class TFileServerFilesTable : public TTlmTable
{
public:
    // State 0 "Доступен", 3 "Удален" (a tombstone).
    TTlmEnumField *State = nullptr;
    TTlmImageField *Thumbnail = nullptr;
    TTlmStringField *Path = nullptr;     // folder relative to the database folder
    TTlmStringField *RealName = nullptr; // the stored name, with the record prefix
    TTlmBooleanField *IsDirectory = nullptr;
    TTlmIntegerField *FileSize = nullptr; // stored as "Size": the stored form's size
    TTlmStringField *CRC32 = nullptr;     // of the stored form, 8 hex digits
    // A template file: only users whose employee has (or lacks) the mark see
    // it when printing (references to the employees' marks).
    TTlmRefField *PrintByTemplateAccessWithMark = nullptr;
    TTlmRefField *PrintByTemplateAccessWithoutMark = nullptr;
    TTlmDateTimeFields *ChangeDateTime = nullptr;
    TTlmStringField *MaschineID = nullptr;

    QString ClassName() const override { return QStringLiteral("TFileServerFilesTable"); }
    // The date part of ChangeDateTime.
    TDateTime CurrentDataFileDate() override;
    int MaxRecordsPerFile() override { return 2000; }
    // A deleted record shows as deleted.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    // The shell's icon of a folder, or of the file's type.
    int CurrentImageIndex() override;

    // The local name of the current record: database folder + Path +
    // RealName, with "/" as separator.
    QString CurrentLocalName();

    // Counts the available files attached to any of the records of ATable
    // (files directly in the table's folder "<table>Files\" whose names start
    // with a record's identifier and "-"; with ACellIndex 0 to 15 only those
    // of that file cell), and appends their stored names to AFiles when
    // given. AExtensions (without dot, any case) restrict the types. With
    // AAnyFile the count stops at the first (0 or 1). 0 while the table is
    // not active.
    int GetFilesForEx(TTlmTable *ATable, const TIDs &AIDs, bool AAnyFile, QStringList *AFiles,
                      const QStringList &AExtensions = {}, int ACellIndex = -1);
    int GetFilesFor(TTlmTable *ATable, const TIDs &AIDs, bool AAnyFile, QStringList *AFiles)
    {
        return GetFilesForEx(ATable, AIDs, AAnyFile, AFiles);
    }
    // The space the available records take on the store: every file's size
    // and 1,024 bytes for every record, folders included.
    qint64 TotalFileSize();

protected:
    void Create() override;
    void CreateFields() override;
    // The machine and the user's employee and partner.
    void SetNewRecordValues() override;
    void BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                     TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerPartnerField(QString &AName, QString &ACaption,
                                    TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                 TTlmFieldOptions &AOptions) override;
};

extern TTlmTable *FileServerFilesTable;
// The table of the open database, nullptr without one.
TFileServerFilesTable *FileServerFiles();
// Registers the table (options etoAllowTune and etoUseMarksTable, name
// "FileServerFiles", char name "F") in the registry of the run.
void RegisterFileServerFilesTable();

// The icons of the records: the shell installs the small icon of a folder
// (ADirectory) or of a file's type; without it the table's own image.
using TFileServerImageIndexProc = std::function<int(const QString &AName, bool ADirectory)>;
void SetFileServerImageIndexProc(TFileServerImageIndexProc AProc);

// A stored path in the catalogue's form: "/" turned into "\".
QString FileServerPath(const QString &APath);
// Two catalogue paths name the same folder (separators of either kind,
// letter case ignored).
bool SameFileServerPath(const QString &A, const QString &B);
