/*
 * Adds database accounts and writes the transaction a new database starts with. An account gets a
 * free folder name and is saved to the list at once; on the customer's own store its connection
 * settings and the create-or-join choice then go to its ini. StartNewDataBase comes after that,
 * because it writes into the folder of an account that already exists. The dialog is reached only
 * through an installed function kept in one shared slot.
 */
#include "shell/dialogs/unNewDataBase.h"

#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuPasswords.h"
#include "base/process/cuUpdateScope.h"
#include "base/values/cuLocalization.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/storage/unTlmTransaction.h"
#include "model/settings/unGenTable.h"
#include "shell/main/unAccountOpening.h"

#include <QDir>
#include <QFile>

namespace
{

constexpr TLocalizedString sNewDbDefaultName{u"My data base", u"Моя база данных"};
constexpr TLocalizedString sNewDbJoinedName{u"Shared data base", u"Общая база данных"};

// The slot is made on first use, so a unit may fill it during start-up whatever the order of
// static initialization. It stays empty until a function is installed.
TAttachDataBaseFormExecute &AttachForm()
{
    static TAttachDataBaseFormExecute execute;
    return execute;
}

void NewDbWriteValue(TKnot *AAction, const QString &AField, const QString &AValue)
{
    AAction->WriteStr(AField, AValue);
}

} // namespace

QString WriteFirstTransaction(const QString &AAccountPath, const TTlmTableInitialValues &AValues,
                              TDateTime AGMTDateTime, const QString &AMachineID)
{
    TTlmTransaction transaction(TID(), TransactionAppName, TransactionAppVersion);
    NewDbWriteValue(transaction.WriteActionEdit(QStringLiteral("Gen"), GenRecordID),
                    QStringLiteral("DataBaseCaption"), AValues.DataBaseCaption);
    NewDbWriteValue(transaction.WriteActionEdit(QStringLiteral("GeneralValues"),
                                                QStringLiteral("1007")),
                    QStringLiteral("Value"), AValues.Modules);
    NewDbWriteValue(transaction.WriteActionEdit(QStringLiteral("Persons"), AValues.EmployeeID),
                    QStringLiteral("Name"), AValues.EmployeeName);
    TKnot *user = transaction.WriteActionEdit(QStringLiteral("Users"), AValues.UserID);
    NewDbWriteValue(user, QStringLiteral("Login"), AValues.Login);
    // The file goes to the shared store: never the password as typed.
    NewDbWriteValue(user, QStringLiteral("Password"), EncodePassword(AValues.Password));
    // The codes must be in before the file name is formatted below, since CharNames() becomes a
    // part of that name.
    for (const char *code : {"G", "P", "U"})
        transaction.AddTableCharNameUsed(QString::fromLatin1(code));

    const QString dataPath = QDir(AAccountPath).absoluteFilePath(QStringLiteral("Data")) + u'/';
    // mkpath makes missing parents too and also succeeds when the folder is already there, so only
    // a real failure raises.
    if (!QDir().mkpath(dataPath))
        throw EFileError(QStringLiteral("Не удалось создать папку \"") + dataPath +
                         QStringLiteral("\""));
    const QString fileName =
        dataPath + FormatTransactionFileName(AGMTDateTime, transaction.CharNames(), AMachineID);
    transaction.SaveToFile(fileName);
    // Drops the three characters of ".ts": "x.ts" gives "x.upload". The count must follow the
    // extension if that ever changes.
    const QString upload = fileName.left(fileName.size() - 3) + QStringLiteral(".upload");
    QFile source(fileName);
    // The transaction must be saved before this, as the copy is taken from the disk. QFile::copy
    // does not overwrite, so a leftover ".upload" ends here with an error.
    if (!source.copy(upload))
        throw EFileError(QStringLiteral("Не удалось скопировать файл \"") + fileName +
                         QStringLiteral("\": ") + source.errorString());
    LogInfo(QStringLiteral("FirstTransaction ") + fileName);
    return fileName;
}

QString WriteFirstTransaction(const QString &AAccountPath, const TTlmTableInitialValues &AValues)
{
    // Needs a running application session for the machine identifier; the longer overload leaves
    // both time and identifier to the caller.
    return WriteFirstTransaction(AAccountPath, AValues, GMTDateTimeNow(),
                                 ApplicationSession()->MachineID());
}

QString NewDataBaseFolderName(const TDataBaseAccounts &AAccounts, const QString &ADataBasesPath,
                              const QString &ADisplayName)
{
    QString base;
    // Works character by character on the trimmed name and keeps "-" as well: "Shop-1 (new)" gives
    // "Shop-1__new_".
    for (const QChar c : ADisplayName.trimmed())
        base += c.isLetterOrNumber() || c == u'-' ? c : QChar(u'_');
    // A name without a usable character, such as "!!!", has become "___" by now and falls back
    // like an empty one.
    if (base.isEmpty() || base.count(u'_') == base.size())
        base = QStringLiteral("Database");
    // Both places are checked because an account may use a name whose folder is not on this disk.
    // The account names are compared without regard to case, so "Shop" and "shop" collide.
    auto taken = [&](const QString &AName) {
        if (QFileInfo::exists(QDir(ADataBasesPath).absoluteFilePath(AName)))
            return true;
        for (int i = 0; i < AAccounts.Count(); ++i)
            if (AAccounts.Items(i)->KeyInfo().DataBaseName.compare(AName, Qt::CaseInsensitive) ==
                0)
                return true;
        return false;
    };
    QString name = base;
    // The count starts at 2 because the plain name is the first: with "Shop" and "Shop (2)" taken
    // the result is "Shop (3)".
    for (int n = 2; taken(name); ++n)
        name = base + QStringLiteral(" (%1)").arg(n);
    return name;
}

TDataBaseAccount *AddDataBaseAccount(TDataBaseAccounts &AAccounts, const QString &ADataBasesPath,
                                     const QString &ADisplayName, TKeyServerHost AHost)
{
    TKeyInfo info;
    info.Server.Host = AHost;
    // The folder name must be settled before MakeAccountKey, which builds the key from this info.
    info.DataBaseName = NewDataBaseFolderName(AAccounts, ADataBasesPath, ADisplayName);
    TDataBaseAccount *account =
        AAccounts.AddUserKey(MakeAccountKey(info), info, {}, ADisplayName.trimmed());
    AAccounts.SaveUserKeys();
    return account;
}

QString NewDataBaseDefaultName()
{
    return LoadLocalizedString(sNewDbDefaultName);
}

QString JoinedDataBaseDefaultName()
{
    return LoadLocalizedString(sNewDbJoinedName);
}

TDataBaseAccount *AddOwnStoreDataBaseAccount(TDataBaseAccounts &AAccounts,
                                             const QString &ADataBasesPath,
                                             const TClientConnectionSettings &ASettings,
                                             bool ACreate)
{
    // The default name also decides the folder: "Shared data base" leads to "Shared_data_base", or
    // to "Shared_data_base (2)" when that is taken.
    TDataBaseAccount *account = AddDataBaseAccount(
        AAccounts, ADataBasesPath, ACreate ? NewDataBaseDefaultName() : JoinedDataBaseDefaultName(),
        rhClient);
    TIniFile &ini = account->IniFile();
    {
        // Both writes share one update scope, which ends with the block, before the account is
        // returned.
        const TUpdateScope update(ini);
        WriteClientConnectionSettings(ASettings, ini);
        SetAccountCreatesDataBase(account, ACreate);
    }
    LogInfo((ACreate ? QStringLiteral("AddOwnStoreDataBase.Create ")
                     : QStringLiteral("AddOwnStoreDataBase.Join ")) +
            account->KeyInfo().DataBaseName);
    return account;
}

void StartNewDataBase(TDataBaseAccounts &AAccounts, TDataBaseAccount *AAccount,
                      const TTlmTableInitialValues &AValues)
{
    AAccounts.SetAccountDisplayName(AAccount, AValues.DataBaseCaption);
    WriteFirstTransaction(AAccount->Path(), AValues);
    // Marked last: when writing the first transaction raises, the account is not marked as new.
    MarkAccountDataBaseNew(AAccount);
}

void SetAttachDataBaseFormExecute(TAttachDataBaseFormExecute AExecute)
{
    AttachForm() = std::move(AExecute);
}

bool AttachDataBaseFormInstalled()
{
    return bool(AttachForm());
}

bool RunAttachDataBaseForm()
{
    // The first test keeps an empty function from being called, which would throw; without an
    // installed dialog the answer is false, the same as for a cancelled one.
    return AttachForm() && AttachForm()();
}
