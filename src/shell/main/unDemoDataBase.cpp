/*
 * Finds or creates the account of a demonstration guest house, opens its database through the main
 * window and fills it with rooms, clients, goods, tasks, bookings and payments. OpenDemoDataBase
 * drives the path: NeedDemoAccount supplies the account, the window logs in, FillDemoDataBase
 * writes the records, and then the account is saved to the list. A static list of unsaved keys
 * links the first and the last step. The fill is one outer transaction with a nested one per
 * section, and later sections use the record IDs gathered by earlier ones, so their order matters.
 * An ini flag and the presence of rooms keep it from running twice.
 */
#include "shell/main/unDemoDataBase.h"

#include "base/net/cuDateTimeObject.h"
#include "base/files/cuIniFile.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "channels/unWebHooks.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unMoneyTransaction.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unCleaningTables.h"
#include "model/persons/unClientsBirthday.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unWebBookingTables.h"
#include "model/persons/unTasksTables.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unInventoryTables.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/pricing/unPrices.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/tables/unServicesTables.h"
#include "engine/fields/unTlmPricesField.h"
#include "base/process/cuPasswords.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/main/unAccountOpening.h"
#include "shell/main/unDemoOffice.h"
#include "shell/main/unMainForm.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <functional>

// Serves both to make the account's key and to recognise the account later in NeedDemoAccount.
// With another value an existing demo account would no longer be found and a second one would be
// added.
const QString DemoDataBaseFolder = QStringLiteral("Demo");

namespace
{

const QString kDemoCaption = QStringLiteral("Гостевой дом «Прибой» (демо)");
// Name of the flag in the "Settings" section of the account's own ini file. It is written after
// the fill's transaction has ended, so it can be missing for a filled database but is not set
// ahead of the data.
const QString kDemoFilled = QStringLiteral("DemoFilled");
// The zones module: the rooms lie in buildings.
constexpr int kDemoModuleZones = 128;
// The cash registers: the guest house prints its receipts.
constexpr int kDemoModuleCashRegister = 17;
// The register kind of the virtual register.
constexpr int kDemoVirtualCashRegister = 3;
constexpr int kDemoModuleChat = 1024;
// What the demo leaves off: the calls, SMS, the channel manager, the
// document reader and the cash count.
constexpr int kDemoModulePhone = 536870912;
constexpr int kDemoModuleSMS = 536870913;
constexpr int kDemoModuleChannelManager = 2048;
constexpr int kDemoModulePassportScanner = 29;
constexpr int kDemoModuleCashboxExam = 18;

// Services and goods: name, measure, day price (0: set per order), kept in
// the warehouse (0 no, 1 by count, 2 by numbered pieces), barcode.
struct TDemoService {
    const char16_t *Name;
    const char16_t *Measure;
    // Zero also selects the individual price mode, and such a service gets no record in the prices
    // table.
    double Price;
    // The fill branches on this value: 1 brings in two lots with counts, 2 brings in six pieces
    // with a number each, and 0 leaves the warehouse untouched.
    int Depot;
    const char16_t *Barcode;
};
constexpr TDemoService kDemoServices[] = {
    {u"Завтрак", u"порц.", 450, 0, u""},
    {u"Трансфер из аэропорта", u"поездка", 0, 0, u""},
    {u"Питьевая вода 0,5 л", u"шт.", 80, 1, u"4607001771234"},
    {u"Халат банный", u"шт.", 600, 2, u"4607001775553"},
};

struct TDemoRoomType {
    const char16_t *Name;
    double DayPrice;
};
// The position in this array is the type index used by the room groups below: 0 is 3500 a day, 3
// is 7400. Inserting a type in the middle would shift the rooms to other categories.
constexpr TDemoRoomType kDemoRoomTypes[] = {
    {u"Стандарт", 3500}, {u"Комфорт", 5200}, {u"Люкс", 8900}, {u"Домик", 7400}};

struct TDemoBuilding {
    const char16_t *Name;
    const char16_t *Address;
    // Rooms: name prefix, first number, count, type index, places.
    struct {
        // A null prefix marks an unused group, which the fill skips. An empty prefix is a real
        // group whose rooms are named by the number alone.
        const char16_t *Prefix;
        // First and Count give a run of numbers: 101 and 6 make the rooms 101 to 106. Type is an
        // index into kDemoRoomTypes and is not checked against its size.
        int First, Count, Type, Places;
    } Rooms[2];
};
// The first building has to keep the numbers 101 to 110, because the plan and the label positions
// are computed from them. The groups make 10, 10 and 6 rooms, 26 in all.
constexpr TDemoBuilding kDemoBuildings[] = {
    {u"Корпус А", u"ул. Морская, 12", {{u"", 101, 6, 0, 2}, {u"", 107, 4, 1, 3}}},
    {u"Корпус Б", u"ул. Морская, 14", {{u"", 201, 6, 1, 2}, {u"", 207, 4, 2, 4}}},
    {u"Домики у леса", u"ул. Лесная, 3", {{u"Домик ", 1, 6, 3, 4}, {nullptr, 0, 0, 0, 0}}},
};

// The demo tasks refer to clients by their position here (0 and 2), so new names are best added at
// the end. The bookings draw from the whole list at random, the company in the last place
// included.
const char16_t *const kDemoClients[] = {
    u"Смирнов Алексей Игоревич",   u"Кузнецова Мария Петровна",  u"Попов Дмитрий Сергеевич",
    u"Васильева Елена Андреевна",  u"Соколов Иван Николаевич",   u"Михайлова Ольга Викторовна",
    u"Новиков Павел Александрович", u"Фёдорова Анна Дмитриевна", u"Морозов Сергей Юрьевич",
    u"Волкова Татьяна Олеговна",   u"Алексеев Николай Петрович", u"Лебедева Ирина Сергеевна",
    u"Семёнов Артём Владимирович", u"Егорова Наталья Ивановна",  u"Павлов Константин Ильич",
    u"ООО «Балтийский ветер»",
};

// Every module that works here without an account of an outside service,
// so that a newcomer sees every section: not the calls, the messages by SMS
// and the channel manager (each needs its service's account), nor the
// document reader (a device); nor the cash count, which asks for the money
// in the cash box at every login and logout.
TIntegerDynArray DemoModules()
{
    // The exclusion applies to the pass over the registry alone. The two lists of codes appended
    // after it are checked for duplicates but not against this one, so a code named there is
    // switched on in any case.
    const TIntegerDynArray leftOut{kDemoModulePhone, kDemoModuleSMS, kDemoModuleChannelManager,
                                   kDemoModulePassportScanner, kDemoModuleCashboxExam};
    TIntegerDynArray modules;
    const TModuleDescriptors &all = ModuleDescriptors();
    for (int i = 0; i < all.Count(); ++i)
        if (const int code = all.Items(i)->Code; !leftOut.contains(code) && !modules.contains(code))
            modules << code;
    // The sections the demo fills, whatever the registry holds.
    for (int code : std::initializer_list<int>{kDemoModuleZones, kDemoModuleCashRegister,
                                               kDemoModuleChat, ModuleDepot, ModuleTasks,
                                               ModuleExpenses, ModuleCleaning, ModuleInventory,
                                               ModulePromoCodes})
        if (!modules.contains(code))
            modules << code;
    // The office sections name their own modules, so a section added there brings its module along
    // without a change here.
    for (int code : DemoOfficeModules())
        if (!modules.contains(code))
            modules << code;
    return modules;
}

bool DemoHasRooms(TRoomsTable *ARooms)
{
    // The lock is held until the count has been returned. One room is proof enough of a whole
    // fill, since rooms are written in the same outer transaction as all the other demo records.
    TTableReadLock lock(ARooms);
    return ARooms->RecordCount() > 0;
}

// The demo prints its receipts on a register kind of its own, the virtual
// register (the kind "for testing"), unless its user chose another one for
// it; the computer's kind, which real databases use, stays as it is.
void UseVirtualCashRegister(TIniFile &AAccountIni)
{
    const QString section = QStringLiteral("CashRegisterSettings");
    const QString key = QStringLiteral("KKMType");
    if (!AAccountIni.ValueExists(section, key))
        AAccountIni.WriteInteger(section, key, kDemoVirtualCashRegister);
}

// One transaction of the database around AWork (nested into the fill's).
void DemoTransaction(TTlmDataBase *ADataBase, const std::function<void()> &AWork)
{
    // Both ways out end the transaction, so the nesting stays balanced when AWork throws; the
    // exception then travels on to the fill's outer transaction. A plain return inside AWork ends
    // just that section, and the fill goes on with the next one.
    ADataBase->BeginTransaction(etpNormal);
    try {
        AWork();
    } catch (...) {
        ADataBase->EndTransaction();
        throw;
    }
    ADataBase->EndTransaction();
}

QString DemoPackedPrice(double AValue)
{
    // The price records keep their values in packed form, so a plain number has to pass through a
    // price item first. The fill uses this for room types, services and the expense rule alike.
    TPricesTableDateItem item;
    item.Value = TVariant(AValue);
    return item.AsPackedString();
}

// The plan of the first building: rooms 101 to 106 along the north wall,
// 107 to 110 along the south one, the corridor between them. The label of a
// room on the map stands in the middle of its room on the plan.
QRect DemoMapRoom(int ANumber)
{
    // Both rows fill the same 780 pixels from x = 40: six rooms of 130 and four of 195. Room 106
    // starts at 690 and room 110 at 625, and both end at 820. The number is not checked, so one
    // outside 101 to 110 gives a rectangle off the plan.
    if (ANumber <= 106)
        return QRect(40 + (ANumber - 101) * 130, 40, 130, 120);
    return QRect(40 + (ANumber - 107) * 195, 240, 195, 130);
}

QRect DemoMapPlace(int ANumber)
{
    // The label is 90 by 28, and half of that is taken from the room's centre to get its corner.
    // Room 101 has its centre at 104, 99 in whole pixels, so its label starts at 59, 85.
    const QRect room = DemoMapRoom(ANumber);
    return QRect(room.center() - QPoint(45, 14), QSize(90, 28));
}

QByteArray DemoMapPicture()
{
    // The size leaves a margin of 40 pixels around the 780 by 330 building and, below it, a strip
    // for the caption that starts at y = 380.
    QImage image(860, 420, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The corridor lies exactly between the rows: the north rooms end at 40 + 120 = 160 and the
    // south ones begin at 240. A change of the room heights in DemoMapRoom has to be matched here.
    painter.fillRect(QRect(40, 160, 780, 80), QColor(232, 226, 210));
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    for (int n = 101; n <= 110; ++n) {
        const QRect room = DemoMapRoom(n);
        painter.fillRect(room.adjusted(6, 6, -6, -6), QColor(214, 232, 214));
        painter.drawRect(room);
        // The door to the corridor.
        const int doorY = n <= 106 ? room.bottom() : room.top();
        painter.setPen(QPen(QColor(232, 226, 210), 4));
        painter.drawLine(room.center().x() - 14, doorY, room.center().x() + 14, doorY);
        // The wall pen is put back for the next room, whose outline would otherwise be drawn in
        // the corridor's colour.
        painter.setPen(QPen(QColor(90, 90, 90), 2));
    }
    // The thick outer wall is drawn after the rooms, so that it covers their thinner outlines
    // along the edge of the building. The doors face the corridor and are not touched by it.
    painter.setPen(QPen(QColor(60, 60, 60), 5));
    painter.drawRect(QRect(40, 40, 780, 330));
    painter.setPen(QColor(110, 100, 80));
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(QRect(40, 160, 780, 80), Qt::AlignCenter, QStringLiteral("Коридор"));
    painter.drawText(QRect(40, 380, 780, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Корпус А, 1 этаж"));
    // Painting is finished before the image is encoded below, so that the saved picture holds all
    // that was drawn.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Kinds of inventory in two categories, and in every room a bed, a
// wardrobe, a television and a kettle, numbered.
void DemoInventory(const TIDs &ARooms)
{
    auto *types = static_cast<TInventoryTypesTable *>(InventoryTypesTable);
    auto *kinds = static_cast<TInventoryTable *>(InventoryTable);
    auto *held = static_cast<TItemInventoryTable *>(RoomInventoryTable);
    // Without the tables, or with the room inventory switched off, the section adds nothing and
    // the rest of the fill goes on.
    if (!types || !kinds || !held || !held->Active())
        return;
    // AppendPosted runs the lambda to set the fields of the new record and returns its ID. The
    // kinds below refer to the categories by these IDs, so the categories have to be posted first.
    const TID furniture = AppendPosted(types, [&] { types->NameField()->SetValue(QStringLiteral("Мебель")); });
    const TID appliances =
        AppendPosted(types, [&] { types->NameField()->SetValue(QStringLiteral("Бытовая техника")); });
    const struct {
        const char16_t *Name;
        bool Furniture;
        const char16_t *Prefix;
    } demoKinds[] = {{u"Кровать двуспальная", true, u"М-"},
                     {u"Шкаф платяной", true, u"М-"},
                     {u"Телевизор", false, u"Т-"},
                     {u"Чайник электрический", false, u"Т-"}};
    // One counter runs through all rooms and kinds, so a number is not repeated even under another
    // prefix. The first room gets М-0001, М-0002, Т-0003 and Т-0004, and the second one starts at
    // М-0005.
    int number = 0;
    QList<TID> kindIDs;
    for (const auto &kind : demoKinds)
        kindIDs << AppendPosted(kinds, [&] {
            kinds->NameField()->SetValue(QString::fromUtf16(kind.Name));
            kinds->InventoryType()->SetValue(kind.Furniture ? furniture : appliances);
        });
    // The position k is shared by kindIDs and demoKinds, which were filled in the same order. With
    // 26 rooms and four kinds this makes 104 pieces.
    for (const TID &room : ARooms)
        for (int k = 0; k < kindIDs.size(); ++k)
            AppendPosted(held, [&] {
                held->Room()->SetValue(room);
                held->Inventory()->SetValue(kindIDs[k]);
                held->NameField()->SetValue(QString::fromUtf16(demoKinds[k].Prefix) +
                                            QStringLiteral("%1").arg(++number, 4, 10, QLatin1Char('0')));
                // The counter was already raised while the name was built, so this tests the
                // number the piece bears: 0009 and 0018 need repair, 11 pieces of the 104.
                held->State()->SetValue(number % 9 == 0 ? QStringLiteral("Требует ремонта")
                                                        : QStringLiteral("Хорошее"));
            });
}

// The keys of demo accounts made in this run and not yet stored in the list.
QStringList &DemoUnlistedKeys()
{
    // The list lives as long as the process. If a login or a fill fails, the key stays in it, and
    // a later successful opening in the same run still saves the account.
    static QStringList keys;
    return keys;
}

// Whether the account folder holds a database: a transaction or a data file.
bool DemoFolderHoldsDataBase(const QString &AAccountPath)
{
    // A missing folder gives an empty listing and so counts as no database. The path is joined
    // without a separator, so AAccountPath has to end with one.
    return !QDir(AAccountPath + QStringLiteral("Data"))
                .entryList({QStringLiteral("*.ts"), QStringLiteral("*.dax")}, QDir::Files)
                .isEmpty();
}

} // namespace

// Returns the existing demo account or adds a new one to the list in memory. ACreated becomes true
// just when a first transaction was written: it stays false for an account found in the list and
// for one added again over a folder that still holds a database.
TDataBaseAccount *NeedDemoAccount(TDataBaseAccounts &AAccounts, const QString &ADataBasesPath,
                                  bool &ACreated)
{
    ACreated = false;
    for (int i = 0; i < AAccounts.Count(); ++i) {
        TDataBaseAccount *account = AAccounts.Items(i);
        // The search goes by host and database name, not by caption, so an account whose caption
        // was changed is still found. Accounts that report IsInside are passed over even when the
        // rest matches.
        if (!account->IsInside() && account->KeyInfo().Server.Host == rhLocal &&
            account->KeyInfo().DataBaseName == DemoDataBaseFolder)
            return account;
    }
    LogInfo(QStringLiteral("Demo.CreateAccount"));
    TKeyInfo info;
    info.Server.Host = rhLocal;
    info.DataBaseName = DemoDataBaseFolder;
    // The account is stored in the list only once its demo is complete
    // (OpenDemoDataBase): a start ended before that leaves no account that a
    // later start would take for a whole demo.
    TDataBaseAccount *account = AAccounts.AddUserKey(MakeAccountKey(info), info, {}, kDemoCaption);
    // Noted at once, before any file is written, so that OpenDemoDataBase knows that this account
    // still has to be saved once the fill has succeeded.
    DemoUnlistedKeys().append(account->Key());
    // A folder left from an earlier start keeps its database.
    if (!DemoFolderHoldsDataBase(account->Path())) {
        // The fields not set here keep their defaults. Login and password are among them, and
        // OpenDemoDataBase logs in with the same defaults, so setting them here alone would break
        // that login.
        TTlmTableInitialValues values;
        values.DataBaseCaption = kDemoCaption;
        values.EmployeeName = QStringLiteral("Петрова Анна Сергеевна");
        values.Modules = ModuleCodesToCommaText(DemoModules());
        // Writes the start of the database into the account's folder. This happens only where no
        // data was found, so an existing demo is not overwritten.
        WriteFirstTransaction(account->Path(), values);
        MarkAccountDataBaseNew(account);
        ACreated = true;
    }
    Q_UNUSED(ADataBasesPath);
    return account;
}

// Fills an open database once; further calls return at the flag or at the rooms. AToday has to be
// a date without a time part, because noon and the hours of the day are made by adding fractions
// to it. An exception leaves the flag unset, so the fill can be tried again.
void FillDemoDataBase(TTlmDataBase *ADataBase, TDataBaseAccount *AAccount, TDateTime AToday)
{
    TIniFile &ini = AAccount->IniFile();
    if (ini.ReadBool(QStringLiteral("Settings"), kDemoFilled, false))
        return;
    TRoomTypesTable *types = RoomTypes();
    TRoomsTable *rooms = Rooms();
    // The fill is one transaction: a start killed before it was written
    // leaves the database as it was made. One killed after it was written
    // but before the flag finds the rooms here and only sets the flag.
    if (DemoHasRooms(rooms)) {
        LogInfo(QStringLiteral("Demo.Fill.Found"));
        ini.WriteBool(QStringLiteral("Settings"), kDemoFilled, true);
        return;
    }
    LogInfo(QStringLiteral("Demo.Fill.Begin"));
    TWaitCursor wait;
    // The fixed seed gives the same series of draws in each fill, so the demo looks alike on any
    // day, just moved along with AToday. One draw more or less in the booking loop changes the
    // bookings that follow it.
    QRandomGenerator random(20250610);
    // Counts the bookings, for the closing log line.
    int count = 0;
    // The hotel opened two months ago: its categories, buildings and rooms
    // exist before its first bookings, so the reports count them on those
    // days.
    const TDateTime opened = AToday - 60;
    // The sections below run inside this one transaction, and their lambdas capture by reference,
    // which is sound because they are run at once. The flag is written after it returns and so is
    // not reached when a section throws.
    RunAtomicTransaction(ADataBase, etpNormal, [&] {
        auto *buildings = static_cast<TFilialsTable *>(BuildingsTable);
        auto *prices = static_cast<TPricesTable *>(PricesTable);
        TClientsTable *clients = Clients();
        TOrdersTable *orders = Orders();
        auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);

        // Room types and their day tariffs.
        QList<TID> typeIDs;
        QList<double> typePrices;
        DemoTransaction(ADataBase, [&] {
            for (const TDemoRoomType &type : kDemoRoomTypes) {
                const TID id = AppendPosted(types, [&] {
                    types->NameField()->SetValue(QString::fromUtf16(type.Name));
                    types->ActualFrom()->SetValue(opened);
                });
                // The IDs are gathered in the order of kDemoRoomTypes, so that a room group's Type
                // can be used as an index into them.
                typeIDs << id;
                typePrices << type.DayPrice;
                // The tariff is a record of its own. It is tied to the room type by the name of
                // the table and price field together with the type's ID, so the type has to be
                // posted first. It is valid from the day on which the type begins to exist.
                AppendPosted(prices, [&] {
                    prices->TableAndFieldName()->SetValue(
                        TPricesTable::GetTableAndFieldName(types, types->PricePerDayField(0)));
                    prices->ValueActualFrom()->SetValue(AToday - 60);
                    prices->RefID()->SetValue(id);
                    prices->PeriodValues()->SetValue(DemoPackedPrice(type.DayPrice));
                });
            }
        });

        // Buildings and their rooms.
        struct TDemoRoom {
            TID ID;
            int Type;
            // Position of the building in kDemoBuildings. The cleaning section makes its zones in
            // the same order and finds a room's zone by this index.
            int Building;
        };
        QList<TDemoRoom> roomIDs;
        DemoTransaction(ADataBase, [&] {
            // Runs on through all buildings, so the rooms sort in the order in which they are
            // made, from 1 to 26, and not by name.
            int weight = 0;
            int buildingIndex = 0;
            for (const TDemoBuilding &building : kDemoBuildings) {
                const TID buildingID = AppendPosted(buildings, [&] {
                    buildings->NameField()->SetValue(QString::fromUtf16(building.Name));
                    if (buildings->ActualFrom())
                        buildings->ActualFrom()->SetValue(opened);
                    buildings->Address()->Address()->SetValue(QString::fromUtf16(building.Address));
                });
                for (const auto &group : building.Rooms) {
                    if (!group.Prefix)
                        continue;
                    for (int n = group.First; n < group.First + group.Count; ++n) {
                        const TID room = AppendPosted(rooms, [&] {
                            rooms->NameField()->SetValue(QString::fromUtf16(group.Prefix) +
                                                         QString::number(n));
                            rooms->ActualFrom()->SetValue(opened);
                            rooms->RoomType()->ID()->SetValue(typeIDs[group.Type]);
                            rooms->Filial()->SetValue(buildingID);
                            rooms->Places()->SetValue(group.Places);
                            rooms->SortWeight()->SetValue(++weight);
                            // Compares addresses, which works because the loop variable is a
                            // reference to the array's element. With a copy the test would fail
                            // for each building and no room would get a place on the plan.
                            if (&building == &kDemoBuildings[0]) {
                                const QRect place = DemoMapPlace(n);
                                // The position fields are given the centre of the label, in whole
                                // pixels. For room 101 that is 103 and 98, with a size of 90 by
                                // 28.
                                rooms->PositionLeft()->SetValue(place.center().x());
                                rooms->PositionTop()->SetValue(place.center().y());
                                rooms->PositionWidth()->SetValue(place.width());
                                rooms->PositionHeight()->SetValue(place.height());
                            }
                        });
                        // Kept for the later sections: the inventory, the cleaning, the expenses
                        // and the bookings all work from this list instead of reading the table
                        // again.
                        roomIDs << TDemoRoom{room, group.Type, buildingIndex};
                    }
                }
                ++buildingIndex;
            }
        });

        // What the rooms hold, and the plan of the first building.
        DemoTransaction(ADataBase, [&] {
            TIDs ids;
            for (const TDemoRoom &room : roomIDs)
                ids << room.ID;
            DemoInventory(ids);
        });
        DemoTransaction(ADataBase, [&] {
            // The picture is binary and the value is text, so the PNG goes in as upper-case
            // hexadecimal digits, two for a byte. Without a table of general values the plan is
            // left out.
            if (TGeneralValuesTable *values = GeneralValues())
                values->SetValues(QStringLiteral("100"), QString::fromLatin1(DemoMapPicture().toHex().toUpper()));
        });

        // Clients.
        QList<TID> clientIDs;
        DemoTransaction(ADataBase, [&] {
            int phone = 0;
            for (const char16_t *name : kDemoClients) {
                clientIDs << AppendPosted(clients, [&] {
                    // The number is built from the counter: the first client gets 9215551020 and
                    // the thirteenth, with the counter at 12, gets 9215551122. The pattern gives
                    // distinct numbers of ten digits for up to 900 clients.
                    clients->NameField()->SetValue(QString::fromUtf16(name));
                    // Stored as the card stores a Russian number: its ten digits.
                    if (TTlmField *field = clients->FieldByName(QStringLiteral("Phone")))
                        field->SetAsVariant(TVariant(QStringLiteral("921555%1%2")
                                                         .arg(10 + phone / 10)
                                                         .arg(20 + phone % 10)));
                    ++phone;
                });
            }
        });

        // A second user: an administrator who keeps the warehouse, with
        // rights limited to it and the bookings.
        TID keeper;
        DemoTransaction(ADataBase, [&] {
            // The person comes first, because the user record refers to him by ID. The same ID is
            // used further on for a piece handed out from the warehouse, for tasks and for the
            // office records.
            keeper = AppendPosted(PersonsTable, [&] {
                PersonsTable->NameField()->SetAsVariant(TVariant(QStringLiteral("Иванов Сергей Петрович")));
            });
            auto *users = static_cast<TUsersTable *>(UsersTable);
            AppendPosted(users, [&] {
                users->EmployeeID()->SetValue(keeper);
                users->Login()->SetAsVariant(TVariant(QStringLiteral("Сергей")));
                // The field takes the encoded form, not the text that is typed at login.
                users->Password()->SetAsVariant(TVariant(EncodePassword(QStringLiteral("2"))));
                // The sections are listed by name, one to a line with CR and LF between them. The
                // list for writing names just two of the four that may be read.
                users->ReadItems()->SetAsVariant(
                    TVariant(QStringLiteral("Orders\r\nClients\r\nServices\r\nDepot")));
                users->WriteItems()->SetAsVariant(TVariant(QStringLiteral("Services\r\nDepot")));
            });
        });

        // Services and goods, and the goods' receipts in the warehouse.
        DemoTransaction(ADataBase, [&] {
            auto *services = static_cast<TServicesTable *>(ServicesTable);
            auto *depot = static_cast<TDepotInstsTable *>(DepotInstsTable);
            if (!services || !depot)
                return;
            for (const TDemoService &service : kDemoServices) {
                const TID id = AppendPosted(services, [&] {
                    services->NameField()->SetValue(QString::fromUtf16(service.Name));
                    services->Measure()->SetAsVariant(TVariant(QString::fromUtf16(service.Measure)));
                    // The mode has to agree with the price: a fixed mode goes with the price field
                    // and the tariff record below, an individual one with neither. The airport
                    // transfer is the one service here without a price.
                    services->PriceMode()->SetAsVariant(
                        TVariant(int(service.Price > 0 ? spmFixed : spmIndividual)));
                    services->UseInDepot()->SetValue(service.Depot > 0);
                    services->DepotInstances()->SetValue(service.Depot == 2);
                    services->Barcode()->SetAsVariant(TVariant(QString::fromUtf16(service.Barcode)));
                    if (service.Price > 0)
                        services->Price()->SetAsVariant(TVariant(QString::number(service.Price)));
                });
                // As with the room types, the price is also stored as a dated record, which needs
                // the service's ID and therefore follows its posting. Both places get the same
                // value.
                if (service.Price > 0)
                    AppendPosted(prices, [&] {
                        prices->TableAndFieldName()->SetValue(
                            TPricesTable::GetTableAndFieldName(services, services->Price()));
                        prices->ValueActualFrom()->SetValue(AToday - 60);
                        prices->RefID()->SetValue(id);
                        prices->PeriodValues()->SetValue(DemoPackedPrice(service.Price));
                    });
                // Goods kept by count come in as whole lots. The water gets 48 and 24 bottles, 72
                // in all, at a purchase price of 35 against a sale price of 80.
                if (service.Depot == 1)
                    for (double lot : {48.0, 24.0})
                        AppendPosted(depot, [&] {
                            depot->Service()->SetValue(id);
                            depot->Count()->SetValue(lot);
                            depot->SourceDate()->SetValue(AToday - 20);
                            depot->SourcePrice()->SetValue(TMoney::FromInt(35));
                        });
                // Goods kept by piece get a record for each, with a count of 1 and a number padded
                // to three digits, Х001 to Х006. The first piece is marked as handed to the keeper
                // three days ago; the other five have no holder.
                if (service.Depot == 2)
                    for (int n = 1; n <= 6; ++n)
                        AppendPosted(depot, [&] {
                            depot->Service()->SetValue(id);
                            depot->NumName()->SetAsVariant(TVariant(QStringLiteral("Х%1").arg(n, 3, 10, QLatin1Char('0'))));
                            depot->Count()->SetValue(1);
                            depot->SourceDate()->SetValue(AToday - 40);
                            depot->SourcePrice()->SetValue(TMoney::FromInt(900));
                            if (n == 1) {
                                depot->Employee()->SetValue(keeper);
                                depot->EmployeeDeliveryDate()->SetValue(AToday - 3);
                            }
                        });
            }
        });

        // Tasks for the staff: a template, a rule, open and finished tasks.
        DemoTransaction(ADataBase, [&] {
            // These casts are checked at run time: a table that is absent or of another class
            // gives null, and the section is then skipped instead of failing.
            auto *tasks = dynamic_cast<TTasksTable *>(TasksTable);
            auto *templates = dynamic_cast<TTaskTemplatesTable *>(TaskTemplatesTable);
            auto *rules = dynamic_cast<TTaskRulesTable *>(TaskRulesTable);
            if (!tasks || !tasks->Active() || !templates || !rules)
                return;
            const TID cleaning = AppendPosted(templates, [&] {
                templates->NameField()->SetAsVariant(TVariant(QStringLiteral("Проверка номера")));
                templates->Body()->SetAsVariant(
                    TVariant(QStringLiteral("Проверить номер после выезда гостей")));
                templates->ExecutorMode()->SetAsVariant(TVariant(int(temCurrentUser)));
                templates->TargetMinutes()->SetAsVariant(TVariant(120));
            });
            // Ties the template to the event of a finished task. The rule holds the template's ID,
            // so the template has to be posted before it.
            AppendPosted(rules, [&] {
                rules->Event()->SetValue(TriggerTaskFinished);
                rules->ProcessKind()->SetValue(1);
                rules->Template()->SetValue(cleaning);
            });
            struct TDemoTask {
                const char16_t *Body;
                int Client;       // index in the clients, -1 none
                bool ForKeeper;   // else free
                // May be negative: -1 gives a task that was due at noon yesterday and is still
                // open, 0 one that is due at noon today.
                double DueInDays; // from today's noon
                bool Important;
                bool Finished;
            };
            static const TDemoTask demoTasks[] = {
                {u"Позвонить гостю и уточнить время заезда", 0, true, 0, true, false},
                {u"Заменить лампу в коридоре второго этажа", -1, false, -1, true, false},
                {u"Подготовить детскую кроватку", 2, true, 2, false, false},
                {u"Заказать питьевую воду", -1, true, -3, false, true},
            };
            for (const TDemoTask &t : demoTasks)
                AppendPosted(tasks, [&] {
                    tasks->Body()->SetAsVariant(TVariant(QString::fromUtf16(t.Body)));
                    // The index -1 stands for no client. The upper bound keeps a task without a
                    // client, instead of reading past the list, should the list of names get
                    // shorter.
                    if (t.Client >= 0 && t.Client < clientIDs.size())
                        tasks->Client()->SetValue(clientIDs[t.Client]);
                    if (t.ForKeeper)
                        tasks->Executor()->SetValue(keeper);
                    tasks->TargetDateTime()->SetValueLocal(AToday + 0.5 + t.DueInDays);
                    tasks->IsImportant()->SetValue(t.Important);
                    // The fraction 0.6 of a day is 14:24, three days ago. The one finished task
                    // was due at noon of that day, so it was closed 2 hours and 24 minutes late.
                    if (t.Finished)
                        tasks->FinishDateTime()->SetValueLocal(AToday - 3 + 0.6);
                });
        });

        // Cleaning: a zone per building and the hall, kinds with their icons,
        // the rules of each zone, two maids, and this morning's batch, half
        // of it done.
        DemoTransaction(ADataBase, [&] {
            auto *zones = static_cast<TCleaningZonesTable *>(CleaningZonesTable);
            auto *kinds = static_cast<TCleaningTypesTable *>(CleaningTypesTable);
            auto *rules = static_cast<TCleaningRulesTable *>(CleaningRulesTable);
            auto *cleaners = static_cast<TCleanersTable *>(CleanersTable);
            auto *cleaning = static_cast<TCleaningTable *>(CleaningTable);
            if (!zones || !zones->Active() || !kinds || !rules || !cleaners || !cleaning)
                return;
            QList<TID> zoneIDs;
            // One zone for each building, in the array's order, so that TDemoRoom::Building serves
            // as the index into zoneIDs.
            for (const TDemoBuilding &building : kDemoBuildings)
                zoneIDs << AppendPosted(zones, [&] {
                    zones->NameField()->SetValue(QString::fromUtf16(building.Name));
                });
            // The hall is marked independent, and no room is assigned to it below.
            const TID hall = AppendPosted(zones, [&] {
                zones->NameField()->SetValue(QStringLiteral("Холл и ресепшн"));
                zones->Independent()->SetValue(true);
            });
            {
                // The loop moves the table's current record and edits it, so the lock is held for
                // the whole walk. The braces around it release the lock before the next tables are
                // filled.
                TTableUpdateLock lock(rooms, true);
                for (const TDemoRoom &room : roomIDs) {
                    // A room that is not found raises an exception, which ends the fill. Without
                    // that option the edit could fall on whatever record happened to be current.
                    rooms->Locate(room.ID, TTlmTableLocateOptions(etloRaiseException));
                    rooms->Edit();
                    rooms->CleaningZone()->SetValue(zoneIDs[room.Building]);
                    rooms->Post();
                }
            }
            const auto kind = [&](const QString &AName, int AImage) {
                return AppendPosted(kinds, [&] {
                    kinds->NameField()->SetValue(AName);
                    kinds->Image()->SetValue(AImage);
                });
            };
            const TID current = kind(QStringLiteral("Текущая уборка"), 1);
            const TID linen = kind(QStringLiteral("Смена белья"), 2);
            const TID full = kind(QStringLiteral("Генеральная уборка"), 3);
            // ASet runs inside the append, after the zone and the kind are set and before the
            // record is posted, so it fills the same new rule. It has to set fields only and not
            // append or move in the rules table.
            const auto rule = [&](const TID &AZone, const TID &AKind,
                                  const std::function<void()> &ASet) {
                AppendPosted(rules, [&] {
                    rules->CleaningZone()->SetValue(AZone);
                    rules->CleaningType()->SetValue(AKind);
                    ASet();
                });
            };
            // Three rules for each of the three zones, and one more for the hall, make ten. The
            // current cleaning has step 1, the change of linen 3 and the general cleaning 7; the
            // last is tied to departures and empty rooms instead of living guests.
            for (const TID &zone : zoneIDs) {
                rule(zone, current, [&] {
                    rules->AddOnLiving()->SetValue(true);
                    rules->FromNextDay()->SetValue(true);
                    rules->Step()->SetValue(1);
                });
                rule(zone, linen, [&] {
                    rules->AddOnLiving()->SetValue(true);
                    rules->Step()->SetValue(3);
                });
                rule(zone, full, [&] {
                    rules->AddOnLeave()->SetValue(true);
                    rules->AddForEmpty()->SetValue(true);
                    rules->Step()->SetValue(7);
                });
            }
            rule(hall, current, [&] { rules->Step()->SetValue(1); });
            QList<TID> maids;
            for (const QString &name : {QStringLiteral("Орлова Светлана Викторовна"),
                                        QStringLiteral("Зайцева Галина Ивановна")}) {
                const TID person = AppendPosted(PersonsTable, [&] {
                    PersonsTable->NameField()->SetAsVariant(TVariant(name));
                });
                // The reference to the person is reached through the compound field where the
                // table has one, and directly otherwise. It is picked before the append, which
                // then sets the same field in either case.
                TTlmRefField *ref = cleaners->Person() ? cleaners->Person()->ID() : cleaners->PersonID();
                AppendPosted(cleaners, [&] { ref->SetValue(person); });
                maids << person;
            }
            // Nine o'clock in the morning, as a fraction of the day.
            const TDateTime batch = AToday + 9.0 / 24;
            // Takes each third room: with 26 rooms i runs from 0 to 24 and gives nine cleanings.
            // The five with an even i are marked ready.
            for (int i = 0; i < roomIDs.size(); i += 3)
                AppendPosted(cleaning, [&] {
                    cleaning->Date()->SetValue(AToday);
                    cleaning->Kind()->SetValue(ckAutomatic);
                    cleaning->CleaningZone()->SetValue(zoneIDs[roomIDs[i].Building]);
                    cleaning->Location()->SetValue(roomIDs[i].ID);
                    cleaning->CleaningType()->SetValue(current);
                    cleaning->SetDateTime()->SetValue(batch);
                    cleaning->Ready()->SetValue(i % 2 == 0);
                    // A cleaner is entered for finished work only; the others stay unassigned.
                    if (i % 2 == 0)
                        cleaning->Cleaner()->SetValue(maids[(i / 3) % 2]);
                });
        });
        // The guest house's requisites, its documents' seller.
        DemoTransaction(ADataBase, [&] { FillDemoRequisites(); });
        // The office sections: agents, cards, agreements, acts, forms, slips.
        DemoTransaction(ADataBase, [&] { FillDemoOfficeRecords(clientIDs, keeper, AToday); });
        // Promo codes: one typed by hand, a template with a batch made from
        // it, and a rule that gives a code on a guest's birthday.
        DemoTransaction(ADataBase, [&] {
            auto *codes = dynamic_cast<TPromoCodesTable *>(PromoCodesTable);
            auto *templates = dynamic_cast<TPromoCodeTemplatesTable *>(PromoCodeTemplatesTable);
            auto *rules = dynamic_cast<TPromoCodeRulesTable *>(PromoCodeRulesTable);
            if (!codes || !codes->Active() || !templates || !rules)
                return;
            // Typed by hand, so it has a name and dates of its own: valid from 30 days ago until
            // 180 days ahead, 500 off, for up to 100 uses.
            AppendPosted(codes, [&] {
                codes->NameField()->SetValue(QStringLiteral("WELCOME"));
                codes->ActualFrom()->SetValue(AToday - 30);
                codes->ActualTo()->SetValue(AToday + 180);
                codes->Promo()->DiscountFixed()->SetValue(TMoney::FromInt(500));
                codes->Promo()->MaxUseCount()->SetValue(100);
            });
            // The ID is needed twice below: the birthday rule gives out codes of this template,
            // and the batch is made from it.
            const TID summer = AppendPosted(templates, [&] {
                templates->NameField()->SetValue(QStringLiteral("Скидка 10% на 90 дней"));
                templates->MacroName()->SetValue(QStringLiteral("LETO{RND}{RND}{RND}{RNDEN}"));
                templates->Promo()->DiscountPercent()->SetValue(10);
                templates->Promo()->MaxUseCount()->SetValue(1);
                templates->LimitDays()->SetValue(90);
            });
            AppendPosted(rules, [&] {
                rules->Event()->SetValue(TriggerClientBirthday);
                rules->ProcessKind()->SetValue(0);
                rules->Templates()->SetValue(TIDs{summer});
                rules->CountMode()->SetValue(0);
            });
            TTableReadLock lock(templates);
            // The batch is made from whichever template is current, so it must be located first,
            // under the lock that was just taken. If it is not found, no codes are made.
            if (templates->Locate(summer))
                codes->AddManyByCurrentTemplate(5);
        });

        // Expenses: their types, a few of the last weeks (one paid in part,
        // one of a room) and a monthly rule for the internet.
        DemoTransaction(ADataBase, [&] {
            auto *types = dynamic_cast<TExpenseTypesTable *>(ExpenseTypesTable);
            auto *expenses = dynamic_cast<TExpensesTable *>(ExpensesTable);
            auto *itemExpenses = dynamic_cast<TItemExpensesTable *>(ItemExpensesTable);
            auto *rules = dynamic_cast<TExpenseRulesTable *>(ExpenseRulesTable);
            // The table of room expenses is not part of this test. It is checked on its own
            // further down, so its absence costs one record and not the whole section.
            if (!types || !expenses || !expenses->Active() || !rules)
                return;
            // Hides the outer list of the same name, which holds room types. Inside this section
            // an index into it means a type of expense: 0 utilities, 1 internet, 2 repairs, 3
            // detergents.
            QList<TID> typeIDs;
            for (const char16_t *name : {u"Коммунальные услуги", u"Интернет и связь", u"Ремонт", u"Моющие средства"})
                typeIDs << AppendPosted(types, [&] { types->NameField()->SetValue(QString::fromUtf16(name)); });
            struct TDemoExpense {
                int Type;
                int DaysAgo;
                double Count;
                int Price;
                // The sum paid for the whole expense, while Price is for one unit. The detergents
                // cost 6 times 240, that is 1440, with nothing paid yet; the repair of 7300 has
                // 3000 paid and 4300 open.
                int Paid;
            };
            static const TDemoExpense demoExpenses[] = {
                {0, 12, 1, 18500, 18500},
                {3, 9, 6, 240, 0},
                {2, 4, 1, 7300, 3000},
            };
            for (const TDemoExpense &e : demoExpenses)
                AppendPosted(expenses, [&] {
                    expenses->DateTime()->Date()->SetValue(AToday - e.DaysAgo);
                    expenses->ExpenseType()->SetValue(typeIDs[e.Type]);
                    expenses->Count()->SetValue(e.Count);
                    expenses->Price()->SetValue(TMoney::FromInt(e.Price));
                    expenses->SummSent()->SetValue(TMoney::FromInt(e.Paid));
                });
            if (itemExpenses && itemExpenses->Active() && !roomIDs.isEmpty())
                AppendPosted(itemExpenses, [&] {
                    itemExpenses->Item()->SetValue(roomIDs.first().ID);
                    itemExpenses->DateTime()->Date()->SetValue(AToday - 6);
                    itemExpenses->ExpenseType()->SetValue(typeIDs[2]);
                    itemExpenses->Count()->SetValue(1);
                    itemExpenses->Price()->SetValue(TMoney::FromInt(2600));
                });
            // A rule with a step of 30 that began 45 days ago. Its ID is kept for the price record
            // that follows.
            const TID rule = AppendPosted(rules, [&] {
                rules->Kind()->SetValue(erkRegularNew);
                rules->Step()->SetValue(30);
                rules->ExpenseType()->SetValue(typeIDs[1]);
                rules->StartDate()->SetValue(AToday - 45);
                rules->Price()->SetValueStr(QStringLiteral("900"));
            });
            // The price of the rule is dated like the tariffs, so the 900 given above as text is
            // repeated here as a record. The two have to be changed together.
            AppendPosted(prices, [&] {
                prices->TableAndFieldName()->SetValue(TPricesTable::GetTableAndFieldName(rules, rules->Price()));
                prices->ValueActualFrom()->SetValue(AToday - 60);
                prices->RefID()->SetValue(rule);
                prices->PeriodValues()->SetValue(DemoPackedPrice(900));
            });
        });

        // Bookings over the coming weeks, each priced by the order calculator,
        // and the payments taken for them.
        for (const TDemoRoom &room : roomIDs) {
            // The upper bound of a draw is excluded, so the first stay starts between five days
            // ago and today. Some rooms are therefore taken at once, and none has its first
            // booking in the future.
            TDateTime from = AToday - random.bounded(0, 6);
            for (int stay = 0; stay < 2 && from < AToday + 35; ++stay) {
                const int nights = random.bounded(2, 8);
                const TDateTime to = from + nights;
                const TID client = clientIDs[int(random.bounded(qsizetype(clientIDs.size())))];
                // A stay that ends today still counts as living. One that began five days ago is
                // departed after four nights, as it ended yesterday, but living after five.
                const int state = to < AToday ? osDeparted : (from <= AToday ? osLiving : osReserved);
                TID order;
                TMoney price;
                DemoTransaction(ADataBase, [&] {
                    // Numbered as the order dialog numbers a new order.
                    const QString key = orders->GenerateNextOrderKey();
                    order = AppendPosted(orders, [&] {
                        orders->Key()->SetValue(key);
                        orders->State()->SetValue(state);
                        orders->DateFrom()->SetValue(from);
                        orders->DateTo()->SetValue(to);
                        orders->Locations()->SetValue(TIDs{room.ID});
                        orders->Clients()->SetValue(TIDs{client});
                        orders->Places()->SetValue(1);
                        orders->PriceNumber()->SetValue(0);
                        orders->TimeMode()->SetValue(0);
                    });
                    // The calculation works on the current order, so the new one is located first
                    // and the lock is kept until the price has been read. Read before the
                    // calculation, the price would not yet be that of this stay.
                    TTableUpdateLock lock(orders, true);
                    orders->Locate(order);
                    orders->CurrentUpdateCalc(false);
                    price = orders->Price()->Value();
                });
                ++count;
                // Departed and living guests have paid, some future ones a part.
                const int paidShare =
                    state == osReserved ? (random.bounded(3) == 0 ? 30 : 0) : (state == osLiving ? 50 : 100);
                // An order without a price gets no payment, so no empty entry reaches the cash
                // box. A future booking has one chance in three of an advance of 30 percent.
                if (paidShare > 0 && price > TMoney()) {
                    // At noon of the day, but never after now: a cash count
                    // made this morning counts today's payments once.
                    TDateTime paidAt = qMin(from, AToday) + 0.5;
                    // Applies only when AToday is the real current date. In a fill made at 9:15, a
                    // payment for a stay that begins today moves from noon to 9:14, while one for
                    // yesterday keeps its noon. The subtracted 1/1440 of a day is one minute.
                    if (const TDateTime now = LocalDateTimeNow(); DateOf(now) == AToday)
                        paidAt = qMin(paidAt, now - 1.0 / 1440);
                    TMoneyTransaction payment = TMoneyTransaction::Create(paidAt);
                    // The share is a percentage and the result is rounded to cents: 30 percent of
                    // 10500 gives 3150.
                    payment.Money =
                        TMoney::FromDouble(price.ToDouble() * paidShare / 100.0).RoundToCents();
                    payment.CashMode = random.bounded(2) == 0 ? cmCash : cmCard;
                    // The order keeps what was paid for it, as a payment taken in
                    // the order dialog leaves it.
                    DemoTransaction(ADataBase, [&] {
                        // The entry in the cash box and the sum received on the order are written
                        // in one transaction and with the same amount, so that the two agree.
                        cashbox->AddOrderPayment(payment, order, {}, {});
                        orders->IncreazePriceReceivedForOrderAndBindedOrders(order, payment.Money);
                    });
                }
                // The next stay starts on the day the last one ends or up to four days later, so
                // the two stays of a room do not overlap.
                from = to + random.bounded(0, 5);
            }
        }

        // A foreign guest who shares a stay that ends in a few days, and whose
        // visa runs out before it does: the document watch warns of him.
        DemoTransaction(ADataBase, [&] {
            TTableUpdateLock lock(orders, true);
            TID stay;
            TDateTime stayTo = 0;
            // Takes the first living order that ends in two days or later. That margin keeps the
            // visa date set below from falling before today.
            for (orders->First(); !orders->Eof(); orders->Next())
                if (orders->State()->Value() == osLiving && orders->DateTo()->Value() >= AToday + 2) {
                    stay = orders->Cur();
                    stayTo = orders->DateTo()->Value();
                    break;
                }
            // With no such stay, or without the field for foreign guests in use, the warning
            // cannot be shown and the section adds nothing.
            if (stay.isEmpty() || !clients->IsForeign() || !clients->IsForeign()->Active())
                return;
            const TID guest = AppendPosted(clients, [&] {
                clients->NameField()->SetValue(QStringLiteral("Шмидт Томас"));
                clients->IsForeign()->SetValue(true);
                clients->NameEng()->SetAsVariant(TVariant(QStringLiteral("Thomas Schmidt")));
                // The passport outlasts the stay by far, so the visa is the one document that runs
                // out. For a stay that ends in two days the visa ends today.
                clients->PassportTo()->SetValue(AToday + 900);
                clients->VisitDocTo()->SetValue(stayTo - 2);
            });
            // The stay is located by its ID before its guests are read, since the fields give the
            // values of the current order. The new guest is added to the list already there and
            // does not replace it.
            orders->Locate(stay);
            TIDs guests = orders->Clients()->Value();
            guests << guest;
            orders->Edit();
            orders->Clients()->SetValue(guests);
            // A place for each guest, priced again.
            orders->Places()->SetValue(std::max(orders->Places()->Value(), int(guests.size())));
            orders->Post();
            // The order has to be posted first and is then located again, so that the calculation
            // runs on this stay with both guests. The payment taken for it earlier is left as it
            // was.
            orders->Locate(stay);
            orders->CurrentUpdateCalc(false);
        });
    });
    // Comes after the transaction, so the flag is not set for a fill that failed. If the process
    // ends between the two, the next call finds the rooms and sets it.
    ini.WriteBool(QStringLiteral("Settings"), kDemoFilled, true);
    LogInfo(QStringLiteral("Demo.Fill.End %1").arg(count));
}

// Entry point of the demo: makes sure of the account, logs in, fills the database if need be and
// sets its cash register. An exception is logged and passed to the caller, and a new account is
// then not saved to the list.
void OpenDemoDataBase(TMainForm &AWindow)
{
    LogInfo(QStringLiteral("Demo"));
    TGlobal *global = Global();
    bool created = false;
    TDataBaseAccount *account =
        NeedDemoAccount(global->DataBaseAccounts(), global->DataBasesPath(), created);
    // The demo is opened from the login state only. In any other mode the account has been found
    // or added in memory, but the window keeps what it has open.
    if (AWindow.AppMode() != amLogin)
        return;
    const TTlmTableInitialValues defaults;
    try {
        AWindow.TrySetWorkingMode(account, defaults.Login, defaults.Password);
        // Without an open database after the attempt there is nothing to fill, and the account
        // stays out of the saved list. The register kind is written to the ini file all the same.
        if (AWindow.DataBase()) {
            FillDemoDataBase(AWindow.DataBase(), account, LocalDateToday());
            // Complete now: the list keeps the account.
            if (DemoUnlistedKeys().removeAll(account->Key()) > 0)
                global->DataBaseAccounts().SaveUserKeys();
        }
        UseVirtualCashRegister(account->IniFile());
    } catch (...) {
        LogWarning(QStringLiteral("Demo.Failed"));
        throw;
    }
    LogInfo(QStringLiteral("Demo.Ready"));
}
