#pragma once
// The demo database's office records: an advertising campaign with an agent,
// a loyalty card with its category and charging rule, an agreement with an
// act, a strict-report form and a terminal slip. Each is added only when its
// table is active.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QList>

// The modules of those sections (and the document watch's).
QList<int> DemoOfficeModules();
// The guest house's requisites, which its documents print as the seller:
// in the general values, and as its one own company when the own companies
// are kept. Inside the fill's transaction.
void FillDemoRequisites();
// Inside the fill's transaction; AClients the demo's clients (a company
// last), AEmployee the employee who took the slip.
void FillDemoOfficeRecords(const QList<TID> &AClients, const TID &AEmployee, TDateTime AToday);
