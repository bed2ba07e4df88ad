#pragma once
// The catalogue of services and goods that orders can contain ("Services")
// and the goods kept in the warehouse ("DepotInsts"): one instance is one
// delivered lot or one numbered piece of a catalogue item. Selling goods for
// an order line marks instances sold for that line (by count: the system
// picks the lots, splitting the last; by instances: the user picks them) and
// gives them back when the line changes or goes.
//
// So far the catalogue carries the fields the lines, the warehouse and the
// invoices read; the price rule, partner payments and badges come with the
// order calculation.
#include "engine/tables/unTlmPeriodTables.h"

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmEnumField;
class TTlmFloatField;
class TTlmIntegerField;

inline QString ServicesTableName()
{
    return QStringLiteral("Services");
}

constexpr int ModuleDepot = 24;
constexpr int ModuleIndependentSales = 131072;

class TServicesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    TServicesTable();
    QString ClassName() const override { return QStringLiteral("TServicesTable"); }

    TTlmStringField *Measure() const { return FMeasure; }
    TTlmBooleanField *IndepSale() const { return FIndepSale; }
    TTlmBooleanField *Hidden() const { return FHidden; }
    TTlmIntegerField *CashRegisterDepartment() const { return FCashRegisterDepartment; }
    TTlmBooleanField *UseInDepot() const { return FUseInDepot; }
    TTlmBooleanField *DepotInstances() const { return FDepotInstances; }

protected:
    void Create() override;
    void CreateGeneralFields() override;
    // "ServiceTypes" ("S2").
    TTlmTable *CreateMarksTable() override;
    void BeforeAddMarksField(QString &AName, QString &ACaption,
                             TTlmFieldOptions &AOptions) override;

private:
    TTlmStringField *FMeasure = nullptr;
    TTlmBooleanField *FIndepSale = nullptr;
    TTlmBooleanField *FHidden = nullptr;
    TTlmIntegerField *FCashRegisterDepartment = nullptr;
    TTlmBooleanField *FUseInDepot = nullptr;
    TTlmBooleanField *FDepotInstances = nullptr;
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
    TTlmDateField *SourceDate() const { return FSourceDate; }
    TTlmCurrencyField *SourcePrice() const { return FSourcePrice; }
    TTlmDateField *ProcessDate() const { return FProcessDate; }
    TTlmCurrencyField *ProcessPrice() const { return FProcessPrice; }
    // The references to the line an instance was sold for, one per kind of
    // line.
    const QList<TTlmRefField *> &ServicesUsingRefs() const { return FServicesUsingRefs; }

    // The total count of the item's instances in stock.
    double CanExtractForSale(const TID &AItem);
    // Picks in-stock instances of the item for a count: one lot of exactly
    // the count when there is one, else lots in table order, the last split
    // so that the picked lots hold the count. AFoundCount is less than the
    // count when the stock is short.
    TIDs ExtractForSale(const TID &AItem, double ANeedCount, double &AFoundCount);
    // Makes the instances hold exactly ANeedCount by splitting the last one
    // (its excess stays in stock under its own identifier).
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
    TTlmDateField *FSourceDate = nullptr;
    TTlmCurrencyField *FSourcePrice = nullptr;
    TTlmDateField *FProcessDate = nullptr;
    TTlmCurrencyField *FProcessPrice = nullptr;
    TTlmStringField *FFullName = nullptr;
    QList<TTlmRefField *> FServicesUsingRefs;
};

extern TTlmTable *ServicesTable;
extern TTlmTable *DepotInstsTable;
// Registers the services and warehouse modules and their tables (once).
void RegisterServicesTables();
