#pragma once
// The files reports: "Существование файлов" compares the records of the
// file-server files table with the files really lying in the store's
// folders of attached files ("<table>Files\"), and repairs either side;
// "Добавления файлов по датам" counts the file records by date step.
//
// The store is reached through a worker the page opens
// (IFilesReportPage::OpenFilesStore); without a page, through the file
// processor of attached files. Names from the store never leave their
// folder: "Удалить файлы" deletes only rows whose Path is one folder name
// ending in "Files\" and whose RealName is a bare file name.
#include "reports/unReportStepRows.h"
#include "reports/unReportTables.h"

#include <memory>

class TServerWorker;
class TTlmDateField;

// A connected worker on the store of attached files, disconnected when it
// is freed.
class IFilesStore
{
public:
    virtual ~IFilesStore() = default;
    virtual TServerWorker *Worker() = 0;
};

class IFilesReportPage
{
public:
    virtual ~IFilesReportPage() = default;
    // The store, connected; nullptr for the file processor's own.
    virtual std::unique_ptr<IFilesStore> OpenFilesStore() = 0;
};

// The store of a page, or the file processor's of attached files.
std::unique_ptr<IFilesStore> OpenFilesReportStore(QObject *APage);

// The states of a row.
enum TFilesReportState { frsNormal = 0, frsNoFile = 1, frsNoRecord = 2 };

class TFilesReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TFilesReportTable"); }
    TTlmStringField *Path() const { return FPath; }
    TTlmStringField *RealName() const { return FRealName; }
    TTlmIntegerField *FileSize() const { return FFileSize; }
    TTlmEnumField *State() const { return FState; }
    TTlmBooleanField *TableRecordExist() const { return FTableRecordExist; }

    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

    // "Создать записи": a file-table record for each row whose identifier
    // has none (the others only logged); the number made.
    int CreateRecords(const TIDs &ARows);
    // "Удалить записи": the file-table records of the rows.
    void DeleteRecords(const TIDs &ARows);
    // "Удалить файлы": deletes the rows' files on the store; the rows
    // refused are returned and nothing of them is touched: by name (a Path
    // other than one folder "…Files\", a RealName that is not a bare file
    // name) as Path + RealName, by the store (a folder or file that leads
    // out of the store's own folder, one that is not there) with the
    // store's reason in brackets. The other rows are deleted all the same.
    QStringList DeleteFiles(const TIDs &ARows);

    // Whether the record a file of a folder is attached to exists.
    static bool RecordExists(const QString &APath, const QString &ARealName);
    // A Path of one folder name ending in "Files\" and a bare RealName.
    static bool SafeStoreName(const QString &APath, const QString &ARealName);

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;

private:
    TTlmStringField *FPath = nullptr;
    TTlmStringField *FRealName = nullptr;
    TTlmIntegerField *FFileSize = nullptr;
    TTlmEnumField *FState = nullptr;
    TTlmBooleanField *FTableRecordExist = nullptr;
};

class TFileCountsReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TFileCountsReportTable"); }
    TTlmDateField *Date() const { return FDate; }
    TTlmIntegerField *Count() const { return FCount; }

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;

private:
    TTlmDateField *FDate = nullptr;
    TTlmIntegerField *FCount = nullptr;
    TReportStepRows FRows{this};
};
