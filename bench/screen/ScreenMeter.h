#pragma once
// An on-screen meter independent of the program it measures: it gives input
// through the X server as a user's mouse does (XTest) and reads back what the
// server shows. It follows the server's damage reports on the root window
// (XDamage), reads each damaged area back (XShm) and compares it with what
// it read before: the moment it saw the last area that changed is the last
// changed frame. Times are of the steady clock, in nanoseconds (the clock
// both processes share).
#include <cstdint>
#include <memory>
#include <string>

class TScreenMeter
{
public:
    TScreenMeter();
    ~TScreenMeter();
    TScreenMeter(const TScreenMeter &) = delete;
    TScreenMeter &operator=(const TScreenMeter &) = delete;

    // Opens the display; empty, or what the server lacks.
    std::string Open(const std::string &ADisplay);
    int Width() const;
    int Height() const;
    // The connection's descriptor, to wait on beside others (then Poll(0)).
    // Reports the connection has read already wait in its queue and do not
    // wake such a wait: wait on the descriptor only while none is queued.
    int FileDescriptor() const;
    bool Queued() const;

    // The pointer to (X, Y) of the screen.
    void MovePointer(int X, int Y);
    // The left button pressed and released ACount times at the pointer (two:
    // a double click); the steady clock's time as the first press went out.
    int64_t Click(int ACount);

    // What the screen shows now is taken as the reference: the areas reported
    // damaged so far are read back, but no change counts.
    void Reset();
    // Waits up to ATimeoutMs for damage, reads back what was reported and
    // notes the moment of each change; whether anything changed.
    bool Poll(int ATimeoutMs);
    // Since Reset: the moment of the last change seen (0: none), and how
    // many reports showed a change.
    int64_t LastChangeNs() const { return FLastChangeNs; }
    int Changes() const { return FChanges; }
    // The steady clock's time of the last damage report read (changed or not).
    int64_t LastReportNs() const { return FLastReportNs; }

private:
    struct TData;
    bool ReadBack(bool ACount);
    std::unique_ptr<TData> D;
    int64_t FLastChangeNs = 0;
    int64_t FLastReportNs = 0;
    int FChanges = 0;
};
