#pragma once
// The order dialog's data driven as the edit window drives it: opening a new
// or stored order, and OK (checks, transaction, record, lines, commit).
#include "MessageBoxRecorder.h"
#include "OrderFormFixture.h"

#include "orders/form/unOrderFormModel.h"

#include <functional>

struct OrderFormDialog {
    OrderFormDataBase &Db;
    TOrderFormModel M;
    int Changes = 0;
    bool StaleBar = false;

    explicit OrderFormDialog(OrderFormDataBase &ADb, int AKind = okItems) : Db(ADb), M(AKind)
    {
        M.OnChanged = [this] { ++Changes; };
        M.OnStaleChanged = [this](bool AStale) { StaleBar = AStale; };
    }
    // A new order of the items over the days, opened as the add executor
    // opens it.
    void OpenNew(const TIDs &AItems, TDateTime AFrom = OrderFormToday,
                 TDateTime ATo = OrderFormToday + 1)
    {
        M.Appending = true;
        M.OrderID = GenerateUniqueID();
        M.DateFrom = AFrom;
        M.DateTo = ATo;
        M.Items = AItems;
        M.NewRecord();
        M.Showing = true;
    }
    void OpenStored(const TID &AOrder, bool ACopy = false)
    {
        M.Appending = ACopy;
        {
            TTableReadLock lock(Db.orders);
            Db.orders->Locate(AOrder);
            M.ShowValues(Db.orders, ACopy);
        }
        if (ACopy)
            M.OrderID = GenerateUniqueID();
        M.Showing = true;
    }
    void AddClient(const TID &AClient)
    {
        auto client = std::make_shared<TOrderClientIDObject>(AClient);
        M.FillClient(*client);
        M.Clients << client;
    }
    // OK as the edit window runs it; AInside runs inside the transaction
    // after the dialog's steps (the binds' part of the record is AFields).
    void Save(const std::function<void()> &AFields = {}, const std::function<void()> &AInside = {})
    {
        M.CheckValues({});
        const bool wasNew = M.Appending;
        TOrdersTable *orders = Db.orders;
        Db.BeginTransaction(etpNormal);
        orders->BeginUpdate();
        if (wasNew)
            orders->AppendWithID(M.OrderID);
        else {
            orders->Locate(M.OrderID);
            orders->Edit();
        }
        if (AFields)
            AFields();
        M.ApplyValues(orders);
        orders->Post();
        orders->EndUpdate(false);
        M.AfterApply(orders);
        if (AInside)
            AInside();
        Db.EndTransaction();
        M.AfterTransaction(orders, wasNew);
    }
};
