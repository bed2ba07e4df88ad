// The registration of the tasks, cleaning, channel-manager and web-booking
// units: their tables with char names (shared ones included) and options,
// their modules and their trigger events.
#include "SettingsFixture.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/services/unTriggerEvents.h"
#include "model/persons/unCleaningTables.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/settings/unRoomsTables.h"
#include "model/persons/unTasksTables.h"
#include "model/persons/unTravelLineTables.h"
#include "model/persons/unWebBookingTables.h"

#include <gtest/gtest.h>

namespace
{

// Fills the registries with the general settings, the rooms and the four units under test. The
// test calls it twice in a row, so each function called here has to tolerate a repeated call.
void RegisterAll()
{
    RegisterGeneralSettingsTables();
    RegisterRoomsTables();
    RegisterTasksTables();
    RegisterCleaningTables();
    RegisterTravelLineTables();
    RegisterWebBookingTables();
}

} // namespace

// Goes through three registries in turn: table descriptors, module descriptors and trigger events.
// The expected values are written out as literals, so changing a caption, an option or a module
// code in one of the units means changing its row here too. The table name, module code or event
// ID is streamed into most checks to tell which row failed.
TEST(StaffModulesRegistration, TablesModulesAndEvents)
{
    RegisterAll();
    RegisterAll(); // a second call registers nothing more

    const struct {
        // The address of the global table pointer, not the pointer itself: it is the key of the
        // descriptor, and it can be looked up before the table exists.
        TTlmTable **Var;
        // CharName does not have to be unique: W4 belongs to both Cleaners and CleaningAutomation,
        // U6 to TaskTemplates and ConfirmCodes, I7 to TravelLineRoomTypes and WebBooking. The
        // class name need not follow the table name either, as OnlineClients is made by
        // TOnlineAccountsTable.
        const char *Name, *CharName, *ClassName;
        TTlmTableOptions Options;
        // Compared with Need() as a whole list, so the order of the codes counts:
        // TravelLineServices must give 2048 first and 1073741824 second.
        TIntegerDynArray Modules;
    } tables[] = {
        {&TaskTemplatesTable, "TaskTemplates", "U6", "TTaskTemplatesTable",
         etoAllowImport | etoSmallDictionary, {630}},
        {&TaskRulesTable, "TaskRules", "U7", "TTaskRulesTable", etoAllowImport, {630}},
        {&TasksTable, "Tasks", "U", "TTasksTable",
         etoAllowTune | etoUseMarksTable | etoArchiving | etoAttachedFiles |
             etoUseAccessCanRestrictBy,
         {630}},
        {&CleanersTable, "Cleaners", "W4", "TCleanersTable", etoAllowImport | etoSmallDictionary,
         {8}},
        {&CleaningTypesTable, "CleaningTypes", "W2", "TCleaningTypesTable",
         etoAllowImport | etoSmallDictionary | etoEditByUniForm, {8}},
        {&CleaningZonesTable, "CleaningZones", "W3", "TCleaningZonesTable",
         etoAllowImport | etoSmallDictionary | etoEditByUniForm, {8}},
        {&CleaningRulesTable, "CleaningAutomation", "W4", "TCleaningRulesTable", etoAllowImport,
         {8}},
        {&CleaningTable, "Cleaning", "W", "TCleaningTable",
         etoAllowTune | etoArchiving | etoAllowImport, {8}},
        {&TravelLineRoomTypesTable, "TravelLineRoomTypes", "I7", "TTravelLineRoomTypesTable",
         etoEditByUniForm, {2048}},
        {&TravelLineServicesTable, "TravelLineServices", "I8", "TTravelLineServicesTable",
         etoEditByUniForm, {2048, 1073741824}},
        {&WebBookingTable, "WebBooking", "I7", "TWebBookingTable", etoSingleRecordTable, {1}},
        {&InternetItemsTable, "InternetItems", "I5", "TInternetItemsTable",
         etoAllowTune | etoUseMarksTable, {1}},
        {&InternetServicesTable, "InternetServices", "I6", "TInternetServicesTable", {},
         {1, 1073741824}},
        {&OnlineClientsTable, "OnlineClients", "U5", "TOnlineAccountsTable", {}, {1}},
        {&ConfirmCodesTable, "ConfirmCodes", "U6", "TConfirmCodesTable", {}, {1}},
    };
    ModelDataBase db;
    // Added by hand ahead of the loop, so that the database already has a persons table when the
    // tables under test are created.
    db.Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    for (const auto &t : tables) {
        const TTlmTableDescriptor *d = TableDescriptors().Find(t.Var);
        // An ASSERT, because the lines below dereference the descriptor; a missing one must end
        // the test instead of crashing it.
        ASSERT_NE(d, nullptr) << t.Name;
        EXPECT_EQ(d->TableName(), QLatin1String(t.Name));
        EXPECT_EQ(d->CharName(), QLatin1String(t.CharName)) << t.Name;
        EXPECT_EQ(d->Options(), t.Options) << t.Name;
        // Creates the table on demand and sets the global pointer behind Var. The class name and
        // the module dependency belong to the table object, so they can be checked only after this
        // call.
        db.CheckTableCreated(t.Var);
        ASSERT_NE(*t.Var, nullptr) << t.Name;
        EXPECT_EQ((*t.Var)->ClassName(), QLatin1String(t.ClassName));
        ASSERT_NE((*t.Var)->ModuleDepending(), nullptr) << t.Name;
        EXPECT_EQ((*t.Var)->ModuleDepending()->Need(), t.Modules) << t.Name;
    }
    for (int i = 0; i < db.TableCount(); ++i)
        db.Tables(i)->IncRefCount();

    const struct {
        // Owner is the code of the module this one sits under, 0 for none. Module 6 is the one row
        // with an owner, and it also lists that same module 1 among its needs.
        int Code, Owner, SortWeight, Image;
        const char *Caption, *Link;
        // Compared as an address with TableVar, so the check does not depend on the table itself.
        // Module 6 has no table and expects nullptr.
        TTlmTable **Table;
        TIntegerDynArray Needs;
    } modules[] = {
        {630, 0, 50, 197, "Задания", "tasks", &TasksTable, {}},
        {8, 0, 500, 72, "Уборка", "", &CleaningTable, {}},
        {2048, 0, 950, 73, "Канал-менеджер", "channelmanager", &TravelLineRoomTypesTable, {}},
        {1, 0, 900, 73, "Бронирование на сайте", "webbooking", &InternetItemsTable, {}},
        {6, 1, 901, 23, "Прием платежей на сайте", "webbookingpay", nullptr, {1}},
    };
    for (const auto &m : modules) {
        const TModuleDescriptor *d = ModuleDescriptors().Find(m.Code);
        ASSERT_NE(d, nullptr) << m.Code;
        EXPECT_EQ(d->OwnerCode, m.Owner) << m.Code;
        EXPECT_EQ(d->SortWeight, m.SortWeight) << m.Code;
        EXPECT_EQ(d->ImageIndex, m.Image) << m.Code;
        // The captions are Cyrillic in UTF-8, so they are decoded with fromUtf8; QLatin1String,
        // enough for the ASCII table names above, would turn them into wrong characters.
        EXPECT_EQ(d->Caption, QString::fromUtf8(m.Caption)) << m.Code;
        EXPECT_EQ(d->Link, QString::fromUtf8(m.Link)) << m.Code;
        EXPECT_EQ(d->TableVar, m.Table) << m.Code;
        EXPECT_EQ(d->NeededModules(), m.Needs) << m.Code;
    }
    // Compares just the beginning, so the rest of the description can be reworded without touching
    // the test.
    EXPECT_TRUE(ModuleDescriptors().Find(2048)->Description.startsWith(
        QStringLiteral("Интеграция с TravelLine: Channel Manager.")));

    const struct {
        int ID;
        // The table whose records the event is about. Event 508 is a request from a site visitor
        // and has no table.
        TTlmTable **Table;
        const char *Caption;
        // meoRecordCreation is expected for 570, 590, 502, 450 and 451. Event 710 has no option,
        // although its caption speaks of creation too.
        TTriggerEventOptions Options;
        TIntegerDynArray Modules;
    } events[] = {
        {570, &TasksTable, "Создано задание сотруднику", meoRecordCreation, {630}},
        {575, &TasksTable, "Задание завершено", {}, {630}},
        {576, &TasksTable, "Задание возвращено в работу", {}, {630}},
        {578, &TasksTable, "Удаление задания", {}, {630}},
        {590, &CleaningTable, "Создано назначение на уборку", meoRecordCreation, {8}},
        {592, &CleaningTable, "Уборка завершена", {}, {8}},
        {508, nullptr, "Посетитель сайта запросил обратный звонок", {}, {1}},
        {710, &OnlineClientsTable, "Создан личный кабинет клиента", {}, {1, 16777216}},
        {502, &OnlineClientsTable, "Зарегистрирован новый клиент на сайте", meoRecordCreation,
         {1, 16777216}},
        {450, &ConfirmCodesTable, "Сгенерирован код подтверждения для номера телефона",
         meoRecordCreation, {1}},
        {451, &ConfirmCodesTable, "Сгенерирован код подтверждения для адреса e-mail",
         meoRecordCreation, {1}},
        {501, &OnlineClientsTable, "Клиент запросил восстановление пароля личного кабинета", {},
         {1, 16777216}},
        {711, &OnlineClientsTable, "Удален личный кабинет клиента", {}, {1, 16777216}},
    };
    for (const auto &e : events) {
        // Events are found by ID, so the order of the rows above is of no importance.
        const TTriggerEvent *event = TriggerEvents().ItemByID(e.ID);
        ASSERT_NE(event, nullptr) << e.ID;
        EXPECT_EQ(event->BaseTableVar(), e.Table) << e.ID;
        EXPECT_EQ(event->Caption(), QString::fromUtf8(e.Caption)) << e.ID;
        EXPECT_EQ(event->Options(), e.Options) << e.ID;
        ASSERT_NE(event->ModuleDepending(), nullptr) << e.ID;
        EXPECT_EQ(event->ModuleDepending()->Need(), e.Modules) << e.ID;
    }
    // Without module 630 the tasks' events are off; the accounts' need the
    // clients module too.
    const TIntegerDynArray enabled{8, 1};
    EXPECT_FALSE(TriggerEvents().ItemByID(570)->ActiveForEnabledModules(enabled));
    // Event 590 needs module 8 alone, and 8 is in the list.
    EXPECT_TRUE(TriggerEvents().ItemByID(590)->ActiveForEnabledModules(enabled));
    // Event 710 needs both 1 and 16777216. Having 1 is not enough: an event is active when all its
    // modules are enabled, not when one of them is.
    EXPECT_FALSE(TriggerEvents().ItemByID(710)->ActiveForEnabledModules(enabled));
    // Event 450 needs just module 1, so it stays active where 710 does not.
    EXPECT_TRUE(TriggerEvents().ItemByID(450)->ActiveForEnabledModules(enabled));
}
