#pragma once
// The session's currency sign (and whether money shows its cents) for one
// test, restored when the scope ends: the tests of one program share the
// session, so a test that reads money texts ("1 500 ₽") sets what it reads,
// and one that changes the setting leaves it as it found it.
#include "base/process/cuApplicationSession.h"

#include <QString>

class CurrencyScope
{
public:
    // Keeps the setting as it is, to be restored at the end.
    CurrencyScope()
        : FCurrency(ApplicationSession()->CurrencyString()),
          FCents(ApplicationSession()->ShowCurrencyCents())
    {
    }
    explicit CurrencyScope(const QString &ACurrency) : CurrencyScope()
    {
        ApplicationSession()->SetCurrencyString(ACurrency);
    }
    CurrencyScope(const QString &ACurrency, bool AShowCents) : CurrencyScope(ACurrency)
    {
        ApplicationSession()->SetShowCurrencyCents(AShowCents);
    }
    ~CurrencyScope()
    {
        ApplicationSession()->SetCurrencyString(FCurrency);
        ApplicationSession()->SetShowCurrencyCents(FCents);
    }
    CurrencyScope(const CurrencyScope &) = delete;
    CurrencyScope &operator=(const CurrencyScope &) = delete;

private:
    QString FCurrency;
    bool FCents;
};
