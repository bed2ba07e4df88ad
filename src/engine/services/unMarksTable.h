#pragma once
// Marks: a table with etoUseMarksTable has its own marks table (table name +
// "Marks", char name "Y") of named, coloured marks, and a record carries a
// set of marks in its "MR" field. A mark is set by hand or, when its kind is
// automatic, by its formula over the owner table's record on every post. The
// marks colour and embolden the record's row by priority, go to new records
// when enabled, and narrow access rights.
//
//   RegisterMarksTableClass();               // once, at start
//   TMarksStyle style = CurrentMarksStyle(orders);
//   style.ApplyFor(attribs);
#include "engine/tables/unTlmPeriodTables.h"

#include <optional>

class TTlmBooleanField;
class TTlmColorField;
class TTlmEnumField;
class TTlmFormulaField;
class TTlmIntegerField;
class TTlmLookupField;

// The colour "no colour" of a mark.
constexpr qint32 MarkNoColor = 0x1FFFFFFF;

// The look a record's marks give its row; a zeroed style sets nothing.
struct TMarksStyle {
    bool SetColor = false;
    qint32 ColorValue = 0;
    bool SetBold = false;
    bool BoldValue = false;
    bool SetItalic = false;
    bool ItalicValue = false;

    // Copies each set part: the colour into FontColor, bold and italic.
    void ApplyFor(TTlmTableColoringAttribs &AAttribs) const;
};

class TMarksTable : public TTlmTableWithNamedPeriodRecords
{
public:
    // The kinds of a mark.
    enum : int { mkManual = 0, mkAutomatic = 1 };

    TMarksTable();
    QString ClassName() const override { return QStringLiteral("TMarksTable"); }

    TTlmEnumField *Kind() const { return FKind; }
    TTlmColorField *Color() const { return FColor; }
    TTlmBooleanField *Bold() const { return FBold; }
    TTlmBooleanField *Italic() const { return FItalic; }
    TTlmIntegerField *Priority() const { return FPriority; }
    TTlmBooleanField *EnabledForNewRecords() const { return FEnabledForNewRecords; }
    TTlmFormulaField *Formula() const { return FFormula; }
    // nullptr when the database has no persons marks when this table is made.
    TTlmLookupField *WriteAccessWithMark() const { return FWriteAccessWithMark; }
    TTlmLookupField *WriteAccessWithoutMark() const { return FWriteAccessWithoutMark; }

    // The table whose records these marks mark: the one set, else the table
    // of the database whose marks table this is.
    TTlmTable *OwnerTable();
    void SetOwnerTable(TTlmTable *ATable) { FOwnerTable = ATable; }

    // Some mark is automatic; cached until the marks change.
    bool HasAutomaticMarks();
    // With a date: a manual mark whose "ActualTo" is empty or on or after it;
    // with 0: any manual mark.
    bool HasManualMarks(TDateTime ADate);
    // From AStyle on, the colour, bold and italic of the highest priority
    // among the listed marks that exist and are actual today (on equal
    // priorities the first listed wins; marks never switch bold or italic off).
    void GetMarksStyle(const TIDs &AMarks, TMarksStyle &AStyle);
    // Whether the current mark's formula holds for the owner table's current
    // record; a formula that cannot be parsed, linked or calculated is false
    // (the calculation error logged).
    virtual bool CheckCurrentAutomaticMarkForCurrent(TTlmTable *AOwner);

    // The automatic-mark image for kind 1, else the table's image.
    int GetImageIndexEx(int AKind);
    int CurrentImageIndex() override;

    // The inherited rights; writing also needs the write right of the
    // general settings table "Gen".
    void UpdateAccessByUser() override;

protected:
    void CreateGeneralFields() override;
    void DataChanged() override;

private:
    TTlmTable *FOwnerTable = nullptr;
    std::optional<bool> FHasAutomaticMarks;
    TTlmEnumField *FKind = nullptr;
    TTlmColorField *FColor = nullptr;
    TTlmBooleanField *FBold = nullptr;
    TTlmBooleanField *FItalic = nullptr;
    TTlmIntegerField *FPriority = nullptr;
    TTlmBooleanField *FEnabledForNewRecords = nullptr;
    TTlmFormulaField *FFormula = nullptr;
    TTlmLookupField *FWriteAccessWithMark = nullptr;
    TTlmLookupField *FWriteAccessWithoutMark = nullptr;
};

// Makes TMarksTable the class of every marks table.
void RegisterMarksTableClass();

// The marks table of a table as TMarksTable, nullptr when it has none.
TMarksTable *MarksTableOf(TTlmTable *ATable);
// The style of the current record's marks (zeroed without marks).
TMarksStyle CurrentMarksStyle(TTlmTable *ATable);
// Before a post (not while loading): every automatic mark is added to or
// removed from the current record's marks by its formula; manual marks stay.
// Nothing when the marks table has no automatic mark.
void UpdateAutomaticMarksForCurrent(TTlmTable *ATable);
// Edits and posts every record (recomputing the automatic marks), logged as
// one entry "Автоматическое выставление меток"; keeps the progress window
// alive and stops when it asks.
void UpdateAutomaticMarksForAllRecords(TTlmTable *ATable);
