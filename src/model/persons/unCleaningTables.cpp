/*
 * Defines the tables of the cleaning module, from the lists of maids, kinds and zones to the
 * automatic rules and the cleaning schedule. Rules and cleanings refer to the other tables by
 * registered name, and the looked-up names serve for display texts and default sorting.
 * RegisterCleaningTables enters the module, the tables and two trigger events in the program's
 * registries. BeforeEdit notes whether a cleaning was ready, and AfterPost compares that with the
 * saved state to decide which event to fire. The search methods consider only cleanings not marked
 * ready.
 */
#include "model/persons/unCleaningTables.h"

#include "base/values/cuDateTime.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/services/unTriggerEvents.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"

#include <limits>

// These start as null, and RegisterCleaningTables hands out their addresses rather than their
// values, so code that reads one must allow for a table that does not exist yet.
TTlmTable *CleanersTable = nullptr;
TTlmTable *CleaningTypesTable = nullptr;
TTlmTable *CleaningZonesTable = nullptr;
TTlmTable *CleaningRulesTable = nullptr;
TTlmTable *CleaningTable = nullptr;

namespace
{

constexpr TLocalizedString sCleaningRules{u"Rules", u"Правила"};
constexpr TLocalizedString sCleaningDays{u"d.", u"сут."};
constexpr TLocalizedString sCleaningDate{u"Date", u"Дата"};

// One access item for all five tables, set through SetUpCleaningTable, so this code gives no table
// a right of its own.
const QString kCleaningAccessItem = QStringLiteral("Cleaning");

// The name the lookup shows, empty without the looked-up table.
QString LookupName(const TLookupOrRef &ALookup)
{
    return ALookup.Lookup ? ALookup.Lookup->Name()->Value() : QString();
}

// The common look of the cleaning tables.
void SetUpCleaningTable(TTlmTable *ATable, int AImageIndex, const char *ACaption,
                        const char *ADescription)
{
    ATable->NeedModule(ModuleCleaning);
    ATable->SetImageIndex(AImageIndex);
    ATable->SetTableCaption(QString::fromUtf8(ACaption));
    ATable->SetTableDescription(QString::fromUtf8(ADescription));
    ATable->SetTableUserAccessItemName(kCleaningAccessItem);
}

} // namespace

// ---------------------------------------------------------------- maids

void TCleanersTable::Create()
{
    SetUpCleaningTable(this, 89, "Горничные",
                       "Таблица содержит данные о горничных. Перед добавлением горничной ее "
                       "следует добавить как сотрудника в разделе Персонал.");
    TOverEmployeeTable::Create();
}

// ---------------------------------------------------------------- kinds

void TCleaningTypesTable::Create()
{
    SetUpCleaningTable(this, 43, "Виды уборки",
                       "Таблица-справочник видов уборки. Нужно задать как минимум один вид "
                       "уборки.");
    SetViewNodeCaption(QStringLiteral("Виды"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TCleaningTypesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    // The limits are those of qint32, so a number without a picture can be stored too;
    // ImageToImageIndex sends it to its default.
    FImage = AddIntegerField(QStringLiteral("Image"), QStringLiteral("Значок"),
                             {foHideByDefault, foRequired}, std::numeric_limits<qint32>::min(),
                             std::numeric_limits<qint32>::max());
}

int TCleaningTypesTable::ImageToImageIndex(int AImage)
{
    // The stored number is a code and not an image index: 2 gives 31, while 0, 5 or a negative
    // number gives 48. Renumbering the cases would change the picture of existing kinds.
    switch (AImage) {
    case 1:
        return 27;
    case 2:
        return 31;
    case 3:
        return 26;
    case 4:
        return 18;
    default:
        return 48;
    }
}

int TCleaningTypesTable::CurrentImageIndex()
{
    return ImageToImageIndex(FImage->Value());
}

// ---------------------------------------------------------------- zones

void TCleaningZonesTable::Create()
{
    SetUpCleaningTable(this, 70, "Зоны уборки",
                       "Таблица зон уборки. Зона - это площадь уборки или набор номеров, которые "
                       "убирает горничная за смену. Например: холл, 1-й этаж или номера с 1 по "
                       "20.");
    SetViewNodeCaption(QStringLiteral("Зоны"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TCleaningZonesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    FIndependent = AddBooleanField(QStringLiteral("Independent"),
                                   QStringLiteral("Отдельная зона, не связанная с номерным фондом"));
}

bool TCleaningZonesTable::IsIndependentZone(const TID &AID)
{
    TTableReadLock lock(this);
    // The order of the tests matters: the flag belongs to the current record, so it may be read
    // only after Locate has succeeded. An empty identifier ends the test before any search, and an
    // unknown zone or a null flag gives false.
    return !AID.isEmpty() && Locate(AID) && !FIndependent->IsNull() && FIndependent->Value();
}

// ---------------------------------------------------------------- rules

void TCleaningRulesTable::Create()
{
    SetUpCleaningTable(this, ImageIndexWithOver16(72, 172, locTopLeft), "Правила уборки",
                       "Правила автоматического назначения уборки для зон. Можно задать, что для "
                       "номеров класса эконом уборка производится реже, а для люкс - чаще.");
    SetViewNodeCaption(LoadLocalizedString(sCleaningRules));
    TTlmTable::Create();
}

void TCleaningRulesTable::CreateFields()
{
    // LinkedTable gets the name under which RegisterCleaningTables enters the zones, so the two
    // strings have to change together. The result holds the reference and, where there is one, the
    // lookup that shows the zone's name.
    FZoneLookup = AddLookupOrRef(this, QStringLiteral("CleaningZone"),
                                 QStringLiteral("Зона уборки"), {foRequired, foKey, foFilter},
                                 LinkedTable(this, QStringLiteral("CleaningZones")));
    FCleaningZone = FZoneLookup.ID;
    FTypeLookup = AddLookupOrRef(this, QStringLiteral("CleaningType"), QStringLiteral("Вид уборки"),
                                 {foRequired, foKey, foFilter},
                                 LinkedTable(this, QStringLiteral("CleaningTypes")));
    FCleaningType = FTypeLookup.ID;
    const auto flag = [this](const char *AName, const char *ACaption) {
        return AddBooleanField(QString::fromLatin1(AName), QString::fromUtf8(ACaption));
    };
    // The flags do not exclude each other, so one rule can ask for several occasions, such as
    // arrival and departure. This class only stores them and creates no cleaning itself.
    FAddBeforeStart = flag("AddBeforeStart", "За день до заезда");
    FAddOnStart = flag("AddOnStart", "При заезде гостей");
    FAddOnLeave = flag("AddOnLeave", "При выезде гостей");
    FAddForEmpty = flag("AddForEmpty", "Регулярно при отсутствии проживания");
    FAddOnLiving = flag("AddOnLiving", "Регулярно при проживании");
    FFromNextDay = flag("FromNextDay", "Начинать отсчет со следущего дня после заезда");
    FOwnerEvents = flag("OwnerEvents", "Учитывать события в родительских позициях");
    FChildEvents = flag("ChildEvents", "Учитывать события в дочерних позициях");
    // The field is named AddOnDay although its accessor is Step. Its limits are those of qint32,
    // so the field also takes zero and negative numbers.
    FStep = AddIntegerField(QStringLiteral("AddOnDay"), QStringLiteral("Шаг"), {},
                            std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    FStep->SetMeasure(LoadLocalizedString(sCleaningDays));
    FStep->SetDescription(QStringLiteral(
        "Число дней, через которое должна назначаться уборка. Например, шаг 3 означает, что "
        "уборка назначится на третий, шестой, девятый и т.д. дни. Для ежедневной уборки укажите "
        "1."));
    AddNotesField();
    // The default order needs the zone's name, which exists only with the lookup part; without it
    // no sort order is set here.
    if (FZoneLookup.Lookup)
        SetSortFieldsByDefault({FZoneLookup.Lookup->Name()});
}

QString TCleaningRulesTable::CurrentDisplayName()
{
    return LookupName(FZoneLookup) + QLatin1Char(' ') + LookupName(FTypeLookup);
}

// ---------------------------------------------------------------- cleanings

void TCleaningTable::Create()
{
    SetUpCleaningTable(this, 72, "Уборка",
                       "Таблица содержит расписание уборки в апартаментах. Заполняется через "
                       "Сводку.");
    SetImageIndex40(29);
    SetTransactionsPriority(etpLow);
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
}

void TCleaningTable::CreateFields()
{
    // Date and kind of cleaning are the required key fields. Zone and location are both optional,
    // because a cleaning may be of either.
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sCleaningDate),
                         {foRequired, foKey, foFillNewByNow, foFilter, foDateFuture}, true);
    FDate->SetMacro(QStringLiteral("DATE"));
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Тип"),
                         {foHideByDefault, foRequired, foFilter});
    FKind->Enum().Add(ckManual, -1, QStringLiteral("Назначено вручную"));
    FKind->Enum().Add(ckAutomatic, -1, QStringLiteral("Назначено автоматически"));
    FKind->SetMacro(QStringLiteral("KIND"));
    FZoneLookup = AddLookupOrRef(this, QStringLiteral("CleaningZone"),
                                 QStringLiteral("Зона уборки"), {foFilter},
                                 LinkedTable(this, QStringLiteral("CleaningZones")));
    FCleaningZone = FZoneLookup.ID;
    // The macro goes on the reference field and not on the lookup, so it does not depend on a
    // lookup having been made.
    FCleaningZone->SetMacro(QStringLiteral("ZONE"));
    FLocationLookup =
        AddLookupOrRef(this, QStringLiteral("Location"), QStringLiteral("Позиция"), {foFilter},
                       LinkedTable(this, QStringLiteral("Rooms")));
    FLocation = FLocationLookup.ID;
    FLocation->SetMacro(QStringLiteral("ITEM"));
    FTypeLookup = AddLookupOrRef(this, QStringLiteral("CleaningType"), QStringLiteral("Вид уборки"),
                                 {foRequired, foKey, foFilter},
                                 LinkedTable(this, QStringLiteral("CleaningTypes")));
    FCleaningType = FTypeLookup.ID;
    FCleaningType->SetMacro(QStringLiteral("TYPE"));
    // Only the reference is kept: neither the display name nor the sort order uses the maid's
    // name.
    FCleaner = AddLookupOrRef(this, QStringLiteral("CleanerPerson"), QStringLiteral("Горничная"),
                              {foMinor, foFilter}, LinkedTable(this, QStringLiteral("Cleaners")))
                   .ID;
    FCleaner->SetMacro(QStringLiteral("CLEANER"));
    FReady = AddBooleanField(QStringLiteral("Ready"), QStringLiteral("Выполнено"),
                             {foFooterSummary, foFilter});
    FReady->SetMacro(QStringLiteral("READY"));
    // Working copy of Ready for one edit: BeforeEdit fills it and AfterPost reads it. It is not
    // stored, so its value means something only between those two calls.
    FPrevReady = AddBooleanField(QStringLiteral("PrevReady"),
                                 QStringLiteral("Предыдущее значение Выполнено"),
                                 {foHidden, foNoLogChanges, foNoStore});
    FSetDateTime = AddDateTimeFields(QStringLiteral("Set"), QStringLiteral("Дата назначения"),
                                     QStringLiteral("Время назначения"),
                                     {foMinor, foFillNewByNow}, {}, {foTimeFieldUseSeconds});
    FSetDateTime->Date()->SetMacro(QStringLiteral("SETDATE"));
    FSetDateTime->Time()->SetMacro(QStringLiteral("SETTIME"));
    AddNotesField();
    // The date leads the order; the names of the location and of the kind follow, in that order,
    // only where their lookups exist.
    TTlmFieldDynArray sort{FDate};
    if (FLocationLookup.Lookup)
        sort.append(FLocationLookup.Lookup->Name());
    if (FTypeLookup.Lookup)
        sort.append(FTypeLookup.Lookup->Name());
    SetSortFieldsByDefault(sort);
}

void TCleaningTable::BeforeEdit()
{
    TTlmTable::BeforeEdit();
    // Ready is copied before the edit can change it, so that AfterPost can tell a cleaning just
    // finished from one finished earlier.
    if (!Loading() && !Duplicating() && !Importing())
        FPrevReady->SetValue(FReady->Value());
}

void TCleaningTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::AfterPost(AInsertingIndex, AEditingIndex);
    // Without this test an import would fire an event for every cleaning it adds.
    if (Loading() || Importing())
        return;
    // An inserting index of 0 or more means a new record, which fires only the creation event,
    // even when it is saved as ready at once. For an edited record the change counts: Ready going
    // from false to true fires 592, while true to true or true to false fires nothing.
    if (AInsertingIndex >= 0)
        CallTriggerForCurrent(TriggerCleaningCreated);
    else if (FReady->Value() && !FPrevReady->Value())
        CallTriggerForCurrent(TriggerCleaningReady);
}

QString TCleaningTable::CurrentDisplayName()
{
    // The location has priority; the zone is named only for a cleaning without a location.
    const QString place =
        FLocation->IsNull() ? LookupName(FZoneLookup) : LookupName(FLocationLookup);
    return LookupName(FTypeLookup) + QLatin1Char(' ') + FDate->AsDisplayText() +
           QStringLiteral(" в ") + place;
}

TDateTime TCleaningTable::FindLastCleaningDate(const TID &ACleaningZone, const TID &ALocation,
                                               const TID &ACleaningType, TDateTime AMaxDate)
{
    TDateTime last = 0;
    // An empty identifier switches its condition off, so three empty ones let every unfinished
    // cleaning through.
    const auto matches = [](TTlmRefField *AField, const TID &AID) {
        return AID.isEmpty() || AField->Value() == AID;
    };
    ForEachRead(
        [&] {
            if (FReady->Value() || !matches(FCleaningZone, ACleaningZone) ||
                !matches(FLocation, ALocation) || !matches(FCleaningType, ACleaningType))
                return;
            const TDateTime date = FDate->Value();
            // The greatest date is kept, so the result does not depend on the order of the
            // records. With dates 45000, 45003 and 45007 and AMaxDate 45005, last becomes 45000,
            // then 45003, and 45007 is passed over. A date equal to the limit still counts.
            if ((AMaxDate == 0 || date <= AMaxDate) && date > last)
                last = date;
        },
        feoNoSetWaitCursor);
    return last;
}

bool TCleaningTable::LocateNonReady(TDateTime ADate, const TID &ACleaningZone,
                                    const TID &ALocation)
{
    return LocateNonReady(ADate, ACleaningZone, ALocation, TID());
}

bool TCleaningTable::LocateNonReady(TDateTime ADate, const TID &ACleaningZone,
                                    const TID &ALocation, const TID &ACleaningType)
{
    // A given location decides alone, and the zone is then not compared. With both empty the
    // search is for an empty zone, unlike in FindLastCleaningDate, where an empty identifier means
    // no filter.
    TTlmRefField *place = ALocation.isEmpty() ? FCleaningZone : FLocation;
    const TID placeID = ALocation.isEmpty() ? ACleaningZone : ALocation;
    TID found;
    bool stop = false;
    ForEachRead(
        [&] {
            // The time part of ADate is dropped, so 45000.75 finds the cleanings of day 45000.
            if (FDate->Value() != DateOf(ADate) || FReady->Value() || place->Value() != placeID ||
                (!ACleaningType.isEmpty() && FCleaningType->Value() != ACleaningType))
                return;
            // The first match ends the walk, so among several matching cleanings the order of the
            // records decides.
            found = Cur();
            stop = true;
        },
        feoNoSetWaitCursor, stop);
    // Locating after the walk makes the found record the current one, whatever record the walk
    // ended on. False means that nothing matched or that the record could not be located.
    return !found.isEmpty() && Locate(found);
}

// ---------------------------------------------------------------- registration

void RegisterCleaningTables()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before anything is added, so a repeated call cannot enter the module, tables or events
    // twice.
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleCleaning, 500, 72, QStringLiteral("Уборка"),
        QStringLiteral("Организация работы горничных. Автоматическая постановка номеров на уборку. "
                       "Уборка в зонах, которые не связаны с номерным фондом (например, холл или "
                       "конференц-зал). Печать графика уборки. Учет выполненных работ."),
        QString(), {}, &CleaningTable);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&CleanersTable, TableCreatorOf<TCleanersTable>(),
                    etoAllowImport | etoSmallDictionary, QStringLiteral("Cleaners"),
                    QStringLiteral("W4"));
    descriptors.Add(&CleaningTypesTable, TableCreatorOf<TCleaningTypesTable>(),
                    etoAllowImport | etoSmallDictionary | etoEditByUniForm,
                    QStringLiteral("CleaningTypes"), QStringLiteral("W2"));
    descriptors.Add(&CleaningZonesTable, TableCreatorOf<TCleaningZonesTable>(),
                    etoAllowImport | etoSmallDictionary | etoEditByUniForm,
                    QStringLiteral("CleaningZones"), QStringLiteral("W3"));
    // Registered as "CleaningAutomation", although the class and the variable speak of rules; a
    // link by name has to use this string.
    descriptors.Add(&CleaningRulesTable, TableCreatorOf<TCleaningRulesTable>(), etoAllowImport,
                    QStringLiteral("CleaningAutomation"), QStringLiteral("W4"));
    descriptors.Add(&CleaningTable, TableCreatorOf<TCleaningTable>(),
                    etoAllowTune | etoArchiving | etoAllowImport, QStringLiteral("Cleaning"),
                    QStringLiteral("W"));
    // These are the two events AfterPost fires. Only the first carries meoRecordCreation, in line
    // with its place in the branch for new records.
    TTriggerEvents &events = TriggerEvents();
    events.Add(&CleaningTable, TriggerCleaningCreated,
               QStringLiteral("Создано назначение на уборку"), meoRecordCreation)
        .NeedModule(ModuleCleaning);
    events.Add(&CleaningTable, TriggerCleaningReady, QStringLiteral("Уборка завершена"))
        .NeedModule(ModuleCleaning);
}
