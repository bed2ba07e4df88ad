// The built-in functions of the formula language: every function with its
// examples, edge cases and error messages.
#include "base/formulas/cuFormula.h"
#include "base/formulas/cuFormulaFunctions.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuFormatSettings.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

// "type:text" of the value (type numbers of TVarType), or "error:message".
QString FormulaFunctionsOutcome(const QString &AText)
{
    // SetFormula is outside the try because the tests count on it to keep a syntax error, which
    // CalcValue then throws. An exception of another type than EFormula is not turned into an
    // outcome and fails the test.
    TFormula f;
    f.SetFormula(AText);
    try {
        const TVariant v = f.CalcValue();
        return QString::number(int(v.Type())) + u':' + FaVarToStr(v);
    } catch (const EFormula &e) {
        return u"error:"_qs + e.Message();
    }
}

// The fields are views and own no text. The cases built with std::u16string point into temporaries
// that live until the Check call ends, so a Case must not be kept longer than that.
struct Case {
    QStringView Formula;
    QStringView Outcome; // "type:text" or "error:message"
};

// Null 0, Boolean 1, Integer 2, Int64 3, Float 4, Text 6.
void Check(std::initializer_list<Case> ACases)
{
    // EXPECT lets the remaining cases run after a mismatch, and the formula is printed because the
    // failing line is the same for all of them.
    for (const Case &c : ACases)
        EXPECT_EQ(FormulaFunctionsOutcome(c.Formula.toString()), c.Outcome.toString())
            << c.Formula.toString().toStdString();
}

// Russian regional formats for the functions that read them.
class FormulaBuiltins : public ::testing::Test
{
protected:
    // The expected texts depend on the separators, so each test starts from default-constructed
    // settings, whatever ran before.
    void SetUp() override { SetFormatSettings(TFormatSettings()); }
    void TearDown() override { SetFormatSettings(FSaved); }

private:
    // Filled when the fixture is constructed, which is before SetUp, so it holds the settings from
    // outside the test. TearDown puts them back, also after a test that sets its own.
    TFormatSettings FSaved = FormatSettings();
};

} // namespace

// The four operators give a Float even for whole results: 10/2 is "4:5" and two truths add up to
// "4:2". An empty text counts as 0 here, while a text that is no number is an error.
TEST_F(FormulaBuiltins, Arithmetic)
{
    // ОСТАТ rounds both arguments to integers first, so a divisor of 0.4 becomes 0 and is refused.
    // The sign follows the dividend: -7 by 5 leaves -2, and 100 by -30 leaves 10. The smallest
    // Int64 divided by -1 has a quotient that does not fit, so the remainder 0 cannot simply be
    // left to the processor's division. A value with 30 zeros is outside Int64 and gives a
    // conversion error.
    Check({
        {u"10/2", u"4:5"},
        {u"10/0", u"error:Деление на ноль"},
        {u"10/(1-1)", u"error:Деление на ноль"},
        {u"\"3\"*\"4\"", u"4:12"},
        {u"ИСТИНА+ИСТИНА", u"4:2"},
        {u"\"\"+1", u"4:1"},
        {u"\"a\"+1", u"error:Не удается преобразовать \"a\" в число"},
        {u"ОСТАТ(10;3)", u"3:1"},
        {u"ОСТАТ(6;2)", u"3:0"},
        {u"ОСТАТ(-7;5)", u"3:-2"},
        {u"ОСТАТ(100;-30)", u"3:10"},
        {u"ОСТАТ(7.5;2)", u"3:0"}, // 7.5 rounds to 8
        {u"ОСТАТ(5;0)", u"error:Деление на ноль"},
        {u"ОСТАТ(5;0.4)", u"error:Деление на ноль"},
        {u"ОСТАТ(-9223372036854775808;-1)", u"3:0"},
        {u"ОСТАТ(1" + std::u16string(30, u'0') + u";7)",
         u"error:Ошибка преобразования типов: 1E30 вне диапазона целых чисел"},
    });
}

TEST_F(FormulaBuiltins, Comparisons)
{
    // Two texts are equal only with the same case, but 1 and 1.0 are equal as numbers. For an
    // order comparison the operands become numbers: as texts "10" would come before "9". A text
    // that cannot be converted is an error there and does not fall back to comparing texts. A
    // Boolean equals the text of its own name.
    Check({
        {u"1>0", u"1:ИСТИНА"},
        {u"100>200", u"1:ЛОЖЬ"},
        {u"1>=0", u"1:ИСТИНА"},
        {u"10>=9+1", u"1:ИСТИНА"},
        {u"5>=6", u"1:ЛОЖЬ"},
        {u"10<20", u"1:ИСТИНА"},
        {u"0<=1", u"1:ИСТИНА"},
        {u"9+1<=10", u"1:ИСТИНА"},
        {u"6<=5", u"1:ЛОЖЬ"},
        {u"1=2", u"1:ЛОЖЬ"},
        {u"\"Текст\"=\"текст\"", u"1:ЛОЖЬ"},
        {u"\"Текст\"=\"Текст\"", u"1:ИСТИНА"},
        {u"1=1.0", u"1:ИСТИНА"},
        {u"1<>2", u"1:ИСТИНА"},
        {u"\"Текст\"<>\"Текст\"", u"1:ЛОЖЬ"},
        {u"\"10\">\"9\"", u"1:ИСТИНА"}, // numbers, not texts
        {u"ИСТИНА=\"ИСТИНА\"", u"1:ИСТИНА"},
        {u"\"a\">1", u"error:Не удается преобразовать \"a\" в число"},
    });
}

// The divisions by zero are probes: if an argument that should be skipped were calculated, the
// outcome would be an error in place of the value.
TEST_F(FormulaBuiltins, Logic)
{
    // A number other than zero is true, so НЕ(0.5) is ЛОЖЬ. ЕСЛИ passes on the type of the chosen
    // branch: the literal 7 is a Float, the result of ДЛСТР an Integer, and a false condition
    // without a third argument gives Null. ЕСЛИОШИБКА catches the failure of 5/0 but lets the one
    // from ОСТАТ through, although both carry the same message, so its reach depends on the kind
    // of error and not on the text.
    Check({
        {u"ЛОЖЬ", u"1:ЛОЖЬ"},
        {u"ИСТИНА", u"1:ИСТИНА"},
        {u"НЕ(ИСТИНА)", u"1:ЛОЖЬ"},
        {u"НЕ(ЛОЖЬ)", u"1:ИСТИНА"},
        {u"НЕ(0.5)", u"1:ЛОЖЬ"},
        {u"И(1>0;2>1;ИСТИНА)", u"1:ИСТИНА"},
        {u"И(1>0;2>3;5=5)", u"1:ЛОЖЬ"},
        {u"И(ЛОЖЬ;1/0)", u"1:ЛОЖЬ"}, // stops at the first False
        {u"И(ИСТИНА;1/0)", u"error:Деление на ноль"},
        {u"ИЛИ(1>0;2>1;0=1)", u"1:ИСТИНА"},
        {u"ИЛИ(1>0;2>3)", u"1:ИСТИНА"},
        {u"ИЛИ(1=0;ЛОЖЬ)", u"1:ЛОЖЬ"},
        {u"ИЛИ(ИСТИНА;1/0)", u"1:ИСТИНА"},
        {u"ИЛИ(ЛОЖЬ;\"x\")", u"error:Не удается преобразовать \"x\" в число"},
        {u"ЕСЛИ(35>=18;\"Взрослый\";\"Ребенок\")", u"6:Взрослый"},
        {u"ЕСЛИ(\"Текст\"=\"текст\";\"Равны\";\"Отличаются\")", u"6:Отличаются"},
        {u"ЕСЛИ(5>0;\"Положительное\")", u"6:Положительное"},
        {u"ЕСЛИ(ЛОЖЬ;1)", u"0:"},
        {u"ЕСЛИ(ИСТИНА;7;1/0)", u"4:7"}, // only the chosen branch
        {u"ЕСЛИ(ЛОЖЬ;1/0;ДЛСТР(\"ab\"))", u"2:2"},
        {u"ЕСЛИ(1)", u"error:Недостаточно аргументов функции ЕСЛИ"},
        {u"ЕСЛИ(1;2;3;4)", u"error:Избыток аргументов функции ЕСЛИ"},
        {u"ЕСЛИОШИБКА(10*10;\"Ошибка при расчете\")", u"4:100"},
        {u"ЕСЛИОШИБКА(5/0;\"Ошибка при расчете\")", u"6:Ошибка при расчете"},
        {u"ЕСЛИОШИБКА(ЗНАЧЕН(\"x\");-1)", u"4:-1"},
        // Errors of the arithmetic and conversions are not formula errors.
        {u"ЕСЛИОШИБКА(ОСТАТ(5;0.4);0)", u"error:Деление на ноль"},
        {u"ЕСЛИОШИБКА(ДАТА(2000;2;30);0)",
         u"error:Ошибка преобразования типов: Недопустимые аргументы для построения даты"},
    });
}

// Three kinds of rounding meet here. ЕЧЁТН sends halves to the even neighbour, so 2.5 becomes 2
// and 3.5 becomes 4, both even, while -2.6 becomes -3 and is odd. ОКРУГЛ sends halves away from
// zero, giving 3 and -3. ОКРУГЛВВЕРХ goes away from zero and ОКРУГЛВНИЗ towards it, so -5.9 gives
// -6 and -5.
TEST_F(FormulaBuiltins, Numbers)
{
    // The type number is part of the expectation. Rounding up or down gives an Integer while the
    // result fits 32 bits and an Int64 beyond that, as with 10000000001; ОКРУГЛ stays a Float. A
    // negative count rounds to the left of the point: -2 turns 123456.789 into 123500.
    Check({
        {u"СУММ(1;2;3;4)", u"4:10"},
        {u"СУММ(1;-1)", u"4:0"},
        {u"МИН(1;5;0;3)", u"4:0"},
        {u"МИН(10;-8)", u"4:-8"},
        {u"МАКС(1;5;0;3)", u"4:5"},
        {u"МАКС(8;-10)", u"4:8"},
        {u"ABS(123)", u"4:123"},
        {u"ABS(-123)", u"4:123"},
        {u"ЕЧЁТН(2)", u"1:ИСТИНА"},
        {u"ЕЧЁТН(3)", u"1:ЛОЖЬ"},
        {u"ЕЧЁТН(-1000)", u"1:ИСТИНА"},
        {u"ЕЧЁТН(0)", u"1:ИСТИНА"},
        {u"ЕЧЁТН(2.5)", u"1:ИСТИНА"},
        {u"ЕЧЁТН(3.5)", u"1:ИСТИНА"},
        {u"ЕЧЁТН(-2.6)", u"1:ЛОЖЬ"},
        {u"СРЗНАЧ(2;3)", u"4:2.5"},
        {u"СРЗНАЧ(1;1;100)", u"4:34"},
        {u"СРЗНАЧ(4)", u"4:4"},
        {u"ЗНАК(10.5)", u"2:1"},
        {u"ЗНАК(-4)", u"2:-1"},
        {u"ЗНАК(1+2-3)", u"2:0"},
        {u"ОКРУГЛ(100.12345678;2)", u"4:100.12"},
        {u"ОКРУГЛ(0.666;1)", u"4:0.7"},
        {u"ОКРУГЛ(3.02)", u"4:3"},
        {u"ОКРУГЛ(123456.789;-2)", u"4:123500"},
        {u"ОКРУГЛ(2.5)", u"4:3"},
        {u"ОКРУГЛ(-2.5)", u"4:-3"},
        {u"ОКРУГЛ(1.2345;258)", u"4:1.23"}, // the count is an 8-bit number: 258 is 2
        {u"ОКРУГЛВВЕРХ(5.9)", u"2:6"},
        {u"ОКРУГЛВВЕРХ(2.1)", u"2:3"},
        {u"ОКРУГЛВВЕРХ(-5.9)", u"2:-6"},
        {u"ОКРУГЛВВЕРХ(-2.1)", u"2:-3"},
        {u"ОКРУГЛВВЕРХ(10000000000.5)", u"3:10000000001"},
        {u"ОКРУГЛВНИЗ(5.9)", u"2:5"},
        {u"ОКРУГЛВНИЗ(2.1)", u"2:2"},
        {u"ОКРУГЛВНИЗ(-5.9)", u"2:-5"},
        {u"ОКРУГЛВНИЗ(-2.1)", u"2:-2"},
        {u"ПИ", u"4:3.14159265358979"},
        {u"ПИ()", u"4:3.14159265358979"},
    });
}

TEST_F(FormulaBuiltins, ValueOfText)
{
    // Spaces, including the no-break space, are removed and a point is turned into the decimal
    // separator in use, so "1 000,35" and "1000.35" are both read. Unlike in addition, an empty
    // text is refused, and so is the Null from ЕСЛИ. An argument that is already an Integer keeps
    // its type.
    Check({
        {u"ЗНАЧЕН(\"100\")", u"4:100"},
        {u"ЗНАЧЕН(\"1000.35\")", u"4:1000.35"},
        {u"ЗНАЧЕН(\"1 000,35\")", u"4:1000.35"},
        {u"ЗНАЧЕН(\"1\u00A0000\u00A0000\")", u"4:1000000"},
        {u"ЗНАЧЕН(\"2\"&\"0\")", u"4:20"},
        {u"ЗНАЧЕН(ИСТИНА)", u"4:1"},
        {u"ЗНАЧЕН(ЛОЖЬ)", u"4:0"},
        {u"ЗНАЧЕН(\"ИСТИНА\")", u"4:1"},
        {u"ЗНАЧЕН(ДЛСТР(\"abc\"))", u"2:3"},
        {u"ЗНАЧЕН(\"\")", u"error:Не удается преобразовать \"\" в число"},
        {u"ЗНАЧЕН(ЕСЛИ(ЛОЖЬ;1))", u"error:Не удается преобразовать \"\" в число"},
        {u"ЗНАЧЕН(\"ABC\")", u"error:Не удается преобразовать \"ABC\" в число"},
        {u"ЗНАЧЕН(\"100m\")", u"error:Не удается преобразовать \"100m\" в число"},
        // The message shows the cleaned text.
        {u"ЗНАЧЕН(\"1 2.3.4\")", u"error:Не удается преобразовать \"12,3,4\" в число"},
    });
}

TEST_F(FormulaBuiltins, ValueOfTextWithADecimalPoint)
{
    // With these separators the comma is dropped as a thousands mark: "1,000.35" becomes 1000.35,
    // and "2,5" becomes 25, not two and a half. TearDown restores the outer settings.
    TFormatSettings s;
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = u',';
    SetFormatSettings(s);
    Check({
        {u"ЗНАЧЕН(\"1,000.35\")", u"4:1000.35"},
        {u"ЗНАЧЕН(\"2,5\")", u"4:25"},
    });
}

// Positions count from 1. НАЙТИ respects case and ПОИСК does not; when there is no match the
// result is Null and not the number 0, which "0:" shows. Lengths are in UTF-16 units, so one emoji
// counts as 2, and a number is measured by its text: 12.50 becomes "12.5" and gives 4.
TEST_F(FormulaBuiltins, Texts)
{
    // Out-of-range arguments are mostly clamped: a start of -5 is taken as 1 with the count
    // unchanged, and negative counts give an empty text. A fractional start is an error, though,
    // and is not rounded as ОСТАТ would do. Replacing and counting go from left to right without
    // overlap, so "aa" is replaced twice in "aaaa" and "аа" is counted once in "ааа". An empty
    // search text changes nothing. ПОВТОР would need 4000000000 characters for the last case and
    // has to refuse it.
    Check({
        {u"\"Ю\"&\"Питер\"", u"6:ЮПитер"},
        {u"\"10\"&\"5\"&\" км\"", u"6:105 км"},
        {u"1.50&ИСТИНА", u"6:1.5ИСТИНА"},
        {u"ПСТР(\"Январь\";1;3)", u"6:Янв"},
        {u"ПСТР(\"Август\";3;4)", u"6:густ"},
        {u"ПСТР(\"123456789\";7;2)", u"6:78"},
        {u"ПСТР(\"abc\";-5;2)", u"6:ab"},
        {u"ПСТР(\"abc\";2;0)", u"6:"},
        {u"ПСТР(\"abc\";9;2)", u"6:"},
        {u"ПСТР(\"abc\";1.5;2)", u"error:Не удается преобразовать \"1,5\" в целое число"},
        {u"НАЙТИ(\"тур\";\"Сатурн\")", u"2:3"},
        {u"НАЙТИ(\"М\";\"Марс\")", u"2:1"},
        {u"НАЙТИ(\"м\";\"Марс\")", u"0:"},
        {u"НАЙТИ(\"Е\";\"Сатурн\")", u"0:"},
        {u"НАЙТИ(\"\";\"Сатурн\")", u"0:"},
        {u"ПОИСК(\"тур\";\"Сатурн\")", u"2:3"},
        {u"ПОИСК(\"м\";\"Марс\")", u"2:1"},
        {u"ПОИСК(\"АРС\";\"Марс\")", u"2:2"},
        {u"ПОИСК(\"Е\";\"Сатурн\")", u"0:"},
        {u"ПОДСТАВИТЬ(\"Брус, доска, вагонка\";\",\";\" и\")", u"6:Брус и доска и вагонка"},
        {u"ПОДСТАВИТЬ(\"А р х и п е л а г\";\" \";\"\")", u"6:Архипелаг"},
        {u"ПОДСТАВИТЬ(\"65.00+22.00-7.00\";\".00\";\"\")", u"6:65+22-7"},
        {u"ПОДСТАВИТЬ(\"aaaa\";\"aa\";\"b\")", u"6:bb"},
        {u"ПОДСТАВИТЬ(\"aAa\";\"a\";\"-\")", u"6:-A-"},
        {u"ПОДСТАВИТЬ(\"abc\";\"\";\"x\")", u"6:abc"},
        {u"ПОВТОР(\"Еле\";2)", u"6:ЕлеЕле"},
        {u"ПОВТОР(\"25\";10)", u"6:25252525252525252525"},
        {u"ПОВТОР(\"x\";0)", u"6:"},
        {u"ПОВТОР(\"x\";-3)", u"6:"},
        {u"ПОВТОР(\"xy\";2000000000)", u"error:Слишком длинный текст"},
        {u"ПРОПИСН(\"Земля\")", u"6:ЗЕМЛЯ"},
        {u"СТРОЧН(\"ПодТекст\")", u"6:подтекст"},
        {u"ЛЕВСИМВ(\"Велосипед\")", u"6:В"},
        {u"ЛЕВСИМВ(\"Велосипед\";4)", u"6:Вело"},
        {u"ЛЕВСИМВ(\"Велосипед\";0)", u"6:"},
        {u"ЛЕВСИМВ(\"Велосипед\";-1)", u"6:"},
        {u"ПРАВСИМВ(\"Мотоцикл\")", u"6:л"},
        {u"ПРАВСИМВ(\"Мотоцикл\";4)", u"6:цикл"},
        {u"ПРАВСИМВ(\"Мотоцикл\";100)", u"6:Мотоцикл"},
        {u"ПРАВСИМВ(\"Мотоцикл\";-2)", u"6:"},
        {u"ДЛСТР(\"Луна\")", u"2:4"},
        {u"ДЛСТР(\"\")", u"2:0"},
        {u"ДЛСТР(\"😀\")", u"2:2"},
        {u"ДЛСТР(12.50)", u"2:4"},
        {u"КОЛВХ(\"и\";\"Пираньи\")", u"2:2"},
        {u"КОЛВХ(\"ку\";\"Кукуруза\")", u"2:1"},
        {u"КОЛВХ(\"аа\";\"аааа\")", u"2:2"},
        {u"КОЛВХ(\"аа\";\"ааа\")", u"2:1"},
        {u"КОЛВХ(\"\";\"abc\")", u"2:0"},
    });
}

// After the amount come three forms of the main unit, three of its hundredth and a flag, eight
// arguments in all, so nine are too many.
TEST_F(FormulaBuiltins, AmountsInWords)
{
    // The form follows the last digits: 21 takes the first, 123 the second, 5 and 45 the third. A
    // whole part of zero is left out, so 0.5 is just "50 копеек", but with the flag ИСТИНА zero is
    // written as "Ноль 00". The minus is put in front of a text that already has its capital
    // letter. An amount of 1E20 does not fit the money type and is an error.
    Check({
        {u"СУММАПРОПИСЬЮ(17)", u"6:Семнадцать"},
        {u"СУММАПРОПИСЬЮ(123.45;\"рубль\";\"рубля\";\"рублей\";\"копейка\";\"копейки\";"
         u"\"копеек\")",
         u"6:Сто двадцать три рубля 45 копеек"},
        {u"СУММАПРОПИСЬЮ(10000;\"руб.\";\"руб.\";\"руб.\";\"коп.\";\"коп.\";\"коп.\";ИСТИНА)",
         u"6:Десять тысяч руб. 00 коп."},
        {u"СУММАПРОПИСЬЮ(21;\"рубль\";\"рубля\";\"рублей\")", u"6:Двадцать один рубль"},
        {u"СУММАПРОПИСЬЮ(-5;\"рубль\";\"рубля\";\"рублей\")", u"6:Минус Пять рублей"},
        {u"СУММАПРОПИСЬЮ(0.5;\"рубль\";\"рубля\";\"рублей\";\"копейка\";\"копейки\";"
         u"\"копеек\")",
         u"6:50 копеек"},
        {u"СУММАПРОПИСЬЮ(0;\"\";\"\";\"\";\"\";\"\";\"\";ИСТИНА)", u"6:Ноль 00"},
        {u"СУММАПРОПИСЬЮ(1" + std::u16string(20, u'0') + u")",
         u"error:Ошибка преобразования типов: Денежное значение 1E20 вне допустимого диапазона"},
        {u"СУММАПРОПИСЬЮ(1;2;3;4;5;6;7;8;9)", u"error:Избыток аргументов функции СУММАПРОПИСЬЮ"},
    });
}

// A date is a Float counting days from 30.12.1899, with the time of day as the fraction. Days that
// do not exist, such as 30 February, are refused and not carried into the next month.
TEST_F(FormulaBuiltins, Dates)
{
    // ТЕКСТ needs a whole number and refuses 36594,5, whereas ДЕНЬ and ДНИ drop the fraction.
    // ДАТАЗНАЧ takes dots with either the year or the day first. ДАТАМЕС shortens the day to fit
    // the month: 31 January 2000 plus 13 months is 28 February 2001, and the time 0.25 stays.
    // КОНМЕСЯЦА drops the time, so 10 February at noon gives 36585, which is 29 February. Weekdays
    // run from Monday as 1, so Saturday is 6.
    Check({
        {u"ДАТА(2000;12;31)", u"4:36891"},
        {u"ДАТА(1899;12;30)", u"4:0"},
        {u"ДАТА(2000;2;30)",
         u"error:Ошибка преобразования типов: Недопустимые аргументы для построения даты"},
        {u"ДАТА(0;1;1)",
         u"error:Ошибка преобразования типов: Недопустимые аргументы для построения даты"},
        {u"ТЕКСТ(ДАТА(2000;12;31);\"ДД.ММ.ГГГГ\")", u"6:31.12.2000"},
        {u"ТЕКСТ(ДАТА(2000;1;5);\"Д-М-ГГ\")", u"6:5-1-00"},
        {u"ТЕКСТ(ДАТА(2000;1;5);\"ДД/ММ/ГГ\")", u"6:05/01/00"},
        // The month name is put in last, so its own letters stay.
        {u"ТЕКСТ(ДАТА(2000;5;9);\"Д ММММ ГГГГ\")", u"6:9 май 2000"},
        {u"ТЕКСТ(ДАТА(2000;3;9);\"ММММ\")", u"6:март"},
        // Every Д is a code, even inside a word.
        {u"ТЕКСТ(ДАТА(2000;3;9);\"Дата: ДД\")", u"6:9ата: 09"},
        {u"ТЕКСТ(ДАТА(5;3;9);\"ГГГГ ГГ\")", u"6:5 "},
        {u"ТЕКСТ(ДАТА(2000;3;9)+0.5;\"ДД\")",
         u"error:Не удается преобразовать \"36594,5\" в целое число"},
        {u"ТЕКСТ(99999999;\"ДД\")",
         u"error:Ошибка преобразования типов: 99999999 не является датой"},
        {u"ДАТАЗНАЧ(\"2000.12.31\")", u"4:36891"},
        {u"ДАТАЗНАЧ(\"31.12.2000\")", u"4:36891"},
        {u"ДАТАЗНАЧ(\"01.01.2010\")", u"4:40179"},
        {u"ДАТАЗНАЧ(\"2000-12-31\")",
         u"error:Некорректный формат входящей строки для преобразования в дату: 2000-12-31"},
        {u"ДАТАЗНАЧ(\"31.02.2000\")",
         u"error:Некорректный формат входящей строки для преобразования в дату: 31.02.2000"},
        {u"ДАТАЗНАЧ(\"2000.1.311\")",
         u"error:Некорректный формат входящей строки для преобразования в дату: 2000.1.311"},
        {u"ДАТАЗНАЧ(\"\")", u"error:Невозможно преобразовать пустую строку в дату"},
        {u"ДЕНЬ(ДАТА(2000;4;30))", u"2:30"},
        {u"МЕСЯЦ(ДАТА(2000;4;30))", u"2:4"},
        {u"ГОД(ДАТА(2000;4;30))", u"2:2000"},
        {u"ДЕНЬ(ДАТА(2000;4;30)+0.99)", u"2:30"},
        {u"ГОД(-1)", u"2:1899"},
        {u"ДЕНЬ(1" + std::u16string(12, u'0') + u")",
         u"error:Ошибка преобразования типов: 1000000000000 не является датой"},
        {u"ДНИ(ДАТА(2000;1;10);ДАТА(2000;1;1))", u"2:9"},
        {u"ДНИ(ДАТА(2000;1;1);ДАТА(2000;1;10))", u"2:-9"},
        {u"ДНИ(10.9;10)", u"2:0"},
        {u"ДЕНЬНЕД(ДАТА(2000;1;1))", u"2:6"},
        {u"ДЕНЬНЕД(ДАТА(2000;1;3))", u"2:1"},
        {u"ДАТАМЕС(ДАТА(2000;1;31);1)=ДАТА(2000;2;29)", u"1:ИСТИНА"},
        {u"ДАТАМЕС(ДАТА(2000;1;20);-1)=ДАТА(1999;12;20)", u"1:ИСТИНА"},
        {u"ДАТАМЕС(ДАТА(2000;1;31)+0.25;13)-ДАТА(2001;2;28)", u"4:0.25"},
        {u"ДАТАМЕС(ДАТА(9999;12;1);1)",
         u"error:Ошибка преобразования типов: Недопустимые аргументы для построения даты"},
        {u"НАЧМЕСЯЦА(ДАТА(2000;2;15))=ДАТА(2000;2;1)", u"1:ИСТИНА"},
        {u"НАЧМЕСЯЦА(ДАТА(2000;2;1);-1)=ДАТА(2000;1;1)", u"1:ИСТИНА"},
        {u"КОНМЕСЯЦА(ДАТА(2000;2;1))=ДАТА(2000;2;29)", u"1:ИСТИНА"},
        {u"КОНМЕСЯЦА(ДАТА(2000;2;1);-1)=ДАТА(2000;1;31)", u"1:ИСТИНА"},
        {u"КОНМЕСЯЦА(ДАТА(2000;2;10)+0.5)", u"4:36585"},
    });
}

namespace
{

TDateTime EveningOfLeapDay()
{
    // A fixed moment six hours before midnight on a leap day, so a correction of half a day
    // changes both the day and the month.
    return EncodeDate(2024, 2, 29) + EncodeTime(18, 0);
}

} // namespace

TEST_F(FormulaBuiltins, TodayReadsTheCorrectedClock)
{
    TDateTimeObject &clock = TDateTimeObject::Instance();
    // The clock object is shared by the whole process, so its correction is kept here and put back
    // at the end.
    const double inaccuracy = clock.Inaccuracy();
    clock.SetMachineClock(&EveningOfLeapDay);
    clock.SetInaccuracy(0.5); // the network says it is already 06:00 next day
    // The correction is in days and is added: 18:00 plus 12 hours is 06:00 on 1 March. Equality
    // with ДАТА also proves that СЕГОДНЯ carries no time of day.
    Check({
        {u"ТЕКСТ(СЕГОДНЯ;\"ДД.ММ.ГГГГ\")", u"6:01.03.2024"},
        {u"СЕГОДНЯ=ДАТА(2024;3;1)", u"1:ИСТИНА"},
        {u"ДНИ(СЕГОДНЯ;СЕГОДНЯ)", u"2:0"},
    });
    // Without this, later code in the same process would go on reading the fixed evening as the
    // present.
    clock.SetMachineClock(&MachineLocalDateTime);
    clock.SetInaccuracy(inaccuracy);
}

TEST_F(FormulaBuiltins, RegistryOrderAndLookup)
{
    const TFaFunctionList &list = FormulaFunctions();
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i).Data.Name;
    // The order is part of the contract. The first plus and minus are the signs before a single
    // operand, and the second pair are the operators between two.
    const QStringList expected = u"+ - + - * / ОСТАТ > >= < <= = <> ЛОЖЬ ИСТИНА НЕ И ИЛИ СУММ "
                                 u"МИН МАКС ABS ЕЧЁТН СРЗНАЧ ЕСЛИ ЕСЛИОШИБКА ЗНАЧЕН ЗНАК ОКРУГЛ "
                                 u"ОКРУГЛВВЕРХ ОКРУГЛВНИЗ ПИ СУММАПРОПИСЬЮ & ПСТР НАЙТИ ПОИСК "
                                 u"ПОДСТАВИТЬ ПОВТОР ПРОПИСН СТРОЧН ЛЕВСИМВ ПРАВСИМВ ДЛСТР КОЛВХ "
                                 u"ТЕКСТ ДАТА ДАТАЗНАЧ СЕГОДНЯ ДЕНЬ МЕСЯЦ ГОД ДНИ ДЕНЬНЕД "
                                 u"ДАТАМЕС НАЧМЕСЯЦА КОНМЕСЯЦА"_qs.split(u' ');
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list.Items(0).ClassName, u"TFaSignPlus");
    // The flag chooses between the two meanings of the same name: true finds the sign, false the
    // addition. A function without a sign form, such as ABS, is not found with true.
    EXPECT_EQ(list.Find(u"+"_qs, true)->ClassName, u"TFaSignPlus");
    EXPECT_EQ(list.Find(u"+"_qs, false)->ClassName, u"TFaPlus");
    // Case is ignored for Latin letters but not for Cyrillic ones, so aBs is found and the
    // lower-case если is not.
    EXPECT_EQ(list.Find(u"aBs"_qs, false)->ClassName, u"TFaAbs");
    EXPECT_EQ(list.Find(u"ABS"_qs, true), nullptr);
    EXPECT_EQ(list.Find(u"если"_qs, false), nullptr);
    const TFaFunctionClass *text = list.Find(u"ТЕКСТ"_qs, false);
    EXPECT_EQ(text->Data.Description.count(u"\r\n"_qs), 7);
    EXPECT_EQ(text->Data.Categories, FaCategories({fcString, fcDate}));
    EXPECT_EQ(list.Find(u"И"_qs, false)->Data.MaxArgs, FaAnyArgs);
    // The sign form belongs to no category.
    EXPECT_EQ(list.Find(u"-"_qs, true)->Data.Categories, 0);
}

TEST_F(FormulaBuiltins, EveryExampleParses)
{
    const TFaFunctionList &list = FormulaFunctions();
    int examples = 0;
    for (int i = 0; i < list.Count(); ++i) {
        for (const QString &example : list.Items(i).Data.Examples) {
            TFormula f;
            // The examples are parsed but not calculated, so one whose result depends on the
            // current date or on an error is no problem here.
            f.SetFormula(example);
            EXPECT_TRUE(f.Error().isEmpty())
                << example.toStdString() << ": " << f.Error().toStdString();
            ++examples;
        }
    }
    // Guards the loops above: with an empty registry or empty example lists they would pass
    // without checking anything.
    EXPECT_GT(examples, 100);
}

TEST_F(FormulaBuiltins, DeepFormulasAreRefusedNotCrashed)
{
    // Nesting is limited for function-like depth and for plain chains alike: 2000 additions in a
    // row are refused as too deep, while 300 are accepted and give 301. Without the limit such
    // input could exhaust the stack.
    const QString tooDeep = u"-("_qs.repeated(1000) + u'1' + QString(u')').repeated(1000);
    const QString longChain = u"1+"_qs.repeated(2000) + u'1';
    const QString brackets = QString(u'(').repeated(20000) + u'1' + QString(u')').repeated(20000);
    EXPECT_EQ(FormulaFunctionsOutcome(tooDeep), u"error:Слишком большая вложенность формулы");
    EXPECT_EQ(FormulaFunctionsOutcome(longChain), u"error:Слишком большая вложенность формулы");
    EXPECT_EQ(FormulaFunctionsOutcome(brackets), u"4:1"); // enclosing brackets cost no depth
    EXPECT_EQ(FormulaFunctionsOutcome(u"1+"_qs.repeated(300) + u'1'), u"4:301");
    // Exponential growth of a text stops at the length limit.
    QString grow = u"\"ab\""_qs;
    // Each round wraps the formula in one more replacement that doubles the number of a's, so 40
    // rounds would ask for 2^40 of them. The formula itself grows by a fixed amount per round, and
    // the error must come from the length of the text and not from the nesting.
    for (int i = 0; i < 40; ++i)
        grow = u"ПОДСТАВИТЬ(" + grow + u";\"a\";\"aa\")";
    EXPECT_EQ(FormulaFunctionsOutcome(grow), u"error:Слишком длинный текст");
}

TEST_F(FormulaBuiltins, RandomTokenSoupNeverCrashes)
{
    // Complete tokens, so that some random sequences form valid formulas, mixed with loose
    // brackets, an empty link and a sign that belongs to nothing.
    static const char16_t *const pieces[] = {
        u"1",       u"2.5",   u"0",        u"-",       u"+",          u"*",         u"/",
        u"&",       u"(",     u")",        u";",       u"=",          u"<>",        u"<",
        u">=",      u"\"a\"", u"\"\"",     u"{x}",     u"{}",         u"ЕСЛИ",      u"И",
        u"ИЛИ",     u"НЕ",    u"ОСТАТ",    u"ТЕКСТ",   u"ДАТА",       u"ЗНАЧЕН",    u"ПСТР",
        u"ПОВТОР",  u"ДНИ",   u"ОКРУГЛ",   u"ДАТАМЕС", u"ЕСЛИОШИБКА", u"КОНМЕСЯЦА", u"1e5",
        u"\"1,5\"", u" ",     u"ДАТАЗНАЧ", u"ЕЧЁТН",   u"#",
    };
    // The fixed seed repeats the same 20000 formulas on each run with the same standard library,
    // so a failure can be reproduced.
    std::mt19937 random(20240229);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> length(1, 14);
    int evaluated = 0;
    for (int n = 0; n < 20000; ++n) {
        QString text;
        for (int k = length(random); k > 0; --k)
            text += QString::fromUtf16(pieces[pick(random)]);
        TFormula f;
        // Gives {x} a non-null link, so that formulas with it can get past the name lookup. The
        // address is that of the caller's own variable and has no link data behind it.
        f.SetOnGetLinkByName([](TFormula *, const QString &, const void *&link) { link = &link; });
        f.SetFormula(text);
        try {
            // A formula may be refused, but only with EFormula: another exception leaves the loop
            // and fails the test, and a crash ends the run.
            f.CalcValue();
            ++evaluated;
        } catch (const EFormula &) {
        }
    }
    // Makes sure that enough sequences were really calculated; if all were refused, the evaluation
    // of the functions would go untested.
    EXPECT_GT(evaluated, 100);
}
