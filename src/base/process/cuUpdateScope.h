#pragma once
// A BeginUpdate/EndUpdate bracket held for a scope: an error between the two
// never leaves the object locked (a view that no longer repaints, filters
// that no longer apply, settings that are no longer written), and what was
// changed before the error is ended as usual.
#include <exception>

template <class T>
class TUpdateScope
{
public:
    // A null object brackets nothing.
    explicit TUpdateScope(T *AObject) : FObject(AObject), FExceptions(std::uncaught_exceptions())
    {
        if (FObject)
            FObject->BeginUpdate();
    }
    explicit TUpdateScope(T &AObject) : TUpdateScope(&AObject) {}
    // A failure of the end itself passes on, unless another one is already
    // on its way.
    ~TUpdateScope() noexcept(false)
    {
        if (!FObject)
            return;
        if (std::uncaught_exceptions() == FExceptions) {
            FObject->EndUpdate();
            return;
        }
        try {
            FObject->EndUpdate();
        } catch (...) {
        }
    }
    TUpdateScope(const TUpdateScope &) = delete;
    TUpdateScope &operator=(const TUpdateScope &) = delete;

private:
    T *FObject;
    int FExceptions;
};
