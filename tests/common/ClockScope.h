#pragma once
// The one clock for one test: the computer clock it reads and its
// correction, put back when the scope ends. The tests of one program share
// the clock, so a test that reads a set time sets both (a correction an
// earlier test left, say from a store's clock, would move it), and one that
// moves the correction leaves it as it found it.
#include "base/net/cuDateTimeObject.h"

class ClockScope
{
public:
    // Keeps the clock as it is, to be put back at the end.
    ClockScope()
        : FMachine(TDateTimeObject::Instance().MachineClock()),
          FInaccuracy(TDateTimeObject::Instance().Inaccuracy())
    {
    }
    // The computer clock AMachine, corrected by AInaccuracy days.
    explicit ClockScope(TDateTimeObject::TMachineClock AMachine, double AInaccuracy = 0)
        : ClockScope()
    {
        TDateTimeObject::Instance().SetMachineClock(AMachine);
        TDateTimeObject::Instance().SetInaccuracy(AInaccuracy);
    }
    ~ClockScope()
    {
        TDateTimeObject::Instance().SetMachineClock(FMachine);
        TDateTimeObject::Instance().SetInaccuracy(FInaccuracy);
    }
    ClockScope(const ClockScope &) = delete;
    ClockScope &operator=(const ClockScope &) = delete;

private:
    TDateTimeObject::TMachineClock FMachine;
    double FInaccuracy;
};
