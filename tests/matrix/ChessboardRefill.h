#pragma once
// The chessboard page's deferred refill after a change of its tables, run:
// the events until no refill of the chessboard waits (a bound of a busy
// machine's minute).
#include "matrix/chessboard/unMatrixSubForm.h"
#include "shell/unPostProc.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

inline void SettleRefill(TMatrixSubForm *APage)
{
    const auto pending = [APage] {
        const auto timers = APage->findChildren<TPostProcTimer *>();
        return std::any_of(timers.begin(), timers.end(), [](TPostProcTimer *ATimer) {
            return ATimer->isActive() && ATimer->Key().startsWith("Chessboard.");
        });
    };
    for (int i = 0; i < 6000 && pending(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    ASSERT_FALSE(pending());
}
