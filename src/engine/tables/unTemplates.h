#pragma once
// Print-template groups: the one registry of the named groups of document
// templates (an order, a client, an invoice, …). Tables declare their group
// when they are created and add their shipped templates and the fillers that
// put a record's macros into a macro set.
//
// A print command finds its group, asks it for the file to print with (the
// user's own template, one picked of several, or the shipped one copied into
// the database's "Templates/<group>/" folder) and decodes it:
//
//   TTemplateGroup *group = Templates().GroupByName("Order");
//   QString stored;
//   if (!group->AskUserTemplateFile(QString(), stored))
//       return;                                    // the picker was cancelled
//   const QString file = Templates().DecodeUserTemplateFile(stored);
//
// User templates are records of the file-server files table under
// "Templates\<group>\" (their local copies lie in the database folder) and
// the files of the group's local folder.
#include "base/knots/cuNode.h"
#include "base/process/cuEnum.h"
#include "base/values/cuID.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TMacros;
class TTlmTable;
class TTemplateGroup;

// Fills a macro set: the base fills it from its table's current record (the
// first record in the define mode).
class TMacrosFiller
{
public:
    TMacrosFiller() = default; // CreateEx: without a table
    explicit TMacrosFiller(TTlmTable *ATable) : FTable(ATable) {}
    virtual ~TMacrosFiller() = default;

    TTlmTable *Table() const { return FTable; }
    virtual void FillMacros(TMacros *AMacros);

private:
    TTlmTable *FTable = nullptr;
};

// The filler every table with a group gets: its records selected in a grid.
// In the define mode it also lists "RECORDS", the rows over the table, so
// that macro lists show the row fields.
class TSelectedRecordsMacrosFiller : public TMacrosFiller
{
public:
    using TMacrosFiller::TMacrosFiller;
    void FillMacros(TMacros *AMacros) override;
};

using TMacrosFillerClass = std::unique_ptr<TMacrosFiller> (*)();

class TTemplate : public TNode
{
public:
    explicit TTemplate(const QString &AName) : FName(AName) {}

    // The file name of the template shipped beside the program.
    const QString &Name() const { return FName; }
    // The shipped file: TemplatesSourcePath() + Name.
    QString FullSourceFileName() const;
    // The file name the shipped template's copy in the database bears: the
    // name the user sees in the print menus ("Заказ.doc" for "Order.doc"),
    // Name for a template without one.
    QString ShownFileName() const;
    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }
    const TModuleDepending *ModuleDepending() const { return FModuleDepending.get(); }
    // Adds a module the template needs; returns the template.
    TTemplate *NeedModule(int AModule);

private:
    QString FName;
    bool FActive = true;
    std::unique_ptr<TModuleDepending> FModuleDepending;
};

// A user template file: its local name, and its record on the file store
// (empty for a file only in the group's local folder).
struct TUserTemplateFile {
    QString FileName;
    TID ID;
};

class TTemplateGroup : public TNode
{
public:
    TTemplateGroup(const QString &AName, const QString &ACaption);
    ~TTemplateGroup() override;

    const QString &Name() const { return FName; }
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &AValue) { FCaption = AValue; }
    // Any template is active.
    bool Active() const;

    TTemplate *AddTemplate(const QString &AFileName);
    int TemplateCount() const { return int(SubCount()); }
    TTemplate *Templates(int AIndex) const { return static_cast<TTemplate *>(GetSub(AIndex)); }
    // Compared without regard to case.
    TTemplate *TemplateByName(const QString &AName) const;
    void ClearTemplates() { ClearSub(); }

    // The group owns the filler.
    void AddMacrosFiller(std::unique_ptr<TMacrosFiller> AFiller);
    void RegisterMacrosFiller(TMacrosFillerClass AClass);
    int MacrosFillerCount() const { return int(FMacrosFillers.size()); }
    TMacrosFiller *MacrosFillers(int AIndex) const { return FMacrosFillers[size_t(AIndex)].get(); }
    bool FillersCreated() const { return FFillersCreated; }
    // Makes the registered fillers once, then lets every filler fill the set.
    void FillMacros(TMacros *AMacros);
    // The table of the first filler that has one.
    TTlmTable *GetTable();
    // Frees every filler instance; registered classes stay.
    void ClearMacrosFillers();
    // Frees the fillers that fill from that table.
    void RemoveMacrosFillersOf(const TTlmTable *ATable);

    // The group's folder in the open database: Templates().LocalPath() +
    // Name + "/".
    QString LocalPath() const;
    // The files of the group on the file store the user may print with
    // (folders and deleted records skipped; a file hidden by the marks stays
    // hidden even when its local copy lies in the folder), then the other
    // files of the local folder. Names compare without regard to case.
    QList<TUserTemplateFile> GetUserTemplateFiles() const;
    // The file to print with: the one user template; one picked of several
    // (false when the picker is cancelled); without any, the shipped template
    // of that name (the first without a name) copied into the local folder
    // over an older copy. A missing shipped template raises "Шаблон не
    // найден: %1".
    bool AskUserTemplateFile(const QString &ATemplateName, QString &AFileName);

private:
    void CreateFillers();

    QString FName;
    QString FCaption;
    std::vector<std::unique_ptr<TMacrosFiller>> FMacrosFillers;
    std::vector<TMacrosFillerClass> FMacrosFillerClasses;
    bool FFillersCreated = false;
};

class TTemplates : public TNode
{
public:
    TTemplates() = default;
    ~TTemplates() override;

    // The group of that name (compared without regard to case), made and
    // appended when missing; an existing group without a caption takes it.
    TTemplateGroup *NeedGroup(const QString &AName, const QString &ACaption = {});
    TTemplateGroup *GroupByName(const QString &AName) const;
    int GroupCount() const { return int(SubCount()); }
    TTemplateGroup *Groups(int AIndex) const
    {
        return static_cast<TTemplateGroup *>(GetSub(AIndex));
    }
    // Every template becomes active when the enabled modules satisfy it.
    void ModulesDefined(const TIntegerDynArray &AEnabledModules);
    // What a closed database made: every filler instance and every template;
    // groups and registered filler classes stay.
    void ClearCreatedMacrosFillersAndTemplates();

    // The open database's folder + "Templates/"; empty without a database.
    QString LocalPath() const;
    // A new database's templates: every active group without a template of
    // the user gets a copy of its first shipped template in its local
    // folder, so that the templates section and the print menus list it. A
    // copy that fails is logged and left out. Returns the files made.
    QStringList CopyShippedTemplates();
    // A plain temporary copy of the stored file (its local copy made current
    // first), with the same extension; deleted when the program ends.
    QString DecodeUserTemplateFile(const QString &AStoredFile);
};

// The registry of the run, made on first use.
TTemplates &Templates();
// A table that goes takes its fillers out of every group, so that no group
// fills from a freed table (nothing to do once the registry is gone or was
// never made).
void ForgetTableMacrosFillers(const TTlmTable *ATable);

// The folder of the shipped templates (the program's folder by default),
// with a trailing "/".
QString TemplatesSourcePath();
void SetTemplatesSourcePath(const QString &APath);

// The picker of one of several template files, showing ATable (a
// TTemplateFilesTable); true with the picked record. The forms install it;
// without one several templates cannot be chosen and the first is used.
using TTemplatePickerProc =
    std::function<bool(const QString &ACaption, TTlmTable *ATable, TID &AID)>;
void SetTemplatePickerExecute(TTemplatePickerProc AProc);
// The small icon of a file for the picker; the forms install it (0 without).
using TTemplateFileImageIndexProc = std::function<int(const QString &AFileName)>;
void SetTemplateFileImageIndexProc(TTemplateFileImageIndexProc AProc);
