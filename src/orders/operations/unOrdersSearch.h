#pragma once
// The order search of the pages that find orders by what the user types: a
// number, a name, a phone or another contact of the order or of its clients.
#include "base/values/cuID.h"

#include <QString>

class TOrdersTable;

// The orders found for the typed text, in the order found: first the orders
// of the clients the text finds (their phone digits included), then the
// orders the text finds itself; each once. The text is tried in lower case
// and as typed in the Latin and the Cyrillic keyboard layout.
TIDs SearchOrdersByText(TOrdersTable *AOrders, const QString &ATyped);
