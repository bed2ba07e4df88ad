/*
 * Builds the texts of the main window's title and user button and the order of the login list from
 * the facts passed in, with no state of its own.
 */
#include "unMainTitleRules.h"

#include "base/values/cuLocalization.h"

#include <algorithm>

namespace {

constexpr TLocalizedString sDemoDataBase{u"Demo Data Base", u"Демонстрационная база данных"};

} // namespace

QString MainFormTitle(const TMainTitleFacts &AFacts)
{
    // Checked first, so the other facts need not be filled in before a database is open.
    if (AFacts.LoginMode || !AFacts.DataBaseOpen)
        return AFacts.AppTitle;
    QString name;
    if (AFacts.Demo)
        name = LoadLocalizedString(sDemoDataBase);
    else if (!AFacts.DataBaseCaption.isEmpty())
        name = AFacts.DataBaseCaption;
    else if (!AFacts.GeneralValue1.isEmpty())
        name = AFacts.GeneralValue1;
    else
        name = AFacts.AccountName;
    // Added before the comparison with the title: name and title "Shop" with account "main" give
    // "Shop [main] – Shop", not "Shop".
    if (AFacts.GodMode)
        name += QStringLiteral(" [") + AFacts.AccountName + u']';
    if (name == AFacts.AppTitle)
        return AFacts.AppTitle;
    return name + QStringLiteral(" – ") + AFacts.AppTitle;
}

QString UserButtonCaption(const TUserButtonFacts &AFacts)
{
    QString caption;
    if (!AFacts.GodMode || AFacts.GodModeUseUserRights)
        caption = !AFacts.EmployeeName.isEmpty() ? AFacts.EmployeeName : AFacts.PartnerName;
    else
        caption = QStringLiteral("[SUPPORT]");
    if (!AFacts.OwnCompanyName.isEmpty())
        caption += QStringLiteral(", ") + AFacts.OwnCompanyName;
    return caption;
}

QStringList SortedLogins(QStringList ALogins)
{
    // The sort is stable, so logins that differ only in case keep their given order: bob, Anna,
    // BOB becomes Anna, bob, BOB.
    std::stable_sort(ALogins.begin(), ALogins.end(), [](const QString &A, const QString &B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    return ALogins;
}
