#pragma once
// The order dialog as the order pages call it to make an order for a room
// and a period (a period selected on the chessboard). The dialog's unit
// installs it at start; while it is empty the commands that need it stay
// hidden. Editing an order goes through the orders table's edit executor.
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"
#include "engine/tables/unAddFormParams.h"

#include <functional>

// The add parameters, the order kind (0 accommodation, 5 services and goods),
// the room, whether the period carries times, the period; true when saved
// (the orders table then stands on the new order).
using TOrderFormExecuteAddEx =
    std::function<bool(TAddFormParams &AParams, int AOrderKind, const TID &ARoom,
                       bool ATimesGiven, const TDateTimePeriod &APeriod)>;
TOrderFormExecuteAddEx &OrderFormExecuteAddExHook();

// The order dialog's add and edit executors, given to every Orders table when
// it is made (empty until the dialog's unit installs them).
TAddFormExecute &OrderFormExecuteAddHook();
TEditFormExecute &OrderFormExecuteEditHook();

// The resource-use order dialog's executors, given to every resource-use
// orders table when it is made; the resource matrix and the attachments of
// an order open a new one with the item, the interval and the accommodation
// order to charge (empty for none). Empty until the dialog's unit installs
// them.
TAddFormExecute &ResourceExecutionFormExecuteAddHook();
TEditFormExecute &ResourceExecutionFormExecuteEditHook();
using TResourceExecutionFormExecuteAddEx =
    std::function<bool(TAddFormParams &AParams, const TID &AItem, const TDateTimePeriod &APeriod,
                       const TID &AAttachToOrder)>;
TResourceExecutionFormExecuteAddEx &ResourceExecutionFormExecuteAddExHook();
