#include "engine/storage/unDBServerProcessor.h"

namespace
{

TDBServerProcessorFinder &DBServerFinder()
{
    static TDBServerProcessorFinder finder;
    return finder;
}

} // namespace

void SetDBServerProcessorFinder(TDBServerProcessorFinder AFinder)
{
    DBServerFinder() = std::move(AFinder);
}

IDBServerProcessor *RunningDBServerProcessor()
{
    return DBServerFinder() ? DBServerFinder()() : nullptr;
}

bool CheckDataBaseUpdatesSynchronized()
{
    IDBServerProcessor *processor = RunningDBServerProcessor();
    return !processor || processor->RecentlySynchronized();
}
