#pragma once
// The wizard that adds many rooms of one category at once: the user types
// their names one per line, may choose a category and a building, and may
// give each new room a floor and a number of places.
//
//   TIDs added;
//   if (AddItemsFormExecute(QStringLiteral("Добавление позиций"), added))
//       grid->Core().SetSelectedIDs(added);
#include "base/values/cuID.h"
#include "engine/tables/unTlmTable.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class TBinds;
class TCustomWrap;
class TGridSubForm;
class TMemoWrap;
class TRoomsTable;
class TTlmIntegerField;
class TTlmRefField;
class TTlmStringField;
class TWizard;
class TWizardPage;
class TWrapperDB;

// The names of the memo's lines: trimmed (codes below 33 at both ends),
// empty ones dropped, duplicates kept; raises "Укажите наименования позиций"
// when none is left.
QStringList AddItemsNames(const QString &AText);

// The working record of the names page: the building and the category.
class TAIItemsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TAIItemsTable"); }
    TTlmRefField *Filial() const { return FFilial; }
    TTlmRefField *ItemType() const { return FItemType; }

protected:
    void CreateFields() override;

private:
    TTlmRefField *FFilial = nullptr;
    TTlmRefField *FItemType = nullptr;
};

// One record per room to add: its name, floor and places.
class TAIAdditsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TAIAdditsTable"); }
    TTlmStringField *Floor() const { return FFloor; }
    TTlmIntegerField *Places() const { return FPlaces; }
    // Clears the table and appends one record per name.
    void Fill(const QStringList &ANames);

protected:
    void CreateFields() override;

private:
    TTlmStringField *FFloor = nullptr;
    TTlmIntegerField *FPlaces = nullptr;
};

// Appends one room per record of the table, in its order, with the category
// and the building (either may be empty) in one transaction; answers their
// identifiers.
TIDs AddItemsAppend(TRoomsTable *ARooms, TAIAdditsTable *AAddits, const TID &AItemType,
                    const TID &AFilial);

class TAddItemsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAddItemsForm(const QString &ACaption, QWidget *AParent = nullptr);
    ~TAddItemsForm() override;

    TWizard *Wizard() const { return FWizard; }
    TWizardPage *ItemsPage() const { return wpItems; }
    TWizardPage *AdditsPage() const { return wpAddits; }
    TWizardPage *ReadyPage() const { return wpReady; }
    TMemoWrap *ItemsMemo() const { return FItems; }
    TCustomWrap *FilialRow() const { return FFilial; }
    TCustomWrap *ItemTypeRow() const { return FItemType; }
    TAIAdditsTable *AdditsTable() const { return FAdditsTable.get(); }
    TGridSubForm *AdditsGrid() const { return FAdditsTableGridSubForm; }
    const TIDs &AddedItems() const { return FAddedItems; }
    // The category and the building chosen on the names page.
    void SetItemType(const TID &AID);
    void SetFilial(const TID &AID);

private:
    void ItemsNext();
    void Finish();

    TWizard *FWizard = nullptr;
    TWizardPage *wp1 = nullptr;
    TWizardPage *wpItems = nullptr;
    TWizardPage *wpAddits = nullptr;
    TWizardPage *wpReady = nullptr;
    std::unique_ptr<TAIItemsTable> FItemsTable;
    std::unique_ptr<TBinds> FBinds;
    TWrapperDB *FWrapper = nullptr;
    TCustomWrap *FFilial = nullptr;
    TCustomWrap *FItemType = nullptr;
    TMemoWrap *FItems = nullptr;
    std::unique_ptr<TAIAdditsTable> FAdditsTable;
    TGridSubForm *FAdditsTableGridSubForm = nullptr;
    TIDs FAddedItems;
};

bool AddItemsFormExecute(const QString &ACaption, TIDs &AAddedItems);
