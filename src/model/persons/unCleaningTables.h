#pragma once
// The cleaning module: maids, kinds of cleaning, zones (a set of rooms or a
// place that is no room, a hall), the rules that assign cleanings
// automatically, and the cleanings themselves: of a room (location) or a
// zone, of a kind, on a date, by a maid, done or not. The cleaning plan, the
// chessboard's cleaning marks and the order dialog use the look-ups here.
#include "engine/tables/unTlmPeriodTables.h"
#include "engine/fields/unLookupFields.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/persons/unEmployeesTables.h"

class TTlmBooleanField;
class TTlmDateField;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmIntegerField;
class TTlmLookupField;
class TTlmRefField;

// The cleaning module.
constexpr int ModuleCleaning = 8;

// The trigger events of the cleanings.
enum : int {
    TriggerCleaningCreated = 590,
    TriggerCleaningReady = 592,
};

// Values of Kind of a cleaning.
enum TCleaningKind : int {
    ckManual = 0,    // "Назначено вручную"
    ckAutomatic = 1, // "Назначено автоматически"
};

class TCleanersTable : public TOverEmployeeTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCleanersTable"); }

protected:
    void Create() override;
};

class TCleaningTypesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TCleaningTypesTable"); }

    TTlmIntegerField *Image() const { return FImage; }
    // The picture code of a kind as an image index: 1 27, 2 31, 3 26, 4 18,
    // anything else 48.
    static int ImageToImageIndex(int AImage);
    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmIntegerField *FImage = nullptr;
};

class TCleaningZonesTable : public TTlmTableWithNamedPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TCleaningZonesTable"); }

    TTlmBooleanField *Independent() const { return FIndependent; }
    // The zone's flag under the read lock; false for a missing zone.
    bool IsIndependentZone(const TID &AID);

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmBooleanField *FIndependent = nullptr;
};

class TCleaningRulesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCleaningRulesTable"); }

    TTlmRefField *CleaningZone() const { return FCleaningZone; }
    TTlmRefField *CleaningType() const { return FCleaningType; }
    TTlmBooleanField *AddBeforeStart() const { return FAddBeforeStart; }
    TTlmBooleanField *AddOnStart() const { return FAddOnStart; }
    TTlmBooleanField *AddOnLeave() const { return FAddOnLeave; }
    TTlmBooleanField *AddForEmpty() const { return FAddForEmpty; }
    TTlmBooleanField *AddOnLiving() const { return FAddOnLiving; }
    TTlmBooleanField *FromNextDay() const { return FFromNextDay; }
    TTlmBooleanField *OwnerEvents() const { return FOwnerEvents; }
    TTlmBooleanField *ChildEvents() const { return FChildEvents; }
    TTlmIntegerField *Step() const { return FStep; }

    // The zone's name and the kind's name.
    QString CurrentDisplayName() override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TLookupOrRef FZoneLookup;
    TLookupOrRef FTypeLookup;
    TTlmRefField *FCleaningZone = nullptr;
    TTlmRefField *FCleaningType = nullptr;
    TTlmBooleanField *FAddBeforeStart = nullptr;
    TTlmBooleanField *FAddOnStart = nullptr;
    TTlmBooleanField *FAddOnLeave = nullptr;
    TTlmBooleanField *FAddForEmpty = nullptr;
    TTlmBooleanField *FAddOnLiving = nullptr;
    TTlmBooleanField *FFromNextDay = nullptr;
    TTlmBooleanField *FOwnerEvents = nullptr;
    TTlmBooleanField *FChildEvents = nullptr;
    TTlmIntegerField *FStep = nullptr;
};

class TCleaningTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCleaningTable"); }

    TTlmDateField *Date() const { return FDate; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmRefField *CleaningZone() const { return FCleaningZone; }
    TTlmRefField *Location() const { return FLocation; }
    TTlmRefField *CleaningType() const { return FCleaningType; }
    // The maid's employee (references to the maids keep their persons).
    TTlmRefField *Cleaner() const { return FCleaner; }
    TTlmBooleanField *Ready() const { return FReady; }
    TTlmBooleanField *PrevReady() const { return FPrevReady; }
    TTlmDateTimeFields *SetDateTime() const { return FSetDateTime; }

    // Under the read lock: the latest date of the cleanings not done that
    // match every given identifier (an empty one does not filter) and, with a
    // non-zero AMaxDate, lie on or before it; 0 when there is none.
    TDateTime FindLastCleaningDate(const TID &ACleaningZone, const TID &ALocation,
                                   const TID &ACleaningType, TDateTime AMaxDate);
    // Moves to a cleaning not done on ADate: of the location when one is
    // given, else of the zone; with a kind, also of that kind.
    bool LocateNonReady(TDateTime ADate, const TID &ACleaningZone, const TID &ALocation);
    bool LocateNonReady(TDateTime ADate, const TID &ACleaningZone, const TID &ALocation,
                        const TID &ACleaningType);

    // "<kind> <date> в <location or zone>".
    QString CurrentDisplayName() override;

protected:
    void Create() override;
    void CreateFields() override;
    void BeforeEdit() override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;

private:
    TLookupOrRef FZoneLookup;
    TLookupOrRef FLocationLookup;
    TLookupOrRef FTypeLookup;
    TTlmDateField *FDate = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmRefField *FCleaningZone = nullptr;
    TTlmRefField *FLocation = nullptr;
    TTlmRefField *FCleaningType = nullptr;
    TTlmRefField *FCleaner = nullptr;
    TTlmBooleanField *FReady = nullptr;
    TTlmBooleanField *FPrevReady = nullptr;
    TTlmDateTimeFields *FSetDateTime = nullptr;
};

extern TTlmTable *CleanersTable;
extern TTlmTable *CleaningTypesTable;
extern TTlmTable *CleaningZonesTable;
extern TTlmTable *CleaningRulesTable;
extern TTlmTable *CleaningTable;

// Registers the module 8, the five tables of the cleaning and its trigger
// events (once).
void RegisterCleaningTables();
