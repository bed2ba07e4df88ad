#pragma once
// A database for the cash-box tests: the registered tables of the cash box
// and its neighbours made as the database object makes them, over small
// stand-ins for the tables that live above the business tables (persons,
// partners, clients, orders) and that the cash box reads by name.
#include "../engine/TlmTableFixture.h"
#include "TestUserSession.h"

#include "engine/fields/unTlmRefFields.h"
#include "model/money/unBSOTable.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/money/unMultiCurrencyTables.h"
#include "model/persons/unOrderInterfaces.h"
#include "model/money/unSalaryTables.h"

// Orders: the key, the main price, the bound parts of a split stay, the
// building of the items and the agent references.
class OrdersStandIn : public TTlmTable, public IOrdersTable, public IBindedOrdersTable
{
public:
    TTlmStringField *Key = nullptr;
    TTlmCurrencyField *PriceLiving = nullptr;
    TTlmRefField *BindFrom = nullptr;
    TTlmRefField *BindTo = nullptr;
    TTlmRefField *FilialByItem = nullptr;
    TTlmRefField *PromoEmployee = nullptr;
    TTlmRefField *PromoPartner = nullptr;

    bool CurrentKeyInList(QStringList &AList) override
    {
        if (AList.contains(Key->Value()))
            return true;
        AList.append(Key->Value());
        return false;
    }
    bool CurrentIsCancelled() override { return false; }
    bool CurrentIsTemporaryOrUnprocessed() override { return false; }
    bool CurrentIsOpen() override { return true; }
    TTlmDateField *DateFromField() override { return nullptr; }
    bool CurrentDateFrom(TDateTime &) override { return false; }
    bool CurrentDateTo(TDateTime &, TDateTime &) override { return false; }
    TTlmField *KeyField() override { return Key; }
    TTlmCustomRefField *PromoPartnerField() override { return PromoPartner; }
    TTlmDateField *CreateDateField() override { return nullptr; }
    // The order, then its earlier parts and its later parts.
    TIDs GetCurrentAndBindedOrders() override
    {
        TIDs ids{Cur()};
        const TID self = Cur();
        for (TTlmRefField *link : {BindFrom, BindTo}) {
            Locate(self);
            for (TID next = link->Value(); !next.isEmpty() && !ids.contains(next);
                 next = link->Value()) {
                ids.append(next);
                if (!Locate(next))
                    break;
            }
        }
        Locate(self);
        return ids;
    }

protected:
    void CreateFields() override
    {
        Key = AddStringField(QStringLiteral("Key"), QStringLiteral("Номер"));
        SetDisplayNameField(Key);
        PriceLiving = AddCurrencyField(QStringLiteral("PriceLiving"), QStringLiteral("Основное"));
        BindFrom = AddRefField(QStringLiteral("BindFromOrderID"), QString(), this);
        BindTo = AddRefField(QStringLiteral("BindToOrderID"), QString(), this);
        FilialByItem = AddRefField(QStringLiteral("FilialByItem"), QStringLiteral("Зона"), nullptr);
        PromoEmployee = AddRefField(QStringLiteral("PromoEmployeeID"), QString(),
                                    DataBase()->TableByName(QStringLiteral("Persons")));
        PromoPartner = AddRefField(QStringLiteral("PromoPartnerID"), QString(),
                                   DataBase()->TableByName(QStringLiteral("Partners")));
        AddRefField(QStringLiteral("PromoClientID"), QString(),
                    DataBase()->TableByName(QStringLiteral("Clients")));
        AddRefField(QStringLiteral("PromoAdvertisingCampaignID"), QString(), nullptr);
    }
};

// Resource orders, which live with the orders: a booking of a resource with
// its shown name.
class ResourceOrdersStandIn : public TTlmTable
{
public:
    TTlmStringField *FullName = nullptr;

protected:
    void CreateFields() override
    {
        FullName = AddStringField(QStringLiteral("FullName"), QStringLiteral("Наименование"));
        SetDisplayNameField(FullName);
    }
};

// Every table of the registry made, every module of the cash box on; the
// table variables are cleared again when the database goes.
class CashboxDataBase : public FakeDataBase
{
public:
    PersonsTestTable *persons =
        Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    PersonsTestTable *partners =
        Add<PersonsTestTable>(QStringLiteral("Partners"), QStringLiteral("P2"));
    PersonsTestTable *clients =
        Add<PersonsTestTable>(QStringLiteral("Clients"), QStringLiteral("C"));
    OrdersStandIn *orders = Add<OrdersStandIn>(QStringLiteral("Orders"), QStringLiteral("O"));
    ResourceOrdersStandIn *resourceOrders =
        Add<ResourceOrdersStandIn>(QStringLiteral("ResourceExecution"), QStringLiteral("E"));

    CashboxDataBase();
    ~CashboxDataBase() override;
    // The registration of the cash box's units, and the variables of their
    // tables in the order they are made here.
    static void RegisterTables();
    static QList<TTlmTable **> TableVariables();
    CashboxDataBase(const CashboxDataBase &) = delete;
    CashboxDataBase &operator=(const CashboxDataBase &) = delete;

    template <class T> T *Table(TTlmTable *AVar) { return static_cast<T *>(AVar); }
    // A record of a stand-in with its display name.
    TID AddNamed(PersonsTestTable *ATable, const QString &AName)
    {
        return AddRecord(ATable, [&] { ATable->NameField()->SetValue(AName); });
    }
    // An order with its key, main price, building and the order it follows.
    TID AddOrder(const QString &AKey, TMoney APriceLiving = {}, const TID &AFilial = {},
                 const TID &ABindFrom = {});
};


inline void CashboxDataBase::RegisterTables()
{
    RegisterExpensesTables();
    RegisterBSOTables();
    RegisterSalaryTables();
    RegisterCashRegisterTables();
    RegisterLoyaltyCardsTables();
    RegisterMultiCurrencyTables();
    RegisterCashboxTables();
    RegisterInvoicesTable();
}

inline QList<TTlmTable **> CashboxDataBase::TableVariables()
{
    return {&ItemExpensesTable,
            &ExpensesTable,
            &AdvCampExpensesTable,
            &BSOTable,
            &SalaryTable,
            &PartnerCalcsTable,
            &CPOSDevicesTable,
            &CPOSChecksTable,
            &CashRegisterDevicesTable,
            &CashRegisterReceiptsTable,
            &LoyaltyCardTypesTable,
            &LoyaltyCardChargersTable,
            &LoyaltyCardsTable,
            &MultiCurrencyTypesTable,
            &MultiCurrencyRatesTable,
            &CashboxOperationsTable,
            &CashboxSubtypesTable,
            &CashboxTable,
            &InvoicesTable};
}

inline CashboxDataBase::CashboxDataBase()
{
    RegisterTables();
    Modules = {16, 17,  18,  47,      50,       512,     513,      16384, 8388616,
               2,  560, 590, 1048576, 33554432, 8388607, 16777216, 32,    45};
    for (TTlmTable **var : TableVariables())
        CheckTableCreated(var);
    for (int i = 0; i < TableCount(); ++i) {
        Tables(i)->UpdateActiveByModules();
        Tables(i)->IncRefCount();
    }
}

inline CashboxDataBase::~CashboxDataBase()
{
    for (int i = TableCount() - 1; i >= 0; --i)
        Tables(i)->DecRefCount();
    // The variables of the tables made here go with them.
    TTlmTableDescriptors &descriptors = TableDescriptors();
    for (int i = 0; i < descriptors.Count(); ++i) {
        TTlmTable **var = descriptors.Items(i)->TableVar();
        for (int t = 0; t < TableCount(); ++t)
            if (*var == Tables(t))
                *var = nullptr;
    }
}

inline TID CashboxDataBase::AddOrder(const QString &AKey, TMoney APriceLiving, const TID &AFilial,
                                     const TID &ABindFrom)
{
    const TID id = AddRecord(orders, [&] {
        orders->Key->SetValue(AKey);
        if (APriceLiving != TMoney())
            orders->PriceLiving->SetValue(APriceLiving);
        orders->FilialByItem->SetValue(AFilial);
        orders->BindFrom->SetValue(ABindFrom);
    });
    if (!ABindFrom.isEmpty())
        EditRecord(orders, ABindFrom, [&] { orders->BindTo->SetValue(id); });
    return id;
}
