/*
 * Runs a procedure once after a delay, with one timer for an owner and key. A call made while that
 * timer is pending is dropped together with its procedure; once it has fired, the next call reuses
 * it. The list does not own the timers: each leaves it when its owner deletes it.
 */
#include "unPostProc.h"

#include <QList>

namespace {

QList<TPostProcTimer *> &Timers()
{
    static QList<TPostProcTimer *> timers;
    return timers;
}

} // namespace

TPostProcTimer::TPostProcTimer(QObject *AOwner, QByteArray AKey)
    : QTimer(AOwner), FKey(std::move(AKey))
{
    setSingleShot(true);
    connect(this, &QTimer::timeout, this, [this] {
        stop();
        if (Proc)
            Proc(this);
    });
    Timers().append(this);
}

TPostProcTimer::~TPostProcTimer()
{
    Timers().removeAll(this);
}

void PostProc(QObject *AOwner, int AInterval, const QByteArray &AKey, TPostProcEvent AProc)
{
    for (TPostProcTimer *timer : Timers())
        if (timer->parent() == AOwner && timer->Key() == AKey) {
            if (timer->isActive())
                return; // pending: keeps its time
            timer->Proc = std::move(AProc);
            timer->start(AInterval);
            return;
        }
    auto *timer = new TPostProcTimer(AOwner, AKey);
    timer->Proc = std::move(AProc);
    timer->start(AInterval);
}

int PostProcTimerCount()
{
    return int(Timers().size());
}
