// The store's clock. Workstations that share a store meet only in its files,
// and the times the store gives them are the one clock they all see. A
// workstation measures how far the store's clock runs ahead of its own: it
// writes a small file, reads back the time the store gave it and takes the
// middle of the write as the moment. Lock files, presence files and
// "Changer" are then stamped and judged by that clock, and while the time
// server cannot be reached the corrected clock takes the store's time
// itself, so that transaction files are named by a clock the workstations
// share.
#include "sync/unDBServerProcessor.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"

#include <QBuffer>

#include <cmath>

namespace
{

// A measurement whose write took longer than this says too little.
constexpr double StoreClockLongestWriteSeconds = 10;
// A measurement that failed after the computer's clock was set is tried
// again after this long.
constexpr double StoreClockStepRetrySeconds = 10;
// Differences below this are not logged.
constexpr double StoreClockLoggedSeconds = 2;

// Stores that keep whole seconds give the start of the second the write
// fell in: its middle is nearer.
TDateTime StoreClockMiddleOfSecond(TDateTime AStoreTime)
{
    const double seconds = AStoreTime * SyncSecsPerDay;
    const double whole = std::round(seconds);
    return std::fabs(seconds - whole) < 1e-3 ? (whole + 0.5) / SyncSecsPerDay : AStoreTime;
}

} // namespace

QString TDBServerProcessor::StoreClockProbeName() const
{
    return QStringLiteral("Clock_") + ApplicationSession()->MachineID() + u'_' + FProcessToken +
           QStringLiteral(".probe");
}

void TDBServerProcessor::SetClock(TDBServerClock AClock)
{
    FClock = std::move(AClock);
    // A mark of another steady clock says nothing of this one's.
    QMutexLocker lock(&FStoreClockMutex);
    FStoreClockMark.Set = false;
}

TDBServerProcessor::TStoreClockMark TDBServerProcessor::StoreClockMark() const
{
    QMutexLocker lock(&FStoreClockMutex);
    return FStoreClockMark;
}

TDateTime TDBServerProcessor::StoreNow() const
{
    if (FClock.SteadyMSecs) {
        const TStoreClockMark mark = StoreClockMark();
        if (mark.Set)
            return mark.Store + double(FClock.SteadyMSecs() - mark.Steady) / MSecsPerDay;
    }
    return FClock.GMTNow() + FStoreOffset.load();
}

bool TDBServerProcessor::StoreClockStepped() const
{
    if (!FClock.SteadyMSecs)
        return false;
    const TStoreClockMark mark = StoreClockMark();
    if (!mark.Set)
        return false;
    const double local = (FClock.GMTNow() - mark.Local) * SyncSecsPerDay;
    const double steady = double(FClock.SteadyMSecs() - mark.Steady) / 1000.0;
    return std::fabs(local - steady) > StoreClockStepSeconds;
}

double TDBServerProcessor::SpanSeconds() const
{
    return FClock.SteadyMSecs ? double(FClock.SteadyMSecs()) / 1000.0
                              : FClock.GMTNow() * SyncSecsPerDay;
}

double TDBServerProcessor::SecondsSinceStoreClockTried() const
{
    if (FClock.SteadyMSecs)
        return double(FClock.SteadyMSecs() - FStoreClockTriedSteady.load()) / 1000.0;
    return (FClock.GMTNow() - FStoreClockMeasured.load()) * SyncSecsPerDay;
}

bool TDBServerProcessor::NoteStoreTime(TDateTime ABefore, TDateTime AAfter, TDateTime AStoreTime)
{
    if (AStoreTime == 0 || AAfter < ABefore ||
        (AAfter - ABefore) * SyncSecsPerDay > StoreClockLongestWriteSeconds)
        return false;
    const double offset = StoreClockMiddleOfSecond(AStoreTime) - (ABefore + AAfter) / 2;
    const double adopted = FClock.AdoptStoreOffset ? FClock.AdoptStoreOffset(offset) : 0;
    const double rest = offset - adopted;
    if (std::fabs(offset) * SyncSecsPerDay >= StoreClockLoggedSeconds ||
        std::fabs(FStoreOffset.load() - rest) * SyncSecsPerDay >= StoreClockLoggedSeconds)
        LogInfo(QStringLiteral("ServerSync.StoreClock ") +
                QString::number(offset * SyncSecsPerDay, 'f', 1) + u' ' +
                QString::number(adopted * SyncSecsPerDay, 'f', 1));
    FStoreOffset.store(rest);
    FStoreClockKnown.store(true);
    // From here the store's clock runs on by the steady clock.
    TStoreClockMark mark;
    mark.Local = FClock.GMTNow();
    mark.Steady = FClock.SteadyMSecs ? FClock.SteadyMSecs() : 0;
    mark.Store = mark.Local + rest;
    mark.Set = true;
    QMutexLocker lock(&FStoreClockMutex);
    FStoreClockMark = mark;
    return true;
}

void TDBServerProcessor::MeasureStoreClock()
{
    const QString probe = StoreClockProbeName();
    TDateTime before = 0, after = 0, stored = 0;
    WithWorker([&](TServerWorker *AWorker) {
        QByteArray empty;
        QBuffer buffer(&empty);
        buffer.open(QIODevice::ReadOnly);
        before = FClock.GMTNow();
        AWorker->Upload(buffer, probe, {});
        after = FClock.GMTNow();
        stored = AWorker->FileDateTimeGMT(probe);
        AWorker->DeleteFile(probe);
    });
    // A time that says nothing counts as a failed try.
    NoteStoreClockTried(!NoteStoreTime(before, after, stored));
    FStoreClockAnswered.store(true);
}

void TDBServerProcessor::NoteStoreClockTried(bool AFailed)
{
    FStoreClockMeasured.store(FClock.GMTNow());
    FStoreClockTriedSteady.store(FClock.SteadyMSecs ? FClock.SteadyMSecs() : 0);
    FStoreClockFailed.store(AFailed);
}

void TDBServerProcessor::MeasureStoreClockIfDue()
{
    // A clock not checked is measured again within a minute; one set since
    // the last measurement at once (a failed try again after a while).
    const double seconds = SecondsSinceStoreClockTried();
    const bool stepped = StoreClockStepped() &&
                         (!FStoreClockFailed.load() || seconds >= StoreClockStepRetrySeconds);
    if (FStoreClockKnown.load() && seconds < DBServerStoreClockMinutes * 60.0 &&
        (seconds < 60 || ClockChecked()) && !stepped)
        return;
    if (stepped)
        LogInfo(QStringLiteral("ServerSync.ClockStepped"));
    try {
        MeasureStoreClock();
    } catch (const std::exception &e) {
        // Known or not, the store's clock is what it was; the pass will
        // meet the store's trouble itself.
        NoteStoreClockTried(true);
        LogErrorEx(QStringLiteral("ServerSync.StoreClock"), e);
    }
}
