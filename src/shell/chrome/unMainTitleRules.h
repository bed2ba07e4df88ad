#pragma once
// What the main window's title and user button say, as plain rules.
#include <QString>
#include <QStringList>

struct TMainTitleFacts {
    QString AppTitle;          // the application title ("Tellomar", or re-branded)
    bool LoginMode = false;    // the login sheet is shown
    bool DataBaseOpen = false; // a database is open
    bool Demo = false;         // the demo account
    QString DataBaseCaption;   // the Gen table's "DataBaseCaption"
    QString GeneralValue1;     // the general value "1"
    QString AccountName;       // the database's account name
    bool GodMode = false;
};

// The login mode and a closed database show the title. Otherwise the name
// is "Демонстрационная база данных" for the demo account, else the database
// caption, else the general value "1", else the account name; in god mode
// " [" + account + "]" follows. A name other than the title is shown as
// name + " – " + title, one equal to it as the title alone.
QString MainFormTitle(const TMainTitleFacts &AFacts);

struct TUserButtonFacts {
    bool GodMode = false;
    bool GodModeUseUserRights = false;
    QString EmployeeName; // the user's employee's display name
    QString PartnerName;  // the user's partner's display name
    QString OwnCompanyName; // the session's own company, empty for none
};

// Outside god mode (or in god mode with the user's rights) the employee's
// name, else the partner's, else nothing; in god mode without them
// "[SUPPORT]"; ", " and the own company follow when there is one.
QString UserButtonCaption(const TUserButtonFacts &AFacts);

// The logins of the user menu, sorted without regard to case.
QStringList SortedLogins(QStringList ALogins);
