/*
 * Turns the rows of a rooms table into a tree of nodes and spreads orders over that tree. Build
 * groups the rows by owner, then makes the nodes level by level and indexes them by identifier;
 * the fill methods walk the orders table, find nodes through that index and append each order to
 * the item, its owners and its subs. Build therefore comes before a fill, and a new Build drops
 * what earlier fills added. Fields are read by moving a table's current record, so the order of
 * reads and moves matters throughout.
 */
#include "model/settings/unItemsTree.h"

#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unRoomsTables.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <optional>

namespace
{

// Orders in these two states keep their stored finish when the tree is filled; they are not
// prolonged.
enum : int { kStateCancelled = 3, kStateDeparted = 4 };

int Count(const TItemNodeOrders &AOrders, TIDs TItemNodeOrders::*AList)
{
    return int((AOrders.*AList).size());
}

// Adds up list sizes, not distinct orders: an order placed on an apartment and also on its room
// counts twice for the apartment when AChildren is set.
int CountOf(const TItemNode &ANode, TIDs TItemNodeOrders::*AList, bool AOwners, bool AChildren)
{
    int count = Count(ANode.Orders(), AList);
    if (AOwners)
        count += Count(ANode.OwnersOrders(), AList);
    if (AChildren)
        count += Count(ANode.ChildrenOrders(), AList);
    return count;
}

struct TOrderFlags {
    bool Started = false;
    bool Occupied = false;
    bool Finished = false;
};

// The flags are independent, so one order can land in all three lists.
void AppendOrder(TItemNodeOrders &AOrders, const TID &AOrder, const TOrderFlags &AFlags)
{
    if (AFlags.Started)
        AOrders.StartedOrders.append(AOrder);
    if (AFlags.Occupied)
        AOrders.OccupiedOrders.append(AOrder);
    if (AFlags.Finished)
        AOrders.FinishedOrders.append(AOrder);
}

// A gender-mode value after an order of these guests.
int NarrowedGenderMode(int AMode, bool AMen, bool AWomen, bool AMixed)
{
    // 0 is final: no later order leads out of it.
    if ((AMen && AWomen) || AMixed)
        return 0;
    // Modes 3 and 1 still admit men. From 3, an order of men gives 1, a following order of women
    // gives 0, and it stays 0.
    if (AMen)
        return AMode == 3 || AMode == 1 ? 1 : 0;
    // Reached for women alone, since the caller sets AMixed when there are neither men nor women.
    return AMode == 3 || AMode == 2 ? 2 : 0;
}

} // namespace

std::optional<int> AutoProlongFinishBuffer()
{
    TGenTable *gen = Gen();
    if (!gen)
        return std::nullopt;
    TTableReadLock lock(gen);
    if (gen->RecordCount() == 0)
        return std::nullopt;
    gen->SetCurrentRecordIndex(0);
    TTlmIntegerField *buffer = gen->AutoProlongFinishBuffer();
    // An empty setting differs from a stored 0: empty sends prolonged orders to the open end date,
    // 0 leaves their finish as it is.
    if (!buffer->HasValue())
        return std::nullopt;
    return buffer->Value();
}

TDateTime AutoProlongedFinish(TDateTime AFinish, const std::optional<int> &ABuffer)
{
    // One day is 1.0. A finish of 45000.5 with a buffer of 2 gives 45002.5, and without a buffer
    // 109574.5.
    return ABuffer ? AFinish + *ABuffer : AutoProlongOpenEndDate + TimeOf(AFinish);
}

// ---------------------------------------------------------------- node

int TItemNode::StartedOrderCount(bool AOwners, bool AChildren) const
{
    return CountOf(*this, &TItemNodeOrders::StartedOrders, AOwners, AChildren);
}

int TItemNode::OccupiedOrderCount(bool AOwners, bool AChildren) const
{
    return CountOf(*this, &TItemNodeOrders::OccupiedOrders, AOwners, AChildren);
}

int TItemNode::FinishedOrderCount(bool AOwners, bool AChildren) const
{
    return CountOf(*this, &TItemNodeOrders::FinishedOrders, AOwners, AChildren);
}

// ---------------------------------------------------------------- tree

TItemsTree::TItemsTree(TRoomsTable *ARooms) : FRooms(ARooms ? ARooms : Rooms()) {}

TItemsTree::~TItemsTree()
{
    ClearSub();
}

// Reads the current record of ARooms, so the caller positions the table first. Bookings only
// widen: actual days 100 to 200 with booked days 90 to 150 give 90 to 200.
TDatePeriod RoomCountedPeriod(TRoomsTable *ARooms, const TRoomBookedDays *ABooked)
{
    TDatePeriod period;
    if (ARooms->ActualFrom())
        period.Start = DateOf(ARooms->ActualFrom()->Value());
    if (ARooms->ActualTo())
        period.Finish = DateOf(ARooms->ActualTo()->Value());
    if (!ABooked || ABooked->isEmpty())
        return period;
    const auto booked = ABooked->constFind(ARooms->Cur());
    if (booked == ABooked->cend())
        return period;
    if (period.Start != 0 && booked->Start < period.Start)
        period.Start = booked->Start;
    // The test for 0 matters here: without it any booking would replace an open end by its last
    // booked day and so narrow the period.
    if (period.Finish != 0 && booked->Finish > period.Finish)
        period.Finish = booked->Finish;
    return period;
}

bool RoomCountsOnDate(TRoomsTable *ARooms, const TRoomBookedDays *ABooked, TDateTime ADate)
{
    if (ARooms->CurrentIsActualOnDate(false, ADate))
        return true;
    // Without bookings nothing can widen the actual period, so the negative answer above stands.
    if (!ABooked || ABooked->isEmpty())
        return false;
    const TDatePeriod period = RoomCountedPeriod(ARooms, ABooked);
    return (period.Start == 0 || period.Start <= ADate) &&
           (period.Finish == 0 || ADate <= period.Finish);
}

bool RoomCountsOnPeriod(TRoomsTable *ARooms, const TRoomBookedDays *ABooked,
                        const TDatePeriod &APeriod)
{
    if (ARooms->CurrentIsActualOnPeriod(APeriod.Start, APeriod.Finish))
        return true;
    if (!ABooked || ABooked->isEmpty())
        return false;
    const TDatePeriod period = RoomCountedPeriod(ARooms, ABooked);
    // Two periods miss each other only when one starts after the other ends. The bounds are
    // inclusive: room days 100 to 200 meet 200 to 210 but not 201 to 210. A 0 on either side drops
    // that comparison.
    return !(period.Start != 0 && APeriod.Finish != 0 && period.Start > APeriod.Finish) &&
           !(period.Finish != 0 && APeriod.Start != 0 && period.Finish < APeriod.Start);
}

void TItemsTree::Build(TDateTime AActualOnDate, const TID &AFilial, bool ASort,
                       const TRoomBookedDays *ABooked)
{
    Clear();
    if (!FRooms)
        return;
    TRoomsTable *rooms = FRooms;
    // Held until the last level is added, because AddSubItems keeps moving this table's current
    // record.
    TTableReadLock lock(rooms);
    // The rows of every owner's items, in table order, read in one pass: each
    // level then visits only its own rows, not the rest of the table.
    TTlmRefField *owner = rooms->OwnerItem()->ID();
    QHash<TID, std::vector<qint32>> rowsOf;
    const qint32 count = rooms->RecordCount();
    // Rows without an owner gather under the empty identifier, the key the first AddSubItems call
    // looks up.
    for (qint32 row = 0; row < count; ++row) {
        rooms->SetCurrentRecordIndex(row);
        rowsOf[owner->Value()].push_back(row);
    }
    FIndex.reserve(count);
    AddSubItems(this, TID(), rowsOf, AFilial, AActualOnDate, ASort, ABooked);
}

void TItemsTree::Clear()
{
    // The index holds plain pointers to the nodes, so it is emptied together with them; otherwise
    // FindNode could return a node that has left the tree.
    FIndex.clear();
    ClearSub();
}

// Adds one level, then calls itself for each node added. An item filtered out takes its whole
// branch with it, even subs that would pass the filters themselves.
void TItemsTree::AddSubItems(TNode *AParent, const TID &AParentID,
                             const QHash<TID, std::vector<qint32>> &ARowsOf, const TID &AFilial,
                             TDateTime AActualOnDate, bool ASort, const TRoomBookedDays *ABooked)
{
    const auto rows = ARowsOf.constFind(AParentID);
    if (rows == ARowsOf.cend())
        return;
    TRoomsTable *rooms = FRooms;
    TTlmLookupField *type = rooms->RoomType();
    std::vector<TItemNode *> items;
    items.reserve(rows->size());
    for (const qint32 row : *rows) {
        rooms->SetCurrentRecordIndex(row);
        if (!AFilial.isEmpty() && rooms->Filial()->Value() != AFilial)
            continue;
        if (AActualOnDate != 0 && !RoomCountsOnDate(rooms, ABooked, AActualOnDate))
            continue;
        if (!CurrentCheckReadAccess(rooms, false))
            continue;
        auto *node = new TItemNode(rooms->Cur());
        node->FCaption = rooms->NameField()->Value();
        // Without a type field the type captions stay empty, so top items tie on type and sort by
        // caption alone.
        if (type) {
            node->FItemType = type->ID()->Value();
            node->FItemTypeCaption = type->Name()->Value();
        }
        node->FGenderMode = rooms->GenderMode()->Value();
        node->FActualGenderMode = node->FGenderMode;
        node->FAlwaysFree = rooms->AlwaysFree()->Value();
        node->FPlaces = rooms->Places()->Value();
        items.push_back(node);
    }
    // Sorted once (stable: equal items keep the table's order), as the items
    // inserted one by one each after the last not sorting after it would be.
    if (ASort) {
        // Only top items group by type: a "Double" captioned 10 comes before a "Single" captioned
        // 2. Within a type, 2 comes before 10.
        const bool top = AParent == this;
        std::stable_sort(items.begin(), items.end(), [top](const TItemNode *A, const TItemNode *B) {
            if (top) {
                const int byType = CompareTextNumeric(A->FItemTypeCaption, B->FItemTypeCaption);
                if (byType != 0)
                    return byType < 0;
            }
            return CompareTextNumeric(A->FCaption, B->FCaption) < 0;
        });
    }
    for (TItemNode *node : items) {
        node->SetLocation(AParent, nullptr);
        FIndex.insert(node->ID(), node);
    }
    // Each row sits in one owner's list, and rows that own each other in a ring are never reached
    // from the empty identifier, so the recursion ends.
    for (TItemNode *node : items)
        AddSubItems(node, node->ID(), ARowsOf, AFilial, AActualOnDate, ASort, ABooked);
}

TItemNode *TItemsTree::FindNode(const TID &AID) const
{
    if (AID.isEmpty())
        return nullptr;
    return FIndex.value(AID, nullptr);
}

// Walks the whole tree on each call. An apartment with two rooms that have no subs gives 2, not 3.
int TItemsTree::LeafCount() const
{
    int count = 0;
    for (TNode *n = FirstSub(); n; n = n->NextAbsolute())
        if (!n->FirstSub())
            ++count;
    return count;
}

void TItemsTree::FillState(TItemsTreeFillOptions AOptions, const TDateTimePeriod &APeriod,
                           const TItemsTreeOrderProcess &AAcceptCurrentOrder)
{
    FillStateWalk(AOptions, APeriod, AAcceptCurrentOrder, nullptr);
}

void TItemsTree::FillStateOfRows(TItemsTreeFillOptions AOptions, const TDateTimePeriod &APeriod,
                                 const std::vector<qint32> &ARows)
{
    FillStateWalk(AOptions, APeriod, {}, &ARows);
}

void TItemsTree::FillStateWalk(TItemsTreeFillOptions AOptions, const TDateTimePeriod &APeriod,
                               const TItemsTreeOrderProcess &AAcceptCurrentOrder,
                               const std::vector<qint32> *ARows)
{
    if (!FRooms)
        return;
    TTlmTable *table = LinkedTable(FRooms, QStringLiteral("Orders"));
    auto *orders = dynamic_cast<IItemsTreeOrdersTable *>(table);
    // Without a linked orders table that offers this interface, the nodes keep the lists they
    // have.
    if (!orders)
        return;
    const std::optional<int> buffer = AutoProlongFinishBuffer();
    TTlmRefsField *locationsField = orders->LocationsField();
    TTlmBooleanField *autoProlong = orders->AutoProlongField();
    TTlmEnumField *state = orders->StateField();
    TTlmRefField *bindFrom = orders->BindFromOrderIDField();
    TTlmRefField *bindTo = orders->BindToOrderIDField();
    // The start is inclusive and the finish exclusive: for a period of 10 to 20, moment 10 is
    // inside and 20 is not. Adjoining periods thus never both claim the same moment.
    const auto within = [&](TDateTime AMoment) {
        return (APeriod.Start == 0 || APeriod.Start <= AMoment) &&
               (APeriod.Finish == 0 || AMoment < APeriod.Finish);
    };
    // The locations of a neighbouring order whose period reaches this one.
    const auto neighbourItems = [&](const TID &AOrder, const auto &AReaches) {
        TIDs items;
        if (AOrder.isEmpty())
            return items;
        // Locate leaves the order being walked, and the walk goes on reading that order's fields
        // after this call, so the table must stand on it again once this lock ends.
        TTableReadLock lock(table);
        if (table->Locate(AOrder) && AReaches(orders->CurrentPeriod()))
            items = locationsField->Value();
        return items;
    };

    TTableReadLock lock(table);
    const qint32 count = ARows ? qint32(ARows->size()) : table->RecordCount();
    for (qint32 i = 0; i < count; ++i) {
        const qint32 row = ARows ? (*ARows)[size_t(i)] : i;
        // Row numbers handed in by a caller may lie outside the table; they are skipped.
        if (row < 0 || row >= table->RecordCount())
            continue;
        table->SetCurrentRecordIndex(row);
        if (locationsField->IsNull())
            continue;
        // The callback must leave the table on the same order, since the fields below are read
        // from the current record.
        if (AAcceptCurrentOrder && !AAcceptCurrentOrder())
            continue;
        const TID order = table->Cur();
        TDateTimePeriod period = orders->CurrentPeriod();
        // Only the last order of a chain is prolonged; one with a successor ends where it is
        // stored. This precedes the overlap test, so an order whose stored finish has passed can
        // still reach the period.
        if (autoProlong->Active() && autoProlong->Value() && state->Value() != kStateCancelled &&
            state->Value() != kStateDeparted && bindTo->IsNull())
            period.Finish = AutoProlongedFinish(period.Finish, buffer);
        // Touching is not overlapping: for a period of 10 to 20, orders of 5 to 10 and 20 to 25
        // are both left out.
        if (!((APeriod.Start == 0 || period.Finish > APeriod.Start) &&
              (APeriod.Finish == 0 || period.Start < APeriod.Finish)))
            continue;
        // An item the guests already held up to this order's start is not started again. If an
        // order on A until day 5 continues on A and B from day 5, only B gets a start.
        const TIDs previous = neighbourItems(bindFrom->Value(), [&](const TDateTimePeriod &AOther) {
            return AOther.Finish >= period.Start;
        });
        const TIDs next = neighbourItems(bindTo->Value(), [&](const TDateTimePeriod &AOther) {
            return AOther.Start <= period.Finish;
        });
        // Filled at most once per order, and only when an automatic item needs it.
        std::optional<std::array<int, 3>> gender;
        for (const TID &item : locationsField->Value()) {
            TItemNode *node = FindNode(item);
            if (!node)
                continue;
            TOrderFlags flags;
            flags.Started = within(period.Start) && !previous.contains(item);
            flags.Finished = within(period.Finish) && !next.contains(item);
            // For a period of 10 to 20, an order of 12 to 15 starts, finishes and occupies; 12 to
            // 25 starts and occupies only with itfoStartedIsOccupied; 5 to 25 runs through and
            // occupies.
            if (flags.Started && flags.Finished)
                flags.Occupied = true;
            else if (flags.Started)
                flags.Occupied = AOptions.testFlag(itfoStartedIsOccupied);
            else if (flags.Finished)
                flags.Occupied = AOptions.testFlag(itfoFinishedIsOccupied);
            else
                flags.Occupied = true;
            AppendOrder(node->FOrders, order, flags);
            // The climb stops at the tree itself, which is the root but not a TItemNode, so the
            // cast below must not reach it.
            for (TNode *owner = node->Owner(); owner != this; owner = owner->Owner())
                AppendOrder(static_cast<TItemNode *>(owner)->FChildrenOrders, order, flags);
            // NextAbsolute runs on past the branch, so IsOwnerOf ends the walk.
            for (TNode *sub = node->FirstSub(); sub && node->IsOwnerOf(sub);
                 sub = sub->NextAbsolute())
                AppendOrder(static_cast<TItemNode *>(sub)->FOwnersOrders, order, flags);

            // An actual mode of 0 cannot change any more, so the guests need not be counted for
            // it.
            if (!AOptions.testFlag(itfoCalcActualGenderMode) || node->FGenderMode != gmAutomatic ||
                node->FActualGenderMode == 0)
                continue;
            if (!gender) {
                gender.emplace();
                orders->CurrentOrderGender((*gender)[0], (*gender)[1], (*gender)[2]);
            }
            const bool men = (*gender)[0] > 0;
            const bool women = (*gender)[1] > 0;
            // An order with no counted guests is treated as mixed.
            const bool mixed = (*gender)[2] > 0 || (!men && !women);
            // Narrowing covers the whole branch of the top item: men in one room affect the
            // apartment and its other rooms too.
            TNode *top = node;
            while (top->Owner() != this)
                top = top->Owner();
            for (TNode *n = top; n && (n == top || top->IsOwnerOf(n)); n = n->NextAbsolute()) {
                auto *item = static_cast<TItemNode *>(n);
                item->FActualGenderMode =
                    NarrowedGenderMode(item->FActualGenderMode, men, women, mixed);
            }
        }
    }
}
