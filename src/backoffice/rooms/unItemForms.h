#pragma once
// The dialogs of a room ("Апартаменты") and of a room category
// ("Категория"): the grid of the five price lists (an hour row only with
// hourly orders, a month row only with monthly orders), the category's
// services for early arrivals and late departures, the room's parent,
// details, inventory, tasks, expenses, partner and positions on the map.
// A room's new parent gives it the parent's category, building, floor and
// cleaning zone; a parent among the room's own descendants is refused.
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"
#include "model/settings/unRoomsTables.h"

class QLabel;
class TBinds;
class TStdButtonWrap;
class TWrapContainer;

constexpr int ModuleHourOrders = 0x8000;
constexpr int ModuleMonthOrders = 32770;

// The price grid: a header of the list names, then the hour, day and month
// rows of the bound price fields; lists 2 to 5 show on demand.
class TItemPriceGrid
{
public:
    void Build(TCustomWrapContainer *AParent, const TItemPriceLists &ALists, bool AHourly,
               bool AMonthly);
    // The families in the order their rows stand.
    QList<TItemPriceLists::TFamily> Rows() const;
    // The label of the row that stands at the index.
    QString RowCaption(int AIndex) const;
    void ShowAdditional(bool AShow);
    bool AdditionalShown() const { return FAdditionalShown; }
    // Whether a bound price of lists AFromList..5 (0 counts as the main
    // list) holds a value.
    bool AnyFilled(int AFromList) const;
    TCustomWrap *Edit(TItemPriceLists::TFamily AFamily, int AList) const;

private:
    std::array<std::array<TCustomWrap *, 5>, 3> FEdits{};
    std::array<TCustomWrap *, 3> FRowLabels{};
    std::array<TCustomWrap *, 5> FListLabels{};
    TBinds *FBinds = nullptr;
    bool FAdditionalShown = true;
};

class TItemTypeForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TItemTypeForm(QWidget *AParent = nullptr);
    void Prepare(TRoomTypesTable *ATable);
    TItemPriceGrid &PriceGrid() { return FGrid; }
    // pnMorePrices: the offer of further lists.
    TWrapContainer *MorePricesPanel() const { return pnMorePrices; }
    void MorePricesClick();

protected:
    void DoShowValues(bool AIsRecordCopy) override;

private:
    TRoomTypesTable *FTable = nullptr;
    TItemPriceGrid FGrid;
    TWrapContainer *pnMorePrices = nullptr;
};

class TItemForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TItemForm(QWidget *AParent = nullptr);
    ~TItemForm() override;
    void Prepare(TRoomsTable *ATable);
    TItemPriceGrid &PriceGrid() { return FGrid; }
    TWrapContainer *PricesPanel() const { return pnPrices; }
    TWrapContainer *MorePricesPanel() const { return pnMorePrices; }
    void MorePricesClick();

    TCustomWrap *OwnerItemRow() const { return FOwnerItem; }
    TCustomWrap *ItemTypeRow() const { return FItemType; }
    TCustomWrap *FilialRow() const { return FFilial; }
    TCustomWrap *FloorRow() const { return FFloorEdit; }
    TCustomWrap *CleaningZoneRow() const { return FCleaningZoneControl; }
    // Copies the parent's category, building, floor and cleaning zone into
    // the rows; nothing when the parent is not found.
    void ParentChanged();

protected:
    void DoApplyValues() override;
    void DoCheckValues() override;
    void DoShowValues(bool AIsRecordCopy) override;
    void DoNewRecord() override;

private:
    void UpdateIcon();

    TRoomsTable *FTable = nullptr;
    TItemPriceGrid FGrid;
    TWrapContainer *pnPrices = nullptr;
    TWrapContainer *pnMorePrices = nullptr;
    TCustomWrap *FOwnerItem = nullptr;
    TCustomWrap *FItemType = nullptr;
    TCustomWrap *FFilial = nullptr;
    TCustomWrap *FFloorEdit = nullptr;
    TCustomWrap *FCleaningZoneControl = nullptr;
    TCustomWrap *FGenderMode = nullptr;
    TCustomWrap *FPlaces = nullptr;
    bool FShowingValues = false;
};

bool ItemTypeFormExecuteAdd(TAddFormParams &AParams);
bool ItemTypeFormExecuteEdit(TEditFormParams &AParams);
bool ItemFormExecuteAdd(TAddFormParams &AParams);
bool ItemFormExecuteEdit(TEditFormParams &AParams);
