/*
 * Converts TVariant values to text, numbers, booleans and money under two sets of rules. The To
 * methods switch on the stored type, use the regional decimal separator and throw EConvertError
 * for what they cannot convert. The Fa functions serve formulas: they write and read fractions
 * with a point, take null as zero or empty text, and throw EFormula for text that is not a number.
 * Both sets share FloatToGeneralText for writing and TryTextToFloatStrict for reading, each
 * passing its own separator.
 */
#include "base/formulas/cuVariant.h"

#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{

// Asked for at each conversion and not kept here, so a change in the settings applies from the
// next call.
QChar RegionalDecimalSeparator()
{
    return FormatSettings().DecimalSeparator;
}

const char *TypeName(TVarType AType)
{
    switch (AType) {
    case TVarType::Null:
        return "Null";
    case TVarType::Boolean:
        return "Boolean";
    case TVarType::Integer:
        return "Integer";
    case TVarType::Int64:
        return "Int64";
    case TVarType::Float:
        return "Double";
    case TVarType::Money:
        return "Currency";
    case TVarType::Text:
        return "String";
    case TVarType::TextArray:
        return "Array of String";
    }
    return "Unknown";
}

// Marked noreturn because the conversion methods end with this call and have no return statement
// after it.
[[noreturn]] void CastError(TVarType AFrom, const char *ATo)
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(QLatin1String(TypeName(AFrom)), QLatin1String(ATo)));
}

// Base 10 is fixed, so a leading zero does not mean octal: "010" is 10.
bool TryTextToInt64(QStringView AText, qint64 &AValue)
{
    const QStringView t = AText.trimmed();
    bool ok = false;
    AValue = t.toLongLong(&ok, 10);
    return ok;
}

// Narrows to 32 bits and throws instead of wrapping when the value does not fit.
int CheckedInt(qint64 AValue)
{
    if (AValue < std::numeric_limits<int>::min() || AValue > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("Integer overflow: %1").arg(AValue));
    return int(AValue);
}

constexpr TLocalizedString sVariantNotANumber{u"Cannot convert \"%1\" to a number",
                                       u"Не удается преобразовать \"%1\" в число"};
constexpr TLocalizedString sVariantNotAnInteger{u"Cannot convert \"%1\" to an integer",
                                         u"Не удается преобразовать \"%1\" в целое число"};

// FaVarToStr writes these words and TryFormulaSpecialText reads them back, so both must use the
// same constants. The match is exact: other letter case or surrounding spaces are not recognised.
const QString KTrue = QStringLiteral("ИСТИНА");
const QString KFalse = QStringLiteral("ЛОЖЬ");

// The texts every formula conversion reads alike: "" and "ЛОЖЬ" are 0,
// "ИСТИНА" is 1.
bool TryFormulaSpecialText(const QString &AText, int &AValue)
{
    if (AText.isEmpty() || AText == KFalse)
        AValue = 0;
    else if (AText == KTrue)
        AValue = 1;
    else
        return false;
    return true;
}

} // namespace

// Writes at most 15 significant digits without trailing zeros. Whole numbers and short decimals
// take quick routes that must give the same text as the general route at the end; a change to the
// layout has to be made in all of them.
QString FloatToGeneralText(double AValue, QChar ADecimalSeparator)
{
    if (std::isnan(AValue))
        return QStringLiteral("NAN");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal to 0 as well, so it is written without a sign.
    if (AValue == 0)
        return QStringLiteral("0");
    // A whole number of at most 15 digits (counts, money in whole roubles)
    // is its digits, as the general way below writes it.
    if (std::fabs(AValue) < 1e15 && AValue == std::trunc(AValue))
        return QString::number(qint64(AValue));
    // A number of one to four decimals (money, ratings, rates): when the
    // double nearest to r / 10^k is the value, that decimal has at most 15
    // significant digits and lies within half a unit of the 15th digit of
    // the value, so the general way below gives exactly its digits.
    static constexpr double Scales[] = {10, 100, 1000, 10000};
    // The smallest scale that fits wins, so no trailing zero appears: 12.5 stops at the first
    // scale with r = 125. A value such as 1/3 matches none of the four and goes on to the general
    // route.
    for (int k = 0; k < 4; ++k) {
        const double r = std::nearbyint(AValue * Scales[k]);
        // Larger scales only make r larger, so the search ends here instead of trying the next
        // one.
        if (!(std::fabs(r) < 1e15))
            break;
        if (r / Scales[k] != AValue)
            continue;
        char buffer[24];
        // The digits are written without a sign, so count is purely the number of digits and the
        // split below holds for negative values too. to_chars adds no terminating zero, hence the
        // explicit lengths.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, qint64(std::fabs(r)));
        Q_UNUSED(ec);
        const qsizetype count = end - buffer, decimals = k + 1;
        QString result;
        result.reserve(count + 4);
        if (AValue < 0)
            result += QLatin1Char('-');
        // For 1234.5 the digits are "12345" with one decimal, which splits into "1234" and "5".
        if (count > decimals) {
            result += QLatin1String(buffer, count - decimals);
            result += ADecimalSeparator;
            result += QLatin1String(buffer + count - decimals, decimals);
        } else {
            // Too few digits for a whole part: 0.05 gives r = 5 at scale 100, so one digit for two
            // decimals, and one zero is put in front to make "0.05".
            result += QLatin1Char('0');
            result += ADecimalSeparator;
            result += QString(decimals - count, u'0');
            result += QLatin1String(buffer, count);
        }
        return result;
    }
    // 15 significant digits: d.dddddddddddddde±x
    char buffer[40];
    // Precision 14 counts the digits after the point, so with the leading one there are 15. The
    // rounding happens here, and the exponent read below already reflects it.
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::scientific, 14);
    Q_UNUSED(ec);
    const std::string_view text(buffer, size_t(end - buffer));
    const size_t ePos = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over.
    std::from_chars(text.data() + ePos + (text[ePos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    // At least one digit is kept, because the layouts below read digits[0].
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    QString result;
    if (negative)
        result += QLatin1Char('-');
    // Very large and very small values use the exponent form, with no plus sign: digits "15" with
    // exponent 20 give "1.5E20", and 0.00001 gives "1E-5".
    if (exponent >= 15 || exponent < -4) {
        result += QLatin1Char(digits[0]);
        if (digits.size() > 1)
            result +=
                ADecimalSeparator + QLatin1String(digits.data() + 1, qsizetype(digits.size() - 1));
        result += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent < 0) {
        // Exponents -4 to -1: for 0.00012 the exponent is -4, so three zeros stand between the
        // separator and "12".
        result += QLatin1Char('0') + QString(ADecimalSeparator) + QString(-exponent - 1, u'0') +
                  QLatin1String(digits.data(), qsizetype(digits.size()));
    } else {
        // The exponent is 0 to 14 here, so the whole part has 1 to 15 digits.
        const size_t wholeCount = size_t(exponent) + 1;
        if (digits.size() <= wholeCount) {
            // Reached when rounding to 15 digits yields a whole number: 99999.99999999999 becomes
            // the single digit "1" with exponent 5, and five zeros are added to give "100000".
            result += QLatin1String(digits.data(), qsizetype(digits.size())) +
                      QString(qsizetype(wholeCount - digits.size()), u'0');
        } else {
            result +=
                QLatin1String(digits.data(), qsizetype(wholeCount)) + QString(ADecimalSeparator) +
                QLatin1String(digits.data() + wholeCount, qsizetype(digits.size() - wholeCount));
        }
    }
    return result;
}

// Checks the text against a fixed grammar while copying it to ASCII, then lets from_chars parse
// the copy, so the C locale setting has no influence. Group separators, "inf", "nan" and
// hexadecimal are refused. AValue is written only on success.
bool TryTextToFloatStrict(QStringView AText, QChar ADecimalSeparator, double &AValue)
{
    const QStringView t = AText.trimmed();
    if (t.isEmpty() || t.size() > 400)
        return false;
    std::string ascii;
    ascii.reserve(size_t(t.size()));
    qsizetype i = 0;
    // Only 0 to 9 count; digits of other scripts are refused, which also keeps the casts to char
    // below lossless.
    const auto isDigit = [&t](qsizetype k) {
        return k < t.size() && t[k].unicode() >= '0' && t[k].unicode() <= '9';
    };
    const auto sign = [&]() {
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
            // Only a minus is copied, since from_chars does not accept a leading plus.
            if (t[i] == u'-')
                ascii += '-';
            ++i;
        }
    };
    // Sign, digits with one optional decimal point, at least one digit.
    sign();
    bool digits = false;
    for (; isDigit(i); ++i, digits = true)
        ascii += char(t[i].unicode());
    // A point is accepted beside the given separator and either is copied as a point. The digits
    // flag covers both sides, so "5." and ".5" pass while "." alone fails.
    if (i < t.size() && (t[i] == ADecimalSeparator || t[i] == u'.')) {
        ascii += '.';
        for (++i; isDigit(i); ++i, digits = true)
            ascii += char(t[i].unicode());
    }
    if (!digits)
        return false;
    // An optional exponent: "e" or "E", a sign, at least one digit.
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ascii += 'e';
        ++i;
        sign();
        if (!isDigit(i))
            return false;
        for (; isDigit(i); ++i)
            ascii += char(t[i].unicode());
    }
    // Anything left over, such as a unit or a second separator, makes the whole text invalid.
    if (i != t.size())
        return false;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // A well-formed number can still fail here: "1e999" is out of range for a double.
    if (ec != std::errc() || ptr != ascii.data() + ascii.size())
        return false;
    AValue = value;
    return true;
}

// Booleans and text holding a number are not numeric here, although ToFloat converts them.
bool TVariant::IsNumeric() const
{
    switch (Type()) {
    case TVarType::Integer:
    case TVarType::Int64:
    case TVarType::Float:
    case TVarType::Money:
        return true;
    default:
        return false;
    }
}

// Text made only of spaces is not empty, and neither is an array without elements.
bool TVariant::IsEmpty() const
{
    return IsNull() || (Type() == TVarType::Text && AsText().isEmpty());
}

QString TVariant::ToText() const
{
    const QChar separator = RegionalDecimalSeparator();
    switch (Type()) {
    case TVarType::Null:
        return QString();
    case TVarType::Boolean:
        // English words, unlike FaVarToStr, which writes the formula words for the same value.
        return AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case TVarType::Integer:
        return QString::number(AsInteger());
    case TVarType::Int64:
        return QString::number(AsInt64());
    case TVarType::Float:
        return FloatToGeneralText(AsFloat(), separator);
    case TVarType::Money:
        return AsMoney().ToString(separator);
    case TVarType::Text:
        return AsText();
    case TVarType::TextArray:
        return AsTextArray().join(QLatin1Char(','));
    }
    return QString();
}

// Text may be "true" or "false" in either case, or a number, where nonzero means true. Null,
// arrays and other text, including empty text, end in the cast error.
bool TVariant::ToBoolean() const
{
    switch (Type()) {
    case TVarType::Boolean:
        return AsBoolean();
    case TVarType::Integer:
        return AsInteger() != 0;
    case TVarType::Int64:
        return AsInt64() != 0;
    case TVarType::Float:
        return AsFloat() != 0;
    case TVarType::Money:
        return AsMoney().Raw() != 0;
    case TVarType::Text: {
        const QStringView t = QStringView(AsText()).trimmed();
        if (t.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        double value = 0;
        if (TryTextToFloatStrict(t, RegionalDecimalSeparator(), value))
            return value != 0;
        break;
    }
    default:
        break;
    }
    CastError(Type(), "Boolean");
}

qint64 TVariant::ToInt64() const
{
    qint64 result = 0;
    switch (Type()) {
    case TVarType::Boolean:
        return AsBoolean() ? 1 : 0;
    case TVarType::Integer:
        return AsInteger();
    case TVarType::Int64:
        return AsInt64();
    case TVarType::Float:
        if (TryRoundHalfEven(AsFloat(), result))
            return result;
        break;
    case TVarType::Money: {
        // Half to even on the fraction, exactly.
        const qint64 raw = AsMoney().Raw();
        // Division truncates toward zero and the remainder takes the sign of the amount, so each
        // sign has its own branch. At exactly half only an odd q moves away from zero: 2.5 stays
        // 2, 3.5 becomes 4, and -3.5 has q = -3 and becomes -4.
        qint64 q = raw / TMoney::Scale;
        const qint64 r = raw % TMoney::Scale;
        const qint64 half = TMoney::Scale / 2;
        if (r > half || (r == half && (q & 1)))
            ++q;
        else if (r < -half || (r == -half && (q & 1)))
            --q;
        return q;
    }
    case TVarType::Text: {
        // Whole numbers are tried first because a double cannot hold every 64-bit integer:
        // 9007199254740993 would lose its last unit. Only then is the text read as a fraction and
        // rounded.
        if (TryTextToInt64(AsText(), result))
            return result;
        double value = 0;
        if (TryTextToFloatStrict(AsText(), RegionalDecimalSeparator(), value) &&
            TryRoundHalfEven(value, result))
            return result;
        break;
    }
    default:
        break;
    }
    CastError(Type(), "Int64");
}

int TVariant::ToInteger() const
{
    // Caught here so that the message names Integer; ToInt64 would also refuse these types but
    // report Int64.
    if (Type() == TVarType::Null || Type() == TVarType::TextArray)
        CastError(Type(), "Integer");
    return CheckedInt(ToInt64());
}

// Null is refused like an array; callers that want zero for it use VarToFloatOrZero.
double TVariant::ToFloat() const
{
    switch (Type()) {
    case TVarType::Boolean:
        return AsBoolean() ? 1 : 0;
    case TVarType::Integer:
        return AsInteger();
    case TVarType::Int64:
        return double(AsInt64());
    case TVarType::Float:
        return AsFloat();
    case TVarType::Money:
        return AsMoney().ToDouble();
    case TVarType::Text: {
        double value = 0;
        if (TryTextToFloatStrict(AsText(), RegionalDecimalSeparator(), value))
            return value;
        break;
    }
    default:
        break;
    }
    CastError(Type(), "Double");
}

// Integers go straight to TMoney without passing through a double. Other types take the ToFloat
// route, so null and unreadable text throw there.
TMoney TVariant::ToMoney() const
{
    switch (Type()) {
    case TVarType::Money:
        return AsMoney();
    case TVarType::Integer:
        return TMoney::FromInt(AsInteger());
    case TVarType::Int64:
        return TMoney::FromInt(AsInt64());
    default:
        return TMoney::FromDouble(ToFloat());
    }
}

// Empty text becomes null, and VarToText turns null back into empty text, so a text survives the
// round trip.
TVariant TextToVar(const QString &AText)
{
    return AText.isEmpty() ? TVariant() : TVariant(AText);
}

QString VarToText(const TVariant &AValue)
{
    return AValue.ToText();
}

// Only null is replaced; empty text still throws, as in ToInteger. The two functions below treat
// it the same way.
int VarToIntOrZero(const TVariant &AValue)
{
    return AValue.IsNull() ? 0 : AValue.ToInteger();
}

double VarToFloatOrZero(const TVariant &AValue)
{
    return AValue.IsNull() ? 0.0 : AValue.ToFloat();
}

bool VarToBoolOrFalse(const TVariant &AValue)
{
    return AValue.IsNull() ? false : AValue.ToBoolean();
}

// Fractions get a point whatever the region, so that FaVarToFloat can read the result back. The
// remaining types have no fraction and share ToText.
QString FaVarToStr(const TVariant &AValue)
{
    switch (AValue.Type()) {
    case TVarType::Boolean:
        return AValue.AsBoolean() ? KTrue : KFalse;
    case TVarType::Float:
        return FloatToGeneralText(AValue.AsFloat(), QLatin1Char('.'));
    case TVarType::Money:
        return AValue.AsMoney().ToString(QLatin1Char('.'));
    default:
        return AValue.ToText();
    }
}

double FaVarToFloat(const TVariant &AValue)
{
    switch (AValue.Type()) {
    case TVarType::Null:
        return 0;
    case TVarType::Text:
    case TVarType::TextArray: {
        // An array is joined by commas first, so one numeric element reads as that number, while
        // "1,2" from two elements is refused.
        const QString text = AValue.ToText();
        int special = 0;
        if (TryFormulaSpecialText(text, special))
            return special;
        double value = 0;
        // The point is the only separator here: "1,5" throws EFormula even where the region uses a
        // comma.
        if (!TryTextToFloatStrict(text, QLatin1Char('.'), value))
            throw EFormula(FaNotANumberText(text));
        return value;
    }
    default:
        return AValue.ToFloat();
    }
}

int FaVarToInt(const TVariant &AValue)
{
    switch (AValue.Type()) {
    case TVarType::Null:
        return 0;
    case TVarType::Boolean:
        return AValue.AsBoolean() ? 1 : 0;
    case TVarType::Integer:
        return AValue.AsInteger();
    default:
        break;
    }
    // Other types are converted through their text, so fractions are refused, not rounded: a Float
    // of 3.0 is "3" and gives 3, while 2.5 throws, though ToInteger would give 2. An Int64 of
    // 3000000000 also throws, as toInt cannot hold it.
    const QString text = AValue.ToText();
    int special = 0;
    if (TryFormulaSpecialText(text, special))
        return special;
    bool ok = false;
    const int value = QStringView(text).trimmed().toInt(&ok, 10);
    if (!ok)
        throw EFormula(FormatLocalizedString(sVariantNotAnInteger, {text}));
    return value;
}

QString FaNotANumberText(const QString &AText)
{
    return FormatLocalizedString(sVariantNotANumber, {AText});
}

// Goes through the number, so null, empty text, "ЛОЖЬ" and zero are false. The English word "True"
// is not a formula word and throws EFormula, although ToBoolean accepts it.
bool FaVarToBool(const TVariant &AValue)
{
    return FaVarToFloat(AValue) != 0;
}
