/*
 * Hooks the engine's own tables and the progress ping into the table layer at start-up.
 */
#include "engine/services/unEngineServices.h"

#include "base/process/cuProgress.h"
#include "engine/services/unLogTable.h"
#include "engine/services/unMarksTable.h"

void RegisterEngineServices()
{
    RegisterMarksTableClass();
    RegisterLogTable();
    TTlmTable::SetProgressPingHandler(&TProgress::Ping);
}
