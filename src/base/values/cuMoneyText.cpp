/*
 * Turns amounts and counts into display text, Russian words and sort keys, and turns typed text
 * back into numbers. Shown figures are grouped by GroupThousands; decimal separators come from
 * FormatSettings(), currency and cents defaults from ApplicationSession(). For input, the Try
 * functions strip blanks, check the characters and write their result only on success, and the
 * throwing and defaulting variants wrap them. Sort keys do not depend on regional settings, so
 * they compare with each other whatever settings are in force. The one state kept here is the
 * options object behind MoneyWordsOptions(), which CurrToWords reads at each call.
 */
#include "base/values/cuMoneyText.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Written between the thousands of shown money so that an amount does not break across lines, and
// skipped by the parsers below, so a grouped amount can be pasted back.
constexpr QChar kNoBreakSpace(0x00A0);

constexpr TLocalizedString sMoneyTextNotAnInteger{u"\"%1\" is not an integer",
                                         u"Не удается преобразовать текст \"%1\" в целое число"};
constexpr TLocalizedString sMoneyTextNotANumber{u"\"%1\" is not a number",
                                       u"Не удается преобразовать текст \"%1\" в число"};
constexpr TLocalizedString sNotACurrency{
    u"\"%1\" is not a currency", u"Не удается преобразовать текст \"%1\" в денежное значение"};
constexpr TLocalizedString sByte{u"byte", u"байт"};
constexpr TLocalizedString sKB{u"KB", u"КБ"};
constexpr TLocalizedString sMB{u"MB", u"МБ"};
constexpr TLocalizedString sGB{u"GB", u"ГБ"};

// Inserts ASeparator before every group of three digits of the whole part of
// ANumber (digits up to the first non-digit after an optional minus sign).
QString GroupThousands(const QString &ANumber, QChar ASeparator)
{
    // The scan stops at the decimal separator, so fraction digits are not grouped. Separators go
    // in from the right, which keeps the lower indexes valid: "-1234567,5" has start 1 and end 8,
    // gets one at 5 and then one at 2. The strict i > start keeps a separator from the front of
    // "123" and from behind the minus of "-123".
    const qsizetype start = ANumber.startsWith(u'-') ? 1 : 0;
    qsizetype end = start;
    while (end < ANumber.size() && ANumber[end].isDigit())
        ++end;
    QString result = ANumber;
    for (qsizetype i = end - 3; i > start; i -= 3)
        result.insert(i, ASeparator);
    return result;
}

// Removes the thousand separator wherever it stands, without checking the size of the groups.
// TryTextToCurr does check them and therefore strips only the blanks itself.
QString DropSeparators(const QString &S)
{
    QString result;
    const QChar thousand = FormatSettings().ThousandSeparator;
    for (QChar c : S)
        if (c != u' ' && c != kNoBreakSpace && c != thousand)
            result += c;
    return result;
}

// True for an empty text, so callers test for that themselves. QChar::isDigit would also accept
// digits of other scripts, which the arithmetic with u'0' in TryTextToCurr could not turn into
// values.
bool IsAsciiDigits(QStringView S)
{
    for (QChar c : S)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QString CurrToDisplayStr(TMoney AValue, bool AWithCurrency, bool AShowCents,
                         const QString &ACurrencyText)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    QString text = AValue.RoundToCents().ToString(separator);
    // Three shapes are told apart: no separator ("12") gets "00" only when cents are wanted, one
    // decimal ("12,5") is filled up to "12,50", and two decimals stay as they are.
    const qsizetype dot = text.indexOf(separator);
    if (dot < 0) {
        if (AShowCents || ApplicationSession()->ShowCurrencyCents())
            text += separator + QStringLiteral("00");
    } else if (text.size() - dot - 1 == 1) {
        text += u'0';
    }
    // dot is an index into the ungrouped text, so grouping has to come after its last use.
    text = GroupThousands(text, kNoBreakSpace);
    if (AWithCurrency) {
        // Without a currency name the amount ends with its digits, so that
        // a colon or a full stop after it follows them.
        const QString currency =
            ACurrencyText.isEmpty() ? ApplicationSession()->CurrencyString() : ACurrencyText;
        // A currency text made of blanks counts as none; any other is appended as given,
        // untrimmed.
        if (!currency.trimmed().isEmpty())
            text += kNoBreakSpace + currency;
    }
    return text;
}

// One object for the whole process, created at the first call and handed out by reference: a
// change made through the reference shows in the next CurrToWords.
TMoneyWordsOptions &MoneyWordsOptions()
{
    static TMoneyWordsOptions options;
    return options;
}

// Only the two ruble signs have declined names. Any other currency text serves as all three forms,
// with empty kopeck names, so 5.05 in "$" reads "Пять $ 05".
QString CurrToWords(TMoney AValue)
{
    const QString currency = ApplicationSession()->CurrencyString();
    const TMoneyWordsOptions &options = MoneyWordsOptions();
    if (currency == QStringLiteral("₽") || currency == QStringLiteral("р."))
        return MoneyToWords(AValue, QStringLiteral("рубль"), QStringLiteral("рубля"),
                            QStringLiteral("рублей"), QStringLiteral("копейка"),
                            QStringLiteral("копейки"), QStringLiteral("копеек"),
                            !options.PrintCurrTextNoCurrName, options.PrintCurrTextForceEmptyCents);
    return MoneyToWords(AValue, currency, currency, currency, {}, {}, {},
                        !options.PrintCurrTextNoCurrName, options.PrintCurrTextForceEmptyCents);
}

namespace {

// Indexed by digit. Each word carries its own trailing blank and the entry for 0 is empty, so
// MoneyToWords can append without testing for zero digits.
const char16_t *const kHundreds[] = {u"",           u"Сто ",      u"Двести ",   u"Триста ",
                                     u"Четыреста ", u"Пятьсот ",  u"Шестьсот ", u"Семьсот ",
                                     u"Восемьсот ", u"Девятьсот "};
const char16_t *const kTeens[] = {
    u"Десять ",     u"Одиннадцать ", u"Двенадцать ", u"Тринадцать ",   u"Четырнадцать ",
    u"Пятнадцать ", u"Шестнадцать ", u"Семнадцать ", u"Восемнадцать ", u"Девятнадцать "};
// Entry 1 is empty because 10 to 19 come from kTeens.
const char16_t *const kTens[] = {u"",
                                 u"",
                                 u"Двадцать ",
                                 u"Тридцать ",
                                 u"Сорок ",
                                 u"Пятьдесят ",
                                 u"Шестьдесят ",
                                 u"Семьдесят ",
                                 u"Восемьдесят ",
                                 u"Девяносто "};
// Masculine forms, as rubles, millions and billions need them; MoneyToWords replaces 1 and 2
// before thousands.
const char16_t *const kUnits[] = {u"",      u"Один ",  u"Два ",  u"Три ",    u"Четыре ",
                                  u"Пять ", u"Шесть ", u"Семь ", u"Восемь ", u"Девять "};
// Scale words by group (billions, millions, thousands): forms for 1, 2-4, 5+.
const char16_t *const kScales[3][3] = {{u"миллиард ", u"миллиарда ", u"миллиардов "},
                                       {u"миллион ", u"миллиона ", u"миллионов "},
                                       {u"тысяча ", u"тысячи ", u"тысяч "}};

// Picks the form for a non-negative count. The last two digits are tested for 11 to 19 before the
// last digit is looked at: 112 gives 2, while 122 gives 1 and 121 gives 0.
int FormIndex(qint64 AValue)
{
    if (AValue % 100 >= 11 && AValue % 100 <= 19)
        return 2;
    const qint64 last = AValue % 10;
    return last == 1 ? 0 : (last >= 2 && last <= 4) ? 1 : 2;
}

} // namespace

QString MoneyToWords(TMoney AValue, const QString &ARuble1, const QString &ARuble2,
                     const QString &ARuble5, const QString &AKopeck1, const QString &AKopeck2,
                     const QString &AKopeck5, bool AWithNames, bool AForceEmptyCents)
{
    const qint64 raw = AValue.Raw();
    const bool negative = raw < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the smallest qint64,
    // whose negation does not fit in a qint64.
    const quint64 magnitude = negative ? quint64(0) - quint64(raw) : quint64(raw);
    quint64 rubles = magnitude / TMoney::Scale;
    // Kopecks rounded as the figures round them (half away from zero), so
    // the words say what the figures show; 99.5 kopecks and more carry into
    // the rubles.
    const quint64 rest = magnitude % TMoney::Scale;
    // rest counts ten-thousandths. A raw value of 1239950 gives 123 rubles and rest 9950, hence 99
    // kopecks with 50 left over; that rounds to 100 and carries into 124 rubles and 0 kopecks.
    quint64 kopecks = rest / 100;
    if (rest % 100 >= 50)
        ++kopecks;
    if (kopecks == 100) {
        kopecks = 0;
        ++rubles;
    }
    // The groups below cover four times three digits, up to billions. The test follows the carry,
    // so an amount that only reaches the limit by rounding is refused too.
    if (rubles > 999999999999ull)
        return {};
    const QString rubleForms[3] = {ARuble1, ARuble2, ARuble5};
    const QString kopeckForms[3] = {AKopeck1, AKopeck2, AKopeck5};

    // Tested after rounding, so a negative amount under half a kopeck also reads as plain zero,
    // without the minus word.
    if (rubles == 0 && kopecks == 0) {
        QString text = QStringLiteral("Ноль");
        if (AWithNames)
            text += u' ' + ARuble5;
        if (AForceEmptyCents) {
            text += QStringLiteral(" 00");
            if (AWithNames)
                text += u' ' + AKopeck5;
        }
        return text;
    }

    QString text;
    // Number words keep their capital only at the start of the result.
    const auto addWord = [&text](QStringView AWord) {
        // An empty table word leaves text empty, so the capital goes to the first word that has
        // letters: 5 adds nothing for hundreds and tens and starts with "Пять ".
        text += text.isEmpty() ? AWord.toString() : AWord.toString().toLower();
    };
    if (rubles > 0) {
        const qint64 groups[4] = {qint64(rubles / 1000000000ull), qint64(rubles / 1000000 % 1000),
                                  qint64(rubles / 1000 % 1000), qint64(rubles % 1000)};
        int first = 0;
        while (first < 3 && groups[first] == 0)
            ++first;
        for (int i = first; i < 4; ++i) {
            const qint64 g = groups[i];
            const bool units = i == 3;
            // Empty billions, millions and thousands get no scale word, but the units group is
            // visited even when it is 0, because it carries the ruble name: 1000 reads "Одна
            // тысяча рублей".
            if (g == 0 && !units)
                continue;
            addWord(kHundreds[g / 100]);
            const qint64 t = g % 100;
            if (t >= 10 && t <= 19) {
                addWord(kTeens[t - 10]);
            } else {
                addWord(kTens[t / 10]);
                const qint64 u = t % 10;
                // The word for thousand is feminine, so this group needs its own forms of 1 and 2:
                // 21000 starts with "Двадцать одна тысяча".
                if (i == 2 && (u == 1 || u == 2))
                    addWord(u == 1 ? u"Одна " : u"Две ");
                else
                    addWord(kUnits[u]);
            }
            if (!units)
                text += QString::fromUtf16(kScales[i][FormIndex(g)]);
            else if (AWithNames)
                text += rubleForms[FormIndex(g)] + u' ';
        }
    }
    // Kopecks are written as two figures, not as words. Without rubles they stand alone: 0.05
    // gives "05 копеек".
    if (kopecks > 0) {
        text += QStringLiteral("%1").arg(kopecks, 2, 10, QLatin1Char('0'));
        if (AWithNames)
            text += u' ' + kopeckForms[FormIndex(qint64(kopecks))];
    } else if (AForceEmptyCents) {
        text += QStringLiteral("00");
        if (AWithNames)
            text += u' ' + AKopeck5;
    }
    // Removes the blank left by the last number word, by the currency name or by an empty kopeck
    // name.
    while (text.endsWith(u' '))
        text.chop(1);
    return negative ? QStringLiteral("Минус ") + text : text;
}

// The remainder is taken before the sign is turned, so the negation cannot overflow for any
// qint64.
QString GetPluralForm(qint64 AValue, const QString &AForm1, const QString &AForm2,
                      const QString &AForm5)
{
    // Russian takes the form from the last two digits: 11 to 19 (also 111,
    // 212…) take the "many" form, the rest go by the last digit; a negative
    // count reads like its magnitude ("-1 день").
    const qint64 magnitude = AValue < 0 ? -(AValue % 100) : AValue % 100;
    if (magnitude >= 11 && magnitude <= 19)
        return AForm5;
    switch (magnitude % 10) {
    case 1:
        return AForm1;
    case 2:
    case 3:
    case 4:
        return AForm2;
    default:
        return AForm5;
    }
}

QString PluralCountText(qint64 ACount, const QString &AForm1, const QString &AForm2,
                        const QString &AForm5)
{
    return IntToGroupedStr(ACount) + u' ' + GetPluralForm(ACount, AForm1, AForm2, AForm5);
}

// English takes the singular for 1 and -1 only, while Russian goes by the last digits: 21 takes
// EnglishMany but Russian1. Both texts are prepared, and LoadLocalizedString picks one.
QString PluralCountText(qint64 ACount, const TLocalizedNoun &ANoun)
{
    const QString russian = GetPluralForm(ACount, ANoun.Russian1.toString(),
                                          ANoun.Russian2.toString(), ANoun.Russian5.toString());
    const TLocalizedString noun{ACount == 1 || ACount == -1 ? ANoun.English1 : ANoun.EnglishMany,
                                russian};
    return IntToGroupedStr(ACount) + u' ' + LoadLocalizedString(noun);
}

QString IntToGroupedStr(qint64 AValue)
{
    // The minus sign joins the digits: "-1 000", never "- 1 000".
    return GroupThousands(QString::number(AValue), u' ');
}

// The minus sign counts towards AWidth: -5 with width 4 gives "-005". A number longer than AWidth
// is not cut.
QString IntToZeroPaddedStr(qint64 AValue, int AWidth)
{
    QString digits = QString::number(AValue);
    if (AValue >= 0)
        return digits.rightJustified(AWidth, u'0');
    return u'-' + digits.mid(1).rightJustified(AWidth - 1, u'0');
}

bool TryTextToInt(const QString &S, int &AValue, bool AEmptyIsZero)
{
    const QString text = DropSeparators(S);
    if (text.isEmpty()) {
        if (AEmptyIsZero)
            AValue = 0;
        return AEmptyIsZero;
    }
    // The comparison yields 0 or 1, so at most one sign is skipped: "+-5" leaves "-5", which the
    // digit test refuses. toInt then has only the range left to judge, and when it fails AValue
    // stays untouched.
    const QStringView digits = QStringView(text).mid(text.front() == u'-' || text.front() == u'+');
    if (digits.isEmpty() || !IsAsciiDigits(digits))
        return false;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        AValue = value;
    return ok;
}

bool TryTextToFloat(const QString &S, double &AValue, bool AEmptyIsZero)
{
    QString text = DropSeparators(S);
    if (text.isEmpty()) {
        if (AEmptyIsZero)
            AValue = 0;
        return AEmptyIsZero;
    }
    const QChar separator = FormatSettings().DecimalSeparator;
    // The thousand separator is already gone, so a "," or "." still in the text is read as the
    // decimal one. With "," as decimal and a blank as thousand separator, "1 234.5" becomes
    // "1234,5".
    if (separator == u'.')
        text.replace(u',', u'.');
    else if (separator == u',')
        text.replace(u'.', u',');
    double value = 0;
    // Infinities and NaN are refused as well; parsing into a local keeps AValue unchanged on
    // failure.
    if (!TryTextToFloatStrict(text, separator, value) || !std::isfinite(value))
        return false;
    AValue = value;
    return true;
}

bool TryTextToCurr(const QString &S, TMoney &AValue, bool AEmptyIsZero)
{
    // Only blanks go at this point. The other separators stay, since their positions decide where
    // the fraction starts and whether the groups are valid.
    QString text;
    for (QChar c : S)
        if (c != u' ' && c != kNoBreakSpace)
            text += c;
    if (text.isEmpty()) {
        if (AEmptyIsZero)
            AValue = TMoney();
        return AEmptyIsZero;
    }
    const QChar decimal = FormatSettings().DecimalSeparator;
    const auto isSeparator = [decimal](QChar c) { return c == u',' || c == u'.' || c == decimal; };
    QString whole = text, fraction;
    // The fraction is found by position, behind a separator third or second from the end.
    // "1.234,56" splits into "1.234" and "56", and ",5" into an empty whole part and "5"; "1.234"
    // matches neither test and stays whole.
    if (text.size() >= 3 && isSeparator(text[text.size() - 3])) {
        whole = text.left(text.size() - 3);
        fraction = text.right(2);
    } else if (text.size() >= 2 && isSeparator(text[text.size() - 2])) {
        whole = text.left(text.size() - 2);
        fraction = text.right(1);
    }
    const QChar thousand = FormatSettings().ThousandSeparator;
    const auto isGroupSeparator = [&](QChar c) {
        return c == thousand || c == u',' || c == u'.' || c == u'\'';
    };
    // Separators left in the whole part group its digits by three; the
    // decimal separator there would give money more decimals than it keeps
    // ("1234,567"), and the text is refused rather than read as thousands.
    {
        qsizetype last = -1;
        qsizetype groupStart = 0;
        const qsizetype signs = whole.startsWith(u'-') || whole.startsWith(u'+') ? 1 : 0;
        for (qsizetype i = signs; i < whole.size(); ++i) {
            if (!isGroupSeparator(whole[i]))
                continue;
            // Length of the group that ends at this separator, counted from the sign or the
            // previous separator. The first group may have one to three characters, later ones
            // need three: "12.34.567" fails at its second separator.
            const qsizetype group = i - (last < 0 ? signs : last + 1);
            if (last < 0 ? (group < 1 || group > 3) : group != 3)
                return false;
            last = i;
            groupStart = i + 1;
        }
        // The loop sees only groups that end at a separator, so the last group is checked here.
        // With "," as the decimal separator "1,234" is refused, while "1.234" gives 1234.
        if (last >= 0 && (whole.size() - groupStart != 3 ||
                          (fraction.isEmpty() && whole[last] == decimal)))
            return false;
    }
    QString cleaned;
    for (QChar c : whole)
        if (!isGroupSeparator(c))
            cleaned += c;
    const bool negative = cleaned.startsWith(u'-');
    const QStringView digits = QStringView(cleaned).mid(negative || cleaned.startsWith(u'+'));
    // A sign alone has no digits and is refused, while "-,5" passes: the minus is read from the
    // whole part and applies to the fraction too.
    if (!IsAsciiDigits(digits) || !IsAsciiDigits(fraction) ||
        (digits.isEmpty() && fraction.isEmpty()))
        return false;
    quint64 units = 0;
    for (QChar c : digits) {
        units = units * 10 + quint64(c.unicode() - u'0');
        // Checked after each digit, so units * 10 stays far inside quint64 however long the text
        // is.
        if (units > quint64(std::numeric_limits<qint64>::max() / TMoney::Scale))
            return false;
    }
    // Padding on the right turns the fraction into ten-thousandths: "5" becomes 5000 and "56"
    // becomes 5600, so "1.234,56" ends as raw 12345600.
    const qint64 parts = fraction.isEmpty() ? 0 : fraction.leftJustified(4, u'0').toLongLong();
    const qint64 raw = qint64(units) * TMoney::Scale + parts;
    AValue = TMoney::FromRaw(negative ? -raw : raw);
    return true;
}

// An empty text throws too, since AEmptyIsZero is false by default. The message quotes S as typed,
// not the stripped text.
int TextToInt(const QString &S)
{
    int value = 0;
    if (!TryTextToInt(S, value))
        throw EConvertError(FormatLocalizedString(sMoneyTextNotAnInteger, {S}));
    return value;
}

double TextToFloat(const QString &S)
{
    double value = 0;
    if (!TryTextToFloat(S, value))
        throw EConvertError(FormatLocalizedString(sMoneyTextNotANumber, {S}));
    return value;
}

TMoney TextToCurr(const QString &S)
{
    TMoney value;
    if (!TryTextToCurr(S, value))
        throw EConvertError(FormatLocalizedString(sNotACurrency, {S}));
    return value;
}

// Empty, malformed and out-of-range texts all give ADefault.
int TextToIntDef(const QString &S, int ADefault)
{
    int value = ADefault;
    return TryTextToInt(S, value) ? value : ADefault;
}

TMoney TextToCurrDef(const QString &S, TMoney ADefault)
{
    TMoney value;
    return TryTextToCurr(S, value) ? value : ADefault;
}

// The text is compared whole and untrimmed, so " 1" and "10" are false, as is an empty text.
bool StrIsTrue(const QString &S)
{
    if (S == QLatin1String("1") || S == QLatin1String("+"))
        return true;
    for (const char *word : {"on", "true", "t", "yes", "y"})
        if (S.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString FileSizeToText(qint64 ASize)
{
    if (ASize < 1024)
        return IntToGroupedStr(ASize) + u' ' + LoadLocalizedString(sByte);
    double value = 0;
    TLocalizedString unit = sKB;
    if (ASize < 1048576) {
        value = ASize / 1024.0;
    } else if (ASize < 1073741824) {
        value = ASize / 1048576.0;
        unit = sMB;
    } else {
        value = ASize / 1073741824.0;
        unit = sGB;
    }
    const QChar separator = FormatSettings().DecimalSeparator;
    QString text = QString::number(value, 'f', 2);
    text.replace(u'.', separator);
    // "1,50" loses one zero and becomes "1,5". "2,00" loses one here, and the zero left in "2,0"
    // then goes together with the separator, so zeros of the whole part, as in "10,00", are not
    // reached.
    if (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'0'))
        text.chop(2); // "00": the separator goes too
    return GroupThousands(text, FormatSettings().ThousandSeparator) + u' ' +
           LoadLocalizedString(unit);
}

namespace {

// Each digit d becomes 9 - d: the text order of complemented keys of equal
// shape is the reverse of the order of the keys.
QString Complement(QString AKey)
{
    for (QChar &c : AKey)
        if (c >= u'0' && c <= u'9')
            c = QChar(u'9' - (c.unicode() - u'0'));
    return AKey;
}

} // namespace

QString IntToSortKey(int AValue)
{
    if (AValue >= 0)
        return QStringLiteral("%1").arg(AValue, 12, 10, QLatin1Char('0'));
    // "!" sorts before the digits, which puts negatives first. Adding 2147483647 keeps their
    // order: -5 gives "!02147483642" and -1 gives "!02147483646".
    return u'!' + QStringLiteral("%1").arg(qint64(AValue) + 2147483647, 11, 10, QLatin1Char('0'));
}

QString FloatToSortKey(double AValue)
{
    if (AValue < 0) {
        // "-" and the complement of a fixed 13.7 form of the magnitude.
        const QString body = QString::number(-AValue, 'f', 7).rightJustified(21, u'0');
        // -1.5 has the body "0000000000001.5000000" and gives "-9999999999998.4999999"; -2.5 gives
        // "-9999999999997.4999999" and so sorts before it.
        return u'-' + Complement(body);
    }
    // Large enough for any finite double in fixed form; the largest has 309 whole digits.
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, ec == std::errc() ? end - buffer : 0);
    qsizetype dot = text.indexOf(u'.');
    if (dot < 0) {
        text += u'.';
        dot = text.size() - 1;
    }
    // Seven decimals and 21 characters match the body of the negative keys: 12 becomes "12.", then
    // "12.0000000", then "0000000000012.0000000".
    while (text.size() - dot - 1 < 7)
        text += u'0';
    if (text.size() <= 20)
        text = text.rightJustified(21, u'0');
    return text;
}

QString CurrToSortKey(TMoney AValue)
{
    const qint64 raw = AValue.Raw();
    const quint64 magnitude = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
    // 15 whole digits cover every amount, 4 fraction digits every fraction.
    const QString body = QStringLiteral("%1.%2")
                             .arg(magnitude / TMoney::Scale, 15, 10, QLatin1Char('0'))
                             .arg(magnitude % TMoney::Scale, 4, 10, QLatin1Char('0'));
    // 12.5 gives "000000000000012.5000", and -12.5 gives "-999999999999987.4999".
    return raw < 0 ? u'-' + Complement(body) : body;
}

TVariant NullableAdd(const TVariant &A, const TVariant &B)
{
    if (A.IsNull() && B.IsNull())
        return {};
    return VarToFloatOrZero(A) + VarToFloatOrZero(B);
}

TVariant NullableSub(const TVariant &A, const TVariant &B)
{
    if (A.IsNull() && B.IsNull())
        return {};
    return VarToFloatOrZero(A) - VarToFloatOrZero(B);
}

TVariant NullableMul(const TVariant &A, const TVariant &B)
{
    if (A.IsNull() || B.IsNull())
        return {};
    return A.ToFloat() * B.ToFloat();
}

TVariant NullableDiv(const TVariant &A, const TVariant &B)
{
    // A Null divisor becomes 0 here, so one comparison covers both a Null and a zero B.
    const double divisor = VarToFloatOrZero(B);
    if (A.IsNull() || divisor == 0)
        return {};
    return A.ToFloat() / divisor;
}
