#pragma once
// Modal one-line input queries for a text, an integer, a floating-point
// number and money, with range checks. A typed value out of range or not a
// number shows a message and the query asks again with the typed text; Cancel
// answers false and leaves the caller's value as it came in.
#include "base/values/cuMoney.h"

#include <QString>

#include <functional>

bool StringInputQuery(const QString &ACaption, const QString &APrompt, QString &AValue);
bool IntegerInputQuery(const QString &ACaption, const QString &APrompt, int &AValue,
                       const int *AMinValue = nullptr, const int *AMaxValue = nullptr);
bool FloatInputQuery(const QString &ACaption, const QString &APrompt, double &AValue,
                     const double *AMinValue = nullptr, const double *AMaxValue = nullptr);
bool CurrencyInputQuery(const QString &ACaption, const QString &APrompt, TMoney &AValue,
                        const TMoney *AMinValue = nullptr, const TMoney *AMaxValue = nullptr);

// The one-line dialog the queries show: true on OK, with the typed text in
// AText. Tests replace it; an empty function restores the dialog.
using TInputQueryDialog =
    std::function<bool(const QString &ACaption, const QString &APrompt, QString &AText)>;
void SetInputQueryDialog(TInputQueryDialog ADialog);
