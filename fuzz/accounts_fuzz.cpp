// The account list of the work folder: any bytes load without a crash, every
// account read keeps its folder inside the databases folder, its key text
// carries the account data there and back, and the list written reads again
// to the same accounts.
#include "shell/unDataBaseAccounts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace
{

QTemporaryDir *gAccountsFolder = nullptr;

bool AccountsSameInfo(const TKeyInfo &A, const TKeyInfo &B)
{
    return A.Server.Host == B.Server.Host && A.Server.HostLogin == B.Server.HostLogin &&
           A.Server.HostPassword == B.Server.HostPassword && A.Server.Account == B.Server.Account &&
           A.DataBaseName == B.DataBaseName;
}

QStringList AccountsKeys(const TDataBaseAccounts &AAccounts)
{
    QStringList keys;
    for (int i = 0; i < AAccounts.Count(); ++i)
        if (!AAccounts.Items(i)->IsInside())
            keys << AAccounts.Items(i)->Key();
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gAccountsFolder = new QTemporaryDir;
    std::atexit([] { delete gAccountsFolder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString list = gAccountsFolder->filePath(QStringLiteral("DataBaseAccounts.txt"));
    const QString bases = gAccountsFolder->filePath(QStringLiteral("DataBases")) + u'/';
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(AData), qint64(ASize));
    }
    TDataBaseAccounts accounts(list, bases);
    accounts.LoadUserKeys();
    for (int i = 0; i < accounts.Count(); ++i) {
        const TDataBaseAccount *account = accounts.Items(i);
        if (account->IsInside())
            continue;
        // The folder is one level inside the databases folder.
        if (QDir::cleanPath(account->Path() + QStringLiteral("..")) + u'/' != bases)
            std::abort();
        TKeyInfo info;
        if (!AccountKeyToKeyInfo(account->Key(), info) ||
            !AccountsSameInfo(info, account->KeyInfo()))
            std::abort();
        TKeyInfo back;
        if (!AccountKeyToKeyInfo(MakeAccountKey(info), back) || !AccountsSameInfo(back, info))
            std::abort();
    }
    accounts.SaveUserKeys();
    TDataBaseAccounts again(list, bases);
    again.LoadUserKeys();
    if (AccountsKeys(again) != AccountsKeys(accounts))
        std::abort();
    return 0;
}
