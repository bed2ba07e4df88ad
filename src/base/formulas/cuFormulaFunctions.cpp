// The registry, the function base and the operators, number and logical
// functions of the formula language.
#include "base/formulas/cuFormulaFunctions.h"

#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// Provides what all formula functions share, together with the operators and the logical and
// number functions. FormulaFunctions builds one list on first use; Register stores a description,
// a kind and a creating function for each class, and Find looks a class up by name. A function
// object holds its arguments as child expressions: DoProcess checks their number, and CalcValue
// evaluates them on demand. This late evaluation is what lets the logical and conditional
// functions skip arguments. Results that must be whole go through FormulaWholeNumber, which also
// guards their range.
constexpr TLocalizedString sTooFewArgs{u"Not enough arguments of the function %1",
                                       u"Недостаточно аргументов функции %1"};
constexpr TLocalizedString sTooManyArgs{u"Too many arguments of the function %1",
                                        u"Избыток аргументов функции %1"};
constexpr TLocalizedString sTextTooLong{u"The text is too long", u"Слишком длинный текст"};
constexpr TLocalizedString sNotWhole{u"%1 is out of the range of whole numbers",
                                     u"%1 вне диапазона целых чисел"};

// ---------------------------------------------------------------- operators

class TFaSignFunction : public TFaFunction
{
public:
    // The kind separates a sign from the binary operator of the same name: "+" and "-" are each
    // registered twice, and Find tells them apart by fmkSign alone.
    TFaMethodKind GetKind() const override { return fmkSign; }
};

class TFaSignPlus : public TFaSignFunction
{
public:
    void GetData(TFaFunctionData &D) const override { D = {0, u"+"_s, {}, 1, 1, {}}; }
    // The operand is still read through X, so the result is its numeric value and not the operand
    // as it stood.
    TVariant CalcValue() override { return X(0); }
};

class TFaSignMinus : public TFaSignFunction
{
public:
    void GetData(TFaFunctionData &D) const override { D = {0, u"-"_s, {}, 1, 1, {}}; }
    TVariant CalcValue() override { return -X(0); }
};

// Adds up the chain of arguments from left to right. The limits of two in GetData make that the
// left and the right operand.
class TFaPlus : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),  u"+"_s, u"Сложение двух чисел."_s, 2, 2,
             {u"1+1"_s, u"1+10+10.5"_s}};
    }
    TFaMethodKind GetKind() const override { return fmkPlusMinus; }
    TVariant CalcValue() override
    {
        double sum = 0;
        for (TFaExpression *a = FirstExpression(); a; a = a->NextExpression())
            sum += FaVarToFloat(a->CalcValue());
        return sum;
    }
};

class TFaMinus : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"-"_s,
             u"Вычитание одного числа из другого."_s,
             2,
             2,
             {u"10-3"_s}};
    }
    TFaMethodKind GetKind() const override { return fmkPlusMinus; }
    TVariant CalcValue() override
    {
        double result = X(0);
        // The first argument is the starting value, so the walk begins at the second: 10-3 starts
        // with 10 and takes away 3.
        for (TFaExpression *a = Arg(1); a; a = a->NextExpression())
            result -= FaVarToFloat(a->CalcValue());
        return result;
    }
};

class TFaMul : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}), u"*"_s, u"Умножение двух чисел."_s, 2, 2, {u"2*3"_s}};
    }
    TFaMethodKind GetKind() const override { return fmkMulDiv; }
    TVariant CalcValue() override
    {
        // The left operand is evaluated in its own statement, since C++ leaves the order within
        // a*b open. This settles which error is reported when both operands fail. The comparisons
        // below do the same.
        const double a = X(0);
        return a * X(1);
    }
};

class TFaDiv : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),  u"/"_s, u"Деление одного числа на другое."_s, 2, 2,
             {u"10/2"_s, u"10.6/3.5"_s}};
    }
    TFaMethodKind GetKind() const override { return fmkMulDiv; }
    TVariant CalcValue() override
    {
        // The divisor is evaluated first, so with a zero divisor the dividend is not calculated at
        // all and its own errors do not appear.
        const double divisor = X(1);
        // Without this test a floating-point division would give infinity or NaN instead of an
        // error. EFormula is what lets ЕСЛИОШИБКА(5/0;...) return its second argument.
        if (divisor == 0)
            throw EFormula(FormulaDivisionByZeroText());
        return X(0) / divisor;
    }
};

// Remainder of whole numbers; fractional operands are rounded first. The sign follows the
// dividend, as with the C++ operator: ОСТАТ(-7;5) is -2 and ОСТАТ(100;-30) is 10.
class TFaMod : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"ОСТАТ"_s,
             u"Возвращает остаток от деления одного числа на другое."_s,
             2,
             2,
             {u"ОСТАТ(10;3)"_s, u"ОСТАТ(6;2)"_s, u"ОСТАТ(-7;5)"_s, u"ОСТАТ(100;-30)"_s}};
    }
    TVariant CalcValue() override
    {
        const double dividend = X(0);
        const double divisor = X(1);
        if (divisor == 0)
            throw EFormula(FormulaDivisionByZeroText());
        // Halves go to the even neighbour: 10.5 becomes 10, so ОСТАТ(10.5;3) is 1.
        const qint64 a = RoundToInt64(dividend);
        const qint64 b = RoundToInt64(divisor);
        // A divisor such as 0.4 passes the first test and becomes 0 only by rounding, so zero is
        // tested again; an integer remainder by zero is undefined in C++. This case has its own
        // exception type.
        if (b == 0)
            throw EDivByZero(FormulaDivisionByZeroText());
        // a % -1 is 0; computing it could overflow for the smallest a.
        return b == -1 ? qint64(0) : qint64(a % b);
    }

private:
    // Throws EConvertError when the rounded value does not fit 64 bits, as a plain cast of such a
    // double would be undefined.
    static qint64 RoundToInt64(double AValue)
    {
        qint64 result = 0;
        if (!TryRoundHalfEven(AValue, result))
            throw EConvertError(
                FormatLocalizedString(sNotWhole, {FloatToGeneralText(AValue, QLatin1Char('.'))}));
        return result;
    }
};

// Base of the comparisons. The ordering ones compare their operands as numbers, while equality and
// inequality compare them as texts.
class TFaCompare : public TFaFunction
{
public:
    TFaMethodKind GetKind() const override { return fmkCompare; }

protected:
    // Fixes the category and the two operands for all comparisons, leaving the name, description
    // and examples to the subclass.
    void SetData(TFaFunctionData &D, const QString &AName, const QString &ADescription,
                 QStringList AExamples) const
    {
        D = {FaCategories({fcGeneral}), AName, ADescription, 2, 2, std::move(AExamples)};
    }
};

class TFaMore : public TFaCompare
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        SetData(D, u">"_s, u"Больше."_s, {u"1>0"_s, u"100>200"_s});
    }
    TVariant CalcValue() override
    {
        const double a = X(0);
        return a > X(1);
    }
};

class TFaMoreEqual : public TFaCompare
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        SetData(D, u">="_s, u"Больше или равно."_s, {u"1>=0"_s, u"10>=9+1"_s, u"5>=6"_s});
    }
    TVariant CalcValue() override
    {
        const double a = X(0);
        return a >= X(1);
    }
};

class TFaLess : public TFaCompare
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        SetData(D, u"<"_s, u"Меньше."_s, {u"10<20"_s});
    }
    TVariant CalcValue() override
    {
        const double a = X(0);
        return a < X(1);
    }
};

class TFaLessEqual : public TFaCompare
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        SetData(D, u"<="_s, u"Меньше или равно."_s, {u"0<=1"_s, u"9+1<=10"_s, u"6<=5"_s});
    }
    TVariant CalcValue() override
    {
        const double a = X(0);
        return a <= X(1);
    }
};

class TFaEqual : public TFaCompare
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        SetData(D, u"="_s, u"Сравнение двух значений на равенство."_s,
                {u"1=2"_s, u"\"Текст\"=\"текст\""_s, u"\"Текст\"=\"Текст\""_s});
    }
    TVariant CalcValue() override
    {
        // Both sides are compared as texts, character by character and with case, so
        // "Текст"="текст" is false. Numbers are compared by their text form too.
        const QString a = T(0);
        return a == T(1);
    }
};

class TFaNotEqual : public TFaCompare
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        SetData(D, u"<>"_s, u"Сравнение двух значений на неравенство."_s,
                {u"1<>2"_s, u"\"Текст\"<>\"Текст\""_s});
    }
    TVariant CalcValue() override
    {
        // Must read its operands in the same way as TFaEqual, so that exactly one of the two is
        // true for the same values.
        const QString a = T(0);
        return a != T(1);
    }
};

// ---------------------------------------------------------------- logic

class TFaFalse : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcBoolean}),
             u"ЛОЖЬ"_s,
             u"Возвращает логическое значение ЛОЖЬ."_s,
             0,
             0,
             {}};
    }
    TVariant CalcValue() override { return false; }
};

class TFaTrue : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcBoolean}),
             u"ИСТИНА"_s,
             u"Возвращает логическое значение ИСТИНА."_s,
             0,
             0,
             {}};
    }
    TVariant CalcValue() override { return true; }
};

class TFaNot : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcBoolean}),
             u"НЕ"_s,
             u"Меняет логическое значение аргумента на противоположное."_s,
             1,
             1,
             {u"НЕ(ИСТИНА)"_s, u"НЕ(ЛОЖЬ)"_s}};
    }
    TVariant CalcValue() override { return !B(0); }
};

// True when no argument is false. FaAnyArgs leaves the number of conditions open, with two as the
// least.
class TFaAnd : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcBoolean}),
             u"И"_s,
             u"Проверка, что все условия верны."_s,
             2,
             FaAnyArgs,
             {u"И(1>0;2>1;ИСТИНА)"_s, u"И(1>0;2>3;5=5)"_s}};
    }
    TVariant CalcValue() override
    {
        // Stops at the first false condition; later ones are not evaluated, so an error in them
        // goes unnoticed. In И(1>0;2>3;5=5) the last comparison is not calculated.
        for (TFaExpression *a = FirstExpression(); a; a = a->NextExpression())
            if (!FaVarToBool(a->CalcValue()))
                return false;
        return true;
    }
};

class TFaOr : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcBoolean}),
             u"ИЛИ"_s,
             u"Проверка, что хотя бы одно из условий верно."_s,
             2,
             FaAnyArgs,
             {u"ИЛИ(1>0;2>1;0=1)"_s, u"ИЛИ(1>0;2>3)"_s, u"ИЛИ(1=0;ЛОЖЬ)"_s}};
    }
    TVariant CalcValue() override
    {
        // Mirrors TFaAnd: the first true condition ends the walk, so in ИЛИ(1>0;2>3) the second is
        // not calculated. ИЛИ(1=0;ЛОЖЬ) has to go through both to give false.
        for (TFaExpression *a = FirstExpression(); a; a = a->NextExpression())
            if (FaVarToBool(a->CalcValue()))
                return true;
        return false;
    }
};

// ---------------------------------------------------------------- numbers

class TFaSumm : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"СУММ"_s,
             u"Сложение двух и более чисел."_s,
             2,
             FaAnyArgs,
             {u"СУММ(1;2;3;4)"_s, u"СУММ(1;-1)"_s}};
    }
    TVariant CalcValue() override
    {
        // The same walk as in TFaPlus, but here the upper limit is open, so the chain may be of
        // any length from two.
        double sum = 0;
        for (TFaExpression *a = FirstExpression(); a; a = a->NextExpression())
            sum += FaVarToFloat(a->CalcValue());
        return sum;
    }
};

class TFaMin : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        // Also listed under dates, because dates are plain day numbers: the smallest number is the
        // earliest date, returned as a number.
        D = {FaCategories({fcNumber, fcDate}),
             u"МИН"_s,
             u"Возвращает минимальное из двух или более чисел."_s,
             2,
             FaAnyArgs,
             {u"МИН(1;5;0;3)"_s, u"МИН(10;-8)"_s}};
    }
    TVariant CalcValue() override
    {
        // Starting from the first argument rather than from 0 keeps the result right when the
        // numbers all lie above 0. МИН(1;5;0;3) goes 1, 1, 0, 0.
        double result = X(0);
        for (TFaExpression *a = Arg(1); a; a = a->NextExpression())
            result = std::min(result, FaVarToFloat(a->CalcValue()));
        return result;
    }
};

class TFaMax : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber, fcDate}),
             u"МАКС"_s,
             u"Возвращает максимальное из двух или более чисел."_s,
             2,
             FaAnyArgs,
             {u"МАКС(1;5;0;3)"_s, u"МАКС(8;-10)"_s}};
    }
    TVariant CalcValue() override
    {
        // The first argument is the start, since 0 would win over purely negative numbers.
        // МАКС(1;5;0;3) goes 1, 5, 5, 5.
        double result = X(0);
        for (TFaExpression *a = Arg(1); a; a = a->NextExpression())
            result = std::max(result, FaVarToFloat(a->CalcValue()));
        return result;
    }
};

class TFaAbs : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"ABS"_s,
             u"Модуль (абсолютное значение) числа."_s,
             1,
             1,
             {u"ABS(123)"_s, u"ABS(-123)"_s}};
    }
    TVariant CalcValue() override { return std::fabs(X(0)); }
};

// Returns true for even numbers, contrary to what the class name suggests. A fractional argument
// is rounded first.
class TFaOdd : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"ЕЧЁТН"_s,
             u"Проверяет, является ли целое число четным."_s,
             1,
             1,
             {u"ЕЧЁТН(2)"_s, u"ЕЧЁТН(3)"_s, u"ЕЧЁТН(-1000)"_s, u"ЕЧЁТН(0)"_s}};
    }
    TVariant CalcValue() override
    {
        // Rounded half to even in floating point, so that any magnitude works.
        const double x = X(0);
        // floor always leaves a difference from 0 up to 1, also for negative numbers. 2.5 stays at
        // 2, while 3.5 has the odd floor 3 and goes to 4. For -2.5 the floor is -3 and the result
        // -2.
        double whole = std::floor(x);
        const double diff = x - whole;
        // fmod keeps the sign of its first operand, giving -1 for -3, so oddness is tested as "not
        // 0" and not as "equal to 1".
        if (diff > 0.5 || (diff == 0.5 && std::fmod(whole, 2.0) != 0))
            whole += 1;
        return std::fmod(whole, 2.0) == 0;
    }
};

class TFaSrZnach : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"СРЗНАЧ"_s,
             u"Расчет среднего значения из набора чисел."_s,
             1,
             FaAnyArgs,
             {u"СРЗНАЧ(2;3)"_s, u"СРЗНАЧ(1;1;100)"_s}};
    }
    TVariant CalcValue() override
    {
        double sum = 0;
        int count = 0;
        for (TFaExpression *a = FirstExpression(); a; a = a->NextExpression(), ++count)
            sum += FaVarToFloat(a->CalcValue());
        // The minimum of one argument set in GetData keeps count above zero. СРЗНАЧ(1;1;100) is
        // 102 / 3 = 34.
        return sum / count;
    }
};

// Evaluates the condition and then only the chosen branch, so an error in the other one does not
// matter. The branch value is returned with its own type.
class TFaIf : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcBoolean}),
             u"ЕСЛИ"_s,
             u"Если условие верно, то использовать одно значение, иначе другое."_s,
             2,
             3,
             {u"ЕСЛИ(35>=18;\"Взрослый\";\"Ребенок\")"_s,
              u"ЕСЛИ(\"Текст\"=\"текст\";\"Равны\";\"Отличаются\")"_s,
              u"ЕСЛИ(5>0;\"Положительное\")"_s}};
    }
    TVariant CalcValue() override
    {
        if (B(0))
            return ArgValue(1);
        // Without a third argument a false condition gives an empty variant, not an error.
        return ArgCount() > 2 ? ArgValue(2) : TVariant();
    }
};

class TFaIfError : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcBoolean}),
             u"ЕСЛИОШИБКА"_s,
             u"Если значение рассчитывается верно, то использовать его, иначе вернуть текст "
             u"ошибки."_s,
             2,
             2,
             {u"ЕСЛИОШИБКА(10*10;\"Ошибка при расчете\")"_s,
              u"ЕСЛИОШИБКА(5/0;\"Ошибка при расчете\")"_s}};
    }
    TVariant CalcValue() override
    {
        // Handles EFormula and types derived from it; other exceptions pass on to the caller. The
        // second argument is evaluated only after a failure, and an error in it is not caught
        // here.
        try {
            return ArgValue(0);
        } catch (const EFormula &) {
            return ArgValue(1);
        }
    }
};

// Turns a value into a number; despite the class name, fractions are kept. Numeric values come
// back unchanged with their own type, logical ones as 1 or 0, and other values are read through
// their text.
class TFaToInt : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"ЗНАЧЕН"_s,
             u"Преобразование строки или логического значения в число."_s,
             1,
             1,
             {u"ЗНАЧЕН(\"100\")"_s, u"ЗНАЧЕН(\"\")"_s, u"ЗНАЧЕН(\"ABC\")"_s, u"ЗНАЧЕН(\"100m\")"_s,
              u"ЗНАЧЕН(\"1000.35\")"_s, u"ЗНАЧЕН(\"1 000,35\")"_s, u"ЗНАЧЕН(\"2\"&\"0\")"_s,
              u"ЗНАЧЕН(ИСТИНА)"_s, u"ЗНАЧЕН(ЛОЖЬ)"_s}};
    }
    TVariant CalcValue() override
    {
        const TVariant v = ArgValue(0);
        if (v.Type() == TVarType::Boolean)
            return v.AsBoolean() ? 1.0 : 0.0;
        if (v.IsNumeric())
            return v;
        QString text = FaVarToStr(v);
        // Empty text is an error and not 0.
        if (text.isEmpty())
            throw EFormula(FaNotANumberText(text));
        // The logical words are matched exactly, in capitals and before any spaces are removed.
        if (text == u"ИСТИНА")
            return 1.0;
        if (text == u"ЛОЖЬ")
            return 0.0;
        const TFormatSettings &fs = FormatSettings();
        // Grouping characters go first, so a comma or dot that serves as the thousand separator is
        // gone before the replacement below could take it for a decimal sign.
        text.remove(u' ').remove(QChar(0x00A0)).remove(fs.ThousandSeparator);
        // Accepts both the dot and the comma as the decimal sign, whichever one is set. With a
        // space as thousand separator and a dot as decimal separator, "1 000,35" becomes "1000,35"
        // and then "1000.35".
        if (fs.DecimalSeparator == u'.')
            text.replace(u',', u'.');
        else if (fs.DecimalSeparator == u',')
            text.replace(u'.', u',');
        double value = 0;
        // The strict reading makes leftovers such as the "m" of "100m" an error. The message shows
        // the text as changed above, without its spaces.
        if (!TryTextToFloatStrict(text, fs.DecimalSeparator, value))
            throw EFormula(FaNotANumberText(text));
        return value;
    }
};

class TFaSignOf : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"ЗНАК"_s,
             u"Возвращает знак числа: -1, 0, 1."_s,
             1,
             1,
             {u"ЗНАК(10.5)"_s, u"ЗНАК(-4)"_s, u"ЗНАК(1+2-3)"_s}};
    }
    TVariant CalcValue() override
    {
        const double x = X(0);
        return x > 0 ? 1 : x < 0 ? -1 : 0;
    }
};

// Rounds to a number of decimal places, with halves going away from zero, unlike the half-to-even
// rounding of ОСТАТ and ЕЧЁТН. Negative places round to tens, hundreds and so on.
class TFaRoundTo : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"ОКРУГЛ"_s,
             u"Округляет число до указанного количества дробных разрядов. Если второй параметр "
             u"не указан, то округление до целых."_s,
             1,
             2,
             {u"ОКРУГЛ(100.12345678;2)"_s, u"ОКРУГЛ(0.666;1)"_s, u"ОКРУГЛ(3.02)"_s,
              u"ОКРУГЛ(123456.789;-2)"_s}};
    }
    TVariant CalcValue() override
    {
        const double x = X(0);
        // The count of places is an 8-bit signed number.
        const qint8 places = ArgCount() > 1 ? qint8(I(1)) : qint8(0);
        // The size of the last place kept: 0.01 for two places, 100 for -2.
        const double f = std::pow(10.0, -places);
        // Scales, shifts by a half away from zero, cuts and scales back. ОКРУГЛ(0.666;1): 6.66 +
        // 0.5 = 7.16, cut to 7, gives 0.7. ОКРУГЛ(123456.789;-2): 1234.56789 + 0.5, cut to 1235,
        // gives 123500. Negative numbers subtract the half, because trunc cuts towards zero.
        return x >= 0 ? std::trunc(x / f + 0.5) * f : std::trunc(x / f - 0.5) * f;
    }
};

class TFaRoundUp : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"ОКРУГЛВВЕРХ"_s,
             u"Округляет число до целого в большую сторону по модулю."_s,
             1,
             1,
             {u"ОКРУГЛВВЕРХ(5.9)"_s, u"ОКРУГЛВВЕРХ(2.1)"_s, u"ОКРУГЛВВЕРХ(-5.9)"_s,
              u"ОКРУГЛВВЕРХ(-2.1)"_s}};
    }
    TVariant CalcValue() override
    {
        const double x = X(0);
        // Away from zero on both sides: 2.1 gives 3 and -2.1 gives -3. A plain ceil would turn
        // -2.1 into -2.
        return FormulaWholeNumber(x < 0 ? std::floor(x) : std::ceil(x));
    }
};

class TFaRoundDown : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}),
             u"ОКРУГЛВНИЗ"_s,
             u"Округляет число до целого в меньшую сторону по модулю."_s,
             1,
             1,
             {u"ОКРУГЛВНИЗ(5.9)"_s, u"ОКРУГЛВНИЗ(2.1)"_s, u"ОКРУГЛВНИЗ(-5.9)"_s,
              u"ОКРУГЛВНИЗ(-2.1)"_s}};
    }
    // trunc cuts towards zero, so -5.9 gives -5, where floor would give -6.
    TVariant CalcValue() override { return FormulaWholeNumber(std::trunc(X(0))); }
};

class TFaPi : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcNumber}), u"ПИ"_s, u"Математическая константа Пи."_s, 0, 0, {u"ПИ"_s}};
    }
    TVariant CalcValue() override { return 3.141592653589793; }
};

// Compares names with only the letters a to z folded to capitals. "abs" therefore matches ABS,
// while Cyrillic names such as СУММ must be written in the same case.
bool SameNameIgnoringLatinCase(const QString &A, const QString &B)
{
    // Equal sizes are also what allows the loop to index B by the length of A.
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a >= u'a' && a <= u'z')
            a -= 32;
        if (b >= u'a' && b <= u'z')
            b -= 32;
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

// The cast is not checked at run time, so the children of a function must all be expressions.
TFaExpression *TFaFunction::Arg(int AIndex) const
{
    return static_cast<TFaExpression *>(GetSub(AIndex));
}

// Answers the check job for a function and leaves other jobs to the base class. It calculates
// nothing: it tests the number of arguments and then passes each one to CheckArgument.
bool TFaFunction::DoProcess(NativeInt AJob, NativeInt AParam1, NativeInt AParam2)
{
    if (AJob != FormulaJobCheck)
        return TFaExpression::DoProcess(AJob, AParam1, AParam2);
    TFaFunctionData data;
    GetData(data);
    const int count = ArgCount();
    // Both limits are inclusive. The error carries the function's name and its position in the
    // formula text, so the place can be shown.
    if (count < data.MinArgs)
        throw EFormula(FormatLocalizedString(sTooFewArgs, {data.Name}), TextPosition());
    if (count > data.MaxArgs)
        throw EFormula(FormatLocalizedString(sTooManyArgs, {data.Name}), TextPosition());
    // Arguments are numbered from 0, matching the index that Arg takes, and are checked only once
    // their number is known to be right.
    int index = 0;
    for (TFaExpression *a = FirstExpression(); a; a = a->NextExpression())
        CheckArgument(index++, a);
    return true;
}

// Stores the description and kind of a class by asking a temporary object, which is deleted on
// return. GetData and GetKind therefore run on an object without arguments and must not depend on
// any.
void TFaFunctionList::Register(const QString &AClassName, TFaFunction *(*ACreate)())
{
    TFaFunctionClass cls;
    cls.ClassName = AClassName;
    cls.Create = ACreate;
    const std::unique_ptr<TFaFunction> sample(ACreate());
    sample->GetData(cls.Data);
    cls.Kind = sample->GetKind();
    FItems.append(std::move(cls));
}

// Returns the first entry with a matching name, or null when there is none. The pointer leads into
// FItems, so a later Register could make it invalid.
const TFaFunctionClass *TFaFunctionList::Find(const QString &AName, bool AIsSign) const
{
    for (const TFaFunctionClass &cls : FItems)
        if ((cls.Kind == fmkSign) == AIsSign && SameNameIgnoringLatinCase(cls.Data.Name, AName))
            return &cls;
    return nullptr;
}

// The one shared list. It is built on the first call, which C++ guarantees to happen once even
// with several threads, and is handed out as const, so pointers from Find stay valid. A new group
// of functions has to be added to the calls here.
const TFaFunctionList &FormulaFunctions()
{
    static const TFaFunctionList list = [] {
        TFaFunctionList l;
        RegisterFormulaNumberFunctions(l);
        RegisterFormulaTextFunctions(l);
        RegisterFormulaDateFunctions(l);
        return l;
    }();
    return list;
}

// A length equal to the limit is still allowed. It takes the length and not the text, as 64 bits,
// so a large computed size does not wrap around.
void CheckFormulaTextLength(qint64 ALength)
{
    if (ALength > FormulaMaxTextLength)
        throw EFormula(LoadLocalizedString(sTextTooLong));
}

// Turns a double into a whole-number value, rounding halves to even, and throws EConvertError when
// it does not fit 64 bits.
TVariant FormulaWholeNumber(double AValue)
{
    qint64 whole = 0;
    if (!TryRoundHalfEven(AValue, whole))
        throw EConvertError(
            FormatLocalizedString(sNotWhole, {FloatToGeneralText(AValue, QLatin1Char('.'))}));
    // The smaller type is used whenever it can hold the value: 2147483647 becomes an int,
    // 2147483648 stays a qint64. Callers must expect either type.
    if (whole >= INT_MIN && whole <= INT_MAX)
        return int(whole);
    return whole;
}

// Adds the operators and the logical and number functions. The order does not decide between the
// signs and the binary operators of the same name, since Find separates them by kind; among other
// equal names the earlier entry would win.
void RegisterFormulaNumberFunctions(TFaFunctionList &L)
{
    FA_REGISTER(L, TFaSignPlus);
    FA_REGISTER(L, TFaSignMinus);
    FA_REGISTER(L, TFaPlus);
    FA_REGISTER(L, TFaMinus);
    FA_REGISTER(L, TFaMul);
    FA_REGISTER(L, TFaDiv);
    FA_REGISTER(L, TFaMod);
    FA_REGISTER(L, TFaMore);
    FA_REGISTER(L, TFaMoreEqual);
    FA_REGISTER(L, TFaLess);
    FA_REGISTER(L, TFaLessEqual);
    FA_REGISTER(L, TFaEqual);
    FA_REGISTER(L, TFaNotEqual);
    FA_REGISTER(L, TFaFalse);
    FA_REGISTER(L, TFaTrue);
    FA_REGISTER(L, TFaNot);
    FA_REGISTER(L, TFaAnd);
    FA_REGISTER(L, TFaOr);
    FA_REGISTER(L, TFaSumm);
    FA_REGISTER(L, TFaMin);
    FA_REGISTER(L, TFaMax);
    FA_REGISTER(L, TFaAbs);
    FA_REGISTER(L, TFaOdd);
    FA_REGISTER(L, TFaSrZnach);
    FA_REGISTER(L, TFaIf);
    FA_REGISTER(L, TFaIfError);
    FA_REGISTER(L, TFaToInt);
    FA_REGISTER(L, TFaSignOf);
    FA_REGISTER(L, TFaRoundTo);
    FA_REGISTER(L, TFaRoundUp);
    FA_REGISTER(L, TFaRoundDown);
    FA_REGISTER(L, TFaPi);
}
