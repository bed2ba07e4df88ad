/*
 * Registers the marks and log tables and routes table progress pings to TProgress.
 */
#include "unEngineServices.h"

#include "base/cuProgress.h"
#include "engine/unLogTable.h"
#include "engine/unMarksTable.h"

void RegisterEngineServices()
{
    RegisterMarksTableClass();
    RegisterLogTable();
    TTlmTable::SetProgressPingHandler(&TProgress::Ping);
}
