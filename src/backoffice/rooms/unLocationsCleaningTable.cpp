/*
 * Works out which rooms and independent zones need which cleaning on one date, and turns that plan
 * into cleaning records. FillLocationsCleaningTable builds the rows from two order trees, the
 * plan's day and the day after, then either proposes flags from manual cleanings and the rules or
 * shows one stored batch. ApplyFlagsToCleaning stores the set flags as automatic cleanings sharing
 * one set moment; that moment is what later identifies the batch, and MarkCleaningsReady closes
 * cleanings picked from the plan. Rows refer to tree nodes by number through FNodes, so the
 * caller's trees must outlive the rows and must not be rebuilt while nodes are still asked for.
 */
#include "backoffice/rooms/unLocationsCleaningTable.h"

#include "base/values/cuFormatSettings.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unCleaningTables.h"
#include "model/settings/unItemsTree.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QHash>
#include <QSet>
#include <QTime>

#include <cmath>
#include <limits>

namespace
{

// A TDateTime counts days with the time as a fraction, so this factor turns it into milliseconds.
constexpr qint64 LctDayMs = 86400000;

// A moment to the millisecond.
qint64 LctMs(TDateTime AValue)
{
    // Rounding makes two moments equal even when their last floating-point bits differ; 0.5 of a
    // day gives 43,200,000. Batches are matched and told apart by this number.
    return std::llround(AValue * double(LctDayMs));
}

// The key of a place and a kind in the index of open cleanings.
QString LctKey(const TID &AZone, const TID &ALocation, const TID &AKind)
{
    // The separator keeps the parts apart: without it "1" with "23" and "12" with "3" would give
    // the same key.
    return AZone + QChar(1) + ALocation + QChar(1) + AKind;
}

TCleaningTypesTable *LctTypes()
{
    return static_cast<TCleaningTypesTable *>(CleaningTypesTable);
}

// The orders of a node counted with or without its owners' and children's.
int LctCount(int (TItemNode::*ACount)(bool, bool) const, const TItemNode *ANode, bool AOwners,
             bool AChildren)
{
    // A missing node counts as no orders, so callers need no null check of their own.
    return ANode ? (ANode->*ACount)(AOwners, AChildren) : 0;
}

} // namespace

// Counts full 24-hour spans, not changes of date, and drops the sign. From 23:00 to 01:00 the next
// morning gives 0; a day and three quarters gives 1 in either direction. Both ends are rounded to
// milliseconds before subtracting, so a full day is not lost to a floating-point remainder.
qint64 CleaningWholeDaysBetween(TDateTime AFrom, TDateTime ATo)
{
    const qint64 ms = LctMs(ATo) - LctMs(AFrom);
    return (ms < 0 ? -ms : ms) / LctDayMs;
}

// ---------------------------------------------------------------- the index

// What the rules read, taken once: the rules by zone and, per zone, place and
// kind, the latest date of a cleaning not done on or before the plan's date.
struct TLocationsCleaningTable::TRulesIndex {
    // A copy of one rule's fields, so that the rules table need not be positioned again for each
    // row of the plan.
    struct TRule {
        TID CleaningType;
        bool AddBeforeStart = false;
        bool AddOnStart = false;
        bool AddOnLeave = false;
        bool AddForEmpty = false;
        bool AddOnLiving = false;
        bool FromNextDay = false;
        bool OwnerEvents = false;
        bool ChildEvents = false;
        // Zero, also used for an empty field, means no interval: the step check then passes on any
        // date.
        qint64 Step = 0;
    };
    QHash<TID, QList<TRule>> Rules;
    // By zone, location and kind; and by zone and kind, whatever the location.
    QHash<QString, TDateTime> LastByPlace;
    // Takes cleanings of the zone with or without a place, so a cleaning in one room also counts
    // here for the zone as a whole.
    QHash<QString, TDateTime> LastByZone;
    TOrdersTable *Orders = nullptr;

    // Gives 0 when there is no open cleaning. An empty location asks about the zone as a whole.
    TDateTime LastOpen(const TID &AZone, const TID &ALocation, const TID &AKind) const
    {
        return ALocation.isEmpty() ? LastByZone.value(LctKey(AZone, TID(), AKind), 0)
                                   : LastByPlace.value(LctKey(AZone, ALocation, AKind), 0);
    }

    // Expects a fresh index, since rules are appended to what is there. The rules come first
    // because the cleanings are then filtered by the zones that have rules.
    void Build(TDateTime ADate)
    {
        if (auto *rules = static_cast<TCleaningRulesTable *>(CleaningRulesTable); rules && rules->Active()) {
            TTableReadLock lock(rules);
            for (qint32 row = 0; row < rules->RecordCount(); ++row) {
                rules->SetCurrentRecordIndex(row);
                // A rule without a zone or a kind could not be matched to a row or a column.
                if (rules->CleaningZone()->IsNull() || rules->CleaningType()->IsNull())
                    continue;
                TRule rule;
                rule.CleaningType = rules->CleaningType()->Value();
                rule.AddBeforeStart = rules->AddBeforeStart()->Value();
                rule.AddOnStart = rules->AddOnStart()->Value();
                rule.AddOnLeave = rules->AddOnLeave()->Value();
                rule.AddForEmpty = rules->AddForEmpty()->Value();
                rule.AddOnLiving = rules->AddOnLiving()->Value();
                rule.FromNextDay = rules->FromNextDay()->Value();
                rule.OwnerEvents = rules->OwnerEvents()->Value();
                rule.ChildEvents = rules->ChildEvents()->Value();
                rule.Step = rules->Step()->IsNull() ? 0 : rules->Step()->Value();
                Rules[rules->CleaningZone()->Value()].append(rule);
            }
        }
        auto *cleaning = static_cast<TCleaningTable *>(CleaningTable);
        if (cleaning && cleaning->Active() && !Rules.isEmpty()) {
            TTableReadLock lock(cleaning);
            for (qint32 row = 0; row < cleaning->RecordCount(); ++row) {
                cleaning->SetCurrentRecordIndex(row);
                const TDateTime date = cleaning->Date()->Value();
                // A cleaning dated on the plan's own day is kept too. It lies 0 days back, which
                // makes a rule with a step fail for that day.
                if (date > ADate || cleaning->Ready()->Value())
                    continue;
                const TID zone = cleaning->CleaningZone()->Value();
                if (!Rules.contains(zone))
                    continue;
                const TID kind = cleaning->CleaningType()->Value();
                for (auto [map, key] :
                     {std::pair{&LastByPlace, LctKey(zone, cleaning->Location()->Value(), kind)},
                      std::pair{&LastByZone, LctKey(zone, TID(), kind)}}) {
                    // A key not met before starts at 0, so the first real date replaces it and
                    // later ones only if they are newer.
                    TDateTime &last = (*map)[key];
                    if (date > last)
                        last = date;
                }
            }
        }
        // Stays null when there is no such link or it is a table of another type; rules for
        // occupied places then find no start of the stay and add nothing.
        Orders = dynamic_cast<TOrdersTable *>(
            CleaningTable ? LinkedTable(CleaningTable, QStringLiteral("Orders")) : nullptr);
    }
};

// ---------------------------------------------------------------- the plan

TLocationsCleaningTable::TLocationsCleaningTable() = default;
TLocationsCleaningTable::~TLocationsCleaningTable() = default;

// The date must be known before the fields are created, because CreateFields picks the cleaning
// types actual on it. The time is cut off since cleanings are later compared with FDate for
// equality.
void TLocationsCleaningTable::CreateIndependentEx(TDateTime ADate)
{
    FDate = DateOf(ADate);
    if (RoomsTable)
        SetImageIndex(RoomsTable->ImageIndex());
    CreateIndependent(etoSmallDictionary);
}

// The columns depend on the data: each cleaning type actual on FDate gets four fields whose names
// end in its ID. A plan for another date may therefore need other columns, not just other rows.
void TLocationsCleaningTable::CreateFields()
{
    TTlmTable::CreateFields();
    FCleaningZone = AddRefField(QStringLiteral("CleaningZone"), QString(), CleaningZonesTable,
                                {foHidden});
    FLocation = AddRefField(QStringLiteral("Location"), QString(), RoomsTable, {foHidden});
    FIsIndependentZone = AddBooleanField(QStringLiteral("IsIndependentZone"), QString(), {foHidden});
    // These fields hold a position in FNodes counted from 1, with 0 for no node; NodeOf turns it
    // back into a pointer.
    const auto nodeField = [this](const char *AName) {
        return AddIntegerField(QString::fromLatin1(AName), QString(), {foHidden},
                               std::numeric_limits<qint32>::min(),
                               std::numeric_limits<qint32>::max());
    };
    FItemNode = nodeField("ItemNode");
    FItemNodeNextDay = nodeField("ItemNodeNextDay");
    FName = AddStringField(QStringLiteral("Name"), QStringLiteral("Место уборки"), {foWidthLong});

    // The entries hold pointers to fields, so those of an earlier creation must go.
    FFlags.clear();
    if (TCleaningTypesTable *types = LctTypes(); types && types->Active()) {
        struct TKind {
            TID ID;
            QString Name;
            int Image;
        };
        QList<TKind> kinds;
        {
            TTableReadLock lock(types);
            for (qint32 row = 0; row < types->RecordCount(); ++row) {
                types->SetCurrentRecordIndex(row);
                if (types->CurrentIsActualOnDate(false, FDate))
                    kinds.append({types->Cur(), types->CurrentDisplayName(),
                                  TCleaningTypesTable::ImageToImageIndex(types->Image()->Value())});
            }
        }
        // Columns follow the names in the user's locale; the stable sort leaves types of equal
        // name in table order.
        std::stable_sort(kinds.begin(), kinds.end(), [](const TKind &A, const TKind &B) {
            return QString::localeAwareCompare(A.Name, B.Name) < 0;
        });
        for (const TKind &kind : kinds) {
            TFlag flag;
            flag.CleaningType = kind.ID;
            flag.Cleaning = AddRefField(QStringLiteral("Cleaning") + kind.ID, kind.Name, CleaningTable,
                                        {foHidden});
            // The one visible column of the four. The others keep the linked cleaning, the mark of
            // an earlier batch and the ready state.
            flag.CleaningSet =
                AddBooleanField(QStringLiteral("CleaningSet") + kind.ID, kind.Name, {foWidthLonger});
            flag.CleaningSet->SetImageIndex(kind.Image);
            flag.CleaningWasSetByPrev =
                AddBooleanField(QStringLiteral("CleaningWasSetByPrev") + kind.ID, kind.Name, {foHidden});
            flag.CleaningReady =
                AddBooleanField(QStringLiteral("CleaningReady") + kind.ID, kind.Name, {foHidden});
            FFlags.append(flag);
        }
    }
    AddNotesField({foHideByDefault});
    FSign = AddStringField(QStringLiteral("Sign"), QStringLiteral("Подпись"), {foHideByDefault});
    SetSortFieldsByDefault({FIsIndependentZone, FName});
}

// Gives -1 for a type without a column, for example one not actual on FDate; callers skip those.
int TLocationsCleaningTable::FlagIndexByCleaningType(const TID &ACleaningType) const
{
    for (int i = 0; i < FFlags.size(); ++i)
        if (FFlags[i].CleaningType == ACleaningType)
            return i;
    return -1;
}

void TLocationsCleaningTable::AddLocationRow(const TID &ALocation, const TID &AZone,
                                             const QString &AName, TItemNode *ANode,
                                             TItemNode *ANodeNextDay)
{
    // Stores the node and returns its number counted from 1. If the first two rooms have both
    // nodes, they get 1 and 2, then 3 and 4; a null node takes no place and gives 0.
    const auto number = [this](TItemNode *ANodeOf) {
        if (!ANodeOf)
            return 0;
        FNodes.push_back(ANodeOf);
        return int(FNodes.size());
    };
    // The prefix, "0" for a place and "1" for a zone, keeps row IDs apart even if a room and a
    // zone share an ID.
    AppendWithID(QStringLiteral("0") + ALocation);
    // Left null when the room has no zone; the rules then give nothing for the row.
    if (!AZone.isEmpty())
        FCleaningZone->SetValue(AZone);
    FLocation->SetValue(ALocation);
    FIsIndependentZone->SetValue(false);
    FItemNode->SetValue(number(ANode));
    FItemNodeNextDay->SetValue(number(ANodeNextDay));
    FName->SetValue(AName);
    Post();
}

// The location stays null, which is how CalcForCurrent recognises a zone row. The node numbers are
// 0 because zones are not looked up in the trees.
void TLocationsCleaningTable::AddZoneRow(const TID &AZone, const QString &AName)
{
    AppendWithID(QStringLiteral("1") + AZone);
    FCleaningZone->SetValue(AZone);
    FIsIndependentZone->SetValue(true);
    FItemNode->SetValue(0);
    FItemNodeNextDay->SetValue(0);
    FName->SetValue(AName);
    Post();
}

// Rows and nodes are dropped together, since the numbers in the rows are positions in FNodes.
void TLocationsCleaningTable::ClearRows()
{
    TTableUpdateLock lock(this, false);
    Clear();
    FNodes.clear();
}

TItemNode *TLocationsCleaningTable::NodeOf(TTlmIntegerField *AField)
{
    // An empty, zero or out-of-range number gives null instead of reading outside the list.
    const qint64 number = AField->IsNull() ? 0 : AField->Value();
    return number > 0 && number <= qint64(FNodes.size()) ? FNodes[size_t(number - 1)] : nullptr;
}

TItemNode *TLocationsCleaningTable::CurrentNode()
{
    return NodeOf(FItemNode);
}

TItemNode *TLocationsCleaningTable::CurrentNodeNextDay()
{
    return NodeOf(FItemNodeNextDay);
}

bool TLocationsCleaningTable::CurrentIsOccupied()
{
    // Orders on the owners and children count too, so a room shows as occupied when the order is
    // on a part of it or on what contains it.
    return LctCount(&TItemNode::OccupiedOrderCount, CurrentNode(), true, true) > 0;
}

bool TLocationsCleaningTable::CurrentHasCleaningSet()
{
    for (const TFlag &flag : FFlags)
        if (flag.CleaningSet->Value())
            return true;
    return false;
}

TTlmTableColoring TLocationsCleaningTable::CurrentColoring(TTlmField *AField)
{
    // Ready comes before occupied, but only in the cell of that cleaning type; the other cells of
    // the row go on to the next check.
    for (const TFlag &flag : FFlags)
        if (AField == flag.CleaningSet && flag.CleaningReady->Value())
            return tclBack;
    if (CurrentIsOccupied())
        return tclImportant;
    return TTlmTable::CurrentColoring(AField);
}

int TLocationsCleaningTable::CurrentImageIndex()
{
    if (FIsIndependentZone->Value() && CleaningZonesTable)
        return CleaningZonesTable->ImageIndex();
    return ImageIndex();
}

// Clears the link, the set flag and the ready flag. CleaningWasSetByPrev keeps its value, as it
// tells of other batches and not of the current choice.
void TLocationsCleaningTable::ClearFlags()
{
    TTableUpdateLock lock(this, true);
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        Edit();
        for (const TFlag &flag : FFlags) {
            flag.Cleaning->Clear();
            flag.CleaningSet->SetValue(false);
            flag.CleaningReady->SetValue(false);
        }
        Post();
    }
}

void TLocationsCleaningTable::FillFlagsFromCleaning(int AKind, bool AFillSetByPrev,
                                                    TDateTime ASetDateTime)
{
    // Marks the plan from the stored cleanings of FDate. Those of kind AKind with the given set
    // moment become set flags with a link; on request, automatic ones of other moments only leave
    // the "set before" mark. Matches are collected first and written to the plan afterwards.
    auto *cleaning = static_cast<TCleaningTable *>(CleaningTable);
    if (!cleaning || !cleaning->Active())
        return;
    // The rows by location, and the first row of every zone.
    QHash<TID, TID> byLocation;
    QHash<TID, TID> byZone;
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        if (!FLocation->IsNull())
            byLocation.insert(FLocation->Value(), Cur());
        if (!FCleaningZone->IsNull() && !byZone.contains(FCleaningZone->Value()))
            byZone.insert(FCleaningZone->Value(), Cur());
    }
    struct TMark {
        TID Row;
        int Flag;
        bool Own;
        TID Cleaning;
        bool Ready;
    };
    QList<TMark> marks;
    // Compared in milliseconds, as in CleaningBatchesOfDate, so a moment taken from a batch entry
    // finds the same records again.
    const qint64 moment = LctMs(ASetDateTime);
    {
        TTableReadLock read(cleaning);
        for (qint32 row = 0; row < cleaning->RecordCount(); ++row) {
            cleaning->SetCurrentRecordIndex(row);
            if (cleaning->Date()->Value() != FDate)
                continue;
            const int flag = FlagIndexByCleaningType(cleaning->CleaningType()->Value());
            if (flag < 0)
                continue;
            // A cleaning without a place belongs to its zone and goes to the row kept for that
            // zone; one with a place goes to that place's row. If the plan has no such row, the
            // cleaning is left out.
            const TID planRow = cleaning->Location()->IsNull()
                                    ? byZone.value(cleaning->CleaningZone()->Value())
                                    : byLocation.value(cleaning->Location()->Value());
            if (planRow.isEmpty())
                continue;
            // An empty kind is read as 0.
            const int kind = cleaning->Kind()->IsNull() ? 0 : int(cleaning->Kind()->Value());
            const bool sameMoment = LctMs(cleaning->SetDateTime()->Value()) == moment;
            if (kind == AKind && sameMoment)
                marks.append({planRow, flag, true, cleaning->Cur(), cleaning->Ready()->Value()});
            // The two conditions exclude each other through the moment, so one cleaning leaves at
            // most one mark.
            if (AFillSetByPrev && kind == ckAutomatic && !sameMoment)
                marks.append({planRow, flag, false, TID(), false});
        }
    }
    TTableUpdateLock lock(this, true);
    for (const TMark &mark : marks) {
        if (!Locate(mark.Row))
            continue;
        Edit();
        const TFlag &flag = FFlags[mark.Flag];
        if (mark.Own) {
            // If two matching cleanings fall on the same row and type, the later one in the table
            // replaces the link and the ready state.
            flag.Cleaning->SetValue(mark.Cleaning);
            flag.CleaningSet->SetValue(true);
            flag.CleaningReady->SetValue(mark.Ready);
        } else {
            flag.CleaningWasSetByPrev->SetValue(true);
        }
        Post();
    }
}

// Returns the kinds the rules ask for on the current row, each once, in the order the rules first
// yield them. The result is empty for a row without a zone, a zone without rules, or a place
// without a node.
TIDs TLocationsCleaningTable::CalcForCurrent(const TRulesIndex &AIndex)
{
    TIDs result;
    if (FCleaningZone->IsNull())
        return result;
    const TID zone = FCleaningZone->Value();
    const auto rules = AIndex.Rules.constFind(zone);
    if (rules == AIndex.Rules.cend())
        return result;
    const TID location = FLocation->IsNull() ? TID() : FLocation->Value();
    // Several rules, or several conditions of one rule, may ask for the same kind.
    const auto add = [&](const TID &AKind) {
        if (!result.contains(AKind))
            result.append(AKind);
    };
    // Counts from the last open cleaning, or from the start of the stay if that is not earlier.
    // With step 3 and a base of the 10th at midnight, the 13th and 16th pass, while the 10th
    // itself (0 days) and the 12th fail. Without a base, or with step 0, it passes at once.
    const auto stepPasses = [&](const TRulesIndex::TRule &ARule, TDateTime AStayStart) {
        TDateTime base = AIndex.LastOpen(zone, location, ARule.CleaningType);
        if (AStayStart != 0 && (base == 0 || AStayStart >= base))
            base = AStayStart;
        if (base == 0 || ARule.Step == 0)
            return true;
        const qint64 days = CleaningWholeDaysBetween(base, FDate);
        return days != 0 && days % ARule.Step == 0;
    };
    // A zone row has no orders to look at, so the step alone decides and the rule's event flags
    // are not consulted.
    if (location.isEmpty()) {
        for (const TRulesIndex::TRule &rule : *rules)
            if (stepPasses(rule, 0))
                add(rule.CleaningType);
        return result;
    }
    TItemNode *node = CurrentNode();
    if (!node)
        return result;
    TItemNode *next = CurrentNodeNextDay();
    for (const TRulesIndex::TRule &rule : *rules) {
        const bool owners = rule.OwnerEvents;
        const bool children = rule.ChildEvents;
        const int occupied = LctCount(&TItemNode::OccupiedOrderCount, node, owners, children);
        if (rule.AddForEmpty && occupied == 0 && stepPasses(rule, 0))
            add(rule.CleaningType);
        // Looks at the tree of the following day: an order starting on the 11th adds its cleaning
        // to the plan of the 10th. The step plays no part here, nor for the start and leave
        // conditions below.
        if (rule.AddBeforeStart && next &&
            LctCount(&TItemNode::StartedOrderCount, next, owners, children) > 0)
            add(rule.CleaningType);
        if (rule.AddOnStart && LctCount(&TItemNode::StartedOrderCount, node, owners, children) > 0)
            add(rule.CleaningType);
        if (rule.AddOnLiving && occupied > 0) {
            // The stay counts from the first order of a chain of moves on
            // this place.
            TID order = node->Orders().OccupiedOrders.value(0);
            if (order.isEmpty() && owners)
                order = node->OwnersOrders().OccupiedOrders.value(0);
            if (order.isEmpty() && children)
                order = node->ChildrenOrders().OccupiedOrders.value(0);
            TDateTime start = 0;
            if (TOrdersTable *orders = AIndex.Orders; orders && !order.isEmpty()) {
                TTableReadLock lock(orders);
                if (orders->Locate(order)) {
                    // Guards against a ring of bindings: with A bound from B and B from A, the
                    // walk stops on meeting A again instead of looping forever.
                    QSet<TID> seen{order};
                    // Walks back along the orders this one was moved from while they were on the
                    // same place. If C comes from B and B from A, and only A was elsewhere, the
                    // stay starts with B.
                    for (;;) {
                        const TID previous = orders->BindFromOrderID()->Value();
                        if (previous.isEmpty() || seen.contains(previous))
                            break;
                        const TID here = orders->Cur();
                        if (!orders->Locate(previous))
                            break;
                        if (!orders->Locations()->Value().contains(location)) {
                            // The check moved the table to the earlier order; going back matters
                            // because the start date is read from the current record.
                            orders->Locate(here);
                            break;
                        }
                        seen.insert(previous);
                    }
                    start = orders->DateFrom()->Value();
                }
            }
            // Without an orders table or a matching record the start is unknown, and the rule adds
            // nothing rather than passing for lack of a base.
            if (start != 0) {
                // Moves the count by one day. For a stay starting on the 10th at midnight with
                // step 3, the first cleaning falls on the 14th instead of the 13th, unless a later
                // open cleaning takes over as the base.
                if (rule.FromNextDay)
                    start += 1;
                if (stepPasses(rule, start))
                    add(rule.CleaningType);
            }
        }
        if (rule.AddOnLeave && LctCount(&TItemNode::FinishedOrderCount, node, owners, children) > 0)
            add(rule.CleaningType);
    }
    return result;
}

// Builds the whole index for a single row. For all rows use FillFlagsByCleaningRules, which reads
// the tables once.
TIDs TLocationsCleaningTable::CalcCleaningsByCleaningRulesForCurrent()
{
    TRulesIndex index;
    index.Build(FDate);
    return CalcForCurrent(index);
}

// Sets flags and clears none, so what FillFlagsFromCleaning set before remains.
void TLocationsCleaningTable::FillFlagsByCleaningRules()
{
    TRulesIndex index;
    index.Build(FDate);
    if (index.Rules.isEmpty())
        return;
    TTableUpdateLock lock(this, true);
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        const TIDs kinds = CalcForCurrent(index);
        for (const TID &kind : kinds) {
            // A rule may name a type that has no column on this date; it is passed over.
            const int flag = FlagIndexByCleaningType(kind);
            if (flag < 0)
                continue;
            Edit();
            FFlags[flag].CleaningSet->SetValue(true);
            Post();
        }
    }
}

// Appends one automatic cleaning per set flag, whether a manual cleaning, a rule or the user set
// it, and returns their number: two rows with three set flags between them give 3. Calling it
// again appends them again, as existing cleanings are not looked up.
int TLocationsCleaningTable::ApplyFlagsToCleaning(TDateTime ASetDateTime)
{
    auto *cleaning = static_cast<TCleaningTable *>(CleaningTable);
    if (!cleaning)
        return 0;
    struct TNew {
        TID Zone, Location, Kind;
    };
    // The plan is read out completely before the transaction opens, and with nothing set none is
    // opened.
    QList<TNew> added;
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        for (const TFlag &flag : FFlags)
            if (flag.CleaningSet->Value())
                added.append({FCleaningZone->IsNull() ? TID() : FCleaningZone->Value(),
                              FLocation->IsNull() ? TID() : FLocation->Value(), flag.CleaningType});
    }
    if (added.isEmpty())
        return 0;
    RunAtomicTransaction(cleaning->DataBase(), etpNormal, [&] {
        TTableUpdateLock lock(cleaning, true);
        for (const TNew &item : added) {
            cleaning->Append();
            cleaning->Date()->SetValue(FDate);
            cleaning->Kind()->SetValue(ckAutomatic);
            if (!item.Zone.isEmpty())
                cleaning->CleaningZone()->SetValue(item.Zone);
            if (!item.Location.isEmpty())
                cleaning->Location()->SetValue(item.Location);
            cleaning->CleaningType()->SetValue(item.Kind);
            // The same moment for all records is what makes them one batch for
            // CleaningBatchesOfDate and FillFlagsFromCleaning.
            cleaning->SetDateTime()->SetValue(ASetDateTime);
            cleaning->Post();
        }
    });
    return int(added.size());
}

// ---------------------------------------------------------------- filling

void FillLocationsCleaningTable(TLocationsCleaningTable *APlan, TItemsTree &ADayTree,
                                TItemsTree &ANextDayTree, bool ASetMode, TDateTime ASetDateTime)
{
    // Refills the plan for its own date. In set mode it proposes a new assignment from manual
    // cleanings and rules; otherwise it shows the batch stored under ASetDateTime, reduced to the
    // rows that have a cleaning.
    const TDateTime date = APlan->Date();
    auto *orders = dynamic_cast<IItemsTreeOrdersTable *>(
        RoomsTable ? LinkedTable(RoomsTable, QStringLiteral("Orders")) : nullptr);
    // Decides on the current record of the orders table: repairs and cancelled orders do not count
    // as stays. Without an orders table everything is accepted.
    const TItemsTreeOrderProcess accept = [orders] {
        if (!orders)
            return true;
        const qint64 state = orders->StateField()->Value();
        return state != osRepair && state != osCancelled;
    };
    const TItemsTreeFillOptions options = itfoStartedIsOccupied | itfoFinishedIsOccupied;
    // For a plan of the 10th the first tree covers the 10th to the 11th and the second the 11th to
    // the 12th. The second one serves the rules that clean before an arrival.
    ADayTree.Build(date, TID(), false);
    ADayTree.FillState(options, {date, date + 1}, accept);
    ANextDayTree.Build(date + 1, TID(), false);
    ANextDayTree.FillState(options, {date + 1, date + 2}, accept);

    TTableUpdateLock lock(APlan, false);
    // Old rows go before new ones come, as their numbers refer to nodes found before the trees
    // were rebuilt.
    APlan->ClearRows();
    if (auto *rooms = static_cast<TRoomsTable *>(RoomsTable); rooms && rooms->Active()) {
        struct TRoom {
            TID ID, Zone;
            QString Name;
        };
        // Rooms are copied out first, so rows are added to the plan after the read lock on the
        // rooms has ended.
        QList<TRoom> list;
        {
            TTableReadLock read(rooms);
            for (qint32 row = 0; row < rooms->RecordCount(); ++row) {
                rooms->SetCurrentRecordIndex(row);
                if (!rooms->CurrentIsActualOnDate(false, date))
                    continue;
                list.append({rooms->Cur(),
                             rooms->CleaningZone() && !rooms->CleaningZone()->IsNull()
                                 ? rooms->CleaningZone()->Value()
                                 : TID(),
                             rooms->CurrentDisplayName()});
            }
        }
        for (const TRoom &room : list)
            APlan->AddLocationRow(room.ID, room.Zone, room.Name, ADayTree.FindNode(room.ID),
                                  ANextDayTree.FindNode(room.ID));
    }
    if (auto *zones = static_cast<TCleaningZonesTable *>(CleaningZonesTable); zones && zones->Active()) {
        QList<std::pair<TID, QString>> list;
        {
            TTableReadLock read(zones);
            for (qint32 row = 0; row < zones->RecordCount(); ++row) {
                zones->SetCurrentRecordIndex(row);
                // Zones that are not independent get no row of their own; they appear only through
                // the rooms assigned to them.
                if (zones->Independent()->Value() && zones->CurrentIsActualOnDate(false, date))
                    list.append({zones->Cur(), zones->CurrentDisplayName()});
            }
        }
        for (const auto &[id, name] : list)
            APlan->AddZoneRow(id, name);
    }
    if (ASetMode) {
        // Manual cleanings are looked up with a set moment of 0. The second argument also marks
        // the cells that earlier automatic batches of the date already cover. The rules then add
        // their flags on top.
        APlan->FillFlagsFromCleaning(ckManual, true, 0);
        APlan->FillFlagsByCleaningRules();
        return;
    }
    APlan->FillFlagsFromCleaning(ckAutomatic, false, ASetDateTime);
    // Runs backwards because deleting a row moves the later ones up: after deleting row 2, the old
    // row 3 would be row 2 and a forward loop would skip it.
    for (qint32 row = APlan->RecordCount() - 1; row >= 0; --row) {
        APlan->SetCurrentRecordIndex(row);
        if (!APlan->CurrentHasCleaningSet())
            APlan->Delete();
    }
}

// ---------------------------------------------------------------- batches

QList<TCleaningBatch> CleaningBatchesOfDate(TCleaningTable *ACleaning, TDateTime ADate)
{
    // Lists the distinct set moments among the day's cleanings, in the order they first appear in
    // the table. An absent or inactive table gives an empty list.
    QList<TCleaningBatch> result;
    if (!ACleaning || !ACleaning->Active())
        return result;
    const TDateTime day = DateOf(ADate);
    QSet<qint64> seen;
    TTableReadLock lock(ACleaning);
    for (qint32 row = 0; row < ACleaning->RecordCount(); ++row) {
        ACleaning->SetCurrentRecordIndex(row);
        // Cleanings without a set date belong to no batch.
        if (ACleaning->Date()->Value() != day || ACleaning->SetDateTime()->Date()->IsNull())
            continue;
        const TDateTime moment = ACleaning->SetDateTime()->Value();
        if (seen.contains(LctMs(moment)))
            continue;
        seen.insert(LctMs(moment));
        const QString time = QTimeFromDateTime(moment).toString(QStringLiteral("HH:mm:ss"));
        // The date is added when the batch was set on another day: one made on the 9th at 18:30
        // for the 10th shows both. Batches within the same second share a caption, but stay
        // separate entries through their moments.
        result.append({moment, DateOf(moment) == day ? time : DateToStr(moment) + QLatin1Char(' ') + time});
    }
    return result;
}

QList<TCleaningModeEntry> CleaningModeEntries(TCleaningTable *ACleaning, TDateTime ADate,
                                              bool AMayWrite)
{
    // The entry for a new assignment comes first and carries the moment 0; the others carry the
    // moment that FillLocationsCleaningTable needs to reopen their batch.
    QList<TCleaningModeEntry> result;
    if (AMayWrite)
        result.append({QStringLiteral("Создать назначение"), true, 0});
    for (const TCleaningBatch &batch : CleaningBatchesOfDate(ACleaning, ADate))
        result.append({QStringLiteral("Открыть %1").arg(batch.Caption), false, batch.SetDateTime});
    return result;
}

int MarkCleaningsReady(TLocationsCleaningTable *APlan, const TIDs &ARows, const TIDs &AKinds,
                       const TID &ACleanerPerson)
{
    // Marks as done the cleanings behind the chosen rows and types and returns how many were
    // changed. Only the cleaning table is written; the ready flags of the plan stay as they are
    // until it is filled again.
    auto *cleaning = static_cast<TCleaningTable *>(CleaningTable);
    if (!cleaning)
        return 0;
    TIDs targets;
    for (const TID &row : ARows) {
        if (!APlan->Locate(row))
            continue;
        // A flag without a linked cleaning, such as one just proposed by a rule, has no record to
        // mark. Cleanings already ready are left out, so their cleaner is not overwritten.
        for (const TLocationsCleaningTable::TFlag &flag : APlan->Flags())
            if (AKinds.contains(flag.CleaningType) && !flag.Cleaning->IsNull() &&
                !flag.CleaningReady->Value())
                targets.append(flag.Cleaning->Value());
    }
    int count = 0;
    if (targets.isEmpty())
        return 0;
    RunAtomicTransaction(cleaning->DataBase(), etpNormal, [&] {
        // Reset inside the block, so that running it again would not add to an earlier count.
        count = 0;
        TTableUpdateLock lock(cleaning, true);
        for (const TID &id : targets) {
            // A cleaning that is no longer there is skipped and not counted, so the result can be
            // lower than the number of targets.
            if (!cleaning->Locate(id))
                continue;
            cleaning->Edit();
            cleaning->Ready()->SetValue(true);
            // With no person given, a cleaner entered earlier is removed, not kept.
            if (ACleanerPerson.isEmpty())
                cleaning->Cleaner()->Clear();
            else
                cleaning->Cleaner()->SetValue(ACleanerPerson);
            cleaning->Post();
            ++count;
        }
    });
    return count;
}
