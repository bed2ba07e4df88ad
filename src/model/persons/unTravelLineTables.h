#pragma once
// The mapping of the channel manager (TravelLine): which of its room
// categories and price lists stand for each room type, and which of its
// service codes for each service. The synchronisation reads them and takes
// the prices to upload from their price fields.
#include "engine/fields/unTlmPricesField.h"
#include "engine/tables/unTlmTable.h"
#include "model/settings/unRoomsTables.h"

class TTlmIntegerField;
class TTlmRefField;
class TTlmStringField;

// The channel-manager module.
constexpr int ModuleChannelManager = 2048;

class TTravelLineRoomTypesTable : public TTlmTable, public IChannelRoomTypesPrices
{
public:
    QString ClassName() const override { return QStringLiteral("TTravelLineRoomTypesTable"); }

    TTlmRefField *RoomType() const { return FRoomType; }
    TTlmStringField *TravelLineIdentifier() const { return FTravelLineIdentifier; }
    TTlmIntegerField *MinPlaceCount() const { return FMinPlaceCount; }
    TTlmIntegerField *MaxPlaceCount() const { return FMaxPlaceCount; }
    TTlmStringField *TravelLinePriceIdentifier() const { return FTravelLinePriceIdentifier; }
    TTlmPricesField *Price() const { return FPrice; }
    TTlmStringField *TravelLinePrice2Identifier() const { return FTravelLinePrice2Identifier; }
    TTlmPricesField *Price2() const { return FPrice2; }
    TTlmStringField *TravelLinePrice3Identifier() const { return FTravelLinePrice3Identifier; }
    TTlmPricesField *Price3() const { return FPrice3; }

    // 12 gives Price2, 13 Price3, any other number the main price.
    TTlmPricesField *PriceField(int APriceNumber) const;
    // That price of the current record on AOnDate for the days AFrom to ATo.
    TVariant PriceForCurrent(int APriceNumber, TDateTime AFrom, TDateTime ATo, TDateTime AOnDate);

    // The first mapping of the room type, under the read lock.
    bool FindChannelPrice(const TID &ARoomType, int APriceNumber, TDateTime AOnDate,
                          TDateTime AFrom, TDateTime ATo, TVariant &APrice) override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmRefField *FRoomType = nullptr;
    TTlmStringField *FTravelLineIdentifier = nullptr;
    TTlmIntegerField *FMinPlaceCount = nullptr;
    TTlmIntegerField *FMaxPlaceCount = nullptr;
    TTlmStringField *FTravelLinePriceIdentifier = nullptr;
    TTlmPricesField *FPrice = nullptr;
    TTlmStringField *FTravelLinePrice2Identifier = nullptr;
    TTlmPricesField *FPrice2 = nullptr;
    TTlmStringField *FTravelLinePrice3Identifier = nullptr;
    TTlmPricesField *FPrice3 = nullptr;
};

class TTravelLineServicesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTravelLineServicesTable"); }

    TTlmRefField *Service() const { return FService; }
    TTlmStringField *TravelLineIdentifier() const { return FTravelLineIdentifier; }
    TTlmPricesField *Price() const { return FPrice; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmRefField *FService = nullptr;
    TTlmStringField *FTravelLineIdentifier = nullptr;
    TTlmPricesField *FPrice = nullptr;
};

// The reservations whose orders the desk cancelled or deleted and of which
// the channel manager has not heard yet: a row per cancellation, kept in the
// database so that it reaches the service after a restart and from whichever
// workstation runs the exchange. A row goes once the service answered the
// cancellation of its reservation; two workstations cancelling the same
// reservation make two rows, which go together.
class TTravelLineCancellationsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTravelLineCancellationsTable"); }

    TTlmStringField *ReservationID() const { return FReservationID; }
    TTlmStringField *Key() const { return FKey; }
    // The modification stamp of the reservation the order was made from.
    TTlmStringField *Modified() const { return FModified; }
    TTlmStringField *MachineID() const { return FMachineID; }

    // Records a cancellation (inside the caller's transaction) unless one of
    // the reservation is already waiting.
    void Add(const QString &AReservationID, const QString &AKey, const QString &AModified,
             const QString &AMachineID);
    // The reservations waiting, each once, in the order of their first row.
    QStringList Pending();
    // The first waiting row of the reservation: false when there is none.
    bool FindPending(const QString &AReservationID, QString &AKey, QString &AModified);
    // Removes every row of the reservations, in one transaction.
    void Forget(const QStringList &AReservationIDs);

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmStringField *FReservationID = nullptr;
    TTlmStringField *FKey = nullptr;
    TTlmStringField *FModified = nullptr;
    TTlmStringField *FMachineID = nullptr;
};

extern TTlmTable *TravelLineRoomTypesTable;
extern TTlmTable *TravelLineServicesTable;
extern TTlmTable *TravelLineCancellationsTable;

// The cancellations table when the channel manager is on, else nullptr.
TTravelLineCancellationsTable *TravelLineCancellations();

// Registers the module 2048, "TravelLineRoomTypes", "TravelLineServices" and
// "TravelLineCancellations" (once).
void RegisterTravelLineTables();
