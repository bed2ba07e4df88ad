#pragma once
// Waits of a workstation child on its synchronisation thread's passes,
// running the main thread's share meanwhile (the passes hand it their
// reloads). Each answers false when a minute was not enough.
#include "MainThreadPump.h"

#include "sync/unDBServerThread.h"

#include <QElapsedTimer>

#include <functional>

inline bool PumpMainThreadUntil(const std::function<bool()> &AReady, int ATimeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!AReady()) {
        if (timer.elapsed() > ATimeoutMs)
            return false;
        PumpMainThread(20);
    }
    return true;
}

// Until ACount passes begun after the call have ended, what they brought in
// the tables.
inline bool WaitForPasses(const TDBServerThread &AThread, int ACount)
{
    const int begun = AThread.PassCounts().Begun;
    return PumpMainThreadUntil([&] { return AThread.PassCounts().Ended >= begun + ACount; });
}

// Until a pass is skipped: the workstation trusts the store's "Changer" as
// it last saw everything, and nothing changed since.
inline bool WaitForSkippedPass(const TDBServerThread &AThread)
{
    const int skipped = AThread.PassCounts().Skipped;
    return PumpMainThreadUntil([&] { return AThread.PassCounts().Skipped > skipped; });
}
