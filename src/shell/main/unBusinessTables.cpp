/*
 * Fills the program's table registry by calling one registration routine after another, from the
 * engine's services through settings, money and persons up to bookings. The order of the calls is
 * the whole logic: a unit whose tables refer to another unit's tables comes after it. No result is
 * passed between the calls and nothing is checked here, so each routine depends just on what ran
 * before it. The last statement is no registration but links the clients' birthday event to the
 * rule tables of three other units.
 */
#include "shell/main/unBusinessTables.h"

#include "engine/services/unEngineServices.h"
#include "engine/services/unFileServerFilesTable.h"
#include "model/money/unActsTable.h"
#include "model/money/unAdvertisingCampaignsTable.h"
#include "model/money/unBSOTable.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCalcsDetailsTables.h"
#include "messaging/unEmail.h"
#include "messaging/unMessagingTables.h"
#include "messaging/unSMS.h"
#include "channels/unWebHooks.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/money/unMultiCurrencyTables.h"
#include "model/money/unPromoCodesTables.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unCleaningTables.h"
#include "model/persons/unClientsBirthday.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/persons/unPromoutersTable.h"
#include "model/persons/unTasksTables.h"
#include "model/persons/unTravelLineTables.h"
#include "model/persons/unWebBookingTables.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unInventoryTables.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTunedTables.h"
#include "orders/tables/unBookingTables.h"
#include "orders/operations/unExportXMLForFMS.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/pricing/unPricesTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unServicesTables.h"

// A new unit's call belongs below the units its tables refer to and above those that refer to it.
// The booking classes have to stay late in the list, since they take the place of classes
// registered by then.
void RegisterBusinessTables()
{
    RegisterEngineServices();
    RegisterFileServerFilesTable();
    // Settings, rooms, tariffs and orders: what everything else refers to.
    RegisterTunedTables();
    RegisterGeneralSettingsTables();
    RegisterRoomsTables();
    RegisterInventoryTables();
    RegisterPricesTable();
    RegisterOrdersTable();
    // The cash box and its neighbours.
    RegisterCashboxTables();
    RegisterBudgetTable();
    RegisterMultiCurrencyTables();
    RegisterCashRegisterTables();
    RegisterBSOTables();
    RegisterLoyaltyCardsTables();
    RegisterInvoicesTable();
    RegisterActsTable();
    RegisterExpensesTables();
    RegisterSalaryTables();
    RegisterCalcsDetailsTables();
    RegisterAdvertisingCampaignsTables();
    RegisterPromoCodesTables();
    // Users and persons.
    RegisterUsersTables();
    RegisterEmployeesTables();
    RegisterClientsTable();
    RegisterPartnersTable();
    RegisterBuildingsTables();
    RegisterPromoutersTable();
    RegisterTasksTables();
    RegisterMessagingTables();
    RegisterCleaningTables();
    RegisterTravelLineTables();
    RegisterWebBookingTables();
    RegisterWebHooks();
    // The order lines, services and resources, then the booking classes
    // that replace the model's.
    RegisterServicesTables();
    RegisterOrderLinesTables();
    RegisterResourcesTables();
    RegisterBookingTables();
    RegisterXMLForFMSModule();
    // The clients' birthdays: the rules of every kind that may react.
    RegisterClientBirthdayEvent();
    // The list takes the addresses of the three table variables, not their present values. The
    // assignment replaces what the list held, so a new kind of rule that reacts to birthdays has
    // to be added inside these braces.
    ClientBirthdayRuleTables() = {&EmailRulesTable, &SMSRulesTable, &PromoCodeRulesTable};
}
