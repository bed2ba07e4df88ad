/*
 * Builds a database for resource orders and drives one dialog opened over it. The database adds
 * its tables through the program's global table pointers and keeps typed copies of them for the
 * tests. The window wrapper runs the dialog's executor and finds the new dialog by comparing the
 * open windows before and after. A test creates the database before the window, so that the dialog
 * is closed while its tables still exist.
 */
#pragma once
// The resource-use order dialog on the order dialog's database with the
// resources and their orders added, opened by its executors (modeless) and
// closed again when the test ends.
#include "OrderFormWindow.h"

#include "engine/fields/unTlmStringFields.h"
#include "forms/orders/unItemOrderForm.h"
#include "orders/resources/unResourcesTables.h"

#include <gtest/gtest.h>

inline TIntegerDynArray ItemOrderModules(bool AForms = true)
{
    TIntegerDynArray modules;
    for (int m : OrderFormDataBase::DefaultModules())
        if (AForms || m != 512)
            modules << m;
    modules << ModuleResources;
    return modules;
}

// The order dialog's database with the resources and their orders.
class ItemOrderDataBase : public OrderFormDataBase
{
public:
    TResourcesTable *resources = nullptr;
    TResourceExecutionsTable *executions = nullptr;
    TBookingBSOTable *bso = nullptr;
    TBookingInvoicesTable *invoices = nullptr;

    explicit ItemOrderDataBase(bool AForms = true) : OrderFormDataBase(ItemOrderModules(AForms))
    {
        // Marks where the tables added here begin. Every table gets its active state updated, but
        // only those from this index on take a reference, so a table that was there before is not
        // counted twice.
        const int before = TableCount();
        for (TTlmTable **var : {&ResourceTypesTable, &ResourcesTable, &ResourceExecutionTable,
                                &ResourceServicesTable})
            CheckTableCreated(var);
        for (int i = 0; i < TableCount(); ++i) {
            Tables(i)->UpdateActiveByModules();
            if (i >= before)
                Tables(i)->IncRefCount();
        }
        resources = static_cast<TResourcesTable *>(ResourcesTable);
        executions = static_cast<TResourceExecutionsTable *>(ResourceExecutionTable);
        bso = static_cast<TBookingBSOTable *>(BSOTable);
        invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
    }
    TID AddResource(const QString &AName)
    {
        return AddIn(resources, [&] { resources->NameField()->SetValue(AName); });
    }
    TID AddForm(const QString &ANumber)
    {
        return AddIn(bso, [&] {
            bso->NameField()->SetValue(ANumber);
            bso->Date()->SetValue(OrderFormToday - 10);
        });
    }
    // An empty id means either that the form has no resource order or that it was not found.
    TID FormLink(const TID &AForm)
    {
        TTableReadLock lock(bso);
        return bso->Locate(AForm) ? bso->ResourceExecutionID()->Value() : TID();
    }
};

// The resource-use dialog opened by its executors, closed at the end.
class ItemOrderWindow
{
public:
    // Becomes null by itself when the dialog is deleted, so the destructor can tell whether there
    // is still something to close.
    QPointer<TItemOrderForm> Form;

    static ItemOrderWindow New(const TID &AItem)
    {
        // Taken before the executor runs; afterwards the new dialog could not be told from one
        // already open.
        const QList<TItemOrderForm *> before = Open();
        TAddFormParams params(ResourceExecutionTable);
        ResourceExecutionFormExecuteAddEx(
            params, AItem, {OrderFormToday + 1 + 10.0 / 24, OrderFormToday + 1 + 13.0 / 24}, {});
        return ItemOrderWindow(before);
    }
    static ItemOrderWindow Edit(const TID &ARecord)
    {
        const QList<TItemOrderForm *> before = Open();
        TEditFormParams params(ResourceExecutionTable, ARecord);
        ResourceExecutionFormExecuteEdit(params);
        return ItemOrderWindow(before);
    }
    // Emptying the source leaves one owner, so the dialog is not closed when the moved-from
    // wrapper goes.
    ItemOrderWindow(ItemOrderWindow &&AOther) noexcept : Form(AOther.Form) { AOther.Form = nullptr; }
    ~ItemOrderWindow()
    {
        if (Form && Form->EditForm())
            Form->EditForm()->ForceClose();
        // Qt deletes objects given to deleteLater only when their deferred-delete events are
        // delivered, so these are sent explicitly. Further rounds catch deletions posted by
        // earlier ones.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    TItemOrderForm *operator->() const { return Form; }
    TEditForm *Window() const { return Form->EditForm(); }
    void Save() const { Window()->ApplyValues(); }
    TID Record() const { return Window()->RecordID(); }
    // The main line's price, as typed in the calculation.
    void SetPrice(qint64 APrice) const
    {
        ResourceOrder::TOrderCalcFormTable *calc = Form->Model().Calc();
        {
            TTableUpdateLock lock(calc, false);
            ASSERT_TRUE(calc->Locate1(calc->Mode(), TVariant(int(ResourceOrder::rlmMain))));
            calc->Edit();
            calc->Price()->SetValue(TMoney::FromInt(APrice));
            calc->Post();
        }
        // Called after the lock on the calculation table is released, so that the model takes the
        // posted price into the order.
        Form->Model().UpdatePrice();
    }

private:
    static QList<TItemOrderForm *> Open()
    {
        QList<TItemOrderForm *> forms;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TEditForm *>(widget))
                if (auto *form = qobject_cast<TItemOrderForm *>(window->SatelliteForm()))
                    forms << form;
        return forms;
    }
    explicit ItemOrderWindow(const QList<TItemOrderForm *> &ABefore)
    {
        // Form stays null if no dialog opened, which tests check before using it.
        for (TItemOrderForm *form : Open())
            if (!ABefore.contains(form))
                Form = form;
    }
};
