#pragma once
// The accrual filler of the program: the works of the base filler, then
// orders made out by the worker, orders he brought as an agent, and for a
// partner the services and rooms he provided in orders and his rooms by the
// day. RegisterBookingCalcsWorksFiller() makes it the filler every part
// creates.
#include "model/money/unCalcsWorksFiller.h"

#include <QSet>

class TBookingCalcsWorksFiller : public TCalcsWorksFiller
{
public:
    using TCalcsWorksFiller::TCalcsWorksFiller;

protected:
    void DoExecute() override;
    // Orders made out by the worker (order creation rates).
    void FillFromOrders() override;

private:
    void BookingFillFromOrders();
    void BookingFillFromRooms();
    bool Ping(const QString &AStatus);
    // Of the partner's services and rooms, those the current order and its
    // bound orders have lines of, in the partner's order.
    void UsedInCurrentOrder(TIDs &AServices, TIDs &AItems);

    bool FIsEmployee = false;
    bool FIsPartner = false;
    TIDs FPartnerServices;
    TIDs FPartnerItems;
    QSet<TID> FPartnerServiceSet;
    QSet<TID> FPartnerItemSet;
    int FProgressPosition = 0;
    int FProgressCount = 0;
};

// Installs the filler as CalcsWorksFillerClass() (once).
void RegisterBookingCalcsWorksFiller();
