// The date functions of the formula language. Dates are day numbers since
// 1899-12-30, the fraction holding the time of day.
#include "base/values/cuDateTime.h"

#include "base/formulas/cuFormulaFunctions.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// Implements the date functions of the formula language, each as a class whose GetData describes
// it and whose CalcValue computes it. Arguments that are day numbers are mostly turned into a
// QDate by DateOfDay, which refuses numbers outside years 1 to 9999, and calendar work is then
// done on the QDate. Dates built or moved from arguments go through CheckedDate before they become
// day numbers again, so a result stays in the same range. RegisterFormulaDateFunctions adds the
// classes to the list in which formula names are looked up.
constexpr TLocalizedString sBadDateArguments{u"Invalid argument to date encode",
                                             u"Недопустимые аргументы для построения даты"};
constexpr TLocalizedString sBadDate{u"%1 is not a valid date", u"%1 не является датой"};
constexpr TLocalizedString sEmptyDateText{u"Cannot convert an empty text to a date",
                                          u"Невозможно преобразовать пустую строку в дату"};
constexpr TLocalizedString sBadDateText{
    u"The text has no date format: %1",
    u"Некорректный формат входящей строки для преобразования в дату: %1"};

// Day numbers of 0001-01-01 and of the day after 9999-12-31.
constexpr double kFirstDay = -693593;
constexpr double kAfterLastDay = 2958466;

// The date of a day number; EConvertError outside years 1 to 9999.
QDate DateOfDay(double ADay)
{
    // The test is negated so that NaN, for which both comparisons are false, is refused as well.
    // The lower bound is one day below kFirstDay because a negative day number carries its time
    // away from zero: -693593.75 still lies on the first day. At the top, 2958465.99 is still
    // 9999-12-31.
    if (!(ADay > kFirstDay - 1 && ADay < kAfterLastDay))
        throw EConvertError(
            FormatLocalizedString(sBadDate, {FloatToGeneralText(ADay, QLatin1Char('.'))}));
    return QDateFromDate(ADay);
}

// Passes on a date built from arguments or throws EConvertError. The year test is needed besides
// isValid, since QDate itself also accepts years before 1 and after 9999.
QDate CheckedDate(QDate ADate)
{
    if (!ADate.isValid() || ADate.year() < 1 || ADate.year() > 9999)
        throw EConvertError(LoadLocalizedString(sBadDateArguments));
    return ADate;
}

// The way back from a QDate to the value of a formula, with the range check built in.
TVariant DayValue(QDate ADate)
{
    return DateFromQDate(CheckedDate(ADate));
}

// The date of the first argument moved by the second (when given) months.
QDate MovedMonthDate(const TFaFunction &AFunction)
{
    // The time of day is lost here, which suits the callers: they use just the year and month of
    // the result.
    QDate date = DateOfDay(AFunction.X(0));
    // addMonths cuts the day to the length of the target month, so 31 January plus one month stays
    // in February and does not spill into March. A move beyond the supported years ends in
    // CheckedDate's EConvertError.
    if (AFunction.ArgCount() > 1)
        date = CheckedDate(date.addMonths(AFunction.I(1)));
    return date;
}

// Formats a date by replacing the codes in the format text one after another. The format has no
// escape: each capital М or Д counts as a code wherever it stands, while small letters stay, since
// replace is case-sensitive.
class TFaText : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        // The fields are filled by position: categories, name, description, least and greatest
        // number of arguments, examples. DoProcess compares the argument count with the two
        // numbers, so CalcValue reads its arguments without counting them.
        D = {FaCategories({fcString, fcDate}),
             u"ТЕКСТ"_s,
             u"Преобразует дату из числового вида в строку в заданном формате. Строка формата "
             u"может содержать: \r\n"
             u"Д – номер дня без начального нуля\r\n"
             u"ДД – номер дня с начальным нулем\r\n"
             u"М – номер месяца без начального нуля\r\n"
             u"ММ – номер месяца с начальным нулем\r\n"
             u"ММММ – полное название месяца\r\n"
             u"ГГ – номер года в виде двух цифр\r\n"
             u"ГГГГ – номер года в виде четырех цифр"_s,
             2,
             2,
             {u"ТЕКСТ(СЕГОДНЯ;\"Д-М-ГГ\")"_s, u"ТЕКСТ(СЕГОДНЯ;\"ДД ММММ\")"_s,
              u"ТЕКСТ(ДАТА(2000;12;31);\"ДД.ММ.ГГГГ\")"_s}};
    }
    TVariant CalcValue() override
    {
        const QDate date = DateOfDay(I(0));
        QString text = T(1);
        const QString year = QString::number(date.year());
        // Longer codes must go before the shorter ones they contain. Were ГГ replaced first, ГГГГ
        // would give 0000 for the year 2000 instead of 2000.
        text.replace(u"ГГГГ"_s, year);
        text.replace(u"ГГ"_s, year.mid(2));
        // The month name is held back behind a marker without code letters, so that the
        // replacements of М and Д below cannot change letters inside the name. It also takes ММММ
        // away before ММ could match it twice.
        text.replace(u"ММММ"_s, u"{-+-}"_s);
        text.replace(u"ММ"_s, QString::number(date.month()).rightJustified(2, u'0'));
        text.replace(u"М"_s, QString::number(date.month()));
        // Digits put in by earlier steps contain no code letters, so they are not replaced again.
        // For 2000-12-31 the format "Д-М-ГГ" goes through "Д-М-00" and "Д-12-00" to "31-12-00".
        text.replace(u"ДД"_s, QString::number(date.day()).rightJustified(2, u'0'));
        text.replace(u"Д"_s, QString::number(date.day()));
        // The locale is fixed to Russian, so the result does not depend on the user's settings;
        // being static, it is built once. The standalone form is the nominative, "декабрь".
        static const QLocale locale(QLocale::Russian, QLocale::Russia);
        text.replace(u"{-+-}"_s, locale.standaloneMonthName(date.month(), QLocale::LongFormat));
        // A short code can grow into a long month name, so the length is checked on the finished
        // text.
        CheckFormulaTextLength(text.size());
        return text;
    }
};

// Builds a day number from year, month and day; ДАТА(2000;12;31) gives 36891.
class TFaDate : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"ДАТА"_s,
             u"Преобразование указанных года/месяца/дня в дату в виде числа дней от 31 декабря "
             u"1899 года."_s,
             3,
             3,
             {u"ДАТА(2000;12;31)"_s}};
    }
    TVariant CalcValue() override
    {
        // Reading the arguments in separate statements fixes their order. C++ leaves the order
        // inside a call open, and with two faulty arguments the reported error could then vary.
        const int year = I(0);
        const int month = I(1);
        const int day = I(2);
        // Parts that form no date, such as month 13 or 31 April, are not carried over into the
        // next month or year: QDate becomes invalid and DayValue throws.
        return DayValue(QDate(year, month, day));
    }
};

// Reads a date from text in one of two fixed layouts of exactly ten characters. Failures are
// thrown as EFormula, the type TFaIfError handles.
class TFaDateFromStr : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"ДАТАЗНАЧ"_s,
             u"Преобразование даты, записанной в виде строки, в дату в виде числа дней от 31 "
             u"декабря 1899 года. Поддерживаются следующие форматы строки: ГГГГ.ММ.ДД и "
             u"ДД.ММ.ГГГГ."_s,
             1,
             1,
             {u"ДАТАЗНАЧ(\"2000.12.31\")"_s, u"ДАТАЗНАЧ(\"01.01.2010\")"_s}};
    }
    TVariant CalcValue() override
    {
        const QString text = T(0);
        if (text.isEmpty())
            throw EFormula(LoadLocalizedString(sEmptyDateText));
        QDate date;
        // The size is tested first, because the indexes 4 and 7 are valid only in a text long
        // enough.
        if (text.size() == 10 && text[4] == u'.' && text[7] == u'.')
            date = Read(text, 0, 5, 8);
        // The second layout is tried when the first did not match or gave no valid date.
        // "01.01.2010" has its year at offset 6, its month at 3 and its day at 0.
        if (!date.isValid() && text.size() == 10 && text[2] == u'.' && text[5] == u'.')
            date = Read(text, 6, 3, 0);
        if (!date.isValid())
            throw EFormula(FormatLocalizedString(sBadDateText, {text}));
        // No CheckedDate is needed here: Read refuses years below 1, and four characters cannot
        // hold a year above 9999.
        return DateFromQDate(date);
    }

private:
    // The date whose year, month and day stand at the given offsets (4, 2 and
    // 2 characters); invalid when a part is not a whole number.
    static QDate Read(const QString &AText, int AYear, int AMonth, int ADay)
    {
        bool okY = false, okM = false, okD = false;
        const int y = QStringView(AText).mid(AYear, 4).toInt(&okY);
        const int m = QStringView(AText).mid(AMonth, 2).toInt(&okM);
        const int d = QStringView(AText).mid(ADay, 2).toInt(&okD);
        // toInt accepts a minus sign, so "-001" would read as a year before 1, which QDate takes
        // as valid. The test on y keeps it out.
        if (!okY || !okM || !okD || y < 1)
            return QDate();
        return QDate(y, m, d);
    }
};

class TFaToday : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"СЕГОДНЯ"_s,
             u"Возвращает текущую дату в виде числа дней от 31 декабря 1899 года."_s,
             0,
             0,
             {u"СЕГОДНЯ"_s, u"ТЕКСТ(СЕГОДНЯ;\"ДД.ММ.ГГГГ\")"_s}};
    }
    // The network-corrected clock, never the computer's own.
    TVariant CalcValue() override { return LocalDateToday(); }
};

class TFaDay : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"ДЕНЬ"_s,
             u"Получение номера дня (от 1 до 31) из даты."_s,
             1,
             1,
             {u"ДЕНЬ(ДАТА(2000;4;30))"_s, u"ДЕНЬ(СЕГОДНЯ)"_s}};
    }
    // Works on the calendar date, so a time of day in the argument has no influence. ДЕНЬ(36646),
    // which is 2000-04-30, gives 30.
    TVariant CalcValue() override { return DateOfDay(X(0)).day(); }
};

class TFaMonth : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"МЕСЯЦ"_s,
             u"Получение номера месяца (от 1 до 12) из даты."_s,
             1,
             1,
             {u"МЕСЯЦ(ДАТА(2000;4;30))"_s, u"МЕСЯЦ(СЕГОДНЯ)"_s}};
    }
    TVariant CalcValue() override { return DateOfDay(X(0)).month(); }
};

class TFaYear : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"ГОД"_s,
             u"Получение года из даты."_s,
             1,
             1,
             {u"ГОД(ДАТА(2000;4;30))"_s, u"ГОД(СЕГОДНЯ)"_s}};
    }
    TVariant CalcValue() override { return DateOfDay(X(0)).year(); }
};

class TFaDaysBetween : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"ДНИ"_s,
             u"Расчет числа дней между двумя датами."_s,
             2,
             2,
             {u"ДНИ(СЕГОДНЯ;ДАТА(2000;4;30))"_s, u"ДНИ(СЕГОДНЯ;СЕГОДНЯ)"_s}};
    }
    TVariant CalcValue() override
    {
        const double later = X(0);
        // Counts from the second date to the first, so the result is negative when the first is
        // earlier. Partial days are dropped towards zero: 10.25 and 8.75 differ by 1.5, which
        // gives 1. The arguments are not checked as dates; FormulaWholeNumber limits just the
        // difference.
        return FormulaWholeNumber(std::trunc(later - X(1)));
    }
};

class TFaDayOfTheWeek : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"ДЕНЬНЕД"_s,
             u"Номер дня недели по дате (число от 1 до 7)."_s,
             1,
             1,
             {u"ДЕНЬНЕД(СЕГОДНЯ)"_s, u"ДЕНЬНЕД(ДАТА(2000;1;1))"_s}};
    }
    // QDate counts from Monday as 1 to Sunday as 7; 2000-01-01, a Saturday, gives 6.
    TVariant CalcValue() override { return DateOfDay(X(0)).dayOfWeek(); }
};

// Moves a date by whole months and, unlike the functions for the start and end of a month, keeps
// its time of day.
class TFaIncMonth : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"ДАТАМЕС"_s,
             u"Вычисление даты, отстоящей на указанное число месяцев от исходной даты. "
             u"Возвращается значение в виде числа дней."_s,
             2,
             2,
             {u"ДАТАМЕС(СЕГОДНЯ;2)"_s, u"ТЕКСТ(ДАТАМЕС(СЕГОДНЯ;2);\"ДД.ММ.ГГГГ\")"_s,
              u"ДАТАМЕС(ДАТА(2000;1;20);-1)"_s}};
    }
    TVariant CalcValue() override
    {
        const double value = X(0);
        const int months = I(1);
        // The day is cut to the target month's length: 31 January 2001 plus one month gives 28
        // February.
        const double day = DateFromQDate(CheckedDate(DateOfDay(value).addMonths(months)));
        const double time = TimeOf(value);
        // The fraction counts away from zero on both sides of day 0. A quarter of a day into day
        // -31 is -31.25; adding would give -30.75, which lies on day -30. The sign of the moved
        // day decides, as the move can cross day 0.
        return day < 0 ? day - time : day + time;
    }
};

class TFaMonthStart : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"НАЧМЕСЯЦА"_s,
             u"Вычисление первого дня месяца от указанной даты. Если задан второй параметр, то "
             u"дата предварительно увеличивается на это указанное число месяцев. Возвращается "
             u"значение в виде числа дней."_s,
             1,
             2,
             {u"НАЧМЕСЯЦА(СЕГОДНЯ)"_s, u"ТЕКСТ(НАЧМЕСЯЦА(СЕГОДНЯ);\"ДД.ММ.ГГГГ\")"_s,
              u"НАЧМЕСЯЦА(ДАТА(2000;2;1);-1)"_s}};
    }
    TVariant CalcValue() override
    {
        const QDate date = MovedMonthDate(*this);
        // НАЧМЕСЯЦА(ДАТА(2000;2;1);-1) moves to January first and then takes its first day, 36526.
        return DayValue(QDate(date.year(), date.month(), 1));
    }
};

class TFaMonthEnd : public TFaFunction
{
public:
    void GetData(TFaFunctionData &D) const override
    {
        D = {FaCategories({fcDate}),
             u"КОНМЕСЯЦА"_s,
             u"Вычисление последнего дня месяца от указанной даты. Если задан второй параметр, "
             u"то дата предварительно увеличивается на это указанное число месяцев. "
             u"Возвращается значение в виде числа дней."_s,
             1,
             2,
             {u"КОНМЕСЯЦА(СЕГОДНЯ)"_s, u"ТЕКСТ(КОНМЕСЯЦА(СЕГОДНЯ);\"ДД.ММ.ГГГГ\")"_s,
              u"КОНМЕСЯЦА(ДАТА(2000;2;1);-1)"_s}};
    }
    TVariant CalcValue() override
    {
        const QDate date = MovedMonthDate(*this);
        // The length is asked of the moved date, so leap years come out right: any day of February
        // 2000 gives the 29th.
        return DayValue(QDate(date.year(), date.month(), date.daysInMonth()));
    }
};

} // namespace

// A class missing from this list cannot be found by name in a formula. FA_REGISTER leads to
// TFaFunctionList::Register, which stores the class's description and kind.
void RegisterFormulaDateFunctions(TFaFunctionList &L)
{
    FA_REGISTER(L, TFaText);
    FA_REGISTER(L, TFaDate);
    FA_REGISTER(L, TFaDateFromStr);
    FA_REGISTER(L, TFaToday);
    FA_REGISTER(L, TFaDay);
    FA_REGISTER(L, TFaMonth);
    FA_REGISTER(L, TFaYear);
    FA_REGISTER(L, TFaDaysBetween);
    FA_REGISTER(L, TFaDayOfTheWeek);
    FA_REGISTER(L, TFaIncMonth);
    FA_REGISTER(L, TFaMonthStart);
    FA_REGISTER(L, TFaMonthEnd);
}
