/*
 * Converts whole numbers and doubles to the scaled 64-bit count, rounds that count to cents and
 * writes it as text. Doubles pass through TryRoundHalfEven, which also rejects what cannot fit;
 * the throwing conversions report the offending value in a localized message.
 */
#include "base/values/cuMoney.h"

#include "base/formulas/cuVariant.h"
#include "base/values/cuLocalization.h"

#include <cmath>
#include <limits>

namespace
{

constexpr TLocalizedString sOutOfRange{u"Money value %1 is out of range",
                                       u"Денежное значение %1 вне допустимого диапазона"};

} // namespace

TMoney TMoney::FromInt(qint64 AUnits)
{
    // Dividing the maximum first keeps the check itself, and the multiplication after it, from
    // overflowing.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / Scale;
    if (AUnits > limit || AUnits < -limit)
        throw EConvertError(FormatLocalizedString(sOutOfRange, {QString::number(AUnits)}));
    return FromRaw(AUnits * Scale);
}

bool TryRoundHalfEven(double AValue, qint64 &AResult)
{
    if (!std::isfinite(AValue))
        return false;
    // Floor keeps diff from 0 up to 1 for negatives too: -2.5 gives -3 and 0.5, and as -3 is odd
    // the result is -2; 2.5 stays at 2.
    double whole = std::floor(AValue);
    const double diff = AValue - whole;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(whole, 2.0) != 0))
        whole += 1;
    // 2^63 is exactly representable; every double below it fits in qint64.
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
        return false;
    AResult = qint64(whole);
    return true;
}

bool TMoney::TryFromDouble(double AValue, TMoney &AResult)
{
    qint64 raw = 0;
    if (!TryRoundHalfEven(AValue * double(Scale), raw))
        return false;
    AResult = FromRaw(raw);
    return true;
}

TMoney TMoney::FromDouble(double AValue)
{
    TMoney result;
    if (!TryFromDouble(AValue, result))
        throw EConvertError(
            FormatLocalizedString(sOutOfRange, {FloatToGeneralText(AValue, QLatin1Char('.'))}));
    return result;
}

TMoney TMoney::RoundToCents() const
{
    // Quotient and remainder are cut toward zero, so r carries the sign: raw 123450 gives 1234 and
    // 50, hence 123500, and -123450 gives -123500.
    qint64 q = FRaw / 100;
    const qint64 r = FRaw % 100;
    if (r >= 50)
        ++q;
    else if (r <= -50)
        --q;
    return FromRaw(q * 100);
}

QString TMoney::ToString(QChar ADecimalSeparator) const
{
    const bool negative = FRaw < 0;
    // Unsigned subtraction yields the magnitude even of the lowest qint64, whose plain negation
    // would overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(FRaw) : quint64(FRaw);
    QString result = QString::number(magnitude / Scale);
    quint64 fraction = magnitude % Scale;
    if (fraction != 0) {
        // Counts the places left so that leading zeros return: raw 120500 has fraction 500, cut to
        // 5 with 2 digits, giving "12.05".
        int digits = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        result += ADecimalSeparator + QString::number(fraction).rightJustified(digits, u'0');
    }
    return negative ? QLatin1Char('-') + result : result;
}
