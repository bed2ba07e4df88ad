/*
 * Converts phone numbers between what a person types, the bare digits and the punctuated layouts
 * shown in edit fields. Typed text goes through ReadPhoneEntry, which yields either digits or a
 * foreign number to keep, or a Russian sentence saying why it was refused; PhoneDigitsInMask then
 * lays the digits into a format. The format name table drives the digit counting and filling,
 * while the kMasks table serves the opposite task of recognising a format from finished text. The
 * functions keep no state between calls.
 */
#include "base/values/cuPhoneText.h"

namespace {

// Chars and Positions run in parallel: the character Chars[i] must stand at Positions[i]. The
// terminating zero of Chars ends the scan, so the unused fifth position of a four-sign mask is not
// read.
struct TPhoneMask {
    TPhoneFormat Format;
    int Length;
    const char *Chars; // the punctuation of the mask …
    int Positions[5];  // … and its 1-based positions
};

// pf23 and pf32 have the same length and punctuation and differ only in where the brackets stand:
// "(" at 4 and ")" at 8 against 5 and 8, so no text can match both.
const TPhoneMask kMasks[] = {
    {pfRussiaShort, 14, "()--", {1, 5, 9, 12}},
    {pfExt, 16, "+()--", {1, 3, 7, 11, 14}},
    {pf23, 17, "+()--", {1, 4, 8, 12, 15}},
    {pf32, 17, "+()--", {1, 5, 8, 12, 15}},
};

bool PhoneTextMatches(const QString &APhone, const TPhoneMask &AMask)
{
    // The length must be tested first, because the positions below are indexed without a bounds
    // check.
    if (APhone.size() != AMask.Length)
        return false;
    for (int i = 0; AMask.Chars[i]; ++i)
        if (APhone[AMask.Positions[i] - 1] != QLatin1Char(AMask.Chars[i]))
            return false;
    return true;
}

// The layout of the ten significant characters ("(ddd)ddd-dd-dd" or "ddd
// ddd-dd-dd"); the empty mask gives ""; other texts stay as they are.
QString LayOut(const QString &S, QChar AOpen, const QString &AClose)
{
    if (S == QLatin1String("(   )   -  -  "))
        return {};
    QString t = S;
    // Only the length and a leading "+7" are looked at, not whether the rest are digits.
    // "+79215551234" and "89215551234" both become "9215551234" here; with 11 characters the first
    // is dropped whatever it is.
    if (t.size() == 12 && t.startsWith(QLatin1String("+7")))
        t = t.mid(2);
    else if (t.size() == 11)
        t = t.mid(1);
    if (t.size() != 10)
        return S;
    QString result;
    // The spaced layout passes a null AOpen, so nothing stands before the first three digits.
    if (!AOpen.isNull())
        result += AOpen;
    return result + t.left(3) + AClose + t.mid(3, 3) + u'-' + t.mid(6, 2) + u'-' + t.mid(8, 2);
}

// Indexed by TPhoneFormat, so the order must follow the enum. Each "0" marks a digit place:
// PhoneFormatDigitCount counts them and PhoneDigitsInMask replaces them, so a "0" with another
// meaning would break both.
const char16_t *const kPhoneFormatNames[PhoneFormatCount] = {
    u"(000)000-00-00", u"+0(000)000-00-00", u"+00(000)000-00-00", u"+000(00)000-00-00",
    u"(свободная форма)"};
const char16_t *const kPhoneFormatMasks[PhoneFormatCount] = {
    u"!\\(999\\)000-00-00;1;_", u"!\\+9\\(999\\)000-00-00;1;_",
    u"!\\+99\\(999\\)000-00-00;1;_", u"!\\+999\\(99\\)000-00-00;1;_", u""};

} // namespace

QString PhoneFormatName(TPhoneFormat AFormat)
{
    // A value outside the enum gives an empty string instead of reading past the table.
    return AFormat >= 0 && AFormat < PhoneFormatCount
               ? QString::fromUtf16(kPhoneFormatNames[AFormat])
               : QString();
}

QString PhoneFormatEditMask(TPhoneFormat AFormat)
{
    return AFormat >= 0 && AFormat < PhoneFormatCount
               ? QString::fromUtf16(kPhoneFormatMasks[AFormat])
               : QString();
}

TPhoneFormat GetPhoneFormat(const QString &APhone, bool AFullPhone)
{
    if (!AFullPhone)
        return pfRussiaShort;
    for (const TPhoneMask &mask : kMasks)
        if (PhoneTextMatches(APhone, mask))
            return mask.Format;
    return pfFree;
}

QString FormatPhoneNumber(const QString &S)
{
    return LayOut(S, u'(', QStringLiteral(")"));
}

QString FormatPhoneNumberSpaced(const QString &S)
{
    return LayOut(S, QChar(), QStringLiteral(" "));
}

QString FormatPhoneNumberWithCode(const QString &S)
{
    // A number written with its country code keeps it, once.
    if (S.trimmed().startsWith(u'+') && FormatPhoneNumberSpaced(S) == S)
        return S;
    // A text that could not be laid out still gets the code: "123" becomes "+7 123". Only an empty
    // result, from an empty text or the empty mask, stays without it.
    const QString spaced = FormatPhoneNumberSpaced(S);
    return spaced.isEmpty() ? spaced : QStringLiteral("+7 ") + spaced;
}

QString ExtractPhoneChars(const QString &S)
{
    QString result;
    for (QChar c : S)
        if (c == u'+' || (c >= u'0' && c <= u'9'))
            result += c;
    return result;
}

QString NormalizePhoneNumber(const QString &S)
{
    const QString result = ExtractPhoneChars(S);
    // "8 (921) 555-12-34" is first reduced to "89215551234" and becomes "+79215551234", the same
    // form as a number written with +7.
    if (result.size() == 11 && result.startsWith(u'8'))
        return QStringLiteral("+7") + result.mid(1);
    return result;
}

QString PhoneToDigits(const QString &S)
{
    QString result;
    for (QChar c : S) {
        // One letter anywhere discards the digits gathered so far, so a text with words does not
        // turn into a number by accident.
        if (c.isLetter())
            return {};
        if (c >= u'0' && c <= u'9')
            result += c;
    }
    if (result.size() == 11 && result.startsWith(u'8'))
        result[0] = u'7';
    return result;
}

// ---------------------------------------------------------------- typed numbers

namespace {

QString PhoneEntryQuoted(const QString &AText)
{
    // Collapsing blanks and line breaks keeps the quoted text on one line of the message.
    return QStringLiteral("\u00AB") + AText.simplified() + QStringLiteral("\u00BB");
}

bool PhoneEntryLayoutChar(QChar AChar)
{
    return AChar.isSpace() || AChar == u'-' || AChar == u'\u2010' || AChar == u'\u2011' ||
           AChar == u'\u2012' || AChar == u'\u2013' || AChar == u'\u2014' || AChar == u'.' ||
           AChar == u'(' || AChar == u')' || AChar == u'/';
}

TPhoneEntry PhoneEntryRefused(const QString &AText, const QString &AWhat)
{
    TPhoneEntry entry;
    // Both arguments are put in by one call, so a "%2" typed by the user is not taken for a
    // placeholder.
    entry.Problem = QStringLiteral("Номер телефона %1 не принят: %2.").arg(PhoneEntryQuoted(AText), AWhat);
    return entry;
}

QString PhoneEntryRussianCount()
{
    return QStringLiteral("в российском номере 10 цифр после +7 или 8; для другого номера "
                          "выберите свободную форму");
}

} // namespace

TPhoneEntry ReadPhoneEntry(const QString &AText)
{
    const QString text = AText.trimmed();
    TPhoneEntry entry;
    if (text.isEmpty())
        return entry;
    QString digits;
    bool plus = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Digits are ASCII only. A "+" counts only as the first character of the trimmed text; a
        // later one is refused like any other foreign sign.
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c == u'+' && i == 0)
            plus = true;
        else if (c.isLetter())
            return PhoneEntryRefused(text, QStringLiteral("в нём есть буквы"));
        else if (!PhoneEntryLayoutChar(c))
            return PhoneEntryRefused(text, QStringLiteral("в нём есть знак %1").arg(PhoneEntryQuoted(c)));
    }
    if (digits.isEmpty())
        return PhoneEntryRefused(text, QStringLiteral("в нём нет цифр"));
    // "00" is the international prefix as "+" is.
    const bool international = plus || digits.startsWith(QStringLiteral("00"));
    // Removes the prefix so that digits starts with the country code, as it does after "+".
    if (international && !plus)
        digits = digits.mid(2);
    // Without an international prefix a number is always read as Russian, so a foreign one needs
    // "+" or "00".
    if (!international || digits.startsWith(u'7')) {
        QString national = digits;
        // Without a prefix, the leading 7 or 8 is a code only when there are 11 digits; the ten
        // digits "8005551234" are kept whole.
        if (international || (digits.size() == 11 && (digits[0] == u'7' || digits[0] == u'8')))
            national = digits.mid(1);
        if (national.size() < 10)
            return PhoneEntryRefused(text, QStringLiteral("не хватает цифр (") + PhoneEntryRussianCount() + u')');
        if (national.size() > 10)
            return PhoneEntryRefused(text, QStringLiteral("лишние цифры (") + PhoneEntryRussianCount() + u')');
        entry.Format = pfRussiaShort;
        entry.Text = national;
        return entry;
    }
    // Both limits count the country code: "+44 20 7946 0958" has 12 digits.
    if (digits.size() < 8)
        return PhoneEntryRefused(text, QStringLiteral("не хватает цифр для номера другой страны"));
    if (digits.size() > 15)
        return PhoneEntryRefused(text, QStringLiteral("лишние цифры: в номере другой страны не больше 15 цифр"));
    entry.Format = pfFree;
    entry.Text = plus ? text.simplified()
                      : QStringLiteral("+") + text.mid(text.indexOf(QStringLiteral("00")) + 2).simplified();
    // No blank between "+" and the country code.
    if (entry.Text.size() > 1 && entry.Text[1].isSpace())
        entry.Text.remove(1, 1);
    return entry;
}

int PhoneFormatDigitCount(TPhoneFormat AFormat)
{
    const QString name = PhoneFormatName(AFormat);
    return AFormat == pfFree ? 0 : int(name.count(u'0'));
}

QString PhoneDigitsInMask(const QString &ADigits, TPhoneFormat AFormat)
{
    const int count = PhoneFormatDigitCount(AFormat);
    // The exact count guarantees one digit for each "0" and keeps next within ADigits.
    if (count == 0 || ADigits.size() != count)
        return {};
    // The format's name is its mask with "0" for every digit.
    QString result = PhoneFormatName(AFormat);
    qsizetype next = 0;
    for (QChar &c : result)
        if (c == u'0')
            c = ADigits[next++];
    return result;
}

QString PhoneMaskProblem(const QString &AText, TPhoneFormat AFormat)
{
    const int count = PhoneFormatDigitCount(AFormat);
    if (count == 0)
        return {};
    int digits = 0;
    for (QChar c : AText)
        if (c >= u'0' && c <= u'9')
            ++digits;
    // An untouched mask has no digits and is accepted as an empty value.
    if (digits == 0 || digits == count)
        return {};
    return QStringLiteral("Номер телефона %1 не принят: не хватает цифр (в номере вида %2 их %3).")
        .arg(PhoneEntryQuoted(AText), PhoneFormatName(AFormat), QString::number(count));
}
