#pragma once
// A process-wide value (a table of hooks, a registry's setting) for one
// test, put back when the scope ends: the tests of one program share such
// values, so a test that needs one as it is at the program's start (no hook
// set) or sets one leaves it as it found it.
#include <utility>

template <class T>
class ValueScope
{
public:
    // Keeps the value as it is, to be put back at the end.
    explicit ValueScope(T &AValue) : FValue(AValue), FOld(AValue) {}
    // Sets ANew for the scope.
    ValueScope(T &AValue, T ANew) : ValueScope(AValue) { FValue = std::move(ANew); }
    ~ValueScope() { FValue = std::move(FOld); }
    ValueScope(const ValueScope &) = delete;
    ValueScope &operator=(const ValueScope &) = delete;

private:
    T &FValue;
    T FOld;
};
