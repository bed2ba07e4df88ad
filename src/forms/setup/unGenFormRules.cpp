/*
 * Translates the dialog's general values between the text they are stored as and the text or state
 * a control shows. The Shown functions read stored text and the Stored functions build what is
 * written back, so a pair must change together. Nothing here keeps state or touches the storage:
 * the caller reads and writes the values. Most unusable input turns into an empty text or a
 * default.
 */
#include "forms/setup/unGenFormRules.h"

#include "base/process/cuPasswords.h"
#include "base/values/cuID.h"
#include "base/values/cuMoneyText.h"
#include "model/settings/unModuleDescriptors.h"

#include <QTime>

#include <algorithm>

QString GenPriceNameKey(int AIndex)
{
    // AIndex is a position in GenPriceNumbers, not a price number: index 1 gives "82", the name of
    // price 2.
    return QString::number(81 + AIndex);
}

bool GenKeepCalcItemsChecked(const QString &AValue)
{
    return AValue != QLatin1String("1");
}

QString GenKeepCalcItemsStored(bool AChecked)
{
    return AChecked ? QStringLiteral("0") : QStringLiteral("1");
}

int GenPriceNumberShown(const QString &AValue)
{
    bool ok = false;
    const int id = AValue.trimmed().toInt(&ok);
    return ok ? id : 0;
}

QString GenPriceNumberStored(int AID)
{
    return AID == 0 ? QString() : QString::number(AID);
}

TGenDiscountRule GenDiscountRuleShown(const QString &AThreshold)
{
    TGenDiscountRule rule;
    if (AThreshold.isEmpty())
        return rule;
    bool ok = false;
    const int hours = AThreshold.trimmed().toInt(&ok);
    // "72" shows as 3 days, while "36" is no whole number of days and stays 36 hours.
    if (!ok || hours % 24 != 0) {
        rule.Text = AThreshold;
        rule.Days = false;
        return rule;
    }
    rule.Text = QString::number(hours / 24);
    return rule;
}

QString GenDiscountRuleStored(const QString &AText, bool ADays)
{
    int value = 0;
    if (AText.trimmed().isEmpty() || !TryTextToInt(AText, value, false))
        return {};
    // The product is taken in 64 bits because an int overflows above 89478485 days.
    return QString::number(qint64(value) * (ADays ? 24 : 1));
}

QString GenIntegerOrEmpty(const QString &AText)
{
    int value = 0;
    if (AText.trimmed().isEmpty() || !TryTextToInt(AText, value, false))
        return {};
    return AText;
}

QString GenTimeStored(const QString &AText)
{
    const QString text = AText.trimmed();
    for (const char *format : {"H:mm", "H:mm:ss"})
        if (QTime::fromString(text, QString::fromLatin1(format)).isValid())
            return text;
    return {};
}

QString GenWatchDaysShown(const QString &AValue)
{
    return AValue.isEmpty() ? QStringLiteral("7") : AValue;
}

void GenCheckWatchDays(const QString &AText)
{
    if (!AText.isEmpty())
        TextToInt(AText);
}

bool GenMachineListContains(const QString &AList, const QString &AMachine)
{
    return CommaTextContains(AList, AMachine);
}

QString GenMachineListChanged(const QString &AList, const QString &AMachine, bool AChecked)
{
    QString list = AList;
    if (AChecked) {
        if (!CommaTextContains(list, AMachine))
            CommaTextAdd(list, AMachine);
    } else {
        // Repeats until nothing is removed, so an identifier listed twice does not leave the
        // switch on.
        while (CommaTextRemove(list, AMachine)) {
        }
    }
    return list;
}

QString GenPasswordMask(const QString &APassword)
{
    int length = 0;
    IsEncodedPassword(APassword, length);
    return QString(length, u'*');
}

TIntegerDynArray GenModulesShown(const QString &AValue)
{
    return CommaTextToModuleCodes(AValue);
}

QString GenModulesStored(const TIntegerDynArray &AModules)
{
    return ModuleCodesToCommaText(AModules);
}

bool GenModulesChanged(const QString &AStored, const TIntegerDynArray &AChosen)
{
    TIntegerDynArray stored = GenModulesShown(AStored);
    TIntegerDynArray chosen = AChosen;
    // Order and repeats do not count: 3, 1, 3 equals 1, 3. Sorting comes first because std::unique
    // drops only neighbouring duplicates.
    std::sort(stored.begin(), stored.end());
    std::sort(chosen.begin(), chosen.end());
    stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return stored != chosen;
}

double NextPlanLimit(double APosition, double ALimit1, double ALimit2, double ALimit3)
{
    // The higher step is tested first, and 0 means a limit is not set. With limits 100, 200 and
    // 300, position 150 gives 200 and position 250 gives 300.
    if (ALimit2 != 0 && ALimit2 <= APosition && ALimit3 != 0)
        return ALimit3;
    if (ALimit1 != 0 && ALimit1 <= APosition && ALimit2 != 0)
        return ALimit2;
    return ALimit1;
}
