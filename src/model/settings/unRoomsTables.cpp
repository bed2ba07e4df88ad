/*
 * Defines the tables of rooms and room categories: their fields, their price look-ups and the
 * resets that keep dependent calculated values fresh. Both tables own a TItemPriceLists, which
 * creates the price fields and picks one by time unit and price number. A price request for the
 * current room goes first to the room's own lists or web record, and on Null to the category table
 * with the same arguments. When either table's data changes, its DataChanged marks the calculated
 * fields of other tables that draw on it stale. RegisterRoomsTables has to run before the
 * descriptors know either table.
 */
#include "model/settings/unRoomsTables.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "engine/services/unTriggerEvents.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unItemsTree.h"
#include "engine/fields/unLookupFields.h"
#include "engine/tables/unTableLinks.h"

#include <limits>

// Both pointers start null and nothing here assigns them directly; RegisterRoomsTables hands their
// addresses to the table descriptors. RoomTypes() and Rooms() static_cast them unchecked, so each
// may only ever hold a table of its own class, or null.
TTlmTable *RoomTypesTable = nullptr;
TTlmTable *RoomsTable = nullptr;

namespace
{

// The full 32-bit range, given to the integer fields below so that they set no narrower limit of
// their own.
constexpr qint32 kRoomsMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kRoomsMaxInt = std::numeric_limits<qint32>::max();
// Numbers passed to NeedModule, which ties a field to a module. They are used one at a time and
// not combined.
constexpr int kWebBooking = 1;
constexpr int kItemPositions = 7;
constexpr int kCleaning = 8;
constexpr int kBarcode = 19;
constexpr int kDeposits = 28;
constexpr int kRoomsPartners = 32;
constexpr int kBuildings = 128;
constexpr int kChannelManager = 2048;
constexpr int kHourly = 32768;
constexpr int kMonthly = 32770;
constexpr int kRoomsServices = 1073741824;

// This number lies outside the five lists, so the day-price methods must test for it before their
// range check, which would answer Null.
constexpr int kWebPrice = 10;

// Price numbers 0 and 2 to 5 as positions 0 to 4; any other number is 0.
int PriceSlot(int APriceNumber)
{
    // For example 3 gives position 2 and 5 gives 4, while 1, 10 and -4 all give 0. Nothing is
    // refused here, so a caller that wants Null for an unknown number has to test the number
    // first.
    return APriceNumber >= 2 && APriceNumber <= 5 ? APriceNumber - 1 : 0;
}

IWebItemsPrices *WebItems(const TTlmCustomTable *AFrom)
{
    // A null result covers both a table that is absent and one that does not implement the
    // interface, so callers need a single test before using it.
    return dynamic_cast<IWebItemsPrices *>(LinkedTable(AFrom, QStringLiteral("InternetItems")));
}

IChannelRoomTypesPrices *ChannelRoomTypes(const TTlmCustomTable *AFrom)
{
    // As with WebItems, null stands for an absent table and for one without the interface.
    return dynamic_cast<IChannelRoomTypesPrices *>(
        LinkedTable(AFrom, QStringLiteral("TravelLineRoomTypes")));
}

TRoomsTable::TImage24Adder &Image24Adder()
{
    // A function-local static is built on first use, so it can be set or read at any moment of
    // start-up. It holds an empty function until SetImage24Adder is called, and the picture
    // calculation tests for that.
    static TRoomsTable::TImage24Adder adder;
    return adder;
}

// Marks every calculated field in AFields stale, with the table's
// notifications held.
void ResetCalculated(TTlmTable *ATable, const TTlmFieldDynArray &AFields)
{
    // The lock and the unlock have to stay paired around the loop; an early return between them
    // would leave the table's notifications held. Null entries and fields that are not calculated
    // are skipped, so callers may pass lists they have not filtered.
    ATable->LockNotifies();
    for (TTlmField *field : AFields)
        if (field && field->Calc())
            field->ResetAllValuesCalculated();
    ATable->UnlockNotifies();
}

} // namespace

// ---------------------------------------------------------------- price lists

void TItemPriceLists::CreateFields(TTlmTable *ATable)
{
    struct TFamilyInfo {
        TPriceFieldMode Mode;
        int Module;
        const char *Names[5];
    };
    // The rows must stay in the order of TFamily (hour, day, month), because Field indexes FFields
    // by that enum. The names within a row follow the slots of PriceSlot. The day names are
    // irregular, Price3 being followed by PricePerDay4, so they are written out and not composed
    // from a number.
    const TFamilyInfo families[] = {
        {pfmHours,
         kHourly,
         {"PricePerHour", "PricePerHour2", "PricePerHour3", "PricePerHour4", "PricePerHour5"}},
        {pfmDays, 0, {"Price", "Price2", "Price3", "PricePerDay4", "PricePerDay5"}},
        {pfmMonths,
         kMonthly,
         {"PricePerMonth", "PricePerMonth2", "PricePerMonth3", "PricePerMonth4", "PricePerMonth5"}},
    };
    for (int f = 0; f < 3; ++f) {
        for (int slot = 0; slot < 5; ++slot) {
            // The four additional lists are marked minor; the main list in slot 0 is not.
            TTlmFieldOptions options{foPriceSpecialConditions};
            if (slot > 0)
                options.Include(foMinor);
            // The caption is left empty here because UpdateCaptions fills in all fifteen once the
            // loops are done.
            TTlmPricesField *field =
                AddPricesField(ATable, QString::fromLatin1(families[f].Names[slot]), QString(),
                               families[f].Mode, options);
            // Module 0 in the table above means that the family asks for no module, which is the
            // case for day prices only.
            if (families[f].Module != 0)
                field->NeedModule(families[f].Module);
            // Family 1 with slot 3, for instance, stores "PricePerDay4", the field that
            // Field(plDay, 4) later returns, since PriceSlot(4) is 3.
            FFields[size_t(f)][size_t(slot)] = field;
        }
    }
    UpdateCaptions();
}

TTlmPricesField *TItemPriceLists::Field(TFamily AFamily, int APriceNumber) const
{
    // Number 1 and numbers above 5 reach the main list through PriceSlot. The result is null until
    // CreateFields has run.
    return FFields[size_t(AFamily)][size_t(PriceSlot(APriceNumber))];
}

void TItemPriceLists::UpdateCaptions()
{
    // Indexed by family like FFields, so the order has to match TFamily. The numbers below turn a
    // slot back into its price number, the reverse of PriceSlot: slot 2 of the day family is
    // captioned with the name of list 3 and the daily suffix.
    const QString suffixes[] = {QStringLiteral(" за час"), QStringLiteral(" за сутки"),
                                QStringLiteral(" за месяц")};
    const int numbers[] = {0, 2, 3, 4, 5};
    for (int f = 0; f < 3; ++f)
        for (int slot = 0; slot < 5; ++slot)
            if (TTlmPricesField *field = FFields[size_t(f)][size_t(slot)])
                field->SetCaption(GetPriceListName(numbers[slot], suffixes[f]));
}

QList<TTlmPricesField *> TItemPriceLists::All() const
{
    // The order is hours, days, months, each from the main list to number 5. Before CreateFields
    // the list would hold fifteen nulls, and UpdateAccessByUser calls each entry without a test,
    // so the fields must exist by then.
    QList<TTlmPricesField *> fields;
    for (const auto &family : FFields)
        for (TTlmPricesField *field : family)
            fields.append(field);
    return fields;
}

// ---------------------------------------------------------------- room types

namespace
{

// The user's right on the rooms reaches only his own rooms.
bool RoomsRightOwnRecordsOnly(TTlmTable *ARoomTypes, bool AWrite)
{
    // Without a session, in god mode or without a database no restriction applies, and the same
    // goes for a missing rooms table below. Only an access entry found for the rooms with
    // OwnerOnly set gives true.
    ITlmUserSession *session = TableUserSession();
    if (!session || session->GodMode() || !ARoomTypes->DataBase())
        return false;
    TTlmTable *rooms = LinkedTable(ARoomTypes, QStringLiteral("Rooms"));
    if (!rooms)
        return false;
    // Reading and writing have separate entries, so a user may be limited to his own rooms for
    // changes and still read the categories freely.
    const TAccessItemAddits *addits = AWrite ? session->GetWriteAccessItemAddits(rooms)
                                             : session->GetReadAccessItemAddits(rooms);
    return addits && addits->OwnerOnly;
}

} // namespace

bool TRoomTypesTable::CurrentCheckReadAccessEx()
{
    // The base check comes first and can refuse on its own; the rooms' restriction can only narrow
    // its answer, not widen it.
    return TTlmTableWithNamedPeriodRecords::CurrentCheckReadAccessEx() &&
           !RoomsRightOwnRecordsOnly(this, false);
}

bool TRoomTypesTable::CurrentCheckWriteAccessEx(bool ARaise)
{
    // An unrestricted user passes at once. For a restricted one the answer is whatever
    // RefuseOtherUsersRecord returns, and ARaise is passed on to it.
    return !RoomsRightOwnRecordsOnly(this, true) || RefuseOtherUsersRecord(true, ARaise);
}

void TRoomTypesTable::Create()
{
    SetImageIndex(43);
    // The large picture of a category (web booking's "Добавить категории").
    SetImageIndex40(98);
    SetTableCaption(QStringLiteral("Категории апартаментов"));
    SetTableDescription(QStringLiteral("Таблица-справочник категорий апартаментов. Например, "
                                       "Комфорт или Эконом."));
    SetViewNodeCaption(QStringLiteral("Категории"));
    // The same access item name as in TRoomsTable, so categories have no separate entry of their
    // own.
    SetTableUserAccessItemName(QStringLiteral("Rooms"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TRoomTypesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    FDescription = AddStringField(QStringLiteral("Description"), QStringLiteral("Описание"));
    FDescription->SetMacro(QStringLiteral("DESCRIPTION"));
    FDescription->SetDescription(
        QStringLiteral("Подробное описание категории выводится в Сводке."));
    // Has to run before any price look-up, as the PricePer...Field methods return null until then
    // and their callers use the result directly.
    FPrices.CreateFields(this);
    FPricePerClient =
        AddBooleanField(QStringLiteral("PriceForPerson"), QStringLiteral("Цена за каждого гостя"));

    TTlmTable *services = LinkedTable(this, QStringLiteral("Services"));
    // The two lambdas give all threshold fields the same shape: hidden and tied to the services
    // module. A threshold accepts any 32-bit number, so code that reads it cannot count on a
    // positive value.
    const auto hours = [&](const char *AName) {
        TTlmIntegerField *field =
            AddIntegerField(QString::fromLatin1(AName), QString(), {foHidden}, kRoomsMinInt, kRoomsMaxInt);
        field->NeedModule(kRoomsServices);
        return field;
    };
    const auto service = [&](const char *AName) {
        TTlmRefField *field = AddRefField(QString::fromLatin1(AName),
                                          QStringLiteral("Услуга или товар"), services, {foHidden});
        field->NeedModule(kRoomsServices);
        return field;
    };
    // Each side, before the start and after the end, has two pairs of hours and service and one
    // further service without hours. The fields are only declared here; no method of this class
    // evaluates them.
    FBeforeStart1Hours = hours("BeforeStart1Hours");
    FBeforeStart1ServiceID = service("BeforeStart1ServiceID");
    FBeforeStart2Hours = hours("BeforeStart2Hours");
    FBeforeStart2ServiceID = service("BeforeStart2ServiceID");
    FBeforeStartElseServiceID = service("BeforeStartElseServiceID");
    FAfterEnd1Hours = hours("AfterEnd1Hours");
    FAfterEnd1ServiceID = service("AfterEnd1ServiceID");
    FAfterEnd2Hours = hours("AfterEnd2Hours");
    FAfterEnd2ServiceID = service("AfterEnd2ServiceID");
    FAfterEndElseServiceID = service("AfterEndElseServiceID");

    FWebExists =
        AddBooleanField(QStringLiteral("WebExists"),
                        QStringLiteral("Присутствие в модуле бронирования"), {foHideByDefault});
    FWebExists->SetMacro(QStringLiteral("WEBEXISTS"));
    FWebExists->SetDescription(
        QStringLiteral("Категория присутствует среди позиций модуля бронирования."));
    FWebExists->NeedModule(kWebBooking);
    // The source list is empty, so no field of this table is named as a reason to recalculate. The
    // handler sets only true: without the web table, or when no record names the category, the
    // value is left unset.
    FWebExists->InitCalcByEvent({}, [this] {
        IWebItemsPrices *web = WebItems(this);
        if (web && web->HoldsItemType(Cur()))
            FWebExists->SetValue(true);
    });
}

TTlmPricesField *TRoomTypesTable::PricePerHourField(int APriceNumber) const
{
    return FPrices.Field(TItemPriceLists::plHour, APriceNumber);
}

TTlmPricesField *TRoomTypesTable::PricePerDayField(int APriceNumber) const
{
    return FPrices.Field(TItemPriceLists::plDay, APriceNumber);
}

TTlmPricesField *TRoomTypesTable::PricePerMonthField(int APriceNumber) const
{
    return FPrices.Field(TItemPriceLists::plMonth, APriceNumber);
}

TVariant TRoomTypesTable::PricePerDayForRoomTypeEx(int APriceNumber, const TID &ARoomType,
                                                   TDateTime AOnDate, TDateTime AFrom,
                                                   TDateTime ATo)
{
    // Reads the category's own day list for the period; ANumber goes through PriceSlot, so a
    // number without a list of its own ends at the main one.
    const auto own = [&](int ANumber) {
        return PricePerDayField(ANumber)->ValueOnDateInDaysPeriod(ARoomType, AFrom, ATo, AOnDate);
    };
    if (APriceNumber == kWebPrice) {
        TVariant price;
        int number = 0;
        IWebItemsPrices *web = WebItems(this);
        // A category without a web record falls back to its main list, whereas
        // PricePerDayForRoomEx answers Null in that case. The difference matters: Null from the
        // room is what sends the request on to this method, and here the chain ends.
        if (!web || !web->FindWebItemPrice(true, ARoomType, AOnDate, AFrom, ATo, price, number))
            return own(0);
        // A web record without a price of its own names a list instead. If it returns Null and
        // number 3, the price comes from the category's "Price3"; a number outside 2 to 5 leads to
        // the main list.
        return price.IsNull() ? own(number) : price;
    }
    if (APriceNumber >= 11 && APriceNumber <= 13) {
        TVariant price;
        IChannelRoomTypesPrices *channel = ChannelRoomTypes(this);
        // No channel table or no mapping record gives Null for all three numbers, 11 included. The
        // main list steps in only for 11, and only when a mapping exists but holds no price; 12
        // and 13 stay Null so that the caller can tell that nothing was set.
        if (!channel ||
            !channel->FindChannelPrice(ARoomType, APriceNumber, AOnDate, AFrom, ATo, price))
            return TVariant();
        return price.IsNull() && APriceNumber == 11 ? own(0) : price;
    }
    // Leaves 0 to 5, with 1 read as the main list by PriceSlot. Numbers 6 to 9 and those from 14
    // up are Null.
    if (APriceNumber < 0 || APriceNumber > 5)
        return TVariant();
    return own(APriceNumber);
}

TVariant TRoomTypesTable::PricePerHourForRoomTypeEx(int APriceNumber, const TID &ARoomType,
                                                    TDateTime AOnDateTime,
                                                    const TDateTimePeriod &APeriod)
{
    // Hour prices treat large numbers differently from day and month prices: anything above 5 uses
    // the main hourly list, so the web price number 10 gives the same result as 0. Only a negative
    // number is Null.
    if (APriceNumber < 0)
        return TVariant();
    return PricePerHourField(APriceNumber > 5 ? 0 : APriceNumber)
        ->ValueOnDateInHoursPeriod(ARoomType, APeriod, AOnDateTime);
}

TVariant TRoomTypesTable::PricePerMonthForRoomTypeEx(int APriceNumber, const TID &ARoomType,
                                                     TDateTime AOnDate, TDateTime AFrom,
                                                     TDateTime ATo)
{
    // There is no web or channel price by the month, so 10 to 13 are Null here like any other
    // number above 5.
    if (APriceNumber < 0 || APriceNumber > 5)
        return TVariant();
    return PricePerMonthField(APriceNumber)
        ->ValueOnDateInMonthsPeriod(ARoomType, AFrom, ATo, AOnDate);
}

void TRoomTypesTable::UpdateUserDataFieldsMeta()
{
    TTlmTableWithNamedPeriodRecords::UpdateUserDataFieldsMeta();
    // The captions are built from the price list names, so they are composed anew here and not
    // only when the fields are created.
    FPrices.UpdateCaptions();
}

void TRoomTypesTable::DataChanged()
{
    TTlmTableWithNamedPeriodRecords::DataChanged();
    if (TTlmTable *rooms = ExistingTable(this, QStringLiteral("Rooms")))
        if (auto *roomsTable = dynamic_cast<TRoomsTable *>(rooms)) {
            // A room without a price of its own shows its category's, but its PricePerDayToday
            // fields name only the room's list and its RoomType reference as sources. A changed
            // category price is neither, so the values have to be marked stale from here or rooms
            // would keep showing the old price.
            TTlmFieldDynArray today;
            for (int n : {0, 2, 3, 4, 5})
                today.append(roomsTable->PricePerDayToday(n));
            ResetCalculated(roomsTable, today);
        }
}

// ---------------------------------------------------------------- rooms

void TRoomsTable::Create()
{
    SetImageIndex(47);
    SetImageIndex40(83);
    SetTableCaption(QStringLiteral("Апартаменты"));
    SetTableDescription(QStringLiteral("Таблица содержит список апартаментов."));
    SetTableUserAccessItemName(QStringLiteral("Rooms"));
    SetFacadeSearchOrder(800);
    TTlmTableWithNamedPeriodRecords::Create();
}

void TRoomsTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    FImage = AddImageField(this, QStringLiteral("Image"), QStringLiteral("Изображение"), 256, 256,
                           {foHidden, foForceLogChanges});
    FImage24Index =
        AddIntegerField(QStringLiteral("Image24Index"), QString(), {foHidden}, kRoomsMinInt, kRoomsMaxInt);
    // The value stays unset when there is no picture, no adder or a negative index, and
    // GetImageIndexEx then turns Null into 0. With the picture as the only source, it is added to
    // the image list again only after the picture changes or the value is reset.
    FImage24Index->InitCalcByEvent({FImage}, [this] {
        if (FImage->IsNull() || !Image24Adder())
            return;
        const int index = Image24Adder()(FImage->AsStream());
        if (index >= 0)
            FImage24Index->SetValue(index);
    });

    SetDisplayNameField(NameField());
    // The reference points back to this same table, and its ID is the tree's parent link: a bed
    // names its room, a room its apartment.
    FOwnerItem = AddLookupField(QStringLiteral("OwnerItem"), QStringLiteral("Родительский узел"),
                                {foMinor}, this);
    FOwnerItem->ID()->SetMacro(QStringLiteral("OWNERITEM"));
    SetTreeParentField(FOwnerItem->ID());
    FRoomTypesTable =
        dynamic_cast<TRoomTypesTable *>(LinkedTable(this, QStringLiteral("RoomTypes")));
    // FRoomType is created only when the category table was found, so a non-null FRoomType implies
    // a non-null FRoomTypesTable. The price methods and CurrentPricePerClient test just the former
    // and rely on this. It also has to precede CreatePriceFields, which adds the category to the
    // sources of today's prices only if the field already exists.
    if (FRoomTypesTable) {
        FRoomType = AddLookupField(QStringLiteral("RoomType"), QStringLiteral("Категория"),
                                   {foFilter, foShowInSelectForm}, FRoomTypesTable);
        FRoomType->ID()->SetMacro(QStringLiteral("TYPE"));
    }
    const TLookupOrRef filial = AddLookupOrRef(
        this, QStringLiteral("Building"), QStringLiteral("Зона"), {foFilter, foShowInSelectForm},
        LinkedTable(this, QStringLiteral("Buildings")));
    filial.ID->SetMacro(QStringLiteral("BUILDING"));
    filial.Cell->NeedModule(kBuildings);
    FFilial = filial.ID;

    FDepositPrice = AddCurrencyField(QStringLiteral("PrePrice"),
                                     QStringLiteral("Обеспечительный платеж"), {foMinor});
    FDepositPrice->SetMacro(QStringLiteral("PREPRICE"));
    FDepositPrice->NeedModule(kDeposits);
    FDepositPrice->SetDescription(QStringLiteral(
        "Залоговая сумма, которую клиент должен оставить при бронировании позиции."));
    FAddress = AddStringField(QStringLiteral("Address"), QStringLiteral("Адрес"), {foWidthLong});
    FAddress->SetMacro(QStringLiteral("ADDRESS"));
    FAddress->SetDescription(QStringLiteral("Адрес местонахождения."));
    FFloor =
        AddStringField(QStringLiteral("Floor"), QStringLiteral("Этаж"), {foMinor, foWidthSmall});
    FFloor->SetMacro(QStringLiteral("FLOOR"));
    FRoomCount = AddIntegerField(QStringLiteral("RoomCount"), QStringLiteral("Число комнат"),
                                 {foMinor, foFooterSummary}, kRoomsMinInt, kRoomsMaxInt);
    FRoomCount->SetMacro(QStringLiteral("ROOMCOUNT"));
    FSquare = AddIntegerField(QStringLiteral("Square"), QStringLiteral("Площадь"),
                              {foMinor, foFooterSummary}, kRoomsMinInt, kRoomsMaxInt);
    FSquare->SetMeasure(QStringLiteral("м2"));
    FSquare->SetMacro(QStringLiteral("SQUARE"));
    FPlaces = AddIntegerField(QStringLiteral("Places"), QStringLiteral("Число мест"),
                              {foMinor, foRequired, foFooterSummary}, kRoomsMinInt, kRoomsMaxInt);
    // The field is required, so a new room starts with one place and not with an empty value.
    FPlaces->SetNewRecordDefaultValue(TVariant(1));
    FPlaces->SetMacro(QStringLiteral("PLACES"));
    FGenderMode = AddEnumField(QStringLiteral("GenderMode"), QStringLiteral("Тип"),
                               {foMinor, foRequired, foFilter});
    FGenderMode->SetNewRecordDefaultValue(TVariant(int(gmMixed)));
    // The stored values are those of the gm constants, which skip 4; keep the constants fixed, as
    // records hold the numbers and not the captions.
    TEnum &modes = FGenderMode->Enum();
    modes.Add(gmMixed, 120, QStringLiteral("Смешанный"));
    modes.Add(gmMale, 118, QStringLiteral("Мужской"));
    modes.Add(gmFemale, 119, QStringLiteral("Женский"));
    modes.Add(gmAutomatic, 120, QStringLiteral("Автоматически (мужской/женский)"));
    modes.Add(gmFamily, 121, QStringLiteral("Семейный"));

    CreatePriceFields();

    const TLookupOrRef zone =
        AddLookupOrRef(this, QStringLiteral("CleaningZone"), QStringLiteral("Зона уборки"),
                       {foMinor, foFilter}, LinkedTable(this, QStringLiteral("CleaningZones")));
    zone.Cell->NeedModule(kCleaning);
    FCleaningZone = zone.ID;
    FBarcode = AddStringField(QStringLiteral("Barcode"), QStringLiteral("Штрихкод"),
                              {foTrimLeft, foTrimRight, foRemoveAllSpaces});
    FBarcode->SetMacro(QStringLiteral("BARCODE"));
    FBarcode->NeedModule(kBarcode);
    FHideInMatrix = AddBooleanField(QStringLiteral("HideInMatrix"),
                                    QStringLiteral("Не показывать в Сводке"), {foMinor});
    FHideForChannelManager =
        AddBooleanField(QStringLiteral("HideForChannelManager"),
                        QStringLiteral("Скрывать в канал-менеджере"), {foMinor});
    FHideForChannelManager->NeedModule(kChannelManager);
    AddUserDataFields(QStringLiteral("87"));
    // The order is fixed by the accessors PositionLeft, PositionTop, PositionWidth and
    // PositionHeight, which read FPosition at 0 to 3.
    const char *positions[] = {"PositionLeft", "PositionTop", "PositionWidth", "PositionHeight"};
    const QString positionCaptions[] = {QStringLiteral("X"), QStringLiteral("Y"),
                                        QStringLiteral("Ширина"), QStringLiteral("Высота")};
    for (int i = 0; i < 4; ++i) {
        FPosition[size_t(i)] = AddIntegerField(QString::fromLatin1(positions[i]),
                                               positionCaptions[i], {foHidden}, kRoomsMinInt, kRoomsMaxInt);
        FPosition[size_t(i)]->NeedModule(kItemPositions);
    }
    CreatePartnerFields();
    FAlwaysFree =
        AddBooleanField(QStringLiteral("AlwaysFree"), QStringLiteral("Всегда свободно"), {foMinor});
    FAlwaysFree->SetDescription(QStringLiteral(
        "Считать эту позицию всегда свободной, независимо от наличия заказов. Допускать любое "
        "число заказов с пересекающимися периодами на эту позицию."));
    FUseCount = AddBooleanField(QStringLiteral("UseCount"), QStringLiteral("Указывать количество"),
                                {foMinor});
    FUseCount->SetDescription(QStringLiteral(
        "Разрешить указывать отличное от 1 количество для этой позиции при бронировании."));
    FWebExists =
        AddBooleanField(QStringLiteral("WebExists"),
                        QStringLiteral("Присутствие в модуле бронирования"), {foHideByDefault});
    FWebExists->SetMacro(QStringLiteral("WEBEXISTS"));
    FWebExists->SetDescription(
        QStringLiteral("Позиция или ее категория присутствует среди позиций модуля бронирования."));
    FWebExists->NeedModule(kWebBooking);
    // A room can be on the web through its category, so a change of category must recalculate the
    // flag. The database may have no categories, hence the test.
    TTlmFieldDynArray webSources;
    if (FRoomType)
        webSources.append(FRoomType->ID());
    FWebExists->InitCalcByEvent(webSources, [this] {
        IWebItemsPrices *web = WebItems(this);
        if (!web)
            return;
        // An empty category is not looked up, so a room without one counts only when a web record
        // names the room itself. As with the categories, the flag is never set to false, just left
        // unset.
        const TID type = FRoomType ? FRoomType->ID()->Value() : TID();
        if (web->HoldsItem(Cur()) || (!type.isEmpty() && web->HoldsItemType(type)))
            FWebExists->SetValue(true);
    });
    AddSortWeightField();

    // Rooms are grouped by category name, then ordered by weight within the category, with the
    // name deciding between equal weights. Without categories the weight comes first.
    TTlmFieldDynArray sort;
    if (FRoomType)
        sort.append(FRoomType->Name());
    sort.append(SortWeight());
    sort.append(NameField());
    SetSortFieldsByDefault(sort);
}

void TRoomsTable::CreatePriceFields()
{
    // Comes before the loop that collects the sources, since PricePerDayField returns null until
    // these fields exist.
    FPrices.CreateFields(this);
    const int numbers[] = {0, 2, 3, 4, 5};
    TTlmFieldDynArray sources;
    for (int n : numbers)
        sources.append(PricePerDayField(n));
    for (int i = 0; i < 5; ++i) {
        // The main list has no number in its field name or macro. Position 2, for instance, stands
        // for list 3 and makes "PricePerDayToday3", calculated from "Price3"; that is also the
        // position PriceSlot gives for 3.
        const QString suffix = i == 0 ? QString() : QString::number(numbers[i]);
        TTlmCurrencyField *field = AddCurrencyField(
            QStringLiteral("PricePerDayToday") + suffix,
            i == 0 ? QStringLiteral("Прайс за сутки на сегодня")
                   : QStringLiteral("Прайс %1 за сутки на сегодня").arg(numbers[i]),
            {foHideByDefault, foFooterSummary});
        field->SetMacro(QStringLiteral("PRICEPERDAYTODAY") + suffix);
        field->SetDescription(
            i == 0 ? QStringLiteral("Рассчитанный основной прайс за сутки при заказе "
                                    "продолжительностью с сегодня до завтра.")
                   : QStringLiteral("Рассчитанный прайс %1 за сутки при заказе "
                                    "продолжительностью с сегодня до завтра.")
                         .arg(numbers[i]));
        FPricePerDayToday[size_t(i)] = field;
        // The category is a second source because the price falls back to it. A change in the
        // category's own prices is not covered by these sources and arrives through
        // TRoomTypesTable::DataChanged.
        TTlmFieldDynArray dependsOn{sources[i]};
        if (FRoomType)
            dependsOn.append(FRoomType->ID());
        // The position is captured by value, as the handler runs after the loop variable is gone.
        field->InitCalcByEvent(dependsOn, [this, i] { CalcPricePerDayToday(i); });
    }
}

void TRoomsTable::CreatePartnerFields()
{
    const TLookupOrRef partner = AddLookupOrRef(
        this, QStringLiteral("Partner"), QStringLiteral("Партнер, предоставляющий позицию"),
        {foMinor, foFilter}, LinkedTable(this, QStringLiteral("Partners")));
    partner.ID->SetMacro(QStringLiteral("PARTNER"));
    partner.Cell->NeedModule(kRoomsPartners);
    // CurrentIsOwnedByUser compares this reference with the partner of the logged-in user, so it
    // decides ownership as well as payment.
    FPartner = partner.ID;
    FPartnerDaySalary =
        AddPricesField(this, QStringLiteral("PartnerSalary"),
                       QStringLiteral("Оплата партнеру за каждые сутки"), pfmDays, {foMinor});
    // Of the three payment fields only the percentage may be negative. All three use the day price
    // mode, the fixed payment included.
    FPartnerOrderSalaryPercent = AddPricesField(this, QStringLiteral("PartnerOrderSalaryPercent"),
                                                QStringLiteral("Оплата партнеру процент"), pfmDays,
                                                {foMinor, foPriceAllowNegative, foPriceIsPercent});
    FPartnerOrderSalaryPercent->SetControlCaption(QStringLiteral("Процент"));
    FPartnerOrderSalary =
        AddPricesField(this, QStringLiteral("PartnerOrderSalary"),
                       QStringLiteral("Фиксированная оплата партнеру"), pfmDays, {foMinor});
    FPartnerOrderSalary->SetControlCaption(QStringLiteral("Фиксированная"));
    for (TTlmField *field : {static_cast<TTlmField *>(FPartnerDaySalary),
                             static_cast<TTlmField *>(FPartnerOrderSalaryPercent),
                             static_cast<TTlmField *>(FPartnerOrderSalary)})
        field->NeedModule(kRoomsPartners);
}

void TRoomsTable::CalcPricePerDayToday(int AIndex)
{
    // AIndex is a position from 0 to 4 and not a price number; the array turns it back, so 3 means
    // list 4.
    const int numbers[] = {0, 2, 3, 4, 5};
    const TDateTime today = LocalDateToday();
    // Asks for the price on today's date for a stay of one day, from today to tomorrow.
    const TVariant price =
        ActualPricePerDayForCurrentRoom(numbers[AIndex], today, today, today + 1);
    // With no price in the room or its category the field is left unset, which keeps "no price"
    // apart from a price of zero.
    if (!price.IsNull())
        FPricePerDayToday[size_t(AIndex)]->SetValue(TMoney::FromDouble(VarToFloatOrZero(price)));
}

TTlmCurrencyField *TRoomsTable::PricePerDayToday(int APriceNumber) const
{
    // Number 1 and numbers outside 2 to 5 give the main list's field.
    return FPricePerDayToday[size_t(PriceSlot(APriceNumber))];
}

TTlmPricesField *TRoomsTable::PricePerHourField(int APriceNumber) const
{
    return FPrices.Field(TItemPriceLists::plHour, APriceNumber);
}

TTlmPricesField *TRoomsTable::PricePerDayField(int APriceNumber) const
{
    return FPrices.Field(TItemPriceLists::plDay, APriceNumber);
}

TTlmPricesField *TRoomsTable::PricePerMonthField(int APriceNumber) const
{
    return FPrices.Field(TItemPriceLists::plMonth, APriceNumber);
}

TVariant TRoomsTable::PricePerDayForRoomEx(int APriceNumber, const TID &ARoom, TDateTime AOnDate,
                                           TDateTime AFrom, TDateTime ATo)
{
    const auto own = [&](int ANumber) {
        return PricePerDayField(ANumber)->ValueOnDateInDaysPeriod(ARoom, AFrom, ATo, AOnDate);
    };
    if (APriceNumber == kWebPrice) {
        TVariant price;
        int number = 0;
        IWebItemsPrices *web = WebItems(this);
        // Null without a web record, even if the room has a main list, so that
        // ActualPricePerDayForCurrentRoom goes on to the category and its web record. Called
        // directly for number 10, this method says only what the room's own web record leads to.
        if (!web || !web->FindWebItemPrice(false, ARoom, AOnDate, AFrom, ATo, price, number))
            return TVariant();
        // The record's price wins; without one, its number picks one of the room's own lists. If
        // that list has nothing either, the Null again leads to the category.
        return price.IsNull() ? own(number) : price;
    }
    // The channel numbers 11 to 13 end here as Null. Rooms have no channel mapping of their own,
    // so the category answers for them.
    if (APriceNumber < 0 || APriceNumber > 5)
        return TVariant();
    return own(APriceNumber);
}

TVariant TRoomsTable::PricePerHourForRoomEx(int APriceNumber, const TID &ARoom,
                                            TDateTime AOnDateTime, const TDateTimePeriod &APeriod)
{
    if (APriceNumber < 0)
        return TVariant();
    // Above 5 the main hourly list is used, as in PricePerHourForRoomTypeEx, so room and category
    // read the same list for a given number.
    return PricePerHourField(APriceNumber > 5 ? 0 : APriceNumber)
        ->ValueOnDateInHoursPeriod(ARoom, APeriod, AOnDateTime);
}

TVariant TRoomsTable::PricePerMonthForRoomEx(int APriceNumber, const TID &ARoom, TDateTime AOnDate,
                                             TDateTime AFrom, TDateTime ATo)
{
    if (APriceNumber < 0 || APriceNumber > 5)
        return TVariant();
    return PricePerMonthField(APriceNumber)->ValueOnDateInMonthsPeriod(ARoom, AFrom, ATo, AOnDate);
}

TVariant TRoomsTable::ActualPricePerDayForCurrentRoom(int APriceNumber, TDateTime AOnDate,
                                                      TDateTime AFrom, TDateTime ATo)
{
    // Works on the current record, so the caller has to locate the room first.
    const TVariant own = PricePerDayForRoomEx(APriceNumber, Cur(), AOnDate, AFrom, ATo);
    // The fallback depends on Null and not on zero, so a list that yields 0 keeps the category
    // from being asked. A room without a category, or a database without them, returns the room's
    // own result, Null included. For price number 11 the own result is Null and the category looks
    // up its channel price.
    if (!own.IsNull() || !FRoomType || FRoomType->ID()->IsNull())
        return own;
    return FRoomTypesTable->PricePerDayForRoomTypeEx(APriceNumber, FRoomType->ID()->Value(),
                                                     AOnDate, AFrom, ATo);
}

TVariant TRoomsTable::ActualPricePerHourForCurrentRoom(int APriceNumber, TDateTime AOnDateTime,
                                                       const TDateTimePeriod &APeriod)
{
    const TVariant own = PricePerHourForRoomEx(APriceNumber, Cur(), AOnDateTime, APeriod);
    // The same fallback as for day prices. A number above 5 was already read from the room's main
    // list, and the category then reads its main list too.
    if (!own.IsNull() || !FRoomType || FRoomType->ID()->IsNull())
        return own;
    return FRoomTypesTable->PricePerHourForRoomTypeEx(APriceNumber, FRoomType->ID()->Value(),
                                                      AOnDateTime, APeriod);
}

TVariant TRoomsTable::ActualPricePerMonthForCurrentRoom(int APriceNumber, TDateTime AOnDate,
                                                        TDateTime AFrom, TDateTime ATo)
{
    const TVariant own = PricePerMonthForRoomEx(APriceNumber, Cur(), AOnDate, AFrom, ATo);
    // For numbers above 5 both calls give Null, so the result is Null whatever the category holds.
    if (!own.IsNull() || !FRoomType || FRoomType->ID()->IsNull())
        return own;
    return FRoomTypesTable->PricePerMonthForRoomTypeEx(APriceNumber, FRoomType->ID()->Value(),
                                                       AOnDate, AFrom, ATo);
}

bool TRoomsTable::CurrentPricePerClient()
{
    // Without a category there is no flag to read, and the price counts as not per guest.
    if (!FRoomType || FRoomType->ID()->IsNull())
        return false;
    const TID type = FRoomType->ID()->Value();
    // The category's ID is read from the current room first; then Locate and the reading of the
    // flag share one lock, so the flag comes from the record just found. If the category is
    // missing, && stops before the field is read.
    TTableReadLock lock(FRoomTypesTable);
    return FRoomTypesTable->Locate(type) && FRoomTypesTable->PricePerClient()->Value();
}

TID TRoomsTable::GetItemFilial(const TID &ARoom)
{
    // The lock covers both the search and the reading, so the building belongs to the room that
    // Locate found.
    TTableReadLock lock(this);
    return Locate(ARoom) ? FFilial->Value() : TID();
}

bool TRoomsTable::GetItemUseCount(const TID &ARoom)
{
    TTableReadLock lock(this);
    return Locate(ARoom) && FUseCount->Value();
}

int TRoomsTable::CalcItemCount(const TID &AFilial, TDateTime ADate)
{
    // The tree is built anew on every call, so avoid calling this once per row. An apartment of
    // two rooms, one of them with three beds, counts 4: the three beds and the other room.
    TItemsTree tree;
    tree.Build(ADate, AFilial, false);
    return tree.LeafCount();
}

int TRoomsTable::GetImageIndexEx(const TVariant &AImage24Index)
{
    // Null becomes 0, so rooms without a usable picture share the image at index 0.
    return AImage24Index.IsNull() ? 0 : VarToIntOrZero(AImage24Index);
}

int TRoomsTable::CurrentImageIndex()
{
    return GetImageIndexEx(FImage24Index->AsVariant());
}

void TRoomsTable::SetImage24Adder(TImage24Adder AAdder)
{
    // The adder is shared by all instances, and a new one replaces the old. Setting it resets no
    // Image24Index, so it should be in place before the first pictures are calculated.
    Image24Adder() = std::move(AAdder);
}

void TRoomsTable::UpdateUserDataFieldsMeta()
{
    TTlmTableWithNamedPeriodRecords::UpdateUserDataFieldsMeta();
    FPrices.UpdateCaptions();
}

bool TRoomsTable::CurrentIsOwnedByUser(bool AStandard)
{
    ITlmUserSession *session = TableUserSession();
    // Without a session or a partner the ordinary rule passed in AStandard stands. For a partner's
    // login it is ignored altogether: only the partner reference counts, and a room with no
    // partner is not his.
    const TID partner = session ? session->UserPartner() : TID();
    if (partner.isEmpty())
        return AStandard;
    return FPartner->Value() == partner;
}

void TRoomsTable::DataChanged()
{
    TTlmTableWithNamedPeriodRecords::DataChanged();
    if (TTlmTable *orders = ExistingTable(this, QStringLiteral("Orders"))) {
        // The building reference of orders ("FilialByItemID", with its name
        // "FilialByItem"; a plain "FilialByItem" where orders have no name).
        TTlmFieldDynArray filial;
        // Either field may be missing or inactive, so just those in use are collected, and orders
        // are left alone when there are none.
        for (const char *name : {"FilialByItemID", "FilialByItem"})
            if (TTlmField *field = orders->FieldByName(QString::fromLatin1(name));
                field && field->Active())
                filial.append(field);
        if (!filial.isEmpty())
            ResetCalculated(orders, filial);
    }
    TTlmTable *buildings = ExistingTable(this, QStringLiteral("Buildings"));
    if (buildings && buildings->Active()) {
        // The item count, the price sums and the item values of each building.
        TTlmFieldDynArray totals;
        // The fields are chosen by the prefix "Item" in their names, so a calculated field of the
        // buildings that depends on rooms must carry it to be refreshed here. Fields that share
        // the prefix but are not calculated are skipped by ResetCalculated.
        for (int i = 0; i < buildings->FieldCount(); ++i)
            if (buildings->Fields(i)->FieldName().startsWith(QLatin1String("Item")))
                totals.append(buildings->Fields(i));
        ResetCalculated(buildings, totals);
    }
}

void TRoomsTable::UpdateAccessByUser()
{
    TTlmTableWithNamedPeriodRecords::UpdateAccessByUser();
    ITlmUserSession *session = TableUserSession();
    // With no session or database the rights cannot be asked, and only the base class's rules
    // apply.
    if (!session || !DataBase())
        return;
    // Access is only taken away here and not given back, so write access denied by the base class
    // stays denied. The two rights are independent: one covers all fifteen price lists, the other
    // the barcode alone.
    if (!session->HasWriteAccessItem(QStringLiteral("Items.Prices")))
        for (TTlmPricesField *field : FPrices.All())
            field->DenyWriteAccess();
    if (!session->HasWriteAccessItem(QStringLiteral("Items.Barcode")))
        FBarcode->DenyWriteAccess();
}

void TRoomsTable::CurrentMarksChanged()
{
    TTlmTableWithNamedPeriodRecords::CurrentMarksChanged();
    CallTriggerForCurrent(TriggerRoomMarksChanged);
}

void TRoomsTable::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    TTlmTableWithNamedPeriodRecords::CurrentFillTriggerParams(AParams);
    // Attached files are read through TTlmDataBase, so with any other kind of database the event
    // keeps the base parameters and carries no files.
    if (auto *db = dynamic_cast<TTlmDataBase *>(DataBase())) {
        QStringList files;
        db->GetAttachedFiles(this, Cur(), files);
        AParams.SetFilesToAttach(files, {});
    }
}

// ---------------------------------------------------------------- registration

void RegisterRoomsTables()
{
    // The flag outlives the call, so repeated calls add neither the tables nor the trigger event a
    // second time.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // The variable and the class must match: RoomTypes() casts RoomTypesTable to the class created
    // here, and Rooms() does the same for the entry below. The name "RoomTypes" is the one
    // LinkedTable is asked for when the rooms look for their categories.
    descriptors.Add(&RoomTypesTable, TableCreatorOf<TRoomTypesTable>(),
                    TTlmTableOptions(etoAllowTune) | etoAllowImport | etoUseInFacadeSearch |
                        etoSmallDictionary,
                    QStringLiteral("RoomTypes"), QStringLiteral("R2"));
    // DataChanged of the categories looks this table up as "Rooms", so renaming it would end the
    // refresh of today's prices.
    descriptors.Add(&RoomsTable, TableCreatorOf<TRoomsTable>(),
                    TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoUsePrevMarks |
                        etoAllowImport | etoAttachedFiles | etoUseInFacadeSearch |
                        etoSmallDictionary | etoUseAccessCanRestrictBy,
                    QStringLiteral("Rooms"), QStringLiteral("R"));
    // The number must be the one CurrentMarksChanged raises.
    TriggerEvents().Add(&RoomsTable, TriggerRoomMarksChanged,
                        QStringLiteral("Изменились метки позиций"));
}
