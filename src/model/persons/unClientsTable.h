#pragma once
// The guests and client companies: "Clients". Besides the person and company
// fields of the bases, a client has consent, discount, black list and
// guardian, and figures summed from the orders and the cash box: the order
// totals, the order counts by state, the personal balance and the date on
// which the client's debt arose. The order state of every client is worked
// out on demand (CalcOrderStates) and kept in memory only.
//
// The figures come from one pass over the orders (and one over the cash box)
// that is kept until that table changes; reading a client's figure after
// that is a look-up.
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "model/persons/unCustomPersonsTable.h"

#include <memory>

class TMacros;
class TTlmCurrencyField;
class TTlmIntegerField;
class TTlmLookupField;
class TTlmPercentField;
class TClientsFigures;

constexpr int ModuleClients = 16777216;
constexpr int ModuleCompanyPersons = 8192;
constexpr int ModuleForeign = 22;
constexpr int ModulePassportScanner = 29;
constexpr int ModuleClientBalances = 47;

// Trigger events of the clients.
constexpr int TriggerClientCreated = 200;
constexpr int TriggerClientMarksChanged = 705;

// A client's identifier with what the person card's list of related persons
// shows of it.
class TClientIDObject : public TIDObject
{
public:
    using TIDObject::TIDObject;
    int Discount = 0;
    bool IsCompany = false;
    bool BlackList = false;
    bool PersonalDataAgreement = false;
};

// One day of a client's order debt (the MinusDate calculation).
struct TDayValues {
    TDateTime Day = 0;
    TMoney Price;
    TMoney PriceReceived;
};

// One order of a client as the debt date reads it.
struct TClientDebtOrder {
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    TMoney Price;
    TMoney PriceReceived;
    int Days = 0;
};

// The first day on which the client stays in debt: the orders' prices spread
// over their days, the payments of each order on its own days, a surplus of
// an order and the personal balance covering earlier days. 0 when no day
// stays in debt. An order whose Days is 0 or missing divides by the days
// from its start to its finish (at least 1).
TDateTime CalcMinusDate(const QList<TClientDebtOrder> &AOrders, TMoney ABalance);

// The higher-ranking of two order states for a client's OrderState: ranks,
// lowest first, 2, 3, 4, 6, 5, 0, 1; a state outside the list ranks lowest.
int OrderStateRank(int AState);

class TClientsTable : public TCustomExtPersonsTable
{
public:
    TClientsTable();
    ~TClientsTable() override;
    QString ClassName() const override { return QStringLiteral("TClientsTable"); }

    TTlmBooleanField *PersonalDataAgreement() const { return FPersonalDataAgreement; }
    TTlmPercentField *Discount() const { return FDiscount; }
    TTlmBooleanField *BlackList() const { return FBlackList; }
    TTlmLookupField *Guardian() const { return FGuardian; }
    TTlmCurrencyField *OrdersPrice() const { return FOrdersPrice; }
    TTlmCurrencyField *OrdersPriceReceived() const { return FOrdersPriceReceived; }
    TTlmCurrencyField *OrdersToPay() const { return FOrdersToPay; }
    TTlmIntegerField *OrdersReservedCount() const { return FOrdersReservedCount; }
    TTlmIntegerField *OrdersActiveCount() const { return FOrdersActiveCount; }
    TTlmIntegerField *OrdersFinishedCount() const { return FOrdersFinishedCount; }
    TTlmIntegerField *OrdersCancelledCount() const { return FOrdersCancelledCount; }
    TTlmCurrencyField *Balance() const { return FBalance; }
    TTlmCurrencyField *BalanceDelta() const { return FBalanceDelta; }
    TTlmDateField *MinusDate() const { return FMinusDate; }
    TTlmEnumField *OrderState() const { return FOrderState; }

    // Recomputes OrderState of every client from the orders.
    void CalcOrderStates();
    // 83 for a company, 24 for a person; a black-listed client's image has
    // image 177 over it at the top left.
    static int GetImageIndexEx(bool AIsCompany, bool ABlackList);
    int CurrentImageIndex() override;
    // The Gen table's ClientFileCells.
    QString CurrentFileCellsMeta() override;

protected:
    void Create() override;
    void CreateMainFields() override;
    // "ClientGroups", char name "C1".
    TTlmTable *CreateMarksTable() override;
    void BeforeAddActualFromField(QString &ACaption, TTlmFieldOptions &AOptions) override;
    void CurrentMarksChanged() override;
    // A client made here (not loaded or imported) fires "Создан клиент".
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;

private:
    void CreateFigureFields();
    // The figures of the current client from the kept passes.
    void CalcOrderFigure(TTlmField *AField);
    void CalcBalance();
    void CalcMinusDateField();
    TClientsFigures &Figures();

    TTlmBooleanField *FPersonalDataAgreement = nullptr;
    TTlmPercentField *FDiscount = nullptr;
    TTlmBooleanField *FBlackList = nullptr;
    TTlmLookupField *FGuardian = nullptr;
    TTlmCurrencyField *FOrdersPrice = nullptr;
    TTlmCurrencyField *FOrdersPriceReceived = nullptr;
    TTlmCurrencyField *FOrdersToPay = nullptr;
    TTlmIntegerField *FOrdersReservedCount = nullptr;
    TTlmIntegerField *FOrdersActiveCount = nullptr;
    TTlmIntegerField *FOrdersFinishedCount = nullptr;
    TTlmIntegerField *FOrdersCancelledCount = nullptr;
    TTlmCurrencyField *FBalance = nullptr;
    TTlmCurrencyField *FBalanceDelta = nullptr;
    TTlmDateField *FMinusDate = nullptr;
    TTlmEnumField *FOrderState = nullptr;
    std::unique_ptr<TClientsFigures> FFigures;
};

extern TTlmTable *ClientsTable;
inline TClientsTable *Clients()
{
    return static_cast<TClientsTable *>(ClientsTable);
}

// ---- print macros of clients
// Declares ATable's macros (fill mode mfmDefine for the call) when the table
// stands on a record; nothing otherwise.
void DefineTableMacros(TMacros *AMacros, TTlmTable *ATable);
// The record's macros; an empty or unknown identifier only declares them.
void FillTableMacrosByID(TMacros *AMacros, TTlmTable *ATable, const TID &AID);
// Four levels: the first client (no prefix), the first company ("C"), the
// first person ("P") and the first company or else the first client ("F").
void FillClientsMacros(TMacros *AMacros, const TIDs &AClients);

// Registers "Clients", its modules and trigger events 200 and 705 (once).
void RegisterClientsTable();
