#pragma once
// The desk while work goes on behind it: the main window on a guest house of
// one room category, mapped to the channel's category "7", with its rooms; the
// channel's stand-in serving reservations; and the two kinds of work that
// change the tables between the desk's events: the channel's import, a slice
// at a time, and a synchronisation's reloads of what another workstation
// wrote, each reload a call of its own on the main thread.
#include "../../channels/TLConnectStandIn.h"
#include "../../channels/TlReservations.h"
#include "../SectionWindowFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "channels/unTravelLineConnector.h"
#include "channels/unTravelLineSync.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmTransaction.h"
#include "forms/channels/unTravelLineView.h"
#include "forms/orders/unOrderForm.h"
#include "matrix/chessboard/unMatrixFilterForm.h"
#include "matrix/chessboard/unOrdersView.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unTravelLineTables.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"
#include "sync/unMainThreadCalls.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace DeskWork
{

inline void RegisterWindows()
{
    RegisterOrdersView();
    RegisterTravelLineView();
    RegisterOrderForms();
    RegisterMatrixFilterForm();
}

// Runs the desk's events until ADone answers true (a minute at most); false
// when it never did.
inline bool PumpUntil(const std::function<bool()> &ADone, int AMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!ADone()) {
        if (timer.elapsed() > AMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What goes on behind the desk: started, then applied step by step from the
// desk's event loop.
class Work
{
public:
    virtual ~Work() = default;
    virtual const char *Name() const = 0;
    // Starts the work; false when it could not.
    virtual bool Start() = 0;
    // Steps applied so far, and whether it has ended.
    virtual int Applied() const = 0;
    virtual bool Finished() const = 0;
    // Work that waits after its first step (a synchronisation between two
    // passes) goes on.
    virtual void Release() {}
};

} // namespace DeskWork

class DeskWorkWindow : public SectionWindow
{
protected:
    static constexpr int RoomCount = 40;

    DeskWorkWindow()
        : SectionWindow(SectionWindowSetup{QStringLiteral("DeskWork"),
                                           {ModuleChannelManager, ModuleServices},
                                           {},
                                           &DeskWork::RegisterWindows})
    {
    }
    ~DeskWorkWindow() override
    {
        if (TTravelLineView *view = TTravelLineView::Running())
            view->Sync()->WaitIdle(30000);
        CloseRecordWindows();
    }

    void SetUp() override
    {
        ASSERT_TRUE(Service.Ready());
        GeneralValues()->SetValues(QStringLiteral("32"), QStringLiteral("H-1"));
        GeneralValues()->SetValues(QStringLiteral("33"), QStringLiteral("hotel-login"));
        GeneralValues()->SetValues(QStringLiteral("34"), QStringLiteral("secret"));
        TTravelLineView *view = TTravelLineView::Running();
        ASSERT_NE(view, nullptr);
        view->ApplySyncSettings();
        view->Sync()->Connector()->SetHost(Service.Host());
        // A slice takes one reservation or so: the desk's events come between
        // every few.
        view->Sync()->SetImportSliceMs(1);
        view->Sync()->SetRandomSeed(7);
        RoomType = InTransaction([&] {
            return AppendPosted(RoomTypes(),
                                [&] { RoomTypes()->NameField()->SetValue(QStringLiteral("Стандарт")); });
        });
        for (int i = 0; i < RoomCount; ++i)
            RoomIDs << InTransaction([&] {
                return AppendPosted(Rooms(), [&] {
                    Rooms()->NameField()->SetValue(QString::number(101 + i));
                    Rooms()->RoomType()->ID()->SetValue(RoomType);
                    Rooms()->Places()->SetValue(2);
                });
            });
        auto *map = static_cast<TTravelLineRoomTypesTable *>(TravelLineRoomTypesTable);
        InTransaction([&] {
            return AppendPosted(map, [&] {
                map->RoomType()->SetValue(RoomType);
                map->TravelLineIdentifier()->SetValue(QStringLiteral("7"));
                map->TravelLinePriceIdentifier()->SetValue(QStringLiteral("BAR"));
            });
        });
    }

    static TDateTime Today() { return TDateTimeObject::Instance().LocalDate(); }
    static QString Day(TDateTime ADate) { return DateToServiceStr(ADate); }

    TID AddClient(const QString &AName)
    {
        return InTransaction([&] {
            return AppendPosted(ClientsTable,
                                [&] { ClientsTable->NameField()->SetAsVariant(TVariant(AName)); });
        });
    }
    TID AddOrder(const TID &AClient, const TID &ARoom, TDateTime AFrom, TDateTime ATo)
    {
        TOrdersTable *orders = Orders();
        return InTransaction([&] {
            return AppendPosted(orders, [&] {
                orders->Key()->SetValue(orders->GenerateNextOrderKey());
                orders->DateFrom()->SetValue(AFrom);
                orders->DateTo()->SetValue(ATo);
                orders->Locations()->SetValue({ARoom});
                if (!AClient.isEmpty()) {
                    orders->Clients()->SetValue({AClient});
                    orders->Places()->SetValue(1);
                }
                orders->State()->SetValue(osReserved);
            });
        });
    }
    int OrderCount()
    {
        TTableReadLock lock(Orders());
        return Orders()->RecordCount();
    }

    // ACount reservations of a night each from AFirst on, as many a night as
    // there are rooms, each with a guest of its own.
    static QList<TlReservation> Nights(const QString &APrefix, int ACount, TDateTime AFirst)
    {
        QList<TlReservation> list;
        for (int i = 0; i < ACount; ++i) {
            const TDateTime from = AFirst + i / RoomCount;
            TlReservation r;
            r.ID = APrefix + QString::number(i);
            r.Total = QStringLiteral("3000");
            r.Guests = {{QStringLiteral("1"), QStringLiteral("Гость"), APrefix + QString::number(i)}};
            r.Stays = {{Day(from), Day(from + 1), {{QStringLiteral("7"), 1}}, QStringLiteral("3000"),
                        {QStringLiteral("1")}}};
            list << r;
        }
        return list;
    }
    // The stand-in serves these at the next fetch (once).
    void Serve(const QList<TlReservation> &AReservations)
    {
        Service.SetReplies(QJsonArray{TLConnectStandIn::Reply(
            u"HotelReadReservationRQ", {{QStringLiteral("ota_body"), TlReservationsBody(AReservations)},
                                        {QStringLiteral("times"), 1}})});
    }
    TTravelLineSync *Sync() const { return TTravelLineView::Running()->Sync(); }

    // The channel's import of the reservations served, in slices.
    class Import : public DeskWork::Work
    {
    public:
        Import(DeskWorkWindow &AOwner, QList<TlReservation> AReservations)
            : FOwner(AOwner), FReservations(std::move(AReservations))
        {
        }
        const char *Name() const override { return "the channel's import"; }
        bool Start() override
        {
            FOwner.Serve(FReservations);
            FBefore = FOwner.OrderCount();
            return FOwner.Sync()->StartSynchronizeOrders([this](int ACount) {
                FResult = ACount;
                FDone = true;
            });
        }
        int Applied() const override { return FOwner.OrderCount() - FBefore; }
        bool Finished() const override { return FDone; }
        int Result() const { return FResult; }

    private:
        DeskWorkWindow &FOwner;
        QList<TlReservation> FReservations;
        int FBefore = 0;
        int FResult = 0;
        bool FDone = false;
    };

    // Another workstation's edits as a synchronisation brings them: each a
    // transaction file that a thread of its own hands to the main thread to
    // reload, waiting for it as the synchronisation's thread does.
    class Reloads : public DeskWork::Work
    {
    public:
        // AEdit writes one edit into the transaction (its number given).
        using TEdit = std::function<QString(TTlmTransaction &ATransaction, int AIndex)>;
        Reloads(DeskWorkWindow &AOwner, int ACount, TEdit AEdit)
            : FOwner(AOwner), FCount(ACount), FEdit(std::move(AEdit))
        {
        }
        ~Reloads() override
        {
            FReleased = true;
            if (FThread.joinable()) {
                DeskWork::PumpUntil([this] { return FDone.load(); });
                FThread.join();
            }
        }
        const char *Name() const override { return "a synchronisation's reloads"; }
        bool Start() override
        {
            TTlmDataBase *db = FOwner.Window.DataBase();
            QStringList names;
            const TDateTime now = GMTDateTimeNow();
            for (int i = 0; i < FCount; ++i) {
                TTlmTransaction other(db->DataBaseID(), TransactionAppName, TransactionAppVersion);
                const QString chars = FEdit(other, i);
                other.AddTableCharNameUsed(chars);
                const QString name =
                    FormatTransactionFileName(now + (i + 1) / 86400.0, chars, QStringLiteral("FFF"));
                other.SaveToFile(db->DataPath() + name);
                names << name;
            }
            FThread = std::thread([this, db, names] {
                for (const QString &name : names) {
                    // After the first reload the next waits, as for the
                    // synchronisation's next pass, until the test lets it go.
                    while (FApplied.load() == 1 && !FReleased.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    RunOnMainThread([&] {
                        db->Reload(false, {name});
                        ++FApplied;
                    });
                }
                FDone = true;
            });
            return true;
        }
        int Applied() const override { return FApplied.load(); }
        bool Finished() const override { return FDone.load(); }
        void Release() override { FReleased = true; }

    private:
        DeskWorkWindow &FOwner;
        int FCount;
        TEdit FEdit;
        std::thread FThread;
        std::atomic<int> FApplied{0};
        std::atomic<bool> FDone{false};
        std::atomic<bool> FReleased{false};
    };

    TLConnectStandIn Service{QStringLiteral("hotel-login"), QStringLiteral("secret")};
    TID RoomType;
    TIDs RoomIDs;
};
