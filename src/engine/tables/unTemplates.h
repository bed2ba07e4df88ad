#pragma once
// Print-template groups: the one registry of the named groups of document
// templates (an order, a client, an invoice, …). Tables declare their group
// when they are created and add their shipped templates and the fillers that
// put a record's macros into a macro set. Here the registry only records;
// choosing, decoding and filling template files belongs to the documents
// subsystem.
#include "base/cuEnum.h"
#include "base/cuNode.h"

#include <QString>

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
class TSelectedRecordsMacrosFiller : public TMacrosFiller
{
public:
    using TMacrosFiller::TMacrosFiller;
};

using TMacrosFillerClass = std::unique_ptr<TMacrosFiller> (*)();

class TTemplate : public TNode
{
public:
    explicit TTemplate(const QString &AName) : FName(AName) {}

    // The file name of the template shipped beside the program.
    const QString &Name() const { return FName; }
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
};

// The registry of the run, made on first use.
TTemplates &Templates();
