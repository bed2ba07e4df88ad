#pragma once
// Rooms and the other rentable items ("Rooms", a tree: an apartment holds
// rooms, a room holds beds) and their categories ("RoomTypes"). Both carry
// fifteen price lists: five per time unit (hour, day, month), numbered 0 (the
// main list) and 2 to 5. A room's price is its own list's when that gives one,
// otherwise its category's. Price number 10 is the web-booking price and 11
// to 13 the channel-manager prices, found through the tables of those
// modules when the database has them.
//
//   rooms->Locate(id);
//   TVariant price = rooms->ActualPricePerDayForCurrentRoom(0, today, from, to);
#include "engine/tables/unTlmPeriodTables.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/tables/unTlmRecordAccess.h"

#include <array>
#include <functional>

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmEnumField;
class TTlmImageField;
class TTlmIntegerField;
class TTlmLookupField;
class TTlmRefField;

// The web-booking items table ("InternetItems") as the rooms ask it.
class IWebItemsPrices
{
public:
    virtual ~IWebItemsPrices() = default;
    // The first record in table order actual on AFrom..ATo whose item (with
    // AByType: whose item type) is AID: false when there is none; otherwise
    // its price for AOnDate and the period (Null when it has none) and its
    // price number.
    virtual bool FindWebItemPrice(bool AByType, const TID &AID, TDateTime AOnDate, TDateTime AFrom,
                                  TDateTime ATo, TVariant &APrice, int &APriceNumber) = 0;
    // Some record names the item; some record names the item type. Neither
    // moves the table's current record.
    virtual bool HoldsItem(const TID &AItem) = 0;
    virtual bool HoldsItemType(const TID &AItemType) = 0;
};

// The channel-manager mapping of room types ("TravelLineRoomTypes").
class IChannelRoomTypesPrices
{
public:
    virtual ~IChannelRoomTypesPrices() = default;
    // False without a mapping record of the room type; otherwise its price
    // for the price number (11 to 13), AOnDate and the period.
    virtual bool FindChannelPrice(const TID &ARoomType, int APriceNumber, TDateTime AOnDate,
                                  TDateTime AFrom, TDateTime ATo, TVariant &APrice) = 0;
};

// The fifteen price lists of a room or a room type.
class TItemPriceLists
{
public:
    enum TFamily { plHour, plDay, plMonth };

    void CreateFields(TTlmTable *ATable);
    // The field of the family for numbers 2 to 5, the main one for any other.
    TTlmPricesField *Field(TFamily AFamily, int APriceNumber) const;
    // Captions from the names of the price lists.
    void UpdateCaptions();
    QList<TTlmPricesField *> All() const;

private:
    std::array<std::array<TTlmPricesField *, 5>, 3> FFields{};
};

// The base of other tables of rentable resources.
class TCustomItemsTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomItemsTable"); }
    virtual TVariant ActualPricePerDayForCurrent(int APriceNumber, TDateTime AOnDate,
                                                 TDateTime AFrom, TDateTime ATo) = 0;
    virtual TVariant ActualPricePerHourForCurrent(int APriceNumber, TDateTime AOnDateTime,
                                                  const TDateTimePeriod &APeriod) = 0;
    virtual TVariant ActualPricePerMonthForCurrent(int APriceNumber, TDateTime AOnDate,
                                                   TDateTime AFrom, TDateTime ATo) = 0;
};

class TRoomTypesTable : public TTlmTableWithNamedPeriodRecords, public TTlmRecordAccessHooks
{
public:
    QString ClassName() const override { return QStringLiteral("TRoomTypesTable"); }

    // A user who may read (change) only his own rooms may not read (change)
    // the categories either.
    bool CurrentCheckReadAccessEx() override;
    bool CurrentCheckWriteAccessEx(bool ARaise) override;

    TTlmStringField *Description() const { return FDescription; }
    TTlmBooleanField *PricePerClient() const { return FPricePerClient; }
    TTlmBooleanField *WebExists() const { return FWebExists; }
    // The service thresholds for early arrivals and late departures.
    TTlmIntegerField *BeforeStart1Hours() const { return FBeforeStart1Hours; }
    TTlmRefField *BeforeStart1ServiceID() const { return FBeforeStart1ServiceID; }
    TTlmIntegerField *BeforeStart2Hours() const { return FBeforeStart2Hours; }
    TTlmRefField *BeforeStart2ServiceID() const { return FBeforeStart2ServiceID; }
    TTlmRefField *BeforeStartElseServiceID() const { return FBeforeStartElseServiceID; }
    TTlmIntegerField *AfterEnd1Hours() const { return FAfterEnd1Hours; }
    TTlmRefField *AfterEnd1ServiceID() const { return FAfterEnd1ServiceID; }
    TTlmIntegerField *AfterEnd2Hours() const { return FAfterEnd2Hours; }
    TTlmRefField *AfterEnd2ServiceID() const { return FAfterEnd2ServiceID; }
    TTlmRefField *AfterEndElseServiceID() const { return FAfterEndElseServiceID; }

    TTlmPricesField *PricePerHourField(int APriceNumber) const;
    TTlmPricesField *PricePerDayField(int APriceNumber) const;
    TTlmPricesField *PricePerMonthField(int APriceNumber) const;
    const TItemPriceLists &PriceLists() const { return FPrices; }

    // Prices of a room type; Null when there is none.
    TVariant PricePerDayForRoomTypeEx(int APriceNumber, const TID &ARoomType, TDateTime AOnDate,
                                      TDateTime AFrom, TDateTime ATo);
    TVariant PricePerHourForRoomTypeEx(int APriceNumber, const TID &ARoomType,
                                       TDateTime AOnDateTime, const TDateTimePeriod &APeriod);
    TVariant PricePerMonthForRoomTypeEx(int APriceNumber, const TID &ARoomType, TDateTime AOnDate,
                                        TDateTime AFrom, TDateTime ATo);

    void UpdateUserDataFieldsMeta() override;

protected:
    void Create() override;
    void CreateGeneralFields() override;
    void DataChanged() override;

private:
    TTlmStringField *FDescription = nullptr;
    TItemPriceLists FPrices;
    TTlmBooleanField *FPricePerClient = nullptr;
    TTlmIntegerField *FBeforeStart1Hours = nullptr;
    TTlmRefField *FBeforeStart1ServiceID = nullptr;
    TTlmIntegerField *FBeforeStart2Hours = nullptr;
    TTlmRefField *FBeforeStart2ServiceID = nullptr;
    TTlmRefField *FBeforeStartElseServiceID = nullptr;
    TTlmIntegerField *FAfterEnd1Hours = nullptr;
    TTlmRefField *FAfterEnd1ServiceID = nullptr;
    TTlmIntegerField *FAfterEnd2Hours = nullptr;
    TTlmRefField *FAfterEnd2ServiceID = nullptr;
    TTlmRefField *FAfterEndElseServiceID = nullptr;
    TTlmBooleanField *FWebExists = nullptr;
};

// Values of GenderMode.
enum : int {
    gmMixed = 0,
    gmMale = 1,
    gmFemale = 2,
    gmAutomatic = 3,
    gmFamily = 5,
};

class TRoomsTable : public TTlmTableWithNamedPeriodRecords, public TTlmRecordAccessHooks
{
public:
    QString ClassName() const override { return QStringLiteral("TRoomsTable"); }

    TTlmImageField *Image() const { return FImage; }
    TTlmIntegerField *Image24Index() const { return FImage24Index; }
    TTlmLookupField *OwnerItem() const { return FOwnerItem; }
    TTlmLookupField *RoomType() const { return FRoomType; }
    // The building; a hidden reference while the database has no buildings.
    TTlmRefField *Filial() const { return FFilial; }
    TTlmCurrencyField *DepositPrice() const { return FDepositPrice; }
    TTlmStringField *Address() const { return FAddress; }
    TTlmStringField *Floor() const { return FFloor; }
    TTlmIntegerField *RoomCount() const { return FRoomCount; }
    TTlmIntegerField *Square() const { return FSquare; }
    TTlmIntegerField *Places() const { return FPlaces; }
    TTlmEnumField *GenderMode() const { return FGenderMode; }
    // Today's day price of list 0, 2, 3, 4 or 5.
    TTlmCurrencyField *PricePerDayToday(int APriceNumber) const;
    TTlmRefField *CleaningZone() const { return FCleaningZone; }
    TTlmStringField *Barcode() const { return FBarcode; }
    // Without write access to "Items.Prices" the price lists are read-only,
    // without "Items.Barcode" the barcode.
    void UpdateAccessByUser() override;
    TTlmBooleanField *HideInMatrix() const { return FHideInMatrix; }
    TTlmBooleanField *HideForChannelManager() const { return FHideForChannelManager; }
    TTlmIntegerField *PositionLeft() const { return FPosition[0]; }
    TTlmIntegerField *PositionTop() const { return FPosition[1]; }
    TTlmIntegerField *PositionWidth() const { return FPosition[2]; }
    TTlmIntegerField *PositionHeight() const { return FPosition[3]; }
    TTlmRefField *Partner() const { return FPartner; }
    TTlmPricesField *PartnerDaySalary() const { return FPartnerDaySalary; }
    TTlmPricesField *PartnerOrderSalaryPercent() const { return FPartnerOrderSalaryPercent; }
    TTlmPricesField *PartnerOrderSalary() const { return FPartnerOrderSalary; }
    TTlmBooleanField *AlwaysFree() const { return FAlwaysFree; }
    TTlmBooleanField *UseCount() const { return FUseCount; }
    TTlmBooleanField *WebExists() const { return FWebExists; }

    TTlmPricesField *PricePerHourField(int APriceNumber) const;
    TTlmPricesField *PricePerDayField(int APriceNumber) const;
    TTlmPricesField *PricePerMonthField(int APriceNumber) const;
    const TItemPriceLists &PriceLists() const { return FPrices; }

    // A room's own prices; Null when it has none.
    TVariant PricePerDayForRoomEx(int APriceNumber, const TID &ARoom, TDateTime AOnDate,
                                  TDateTime AFrom, TDateTime ATo);
    TVariant PricePerHourForRoomEx(int APriceNumber, const TID &ARoom, TDateTime AOnDateTime,
                                   const TDateTimePeriod &APeriod);
    TVariant PricePerMonthForRoomEx(int APriceNumber, const TID &ARoom, TDateTime AOnDate,
                                    TDateTime AFrom, TDateTime ATo);
    // The current room's price: its own, else its room type's.
    TVariant ActualPricePerDayForCurrentRoom(int APriceNumber, TDateTime AOnDate, TDateTime AFrom,
                                             TDateTime ATo);
    TVariant ActualPricePerHourForCurrentRoom(int APriceNumber, TDateTime AOnDateTime,
                                              const TDateTimePeriod &APeriod);
    TVariant ActualPricePerMonthForCurrentRoom(int APriceNumber, TDateTime AOnDate, TDateTime AFrom,
                                               TDateTime ATo);
    // The day price is per guest: the current room type's flag.
    bool CurrentPricePerClient();
    // Empty, or false, when the room is not found.
    TID GetItemFilial(const TID &ARoom);
    bool GetItemUseCount(const TID &ARoom);
    // The number of rentable items (holding no others) actual on the date,
    // of the building or of all buildings.
    static int CalcItemCount(const TID &AFilial, TDateTime ADate);

    static int GetImageIndexEx(const TVariant &AImage24Index);
    int CurrentImageIndex() override;
    // The widget layer adds a room's picture to the 24-pixel list of the rooms
    // and answers its index (-1 when it cannot); without it pictures give none.
    using TImage24Adder = std::function<int(const QByteArray &APicture)>;
    static void SetImage24Adder(TImage24Adder AAdder);

    void UpdateUserDataFieldsMeta() override;
    // For a partner's login a room is its own when the partner provides it.
    bool CurrentIsOwnedByUser(bool AStandard) override;

protected:
    void Create() override;
    void CreateGeneralFields() override;
    void DataChanged() override;
    // Raises the trigger event of changed room marks.
    void CurrentMarksChanged() override;
    // The room's attached files go with the event.
    void CurrentFillTriggerParams(TTriggerEventParams &AParams) override;

private:
    void CreatePriceFields();
    void CreatePartnerFields();
    void CalcPricePerDayToday(int AIndex);

    TRoomTypesTable *FRoomTypesTable = nullptr;

    TTlmImageField *FImage = nullptr;
    TTlmIntegerField *FImage24Index = nullptr;
    TTlmLookupField *FOwnerItem = nullptr;
    TTlmLookupField *FRoomType = nullptr;
    TTlmRefField *FFilial = nullptr;
    TTlmCurrencyField *FDepositPrice = nullptr;
    TTlmStringField *FAddress = nullptr;
    TTlmStringField *FFloor = nullptr;
    TTlmIntegerField *FRoomCount = nullptr;
    TTlmIntegerField *FSquare = nullptr;
    TTlmIntegerField *FPlaces = nullptr;
    TTlmEnumField *FGenderMode = nullptr;
    TItemPriceLists FPrices;
    std::array<TTlmCurrencyField *, 5> FPricePerDayToday{};
    TTlmRefField *FCleaningZone = nullptr;
    TTlmStringField *FBarcode = nullptr;
    TTlmBooleanField *FHideInMatrix = nullptr;
    TTlmBooleanField *FHideForChannelManager = nullptr;
    std::array<TTlmIntegerField *, 4> FPosition{};
    TTlmRefField *FPartner = nullptr;
    TTlmPricesField *FPartnerDaySalary = nullptr;
    TTlmPricesField *FPartnerOrderSalaryPercent = nullptr;
    TTlmPricesField *FPartnerOrderSalary = nullptr;
    TTlmBooleanField *FAlwaysFree = nullptr;
    TTlmBooleanField *FUseCount = nullptr;
    TTlmBooleanField *FWebExists = nullptr;
};

extern TTlmTable *RoomTypesTable;
extern TTlmTable *RoomsTable;
inline TRoomTypesTable *RoomTypes()
{
    return static_cast<TRoomTypesTable *>(RoomTypesTable);
}
inline TRoomsTable *Rooms()
{
    return static_cast<TRoomsTable *>(RoomsTable);
}

// The trigger event of changed room marks.
constexpr int TriggerRoomMarksChanged = 605;

// Registers "RoomTypes" and "Rooms" (once) and the trigger event 605.
void RegisterRoomsTables();
