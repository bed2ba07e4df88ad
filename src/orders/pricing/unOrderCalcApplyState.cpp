// Keeping and restoring a calculation around writing it into an order.
#include "orders/pricing/unOrderCalcTable.h"

#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"

// Copies the values of all rows and the four lists of deleted lines, so that a write that fails
// can be taken back in this table. Values are kept by field position, so the state fits only a
// table with the same data fields.
TOrderCalcApplyState TOrderCalcTable::SaveApplyState()
{
    TOrderCalcApplyState state;
    state.DeletedLivings = FDeletedExistingLivings;
    state.DeletedServices = FDeletedExistingServices;
    state.DeletedServicesDepotInstances = FDeletedExistingServicesDepotInstances;
    state.DeletedPromoCodes = FDeletedExistingPromoCodes;
    TTableReadLock lock(this);
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        QList<TVariant> values;
        for (int i = 0; i < DataFieldCount(); ++i)
            values << DataFields(i)->AsVariant();
        state.Rows << Cur();
        state.Values.insert(Cur(), values);
    }
    return state;
}

// Finds rows by ID: changed ones get their old values, missing ones come back under their old ID.
void TOrderCalcTable::RestoreApplyState(const TOrderCalcApplyState &AState)
{
    TTableUpdateLock lock(this, false);
    for (const TID &row : AState.Rows) {
        const QList<TVariant> &values = AState.Values[row];
        const bool exists = Locate(row);
        if (exists) {
            bool same = true;
            for (int i = 0; i < DataFieldCount() && same; ++i)
                same = DataFields(i)->AsVariant() == values.value(i);
            if (same)
                continue;
            Edit();
        } else {
            AppendWithID(row);
        }
        // The ID is already in place from Locate or AppendWithID.
        for (int i = 0; i < DataFieldCount(); ++i)
            if (DataFields(i) != ID() && !DataFields(i)->ReadOnly())
                DataFields(i)->SetAsVariant(values.value(i));
        Post();
    }
    // Writing empties these lists; without them a second attempt would leave the deleted rows'
    // lines in the order.
    FDeletedExistingLivings = AState.DeletedLivings;
    FDeletedExistingServices = AState.DeletedServices;
    FDeletedExistingServicesDepotInstances = AState.DeletedServicesDepotInstances;
    FDeletedExistingPromoCodes = AState.DeletedPromoCodes;
}
