#pragma once
// The table of the order dialog's item picker: every item actual on the
// period's start with its price for the order's period, price list and time
// unit, and whether it is free in that period. An item is busy while an
// order that is neither cancelled nor finished occupies it, its owners or
// its children, the order being edited excepted; items the order already
// takes count as busy when the picker adds to them.
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"
#include "engine/tables/unTlmTable.h"

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmEnumField;
class TTlmIntegerField;
class TTlmLookupArrField;
class TTlmLookupField;
class TTlmStringField;

struct TFormItemsParams {
    TDateTimePeriod Period;
    int PriceNumber = 0;
    int TimeMode = 0;
    // Counted as taken by this order (the items list when adding).
    TIDs TakenItems;
    // The order being edited: never makes its own items busy.
    TID EditedOrder;
};

class TFormItemsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TFormItemsTable"); }

    TTlmIntegerField *Image24Index() const { return FImage24Index; }
    TTlmLookupField *Location() const { return FLocation; }
    TTlmLookupArrField *ItemMarks() const { return FMarks; }
    TTlmLookupField *RoomType() const { return FRoomType; }
    TTlmLookupField *Filial() const { return FFilial; }
    TTlmCurrencyField *PricePerTime() const { return FPricePerTime; }
    TTlmIntegerField *Places() const { return FPlaces; }
    TTlmEnumField *GenderMode() const { return FGenderMode; }
    TTlmStringField *Barcode() const { return FBarcode; }
    TTlmBooleanField *IsFree() const { return FIsFree; }

    // One row per item of the Rooms table actual on the start day and
    // readable by the user, its identifier the item's.
    void Fill(const TFormItemsParams &AParams);
    // Whether any row has a gender mode other than mixed.
    bool GenderModeUsed();
    // The row of a barcode; empty when none has it.
    TID FindBarcode(const QString &ACode);

    int CurrentImageIndex() override;
    // Busy rows stand out.
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;

protected:
    void CreateFields() override;

private:
    TTlmIntegerField *FImage24Index = nullptr;
    TTlmLookupField *FLocation = nullptr;
    TTlmLookupArrField *FMarks = nullptr;
    TTlmLookupField *FRoomType = nullptr;
    TTlmLookupField *FFilial = nullptr;
    TTlmCurrencyField *FPricePerTime = nullptr;
    TTlmIntegerField *FPlaces = nullptr;
    TTlmEnumField *FGenderMode = nullptr;
    TTlmStringField *FBarcode = nullptr;
    TTlmBooleanField *FIsFree = nullptr;
};

// The caption of the price column by the time unit.
QString FormItemsPriceCaption(int ATimeMode);
