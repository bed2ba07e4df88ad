#pragma once
// The act of goods issued from the warehouse to an employee: the template
// group "Depot" (shipped "Depot.doc"), its macros ("ACTDATE", "EMPLOYEE",
// "ITEMSCOUNT") and the table of the issued records at "ITEMS", written as
// the records grid shows them.
#include "base/values/cuID.h"

#include <QString>

#include <functional>

class TGridCore;
class TWordWriter;

// Makes the template group once the warehouse is on.
void RegisterDepotTemplates();
// Fills an open document: the macros, then the grid's selected records as a
// table at "ITEMS". False when the progress window was cancelled.
bool FillDepotIssueAct(TWordWriter *AWord, TGridCore &AGrid, const TID &AEmployee);
// Asks the print options and the template, then prints the act of the
// grid's selected records.
void PrintDepotIssueAct(TGridCore &AGrid, const TID &AEmployee);

// Tests answer the print options (true: print; AForcePrint: to the printer
// at once) and open the document themselves.
struct TDepotActHooks {
    std::function<bool(bool &AForcePrint)> AskPrint;
};
TDepotActHooks &DepotActHooks();
