#pragma once
// The field registry of a table: one row per field users may see (the
// standard fields first, then the user-defined ones), with its kind (standard
// field, user-data cell, calculated field), macro, formula and description;
// and what the registry does with its rows without showing itself: the
// user-data scheme it reads and stores, the rows it refuses to delete, the
// deletion itself and the field records a selection stands for.
//
//   auto *registry = new TTunedFieldsTableEx(rooms);
//   registry->CreateIndependent(etoSmallDictionary);
//   registry->Fill(false);
#include "engine/fields/unTlmUserDataFields.h"
#include "engine/tables/unTlmTable.h"

class TTlmBooleanField;
class TTlmEnumField;
class TTlmIntegerField;

class TTunedFieldsTableEx : public TTlmTable
{
public:
    // The base table whose fields are listed; CreateIndependent follows.
    explicit TTunedFieldsTableEx(TTlmTable *ABasedOnTable);
    QString ClassName() const override { return QStringLiteral("TTunedFieldsTableEx"); }

    TTlmTable *BasedOnTable() const { return FBasedOnTable; }
    TTlmStringField *BasedOnField() const { return FBasedOnField; }
    TTlmStringField *Name() const { return FName; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmStringField *Macro() const { return FMacro; }
    TTlmStringField *Formula() const { return FFormula; }
    TTlmIntegerField *UserDataFieldIndex() const { return FUserDataFieldIndex; }
    TTlmBooleanField *IsExternalTableField() const { return FIsExternalTableField; }

    // Empties the list and lists the base table's fields in field order, those
    // without foTuned first: active, neither hidden nor low-level, and with
    // AMacroOnly only those with a macro. A row's identifier is its field
    // record's for a calculated field, else the field's index as text.
    void Fill(bool AMacroOnly);

    // The current row's image by its kind (as the field records show them).
    int CurrentImageIndex() override;

protected:
    void CreateFields() override;

private:
    TTlmTable *FBasedOnTable;
    TTlmStringField *FBasedOnField = nullptr;
    TTlmStringField *FName = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmStringField *FMacro = nullptr;
    TTlmStringField *FFormula = nullptr;
    TTlmIntegerField *FUserDataFieldIndex = nullptr;
    TTlmBooleanField *FIsExternalTableField = nullptr;
};

// The user-data scheme of a table, read from its general value (empty for a
// table without user-data cells).
TTlmUserDataFieldsMeta ReadUserDataScheme(TTlmTable *ATable);
// Stores the scheme under the table's general-values key in a transaction of
// its own; every workstation then applies it.
void StoreUserDataScheme(TTlmTable *ATable, const TTlmUserDataFieldsMeta &AMeta);

// A user-data field moved from one cell to another: the field records of the
// views that name the former cell name the new one (in a transaction of
// their own), so that the views keep showing the field.
void TunedFieldsMoveCell(TTlmTable *ATable, int AFormerCell, int ACell);

// "К сожалению, под поля с пользовательскими данными заняты уже все ячейки
// памяти. …": the warning when no cell is free.
QString TunedFieldsNoFreeCellText();

// The rows of ASelected that may be deleted: the user needs the write right
// of the base table (refused with its error); standard fields and fields of
// other tables are taken out with one warning "Базовые поля нельзя удалить",
// and every calculated field's record must pass its delete check (the first
// refusal raises).
TIDs TunedFieldsDeletableRows(TTunedFieldsTableEx *ARegistry, const TIDs &ASelected);
// Deletes the rows: their cells go out of use (the scheme stored once; the
// values already kept in the cells stay) and the records of calculated fields
// are deleted.
void TunedFieldsDeleteRows(TTunedFieldsTableEx *ARegistry, const TIDs &ARows);
// The field records a confirmed selection stands for: a new record for every
// standard field or user-data cell (made in one transaction), the record of
// every calculated field.
TIDs TunedFieldsSelectedRecords(TTunedFieldsTableEx *ARegistry, const TIDs &ASelected);
