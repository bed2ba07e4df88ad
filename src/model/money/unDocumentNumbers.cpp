/*
 * Collects the numbers already in use and works out a free one from a mask. NextDocumentNumber
 * fills in the date once, then raises the counter until the set does not contain the resulting
 * text.
 */
#include "model/money/unDocumentNumbers.h"

#include <QDate>

void TDocumentNumbers::Add(const QString &ANumber)
{
    FNumbers.insert(ANumber);
    bool ok = false;
    const qint64 value = ANumber.toLongLong(&ok);
    // Text that is no whole number, or does not fit 64 bits, is kept in the set only: after "7",
    // "A-12" and "15" the largest is 15.
    if (ok && value > FLargest)
        FLargest = value;
}

QString ReplaceNowDateMacros(const QString &AMask, TDateTime ADate)
{
    const QDate date = QDateFromDate(ADate);
    QString result = AMask;
    result.replace(QStringLiteral("{NOWYEARYY}"), date.toString(QStringLiteral("yy")));
    result.replace(QStringLiteral("{NOWMONTHMM}"), date.toString(QStringLiteral("MM")));
    result.replace(QStringLiteral("{NOWDAY}"), date.toString(QStringLiteral("dd")));
    return result;
}

QString NextDocumentNumber(const QString &AMask, const TDocumentNumbers &ANumbers, TDateTime AToday)
{
    if (AMask.isEmpty())
        return ANumbers.Largest() > 0 ? QString::number(ANumbers.Largest() + 1) : QString();
    QString mask = ReplaceNowDateMacros(AMask, AToday);
    const QString num = QStringLiteral("{NUM}");
    qint64 counter = 1;
    // Holds mask by reference, so a "{NUM}" appended below takes part in the next candidate.
    const auto candidate = [&] {
        QString text = mask;
        return text.replace(num, QString::number(counter));
    };
    QString result = candidate();
    if (ANumbers.Contains(result)) {
        if (!mask.contains(num))
            mask += num;
        result = candidate();
        while (ANumbers.Contains(result)) {
            ++counter;
            result = candidate();
        }
    }
    return result;
}
