#pragma once
// TVariant: the dynamically typed value that fields, formulas and macros pass
// around: null, Boolean, integer, 64-bit integer, float (also dates as day
// numbers), money, text, or an array of texts.
//
// Two families of conversions live here:
// - the standard ones (members To…, VarToText, Var…OrZero), which read texts in
//   the regional format (cuFormatSettings.h) and raise EConvertError when a value does not
//   convert;
// - the formula ones (FaVarTo…), which write and read numbers with "." and
//   raise EFormula with the formula language's own messages.
#include "base/process/cuExceptions.h"
#include "base/values/cuMoney.h"

#include <QString>
#include <QStringList>

#include <variant>

// A value that does not convert to the wanted type.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EConvertError"); }
};

// Every error of a formula: parsing, checking, linking, evaluating. Errors
// found in the text carry the position (from 0) of the character or token
// at fault; -1 when there is none.
class EFormula : public Exception
{
public:
    explicit EFormula(QString AMessage, int APosition = -1)
        : Exception(std::move(AMessage)), FPosition(APosition)
    {
    }
    QString ClassName() const override { return QStringLiteral("EFormula"); }
    int Position() const { return FPosition; }

private:
    int FPosition;
};

enum class TVarType : quint8 { Null, Boolean, Integer, Int64, Float, Money, Text, TextArray };

class TVariant
{
public:
    TVariant() = default;
    TVariant(bool AValue) : FValue(AValue) {}
    TVariant(int AValue) : FValue(AValue) {}
    TVariant(qint64 AValue) : FValue(AValue) {}
    TVariant(double AValue) : FValue(AValue) {}
    TVariant(TMoney AValue) : FValue(AValue) {}
    TVariant(const QString &AValue) : FValue(AValue) {}
    TVariant(QString &&AValue) : FValue(std::move(AValue)) {}
    TVariant(const char16_t *AValue) : FValue(QString::fromUtf16(AValue)) {}
    TVariant(const QStringList &AValue) : FValue(AValue) {}
    // A narrow literal would silently become a Boolean.
    TVariant(const char *) = delete;

    TVarType Type() const { return TVarType(FValue.index()); }
    bool IsNull() const { return Type() == TVarType::Null; }
    bool IsNumeric() const;
    // Null, or a text that is empty.
    bool IsEmpty() const;

    // The held value; the type must match (checked in debug builds).
    bool AsBoolean() const { return std::get<bool>(FValue); }
    int AsInteger() const { return std::get<int>(FValue); }
    qint64 AsInt64() const { return std::get<qint64>(FValue); }
    double AsFloat() const { return std::get<double>(FValue); }
    TMoney AsMoney() const { return std::get<TMoney>(FValue); }
    const QString &AsText() const { return std::get<QString>(FValue); }
    const QStringList &AsTextArray() const { return std::get<QStringList>(FValue); }

    // Standard conversions. Null converts to the empty text only; to any other
    // type it raises EConvertError, as does a text that does not read as the
    // wanted type. Floats become integers rounded half to even; True is 1.
    QString ToText() const;
    bool ToBoolean() const;
    int ToInteger() const;
    qint64 ToInt64() const;
    double ToFloat() const;
    TMoney ToMoney() const;

    // Same type and same value (floats compare exactly).
    bool operator==(const TVariant &AOther) const { return FValue == AOther.FValue; }

private:
    std::variant<std::monostate, bool, int, qint64, double, TMoney, QString, QStringList> FValue;
};

// A number in the general format: up to 15 significant digits, no digit
// groups, no trailing zeros, scientific form ("1E20", "1.5E-7") for very large
// and very small magnitudes; "NAN", "INF", "-INF".
QString FloatToGeneralText(double AValue, QChar ADecimalSeparator);
// Reads an optional sign, digits with one optional ADecimalSeparator or ".",
// and an optional exponent; blanks around are allowed.
bool TryTextToFloatStrict(QStringView AText, QChar ADecimalSeparator, double &AValue);

// Null for an empty text, else the text.
TVariant TextToVar(const QString &AText);
// Empty for Null, else ToText().
QString VarToText(const TVariant &AValue);
int VarToIntOrZero(const TVariant &AValue);
double VarToFloatOrZero(const TVariant &AValue);
bool VarToBoolOrFalse(const TVariant &AValue);

// Formula conversions.
// Null and "" give ""; Booleans "ИСТИНА"/"ЛОЖЬ"; numbers in the general
// format with "."; texts themselves.
QString FaVarToStr(const TVariant &AValue);
// Null and "" give 0; Booleans and "ИСТИНА"/"ЛОЖЬ" 1/0; texts read with ".".
double FaVarToFloat(const TVariant &AValue);
// As FaVarToFloat for Null, Booleans and those texts; integers themselves;
// anything else is written in the regional format and read as a whole number.
int FaVarToInt(const TVariant &AValue);
bool FaVarToBool(const TVariant &AValue);
// The formula error text for a text that is not a number.
QString FaNotANumberText(const QString &AText);
