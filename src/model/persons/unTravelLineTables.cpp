/*
 * Builds the tables that tie room types, services and cancelled reservations to TravelLine, and
 * registers them under the channel-manager module. The first two pair a reference to a program
 * record with outside codes and price fields, and FindChannelPrice reads a price through such a
 * pair. The third serves as a queue: Add puts a reservation in, Pending and FindPending read it,
 * and Forget takes it out. Methods that search or walk the rows take a table reference first and
 * hold it to the end.
 */
#include "model/persons/unTravelLineTables.h"

#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"
#include "engine/storage/unTlmAtomicSave.h"

#include <limits>

// Nothing here assigns these pointers. Registration hands their addresses to the descriptors, and
// TravelLineCancellations treats a null one as an absent table.
TTlmTable *TravelLineRoomTypesTable = nullptr;
TTlmTable *TravelLineServicesTable = nullptr;
TTlmTable *TravelLineCancellationsTable = nullptr;

namespace
{

constexpr int kTravelLineServices = 1073741824;
const QString kTravelLineAccessItem = QStringLiteral("TravelLine");

// The image of the rooms table, 47 while the database has none.
int RoomsImageIndex(const TTlmCustomTable *AFrom)
{
    TTlmTable *rooms = LinkedTable(AFrom, QStringLiteral("Rooms"));
    return rooms ? rooms->ImageIndex() : 47;
}

} // namespace

// ---------------------------------------------------------------- room types

void TTravelLineRoomTypesTable::Create()
{
    NeedModule(ModuleChannelManager);
    SetImageIndex(RoomsImageIndex(this));
    SetImageIndex40(50);
    SetTableCaption(QStringLiteral("Категории номеров в TravelLine"));
    SetTableDescription(QStringLiteral(
        "Перечислите категории номеров и для каждой категории укажите соответствующий "
        "идентификатор в системе TravelLine, а также идентификатор основного прайса (в него будут "
        "выгружаться цены)."));
    SetTableUserAccessItemName(kTravelLineAccessItem);
    SetViewNodeCaption(QStringLiteral("Категории номеров"));
    // The base Create comes last, as in the other two tables, so it finds the module, captions and
    // access item already set.
    TTlmTable::Create();
}

void TTravelLineRoomTypesTable::CreateFields()
{
    // The result carries the reference field in ID and possibly a lookup field in Lookup. ID is
    // the field FindChannelPrice searches by, and Lookup may be null, so it is tested before it is
    // used for sorting.
    const TLookupOrRef roomType = AddLookupOrRef(
        this, QStringLiteral("RoomType"), QStringLiteral("Категория"),
        {foRequired, foKey, foUniFormWidthFull}, LinkedTable(this, QStringLiteral("RoomTypes")));
    FRoomType = roomType.ID;
    FTravelLineIdentifier =
        AddStringField(QStringLiteral("TravelLineIdentifier"),
                       QStringLiteral("Код категории номеров TravelLine"), {foRequired});
    // Both place counts start at 1 in a new record, so a fresh mapping covers exactly one main
    // place until the user widens it. Names are plain Latin text, but the captions are Cyrillic
    // and must go through fromUtf8 to survive.
    const auto places = [this](const char *AName, const char *ACaption) {
        TTlmIntegerField *field =
            AddIntegerField(QString::fromLatin1(AName), QString::fromUtf8(ACaption),
                            {foUniFormContinuesRow}, std::numeric_limits<qint32>::min(),
                            std::numeric_limits<qint32>::max());
        field->SetNewRecordDefaultValue(TVariant(1));
        return field;
    };
    FMinPlaceCount = places("MinPlaceCount", "Число основных мест от");
    // The field is named AdultPlaceCount although its accessor says MaxPlaceCount, so a search by
    // field name has to use the former.
    FMaxPlaceCount = places("AdultPlaceCount", "Число основных мест до");
    FTravelLinePriceIdentifier =
        AddStringField(QStringLiteral("TravelLinePriceIdentifier"),
                       QStringLiteral("Код основного прайса Travelline"),
                       {foRequired, foSeparatorBefore});
    FPrice = AddPricesField(this, QStringLiteral("Price"), QStringLiteral("Основной прайс"),
                            pfmDays, {foUniFormContinuesRow});
    // The second and third price lists are optional: their codes lack the foRequired that the main
    // list's code has.
    FTravelLinePrice2Identifier = AddStringField(QStringLiteral("TravelLinePrice2Identifier"),
                                                 QStringLiteral("Код второго прайса TravelLine"),
                                                 {foMinor, foSeparatorBefore});
    FPrice2 = AddPricesField(this, QStringLiteral("Price2"), QStringLiteral("Второй прайс"),
                             pfmDays, {foMinor, foUniFormContinuesRow});
    FTravelLinePrice3Identifier = AddStringField(QStringLiteral("TravelLinePrice3Identifier"),
                                                 QStringLiteral("Код третьего прайса TravelLine"),
                                                 {foMinor, foSeparatorBefore});
    FPrice3 = AddPricesField(this, QStringLiteral("Price3"), QStringLiteral("Третий прайс"),
                             pfmDays, {foMinor, foUniFormContinuesRow});
    AddNotesField();
    // Without a lookup field there is no name to sort by, so the default order is left as it is.
    if (roomType.Lookup)
        SetSortFieldsByDefault({roomType.Lookup->Name()});
}

TTlmPricesField *TTravelLineRoomTypesTable::PriceField(int APriceNumber) const
{
    switch (APriceNumber) {
    case 12:
        return FPrice2;
    case 13:
        return FPrice3;
    // An unknown number, 0 or 2 for example, falls back to the main price instead of giving null.
    default:
        return FPrice;
    }
}

// Reads whichever record the table stands on, so the caller has to position it first and keep it
// there. FindChannelPrice does this under its read lock.
TVariant TTravelLineRoomTypesTable::PriceForCurrent(int APriceNumber, TDateTime AFrom,
                                                    TDateTime ATo, TDateTime AOnDate)
{
    return PriceField(APriceNumber)->GetAsValueOnDateInDaysPeriod(AFrom, ATo, AOnDate);
}

// True means that a mapping row was found; the price itself is not examined. On false APrice is
// left untouched.
bool TTravelLineRoomTypesTable::FindChannelPrice(const TID &ARoomType, int APriceNumber,
                                                 TDateTime AOnDate, TDateTime AFrom, TDateTime ATo,
                                                 TVariant &APrice)
{
    // An empty room type is refused before the search, so it cannot match a row whose reference is
    // empty.
    if (ARoomType.isEmpty())
        return false;
    // Declared before the lock, so it is destroyed after it: the table stays referenced until the
    // lock is gone.
    TTableReference reference(this);
    TTableReadLock lock(this);
    if (!Locate1(FRoomType, TVariant(ARoomType)))
        return false;
    // The date moves from first to last place in this call. All three arguments have the same
    // type, so the compiler would not notice a mix-up.
    APrice = PriceForCurrent(APriceNumber, AFrom, ATo, AOnDate);
    return true;
}

// ---------------------------------------------------------------- services

void TTravelLineServicesTable::Create()
{
    NeedModule(ModuleChannelManager);
    // Asked for in addition to the channel manager; the other two tables here ask for that module
    // alone.
    NeedModule(kTravelLineServices);
    SetImageIndex(45);
    SetTableCaption(QStringLiteral("Услуги в TravelLine"));
    SetTableDescription(QStringLiteral("Перечислите услуги и для каждой услуги укажите "
                                       "соответствующий идентификатор в системе TravelLine."));
    SetTableUserAccessItemName(kTravelLineAccessItem);
    SetViewNodeCaption(QStringLiteral("Услуги"));
    TTlmTable::Create();
}

void TTravelLineServicesTable::CreateFields()
{
    const TLookupOrRef service = AddLookupOrRef(
        this, QStringLiteral("Service"), QStringLiteral("Услуга"),
        {foRequired, foKey, foUniFormWidthFull}, LinkedTable(this, QStringLiteral("Services")));
    FService = service.ID;
    FTravelLineIdentifier = AddStringField(QStringLiteral("TravelLineIdentifier"),
                                           QStringLiteral("Код TravelLine"), {foRequired});
    FPrice = AddPricesField(this, QStringLiteral("Price"), QStringLiteral("Цена"), pfmDays);
    AddNotesField();
    if (service.Lookup)
        SetSortFieldsByDefault({service.Lookup->Name()});
}

// ---------------------------------------------------------------- cancellations

void TTravelLineCancellationsTable::Create()
{
    NeedModule(ModuleChannelManager);
    SetImageIndex(73);
    SetTableCaption(QStringLiteral("Отмены броней для TravelLine"));
    SetTableDescription(QStringLiteral(
        "Брони TravelLine, заказы которых отменены или удалены в программе, а сервис TravelLine "
        "об этом еще не известен. Запись удаляется, как только сервис ответит на отмену."));
    SetTableUserAccessItemName(kTravelLineAccessItem);
    TTlmTable::Create();
}

void TTravelLineCancellationsTable::CreateFields()
{
    FReservationID = AddStringField(QStringLiteral("ReservationID"),
                                    QStringLiteral("Идентификатор брони TravelLine"), {foRequired});
    // The accessor is called Key, but the field's name is OrderKey.
    FKey = AddStringField(QStringLiteral("OrderKey"), QStringLiteral("Номер заказа"), {});
    // The stamp is a string field, not a date, so Add and FindPending pass it through as text
    // without parsing it.
    FModified = AddStringField(QStringLiteral("Modified"),
                               QStringLiteral("Время изменения брони в TravelLine"), {foMinor});
    FMachineID = AddStringField(QStringLiteral("MachineID"),
                                QStringLiteral("Идентификатор компьютера"), {foMinor});
}

// A reservation that already waits keeps its first key, stamp and computer: a second call with
// other values changes nothing.
void TTravelLineCancellationsTable::Add(const QString &AReservationID, const QString &AKey,
                                        const QString &AModified, const QString &AMachineID)
{
    TTableReference reference(this);
    // One update lock spans the search and the append, so that no other user of this table object
    // can add the same reservation between the two steps.
    TTableUpdateLock lock(this, true);
    if (Locate1(FReservationID, TVariant(AReservationID)))
        return;
    AppendPosted(this, [&] {
        FReservationID->SetValue(AReservationID);
        FKey->SetValue(AKey);
        FModified->SetValue(AModified);
        FMachineID->SetValue(AMachineID);
    });
}

// Rows with an empty identifier are skipped and repeated ones are listed once: rows A, B, A give
// A, B.
QStringList TTravelLineCancellationsTable::Pending()
{
    TTableReference reference(this);
    QStringList result;
    bool stop = false;
    ForEachRead(
        [&] {
            const QString id = FReservationID->Value();
            if (!id.isEmpty() && !result.contains(id))
                result << id;
        },
        feoNoSetWaitCursor, stop);
    // The callback never sets stop, so the walk has gone through the whole table by now.
    return result;
}

bool TTravelLineCancellationsTable::FindPending(const QString &AReservationID, QString &AKey,
                                                QString &AModified)
{
    TTableReference reference(this);
    TTableReadLock lock(this);
    if (AReservationID.isEmpty() || !Locate1(FReservationID, TVariant(AReservationID)))
        return false;
    // Both values are copied out while the read lock still holds the located row. When the method
    // returns false, neither output has been changed.
    AKey = FKey->Value();
    AModified = FModified->Value();
    return true;
}

void TTravelLineCancellationsTable::Forget(const QStringList &AReservationIDs)
{
    if (AReservationIDs.isEmpty())
        return;
    TTableReference reference(this);
    // Row IDs are gathered first and deleted afterwards, so that no row vanishes under the walk.
    // Unlike a Locate1 search, the walk also catches further rows of the same reservation.
    TIDs rows;
    {
        bool stop = false;
        ForEachRead(
            [&] {
                if (AReservationIDs.contains(FReservationID->Value()))
                    rows << ID()->Value();
            },
            feoNoSetWaitCursor, stop);
    }
    // When no row matched, no transaction is opened at all.
    if (rows.isEmpty())
        return;
    RunAtomicTransaction(DataBase(), etpNormal, [&] { DeleteRecords(rows); });
}

TTravelLineCancellationsTable *TravelLineCancellations()
{
    // A cast of a null pointer gives null, so the one test below covers a table that was not
    // created, one of another class and one that is not active. Callers have to check the result.
    auto *table = dynamic_cast<TTravelLineCancellationsTable *>(TravelLineCancellationsTable);
    return table && table->Active() ? table : nullptr;
}

// ---------------------------------------------------------------- registration

void RegisterTravelLineTables()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before anything is added; without it a second call would add the module and the three
    // tables again.
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleChannelManager, 950, 73, QStringLiteral("Канал-менеджер"),
        QStringLiteral("Интеграция с TravelLine: Channel Manager. Необходим аккаунт на сайте "
                       "сервиса https://www.travelline.ru."),
        QStringLiteral("channelmanager"), {}, &TravelLineRoomTypesTable);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&TravelLineRoomTypesTable, TableCreatorOf<TTravelLineRoomTypesTable>(),
                    etoEditByUniForm, QStringLiteral("TravelLineRoomTypes"), QStringLiteral("I7"));
    descriptors.Add(&TravelLineServicesTable, TableCreatorOf<TTravelLineServicesTable>(),
                    etoEditByUniForm, QStringLiteral("TravelLineServices"), QStringLiteral("I8"));
    // This table gets no options, while the two mapping tables get etoEditByUniForm.
    descriptors.Add(&TravelLineCancellationsTable,
                    TableCreatorOf<TTravelLineCancellationsTable>(), {},
                    QStringLiteral("TravelLineCancellations"), QStringLiteral("I9"));
}
