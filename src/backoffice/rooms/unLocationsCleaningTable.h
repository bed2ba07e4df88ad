#pragma once
// The cleaning plan of one date: a table of no database with one row per
// room of the stock and per independent cleaning zone, and for every kind of
// cleaning actual on the date a group of columns (assigned here, assigned by
// an earlier batch, done, by which cleaning). It shows the cleanings of the
// date, proposes those the cleaning rules require from the occupancy of that
// date and the next, and writes the chosen ones as one batch sharing one
// assignment moment.
//
//   TLocationsCleaningTable plan;
//   plan.CreateIndependentEx(date);
//   TItemsTree day, next;
//   FillLocationsCleaningTable(&plan, day, next, true, 0);   // assigning
//   plan.ApplyFlagsToCleaning(LocalDateTimeNow());
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "engine/tables/unTlmTable.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TCleaningTable;
class TItemNode;
class TItemsTree;
class TTlmBooleanField;
class TTlmIntegerField;
class TTlmMemoField;
class TTlmRefField;
class TTlmStringField;

class TLocationsCleaningTable : public TTlmTable
{
public:
    // The columns of one kind of cleaning; values through the fields for the
    // current row.
    struct TFlag {
        TID CleaningType;
        TTlmRefField *Cleaning = nullptr;
        TTlmBooleanField *CleaningSet = nullptr;
        TTlmBooleanField *CleaningWasSetByPrev = nullptr;
        TTlmBooleanField *CleaningReady = nullptr;
    };

    TLocationsCleaningTable();
    ~TLocationsCleaningTable() override;
    QString ClassName() const override { return QStringLiteral("TLocationsCleaningTable"); }

    // A new plan of the date with its fields; no rows.
    void CreateIndependentEx(TDateTime ADate);
    TDateTime Date() const { return FDate; }

    TTlmRefField *CleaningZone() const { return FCleaningZone; }
    TTlmRefField *Location() const { return FLocation; }
    TTlmBooleanField *IsIndependentZone() const { return FIsIndependentZone; }
    TTlmStringField *Name() const { return FName; }
    TTlmStringField *Sign() const { return FSign; }
    const QList<TFlag> &Flags() const { return FFlags; }
    // The index in Flags of the kind; -1 when the kind has no group.
    int FlagIndexByCleaningType(const TID &ACleaningType) const;

    // Rows (under the caller's update lock): a room with its zone and its
    // nodes in the trees of the date and of the next day (either may be
    // nullptr); an independent zone.
    void AddLocationRow(const TID &ALocation, const TID &AZone, const QString &AName,
                        TItemNode *ANode, TItemNode *ANodeNextDay);
    void AddZoneRow(const TID &AZone, const QString &AName);
    // Drops every row and the node references.
    void ClearRows();
    // The current row's nodes; nullptr when the item has none.
    TItemNode *CurrentNode();
    TItemNode *CurrentNodeNextDay();

    // The current row's place is occupied on the date (own, owners' and
    // children's orders).
    bool CurrentIsOccupied();
    bool CurrentHasCleaningSet();
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    int CurrentImageIndex() override;

    // Clears Cleaning, CleaningSet and CleaningReady of every group of every
    // row (CleaningWasSetByPrev stays).
    void ClearFlags();
    // Marks the groups from the cleanings of the date: those of AKind made at
    // ASetDateTime (to the millisecond; none counts as 0) are set with their
    // done state; with AFillSetByPrev, kinds an automatic batch of another
    // moment assigned are flagged as assigned before.
    void FillFlagsFromCleaning(int AKind, bool AFillSetByPrev, TDateTime ASetDateTime);
    // The kinds the rules require for the current row, each once, in the
    // order found.
    TIDs CalcCleaningsByCleaningRulesForCurrent();
    // Sets CleaningSet of every kind the rules require, row by row.
    void FillFlagsByCleaningRules();
    // Appends one automatic cleaning at ASetDateTime per set group, in one
    // transaction; answers the number appended.
    int ApplyFlagsToCleaning(TDateTime ASetDateTime);

protected:
    void CreateFields() override;

private:
    struct TRulesIndex;
    TIDs CalcForCurrent(const TRulesIndex &AIndex);
    TItemNode *NodeOf(TTlmIntegerField *AField);

    TDateTime FDate = 0;
    TTlmRefField *FCleaningZone = nullptr;
    TTlmRefField *FLocation = nullptr;
    TTlmBooleanField *FIsIndependentZone = nullptr;
    TTlmIntegerField *FItemNode = nullptr;
    TTlmIntegerField *FItemNodeNextDay = nullptr;
    TTlmStringField *FName = nullptr;
    TTlmStringField *FSign = nullptr;
    QList<TFlag> FFlags;
    // The nodes the rows refer to, by number (a row keeps its node's number
    // plus one, 0 for none).
    std::vector<TItemNode *> FNodes;
};

// The cleaning dialog's filling of the plan: the trees of the date and of
// the next day built and filled with the orders that are neither repairs nor
// cancelled, a row per room and independent zone actual on the date, then
// the groups: assigning marks the hand-made cleanings and the rules'
// proposal, marking done shows the batch of ASetDateTime and drops the rows
// without a cleaning of it.
void FillLocationsCleaningTable(TLocationsCleaningTable *APlan, TItemsTree &ADayTree,
                                TItemsTree &ANextDayTree, bool ASetMode, TDateTime ASetDateTime);

// The assignment batches of a date (cleanings sharing one moment), in the
// table's order: each moment once, shown as "hh:nn:ss" on the date itself,
// else with its day before the time.
struct TCleaningBatch {
    TDateTime SetDateTime = 0;
    QString Caption;
};
QList<TCleaningBatch> CleaningBatchesOfDate(TCleaningTable *ACleaning, TDateTime ADate);
// The entries of the mode dialog for a date: "Создать назначение" for a user
// who may write, then "Открыть" and each batch.
struct TCleaningModeEntry {
    QString Caption;
    bool NewBatch = false;
    TDateTime SetDateTime = 0;
};
QList<TCleaningModeEntry> CleaningModeEntries(TCleaningTable *ACleaning, TDateTime ADate,
                                              bool AMayWrite);

// Marks done the plan's cleanings of the picked kinds in the rows (plan
// identifiers) that are not done yet, naming the cleaner (a person; empty for
// none), in one transaction; answers how many were marked.
int MarkCleaningsReady(TLocationsCleaningTable *APlan, const TIDs &ARows, const TIDs &AKinds,
                       const TID &ACleanerPerson);

// Whole days between two moments: their distance in milliseconds divided by
// a day's, truncated.
qint64 CleaningWholeDaysBetween(TDateTime AFrom, TDateTime ATo);
