/*
 * Defines the table of user accounts: its fields, the first account, the login check and the rules
 * for showing and protecting accounts. The right lists and restrictions are stored here as plain
 * text and get their meaning in the user session, which parses them after a login. FindUser only
 * identifies the account; loading its rights is a separate step of the session. Most other methods
 * work on the current record, so the caller has to position the table first. RegisterUsersTables
 * makes the table known to the engine.
 */
#include "model/rights/unUsersTable.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuPasswords.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/services/unTriggerEvents.h"
#include "model/settings/unGeneralValues.h"
#include "engine/tables/unTableLinks.h"
#include "model/rights/unUserSession.h"

TTlmTable *UsersTable = nullptr;
const QString sProtectedAccount =
    QStringLiteral("Данная учетная запись защищена от изменений и удаления");

namespace
{

constexpr int ModuleCashboxExam = 18;
constexpr int ImageUser = 3;
constexpr int ImageAdmin = 116;

} // namespace

void TUsersTable::Create()
{
    SetImageIndex(ImageUser);
    SetTableCaption(QStringLiteral("Пользователи"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит учетные записи всех пользователей, имеющих доступ к программе. Перед "
        "добавлением пользователя его следует добавить как сотрудника в разделе Персонал."));
    TCustomPersonRolesTable::Create();
}

void TUsersTable::CreateFields()
{
    TCustomPersonRolesTable::CreateFields();
    FLogin = AddStringField(QStringLiteral("Login"), QStringLiteral("Логин"),
                            {foReadOnly, foRequired});
    FLogin->SetMacro(QStringLiteral("LOGIN"));
    // Holds the encoded form made by EncodePassword, so it must be checked with SamePasswords and
    // not by comparing texts.
    FPassword = AddStringField(QStringLiteral("Password"), QStringLiteral("Пароль"),
                               {foReadOnly, foPassword, foNoColumnHeaderFilter});
    FPassword->SetMacro(QStringLiteral("PASSWORD"));
    // One item name per line, despite the stored name "ReadTables": named features stand beside
    // tables. The session splits this text on line breaks and compares names exactly, so case
    // matters.
    FReadItems = AddStringField(QStringLiteral("ReadTables"), QStringLiteral("Права на чтение"),
                                {foHidden, foForceLogChanges});
    FWriteItems = AddStringField(QStringLiteral("WriteTables"),
                                 QStringLiteral("Права на запись"), {foHidden, foForceLogChanges});
    // Knot text with one knot per item name, each with optional "Read" and "Write" knots; the
    // session's LoadAddits reads it.
    FAddits = AddStringField(QStringLiteral("Addits"), QStringLiteral("Права"),
                             {foHidden, foForceLogChanges});
    FSendChangesOnExit = AddBooleanField(
        QStringLiteral("SendChangesOnExit"),
        QStringLiteral("При выходе дождаться отправки изменений, сделанных пользователем"),
        {foReadOnly});
    FSendChangesOnExit->SetDescription(
        QStringLiteral("Программа будет пытаться отправить изменения на сервер. Исключением "
                       "является информация о факте выхода пользователя из программы."));
    FBlockForOtherAdmins = AddBooleanField(QStringLiteral("BlockForOtherAdmins"),
                                           QStringLiteral("Защищенная учетная запись"),
                                           {foHideByDefault});
    FBlockForOtherAdmins->SetDescription(
        QStringLiteral("Запретить другим пользователям с полными правами изменять или удалять "
                       "эту учетную запись."));
    FCashboxExamOnEnter = AddBooleanField(QStringLiteral("CashboxExamOnEnter"),
                                          QStringLiteral("При входе проводить сверку кассы"),
                                          {foReadOnly});
    FCashboxExamOnEnter->NeedModule(ModuleCashboxExam);
    FCashboxExamOnExit = AddBooleanField(QStringLiteral("CashboxExamOnExit"),
                                         QStringLiteral("При выходе проводить сверку кассы"),
                                         {foReadOnly});
    FCashboxExamOnExit->NeedModule(ModuleCashboxExam);
    // The bounds run from zero to the largest signed 32-bit value.
    FSessionLimitMinutes =
        AddIntegerField(QStringLiteral("SessionLimitMinutes"),
                        QStringLiteral("Ограничение сессии"), {foMinor}, 0, 2147483647);
    FSessionLimitMinutes->SetMeasure(QStringLiteral("мин."));
    FSessionLimitMinutes->SetDescription(
        QStringLiteral("Если значение указано, пользовательская сессия будет автоматически "
                       "завершаться через указанное время после входа пользователя."));
}

// Creates the first account from the initial values, under an update lock held until the record is
// posted or cancelled.
void TUsersTable::FillInitialRecords()
{
    const TTlmTableInitialValues &values = InitialRecordValues();
    TTableUpdateLock lock(this, true);
    Append();
    try {
        ID()->SetValue(values.UserID);
        FEmployeeID->SetValue(values.EmployeeID);
        FLogin->SetValue(values.Login);
        // The first user's password is kept in its stored form, never as typed.
        FPassword->SetValue(EncodePassword(values.Password));
        // The admin item alone in both lists gives this account every read and write right, so it
        // can set up the others.
        FReadItems->SetValue(AdminAccessItem);
        FWriteItems->SetValue(AdminAccessItem);
        Post();
    } catch (...) {
        // Drops the half-filled record before the error travels on; otherwise the table would be
        // left in the middle of an append.
        Cancel();
        throw;
    }
}

// Scans the records in order under a read lock and stops at the first whose login and password
// both match. The login is compared exactly. A wrong password does not end the scan, so a later
// record with the same login still gets its chance. Afterwards ALoginValid without APasswordValid
// means that the login exists but the password failed, and AUser is filled only on success.
bool TUsersTable::FindUser(const QString &ALogin, const QString &APassword, bool &ALoginValid,
                           bool &APasswordValid, TID &AUser)
{
    AUser.clear();
    ALoginValid = false;
    APasswordValid = false;
    TTableReadLock lock(this);
    for (qint32 i = 0; i < RecordCount(); ++i) {
        SetCurrentRecordIndex(i);
        if (FLogin->Value() != ALogin)
            continue;
        ALoginValid = true;
        if (SamePasswords(FPassword->Value(), APassword)) {
            APasswordValid = true;
            AUser = Cur();
            break;
        }
    }
    return ALoginValid && APasswordValid;
}

int TUsersTable::GetImageIndexEx(bool AIsAdmin)
{
    return AIsAdmin ? ImageAdmin : ImageUser;
}

int TUsersTable::CurrentImageIndex()
{
    // Compares the whole text, not its items: "Root.Admin" alone, with or without surrounding
    // blanks, gives image 116, while a list with any further item gives 3.
    return GetImageIndexEx(FWriteItems->Value().trimmed() == AdminAccessItem);
}

// Lists users under the identifier of the person behind them: the partner when there is one, else
// the employee. The base class fills a separate list, so entries the caller already had are
// neither translated nor lost. A name whose record cannot be located keeps its user identifier.
void TUsersTable::FillNames(TTlmRecordNames &AList, bool AReadAccess, TDateTime AActualOn)
{
    const TTlmRecordNames before = AList;
    TTlmRecordNames names;
    TCustomPersonRolesTable::FillNames(names, AReadAccess, AActualOn);
    TTableReadLock lock(this);
    for (TTlmRecordName &name : names) {
        if (!Locate(name.ID))
            continue;
        const TID partner = FPartnerID->Value();
        name.ID = partner.isEmpty() ? FEmployeeID->Value() : partner;
    }
    AList = before + names;
}

QString TUsersTable::CurrentDisplayName()
{
    // The order sets the priority: employee, then partner, then client. A reference that is empty,
    // leads to no table or yields an empty name passes the turn to the next, and the login is the
    // last resort.
    for (TTlmRefField *ref : {FEmployeeID, FPartnerID, FClientID}) {
        const TID id = ref->Value();
        if (id.isEmpty())
            continue;
        if (auto *persons = dynamic_cast<TTlmTable *>(ref->RefTo())) {
            const QString name = persons->DisplayNameByID(id);
            if (!name.isEmpty())
                return name;
        }
    }
    return FLogin->Value();
}

QString TUsersTable::RoleCaption()
{
    return QStringLiteral("Пользователь программы Tellomar");
}

bool TUsersTable::IsRoleAccessibleForTable(TTlmTable *APersons)
{
    return APersons && (APersons->TableName() == QLatin1String("Persons") ||
                        APersons->TableName() == QLatin1String("Partners"));
}

// Lets an unprotected account through at once. A protected one may be deleted only in service
// mode, with or without user rights, or by its own user; without a user session it is refused.
// ARaise chooses between an exception with the message and a plain false.
bool TUsersTable::CurrentCheckDeleteAccessEx(bool ARaise)
{
    if (!FBlockForOtherAdmins->Value())
        return true;
    auto *session = dynamic_cast<TUserSession *>(TableUserSession());
    if (session && (session->GodMode() || session->User() == Cur()))
        return true;
    if (ARaise)
        throw Exception(sProtectedAccount);
    return false;
}

bool TUsersTable::GetFieldChangeTexts(TTlmField *AField, const TVariant &AOldValue,
                                      const TVariant &ANewValue, QString &AOldText,
                                      QString &ANewText)
{
    const bool result =
        TCustomPersonRolesTable::GetFieldChangeTexts(AField, AOldValue, ANewValue, AOldText,
                                                     ANewText);
    // The right lists are long technical texts, so their old and new values are blanked; the base
    // result is still returned, so the change itself is reported as before.
    if (AField == FReadItems || AField == FWriteItems) {
        AOldText.clear();
        ANewText.clear();
    }
    return result;
}

void RegisterUsersTables()
{
    // Makes repeated calls harmless: the descriptor and the login trigger are added once per run.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Takes the address of the global pointer, not its value, which is still null at this point
    // unless something has set it; the trigger below refers to the table the same way.
    TableDescriptors().Add(&UsersTable, TableCreatorOf<TUsersTable>(),
                           TTlmTableOptions(etoAllowTune) | etoSmallDictionary,
                           QStringLiteral("Users"), QStringLiteral("U"));
    TriggerEvents().Add(&UsersTable, TriggerUserEntered,
                        QStringLiteral("Пользователь программы вошел в базу данных"));
}
