#pragma once
// The orders: the bases of order-like tables and "Orders", the booking record.
// An order occupies its locations (items of the Rooms table) from its start to
// its end date-time; orders split or moved between items chain through their
// previous and next parts (binded orders), which share one key and each carry
// the price of the whole stay.
//
// The fields come in three groups made by creation hooks of the base: the
// face fields (period, locations, clients, places, price list and time unit),
// the price fields (price, payments, the sums of the order's lines and the
// payment state) and the under fields (deposit note, agent, prolongation,
// chain links, channel identifier, building of the items). Most money fields
// are calculated from the line tables (unOrderLinesTables) and the cash box.
//
// Units: the bases and the registration here (unOrdersTable.cpp), the fields
// of the Orders table (unOrdersTableFields.cpp), its hooks and operations
// (unOrdersTableOperations.cpp) and its answers to the order interfaces
// (unOrdersTableInterfaces.cpp).
#include "base/values/cuPeriods.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTable.h"
#include "model/persons/unOrderInterfaces.h"
#include "model/settings/unItemsTree.h"
#include "model/persons/unOrderRowsIndex.h"
#include "orders/tables/unChangedLocations.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TTlmBooleanField;
class TTlmCommaSeparatedStringField;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmFloatField;
class TTlmIntegerField;
class TTlmLookupArrField;
class TTlmLookupField;
class TTlmStringField;
class TTlmEnumField;
class TTlmRefField;
class TTlmRefsField;
class TTlmTimeField;
class TOrdersTable;
class TTemplateGroup;
class TCashboxTable;
class TOrderLivingTable;
struct TOrderPricingRows;

// Values of State.
enum TOrderState : int {
    osReserved = 0,
    osLiving = 1,
    osRepair = 2,
    osCancelled = 3,
    osDeparted = 4,
    osUnprocessed = 5,
    osTemporary = 6,
};

// Values of PayState.
enum TOrderPayState : int {
    opsNone = 0,
    opsPartPrePay = 1,
    opsFullPrePay = 2,
    opsPartPay = 3,
    opsPaid = 4,
    opsOverPaid = 5,
};

// Trigger events of the orders.
enum : int {
    TriggerOrderCreated = 400,
    TriggerOrderPeriodChanged = 401,
    TriggerOrderPrePriceChanged = 402,
    TriggerOrderPriceReceivedChanged = 403,
    TriggerOrderPrePaid = 404,
    TriggerOrderPaid = 405,
    TriggerOrderStarted = 406,
    TriggerOrderFinished = 407,
    TriggerOrderCancelled = 408,
    TriggerOrderDeleting = 409,
    TriggerOrderCashPayment = 410,
    TriggerOrderCardPayment = 411,
    TriggerOrderBankPayment = 412,
    TriggerOrderStateChanged = 413,
    TriggerOrderMarksChanged = 414,
};

// Modules of the orders.
constexpr int ModuleHourlyOrders = 32768;
constexpr int ModuleMonthlyOrders = 32770;
constexpr int ModuleDeposits = 28;
constexpr int ModuleOrdersProlong = 32775;

// Which client of an order sits on which place of which location. The text
// form joins the entries with "+"; an entry is the item, followed by "#" and
// the place when the place is not 0.
struct TClientToItemAssoc {
    TID Item;
    int Place = 0;
};

struct TClientToItemsAssocs {
    QList<TClientToItemAssoc> Assocs;

    int Add(const TID &AItem, int APlace);
    void Delete(int AIndex);
    int IndexOf(const TID &AItem, int APlace) const;
    int IndexOfItem(const TID &AItem) const;
    QString ToText() const;
    // A number that does not parse gives place 0; an empty text no entries.
    static TClientToItemsAssocs FromText(const QString &AText);
};

// The payments of an order against a period filter: those before its start
// and those within it.
struct TOrderFilterPayments {
    TNullableMoney Within;
    TMoney Before;
};

// The caption of a kind of accommodation line.
QString LivingKindCaption(int AKind);

// The base of every order-like table.
class TCustomOrders1Table : public TTlmTable
{
public:
    TCustomOrders1Table();
    QString ClassName() const override { return QStringLiteral("TCustomOrders1Table"); }

    // The current order's start and end date-times.
    virtual TDateTimePeriod CurrentPeriod() = 0;

    TTlmStringField *FullName() const { return FFullName; }
    // When set, deleting an order fires no trigger.
    bool SkipDeleteProcessing = false;
    // After a search of the clients: every order of a found client, once,
    // with that client's name as the found text.
    void FacadeSubSearch(TTlmTable *ATable,
                         const std::vector<std::unique_ptr<TFacadeSearchResultItem>> &ATableItems,
                         std::vector<std::unique_ptr<TFacadeSearchResultItem>> &AAllItems) override;
    // Above zero while a deletion with sub-records runs.
    int DeletingWithSubRecords() const { return FDeletingWithSubRecords; }

protected:
    // The display name, the three field groups, the notes, the sale date and
    // time, the seller (employee, partner), the editors; sorted by the sale
    // date and time.
    void CreateFields() override;
    void BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                       QString &ATimeCaption, TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                     TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerPartnerField(QString &AName, QString &ACaption,
                                    TTlmFieldOptions &AOptions) override;
    void BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                 TTlmFieldOptions &AOptions) override;
    // The order fields in three groups, in this order; empty here.
    virtual void CreateOrderFaceFields() {}
    virtual void CreateOrderPriceFields() {}
    virtual void CreateOrderUnderFields() {}

    // Fires "Удаление заказа" unless skipped, loading, duplicating or
    // importing.
    void BeforeDelete() override;
    // An edited order whose seller is a fictive creator gets the current
    // user as its seller.
    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    // A new order's seller is the current user.
    void SetNewRecordValues() override;
    void DeleteCurrentWithSubRecords(TTlmTableForEachOptions AOptions) override;
    // The order's attached files go with its trigger events.
    void CurrentFillTriggerParams(TTriggerEventParams &AParams) override;
    bool LoadingDuplicatingOrImporting() const { return Loading() || Duplicating() || Importing(); }

private:
    TTlmStringField *FFullName = nullptr;
    int FDeletingWithSubRecords = 0;
};

// The orders proper: key, state, money and payments, loyalty card.
class TCustomOrders2Table : public TCustomOrders1Table
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomOrders2Table"); }

    TTlmStringField *Key() const { return FKey; }
    TTlmEnumField *State() const { return FState; }
    TTlmEnumField *PrevState() const { return FPrevState; }
    TTlmDateField *CancelledOn() const { return FCancelledOn; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmCurrencyField *PriceReceived() const { return FPriceReceived; }
    TTlmCurrencyField *PrevPriceReceived() const { return FPrevPriceReceived; }
    TTlmCurrencyField *PriceNeed() const { return FPriceNeed; }
    TTlmCurrencyField *LastPaySumm() const { return FLastPaySumm; }
    TTlmEnumField *LastPayCashMode() const { return FLastPayCashMode; }
    TTlmRefField *LastPayInvoice() const { return FLastPayInvoice; }
    TTlmRefField *LastPayBalanceClient() const { return FLastPayBalanceClient; }
    TTlmDateField *LastPayDate() const { return FLastPayDate; }
    TTlmTimeField *LastPayTime() const { return FLastPayTime; }
    TTlmCurrencyField *CashboxPayments() const { return FCashboxPayments; }
    TTlmCurrencyField *CashboxPaymentsCash() const { return FCashboxPaymentsCash; }
    TTlmCurrencyField *CashboxPaymentsCard() const { return FCashboxPaymentsCard; }
    TTlmCurrencyField *CashboxPaymentsInvoice() const { return FCashboxPaymentsInvoice; }
    TTlmCurrencyField *CashboxPaymentsBalance() const { return FCashboxPaymentsBalance; }
    TTlmCurrencyField *CashboxPaymentsLoyaltyCardScores() const
    {
        return FCashboxPaymentsLoyaltyCardScores;
    }
    TTlmRefField *Agreement() const { return FAgreement; }
    TTlmRefsField *Invoices() const { return FInvoices; }
    TTlmStringField *CancelLink() const { return FCancelLink; }
    TTlmStringField *PrePayLink() const { return FPrePayLink; }
    TTlmStringField *PayLink() const { return FPayLink; }
    TTlmRefsField *ServiceJobs() const { return FServiceJobs; }
    TTlmCurrencyField *ServicesPrice() const { return FServicesPrice; }
    TTlmStringField *JobNames() const { return FJobNames; }
    TTlmIntegerField *JobCount() const { return FJobCount; }
    TTlmRefField *LoyaltyCard() const { return FLoyaltyCard; }

    // The number of digits of a new key.
    virtual int GetOrderKeyLength() = 0;
    // A random key of GetOrderKeyLength digits (leading zeros) that no order
    // of this copy of the table holds. Raises when every key is taken.
    QString GenerateNextOrderKey();
    // The orders bound to the current one, without it; none here.
    virtual TIDs GetBindedOrdersForCurrent() { return {}; }
    // The current order followed by its bound orders.
    TIDs GetCurrentAndBindedOrders();
    // Marks JobNames and JobCount stale: of every order for an empty
    // identifier, else of that order only.
    void ResetJobsCalculated(const TID &AOrder);
    // The sum of the cash box's Money over the payments of the orders made in
    // the mode; empty when there is none.
    TNullableMoney CalcCashboxPayments(const TIDs &AOrders, int ACashMode);

    // The process-wide deposit mode (mirrors the setting "OrdersDepositMode").
    static bool DepositMode();
    // Also refreshes the deposit mode.
    void UpdateUserDataFieldsMeta() override;
    // "PAYMENTS": the order's own payments in the cash box; "SRJOBS": the
    // service lines of the order and its bound orders.
    void CurrentFillMacros(TMacros *AMacros) override;

protected:
    // Calls AProc with the cash box on each payment of the orders, in the
    // cash box's order (nothing without an active cash box).
    void ForEachPaymentOf(const TIDs &AOrders, const std::function<void(TCashboxTable *)> &AProc);
    // Every order with payments, each with its rows in the cash box; nullptr
    // without an active cash box.
    TCashboxTable *PaymentsByOrder(const QHash<TID, QList<qint32>> *&ARows);

    // In a database, also the template groups of the migration-service
    // notices about staff.
    void Create() override;
    void CreateFields() override;
    void CreateOrderFaceFields() override;
    void CreateOrderPriceFields() override;
    void CreateOrderUnderFields() override;
    void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    // The kept keys are made anew after a load.
    void AfterLoad() override;
    void SavePrevMarks() override;
    void DuplicateFieldValue(TTlmField *AField, TVariant &AValue) override;
    // Fires "Изменился статус заказа" with "PREVSTATE" and tells every line
    // table.
    virtual void CurrentOrderStateChanged();

private:
    void CalcLastPay();
    void CalcInvoices();
    void CalcWebLink(TTlmStringField *AField, const QString &APath, bool AWithKey);
    void CalcServiceJobs();

    TTlmStringField *FKey = nullptr;
    TTlmEnumField *FState = nullptr;
    TTlmEnumField *FPrevState = nullptr;
    TTlmDateField *FCancelledOn = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmCurrencyField *FPriceReceived = nullptr;
    TTlmCurrencyField *FPrevPriceReceived = nullptr;
    TTlmCurrencyField *FPriceNeed = nullptr;
    TTlmCurrencyField *FLastPaySumm = nullptr;
    TTlmEnumField *FLastPayCashMode = nullptr;
    TTlmRefField *FLastPayInvoice = nullptr;
    TTlmRefField *FLastPayBalanceClient = nullptr;
    TTlmDateField *FLastPayDate = nullptr;
    TTlmTimeField *FLastPayTime = nullptr;
    TTlmCurrencyField *FCashboxPayments = nullptr;
    TTlmCurrencyField *FCashboxPaymentsCash = nullptr;
    TTlmCurrencyField *FCashboxPaymentsCard = nullptr;
    TTlmCurrencyField *FCashboxPaymentsInvoice = nullptr;
    TTlmCurrencyField *FCashboxPaymentsBalance = nullptr;
    TTlmCurrencyField *FCashboxPaymentsLoyaltyCardScores = nullptr;
    TTlmRefField *FAgreement = nullptr;
    TTlmRefsField *FInvoices = nullptr;
    TTlmStringField *FCancelLink = nullptr;
    TTlmStringField *FPrePayLink = nullptr;
    TTlmStringField *FPayLink = nullptr;
    TTlmRefsField *FServiceJobs = nullptr;
    TTlmCurrencyField *FServicesPrice = nullptr;
    TTlmStringField *FJobNames = nullptr;
    TTlmIntegerField *FJobCount = nullptr;
    TTlmRefField *FLoyaltyCard = nullptr;
    // Every key in use (and keys once in use since the last load): posts add
    // theirs, a load makes the set anew on the next need.
    QSet<QString> FKeyIndex;
    bool FKeyIndexBuilt = false;
    // The cash-box payments by order.
    TOrderRowsIndex FPayments;
};

// What an order's lines give its JobNames and JobCount: the names of the
// rows of the order calculation of the order and its bound orders. The unit
// of the order calculation installs it; without it both stay empty.
struct TOrderJobsSummary {
    QStringList Names;
};
using TOrderJobsSummaryProc = std::function<TOrderJobsSummary(TOrdersTable *AOrders)>;
void SetOrderJobsSummaryProc(TOrderJobsSummaryProc AProc);

// The stock of the current order's goods after its post or before its
// deletion (AForceDelete): the warehouse unit installs it; without the
// warehouse nothing is sold.
using TOrderServicesSoldInDepotProc = std::function<void(TOrdersTable *AOrders, bool AForceDelete)>;
void SetOrderServicesSoldInDepotProc(TOrderServicesSoldInDepotProc AProc);

// The picture of an order's QR code: a temporary image file of the text at
// the module size, deleted when the program ends. The widgets layer installs
// it (RegisterOrderForms); without it the macro "ORDERQRCODE" gives no
// picture and its text goes.
using TOrderQRCodeImageProc = std::function<QString(const QString &AText, int AModuleSize)>;
void SetOrderQRCodeImageProc(TOrderQRCodeImageProc AProc);
// "Tellomar:" + the account + ":" + the order's identifier.
QString OrderQRCodeText(const QString &AAccount, const TID &AOrder);

// The host of the maker's web service that the guest links of orders lead
// to ("tellomar.ru"); a deployment setting, empty here: without it the links
// stay empty.
QString OrderWebLinksHost();
void SetOrderWebLinksHost(const QString &AHost);

// Adds the templates to the group of that name (made with the caption when
// missing), each needing the module when one is given.
void AddOrderTemplates(TTemplateGroup *AGroup, const QStringList &AFileNames, int AModule = 0);

class TOrdersTable : public TCustomOrders2Table,
                     public IItemsTreeOrdersTable,
                     public IOrdersTable,
                     public IOrdersWithClientsTable,
                     public IOrdersWithPricesTable,
                     public IOrdersWithInvoicesTable,
                     public IBindedOrdersTable,
                     public TTlmRecordAccessHooks
{
public:
    TOrdersTable();
    QString ClassName() const override { return QStringLiteral("TOrdersTable"); }

    int GetOrderKeyLength() override { return 6; }

    // ---- face fields
    TTlmDateField *DateFrom() const { return FDateFrom; }
    TTlmTimeField *TimeFrom() const { return FTimeFrom; }
    TTlmDateField *DateTo() const { return FDateTo; }
    TTlmTimeField *TimeTo() const { return FTimeTo; }
    TTlmDateField *BindDateFrom() const { return FBindDateFrom; }
    TTlmDateField *BindDateTo() const { return FBindDateTo; }
    TTlmIntegerField *PartDays() const { return FPartDays; }
    // The day count of the order with its bound parts (at least 1).
    TTlmIntegerField *Days() const { return FDays; }
    TTlmIntegerField *FilterDays() const { return FFilterDays; }
    TTlmCurrencyField *FilterPayments() const { return FFilterPayments; }
    TTlmCurrencyField *FilterLivingPayments() const { return FFilterLivingPayments; }
    TTlmFloatField *PartHours() const { return FPartHours; }
    // The items the order occupies (stored as "RoomID").
    TTlmRefsField *Locations() const { return FLocations; }
    TTlmStringField *LocationNames() const { return FLocationNames; }
    TTlmRefsField *Clients() const { return FClients; }
    TTlmStringField *ClientNames() const { return FClientNames; }
    TTlmIntegerField *ClientCount() const { return FClientCount; }
    TTlmRefsField *PhClients() const { return FPhClients; }
    TTlmStringField *PhClientNames() const { return FPhClientNames; }
    TTlmIntegerField *PhClientCount() const { return FPhClientCount; }
    TTlmRefField *FirstClient() const { return FFirstClient; }
    TTlmRefField *FirstCClient() const { return FFirstCClient; }
    TTlmRefField *FirstPClient() const { return FFirstPClient; }
    // One text per client of Clients (stored as "CTIAssocs").
    TTlmCommaSeparatedStringField *ClientToItemsAssocs() const { return FClientToItemsAssocs; }
    TTlmIntegerField *Places() const { return FPlaces; }
    TTlmEnumField *PriceNumber() const { return FPriceNumber; }
    // 0 by days, 1 by hours, 2 by months (stored as "UseHourPrices").
    TTlmEnumField *TimeMode() const { return FTimeMode; }

    // ---- price fields
    TTlmCurrencyField *PrePrice() const { return FPrePrice; }
    TTlmCurrencyField *PriceLiving() const { return FPriceLiving; }
    TTlmCurrencyField *PricePreLiving() const { return FPricePreLiving; }
    TTlmCurrencyField *PriceDiscount() const { return FPriceDiscount; }
    TTlmCurrencyField *PriceSubDiscount() const { return FPriceSubDiscount; }
    TTlmCurrencyField *PriceDeposit() const { return FPriceDeposit; }
    TTlmCurrencyField *PriceDepositWithBack() const { return FPriceDepositWithBack; }
    TTlmCurrencyField *PriceWithoutDeposit() const { return FPriceWithoutDeposit; }
    TTlmCurrencyField *PricePromoSalary() const { return FPricePromoSalary; }
    TTlmCurrencyField *PriceLivingPerDay() const { return FPriceLivingPerDay; }
    TTlmCurrencyField *PricePreLivingPerDay() const { return FPricePreLivingPerDay; }
    TTlmCurrencyField *PriceCustoms() const { return FPriceCustoms; }
    TTlmEnumField *PayState() const { return FPayState; }
    TTlmBooleanField *FullPriceReceived() const { return FFullPriceReceived; }

    // ---- under fields
    TTlmStringField *Pledge() const { return FPledge; }
    // The agent: an employee, a partner (stored as "PartnerID"), a client or
    // an advertising campaign, and the name of the first of them that is set.
    TTlmRefField *PromoEmployeeID() const { return FPromoEmployeeID; }
    TTlmRefField *PromoPartnerID() const { return FPromoPartnerID; }
    TTlmRefField *PromoClientID() const { return FPromoClientID; }
    TTlmRefField *PromoAdvertisingCampaignID() const { return FPromoAdvertisingCampaignID; }
    TTlmStringField *PromoName() const { return FPromoName; }
    TTlmBooleanField *PromoSalaryOnSale() const { return FPromoSalaryOnSale; }
    TTlmBooleanField *AutoProlong() const { return FAutoProlong; }
    TTlmEnumField *ProlongCalcMode() const { return FProlongCalcMode; }
    TTlmCurrencyField *ProlongPrice() const { return FProlongPrice; }
    TTlmDateField *ProlongPriceToDate() const { return FProlongPriceToDate; }
    TTlmRefField *BindFromOrderID() const { return FBindFromOrderID; }
    TTlmRefField *BindToOrderID() const { return FBindToOrderID; }
    // Set on the last part of a chain of moved orders (no following part), so
    // that a chain counts once.
    TTlmBooleanField *IsFirstPart() const { return FIsFirstPart; }
    // The channel-manager identifier (stored as "TravelLineIdentifier").
    TTlmStringField *ExternalSystemID() const { return FExternalSystemID; }
    // The modification stamp of the channel manager's reservation the order
    // was made from, as the service sent it (hidden): the same reservation
    // arriving again with the same stamp changes nothing.
    TTlmStringField *ExternalSystemModified() const { return FExternalSystemModified; }
    // The building of the first location ("FilialByItemID"), with its name.
    TTlmRefField *FilialByItem() const { return FFilialByItem; }

    // ---- the chain of bound orders
    // The order (when included), then its earlier parts from the nearest
    // backwards, then its later parts from the nearest forwards; with the
    // joint period, the whole days of the parts and their locations when
    // asked. An order met twice (a cycle in stored data) ends the walk.
    TIDs GetBindedOrdersForCurrentEx(TDateTimePeriod *APeriod, int *ADays, bool AIncludeCurrent,
                                     TIDs *ALocations = nullptr);
    TIDs GetCurrentAndBindedOrdersEx(TDateTimePeriod *APeriod, int *ADays,
                                     TIDs *ALocations = nullptr);
    TIDs GetBindedOrdersForCurrent() override;
    TIDs GetCurrentAndBindedOrders() override;

    // An order of a channel's reservation made again by the import from a
    // later version of the reservation (its orders deleted and added anew,
    // under the same number): the one of the same reservation and number and
    // another version, the one of the same dates first, else the first of
    // them (the one the import moves the references to).
    TID ReplacementOf(const TID &AGone, const TRecordReadValues &ARead) override;

    // 5 for an order without locations (services and goods only), else 0.
    int CurrentOrderKind();
    // The dates with their times; without a time the start and the end take
    // noon next to a bound part, else the default arrival and departure
    // times. An order without locations starts and ends at its start date.
    TDateTimePeriod CurrentPeriod() override;
    // Readies PeriodAt: false when a value it reads could not be read from
    // the files (then CurrentPeriod record by record).
    bool PreparePeriodsByRow();
    // CurrentPeriod of record ARow, read by row without moving the current
    // record (after PreparePeriodsByRow).
    TDateTimePeriod PeriodAt(qint32 ARow) const;
    // PeriodAt of every record into APeriods[row]; false, APeriods untouched,
    // when PreparePeriodsByRow is.
    bool PeriodsByRow(std::vector<TDateTimePeriod> &APeriods);
    // PeriodsByRow as one list that is handed out again while the table's
    // data and the default times stay as they were when it was read (a
    // chessboard opened after another, the order window's check of
    // overlapping orders); the table keeps it only while someone holds it.
    // Whoever changes the list makes its own copy while another holds it.
    // Null when PreparePeriodsByRow fails.
    std::shared_ptr<std::vector<TDateTimePeriod>> SharedPeriodsByRow();
    // That list while it is still the table's as it is now; null otherwise.
    std::shared_ptr<const std::vector<TDateTimePeriod>> KeptPeriodsByRow();
    // A list of every record's period brought up to date by its holder (the
    // rows changed since it was read, read again) becomes the one
    // SharedPeriodsByRow hands out.
    void KeepPeriodsByRow(const std::shared_ptr<std::vector<TDateTimePeriod>> &APeriods);
    // Gender 1 counts as a man, 2 as a woman; anything else, or a client not
    // found, as unknown.
    void CurrentOrderGender(int &AMen, int &AWomen, int &AOthers) override;
    // The states in which an order's goods count as sold: living, departed.
    static bool StateIsSold(int AState) { return AState == osLiving || AState == osDeparted; }
    static int GetImageIndexEx(int AState);
    int CurrentImageIndex() override;
    // The installed stock update of the warehouse, when there is one.
    void UpdateCurrentOrderServicesSoldInDepot(bool AForceDelete);

    // ---- recalculating and prolonging (unOrdersProlong.cpp); the caller
    // holds the transaction
    // Recalculates the current order's lines and stores the stay's sum as
    // the price of every part (SettleOrderPrice: a fixed amount of the stay
    // that would leave it below nothing, its rooms now costing less, is cut,
    // by ADiscountCut).
    void CurrentUpdateCalc(bool AKeepCurrentPrices, TMoney *ADiscountCut = nullptr);
    // Lengthens the current order by the days (nothing for 0 or less). An
    // automatically prolonged order in the fixed mode prices only the added
    // days: a line of the same room, count and price takes the added times,
    // otherwise a line is added, and the prolongation price adds a line of
    // its own; any other order is recalculated. Every part of the stay gets
    // the stay's new sum (a fixed amount cut as above).
    void ProlongCurrent(int ADays, TMoney *ADiscountCut = nullptr);
    // Ends the current order at the split date and continues it from that
    // date on the new rooms in a new order bound after it (and before the
    // order that followed it); answers the new order. Unless the price is
    // manual, the rooms' lines are priced again for both parts; a fixed
    // discount stays with the first part. Every part of the stay gets the
    // stay's sum (a fixed amount cut as above).
    TID SeparateCurrentOrder(const TIDs &ANewLocations, TDateTime ASplitDate,
                             TMoney *ADiscountCut = nullptr);

    // Adds the deltas to Price and PriceReceived of the order and each of
    // its bound orders; an order not found changes nothing.
    void ChangeValuesForOrderAndBindedOrders(const TID &AOrder, TMoney APriceDelta,
                                             TMoney APriceReceivedDelta);
    void IncreazePriceForOrderAndBindedOrders(const TID &AOrder, TMoney ADelta);
    void IncreazePriceReceivedForOrderAndBindedOrders(const TID &AOrder, TMoney ADelta);

    // ---- the record of changed locations and cancelled channel identifiers
    bool WatchLastCancelledOrders() const { return FWatchLastCancelledOrders; }
    void SetWatchLastCancelledOrders(bool AValue) { FWatchLastCancelledOrders = AValue; }
    bool WatchLastChangedLocationsAndPeriod() const { return FWatchLastChangedLocationsAndPeriod; }
    void SetWatchLastChangedLocationsAndPeriod(bool AValue)
    {
        FWatchLastChangedLocationsAndPeriod = AValue;
    }
    const TIDs &LastChangedLocations() const { return FLastChanged.Locations(); }
    const QList<TDateTime> &LastChangedFrom() const { return FLastChanged.From(); }
    const QList<TDateTime> &LastChangedTo() const { return FLastChanged.To(); }
    // Records that the location changed over the period, widened by a day on
    // each side and united with the entries of the same location it touches.
    void OrderLocationChanged(const TID &ALocation, const TDateTimePeriod &APeriod);
    void ResetLastChangedLocationsAndPeriod();
    // The record as it is now; taking it out (the record is empty after)
    // and putting it back: what is recorded meanwhile can be kept (merged)
    // or dropped (a change taken back leaves no trace in the record), in a
    // time that does not grow with the record.
    using TChangedLocations = ::TChangedLocations;
    const TChangedLocations &ChangedLocations() const { return FLastChanged; }
    TChangedLocations TakeChangedLocations() { return std::exchange(FLastChanged, {}); }
    // Gives back entries taken out earlier (a push of them that failed),
    // united with what was recorded meanwhile, which comes first.
    void MergeChangedLocations(const TChangedLocations &ACopy) { FLastChanged.Add(ACopy); }
    // Puts back a record taken out, dropping what was recorded meanwhile.
    void RestoreChangedLocations(TChangedLocations ACopy) { FLastChanged = std::move(ACopy); }
    // Removes from ALocations every location an order that is not cancelled
    // occupies at some moment of the period (an automatically prolonged open
    // order occupies its locations past its end).
    void DeleteOccupiedLocations(TIDs &ALocations, const TDateTimePeriod &APeriod);
    static bool IsTravelLineIdentifier(const QString &) { return true; }
    // The current order's reservation goes into the channel manager's queue
    // of cancellations (TTravelLineCancellationsTable), once.
    void OrdersTravelLineIdentifierCancelled(const QString &AIdentifier);
    // Unites the entries of one item whose periods overlap or touch.
    static void UniteItemOnPeriods(TIDs &AItems, QList<TDateTime> &AFrom, QList<TDateTime> &ATo);
    // Empties the record, then records every room actual from today's GMT
    // date for twelve months and a day: the channel manager resends all.
    void OrdersAllLocationsAndAllPeriodChanged();

    // ---- the count of unprocessed orders
    // The number of distinct keys of the unprocessed orders the user may
    // read. While watched it follows every post and delete of an order
    // (loads count afresh) and OnUnprocessedCountChange is called when it
    // changes; switching the watch on counts at once, without the call.
    bool WatchUnprocessedCount() const { return FWatchUnprocessedCount; }
    void SetWatchUnprocessedCount(bool AValue);
    int UnprocessedCount() const { return FUnprocessedCount; }
    std::function<void(TOrdersTable *)> OnUnprocessedCountChange;
    void UpdateUnprocessedCount();

    // ---- pricing (unOrdersTablePricing.cpp)
    // The price rows of locations over a period: per location (and, for
    // rooms priced per guest, per group of its places, clients pinned to
    // places first) and per day, hour or month (ATimeMode 0, 1, 2) of the
    // period, the tariff price, the count of guests (or 1) and the number of
    // units; APlaces is reduced by the places of each location found. A price
    // list of -1 (priced by hand) gives no rows.
    void CalcPricing(const TIDs &ALocations, const TIDs &AClients,
                     const QStringList &AClientToItemsAssocs, const TDateTimePeriod &APeriod,
                     int &APlaces, int ATimeMode, int APriceNumber, bool AUnionPrices,
                     TOrderPricingRows &ARows);
    // The locations' names joined with ", ", each with its room type's and
    // building's names when asked.
    QString CalcLocationNames(const TIDs &ALocations, bool AIncludeFilials, bool AIncludeRoomTypes);

    // ---- what the items tree reads
    TTlmRefsField *LocationsField() const override { return FLocations; }
    TTlmBooleanField *AutoProlongField() const override { return FAutoProlong; }
    TTlmEnumField *StateField() const override { return State(); }
    TTlmRefField *BindFromOrderIDField() const override { return FBindFromOrderID; }
    TTlmRefField *BindToOrderIDField() const override { return FBindToOrderID; }

    // ---- the order interfaces (unOrdersTableInterfaces.cpp)
    bool CurrentKeyInList(QStringList &AList) override;
    bool CurrentIsCancelled() override;
    bool CurrentIsTemporaryOrUnprocessed() override;
    bool CurrentIsOpen() override;
    TTlmDateField *DateFromField() override { return FDateFrom; }
    bool CurrentDateFrom(TDateTime &ADateFrom) override;
    // An automatically prolonged open order occupies its items past its end.
    bool CurrentDateTo(TDateTime &ADateTo, TDateTime &AOccupiedTo) override;
    TTlmField *KeyField() override;
    TTlmCustomRefField *PromoPartnerField() override;
    TTlmDateField *CreateDateField() override;
    TTlmCustomRefField *ClientsField() override;
    TTlmCurrencyField *DepositField() override { return nullptr; }
    TTlmCurrencyField *PriceField() override;
    TTlmCurrencyField *PriceReceivedField() override;
    // The order's accommodation and charge lines (ADetailed: the rooms'
    // names with counts and periods), its resource orders and its service
    // lines.
    void CurrentFillInvoiceItems(TCustomInvoiceItemsTable *AItems, bool ADetailed) override;
    // The period the current line of ALines covers within the joint period
    // of the order's parts: its own start date at the default arrival time,
    // its times on from there, ending at the default departure time.
    static TDateTimePeriod CurrentLinePeriod(TOrderLivingTable *ALines,
                                             const TDateTimePeriod &AJoint);
    // The period, the time flags (hourly orders), the accommodation and full
    // prices.
    void CurrentGetInvoicesParams(TOrdersWithInvoicesParams &AParams) override;

    // ---- rights and presentation
    bool CurrentReadAccessByPeriod(const TAccessItemAddits &AAddits) override;
    bool CurrentWriteAccessByPeriod(const TAccessItemAddits &AAddits) override;
    // Refuses deleting without "Orders.Delete", a paid order without
    // "Orders.DeletePaid", a departed one without "Orders.DeleteFinished".
    bool CurrentCheckDeleteAccessEx(bool ARaise) override;
    bool CanSelectCurrentInMatrix() override;
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    QString CurrentFileCellsMeta() override;
    // The money of a split stay (its price, what was paid, the payments,
    // the lines' sums) and its days are the whole stay's on every part: the
    // stay is the footer's group of those fields.
    TID CurrentFooterGroup(TTlmField *AField) override;
    bool HasFooterGroups(TTlmField *AField) override;
    // A record bound to no other part of a stay is in no group.
    bool PrepareFooterGroupRows() override;
    bool FooterGroupPossibleAt(qint32 ARow) override;

    // The whole-column passes of the payment and price fields.
    void CalcPriceLivingColumn();
    void CalcFilterPaymentsColumn();
    // The lines of orders changed: the sums of lines are stale.
    void LinesChanged();
    // Also the default times of orders and the captions of the price lists.
    void UpdateUserDataFieldsMeta() override;
    // The joint period of the order's parts, the deposit as money text and
    // in words, the first room, the clients, the invoices, the rooms and
    // service lines as row blocks and the totals of the services
    // (unOrdersTableMacros.cpp).
    void CurrentFillMacros(TMacros *AMacros) override;

protected:
    // In a database, also the template groups of orders.
    void Create() override;
    void CreateFields() override;
    void CreateOrderFaceFields() override;
    void CreateOrderPriceFields() override;
    void CreateOrderUnderFields() override;
    // Marks stale what the clients, the employees and the buildings compute
    // from the orders.
    void DataChanged() override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void BeforeDelete() override;
    void AfterDelete() override;
    // The count of unprocessed orders is taken afresh after a load.
    void AfterLoad() override;
    void BeforeEdit() override;
    void CurrentMarksChanged() override;
    void CurrentFillTriggerParams(TTriggerEventParams &AParams) override;

private:
    // The list SharedPeriodsByRow last read and what it was read from.
    struct TKeptPeriods {
        std::weak_ptr<std::vector<TDateTimePeriod>> Periods;
        int Version = -1;
        qint32 Count = -1;
        TDateTime Arrival = 0, Departure = 0;
    };

    void CreatePeriodFields();
    void CreateFilterFields();
    void CreateClientFields();
    void CalcDisplayName();
    void CalcFilterDays();
    void CalcFilterPayments(bool ALiving);
    // The date period of the grid's period filter; false without a usable
    // one. AHasGridFilters tells whether a grid filters the table at all.
    bool FilterPeriod(TDatePeriod &APeriod, bool &AHasGridFilters);
    void CalcPayState();
    void CalcFullPriceReceived();
    // The sum ASum gives over the accommodation lines of the order's group,
    // into AField.
    void SetGroupSum(TTlmCurrencyField *AField,
                     const std::function<TNullableMoney(TOrderLivingTable *, const TIDs &)> &ASum);
    bool AccessByPeriod(const TAccessItemAddits &AAddits);
    void RecordChangedLocations(const QString &ALocationsText, const TDateTimePeriod &APeriod);
    void FillLivingInvoiceItems(TCustomInvoiceItemsTable *AItems, bool ADetailed);
    void FillFirstLocationMacros(TMacros *AMacros, bool AValues);
    void FillServicesMacros(TMacros *AMacros, const TIDs &AOrders);
    // The current order joins or leaves the unprocessed ones.
    // Logs and appends one entry of the record and unites it with the rest.
    void AppendChangedLocation(const TID &ALocation, TDateTime AFrom, TDateTime ATo);
    void NoteCurrentUnprocessed();
    void ForgetUnprocessed(const TID &AOrder);
    void CountUnprocessedAfresh();

    // The fields whose value is the whole stay's (CurrentFooterGroup), made
    // on first need.
    const QSet<TTlmField *> &StayWideFields();
    QSet<TTlmField *> FStayWideFields;

    TTlmDateField *FDateFrom = nullptr;
    TTlmTimeField *FTimeFrom = nullptr;
    TTlmDateField *FDateTo = nullptr;
    TTlmTimeField *FTimeTo = nullptr;
    TTlmDateField *FBindDateFrom = nullptr;
    TTlmDateField *FBindDateTo = nullptr;
    TTlmIntegerField *FPartDays = nullptr;
    TTlmIntegerField *FDays = nullptr;
    TTlmIntegerField *FFilterDays = nullptr;
    TTlmCurrencyField *FFilterPayments = nullptr;
    TTlmCurrencyField *FFilterLivingPayments = nullptr;
    TTlmFloatField *FPartHours = nullptr;
    TTlmRefsField *FLocations = nullptr;
    TTlmStringField *FLocationNames = nullptr;
    TTlmRefsField *FClients = nullptr;
    TTlmStringField *FClientNames = nullptr;
    TTlmIntegerField *FClientCount = nullptr;
    TTlmRefsField *FPhClients = nullptr;
    TTlmStringField *FPhClientNames = nullptr;
    TTlmIntegerField *FPhClientCount = nullptr;
    TTlmRefField *FFirstClient = nullptr;
    TTlmRefField *FFirstCClient = nullptr;
    TTlmRefField *FFirstPClient = nullptr;
    TTlmCommaSeparatedStringField *FClientToItemsAssocs = nullptr;
    TTlmIntegerField *FPlaces = nullptr;
    TTlmEnumField *FPriceNumber = nullptr;
    TTlmEnumField *FTimeMode = nullptr;

    TTlmCurrencyField *FPrePrice = nullptr;
    TTlmCurrencyField *FPriceLiving = nullptr;
    TTlmCurrencyField *FPricePreLiving = nullptr;
    TTlmCurrencyField *FPriceDiscount = nullptr;
    TTlmCurrencyField *FPriceSubDiscount = nullptr;
    TTlmCurrencyField *FPriceDeposit = nullptr;
    TTlmCurrencyField *FPriceDepositWithBack = nullptr;
    TTlmCurrencyField *FPriceWithoutDeposit = nullptr;
    TTlmCurrencyField *FPricePromoSalary = nullptr;
    TTlmCurrencyField *FPriceLivingPerDay = nullptr;
    TTlmCurrencyField *FPricePreLivingPerDay = nullptr;
    TTlmCurrencyField *FPriceCustoms = nullptr;
    TTlmEnumField *FPayState = nullptr;
    TTlmBooleanField *FFullPriceReceived = nullptr;

    TTlmStringField *FPledge = nullptr;
    TTlmRefField *FPromoEmployeeID = nullptr;
    TTlmRefField *FPromoPartnerID = nullptr;
    TTlmRefField *FPromoClientID = nullptr;
    TTlmRefField *FPromoAdvertisingCampaignID = nullptr;
    TTlmStringField *FPromoName = nullptr;
    TTlmBooleanField *FPromoSalaryOnSale = nullptr;
    TTlmBooleanField *FAutoProlong = nullptr;
    TTlmEnumField *FProlongCalcMode = nullptr;
    TTlmCurrencyField *FProlongPrice = nullptr;
    TTlmDateField *FProlongPriceToDate = nullptr;
    TTlmRefField *FBindFromOrderID = nullptr;
    TTlmRefField *FBindToOrderID = nullptr;
    TTlmBooleanField *FIsFirstPart = nullptr;
    TTlmStringField *FExternalSystemID = nullptr;
    TTlmStringField *FExternalSystemModified = nullptr;
    TTlmRefField *FFilialByItem = nullptr;

    bool FWatchLastCancelledOrders = false;
    bool FWatchLastChangedLocationsAndPeriod = false;
    TChangedLocations FLastChanged;
    QString FSavedLocations;
    TDateTimePeriod FSavedPeriod;
    // The payments of every order against the grid's period filter, kept
    // for both filter columns while the cash box and the period stay.
    QHash<TID, TOrderFilterPayments> FFilterSums;
    TSourcePass FFilterSumsPass;
    TDatePeriod FFilterSumsPeriod;
    // The unprocessed orders with their keys, and how many orders hold each
    // key.
    bool FWatchUnprocessedCount = false;
    bool FUnprocessedStale = true;
    int FUnprocessedCount = 0;
    QHash<TID, QString> FUnprocessedOrders;
    QHash<QString, int> FUnprocessedKeys;
    TID FDeletingOrder;
    TKeptPeriods FKeptPeriods;
};

// The default arrival and departure times of orders without times of their
// own: 12:00 until the database's settings ("40", "41") are read.
TDateTime OrdersDefaultArrivalTime();
TDateTime OrdersDefaultDepartureTime();
void SetOrdersDefaultTimes(TDateTime AArrival, TDateTime ADeparture);

extern TTlmTable *OrdersTable;
inline TOrdersTable *Orders()
{
    return static_cast<TOrdersTable *>(OrdersTable);
}

// Registers the four order tables ("Orders" and its line tables), the
// trigger events of the orders and the order modules (once).
void RegisterOrdersTable();
