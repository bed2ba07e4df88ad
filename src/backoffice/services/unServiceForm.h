#pragma once
// The dialog of a service or good: name, measure and price rule, options,
// the partner's payments, the warehouse switches and the badge. A hidden
// service takes no price; a price rule that needs no price list or no percent
// leaves that value empty.
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"

class TCheckBoxWrap;
class TComboBoxFixedWrap;
class TServicesTable;

class TServiceForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TServiceForm(QWidget *AParent = nullptr);

    // Lays the tabs out on the table's fields.
    void Prepare(TServicesTable *ATable);
    // The image of the values shown (a badge, the warehouse, hidden, else
    // the table's).
    int CurrentIconIndex();

    TComboBoxFixedWrap *PriceModeRow() const { return FPriceMode; }
    TCustomWrap *PriceRow() const { return FPrice; }
    TCustomWrap *PricePercentRow() const { return FPricePercent; }
    TCheckBoxWrap *HiddenRow() const { return FHidden; }
    TCheckBoxWrap *UseInDepotRow() const { return FUseInDepot; }

protected:
    void DoApplyValues() override;
    void DoCheckValues() override;
    void DoShowValues(bool AIsRecordCopy) override;
    // The binding to the order's period starts at its first choice.
    void DoNewRecord() override;

private:
    int PriceModeValue();
    void UpdateIcon();

    TServicesTable *FServices = nullptr;
    TComboBoxFixedWrap *FPriceMode = nullptr;
    TCustomWrap *FPrice = nullptr;
    TCustomWrap *FPricePercent = nullptr;
    TCheckBoxWrap *FHidden = nullptr;
    TCheckBoxWrap *FUseInDepot = nullptr;
    TCustomWrap *FSign = nullptr;
    TCustomWrap *FSignColor = nullptr;
    TCustomWrap *FBindMode = nullptr;
};

bool ServiceFormExecuteAdd(TAddFormParams &AParams);
bool ServiceFormExecuteEdit(TEditFormParams &AParams);

// The message of a hidden service with a price.
extern const QString sHiddenServiceWithPrice;
