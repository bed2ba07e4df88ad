#pragma once
// The items tree: the rentable items of the Rooms table as a tree (buildings'
// apartments, their rooms, their beds), built for one date and optionally one
// building, then filled with the orders that overlap a period. Each node
// knows which orders start, occupy and finish on it, on its owners and on its
// children. The chessboard, the item picker, the occupancy reports and the
// cleaning planner read it.
//
//   TItemsTree tree;
//   tree.Build(today, TID(), true);
//   tree.FillState(itfoStartedIsOccupied, {from, to});
//   for (TNode *n = tree.FirstSub(); n; n = n->NextAbsolute())
//       static_cast<TItemNode *>(n)->OccupiedOrderCount(true, true);
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"

#include <QFlags>
#include <QHash>

#include <functional>
#include <optional>
#include <vector>

class TTlmBooleanField;
class TTlmEnumField;
class TTlmRefField;
class TTlmRefsField;
class TRoomsTable;
class TTlmTable;

// The days each room was booked, its first booked day to its last, for the
// rooms that have bookings: a room entered after its first booking (a new
// hotel's rooms entered after its bookings) existed on those days. A room
// that holds others takes the days of its items.
using TRoomBookedDays = QHash<TID, TDatePeriod>;
// Whether the current room of ARooms counts on a date: it is actual on it,
// or its actual period widened to its booked days (ABooked, may be nullptr)
// holds it.
bool RoomCountsOnDate(TRoomsTable *ARooms, const TRoomBookedDays *ABooked, TDateTime ADate);
// The same for a period: actual at some time in it, its booked days widening
// its actual period.
bool RoomCountsOnPeriod(TRoomsTable *ARooms, const TRoomBookedDays *ABooked,
                        const TDatePeriod &APeriod);
// The actual period of the current room widened to its booked days (0 for
// an open end).
TDatePeriod RoomCountedPeriod(TRoomsTable *ARooms, const TRoomBookedDays *ABooked);

// What the tree reads of the orders table ("Orders"), which answers it.
class IItemsTreeOrdersTable
{
public:
    virtual ~IItemsTreeOrdersTable() = default;
    // The items an order occupies.
    virtual TTlmRefsField *LocationsField() const = 0;
    virtual TTlmBooleanField *AutoProlongField() const = 0;
    virtual TTlmEnumField *StateField() const = 0;
    // The previous and the next order of a chain of moves.
    virtual TTlmRefField *BindFromOrderIDField() const = 0;
    virtual TTlmRefField *BindToOrderIDField() const = 0;
    // The current order's start and end date-times.
    virtual TDateTimePeriod CurrentPeriod() = 0;
    // Men, women and guests of unknown sex among the current order's guests.
    virtual void CurrentOrderGender(int &AMen, int &AWomen, int &AOthers) = 0;
};

struct TItemNodeOrders {
    TIDs StartedOrders;
    TIDs OccupiedOrders;
    TIDs FinishedOrders;
};

enum TItemsTreeFillOption {
    itfoStartedIsOccupied = 0x1,
    itfoFinishedIsOccupied = 0x2,
    itfoCalcActualGenderMode = 0x4,
};
Q_DECLARE_FLAGS(TItemsTreeFillOptions, TItemsTreeFillOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TItemsTreeFillOptions)

// Called while the orders table stands on an order: whether to take it.
using TItemsTreeOrderProcess = std::function<bool()>;

class TItemNode : public TIDObject
{
public:
    using TIDObject::TIDObject;

    const QString &Caption() const { return FCaption; }
    const TID &ItemType() const { return FItemType; }
    const QString &ItemTypeCaption() const { return FItemTypeCaption; }
    int GenderMode() const { return FGenderMode; }
    int Places() const { return FPlaces; }
    // Starts as GenderMode; filling with itfoCalcActualGenderMode narrows an
    // automatic item to men (1), women (2) or mixed (0).
    int ActualGenderMode() const { return FActualGenderMode; }
    bool AlwaysFree() const { return FAlwaysFree; }
    // The orders on the item itself, on its owners, on its children.
    const TItemNodeOrders &Orders() const { return FOrders; }
    const TItemNodeOrders &OwnersOrders() const { return FOwnersOrders; }
    const TItemNodeOrders &ChildrenOrders() const { return FChildrenOrders; }

    int StartedOrderCount(bool AOwners, bool AChildren) const;
    int OccupiedOrderCount(bool AOwners, bool AChildren) const;
    int FinishedOrderCount(bool AOwners, bool AChildren) const;

private:
    friend class TItemsTree;

    QString FCaption;
    TID FItemType;
    QString FItemTypeCaption;
    int FGenderMode = 0;
    int FPlaces = 0;
    int FActualGenderMode = 0;
    bool FAlwaysFree = false;
    TItemNodeOrders FOrders;
    TItemNodeOrders FOwnersOrders;
    TItemNodeOrders FChildrenOrders;
};

class TItemsTree : public TNode
{
public:
    // The tree of a rooms table (the open database's when nullptr).
    explicit TItemsTree(TRoomsTable *ARooms = nullptr);
    ~TItemsTree() override;

    // Rebuilds from the rooms: the items actual on the date (every item for
    // 0), of the building (every building for an empty one), readable by the
    // user; with ASort, top items by type caption and caption, deeper ones by
    // caption, in natural text order. With ABooked an item also counts on the
    // days its bookings widen its actual period to (RoomCountsOnDate).
    void Build(TDateTime AActualOnDate, const TID &AFilial, bool ASort,
               const TRoomBookedDays *ABooked = nullptr);
    // Adds every order overlapping the period (open where 0) that the
    // callback accepts (every order without one) to the nodes of its items.
    // Filling twice counts every order twice.
    void FillState(TItemsTreeFillOptions AOptions, const TDateTimePeriod &APeriod,
                   const TItemsTreeOrderProcess &AAcceptCurrentOrder = {});
    // The same over only the orders table's rows given (in increasing
    // order): a caller filling many trees from one chosen set of orders
    // walks that set, not the whole table, each time.
    void FillStateOfRows(TItemsTreeFillOptions AOptions, const TDateTimePeriod &APeriod,
                         const std::vector<qint32> &ARows);
    // The node of an item, nullptr for an empty identifier or an unknown one
    // (found by an index of the identifiers that Build makes).
    TItemNode *FindNode(const TID &AID) const;
    // The nodes without subs.
    int LeafCount() const;
    void Clear();

private:
    void FillStateWalk(TItemsTreeFillOptions AOptions, const TDateTimePeriod &APeriod,
                       const TItemsTreeOrderProcess &AAcceptCurrentOrder,
                       const std::vector<qint32> *ARows);
    void AddSubItems(TNode *AParent, const TID &AParentID,
                     const QHash<TID, std::vector<qint32>> &ARowsOf, const TID &AFilial,
                     TDateTime AActualOnDate, bool ASort, const TRoomBookedDays *ABooked);

    TRoomsTable *FRooms;
    QHash<TID, TItemNode *> FIndex;
};

// Orders that run on past their stored end reach this day (2199-12-31).
constexpr TDateTime AutoProlongOpenEndDate = 109574;
// The Gen setting of the open end of prolonged orders, in days; none when the
// database has no settings or the setting is empty.
std::optional<int> AutoProlongFinishBuffer();
// Where an automatically prolonged order ends: its end plus the buffer, or
// the open end date (keeping the end's time) without one.
TDateTime AutoProlongedFinish(TDateTime AFinish, const std::optional<int> &ABuffer);
