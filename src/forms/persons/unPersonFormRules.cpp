/*
 * Turns plain inputs into what a person card should show, accept and store, so the decisions can
 * be followed without a window. The functions keep no changing state between calls and need no
 * set-up order; results go back by value. Phone handling forms a round trip: PhoneShownFormat
 * picks a format, and that same format must then go to PhoneShownText, PhoneStoredValue and
 * PhoneCallNumber. DocumentWatchShown and DocumentWatchDelay are a similar pair, one reading and
 * one writing the stored delay. PersonScanFill reuses NormalizeNameCase, so scanned and typed
 * names follow one rule.
 */
#include "forms/persons/unPersonFormRules.h"

#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "shell/unGlobal.h"

#include <QDate>

#include <cmath>

namespace
{

bool PfrLettersOnly(const QString &AWord)
{
    for (const QChar c : AWord)
        if (!c.isLetter())
            return false;
    // The loop passes an empty word, so emptiness is refused here.
    return !AWord.isEmpty();
}

// "и." or "и.п.".
bool PfrInitials(const QString &AWord)
{
    // The exact sizes keep every index below in range.
    if (AWord.size() == 2)
        return AWord[0].isLetter() && AWord[1] == u'.';
    if (AWord.size() == 4)
        return AWord[0].isLetter() && AWord[1] == u'.' && AWord[2].isLetter() && AWord[3] == u'.';
    return false;
}

QString PfrDateText(TDateTime ADate)
{
    // Zero stands for "no date" and must not be formatted as a real day.
    return ADate == 0 ? QString() : QDateFromDate(ADate).toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

TPersonCardLayout PersonCardLayout(const TPersonCardInput &AInput)
{
    // An unset ModuleOn counts as every module being off; calling an empty std::function would
    // throw.
    const auto on = [&](int AModule) { return AInput.ModuleOn && AInput.ModuleOn(AModule); };
    const bool person = !AInput.IsCompany;
    const bool clients = AInput.Kind == ptkClients;
    const bool employees = AInput.Kind == ptkEmployees;
    TPersonCardLayout l;
    l.ScanButton = person && on(PersonCardModulePassportScanner);
    l.LatinWarning = person;
    l.Gender = person;
    l.CallButton = AInput.CallAvailable && on(PersonCardModuleTelephony);
    l.Birthday = person;
    l.PersonalDataAgreement = person && clients;
    l.ForeignBox = person && AInput.ForeignActive;
    l.Website = AInput.IsCompany;
    l.Marks = AInput.ManualMarks;
    l.RequisitesTab = AInput.IsCompany;
    l.PassportTab = person;
    l.Medicine = person && employees;
    l.ForeignTab = person && on(PersonCardModuleForeign);
    // The parts below that belong to this tab are and-ed with it, so a card outside a database
    // loses them together.
    l.FurtherTab = AInput.InDataBase;
    l.Guardian = l.FurtherTab && clients && person;
    l.Discount = l.FurtherTab && clients && AInput.DiscountActive;
    l.BlackList = l.FurtherTab && clients;
    l.HideInSchedule = l.FurtherTab && employees && AInput.HideInScheduleActive;
    l.Relations = l.FurtherTab && AInput.Kind != ptkOwnCompanies;
    l.DocumentWatch = l.FurtherTab && on(PersonCardModuleDocumentWatch) && (clients || employees) &&
                      person && AInput.Editing;
    l.FMSNotices = l.FurtherTab && clients && person;
    l.FMSEmployment = l.FurtherTab && person && AInput.Kind != ptkOwnCompanies && on(PersonCardModuleFMSStaff);
    l.VerificationAct = l.FurtherTab && AInput.IsCompany &&
                        (clients || AInput.Kind == ptkPartners) &&
                        on(PersonCardModuleVerificationActs);
    // This does not depend on FurtherTab, which is why it tests InDataBase itself.
    l.ConvertMenu = on(PersonCardModuleCompanyPersons) && AInput.ExtPersons && AInput.InDataBase;
    l.NameWordsFirstCaps = person && !AInput.ClientsNameNoFirstCaps;
    return l;
}

QString NormalizeNameCase(const QString &AName)
{
    // These are all letters, so without the list "ООО" would become "Ооо".
    static const QStringList legalForms = {QStringLiteral("ИП"), QStringLiteral("ООО"),
                                           QStringLiteral("ОАО"), QStringLiteral("ЗАО")};
    QStringList words = AName.trimmed().split(u' ', Qt::SkipEmptyParts);
    for (QString &word : words) {
        // Initials are tested first because their dots fail PfrLettersOnly, which would leave
        // "и.п." as typed instead of giving "И.П.". For the same reason a hyphenated name keeps
        // its typed case.
        if (PfrInitials(word))
            word = word.toUpper();
        else if (PfrLettersOnly(word) && !legalForms.contains(word))
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

QString LatinWarningText(const QString &AName)
{
    return HasMixedAlphabets(AName)
               ? QStringLiteral("В строке содержатся латинские символы наряду с нелатинскими.")
               : QString();
}

QString PhoneFormatMask(TPhoneFormat AFormat)
{
    // In the masks a 9 is a digit position, not the digit nine, and the backslash makes the next
    // character literal. The formats differ in how digits are grouped: pfExt reads +d(ddd), pf23
    // +dd(ddd) and pf32 +ddd(dd) before the same last seven digits.
    switch (AFormat) {
    case pfRussiaShort:
        return QStringLiteral("!\\(999\\)000-00-00;1;_");
    case pfExt:
        return QStringLiteral("!\\+9\\(999\\)000-00-00;1;_");
    case pf23:
        return QStringLiteral("!\\+99\\(999\\)000-00-00;1;_");
    case pf32:
        return QStringLiteral("!\\+999\\(99\\)000-00-00;1;_");
    case pfFree:
        break;
    }
    return {};
}

TPhoneFormat PhoneShownFormat(const QString &AStored, bool AFullPhoneSpecified)
{
    // 14 is the length of "(ddd)ddd-dd-dd", so any other length means the number did not fit the
    // short layout. Text without digits also takes the short form, which gives an empty edit its
    // mask.
    if (!AFullPhoneSpecified &&
        (!HasDigit(AStored) || FormatPhoneNumber(ExtractPhoneChars(AStored)).size() == 14))
        return pfRussiaShort;
    return GetPhoneFormat(AStored, true);
}

QString PhoneShownText(const QString &AStored, TPhoneFormat AFormat)
{
    return AFormat == pfRussiaShort ? FormatPhoneNumber(ExtractPhoneChars(AStored)) : AStored;
}

bool HasDigit(const QString &AText)
{
    for (const QChar c : AText)
        if (c.isDigit())
            return true;
    return false;
}

TVariant PhoneStoredValue(const QString &AText, TPhoneFormat AFormat)
{
    if (AFormat == pfRussiaShort) {
        const QString chars = ExtractPhoneChars(AText);
        return chars.isEmpty() ? TVariant() : TVariant(chars);
    }
    // A mask with nothing filled in still yields brackets and dashes, so a digit is required
    // rather than mere text.
    return HasDigit(AText) ? TVariant(AText) : TVariant();
}

QString PhoneCallNumber(const QString &AText, TPhoneFormat AFormat)
{
    return AFormat == pfRussiaShort ? FormatPhoneNumberWithCode(ExtractPhoneChars(AText)) : AText;
}

TPhoneCallService PhoneCallServiceOf(const QString &AGeneralValue70)
{
    // The comparison is exact and case-sensitive; an empty value therefore selects VirIzorir.
    return AGeneralValue70 == u"Zadarma" || AGeneralValue70 == u"Zadarma,VirIzorir"
               ? pcsZadarma
               : pcsVirIzorir;
}

TPhoneCallRequest PhoneCallRequestOf(const QString &ANumber,
                                     const std::function<QString(const QString &AKey)> &AValue)
{
    // Only the chosen service's credentials are looked up, and the other service's fields stay
    // empty. AValue must be callable, as it is used unchecked.
    TPhoneCallRequest r;
    r.Number = ANumber;
    r.Service = PhoneCallServiceOf(AValue(QStringLiteral("70")));
    if (r.Service == pcsZadarma) {
        r.Key = AValue(QStringLiteral("71"));
        r.Secret = AValue(QStringLiteral("72"));
    } else {
        r.Account = AValue(QStringLiteral("50"));
        r.Login = AValue(QStringLiteral("51"));
        r.APIKey = AValue(QStringLiteral("52"));
    }
    return r;
}

bool IsValidSNILS(const QString &AText)
{
    // The fixed length guarantees that the groups at offsets 0, 4 and 8 and the check pair at 12
    // exist.
    if (AText.size() != 14)
        return false;
    bool ok[4] = {};
    const int g1 = AText.mid(0, 3).toInt(&ok[0]);
    const int g2 = AText.mid(4, 3).toInt(&ok[1]);
    const int g3 = AText.mid(8, 3).toInt(&ok[2]);
    const int check = AText.mid(12, 2).toInt(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
        return false;
    const qint64 number = qint64(g1) * 1000000 + qint64(g2) * 1000 + g3;
    if (number <= 1001997)
        return true;
    // Padding to nine digits keeps leading zeros, so each digit meets its own weight.
    const QString digits = QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0'));
    // Weights run from 9 down to 1. For "112-233-445 95" the sum is 9+8+14+12+15+12+12+8+5 = 95,
    // and 95 % 101 = 95 matches the check pair.
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += digits[i].digitValue() * (9 - i);
    int rest = sum % 101;
    // A remainder of 100 does not fit two digits and is written as 00.
    if (rest == 100)
        rest = 0;
    return rest == check;
}

QString SNILSMask()
{
    return QStringLiteral("000\\-000\\-000 00;1;_");
}

TDocumentWatchShown DocumentWatchShown(const TVariant &ADelay, TDateTime AToday)
{
    if (!ADelay.IsNull()) {
        const TDateTime delay = ADelay.ToFloat();
        // Both sides are floored so that a time of day does not shorten the count: a delay of
        // 45010 seen at 45000.5 gives 10. A delay later on the same day shows 0, still ticked.
        if (delay > AToday)
            return {true, QString::number(qint64(std::floor(delay) - std::floor(AToday)))};
    }
    return {false, QStringLiteral("10")};
}

TVariant DocumentWatchDelay(bool AChecked, const QString &ADays, TDateTime AToday)
{
    if (!AChecked)
        return {};
    // Counting from the start of the day makes DocumentWatchShown return the same number of days
    // when read back that day.
    return TVariant(std::floor(AToday) + TextToInt(ADays));
}

bool AddressesSame(const TAddressTexts5 &ARegistration, const TAddressTexts5 &AActual)
{
    // Two blank addresses would compare equal, so the registration address needs at least one
    // filled part.
    bool empty = true;
    for (const QString &text : ARegistration)
        empty = empty && text.isEmpty();
    return !empty && ARegistration == AActual;
}

TPersonScanFill PersonScanFill(const TPassportScanResult &AResult, bool ACardHasSNILS)
{
    TPersonScanFill f;
    // A picture from a SNILS scan is not taken as the person's photo.
    f.Photo = !AResult.Photo.isEmpty() && AResult.DocType != dtSNILS;
    QString name = AResult.FullName;
    // The full name wins; the parts are joined only when it is missing and a surname was read. A
    // missing middle part leaves a double blank, which NormalizeNameCase collapses.
    if (name.isEmpty() && !AResult.SurName.isEmpty())
        name = QString(AResult.SurName + u' ' + AResult.Name + u' ' + AResult.PatroName).trimmed();
    if (!name.isEmpty())
        f.Name = NormalizeNameCase(name);
    if (AResult.Gender == u"MALE")
        f.Gender = 1;
    else if (AResult.Gender == u"FEMALE")
        f.Gender = 2;
    if (AResult.BirthDate != 0)
        f.Birthday = PfrDateText(AResult.BirthDate);
    // The scan result is const, so the replacement of "^" by a blank works on a copy.
    if (!AResult.BirthCity.isEmpty())
        f.BirthCity = QString(AResult.BirthCity).replace(u'^', u' ');
    QString nationality = AResult.Nationality.trimmed();
    if (nationality.compare(u"Russian Federation", Qt::CaseInsensitive) == 0)
        nationality = QStringLiteral("Россия");
    // An empty reading keeps what the card holds.
    if (!nationality.isEmpty())
        f.Nationality = nationality;
    const QString number = AResult.DocNumber.trimmed();
    // Blanks are inserted only at the expected length: "4510123456" becomes "4510 123456", and a
    // nine-digit "701234567" becomes "70 1234567". Other lengths pass through trimmed, and other
    // document types leave kind and number alone.
    if (AResult.DocType == dtRussianPassport) {
        f.PassportKind = QStringLiteral("Паспорт гражданина Российской Федерации");
        f.PassportNumber = number.size() == 10 ? number.left(4) + u' ' + number.mid(4) : number;
    } else if (AResult.DocType == dtAbroadPassport) {
        f.PassportKind = QStringLiteral("Загранпаспорт гражданина Российской Федерации");
        f.PassportNumber = number.size() == 9 ? number.left(2) + u' ' + number.mid(2) : number;
    }
    if (!AResult.IssuedBy.isEmpty())
        f.IssuedBy = QString(AResult.IssuedBy).replace(u'^', u' ');
    const QString code = AResult.IssuedByCode.trimmed();
    // Six characters are split in the middle, "770001" giving "770-001".
    if (!code.isEmpty())
        f.IssuedByCode = code.size() == 6 ? code.left(3) + u'-' + code.mid(3) : code;
    if (AResult.IssuedDate != 0)
        f.IssuedFrom = PfrDateText(AResult.IssuedDate);
    if (AResult.ExpiryDate != 0)
        f.IssuedTo = PfrDateText(AResult.ExpiryDate);
    // Eleven characters are laid out as IsValidSNILS expects: "11223344595" becomes "112-233-445
    // 95". Another length sets an empty string, which differs from an empty optional.
    if (AResult.DocType == dtSNILS && ACardHasSNILS && !number.isEmpty())
        f.SNILS = number.size() == 11 ? number.left(3) + u'-' + number.mid(3, 3) + u'-' +
                                            number.mid(6, 3) + u' ' + number.mid(9)
                                      : QString();
    return f;
}

QStringList PersonPassportKinds()
{
    // The first item is spelled exactly as PersonScanFill writes it for dtRussianPassport, so the
    // two texts have to change together.
    return {QStringLiteral("Паспорт гражданина Российской Федерации"),
            QStringLiteral("Свидетельство о рождении"), QStringLiteral("Водительское удостоверение"),
            QStringLiteral("Иностранный паспорт")};
}

QStringList PersonVisitDocTypes()
{
    return {QStringLiteral("Виза"), QStringLiteral("Вид на жительство"),
            QStringLiteral("Разрешение на временное проживание")};
}

QStringList PersonVisitTargets()
{
    return {QStringLiteral("Гуманитарная"), QStringLiteral("Деловая"), QStringLiteral("Работа"),
            QStringLiteral("Служебная"),    QStringLiteral("Транзит"), QStringLiteral("Туризм"),
            QStringLiteral("Учеба"),        QStringLiteral("Частная"), QStringLiteral("Другая")};
}
