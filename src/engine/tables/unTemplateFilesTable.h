#pragma once
// The in-memory table of the template picker: one record per user template
// file of a group, with the file's icon and, for a file of the file store,
// its record there and that record's marks (which colour the row).
#include "engine/tables/unTlmTable.h"

class TTlmIntegerField;
class TTlmRefField;
class TTlmStringField;

class TTemplateFilesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTemplateFilesTable"); }

    // An independent table; the marks are those of the file-server files
    // table when it exists.
    void CreateEx();

    TTlmStringField *FileName() const { return FFileName; }
    TTlmIntegerField *FileImageIndex() const { return FFileImageIndex; }
    TTlmRefField *FileServerFileID() const { return FFileServerFileID; }
    // The marks copied from the file's record on the store.
    TTlmRefsField *FileServerFileMarks() const { return Marks(); }

    // The file's icon.
    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmStringField *FFileName = nullptr;
    TTlmIntegerField *FFileImageIndex = nullptr;
    TTlmRefField *FFileServerFileID = nullptr;
};
