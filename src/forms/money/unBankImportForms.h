#pragma once
// The bank imports of the cash box and budget sections: a client-bank
// exchange statement through the import wizard (reviewed, then added), and
// a bank's payment register straight into the budget with its result list.
#include "base/values/cuID.h"

class TCustomCashboxTable;
class TGridCore;

// The wizard on the cash box or the budget; true when finished, AIDs the
// records added.
bool ImportPaymentsFrom1C(TCustomCashboxTable *ACashboxTable, TIDs &AIDs);
// The register file into the budget; the result list is shown (with
// AResultParams, e.g. modeless). AIDs the records added.
void ImportPaymentsFromSberbank(const QString &AFileName, TIDs &AIDs,
                                const struct TMemoFormParams *AResultParams = nullptr);
// The grid shows exactly the imported records, selected.
void ShowImportedRecords(TGridCore &AGrid, const TIDs &AIDs);
