#pragma once
// The synchroniser between the database and the TravelLine channel manager.
// SynchronizeOrders fetches the reservations the channel manager has not
// delivered yet and makes them into orders (guests, rooms, prices, services,
// a note), each reservation in a nested atomic transaction of its own, so
// that a refused one (locked, no free room) takes back only its own changes;
// it then confirms every reservation (accepted with the order key or refused
// with the reason), sends the cancellations made here and pushes the free
// rooms of the room types whose occupancy changed. SynchronizePricesForCurrent
// pushes the tariffs of one mapping row; TravelLineFullResync resends all.
//
//   TTravelLineSync sync;
//   sync.SetHotelCode(code); sync.SetUserName(login); sync.SetPassword(password);
//   sync.OnErrors = [](TTravelLineSync *, const QStringList &AErrors, bool AConnection) { … };
//   sync.SynchronizeOrders();
//
// Main thread only. The database is the one of the orders table.
#include "channels/unTravelLineConnector.h"
#include "channels/unTravelLineProcs.h"
#include "channels/unTravelLineRecords.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <random>

class TTravelLineSync;

// The errors of a failed exchange; AIsConnectionError when the only error is
// a failure to reach the service.
using TTravelLineSyncErrorsEvent =
    std::function<void(TTravelLineSync *ASender, const QStringList &AErrors, bool AIsConnectionError)>;

class TTravelLineSync
{
public:
    TTravelLineSync();
    ~TTravelLineSync();
    TTravelLineSync(const TTravelLineSync &) = delete;
    TTravelLineSync &operator=(const TTravelLineSync &) = delete;

    TTravelLineConnector *Connector() const { return FConnector.get(); }
    TTravelLineProcs *Procs() const { return FProcs.get(); }
    QString HotelCode() const { return FProcs->HotelCode(); }
    void SetHotelCode(const QString &AValue) { FProcs->SetHotelCode(AValue); }
    QString UserName() const { return FConnector->UserName(); }
    void SetUserName(const QString &AValue) { FConnector->SetUserName(AValue); }
    QString Password() const { return FConnector->Password(); }
    void SetPassword(const QString &AValue) { FConnector->SetPassword(AValue); }

    TTravelLineSyncErrorsEvent OnErrors;

    // The whole import: the number of reservations fetched, -1 when the
    // fetch failed. An exception of the import (a room-type code that is not
    // a number …) takes back every change of the fetch, confirms nothing and
    // passes on.
    int SynchronizeOrders();
    // Pushes the free rooms of the recorded changes; true when there was
    // nothing to push or the push succeeded (the record is then cleared).
    bool SynchronizeLivingParts();
    // Pushes the prices of the current row of the room-type mapping
    // (pkRoomType) or the service mapping (pkService).
    bool SynchronizePricesForCurrent(TTLPriceKind APriceKind);

    // The free rooms of the recorded changes as they would be sent.
    TRoomsAvailabilityData AvailabilityData();
    // The prices of the current mapping row as they would be sent.
    TTLPricesData PricesForCurrent(TTLPriceKind APriceKind);

    // The room choice draws from this generator (seeded at random).
    void SetRandomSeed(quint32 ASeed) { FRandom.seed(ASeed); }
    std::mt19937 &Random() { return FRandom; }
    // The pause after each price push of the full resynchronisation.
    int PricePauseMs() const { return FPricePauseMs; }
    void SetPricePauseMs(int AValue) { FPricePauseMs = AValue; }

    // The error report of a failed exchange: the log line and OnErrors.
    void ReportErrors();

private:
    void SendCancellations();

    std::unique_ptr<TTravelLineConnector> FConnector;
    std::unique_ptr<TTravelLineProcs> FProcs;
    std::mt19937 FRandom;
    int FPricePauseMs = 2500;
};

// The full resynchronisation of the settings sheet: the prices of every
// mapped room type and service and the free rooms of every room from today
// on, as the flags ask, with the progress window (cancelling allowed). An
// error that ends it is raised in Russian; an empty room-type mapping shows
// its information box and sends nothing; a failed push is reported through
// OnErrors and ends it. Whether it ran to the end (the caller then tells the
// user it is done).
bool TravelLineFullResync(TTravelLineSync *ASync, bool ARoomTypePrices, bool AServicePrices,
                          bool ALivingParts);
