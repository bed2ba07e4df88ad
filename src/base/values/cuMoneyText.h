#pragma once
// Numbers as the system's Russian users write them: money with a no-break
// space between thousands and an optional currency text, amounts in words for
// printed documents, Russian plural forms, numbers typed with blanks, thousand
// separators or either decimal separator, the fixed-width sort keys by which
// grids sort numeric columns as text, and the arithmetic on nullable values of
// computed fields. Regional formats come from cuFormatSettings.h.
#include "base/formulas/cuVariant.h"
#include "base/values/cuMoney.h"

#include <QString>

// Money as shown: rounded to kopecks (halves away from zero), thousands
// separated by no-break spaces. With AShowCents (or the session's
// ShowCurrencyCents) always two decimals; otherwise decimals only when there
// are kopecks ("12", "12,50"). AWithCurrency appends a no-break space and
// ACurrencyText, or the session's currency text when ACurrencyText is empty.
QString CurrToDisplayStr(TMoney AValue, bool AWithCurrency, bool AShowCents,
                         const QString &ACurrencyText = {});

// The general settings that the amount in words follows; the database sets
// them when it opens.
struct TMoneyWordsOptions {
    bool PrintCurrTextNoCurrName = false;      // no currency words
    bool PrintCurrTextForceEmptyCents = false; // "00" when there are no kopecks
};
TMoneyWordsOptions &MoneyWordsOptions();

// The amount in Russian words ("Сто двадцать три рубля 05 копеек"): ruble and
// kopeck words for the session's currency "₽" or "р.", else the session's
// currency text and no kopeck words.
QString CurrToWords(TMoney AValue);
// The general routine: forms for 1, for 2 to 4 and for 5 or more. Empty
// above 999 999 999 999 whole units.
QString MoneyToWords(TMoney AValue, const QString &ARuble1, const QString &ARuble2,
                     const QString &ARuble5, const QString &AKopeck1, const QString &AKopeck2,
                     const QString &AKopeck5, bool AWithNames, bool AForceEmptyCents);
// AForm5 for 11 to 19; else by the last digit: 1 AForm1, 2 to 4 AForm2,
// anything else AForm5 ("день", "дня", "дней").
QString GetPluralForm(qint64 AValue, const QString &AForm1, const QString &AForm2,
                      const QString &AForm5);
// A count with its noun in the form the count takes, the digits grouped by
// threes as IntToGroupedStr groups them: "1 файл", "3 файла", "5 файлов",
// "21 файл", "1 234 файла". Every count shown with a noun goes through it,
// never as "файл(ов)".
QString PluralCountText(qint64 ACount, const QString &AForm1, const QString &AForm2,
                        const QString &AForm5);
// A noun of both languages: English singular and plural, the Russian forms
// for 1, for 2 to 4 and for 5 or more.
struct TLocalizedNoun {
    QStringView English1;
    QStringView EnglishMany;
    QStringView Russian1;
    QStringView Russian2;
    QStringView Russian5;
};
// The same in the active language's form ("3 files" in English).
QString PluralCountText(qint64 ACount, const TLocalizedNoun &ANoun);

// A blank before every group of three digits from the right; a minus sign
// joins the digits (-123456 gives "-123 456").
QString IntToGroupedStr(qint64 AValue);
// Leading zeros to AWidth characters in all, after a minus sign.
QString IntToZeroPaddedStr(qint64 AValue, int AWidth);

// Typed numbers: blanks, no-break spaces and the thousand separator are
// dropped; "," and "." both serve as decimal separator. An empty text gives 0
// and True with AEmptyIsZero.
bool TryTextToInt(const QString &S, int &AValue, bool AEmptyIsZero = false);
bool TryTextToFloat(const QString &S, double &AValue, bool AEmptyIsZero = false);
// The last one or two characters after a separator are the fraction; every
// other separator is a thousand separator ("1.234,56" and "1,234.56" read
// 1234.56; "1.234" reads 1234).
bool TryTextToCurr(const QString &S, TMoney &AValue, bool AEmptyIsZero = false);
// The value, or EConvertError with the localised message.
int TextToInt(const QString &S);
double TextToFloat(const QString &S);
TMoney TextToCurr(const QString &S);
int TextToIntDef(const QString &S, int ADefault);
TMoney TextToCurrDef(const QString &S, TMoney ADefault);
// "1", "+" and, in any case, "on", "true", "t", "yes", "y".
bool StrIsTrue(const QString &S);
// "100 байт", "1,5 КБ", "2 МБ", "1,25 ГБ".
QString FileSizeToText(qint64 ASize);

// Texts whose plain text order follows the numeric order. Negative values
// sort before every non-negative one and among themselves in numeric order.
QString IntToSortKey(int AValue);
QString FloatToSortKey(double AValue);
QString CurrToSortKey(TMoney AValue);

// Arithmetic on nullable values (results are floats): a sum or difference is
// Null only when both are Null (a Null operand counts 0); a product is Null
// when either is; a quotient is Null when A is Null or B is Null or 0.
TVariant NullableAdd(const TVariant &A, const TVariant &B);
TVariant NullableSub(const TVariant &A, const TVariant &B);
TVariant NullableMul(const TVariant &A, const TVariant &B);
TVariant NullableDiv(const TVariant &A, const TVariant &B);
