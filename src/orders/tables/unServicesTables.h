#pragma once
// The catalogue of services and goods that orders can contain ("Services")
// and the goods kept in the warehouse ("DepotInsts"): one instance is one
// delivered lot or one numbered piece of a catalogue item. Selling goods for
// an order line marks instances sold for that line (by count: the system
// picks the lots, splitting the last; by instances: the user picks them) and
// gives them back when the line changes or goes.
//
// A catalogue item carries its price rule (a price list, a percent of the
// order's price or a price set per order), its binding to the order's period,
// its warehouse switches, its partner payments and its badge (a sign text in a
// sign colour).
#include "engine/tables/unTlmPeriodTables.h"

#include "base/values/cuColors.h"

#include <functional>

class TTlmBooleanField;
class TTlmColorField;
class TTlmCurrencyField;
class TTlmEnumField;
class TTlmFloatField;
class TTlmImageField;
class TTlmIntegerField;
class TTlmPercentField;
class TTlmPricesField;

inline QString ServicesTableName()
{
    return QStringLiteral("Services");
}

constexpr int ModuleDepot = 24;
constexpr int ModuleIndependentSales = 131072;

// Values of PriceMode (stored as "PricePercentMode").
enum TServicePriceMode : int {
    spmPercentOfMain = 0,      // a percent of the order's main price
    spmPercentOfFirstDay = 1,  // a percent of the first day's price
    spmPercentOfLastDay = 2,   // a percent of the last day's price
    spmFixed = 3,              // the price list Price
    spmIndividual = 4,         // set for each order
};

// Values of BindMode (stored as "MulToDays"): how a line's times follow the
// order's period.
enum TServiceBindMode : int {
    sbmDefault = 0,
    sbmEveryDayButLast = 1,
    sbmFirstDay = 2,
    sbmLastDay = 3,
    sbmEveryDayButFirst = 4,
    sbmEveryDay = 5,
    sbmExecutionDate = 6,
};

class TServicesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    TServicesTable();
    QString ClassName() const override { return QStringLiteral("TServicesTable"); }

    TTlmImageField *Image() const { return FImage; }
    TTlmStringField *Measure() const { return FMeasure; }
    TTlmEnumField *PriceMode() const { return FPriceMode; }
    TTlmPercentField *PricePercent() const { return FPricePercent; }
    TTlmPricesField *Price() const { return FPrice; }
    TTlmStringField *PriceName() const { return FPriceName; }
    TTlmFloatField *AddToNewOrders() const { return FAddToNewOrders; }
    TTlmBooleanField *FastSelect() const { return FFastSelect; }
    TTlmBooleanField *IndepSale() const { return FIndepSale; }
    TTlmBooleanField *Hidden() const { return FHidden; }
    TTlmEnumField *BindMode() const { return FBindMode; }
    TTlmBooleanField *AskNotes() const { return FAskNotes; }
    TTlmBooleanField *ShowInMatrix() const { return FShowInMatrix; }
    TTlmStringField *Barcode() const { return FBarcode; }
    TTlmIntegerField *CashRegisterDepartment() const { return FCashRegisterDepartment; }
    TTlmRefField *OrdersMark() const { return FOrdersMark; }
    TTlmBooleanField *UseInDepot() const { return FUseInDepot; }
    TTlmBooleanField *DepotInstances() const { return FDepotInstances; }
    TTlmStringField *Sign() const { return FSign; }
    TTlmColorField *SignColor() const { return FSignColor; }
    TTlmRefField *Partner() const { return FPartner; }
    TTlmPricesField *PartnerSalaryPercent() const { return FPartnerSalaryPercent; }
    TTlmPricesField *PartnerSalary() const { return FPartnerSalary; }
    TTlmIntegerField *PartnerSalaryMaxCount() const { return FPartnerSalaryMaxCount; }
    TTlmPricesField *PartnerComissionPercent() const { return FPartnerComissionPercent; }
    TTlmPricesField *PartnerComission() const { return FPartnerComission; }
    TTlmIntegerField *PartnerComissionMaxCount() const { return FPartnerComissionMaxCount; }

    // A service with a sign shows its badge; otherwise a warehouse item the
    // warehouse image (hidden: its hidden variant), any other the hidden
    // image 21 or the table's image. The picture itself is not used.
    static int GetImageIndexEx(const QByteArray &AImage, bool AUseInDepot, TColor ASignColor,
                               const QString &ASign, bool AHidden);
    int CurrentImageIndex() override;
    // The widget layer draws a badge of a sign and colour into the 16-pixel
    // list and answers its index; without it a badge gives the table's image.
    using TColoredSignImageAdder = std::function<int(const QString &ASign, TColor AColor)>;
    static void SetColoredSignImageAdder(TColoredSignImageAdder AAdder);

protected:
    void Create() override;
    void CreateGeneralFields() override;
    // "ServiceTypes" ("S2").
    TTlmTable *CreateMarksTable() override;
    void BeforeAddMarksField(QString &AName, QString &ACaption,
                             TTlmFieldOptions &AOptions) override;
    // A percent price without a percent becomes a fixed price.
    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override;

private:
    void CreatePriceFields();
    void CreatePartnerFields();
    void CalcPriceName();

    TTlmImageField *FImage = nullptr;
    TTlmStringField *FMeasure = nullptr;
    TTlmEnumField *FPriceMode = nullptr;
    TTlmPercentField *FPricePercent = nullptr;
    TTlmPricesField *FPrice = nullptr;
    TTlmStringField *FPriceName = nullptr;
    TTlmFloatField *FAddToNewOrders = nullptr;
    TTlmBooleanField *FFastSelect = nullptr;
    TTlmBooleanField *FIndepSale = nullptr;
    TTlmBooleanField *FHidden = nullptr;
    TTlmEnumField *FBindMode = nullptr;
    TTlmBooleanField *FAskNotes = nullptr;
    TTlmBooleanField *FShowInMatrix = nullptr;
    TTlmStringField *FBarcode = nullptr;
    TTlmIntegerField *FCashRegisterDepartment = nullptr;
    TTlmRefField *FOrdersMark = nullptr;
    TTlmBooleanField *FUseInDepot = nullptr;
    TTlmBooleanField *FDepotInstances = nullptr;
    TTlmStringField *FSign = nullptr;
    TTlmColorField *FSignColor = nullptr;
    TTlmRefField *FPartner = nullptr;
    TTlmPricesField *FPartnerSalaryPercent = nullptr;
    TTlmPricesField *FPartnerSalary = nullptr;
    TTlmIntegerField *FPartnerSalaryMaxCount = nullptr;
    TTlmPricesField *FPartnerComissionPercent = nullptr;
    TTlmPricesField *FPartnerComission = nullptr;
    TTlmIntegerField *FPartnerComissionMaxCount = nullptr;
};

// The dated rules of the automatic income and expense of goods.
class TServiceRulesTable : public TTlmTableWithPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TServiceRulesTable"); }

    TTlmRefField *Service() const { return FService; }

protected:
    void Create() override;
    void CreateGeneralFields() override;
    // "Актуально с" and "Актуально по", both shown.
    void BeforeAddActualFromField(QString &ACaption, TTlmFieldOptions &AOptions) override;
    void BeforeAddActualToField(QString &ACaption, TTlmFieldOptions &AOptions) override;

private:
    TTlmRefField *FService = nullptr;
};

// Values of the instances' State.
enum TDepotInstState : int { disInStock = 0, disSold = 1, disWrittenOff = 2, disReturned = 3 };

class TDepotInstsTable : public TTlmTable
{
public:
    TDepotInstsTable();
    QString ClassName() const override { return QStringLiteral("TDepotInstsTable"); }

    // The reference to the catalogue item (the hidden part of the lookup).
    TTlmRefField *Service() const { return FService; }
    TTlmEnumField *State() const { return FState; }
    TTlmStringField *NumName() const { return FNumName; }
    TTlmFloatField *Count() const { return FCount; }
    // The employee the goods were handed to, and when.
    TTlmRefField *Employee() const { return FEmployee; }
    TTlmDateField *EmployeeDeliveryDate() const { return FEmployeeDeliveryDate; }
    TTlmRefField *SourcePartner() const { return FSourcePartner; }
    TTlmDateField *SourceDate() const { return FSourceDate; }
    TTlmCurrencyField *SourcePrice() const { return FSourcePrice; }
    TTlmCurrencyField *SourceSumm() const { return FSourceSumm; }
    TTlmDateField *ProcessDate() const { return FProcessDate; }
    TTlmCurrencyField *ProcessPrice() const { return FProcessPrice; }
    TTlmCurrencyField *ProcessSumm() const { return FProcessSumm; }
    TTlmRefField *SaleEmployeeID() const { return FSaleEmployeeID; }
    TTlmRefField *SalePartnerID() const { return FSalePartnerID; }
    // The name of the first of SaleEmployeeID, SalePartnerID that is set.
    TTlmStringField *SaleName() const { return FSaleName; }
    // The display name of the line the instance was sold for.
    TTlmStringField *ServicesUsing() const { return FServicesUsing; }
    TTlmStringField *FullName() const { return FFullName; }
    // The references to the line an instance was sold for, one per kind of
    // line.
    const QList<TTlmRefField *> &ServicesUsingRefs() const { return FServicesUsingRefs; }

    // The total count of the item's instances in stock.
    double CanExtractForSale(const TID &AItem);
    // Whether a line (AUsingRef through AUsingRefField) can have ANeedCount
    // of the item: what it already holds plus the stock; ALostCount is what
    // is missing when not.
    bool CanSoldByCount(TTlmRefField *AUsingRefField, const TID &AUsingRef, double &ALostCount,
                        double ANeedCount, const TID &AItem);
    // Picks in-stock instances of the item for a count: one lot of exactly
    // the count when there is one, else lots in table order, split so that
    // the picked lots hold the count. Lots of 0 or less are never picked.
    // AFoundCount is less than the count when the stock is short.
    TIDs ExtractForSale(const TID &AItem, double ANeedCount, double &AFoundCount);
    // Makes the instances hold exactly ANeedCount: the lot at which the
    // running total first reaches the need is split (its excess stays in
    // stock under its own identifier, the rest is a new lot) and the lots
    // after it are left out; lots of 0 or less are left out. The lots' total
    // stays unchanged. ATotalCount is the list's total as the caller counted.
    TIDs ExtractCount(const TIDs &AInsts, double ANeedCount, double ATotalCount);
    // Sells a count of the item for the line AUsingRef (through the using
    // reference field AUsingRefField) at APrice on ASaleDate; the line's
    // earlier sale is cancelled first unless it already matches. A count of
    // 0 only cancels. Returns the instances sold for the line.
    TIDs SetSoldByCount(TTlmRefField *AUsingRefField, const TID &AUsingRef, const TID &AItem,
                        double ACount, const TVariant &APrice, TDateTime ASaleDate,
                        double &AFoundCount);
    // The same with the instances chosen; an empty list only cancels.
    TIDs SetSoldByInsts(TTlmRefField *AUsingRefField, const TID &AUsingRef, const TIDs &AInsts,
                        const TVariant &APrice, TDateTime ASaleDate);
    void CancelSale(const TIDs &AInsts);
    // Puts the current instance back in stock.
    void CurrentCancelSale();

    // An instance that is not in stock has its background coloured.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    // The image of the State item.
    int GetImageIndexEx(int AState);
    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;
    // Where a descendant adds its using reference fields (registering each
    // with AddServicesUsingRef); empty here.
    virtual void CreateOrderFields() {}
    void AddServicesUsingRef(TTlmRefField *AField) { FServicesUsingRefs.append(AField); }

private:
    // The instances sold for the line, their total count, and whether one
    // was sold at a price other than APrice.
    TIDs SoldTo(TTlmRefField *AUsingRefField, const TID &AUsingRef, const TVariant &APrice,
                double &ACount, bool &APriceDiffers);
    void CurrentMarkSold(TTlmRefField *AUsingRefField, const TID &AUsingRef, const TVariant &APrice,
                         TDateTime ASaleDate);

    TTlmRefField *FService = nullptr;
    TTlmEnumField *FState = nullptr;
    TTlmStringField *FNumName = nullptr;
    TTlmFloatField *FCount = nullptr;
    TTlmRefField *FEmployee = nullptr;
    TTlmDateField *FEmployeeDeliveryDate = nullptr;
    TTlmRefField *FSourcePartner = nullptr;
    TTlmDateField *FSourceDate = nullptr;
    TTlmCurrencyField *FSourcePrice = nullptr;
    TTlmCurrencyField *FSourceSumm = nullptr;
    TTlmDateField *FProcessDate = nullptr;
    TTlmCurrencyField *FProcessPrice = nullptr;
    TTlmCurrencyField *FProcessSumm = nullptr;
    TTlmRefField *FSaleEmployeeID = nullptr;
    TTlmRefField *FSalePartnerID = nullptr;
    TTlmStringField *FSaleName = nullptr;
    TTlmStringField *FServicesUsing = nullptr;
    TTlmStringField *FFullName = nullptr;
    QList<TTlmRefField *> FServicesUsingRefs;
};

extern TTlmTable *ServicesTable;
extern TTlmTable *DepotInstsTable;
extern TTlmTable *ServiceRulesTable;
// Registers the services and warehouse modules and their tables (once).
void RegisterServicesTables();
