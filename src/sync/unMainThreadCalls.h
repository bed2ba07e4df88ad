#pragma once
// Work that another thread hands to the main thread. The synchronisation
// thread changes no table itself: the reload of the database, its compaction,
// the data files' versions and the account's settings file are main-thread
// business, so the thread runs them here and waits for them to finish.
//
//   RunOnMainThread([&] { complete = db->Reload(false, names); });
//
// The call comes through the main thread's event loop, or sooner through
// RunPendingMainThreadCalls, which a main thread that waits for another
// thread calls (waiting without it would deadlock). On the main thread the
// work runs at once. An exception of the work is raised again in the thread
// that handed it over.
#include <functional>

// Runs AWork on the main thread and waits for it. With AGiveUp, a thread
// that waits polls it (every 20 ms): once it answers true, work that has not
// started yet is dropped and the call answers false (work already running
// is waited for). True when the work ran.
bool RunOnMainThread(const std::function<void()> &AWork,
                     const std::function<bool()> &AGiveUp = {});
// Queues AWork for the main thread without waiting (on the main thread too:
// it runs from the event loop).
void PostToMainThread(std::function<void()> AWork);
// Runs the work other threads wait for (main thread only; nothing elsewhere).
void RunPendingMainThreadCalls();
bool IsMainThread();
