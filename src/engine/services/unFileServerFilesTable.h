#pragma once
// The server-files table of the synchronisation subsystem, as far as the
// database needs it now: the catalogue of the files on the file store (one
// record per stored file or folder), read by the attached-files list of the
// database. Its behaviour (uploading, thumbnails, the panel of files) belongs
// to the synchronisation subsystem; the table is empty until that subsystem
// fills it.
#include "engine/tables/unTlmTable.h"

class TTlmBooleanField;
class TTlmRefField;
class TTlmEnumField;
class TTlmIntegerField;
class TTlmStringField;
class TTlmDateTimeFields;

// The module that keeps files on the server.
constexpr int FileServerModule = 26;

class TFileServerFilesTable : public TTlmTable
{
public:
    // State 0 "Доступен", 3 "Удален" (a tombstone).
    TTlmEnumField *State = nullptr;
    TTlmStringField *Path = nullptr;     // folder relative to the database folder
    TTlmStringField *RealName = nullptr; // the stored name, with the record prefix
    TTlmBooleanField *IsDirectory = nullptr;
    TTlmIntegerField *FileSize = nullptr; // stored as "Size"
    TTlmStringField *CRC32 = nullptr;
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

protected:
    void Create() override;
    void CreateFields() override;
};

extern TTlmTable *FileServerFilesTable;
// Registers the table (options etoAllowTune and etoUseMarksTable, name
// "FileServerFiles", char name "F") in the registry of the run.
void RegisterFileServerFilesTable();
