#pragma once
// The network-corrected clock. Workstations that share a database name their
// transaction files by GMT time and judge dates by the clock, so a wrong
// computer clock would misplace their changes. The one clock holds a
// correction (Inaccuracy, in days) added to the computer's clock; it is
// measured in the background against an NTP server. The system's "now",
// "today" and GMT time all come from here, never from the machine clock.
#include "base/values/cuDateTime.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TDateTimeObject
{
public:
    TDateTimeObject();
    // A correction still running is cancelled ("DateTime.Cancel" in the log).
    ~TDateTimeObject();
    TDateTimeObject(const TDateTimeObject &) = delete;
    TDateTimeObject &operator=(const TDateTimeObject &) = delete;

    // The one clock of the run. The global data module configures it at start
    // (Inaccuracy, server) and cancels its task at the end.
    static TDateTimeObject &Instance();

    // Global time minus computer time, in days. Read and written from any
    // thread without a lock.
    double Inaccuracy() const { return FInaccuracy.load(std::memory_order_relaxed); }
    void SetInaccuracy(double AValue) { FInaccuracy.store(AValue, std::memory_order_relaxed); }

    // The computer's local clock plus Inaccuracy; its date and time of day.
    TDateTime LocalDateTime() const { return FMachineClock() + Inaccuracy(); }
    TDateTime LocalDate() const { return DateOf(LocalDateTime()); }
    TDateTime LocalTime() const { return TimeOf(LocalDateTime()); }
    // The computer's own clock (without Inaccuracy) in GMT.
    TDateTime MachineGMTDateTime() const { return LocalToGMT(FMachineClock()); }
    // LocalDateTime converted to GMT; its date and time of day.
    TDateTime GMTDateTime() const { return LocalToGMT(LocalDateTime()); }
    TDateTime GMTDate() const { return DateOf(GMTDateTime()); }
    TDateTime GMTTime() const { return TimeOf(GMTDateTime()); }

    // Conversions by the operating system's present offset from UTC, whatever
    // the date converted.
    static TDateTime GMTToLocal(TDateTime AValue);
    // What GMTToLocal adds now, in days: GMTToLocal(v) is v + LocalOffsetDays().
    static double LocalOffsetDays();
    static TDateTime LocalToGMT(TDateTime AValue);
    // Conversions of a stored moment by the offset in force at that moment
    // (summer time or not as on its day), whatever the offset now: a call
    // made at 00:30 on a summer night stays on that night when read in
    // winter.
    static TDateTime GMTToLocalAt(TDateTime AValue);
    static TDateTime LocalToGMTAt(TDateTime AValue);

    // Starts one correction in the background and returns at once. Offline:
    // nothing happens. A correction that fails leaves Inaccuracy as it was.
    void Actualize();
    // Whether the last correction against the time server succeeded (none
    // yet, offline or a failure: false).
    bool NetworkTimeKnown() const { return FNetworkTimeKnown.load(); }
    // The shared store's clock runs AOffsetDays ahead of this corrected
    // clock (measured by the synchronisation on a file it wrote). While the
    // time server cannot be reached the clock takes the store's time, so that
    // workstations sharing the store agree on it: a difference of more than
    // StoreCorrectionSeconds moves Inaccuracy by it ("DateTime.CorrectedByStore"
    // with the seconds). Returns the days the clock moved (0: not moved).
    //
    // Once measured, the store counts as having checked the clock
    // (ClockChecked), whether or not the clock moved.
    double CorrectByStore(double AOffsetDays);
    static constexpr double StoreCorrectionSeconds = 2.0;
    // Whether the corrected clock has been checked in this run, by the time
    // server or on the store, and the computer's clock has not been set
    // since (it moved more than ClockJumpSeconds against the time elapsed):
    // a correction learnt before such a change no longer holds. Until
    // then the corrected clock is the computer's with the correction stored
    // at the last run, which may be none or out of date.
    bool ClockChecked() const;
    static constexpr double ClockJumpSeconds = 2.0;
    // Called (on whatever thread checked the clock) each time the clock was
    // checked, the correction learnt in Inaccuracy: the owner keeps it for
    // the next run at once, not only at a normal end. Empty: none.
    void SetOnChecked(std::function<void()> AHandler);
    // Asks the server now, on the calling thread: the global time as local
    // time, 0 on failure (logged as "GetGlobalDateTime").
    TDateTime GetGlobalDateTime() const;

    // The last correction started is still running.
    bool TaskRunning() const;
    // Waits until the last correction started has ended (or AMSecs passed,
    // when AMSecs >= 0); True when none runs any more.
    bool WaitForTask(int AMSecs = -1) const;
    // Cancels the running corrections: "DateTime.Cancel" is logged, their
    // results are dropped and they touch this object no more.
    void CancelTask();

    // The NTP server, "host" or "host:port" (port 123 by default).
    const QString &Server() const { return FServer; }
    void SetServer(const QString &AServer) { FServer = AServer; }
    // Receive timeout of one request, in milliseconds (2,500 by default).
    int Timeout() const { return FTimeout; }
    void SetTimeout(int AMSecs) { FTimeout = AMSecs; }

    // The computer clock read (machine local time) and the online check; the
    // defaults ask the system. Replaced by tests.
    using TMachineClock = TDateTime (*)();
    TMachineClock MachineClock() const { return FMachineClock; }
    void SetMachineClock(TMachineClock AClock) { FMachineClock = AClock; }
    void SetOnlineCheck(std::function<bool()> ACheck) { FOnlineCheck = std::move(ACheck); }

    static constexpr const char *DefaultServer = "pool.ntp.org";

private:
    struct TTask;

    // The clock was checked now: the moment is kept, in the computer's
    // clock and in the time elapsed since boot, to see it set later.
    void NoteClockChecked();
    // The computer's clock moved against the time elapsed since the check.
    bool ClockJumped() const;

    std::atomic<double> FInaccuracy{0.0};
    std::atomic<bool> FNetworkTimeKnown{false};
    mutable std::mutex FCheckLock;
    std::function<void()> FOnChecked; // under FCheckLock
    bool FClockChecked = false;
    double FCheckedMachine = 0; // the computer's clock in GMT, days
    qint64 FCheckedBoot = 0;    // milliseconds since boot
    TMachineClock FMachineClock;
    std::function<bool()> FOnlineCheck;
    QString FServer;
    int FTimeout = 2500;
    std::vector<std::shared_ptr<TTask>> FTasks; // the last is the one tracked
};

// The corrected "now", "today" and GMT "now" of the one clock.
inline TDateTime LocalDateTimeNow()
{
    return TDateTimeObject::Instance().LocalDateTime();
}
inline TDateTime LocalDateToday()
{
    return TDateTimeObject::Instance().LocalDate();
}
inline TDateTime GMTDateTimeNow()
{
    return TDateTimeObject::Instance().GMTDateTime();
}

// Milliseconds since the computer started, the time asleep included: a clock
// that nobody sets, to measure spans of this run by (the computer's clock
// may be set forward or back meanwhile).
qint64 BootMSecs();

// One SNTP request (UDP) to AServer ("host" or "host:port"): the server's
// time as local time. Raises EOSError on any failure or after AMSecs without
// an answer.
TDateTime RequestNetworkDateTime(const QString &AServer, int AMSecs);

// The computer has a network interface up besides loopback.
bool ComputerIsOnline();
