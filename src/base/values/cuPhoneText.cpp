#include "base/values/cuPhoneText.h"

namespace {

struct TPhoneMask {
    TPhoneFormat Format;
    int Length;
    const char *Chars; // the punctuation of the mask …
    int Positions[5];  // … and its 1-based positions
};

const TPhoneMask kMasks[] = {
    {pfRussiaShort, 14, "()--", {1, 5, 9, 12}},
    {pfExt, 16, "+()--", {1, 3, 7, 11, 14}},
    {pf23, 17, "+()--", {1, 4, 8, 12, 15}},
    {pf32, 17, "+()--", {1, 5, 8, 12, 15}},
};

bool PhoneTextMatches(const QString &APhone, const TPhoneMask &AMask)
{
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
    if (t.size() == 12 && t.startsWith(QLatin1String("+7")))
        t = t.mid(2);
    else if (t.size() == 11)
        t = t.mid(1);
    if (t.size() != 10)
        return S;
    QString result;
    if (!AOpen.isNull())
        result += AOpen;
    return result + t.left(3) + AClose + t.mid(3, 3) + u'-' + t.mid(6, 2) + u'-' + t.mid(8, 2);
}

const char16_t *const kPhoneFormatNames[PhoneFormatCount] = {
    u"(000)000-00-00", u"+0(000)000-00-00", u"+00(000)000-00-00", u"+000(00)000-00-00",
    u"(свободная форма)"};
const char16_t *const kPhoneFormatMasks[PhoneFormatCount] = {
    u"!\\(999\\)000-00-00;1;_", u"!\\+9\\(999\\)000-00-00;1;_",
    u"!\\+99\\(999\\)000-00-00;1;_", u"!\\+999\\(99\\)000-00-00;1;_", u""};

} // namespace

QString PhoneFormatName(TPhoneFormat AFormat)
{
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
    if (result.size() == 11 && result.startsWith(u'8'))
        return QStringLiteral("+7") + result.mid(1);
    return result;
}

QString PhoneToDigits(const QString &S)
{
    QString result;
    for (QChar c : S) {
        if (c.isLetter())
            return {};
        if (c >= u'0' && c <= u'9')
            result += c;
    }
    if (result.size() == 11 && result.startsWith(u'8'))
        result[0] = u'7';
    return result;
}
