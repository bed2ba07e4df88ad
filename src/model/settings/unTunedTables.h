#pragma once
// User-defined views and fields. "TunedFields" lists the fields users add to
// their views: a standard field of a base table (kind 0), a user-data cell
// (kind 1) or a calculated field whose value is a formula over the base
// table's fields (kind 2; tables with etoAllowTune build such records into
// fields named "Field" + the record's identifier). "TunedTables" lists the
// views: a base table, a list of those fields, quick filters, a colour, a
// place in the sections list and who may see and change it.
#include "engine/tables/unTlmPeriodTables.h"

class TTlmBooleanField;
class TTlmColorField;
class TTlmEnumField;
class TTlmFormulaField;
class TTlmRefField;
class TTlmRefsField;
class TTlmTableNameField;
struct TTlmTunedFieldAccess;

// Kinds of "TunedFields" records.
enum TTunedFieldKind : int { tfkStandard = 0, tfkUserData = 1, tfkCalculated = 2 };
// The items of a "Kind" of field records, with their images.
void FillTunedFieldKinds(TEnum &AEnum);
// Who sees a view or a field's values.
enum TTunedAccessKind : int { takOwner = 0, takBaseTableUsers = 1 };

class TTunedFieldsTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TTunedFieldsTable"); }

    TTlmTableNameField *BasedOnTable() const { return FBasedOnTable; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmStringField *BasedOnField() const { return FBasedOnField; }
    TTlmStringField *ViewName() const { return FViewName; }
    TTlmEnumField *DataType() const { return FDataType; }
    TTlmBooleanField *Summary() const { return FSummary; }
    TTlmStringField *Macro() const { return FMacro; }
    TTlmFormulaField *Formula() const { return FFormula; }
    TTlmEnumField *AccessKind() const { return FAccessKind; }
    TTlmRefField *AccessWithMark() const { return FAccessWithMark; }
    TTlmRefField *AccessWithoutMark() const { return FAccessWithoutMark; }
    TTlmRefField *OwnerEmployeeID() const { return FOwnerEmployeeID; }
    TTlmRefField *OwnerPartnerID() const { return FOwnerPartnerID; }

    // The base table, looked up in the table's database (for an independent
    // copy, in the open one); nullptr when there is none.
    TTlmTable *CurrentBasedOnTable();
    // The base table's field named by BasedOnField, nullptr when missing.
    TTlmField *CurrentBasedOnField();
    // The name of the record's field in the base table: BasedOnField for
    // kinds 0 and 1, "Field" + the identifier for calculated fields.
    QString CurrentFieldName();
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    // 171 for user data, 173 for calculated fields; otherwise 158, or 112
    // when the based-on field is no data field.
    static int GetImageIndexEx(int AKind, TTlmField *ABasedOnField);
    int CurrentImageIndex() override;
    // The access settings of a field's record, located under a read lock.
    bool FindTunedField(const TID &ATunedField, TTlmTunedFieldAccess &AAccess);

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmTableNameField *FBasedOnTable = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmStringField *FBasedOnField = nullptr;
    TTlmStringField *FViewName = nullptr;
    TTlmEnumField *FDataType = nullptr;
    TTlmBooleanField *FSummary = nullptr;
    TTlmStringField *FMacro = nullptr;
    TTlmFormulaField *FFormula = nullptr;
    TTlmEnumField *FAccessKind = nullptr;
    TTlmRefField *FAccessWithMark = nullptr;
    TTlmRefField *FAccessWithoutMark = nullptr;
    TTlmRefField *FOwnerEmployeeID = nullptr;
    TTlmRefField *FOwnerPartnerID = nullptr;
};

class TTunedTablesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TTunedTablesTable"); }

    TTlmColorField *Color() const { return FColor; }
    TTlmStringField *Description() const { return FDescription; }
    TTlmTableNameField *BasedOnTable() const { return FBasedOnTable; }
    TTlmRefsField *FieldList() const { return FFieldList; }
    TTlmRefsField *FastFilters() const { return FFastFilters; }
    TTlmBooleanField *ShowInTree() const { return FShowInTree; }
    TTlmEnumField *AccessKind() const { return FAccessKind; }
    TTlmRefField *AccessWithMark() const { return FAccessWithMark; }
    TTlmRefField *AccessWithoutMark() const { return FAccessWithoutMark; }
    // The grid layout the view saved (a knot text, stored unread).
    TTlmStringField *Settings() const { return FSettings; }
    TTlmRefField *OwnerEmployeeID() const { return FOwnerEmployeeID; }
    TTlmRefField *OwnerPartnerID() const { return FOwnerPartnerID; }

    TTlmTable *CurrentBasedOnTable();
    // The base table's image, else the table's own.
    int CurrentImageIndex() override;
    // The administrator sees every view; access kind 1: users passing the
    // marks test; kind 0: the creator only.
    bool CheckCurrentAccessible();
    // The administrator or the creator may change the view's settings;
    // anyone else is refused (with ARaise, with the creator's name).
    bool CheckCurrentEditable(bool ARaise);
    // ABaseName, or ABaseName + " (n)" with the smallest n free among the
    // views of that creator.
    QString GenerateNewName(const QString &ABaseName, const TID &AUserEmployee,
                            const TID &AUserPartner);
    // Some view the session user may open lists the field.
    bool AccessibleViewHoldsField(const TID &ATunedField);

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmColorField *FColor = nullptr;
    TTlmStringField *FDescription = nullptr;
    TTlmTableNameField *FBasedOnTable = nullptr;
    TTlmRefsField *FFieldList = nullptr;
    TTlmRefsField *FFastFilters = nullptr;
    TTlmBooleanField *FShowInTree = nullptr;
    TTlmEnumField *FAccessKind = nullptr;
    TTlmRefField *FAccessWithMark = nullptr;
    TTlmRefField *FAccessWithoutMark = nullptr;
    TTlmStringField *FSettings = nullptr;
    TTlmRefField *FOwnerEmployeeID = nullptr;
    TTlmRefField *FOwnerPartnerID = nullptr;
};

extern TTlmTable *TunedTablesTable;
extern TTlmTable *TunedFieldsTable;

// The session user is the creator (AUserEmployee when the session has an
// employee, else AUserPartner when it has a partner).
bool TunedIsUser(const TID &AUserEmployee, const TID &AUserPartner);

// Registers "TunedTables" and "TunedFields" (once) and makes them exist
// before a table with etoAllowTune builds its fields.
void RegisterTunedTables();
