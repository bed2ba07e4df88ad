#pragma once
// The main thread's share of a workstation child for about AMSecs: the work
// the synchronisation thread hands it, and the event loop.
#include "sync/unMainThreadCalls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

inline void PumpMainThread(int AMSecs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        RunPendingMainThreadCalls();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    } while (timer.elapsed() < AMSecs);
}
