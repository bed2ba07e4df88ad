#pragma once
// Money: a fixed-point amount held as a 64-bit count of 1/10,000 of the
// currency unit. A float becomes money rounded half to even; rounding to cents
// rounds half away from zero.
#include <QString>
#include <QtGlobal>

#include <compare>

// AValue rounded to a whole number, a tie going to the even number; False for
// NaN, infinities and values outside the 64-bit range.
bool TryRoundHalfEven(double AValue, qint64 &AResult);

class TMoney
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr TMoney() = default;
    static constexpr TMoney FromRaw(qint64 ARaw)
    {
        TMoney m;
        m.FRaw = ARaw;
        return m;
    }
    // Whole currency units; EConvertError when out of range.
    static TMoney FromInt(qint64 AUnits);
    // AValue × 10,000 rounded half to even; EConvertError for NaN, infinities
    // and values out of range.
    static TMoney FromDouble(double AValue);
    static bool TryFromDouble(double AValue, TMoney &AResult);

    constexpr qint64 Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / double(Scale); }
    // Whole units, the fraction cut toward zero.
    constexpr qint64 Trunc() const { return FRaw / Scale; }
    // Rounded to 1/100 of the unit, halves away from zero.
    TMoney RoundToCents() const;

    // The general text: no digit groups, no trailing zeros in the fraction,
    // ADecimalSeparator between whole and fraction ("12.5", "-0.0001", "3").
    QString ToString(QChar ADecimalSeparator = QLatin1Char('.')) const;

    constexpr TMoney operator-() const { return FromRaw(-FRaw); }
    constexpr TMoney operator+(TMoney AOther) const { return FromRaw(FRaw + AOther.FRaw); }
    constexpr TMoney operator-(TMoney AOther) const { return FromRaw(FRaw - AOther.FRaw); }
    TMoney &operator+=(TMoney AOther)
    {
        FRaw += AOther.FRaw;
        return *this;
    }
    TMoney &operator-=(TMoney AOther)
    {
        FRaw -= AOther.FRaw;
        return *this;
    }
    constexpr auto operator<=>(const TMoney &) const = default;

private:
    qint64 FRaw = 0;
};
