#pragma once
// The synchroniser between the database and the TravelLine channel manager.
// An import fetches the reservations the channel manager has not delivered
// yet and makes them into orders (guests, rooms, prices, services, a note),
// each reservation in a nested atomic transaction of its own, so that a
// refused one (locked, no free room, a value it cannot take) takes back only
// its own changes; it then confirms every reservation (accepted with the
// order key or refused with the reason), sends the cancellations made here
// and pushes the free rooms of the room types whose occupancy changed.
// SynchronizePricesForCurrent pushes the tariffs of one mapping row;
// TravelLineFullResync resends all.
//
// The waits on the network run on a worker thread of the synchroniser; what
// reads or writes the database runs on the main thread: the import in slices
// of a few dozen milliseconds, each one transaction of whole reservations,
// with the desk's events handled between them. So the desk never waits on
// the service nor stands still through a large import:
//
//   TTravelLineSync sync;
//   sync.SetHotelCode(code); sync.SetUserName(login); sync.SetPassword(password);
//   sync.OnErrors = [](TTravelLineSync *, const QStringList &AErrors, bool AConnection) { … };
//   sync.StartSynchronizeOrders([](int ACount) { … });   // returns at once
//
// Main thread only, the database the one of the orders table.
#include "channels/unTravelLineConnector.h"
#include "channels/unTravelLineProcs.h"
#include "channels/unTravelLineRecords.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <thread>

class QObject;
class TTravelLineSync;

// The errors of a failed exchange; AIsConnectionError when every error is a
// failure to reach the service.
using TTravelLineSyncErrorsEvent =
    std::function<void(TTravelLineSync *ASender, const QStringList &AErrors, bool AIsConnectionError)>;

class TTravelLineSync
{
public:
    TTravelLineSync();
    // An exchange under way is broken off.
    ~TTravelLineSync();
    TTravelLineSync(const TTravelLineSync &) = delete;
    TTravelLineSync &operator=(const TTravelLineSync &) = delete;

    // The connector and the operations: touched by the worker while an
    // exchange runs, so only while none does (Busy() false).
    TTravelLineConnector *Connector() const { return FConnector.get(); }
    TTravelLineProcs *Procs() const { return FProcs.get(); }
    // The account: kept here and handed to the connector as an exchange
    // begins, so it may change at any time.
    QString HotelCode() const { return FHotelCode; }
    void SetHotelCode(const QString &AValue) { FHotelCode = AValue; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString &AValue) { FUserName = AValue; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString &AValue) { FPassword = AValue; }

    TTravelLineSyncErrorsEvent OnErrors;
    // What the exchange does now ("Получение новых заказов из TravelLine..."),
    // empty when it is over; on the main thread.
    std::function<void(const QString &AStatus)> OnProgress;

    // Starts the import and returns at once: false when an exchange is
    // already under way (then nothing starts). ADone gets the number of
    // reservations fetched, -1 when the fetch failed or the import raised (it
    // then took back the changes of its slice under way and confirmed
    // nothing: the service sends every reservation again, and those the
    // earlier slices imported are reported delivered with their keys; the
    // error is reported through OnErrors).
    bool StartSynchronizeOrders(std::function<void(int ACount)> ADone = {});
    // An exchange runs: an import, or a push of the full resynchronisation.
    bool Busy() const { return FBusy; }
    // The import from start to end, the calling thread handling its events
    // meanwhile (tests, the benchmark): as StartSynchronizeOrders gives it.
    int SynchronizeOrders();
    // Waits (handling events) until no exchange runs; false when AMSecs
    // passed first.
    bool WaitIdle(int AMSecs);

    // Pushes the free rooms of the recorded changes; true when there was
    // nothing to push or the push succeeded. The record is taken out for the
    // push and given back when it fails. The network waits off the main
    // thread, which handles its events meanwhile.
    bool SynchronizeLivingParts();
    // Pushes the prices of the current row of the room-type mapping
    // (pkRoomType) or the service mapping (pkService), likewise.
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
    // How long one slice of the import holds the main thread at most
    // (besides the reservation under way and the commit): the desk's events
    // are handled between slices.
    int ImportSliceMs() const { return FImportSliceMs; }
    void SetImportSliceMs(int AValue) { FImportSliceMs = AValue; }

    // The error report of a failed exchange: the log line and OnErrors.
    void ReportErrors();
    void ReportErrors(const QList<TTravelLineError> &AErrors);

private:
    struct TRun;
    // The account into the connector and the operations (no exchange runs).
    void ApplyAccount();
    void Progress(const QString &AStatus);
    // Runs AWork on the worker thread, then AThen on the main thread, unless
    // the synchroniser went meanwhile.
    void OffThread(std::function<void()> AWork, std::function<void()> AThen);
    // Runs AWork on the worker thread and waits for it, handling events.
    void WaitOffThread(const std::function<void()> &AWork);
    void JoinWorker();
    void AfterFetch(const std::shared_ptr<TRun> &ARun);
    // The import, a slice at a time, the desk's events handled in between;
    // then the reports.
    void ImportSlices(const std::shared_ptr<TRun> &ARun);
    void AfterImport(const std::shared_ptr<TRun> &ARun);
    void AfterUploads(const std::shared_ptr<TRun> &ARun);
    void Finish(const std::shared_ptr<TRun> &ARun, int AResult);
    // Imports the fetched reservations from the next one on, for a slice of
    // time, in one transaction.
    void ImportSlice(TRun &ARun);

    std::unique_ptr<TTravelLineConnector> FConnector;
    std::unique_ptr<TTravelLineProcs> FProcs;
    QString FHotelCode;
    QString FUserName;
    QString FPassword;
    std::mt19937 FRandom;
    int FPricePauseMs = 2500;
    int FImportSliceMs = 40;
    bool FBusy = false;
    std::function<void(int)> FDone;
    std::unique_ptr<QObject> FContext; // the main thread's end of the worker's results
    std::thread FWorker;
    std::atomic<bool> FBreakOff{false};
};

// The full resynchronisation of the settings sheet: the prices of every
// mapped room type and service and the free rooms of every room from today
// on, as the flags ask, with the progress window (cancelling allowed). An
// import under way is waited for first. An error that ends it is raised in
// Russian; an empty room-type mapping shows its information box and sends
// nothing; a failed push is reported through OnErrors and ends it. Whether
// it ran to the end (the caller then tells the user it is done).
bool TravelLineFullResync(TTravelLineSync *ASync, bool ARoomTypePrices, bool AServicePrices,
                          bool ALivingParts);
