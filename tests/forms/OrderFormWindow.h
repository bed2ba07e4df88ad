#pragma once
// The order dialog opened on its edit window, as the executors open it
// (modeless), and closed again when the test ends.
#include "../orders/OrderFormFixture.h"

#include "forms/edit/unEditForm.h"
#include "forms/orders/unOrderForm.h"

#include <QApplication>
#include <QPointer>

class OrderFormWindow
{
public:
    QPointer<TOrderForm> Form;

    // A new order, as the chessboard or the orders section adds one.
    static OrderFormWindow New(int AKind, const TID &AItem, const TDateTimePeriod &APeriod,
                               bool ATimes = false)
    {
        const QList<TOrderForm *> before = Open();
        TAddFormParams params(Orders());
        OrderFormExecuteAddEx(params, AKind, AItem, ATimes, APeriod);
        return OrderFormWindow(before);
    }
    // A new order in a room (of a day unless given), made through the dialog
    // and saved.
    static TID NewSaved(const TID &AItem,
                        const TDateTimePeriod &APeriod = {OrderFormToday + 0.5,
                                                          OrderFormToday + 1.5})
    {
        OrderFormWindow created = New(okItems, AItem, APeriod);
        created.Save();
        return created.Record();
    }
    static OrderFormWindow Edit(const TID &AOrder)
    {
        const QList<TOrderForm *> before = Open();
        TEditFormParams params(Orders(), AOrder);
        OrderFormExecuteEdit(params);
        return OrderFormWindow(before);
    }
    OrderFormWindow(OrderFormWindow &&AOther) noexcept : Form(AOther.Form) { AOther.Form = nullptr; }
    ~OrderFormWindow()
    {
        if (Form && Form->EditForm())
            Form->EditForm()->ForceClose();
        // The dialog goes first, its window after it: two rounds.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    TOrderForm *operator->() const { return Form; }
    TEditForm *Window() const { return Form->EditForm(); }
    TOrderFormModel &Model() const { return Form->Model(); }
    // OK without closing: the checks and the save.
    void Save() const { Window()->ApplyValues(); }
    TID Record() const { return Window()->RecordID(); }

private:
    static QList<TOrderForm *> Open()
    {
        QList<TOrderForm *> forms;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TOrderEditForm *>(widget))
                if (auto *form = qobject_cast<TOrderForm *>(window->SatelliteForm()))
                    forms << form;
        return forms;
    }
    // The dialog that was not open before.
    explicit OrderFormWindow(const QList<TOrderForm *> &ABefore)
    {
        for (TOrderForm *form : Open())
            if (!ABefore.contains(form))
                Form = form;
    }
};
