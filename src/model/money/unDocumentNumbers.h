#pragma once
// Numbers of new agreements and invoices from the user's mask. The caller
// gathers the numbers already given once (a set, so that every candidate is
// one look-up), then asks for the next one:
//
//   TDocumentNumbers numbers;
//   for (each counted record) numbers.Add(number);
//   const QString next = NextDocumentNumber(mask, numbers, LocalDateToday());
//
// An empty mask proposes the largest whole number plus one (empty when no
// number is a positive whole number). Otherwise "{NOWYEARYY}", "{NOWMONTHMM}"
// and "{NOWDAY}" take today's date and "{NUM}" a counter from 1; a taken
// number without "{NUM}" in the mask gets it appended ("1043" → "10431").
#include "base/values/cuDateTime.h"

#include <QSet>
#include <QString>

class TDocumentNumbers
{
public:
    void Add(const QString &ANumber);
    bool Contains(const QString &ANumber) const { return FNumbers.contains(ANumber); }
    // The largest number that is a whole number; 0 when none is positive.
    qint64 Largest() const { return FLargest; }
    qsizetype Count() const { return FNumbers.size(); }

private:
    QSet<QString> FNumbers;
    qint64 FLargest = 0;
};

// The mask with the date macros of ADate replaced (case-sensitive).
QString ReplaceNowDateMacros(const QString &AMask, TDateTime ADate);
QString NextDocumentNumber(const QString &AMask, const TDocumentNumbers &ANumbers, TDateTime AToday);
