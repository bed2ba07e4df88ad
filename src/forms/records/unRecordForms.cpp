#include "forms/records/unRecordForms.h"

#include "forms/grid/unGridCore.h"
#include "forms/records/unLogView.h"
#include "forms/records/unTunedFieldsForm.h"

void RegisterRecordForms()
{
    RegisterLogView();
    GridCommandBodies()[gaFieldList] = [](TGridCore &AGrid) {
        if (AGrid.Table())
            TunedFieldsFormExecute(QStringLiteral("Реестр полей"), QString(), AGrid.Table());
    };
}
