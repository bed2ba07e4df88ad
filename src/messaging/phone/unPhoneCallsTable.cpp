/*
 * Holds the calls table: its fields, the names calculated from them, the look of a row and the
 * grouping of repeated calls. Registration passes the address of PhoneCallsTable to the module and
 * table descriptors, and PhoneCalls finds the table through the same variable. AbonentName is
 * calculated from the person references, and FullName from AbonentName, so a changed person
 * reaches the display name in two steps. BuildParents is a separate pass over the stored records
 * and writes nothing but ParentCall.
 */
#include "unPhoneCallsTable.h"

#include "base/values/cuDateTime.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPhoneText.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unModuleDescriptors.h"

#include <algorithm>

TTlmTable *PhoneCallsTable = nullptr;

namespace
{

constexpr TLocalizedString sPhoneCallsDate{u"Date", u"Дата"};
constexpr TLocalizedString sPhoneCallsTime{u"Time", u"Время"};
constexpr TLocalizedString sPhoneCallsUser{u"User", u"Пользователь"};
constexpr TLocalizedString sPhoneCallsPhone{u"Phone", u"Телефон"};
constexpr TLocalizedString sPhoneCallsName{u"Name", u"Наименование"};

// A person reference of a call: the lookup when the table is there and its
// module is on.
TTlmRefField *AddPersonLookup(TPhoneCallsTable *ATable, const QString &AName,
                              const QString &ACaption, const QString &ATableName, int AModule)
{
    const TLookupOrRef ref = AddLookupOrRef(ATable, AName, ACaption, {foHideByDefault},
                                            LinkedTable(ATable, ATableName));
    // Module 0 means that no module is asked for, as with the employee reference. The condition is
    // put on the cell field, while the caller gets the identifier field.
    if (AModule)
        ref.Cell->NeedModule(AModule);
    return ref.ID;
}

// Gives an empty string for a reference that was not made, an empty identifier or a target that is
// not a TTlmTable, so the caller can simply try the next person.
QString RefName(TTlmRefField *ARef)
{
    if (!ARef)
        return {};
    const TID id = ARef->Value();
    auto *table = dynamic_cast<TTlmTable *>(ARef->RefTo());
    return id.isEmpty() || !table ? QString() : table->DisplayNameByID(id);
}

} // namespace

TPhoneCallsTable *PhoneCalls()
{
    // The cast also turns a missing table into nullptr, so callers have one case to test.
    return dynamic_cast<TPhoneCallsTable *>(TableOfVar(&PhoneCallsTable));
}

void TPhoneCallsTable::Create()
{
    NeedModule(ModulePhone);
    SetImageIndex(kPhoneImage);
    SetTableCaption(QStringLiteral("История звонков"));
    SetTableDescription(
        QStringLiteral("История исходящих звонков от сотрудников и входящих звонков от клиентов."));
    SetViewNodeCaption(QStringLiteral("Звонки"));
    SetTableUserAccessItemName(QStringLiteral("VirIzorir"));
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
}

void TPhoneCallsTable::CreateFields()
{
    // The reference points back to this same table and serves as the tree's parent field; an empty
    // value leaves the call at the top level.
    FParentCall = AddRefField(QStringLiteral("ParentCall"), QString(), this, {foHidden});
    SetTreeParentField(FParentCall);
    FDBCallID = AddStringField(QStringLiteral("DBCallID"), QStringLiteral("Идентификатор звонка в сервисе"),
                               {foHideByDefault});
    FDBCallID->SetMacro(QStringLiteral("EXTERNALID"));
    // The moment is kept in GMT, so code that thinks in local days must use ValueLocal and
    // SetValueLocal. New records are filled with the present moment, which is why an import has to
    // write this field even when the service gave no time.
    FDateTime = AddDateTimeFields(QString(), LoadLocalizedString(sPhoneCallsDate),
                                  LoadLocalizedString(sPhoneCallsTime),
                                  {foReadOnly, foRequired, foDateTimeIsGMT, foFillNewByNow}, {foFilter},
                                  {foTimeFieldUseSeconds});
    FDateTime->Date()->SetMacro(QStringLiteral("DATE"));
    FDateTime->Time()->SetMacro(QStringLiteral("TIME"));
    FService = AddEnumField(QStringLiteral("Service"), QStringLiteral("Сервис"),
                            {foHideByDefault, foRequired, foFilter});
    FService->Enum().Add(1, -1, QStringLiteral("Мои Звонки"));
    FService->Enum().Add(2, -1, QStringLiteral("Zadarma"));
    FService->SetMacro(QStringLiteral("SERVICE"));
    // The service is told from the length of its call identifier: 10 characters or fewer give 1,
    // 11 or more give 2. An empty identifier gives 1. An identifier of another length from either
    // service would change the result.
    FService->InitCalcByEvent({FDBCallID},
                              [this] { FService->SetValue(FDBCallID->Value().size() > 10 ? 2 : 1); });
    FIncoming = AddBooleanField(QStringLiteral("Incoming"), QStringLiteral("Входящий"),
                                {foHideByDefault, foReadOnly, foFilter});
    FIncoming->SetMacro(QStringLiteral("INCOMING"));
    FAnswered = AddBooleanField(QStringLiteral("Answered"), QStringLiteral("Отвечен"),
                                {foHideByDefault, foReadOnly, foFilter});
    FAnswered->SetMacro(QStringLiteral("ANSWERED"));
    FUserAccount = AddStringField(QStringLiteral("UserAccount"), LoadLocalizedString(sPhoneCallsUser),
                                  {foMinor, foReadOnly});
    FUserAccount->SetMacro(QStringLiteral("USERACCOUNT"));
    FClient = AddPersonLookup(this, QStringLiteral("Client"), QStringLiteral("Клиент"),
                              QStringLiteral("Clients"), 16777216);
    FClient->SetMacro(QStringLiteral("CLIENT"));
    FEmployee = AddPersonLookup(this, QStringLiteral("Employee"), QStringLiteral("Сотрудник"),
                                QStringLiteral("Persons"), 0);
    FEmployee->SetMacro(QStringLiteral("EMPLOYEE"));
    FPartner = AddPersonLookup(this, QStringLiteral("Partner"), QStringLiteral("Партнер"),
                               QStringLiteral("Partners"), 32);
    FPartner->SetMacro(QStringLiteral("PARTNER"));
    // The name as the telephony service sent it, used when no linked person has a name.
    FSourceAbonentName = AddStringField(QStringLiteral("SourceAbonentName"), QString(), {foHideByDefault});
    FAbonentName = AddStringField(QStringLiteral("AbonentName"), QStringLiteral("Абонент"),
                                  {foReadOnly, foNoStore});
    FAbonentName->SetMacro(QStringLiteral("ABONENTNAME"));
    // The first non-empty name wins, in the order partner, employee, client. A call linked to both
    // an employee and a client therefore shows the employee. The value is not stored, so it
    // follows a change of any of the four source fields.
    FAbonentName->InitCalcByEvent({FPartner, FEmployee, FClient, FSourceAbonentName}, [this] {
        for (TTlmRefField *ref : {FPartner, FEmployee, FClient}) {
            const QString name = RefName(ref);
            if (!name.isEmpty()) {
                FAbonentName->SetValue(name);
                return;
            }
        }
        FAbonentName->SetValue(FSourceAbonentName->Value());
    });
    FPhone = AddPhoneField(QStringLiteral("Phone"), LoadLocalizedString(sPhoneCallsPhone), {foReadOnly});
    FPhone->SetMacro(QStringLiteral("PHONE"));
    // Negative values are outside the range; the imports raise them to 0 before they write the
    // field.
    FDuration = AddIntegerField(QStringLiteral("Duration"), QStringLiteral("Продолжительность"),
                                {foReadOnly, foTimeSeconds}, 0, std::numeric_limits<qint32>::max());
    FDuration->SetMacro(QStringLiteral("DURATION"));
    FURL = AddStringField(QStringLiteral("URL"), QStringLiteral("Ссылка на звукозапись"), {foMinor, foReadOnly});
    FURL->SetMacro(QStringLiteral("URL"));
    FRating = AddIntegerField(QStringLiteral("Rating"), QStringLiteral("Оценка"),
                              {foHideByDefault, foIncrementalButtons, foAlignCenter}, 0, 5);
    FRating->SetMacro(QStringLiteral("RATING"));
    FRating->SetDescription(
        QStringLiteral("Здесь указывается оценка от 1 до 5 разговора сотрудника с клиентом."));
    AddEditorsField();
    AddUserDataFields(QStringLiteral("96"));
    AddNotesField();
    FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sPhoneCallsName),
                               {foHideByDefault, foWidthLong, foNoStore});
    // The source fields must exist by now, because the list takes their pointers at once. The text
    // is the direction, the date with time and the other party's name, in that order.
    FFullName->InitCalcByEvent({FIncoming, FDateTime->Date(), FDateTime->Time(), FAbonentName}, [this] {
        FFullName->SetValue((FIncoming->Value() ? QStringLiteral("Входящий ") : QStringLiteral("Исходящий ")) +
                            FDateTime->AsDisplayText() + u' ' + FAbonentName->Value());
    });
    SetDisplayNameField(FFullName);
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

TDateTime TPhoneCallsTable::CurrentCreateDate()
{
    // The call's own date counts as the creation date, not the day on which the record was
    // imported.
    return FDateTime->Date()->Value();
}

TTlmTableColoring TPhoneCallsTable::CurrentColoring(TTlmField *AField)
{
    // An unanswered call gets the same colour in every column; the base class decides only for
    // answered ones.
    if (!FAnswered->Value())
        return tclBack;
    return TTlmTable::CurrentColoring(AField);
}

int TPhoneCallsTable::GetImageIndexEx(bool AIncoming, bool)
{
    // The second argument is ignored: whether a call was answered shows in the row's colour, not
    // in its image.
    return AIncoming ? kPhoneIncomingImage : kPhoneOutgoingImage;
}

int TPhoneCallsTable::CurrentImageIndex()
{
    return GetImageIndexEx(FIncoming->Value(), FAnswered->Value());
}

QString TPhoneCallsTable::CurrentPhoneCallFileName()
{
    // The folder and the identifier are joined without a separator, so the path has to end with
    // one. Record 15 gives the folder followed by "15.mp4".
    const QString folder = DataBase() ? DataBase()->AttachedFilesPath(this) : QString();
    // No folder of attached files: no local copy.
    return folder.isEmpty() || Cur().isEmpty() ? QString() : folder + Cur() + QStringLiteral(".mp4");
}

// Works in two passes: the first only reads and copies what is needed, the second edits. This
// keeps the edits, which move the current record, out of the reading loop.
void TPhoneCallsTable::BuildParents(TDateTime AFrom, TDateTime ATo)
{
    struct TBPCallObject {
        TID ID;
        TDateTime Date;
        TDateTime Moment;
        QString Phone;
        TID Parent;
    };
    QList<TBPCallObject> calls;
    // The time of day is cut from both ends and both days are included, so equal arguments cover
    // one whole day.
    const TDateTime from = DateOf(AFrom), to = DateOf(ATo);
    ForEachRead(
        [&] {
            // The day is the local one: at three hours ahead of GMT, a call at 22:30 GMT belongs
            // to the next day.
            const TDateTime moment = FDateTime->ValueLocal();
            const TDateTime date = DateOf(moment);
            if (date >= from && date <= to)
                calls.append({Cur(), date, moment, FPhone->AsStrongPhoneNumber(), FParentCall->Value()});
        },
        {});
    // Being stable, the sort leaves calls of the same moment in the order they were read, and the
    // earlier read one becomes the parent.
    std::stable_sort(calls.begin(), calls.end(),
                     [](const TBPCallObject &A, const TBPCallObject &B) { return A.Moment < B.Moment; });
    // The first call of each day and number, in time order; only a call
    // whose parent changes is edited.
    QHash<QPair<qint64, QString>, TID> firsts;
    firsts.reserve(calls.size());
    TTableUpdateLock update(this, true);
    for (const TBPCallObject &call : std::as_const(calls)) {
        const QPair<qint64, QString> key{qint64(call.Date), call.Phone};
        const auto it = firsts.constFind(key);
        // Calls of one number at 9:00, 10:00 and 12:00 make the 9:00 call the parent of both
        // others. The 12:00 call is not hung under the 10:00 one, so each pass assigns a single
        // level.
        if (it == firsts.constEnd()) {
            firsts.insert(key, call.ID);
            continue;
        }
        // A call that already has the right parent is passed over, so a repeated run over
        // unchanged calls writes nothing. Locate must succeed first, because Edit and Post act on
        // the current record; a record that cannot be found is left out.
        if (call.Parent == *it || !Locate(call.ID))
            continue;
        Edit();
        FParentCall->SetValue(*it);
        Post();
    }
}

void RegisterPhoneCallsTables()
{
    // The flag makes a second call do nothing, so the module and the table are not added twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(
        0, ModulePhone, 790, kPhoneImage, QStringLiteral("Звонки"),
        QStringLiteral("Учет звонков с мобильных телефонов, запись разговоров сотрудников и клиентов. "
                       "Поддерживаются сервисы: Мои Звонки, Zadarma."),
        QStringLiteral("phone"), {}, &PhoneCallsTable);
    // Made when the calls' section, a report or a call's arrival asks for it.
    TableDescriptors()
        .Add(&PhoneCallsTable, TableCreatorOf<TPhoneCallsTable>(),
             etoAllowTune | etoUseMarksTable | etoArchiving | etoAttachedFiles |
                 etoUseAccessCanRestrictBy,
             QStringLiteral("VirIzorirCallList"), QStringLiteral("Z"))
        ->SetMadeOnFirstNeed()
        ->NeedModule(ModulePhone);
}
