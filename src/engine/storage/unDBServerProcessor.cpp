/*
 * Keeps one process-wide finder callback and calls it anew for each query, so no processor pointer
 * is cached or owned here.
 */
#include "engine/storage/unDBServerProcessor.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"

namespace
{

TDBServerProcessorFinder &DBServerFinder()
{
    // Constructed on first use, so a finder may be installed even during another unit's static
    // initialisation.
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
    // Calling an empty std::function throws std::bad_function_call, hence the test before the
    // call.
    return DBServerFinder() ? DBServerFinder()() : nullptr;
}

bool CheckDataBaseUpdatesSynchronized(bool ARaise)
{
    LogInfo(QStringLiteral("CheckDataBaseUpdatesSynchronized"));
    IDBServerProcessor *processor = RunningDBServerProcessor();
    // The null test must stay first: it guards the dereference.
    if (!processor || processor->RecentlySynchronized())
        return true;
    if (ARaise)
        throw Exception(QStringLiteral("Все последние изменения еще не получены с сервера. Либо "
                                       "стабильное подключение еще не установлено.\r\n\r\n"
                                       "Попробуйте выполнить эту операцию немного позже."));
    return false;
}
