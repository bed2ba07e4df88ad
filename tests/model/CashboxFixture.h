#pragma once
// A database for the cash-box tests: the registered tables of the cash box
// and its neighbours made as the database object makes them, over small
// stand-ins for the tables that live above the business tables (persons,
// partners, clients, orders) and that the cash box reads by name.
#include "../engine/TlmTableFixture.h"

#include "engine/unTlmRefFields.h"
#include "model/unOrderInterfaces.h"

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

    CashboxDataBase();
    ~CashboxDataBase() override;
    CashboxDataBase(const CashboxDataBase &) = delete;
    CashboxDataBase &operator=(const CashboxDataBase &) = delete;

    template <class T> T *Table(TTlmTable *&AVar) { return static_cast<T *>(AVar); }
};
