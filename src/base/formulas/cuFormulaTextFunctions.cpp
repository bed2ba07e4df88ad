// The text functions of the formula language.
#include "base/formulas/cuFormulaFunctions.h"
#include "base/values/cuMoneyText.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace
{

// Letter case follows the user's (Russian) locale.
const QLocale &CaseLocale()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// Occurrences of ANeedle in AText, left to right, without overlaps.
qsizetype CountOccurrences(const QString &AText, const QString &ANeedle)
{
    // indexOf finds an empty needle at the position it starts from, and the step below would then
    // be zero, so without this test the loop would never end.
    if (ANeedle.isEmpty())
        return 0;
    qsizetype count = 0;
    // Each search resumes past the whole match: in "ааа" the needle "аа" is found at 0, the next
    // search starts at 2 and finds nothing, so the count is 1. QString::replace walks matches the
    // same way, which TFaReplace relies on.
    for (qsizetype i = AText.indexOf(ANeedle); i >= 0;
         i = AText.indexOf(ANeedle, i + ANeedle.size()))
        ++count;
    return count;
}

// Turns the zero-based index into a position counted from 1: "тур" in "Сатурн" is at index 2, so
// the result is 3. A missing needle and an empty one both give null rather than 0 or an error.
TVariant PositionOrNull(const QString &ANeedle, const QString &AText)
{
    if (ANeedle.isEmpty())
        return TVariant();
    const qsizetype index = AText.indexOf(ANeedle);
    return index < 0 ? TVariant() : TVariant(int(index + 1));
}

// Argument 0 is the amount, 1 to 6 are the unit names in the order MoneyToWords takes them, and 7
// forces the fraction to be written.
class TFaCurrToText : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        // The initializer follows the field order of TFaFunctionData: categories, name,
        // description, least and greatest argument count, examples. The check job compares the
        // real count with these two numbers, so CalcValue reads the required arguments without
        // testing for them.
        D = {FaCategories({fcString}),
             u"СУММАПРОПИСЬЮ"_s,
             u"Запись числового (денежного) значения прописью. Последний параметр означает "
             u"принудительный вывод дробной части при ее отсутствии."_s,
             1,
             8,
             {u"СУММАПРОПИСЬЮ(17)"_s,
              u"СУММАПРОПИСЬЮ(123.45;\"рубль\";\"рубля\";\"рублей\";\"копейка\";\"копейки\";"
              u"\"копеек\")"_s,
              u"СУММАПРОПИСЬЮ(10000;\"руб.\";\"руб.\";\"руб.\";\"коп.\";\"коп.\";\"коп.\";"
              u"ИСТИНА)"_s}};
    }
    TVariant CalcValue() override
    {
        const TMoney amount = TMoney::FromDouble(X(0));
        // Missing arguments count as null.
        QString names[6];
        // Name i comes from argument i + 1. With СУММАПРОПИСЬЮ(17) ArgCount() is 1, so all six
        // names stay empty.
        for (int i = 0; i < 6; ++i)
            names[i] = i + 1 < ArgCount() ? T(i + 1) : QString();
        // The count is tested first, so the eighth argument is calculated only when it is present.
        const bool forceCents = ArgCount() > 7 && B(7);
        // The first name alone decides the flag before forceCents: when it is empty the flag is
        // false, even if later names are given.
        return MoneyToWords(amount, names[0], names[1], names[2], names[3], names[4], names[5],
                            !names[0].isEmpty(), forceCents);
    }
};

// A node joins exactly two operands, so a chain such as "10"&"5"&" км" needs one node inside
// another. Operands go through FaVarToStr, so null joins as empty text and a boolean as its
// formula word.
class TFaConcat : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"&"_s,
             u"Сцепление двух строк."_s,
             2,
             2,
             {u"\"Ю\"&\"Питер\""_s, u"\"10\"&\"5\"&\" км\""_s}};
    }
    TFaMethodKind GetKind() const override { return fmkConcat; }
    TVariant CalcValue() override
    {
        const QString a = T(0);
        const QString b = T(1);
        // The length is checked before the joined string is built, and the sum is taken in 64
        // bits.
        CheckFormulaTextLength(qint64(a.size()) + b.size());
        return QString(a + b);
    }
};

class TFaSubstring : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"ПСТР"_s,
             u"Вернуть часть строки, начиная с указанного индекса символа. Последним аргументом "
             u"указывается требуемая длина подстроки."_s,
             3,
             3,
             {u"ПСТР(\"Январь\";1;3)"_s, u"ПСТР(\"Август\";3;4)"_s, u"ПСТР(\"123456789\";7;2)"_s}};
    }
    TVariant CalcValue() override
    {
        const QString text = T(0);
        // A start below 1 is moved to 1 while the count stays as given, so start -2 with count 3
        // returns the first three characters.
        const int start = std::max(I(1), 1);
        const int count = I(2);
        if (count <= 0)
            return QString();
        // mid takes a zero-based index and cuts at the end of the text: for "Август";3;4 it is
        // mid(2, 4), "густ". A start past the end gives empty text.
        return text.mid(start - 1, count);
    }
};

class TFaFind : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"НАЙТИ"_s,
             u"Поиск одной строки в другой с учетом регистра. Возвращает позицию найденной "
             u"подстроки."_s,
             2,
             2,
             {u"НАЙТИ(\"тур\";\"Сатурн\")"_s, u"НАЙТИ(\"М\";\"Марс\")"_s,
              u"НАЙТИ(\"м\";\"Марс\")"_s, u"НАЙТИ(\"Е\";\"Сатурн\")"_s}};
    }
    TVariant CalcValue() override
    {
        // The needle is the first argument and the text the second. Keeping it in a local also
        // fixes the order in which the two arguments are calculated.
        const QString needle = T(0);
        return PositionOrNull(needle, T(1));
    }
};

class TFaFindIC : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"ПОИСК"_s,
             u"Поиск одной строки в другой без учета регистра. Возвращает позицию найденной "
             u"подстроки."_s,
             2,
             2,
             {u"ПОИСК(\"тур\";\"Сатурн\")"_s, u"ПОИСК(\"М\";\"Марс\")"_s,
              u"ПОИСК(\"м\";\"Марс\")"_s, u"ПОИСК(\"Е\";\"Сатурн\")"_s}};
    }
    TVariant CalcValue() override
    {
        // Both sides are lowered under the same locale, so the plain search ignores case: "м" is
        // found in "Марс" at 1, where TFaFind returns null.
        const QString needle = CaseLocale().toLower(T(0));
        return PositionOrNull(needle, CaseLocale().toLower(T(1)));
    }
};

class TFaReplace : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"ПОДСТАВИТЬ"_s,
             u"Находит и заменяет в строке все вхождения одной подстроки на другую."_s,
             3,
             3,
             {u"ПОДСТАВИТЬ(\"Брус, доска, вагонка\";\",\";\" и\")"_s,
              u"ПОДСТАВИТЬ(\"А р х и п е л а г\";\" \";\"\")"_s,
              u"ПОДСТАВИТЬ(\"65.00+22.00-7.00\";\".00\";\"\")"_s}};
    }
    TVariant CalcValue() override
    {
        QString text = T(0);
        const QString before = T(1);
        const QString after = T(2);
        // QString::replace would match an empty string between the characters and insert the
        // replacement there, so the text is returned unchanged.
        if (before.isEmpty())
            return text;
        // The final length is worked out before anything is replaced. "Брус, доска, вагонка" has
        // 20 characters and two commas; putting " и" for each adds 2 * (2 - 1), giving 22. A
        // shorter replacement makes the term negative.
        CheckFormulaTextLength(text.size() + qint64(CountOccurrences(text, before)) *
                                                 (after.size() - before.size()));
        return text.replace(before, after, Qt::CaseSensitive);
    }
};

class TFaRepeat : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"ПОВТОР"_s,
             u"Повторение строки заданное количество раз."_s,
             2,
             2,
             {u"ПОВТОР(\"Еле\";2)"_s, u"ПОВТОР(\"25\";10)"_s}};
    }
    TVariant CalcValue() override
    {
        const QString text = T(0);
        const int count = I(1);
        // Zero and negative counts give empty text, not null or an error.
        if (count <= 0)
            return QString();
        // The product is taken in 64 bits and checked before repeated() allocates, so a huge count
        // raises EFormula instead of claiming the memory.
        CheckFormulaTextLength(qint64(text.size()) * count);
        return text.repeated(count);
    }
};

class TFaUpper : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}), u"ПРОПИСН"_s, u"Перевод строки в верхний регистр."_s, 1, 1,
             {u"ПРОПИСН(\"Земля\")"_s}};
    }
    TVariant CalcValue() override { return CaseLocale().toUpper(T(0)); }
};

class TFaLower : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),   u"СТРОЧН"_s, u"Перевод строки в нижний регистр."_s, 1, 1,
             {u"СТРОЧН(\"ПодТекст\")"_s}};
    }
    TVariant CalcValue() override { return CaseLocale().toLower(T(0)); }
};

// Without a second argument one character is taken, so "Велосипед" gives "В" and with 4 gives
// "Вело". A count above the length returns the whole text; a null count reads as 0 and gives empty
// text.
class TFaCopyLeft : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"ЛЕВСИМВ"_s,
             u"Возвращает начальную подстроку из текста в заданном количестве символов."_s,
             1,
             2,
             {u"ЛЕВСИМВ(\"Велосипед\")"_s, u"ЛЕВСИМВ(\"Велосипед\";4)"_s}};
    }
    TVariant CalcValue() override
    {
        const QString text = T(0);
        const int count = ArgCount() > 1 ? I(1) : 1;
        return count <= 0 ? QString() : text.left(count);
    }
};

// Mirrors TFaCopyLeft from the end of the text: "Мотоцикл" gives "л", and with 4 gives "цикл".
class TFaCopyRight : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"ПРАВСИМВ"_s,
             u"Возвращает конечную подстроку из текста в заданном количестве символов."_s,
             1,
             2,
             {u"ПРАВСИМВ(\"Мотоцикл\")"_s, u"ПРАВСИМВ(\"Мотоцикл\";4)"_s}};
    }
    TVariant CalcValue() override
    {
        const QString text = T(0);
        const int count = ArgCount() > 1 ? I(1) : 1;
        return count <= 0 ? QString() : text.right(count);
    }
};

// Counts the UTF-16 units of the argument's formula text, so a number is measured as it would be
// written and null has length 0.
class TFaLength : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"ДЛСТР"_s,
             u"Возвращает длину строки (количество символов)."_s,
             1,
             1,
             {u"ДЛСТР(\"Луна\")"_s, u"ДЛСТР(\"\")"_s}};
    }
    TVariant CalcValue() override { return int(T(0).size()); }
};

// The needle comes first, as in TFaFind, and case matters: "ку" occurs once in "Кукуруза", because
// the capital "Ку" does not match.
class TFaCountIn : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcString}),
             u"КОЛВХ"_s,
             u"Возвращает количество вхождений подстроки в строке."_s,
             2,
             2,
             {u"КОЛВХ(\"и\";\"Пираньи\")"_s, u"КОЛВХ(\"ку\";\"Кукуруза\")"_s}};
    }
    TVariant CalcValue() override
    {
        const QString needle = T(0);
        return int(CountOccurrences(T(1), needle));
    }
};

} // namespace

// Find returns the first match, so the order of registration matters when names coincide. The
// macro also stores the class identifier as ClassName, so renaming a class changes that text.
void RegisterFormulaTextFunctions(TFaFunctionList &L)
{
    FA_REGISTER(L, TFaCurrToText);
    FA_REGISTER(L, TFaConcat);
    FA_REGISTER(L, TFaSubstring);
    FA_REGISTER(L, TFaFind);
    FA_REGISTER(L, TFaFindIC);
    FA_REGISTER(L, TFaReplace);
    FA_REGISTER(L, TFaRepeat);
    FA_REGISTER(L, TFaUpper);
    FA_REGISTER(L, TFaLower);
    FA_REGISTER(L, TFaCopyLeft);
    FA_REGISTER(L, TFaCopyRight);
    FA_REGISTER(L, TFaLength);
    FA_REGISTER(L, TFaCountIn);
}
