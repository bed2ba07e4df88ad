#pragma once
// The checks of an order before it is saved that need the tables: whether
// the guests fit the places of the items (and men and women their rooms),
// which items another order occupies in the same period, whether the
// warehouse holds the goods. Questions are Yes/No message boxes; a check
// answers false when the user declined (the caller then aborts silently).
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"

#include <QString>

// A Yes/No question captioned "Подтверждение" with the warning icon; true
// for Yes. With ADefaultNo the No button is the default.
bool OrderConfirm(const QString &AText, bool ADefaultNo);
// The question's text followed by a blank line and "Продолжить?".
QString OrderContinueText(const QString &AText);

struct TOrderCapacityInput {
    TIDs Clients;
    TIDs Items;
    int Places = 0;      // the typed number of places
    int AdditPlaces = 0; // the typed additional (mixed) places
};
// The number of places of each kind and the guests by gender.
struct TOrderCapacity {
    int Men = 0;
    int Women = 0;
    int MalePlaces = 0;
    int FemalePlaces = 0;
    int MixedPlaces = 0;
};
TOrderCapacity CountOrderCapacity(const TOrderCapacityInput &AInput);
// Asks when the typed places exceed the items' places ("Клиенты (…) не
// вмещаются …"), then, without mixed places, when women outnumber the
// female places while there are male places, else men the male places
// while there are female places. False when the user declined.
bool CheckOrderCapacity(const TOrderCapacityInput &AInput);

// The items of AItems (those not always free) that another order occupies
// strictly within the period (touching ends do not overlap); cancelled and
// departed orders, orders without items and AOrder itself never count.
TIDs OrderIntersectingItems(const TIDs &AItems, const TDateTimePeriod &APeriod, const TID &AOrder);
// Asks about the items OrderIntersectingItems finds, naming them; true when
// there are none or the user goes on.
bool CheckOrderIntersections(const TIDs &AItems, const TDateTimePeriod &APeriod, const TID &AOrder);
