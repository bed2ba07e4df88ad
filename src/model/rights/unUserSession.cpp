/*
 * Holds the rights of the logged-in user and answers access questions from tables and features.
 * InitByCurrentUser empties the session, copies the user record into sorted right lists, employee
 * marks and restriction maps, and the Has and Get methods then read only that copy, so a later
 * change to the record shows after another InitByCurrentUser. The nested rights object passes
 * questions about user-defined fields to the tuned tables or back to the session. Separate
 * functions at the end keep the service base texts and build the service code from them and the
 * clock.
 */
#include "model/rights/unUserSession.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTableLinks.h"
#include "model/settings/unTunedTables.h"
#include "model/rights/unUsersTable.h"

#include <QDate>
#include <QTime>

const QString AdminAccessItem = QStringLiteral("Root.Admin");
const QString UsersAccessItem = QStringLiteral("Users");

namespace
{

// Splits a stored list into one item per line, accepting both line endings and dropping empty
// lines, then sorts it for HasItem. "Users\r\nOrders.Delete\n" gives "Orders.Delete", "Users".
// Spaces are kept, so they count in the comparison.
QStringList SortedItems(const QString &AText)
{
    QStringList items;
    for (const QString &line : AText.split(QLatin1Char('\n'))) {
        QString item = line;
        if (item.endsWith(QLatin1Char('\r')))
            item.chop(1);
        if (!item.isEmpty())
            items << item;
    }
    items.sort(Qt::CaseSensitive);
    return items;
}

bool HasItem(const QStringList &AItems, const QString &AItemName)
{
    // Binary search holds only for a list in ascending, case-sensitive order, so the right lists
    // must come from SortedItems.
    return std::binary_search(AItems.begin(), AItems.end(), AItemName);
}

} // namespace

// The session owns this object and is itself its FSession, so the plain pointer stays valid for
// the object's whole life.
class TUserSession::TTunedRights : public ITlmTunedFieldRights
{
public:
    explicit TTunedRights(TUserSession *ASession) : FSession(ASession) {}

    bool FindTunedField(const TID &ATunedField, TTlmTunedFieldAccess &AAccess) override
    {
        // A table that is absent or of another type makes the cast null, and the answer is then no
        // access.
        auto *fields = dynamic_cast<TTunedFieldsTable *>(TunedFieldsTable);
        return fields && fields->FindTunedField(ATunedField, AAccess);
    }
    bool AccessibleViewHoldsField(const TID &ATunedField) override
    {
        auto *views = dynamic_cast<TTunedTablesTable *>(TunedTablesTable);
        return views && views->AccessibleViewHoldsField(ATunedField);
    }
    bool GodMode() override { return FSession->GodMode(); }
    bool IsUser(const TID &AUserEmployee, const TID &AUserPartner) override
    {
        return FSession->IsUser(AUserEmployee, AUserPartner);
    }
    bool HasAccessByMarks(const TID &AAccessWithMark, const TID &AAccessWithoutMark) override
    {
        return FSession->HasAccessByMarks(AAccessWithMark, AAccessWithoutMark);
    }

private:
    TUserSession *FSession;
};

TUserSession::TUserSession() : FTunedRights(std::make_unique<TTunedRights>(this))
{
    LogInfo(QStringLiteral("UserSession.Create"));
    SetTableUserSession(this);
}

TUserSession::~TUserSession()
{
    // Uninstalls only itself: if another session has been installed meanwhile, that one stays in
    // place.
    if (TableUserSession() == this)
        SetTableUserSession(nullptr);
    LogInfo(QStringLiteral("UserSession.Destroy"));
}

// Returns every user-dependent field to its starting value, with action logging switched back on.
// Emptying the maps destroys the restriction objects, so pointers obtained from the Get methods
// must not be kept across this call or InitByCurrentUser.
void TUserSession::Clear()
{
    LogInfo(QStringLiteral("UserSession.Clear"));
    FUser.clear();
    FUserEmployee.clear();
    FUserPartner.clear();
    FUserOwnCompany.clear();
    FUserFilial.clear();
    FReadItems.clear();
    FWriteItems.clear();
    FReadAddits.clear();
    FWriteAddits.clear();
    FEmployeeMarks.clear();
    FLoginDateTime = 0;
    FGodMode = false;
    FGodModeUseUserRights = false;
    FSendChangesOnExit = false;
    FAdminRead = false;
    FAdminWrite = false;
    FLogUserActions = true;
}

void TUserSession::InitByCurrentUser(TUsersTable *AUsers, bool AGodMode,
                                     bool AGodModeUseUserRights)
{
    LogInfo(QStringLiteral("UserSession.InitByCurrentUser.Begin ") +
            QString::number(AUsers ? AUsers->CurrentRecordIndex() : -1));
    // Must come before the mode flags are stored, because Clear resets them.
    Clear();
    FGodMode = AGodMode;
    FGodModeUseUserRights = AGodModeUseUserRights;
    QString addits;
    if (AUsers && AUsers->CurrentRecordIndex() >= 0) {
        FUser = AUsers->Cur();
        LogInfo(QStringLiteral("User ") + FUser);
        FUserEmployee = AUsers->EmployeeID()->Value();
        if (!FUserEmployee.isEmpty())
            LogInfo(QStringLiteral("UserEmployee ") + FUserEmployee);
        FUserPartner = AUsers->PartnerID()->Value();
        if (!FUserPartner.isEmpty())
            LogInfo(QStringLiteral("UserPartner ") + FUserPartner);
        FSendChangesOnExit = AUsers->SendChangesOnExit()->Value();
        FReadItems = SortedItems(AUsers->ReadItems()->Value());
        FWriteItems = SortedItems(AUsers->WriteItems()->Value());
        // Only copied here; it is parsed by LoadAddits after the right lists are complete.
        addits = AUsers->Addits()->Value();
        if (!FUserEmployee.isEmpty()) {
            TTlmTable *employees = LinkedTable(AUsers, QStringLiteral("Persons"));
            bool found = false;
            if (employees) {
                TTableReference reference(employees);
                TTableReadLock lock(employees);
                found = employees->Locate(FUserEmployee);
                // The marks are read while the lock is held and the employee is the current
                // record. A missing table or employee leaves them empty, so a condition that
                // demands a mark then fails.
                if (found && employees->Marks())
                    FEmployeeMarks = employees->Marks()->Value();
            }
            if (found)
                LogInfo(QStringLiteral("EmployeeMarks ") + IDsToCommaText(FEmployeeMarks));
            else
                LogWarning(QStringLiteral("UserEmployeeNotFound"));
        }
    }
    // Worked out once per login, so the access checks need not look for the admin item. Read and
    // write are separate: "Root.Admin" in the read list alone grants no write right.
    FAdminRead = FReadItems.contains(AdminAccessItem);
    FAdminWrite = FWriteItems.contains(AdminAccessItem);
    LogInfo(QStringLiteral("ReadItems ") + FReadItems.join(QLatin1Char(',')));
    LogInfo(QStringLiteral("WriteItems ") + FWriteItems.join(QLatin1Char(',')));
    LoadAddits(addits);
    FLoginDateTime = LocalDateTimeNow();
    LogInfo(QStringLiteral("UserSession.InitByCurrentUser.End"));
}

void TUserSession::LoadAddits(const QString &AText)
{
    if (AText.trimmed().isEmpty())
        return;
    TKnot root;
    // Text that cannot be parsed costs a warning only; the login goes on with both maps empty.
    try {
        root.SetAsText(AText);
    } catch (const Exception &e) {
        LogWarning(QStringLiteral("UserSession.Addits ") + e.Message());
        return;
    }
    if (root.InvalidStructure())
        return;
    for (TKnot *item = root.FirstKnot(); item; item = item->NextSiblingKnot()) {
        // Both objects are made even when a Read or Write knot is absent, so an item has an entry
        // in both maps or in neither, and no stored pointer is null.
        auto read = std::make_unique<TAccessItemAddits>();
        if (TKnot *knot = item->FindKnot(QStringLiteral("Read")))
            read->LoadFromKnot(*knot);
        auto write = std::make_unique<TAccessItemAddits>();
        if (TKnot *knot = item->FindKnot(QStringLiteral("Write")))
            write->LoadFromKnot(*knot);
        // The write right is never wider than the read one.
        write->OwnerOnly = write->OwnerOnly || read->OwnerOnly;
        // Zero means no limit of its own, so the read value is taken over: read 3 and write 0 give
        // write 3. A nonzero write value is kept.
        if (write->CreateDateOnly == 0)
            write->CreateDateOnly = read->CreateDateOnly;
        write->ExecutionPeriod = write->ExecutionPeriod || read->ExecutionPeriod;
        // Moved only now, since the merging above still reads from the read object. A repeated
        // item name replaces the earlier entry in both maps.
        FReadAddits[item->Name()] = std::move(read);
        FWriteAddits[item->Name()] = std::move(write);
    }
}

// The list counts only when neither the service mode nor the admin item has already granted
// access. A service mode opened with user rights goes through the admin flag and the list like an
// ordinary login.
bool TUserSession::HasReadAccess(const QString &AItemName) const
{
    return AllRights() || FAdminRead || HasItem(FReadItems, AItemName);
}

bool TUserSession::HasWriteAccess(const QString &AItemName) const
{
    return AllRights() || FAdminWrite || HasItem(FWriteItems, AItemName);
}

bool TUserSession::HasReadAccess(TTlmTable *ATable)
{
    return !ATable || ATable->GetIsIndependent() ||
           HasReadAccess(ATable->TableUserAccessItemName());
}

bool TUserSession::HasWriteAccess(TTlmTable *ATable)
{
    return !ATable || ATable->GetIsIndependent() ||
           HasWriteAccess(ATable->TableUserAccessItemName());
}

const TAccessItemAddits *TUserSession::GetReadAccessItemAddits(const QString &AItemName) const
{
    const auto it = FReadAddits.find(AItemName);
    return it == FReadAddits.end() ? nullptr : it->second.get();
}

const TAccessItemAddits *TUserSession::GetWriteAccessItemAddits(const QString &AItemName) const
{
    const auto it = FWriteAddits.find(AItemName);
    return it == FWriteAddits.end() ? nullptr : it->second.get();
}

const TAccessItemAddits *TUserSession::GetReadAccessItemAddits(TTlmTable *ATable)
{
    return ATable ? GetReadAccessItemAddits(ATable->TableUserAccessItemName()) : nullptr;
}

const TAccessItemAddits *TUserSession::GetWriteAccessItemAddits(TTlmTable *ATable)
{
    return ATable ? GetWriteAccessItemAddits(ATable->TableUserAccessItemName()) : nullptr;
}

ITlmTunedFieldRights *TUserSession::TunedFieldRights()
{
    return FTunedRights.get();
}

bool TUserSession::HasAccessByMarks(const TID &AAccessWithMark,
                                    const TID &AAccessWithoutMark) const
{
    if (AAccessWithMark.isEmpty() && AAccessWithoutMark.isEmpty())
        return true;
    // Marks belong to employees, so a user without one is refused as soon as either condition is
    // given, even if only the forbidden mark is. With marks {A}, requiring A and forbidding B
    // passes; requiring B or forbidding A fails.
    if (FUserEmployee.isEmpty())
        return false;
    if (!AAccessWithMark.isEmpty() && !FEmployeeMarks.contains(AAccessWithMark))
        return false;
    if (!AAccessWithoutMark.isEmpty() && FEmployeeMarks.contains(AAccessWithoutMark))
        return false;
    return true;
}

bool TUserSession::IsUser(const TID &AUserEmployee, const TID &AUserPartner) const
{
    // A session with an employee never falls through to the partner comparison. The emptiness
    // tests also keep two empty identifiers from counting as a match.
    if (!FUserEmployee.isEmpty())
        return FUserEmployee == AUserEmployee;
    if (!FUserPartner.isEmpty())
        return FUserPartner == AUserPartner;
    return false;
}

namespace
{

// The key the base texts are enciphered with.
constexpr int ServiceCodeKey = 40361;

// Returns a reference, so the same function serves for storing and reading. Index 0 is the text
// without user rights, 1 the one with them.
QString &ServiceBaseText(bool AVariant)
{
    static QString texts[2];
    return texts[AVariant ? 1 : 0];
}

} // namespace

void SetServiceAccessBaseTexts(const QString &AWithoutUserRights, const QString &AWithUserRights)
{
    ServiceBaseText(false) = AWithoutUserRights;
    ServiceBaseText(true) = AWithUserRights;
}

QString BuildServiceAccessCode(bool AVariant)
{
    const QString stored = ServiceBaseText(AVariant);
    if (stored.isEmpty())
        return QString();
    const QString base = UnscrambleSettingValue(stored, ServiceCodeKey);
    if (base.isEmpty() || base == stored)
        return QString(); // not in the enciphered form: no code
    // The clock is read once, so the day and hour belong to the same moment even around midnight.
    // Both are appended without leading zeros: day 5 at 9 o'clock adds "59". The result changes
    // with the hour, so it has to be built when it is compared.
    const TDateTime now = LocalDateTimeNow();
    return base + QString::number(QDateFromDate(now).day()) +
           QString::number(QTimeFromDateTime(now).hour());
}
