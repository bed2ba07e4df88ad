/*
 * Builds the self-check page and runs its checks. Build adds a row per offered check through
 * AddItem, tying a button, a picture and a notes label to a procedure. Running a check calls that
 * procedure, which measures something, hands the figures to a verdict function and gives the
 * result to TCheckItem::SetVerdict. The login check differs: it shows links and leaves the verdict
 * to the user's answer. Checks run on the calling thread, one row from its own button or the whole
 * list in the order the rows were added, and the wrapper is rendered afterwards because notes and
 * links change the layout.
 */
#include "forms/sheets/unSelfCheckSheetSubForm.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/layout/baWrapper.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/tables/unTableLinks.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/services/unLogTable.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"
#include "shell/unWebLinks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QStorageInfo>
#include <QThread>

namespace
{

// The picture index is also the item's state: HasVerdict and Good read it back from the image, so
// these three values must stay different.
constexpr int kCheckNotRun = 93;
constexpr int kCheckGood = 94;
constexpr int kCheckProblem = 95;
constexpr int kCheckButtonImage = 33;
constexpr TColor kCheckGoodColor = 0x8000;
constexpr TColor kCheckProblemColor = 0x7171FF;

const QString kSelfCheckSettings = QStringLiteral("Settings");
const QString kLastSelfCheck = QStringLiteral("LastSelfCheck");

// Null stands both for no active database and for one of another kind, so callers need a single
// test.
TTlmDataBase *SelfCheckDataBase()
{
    return dynamic_cast<TTlmDataBase *>(ActiveDataBase());
}

bool SelfCheckCanReadLog()
{
    return LogTable && LogTable->UserHasReadAccess();
}

// Without a user session the user counts as an administrator, and the administrators' checks are
// offered.
bool SelfCheckIsAdmin()
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccessItem(UsersAccessItem);
}

// ---- the checks' procedures

void VersionProc(TCheckItem &AItem, bool)
{
    QString description, version;
    const bool newer = CheckGeneralNewVersion(description, version);
    AItem.SetVerdict(VersionVerdict(newer, version));
}

// Two conditions must hold: no "*.upload" file lies in the database folder, and the hook, if set,
// reports success. One waiting upload is enough for a problem even when the hook returns true. A
// missing database or an unset hook counts as fulfilled.
void SynchronisedProc(TCheckItem &AItem, bool)
{
    TTlmDataBase *db = SelfCheckDataBase();
    const bool noUploads = !db || SelfCheckFileCount(db->Path(), QStringLiteral("*.upload")) == 0;
    const bool synchronised = !SelfCheckSynchronisedHook() || SelfCheckSynchronisedHook()();
    AItem.SetVerdict(SynchronisedVerdict(noUploads && synchronised));
}

// The computer's time is not read separately but derived from the program's time by taking off the
// clock's inaccuracy. Both values therefore come from one reading, and no time passes between them
// to distort the comparison.
void TimeProc(TCheckItem &AItem, bool)
{
    TDateTimeObject &clock = TDateTimeObject::Instance();
    const TDateTime global = clock.GetGlobalDateTime();
    const TDateTime program = clock.LocalDateTime();
    AItem.SetVerdict(TimeVerdict(global, program - clock.Inaccuracy(), program));
}

void FreeSpaceProc(TCheckItem &AItem, bool)
{
    TTlmDataBase *db = SelfCheckDataBase();
    // With no database the figure is 0 bytes, which gives a problem, unlike the file count in
    // CompoundProc, where 0 is a good result.
    AItem.SetVerdict(FreeSpaceVerdict(db ? SelfCheckFreeBytes(db->DataPath()) : 0));
}

// Collects the logins of users who may edit the users table. If that table is not available the
// list stays empty, and the verdict is good.
void FullRightsProc(TCheckItem &AItem, bool)
{
    auto *users = dynamic_cast<TUsersTable *>(UsersTable);
    QStringList logins;
    if (users) {
        TTableReadLock lock(users);
        // The field objects show the record the walk currently stands on, so their values have to
        // be copied out inside the callback. The result of Ping is not used here, so a cancel
        // request does not cut this walk short.
        users->ForEachRead(
            [&] {
                TProgress::Ping();
                if (UserHasFullRights(users->WriteItems()->Value(), UsersAccessItem))
                    logins << users->Login()->Value();
            },
            {});
    }
    AItem.SetVerdict(FullRightsVerdict(logins));
}

// Takes the login and password a default-constructed TTlmTableInitialValues holds and asks the
// users table whether they match a user. The two flags and the ID are there because FindUser takes
// them; the verdict rests on its return value alone.
void DefaultLoginProc(TCheckItem &AItem, bool)
{
    auto *users = dynamic_cast<TUsersTable *>(UsersTable);
    bool found = false;
    if (users) {
        const TTlmTableInitialValues initial;
        bool loginValid = false, passwordValid = false;
        TID user;
        TTableReadLock lock(users);
        found = users->FindUser(initial.Login, initial.Password, loginValid, passwordValid, user);
    }
    AItem.SetVerdict(DefaultLoginVerdict(found));
}

void CompoundProc(TCheckItem &AItem, bool)
{
    TTlmDataBase *db = SelfCheckDataBase();
    AItem.SetVerdict(
        TransactionFilesVerdict(db ? SelfCheckFileCount(db->DataPath(), QStringLiteral("*.ts")) : 0));
}

// Works in two passes: the first gives each employee a slot in counts, the second adds that
// employee's logins and logouts from the log. The lock on the users table is released before the
// log is locked, so the two are not held together. If either table is missing, no problem is found
// and the verdict is good.
void LogoutsProc(TCheckItem &AItem, bool)
{
    auto *users = dynamic_cast<TUsersTable *>(UsersTable);
    auto *log = dynamic_cast<TLogTable *>(LogTable);
    struct TCounts {
        QString Login;
        int Logins = 0, Logouts = 0;
    };
    QList<TCounts> counts;
    // Maps an employee to a position in counts. A position stays right while the list grows, where
    // a pointer to an entry could be left dangling.
    QHash<TID, int> byEmployee;
    if (users) {
        TTableReadLock lock(users);
        users->ForEachRead(
            [&] {
                const TID employee = users->EmployeeID()->Value();
                // The log is matched by employee, so a user without one cannot be counted. When
                // two users share an employee, the first one met takes the slot, and the combined
                // figures appear under that login.
                if (employee.isEmpty() || byEmployee.contains(employee))
                    return;
                byEmployee.insert(employee, int(counts.size()));
                counts << TCounts{users->Login()->Value()};
            },
            {});
    }
    if (log && log->OwnerEmployee()) {
        // The three months are also stated in the text of the sciLogouts row in Build; change both
        // together.
        const TDateTime from = IncMonths(LocalDateToday(), -3);
        TTableReadLock lock(log);
        log->ForEachRead(
            [&] {
                // A return from this callback skips just the current record. Dropping the other
                // actions first spares them the date, machine and employee tests.
                const int action = log->UserAction()->Value();
                if (action != LogActionLogin && action != LogActionLogout)
                    return;
                // Entries older than the period or made by the machine "WEB" are left out for
                // logins and logouts alike, so they do not shift the ratio.
                if (log->CurrentCreateDate() < from ||
                    log->MachineID()->Value() == QStringLiteral("WEB"))
                    return;
                // An entry whose employee has no slot from the first pass is ignored.
                const auto found = byEmployee.constFind(log->OwnerEmployee()->ID()->Value());
                if (found == byEmployee.constEnd())
                    return;
                (action == LogActionLogin ? counts[*found].Logins : counts[*found].Logouts)++;
            },
            {});
    }
    QStringList problems;
    for (const TCounts &c : std::as_const(counts))
        if (LogoutsProblem(c.Logins, c.Logouts))
            problems << c.Login;
    AItem.SetVerdict(LogoutsVerdict(problems));
}

// Gives the enabled modules in the order of the descriptors, not of the enabled codes. Without a
// database the list is empty, which lets both module checks pass.
QList<TModuleDescriptor *> EnabledModuleDescriptors()
{
    QList<TModuleDescriptor *> modules;
    TTlmCustomDataBase *db = ActiveDataBase();
    if (!db)
        return modules;
    const TIntegerDynArray &enabled = db->EnabledModules();
    TModuleDescriptors &descriptors = ModuleDescriptors();
    for (int i = 0; i < descriptors.Count(); ++i)
        if (enabled.contains(descriptors.Items(i)->Code))
            modules << descriptors.Items(i);
    return modules;
}

void DeprecatedModulesProc(TCheckItem &AItem, bool)
{
    QStringList captions;
    for (TModuleDescriptor *module : EnabledModuleDescriptors())
        if (module->Options.testFlag(moDeprecatedModule))
            captions << module->Caption;
    AItem.SetVerdict(DeprecatedModulesVerdict(captions));
}

// Decides in order of preference. A module's own InUseFunc has the last word; a module with no
// table to look at counts as used, so that it is not reported without evidence; an empty table
// means unused. Otherwise at least one recent, still actual record is required.
bool ModuleUsed(const TModuleDescriptor *AModule, TDateTime AFrom, TDateTime AToday)
{
    if (AModule->InUseFunc)
        return AModule->InUseFunc();
    TTlmTable *table = TableOfVar(AModule->TableVar);
    if (!table)
        return true;
    TTableReadLock lock(table);
    if (table->IsEmpty())
        return false;
    bool used = false;
    table->ForEachRead(
        [&] {
            TProgress::Ping();
            const TDateTime date = table->CurrentDataFileDate();
            // An undated record counts as recent, but it must still be actual today. If AFrom is
            // 10 March 2021, a record of that day counts and one of 9 March does not.
            if ((date == 0 || date >= AFrom) && table->CurrentIsActualOnDate(false, AToday))
                used = true;
        },
        {}, used);
    return used;
}

void UnusedModulesProc(TCheckItem &AItem, bool)
{
    // Taken once before the loop, so the modules are judged against the same day even if midnight
    // passes during the check.
    const TDateTime today = LocalDateToday();
    const TDateTime from = IncMonths(today, -36);
    QStringList captions;
    for (TModuleDescriptor *module : EnabledModuleDescriptors())
        if (!ModuleUsed(module, from, today))
            captions << module->Caption;
    AItem.SetVerdict(UnusedModulesVerdict(captions));
}

// Lists the tables that hold at least one dated, unarchived record older than 36 months. The
// period is repeated in words in ArchiveVerdict, so the two must agree.
void ArchiveProc(TCheckItem &AItem, bool)
{
    TTlmCustomDataBase *db = ActiveDataBase();
    const TDateTime before = IncMonths(LocalDateToday(), -36);
    QStringList captions;
    // The test of db is part of the loop condition: without a database no table is visited and the
    // verdict is good.
    for (int i = 0; db && i < db->TableCount(); ++i) {
        TTlmTable *table = db->Tables(i);
        // HasOption alone is not enough, because InArchive() is dereferenced below and so must
        // exist. The "Clients" table is exempt by name, so its old records are not reported.
        if (!table || !table->HasOption(etoArchiving) || !table->InArchive() ||
            table->TableName() == QStringLiteral("Clients"))
            continue;
        // Released at the end of each pass of the loop, so one table at a time is locked.
        TTableReadLock lock(table);
        bool found = false;
        table->ForEachRead(
            [&] {
                TProgress::Ping();
                const TDateTime date = table->CurrentDataFileDate();
                // Undated records are not taken for old ones. In ModuleUsed a zero date also works
                // in the record's favour, there by counting as recent.
                if (table->InArchive()->Value() == 0 && date != 0 && date < before)
                    found = true;
            },
            {}, found);
        if (found)
            captions << table->TableCaption();
    }
    AItem.SetVerdict(ArchiveVerdict(captions));
}

// Gathers the current employee's logins of the last two weeks and shows them in a read-only grid
// over the log table. Nothing opens when the log or its employee field is missing.
void ShowLoginList()
{
    auto *log = dynamic_cast<TLogTable *>(LogTable);
    ITlmUserSession *session = TableUserSession();
    if (!log || !log->OwnerEmployee())
        return;
    // Without a session this is an empty ID, which matches log records with an empty employee.
    const TID employee = session ? session->UserEmployee() : TID();
    // A TDateTime counts days, so subtracting 14 goes back two weeks. The text of the sciLogins
    // row in Build names the same period.
    const TDateTime from = LocalDateToday() - 14;
    TIDs ids;
    {
        // The enclosing block ends the lock before the form opens; otherwise the log would stay
        // locked for as long as the user looks at the list.
        TTableReadLock lock(log);
        log->ForEachRead(
            [&] {
                if (log->UserAction()->Value() == LogActionLogin &&
                    log->OwnerEmployee()->ID()->Value() == employee &&
                    log->CurrentCreateDate() >= from)
                    ids << log->Cur();
            },
            {});
    }
    TGridFormData data = TGridFormData::CreateForGridForm(
        {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton, gfoHideFastFilters});
    data.Info = QStringLiteral("Проверьте, есть ли вход в базу данных, выполненный не вами? "
                               "Розовым отмечены входы, выполненные с других компьютеров.");
    data.MinWidth = 600;
    // The IDs are captured by value, so the procedure carries its own list whenever the grid calls
    // it. They go in as an including filter, which limits the grid to the logins found.
    data.InitializingProc = [ids](TGridSubForm *AGrid) {
        AGrid->Core().GridFilters().AddIDs(ids, gfkInternal, agfmInclude, false);
        AGrid->Core().SetReadOnly(true);
        // Selects the login met last in the walk; with no logins there is no last element to take.
        if (!ids.isEmpty())
            AGrid->Core().SetSelectedIDs({ids.last()});
    };
    GridFormExecute(QStringLiteral("Последние входы в программу"), log, &data);
}

} // namespace

// ------------------------------------------------------------------ item

void TCheckItem::SetVerdict(const TCheckVerdict &AVerdict)
{
    // The picture and the label are tested separately, so an item that has just one of them, or
    // neither, still accepts a verdict.
    if (Image)
        Image->SetImageIndex(AVerdict.Good ? kCheckGood : kCheckProblem);
    if (ExecuteNotesLabel) {
        ExecuteNotesLabel->SetLabelCaption(AVerdict.Text);
        ExecuteNotesLabel->SetLabelFontColor(AVerdict.Good ? kCheckGoodColor : kCheckProblemColor);
        // A verdict without text hides the label instead of leaving an empty line under the
        // button.
        ExecuteNotesLabel->SetCustomVisible(!AVerdict.Text.isEmpty());
    }
}

// True once SetVerdict has replaced the starting picture. HideNotes does not reset it, so during a
// repeated run the earlier verdict still counts until a new one arrives.
bool TCheckItem::HasVerdict() const
{
    return Image && Image->ImageIndex() != kCheckNotRun;
}

bool TCheckItem::Good() const
{
    return Image && Image->ImageIndex() == kCheckGood;
}

// A hidden label yields an empty string even though its caption may still hold the placeholder or
// the text of an earlier run.
QString TCheckItem::NotesText() const
{
    return ExecuteNotesLabel && ExecuteNotesLabel->CustomVisible()
               ? ExecuteNotesLabel->LabelCaption()
               : QString();
}

void TCheckItem::HideNotes()
{
    if (ExecuteNotesLabel)
        ExecuteNotesLabel->SetCustomVisible(false);
}

// ------------------------------------------------------------------ page

TSelfCheckSheetSubForm::TSelfCheckSheetSubForm(TIniFile *AIniFile, bool AShared, QWidget *AParent)
    : QWidget(AParent), FIniFile(AIniFile)
{
    setObjectName(QStringLiteral("SelfCheckSheetSubForm"));
    setFont(QApplication::font());
    // Has to exist before Build, which adds all of its content through the wrapper.
    FWrapper = std::make_unique<TWrapper>(this);
    Build(AShared);
}

// The items are owned by FItems and deleted here. The wrapper goes first, because callbacks given
// to its buttons and links hold raw pointers or references to the items.
TSelfCheckSheetSubForm::~TSelfCheckSheetSubForm()
{
    FFormShowing = false;
    FWrapper.reset();
    qDeleteAll(FItems);
    FItems.clear();
}

// Returns null for a check that was not offered, for example sciSynchronised when the account is
// not shared.
TCheckItem *TSelfCheckSheetSubForm::Item(int AKind) const
{
    for (TCheckItem *item : FItems)
        if (item->Kind == AKind)
            return item;
    return nullptr;
}

void TSelfCheckSheetSubForm::Build(bool AShared)
{
    const TWrapperFillScope fill(this, FWrapper.get(), true);
    FWrapper->SetPaddingLeft(144);
    FWrapper->SetPaddingTop(40);
    FWrapper->SetPaddingRight(60);
    FWrapper->SetPaddingBottom(40);
    FWrapper->AddLabel(
        QStringLiteral("Давайте проверим безопасность информации в этой базе данных и "
                       "стабильность работы программы.\r\nМы собрали для вас небольшой список "
                       "проверок, которые можно пройти в полуавтоматическом режиме."),
        woWidthFull);
    // Both values are read once and used for the warning as well as for the choice of rows, so the
    // two cannot disagree.
    const bool admin = SelfCheckIsAdmin();
    const bool canReadLog = SelfCheckCanReadLog();
    if (SelfCheckShowsWarning(admin, canReadLog)) {
        FWarning = FWrapper->AddLabel(QStringLiteral("Внимание! Этот список включает не все "
                                                     "проверки, так как у вас нет полных прав."),
                                      woWidthFull);
        FWarning->SetLabelFontColor(kCheckProblemColor);
    }
    FExecuteAllButton = FWrapper->AddStdButton(QStringLiteral("Проверить все"), [this](TCustomWrap *) {
        RunHandlingExceptions([this] { ExecuteAll(); });
    });
    FWrapper->AddSpace(32, 22);

    const TMakerServiceSettings &maker = MakerServiceSettings();
    const QList<int> shown = SelfCheckItems(admin, canReadLog, AShared);
    // Adds a row if its kind is among those shown. The order of the calls below, not the numbers
    // of the kinds, sets the order on the page and in ExecuteAll, so keep it in step with the
    // enumeration.
    auto add = [&](int AKind, const QString &ACaption, const QString &ADescription,
                   const QString &ALink, TCheckItem::TCheckProc AProc) {
        if (shown.contains(AKind))
            AddItem(AKind, ACaption, ADescription, ALink, std::move(AProc));
    };
    add(sciVersion, QStringLiteral("Актуальная версия программы"),
        QStringLiteral("Убедиться, что используется последняя версия программы, доступная на данный "
                       "момент. Устаревшая версия может поставить под угрозу безопасность ваших "
                       "данных. Текущая установленная версия: %1.")
            .arg(ProductVersion),
        maker.DownloadURL, VersionProc);
    add(sciSynchronised, QStringLiteral("Актуальная информация в базе данных"),
        QStringLiteral("Проверить, что программа успешно синхронизируется с сервером, все изменения "
                       "получены и отправлены. Если программе не удается синхронизироваться "
                       "продолжительное время, то это ведет к следующим негативным последствиям: "
                       "при работе с неактуальными данными можно принять неправильные решения, не "
                       "создаются резервные копии ваших изменений, а при последующей успешной "
                       "синхронизации высока вероятность конфликта правок от разных "
                       "пользователей."),
        maker.SyncHelpURL, SynchronisedProc);
    add(sciTime, QStringLiteral("Точное время"),
        QStringLiteral("Сравнить время на компьютере, глобальное время, а также используемое "
                       "программой время. Если программа использует некорректное время, то она "
                       "выстроит неправильный порядок действий пользователей, что отразится на "
                       "данных."),
        {}, TimeProc);
    add(sciFreeSpace, QStringLiteral("Свободное место на диске"),
        QStringLiteral("Проверить, что на диске, где хранится локальная копия базы данных, "
                       "достаточно свободного места для функционирования программы."),
        {}, FreeSpaceProc);
    add(sciFullRights, QStringLiteral("Один полноправный пользователь"),
        QStringLiteral("Желательно, чтобы среди пользователей программы был только один "
                       "пользователь с полными правами, а у остальных пользователей был "
                       "установлен запрет на редактирование таблицы \"Пользователи\"."),
        GetHelpURL(QStringLiteral("users")), FullRightsProc);
    add(sciDefaultLogin, QStringLiteral("Логин и пароль по умолчанию"),
        QStringLiteral("Не рекомендуется оставлять в базе данных пользователя с логином и паролем, "
                       "которые новая база данных получает по умолчанию. Злоумышленник попробует "
                       "войти с ними в первую очередь."),
        GetHelpURL(QStringLiteral("users")), DefaultLoginProc);
    add(sciCompound, QStringLiteral("Компоновка вовремя"),
        QStringLiteral("Убедиться, что оптимизиция хранилища базы данных периодически выполняется "
                       "и файлы транзакций (действия пользователей) не накапливаются в больших "
                       "количествах. Если компоновка не проходит вовремя, то скорость работы "
                       "программы может сильно замедлиться."),
        GetHelpURL(QStringLiteral("compound")), CompoundProc);
    // This check needs the page for its links, hence a lambda holding this where the other rows
    // pass a free function.
    add(sciLogins, QStringLiteral("Отсутствие подозрительных входов"),
        QStringLiteral("Проверить, что никто другой не входит в программу, используя вашу учетную "
                       "запись. Давайте проверим записи в журнале за последние две недели, когда "
                       "и с каких компьютеров вы входили в базу данных. Идентификатор этого "
                       "компьютера: %1.")
            .arg(ApplicationSession()->MachineID()),
        GetHelpURL(QStringLiteral("log")),
        [this](TCheckItem &AItem, bool ASingle) { LoginsProc(AItem, ASingle); });
    add(sciLogouts, QStringLiteral("Корректные выходы"),
        QStringLiteral("Если у какого-либо из пользователей число зафиксированных выходов из "
                       "программы гораздо меньше, чем число входов в программу, это может "
                       "говорить о некорректном завершении работы программы или компьютера в "
                       "целом. Например, это может быть следствием внезапного отключения "
                       "компьютера от электрической сети. Такие условия могут привести к "
                       "повреждению файлов на диске. Проверяется статистика за последние три "
                       "месяца."),
        {}, LogoutsProc);
    add(sciDeprecatedModules, QStringLiteral("Отключены нерекомендуемые модули"),
        QStringLiteral("Со временем некоторые модули могут устареть, например, в связи с "
                       "изменением законодательства. Такие модули не рекомендуются к "
                       "использованию, они существуют только в целях совместимости, а в будущем, "
                       "вероятно, будут скрыты из программы."),
        GetHelpURL(QStringLiteral("modules")), DeprecatedModulesProc);
    add(sciUnusedModules, QStringLiteral("Только требуемые модули"),
        QStringLiteral("Проверить, что ненужные в работе модули отключены. Лишние включенные "
                       "модули могут отвлекать пользователя, без надобности предоставляя лишний "
                       "выбор, кнопки, разделы, вкладки, столбцы в таблицах. Также это "
                       "сказывается на скорости работы программы. Эта проверка осуществляется на "
                       "основе уже внесенной в базу данных информации и, возможно, обнаружит не "
                       "все неиспользуемые модули, рекомендуется в дополнение к этому "
                       "просмотреть список включенных модулей самостоятельно."),
        GetHelpURL(QStringLiteral("modules")), UnusedModulesProc);
    add(sciArchive, QStringLiteral("Архивирование устаревших данных"),
        QStringLiteral("Данные за прошлые года можно убрать в архив – это повысит быстродействие "
                       "программы, а пользователя не будут отвлекать устаревшие записи. В любой "
                       "момент данные из архивов можно подгрузить."),
        GetHelpURL(QStringLiteral("archive")), ArchiveProc);
}

// Lays out one row: picture, text and a right-aligned box with the button and the notes. The item
// goes into FItems at once, which owns it from then on.
void TSelfCheckSheetSubForm::AddItem(int AKind, const QString &ACaption,
                                     const QString &ADescription, const QString &AWebLink,
                                     TCheckItem::TCheckProc AProc)
{
    auto *item = new TCheckItem;
    item->Kind = AKind;
    item->Caption = ACaption;
    item->Description = ADescription;
    item->WebLink = AWebLink;
    item->Proc = std::move(AProc);
    FItems << item;
    TGlobal *global = Global();
    // The starting picture is what HasVerdict takes for "not run yet". Without a global object the
    // row is still built, with no image list and no button painter.
    item->Image = FWrapper->AddImageIndex(global ? global->iml40() : nullptr, kCheckNotRun);
    item->Image->SetMarginRight(24);
    TWrapContainer *text =
        FWrapper->AddContainer(320, TWrapOptions(woWidthFull) | woContinuesRow);
    text->AddTitle(ACaption);
    text->AddLabel(ADescription, woWidthFull)->SetMarginBottom(8);
    // The link needs both the session's permission and an address; rows such as sciTime pass an
    // empty address and get none.
    if (ApplicationSession()->ShowWebLinks() && !AWebLink.isEmpty())
        AddHyperlink(text, AWebLink, QStringLiteral("Дополнительно"), {}, {});
    item->Container =
        FWrapper->AddContainer(240, TWrapOptions(woContinuesRow) | woAlignRight);
    // The callback keeps a raw pointer to the item, which stays valid because items are deleted
    // only in the page's destructor.
    item->ExecuteButton = AddLargeButton(
        item->Container, QStringLiteral("Проверить"), kCheckButtonImage,
        global ? global->LargeButtonPainter : nullptr, {}, {}, woButtonFixedWidth,
        [this, item](QObject *) { RunHandlingExceptions([this, item] { ExecuteItem(item); }); });
    item->ExecuteButton->Button()->resize(160, 100);
    // The label is created now, with a blank as its text, and kept hidden, so SetVerdict merely
    // has to fill and show it.
    item->ExecuteNotesLabel = item->Container->AddLabel(QStringLiteral(" "), woWidthFull);
    item->ExecuteNotesLabel->SetMarginBottom(8);
    item->ExecuteNotesLabel->SetCustomVisible(false);
    FWrapper->AddSpace(32, 22);
}

// Waits FStepPause milliseconds while events go on being handled, so the window keeps repainting.
// Zero or less means no wait. With 25, the loop sleeps in steps of 10 ms and ends at the first
// test that finds 25 ms or more elapsed.
void TSelfCheckSheetSubForm::Pause() const
{
    if (FStepPause <= 0)
        return;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < FStepPause) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// Runs one check from its own button. The inner block puts the wait cursor back before the date is
// saved and the page rendered. If the procedure throws, neither of these happens.
void TSelfCheckSheetSubForm::ExecuteItem(TCheckItem *AItem)
{
    {
        TWaitCursor wait;
        Pause();
        AItem->HideNotes();
        // True tells the procedure it runs alone; LoginsProc then opens the login list as well.
        AItem->Proc(*AItem, true);
    }
    WriteLastSelfCheck();
    FWrapper->Render(true);
}

// Runs the offered checks in page order. The progress session lives in the inner block, so it is
// closed before the page is rendered and the closing message appears.
void TSelfCheckSheetSubForm::ExecuteAll()
{
    LogInfo(QStringLiteral("SelfCheck.ExecuteAll"));
    bool cancelled = false;
    {
        TProgressSession progress(QStringLiteral("Проверка"),
                                  TProgressOptions(poAllowCancel) | poShowImmediately);
        for (int i = 0; i < FItems.size(); ++i) {
            TCheckItem *item = FItems[i];
            // The position is the number of checks already finished: with 12 rows the first shows
            // 0 of 12 and the last 11 of 12.
            TProgress::SetProgress(item->Caption, i, int(FItems.size()));
            QApplication::processEvents();
            Pause();
            item->HideNotes();
            // False keeps LoginsProc from opening its list in the middle of the run; it just puts
            // its links on the page.
            item->Proc(*item, false);
            // Asked after the procedure, so the check under way finishes and keeps its verdict,
            // and the remaining ones are not started. A cancel noticed after the last check still
            // counts as cancelled.
            if (!TProgress::Ping()) {
                cancelled = true;
                break;
            }
        }
    }
    // Comes before the test for cancelling, so the verdicts reached up to then are laid out too.
    FWrapper->Render(true);
    if (cancelled)
        return;
    // Reached after a complete run only: the button is switched off and the date saved. The
    // buttons of the single rows stay usable.
    FExecuteAllButton->SetCustomEnabled(false);
    WriteLastSelfCheck();
    ShowMessageBox(QStringLiteral("Выполнение завершено – просмотите результат. Некоторые "
                                  "проверки требуют вашего внимания."),
                   {}, MB_OK | MB_ICONINFORMATION);
}

// Stores the current date and time as a number. A page created without a settings file simply
// keeps no date.
void TSelfCheckSheetSubForm::WriteLastSelfCheck()
{
    if (!FIniFile)
        return;
    FIniFile->WriteFloat(kSelfCheckSettings, kLastSelfCheck, LocalDateTimeNow());
    FIniFile->UpdateFile();
}

// Sets no verdict itself: the row keeps its previous picture until the user follows one of the two
// answer links. The first run creates the three links and later runs show them again.
void TSelfCheckSheetSubForm::LoginsProc(TCheckItem &AItem, bool ASingle)
{
    TCustomWrapContainer *container = AItem.Container;
    // Captured by value in the answer links below, since they are clicked long after this function
    // has returned. It holds no more than the page pointer.
    auto hideLinks = [this] {
        for (THyperlinkWrap *link : {FUserLoginsAsk, FUserLoginsFail, FUserLoginsSuccess})
            if (link)
                link->SetCustomVisible(false);
        FWrapper->Render(true);
    };
    // The first link doubles as the mark that all three exist; without this test, repeated runs
    // would add further sets to the row.
    if (!FUserLoginsAsk) {
        FUserLoginsAsk = AddHyperlink(container, {},
                                      QStringLiteral("Вы обнаружили подозрительные\r\nвходы?"), {},
                                      {}, [](QObject *) { RunHandlingExceptions(ShowLoginList); });
        // Capturing AItem by reference works because it refers to the heap object in FItems, not
        // to anything local to this call.
        FUserLoginsFail = AddHyperlink(container, {}, QStringLiteral("Да, они есть"), {}, {},
                                       [this, &AItem, hideLinks](QObject *) {
                                           hideLinks();
                                           AItem.SetVerdict(
                                               {false, QStringLiteral(
                                                           "Возможно, вам лучше сменить пароль.")});
                                           FWrapper->Render(true);
                                       });
        FUserLoginsSuccess = AddHyperlink(container, {}, QStringLiteral("Их нет"), {}, {},
                                          [this, &AItem, hideLinks](QObject *) {
                                              hideLinks();
                                              AItem.SetVerdict(SelfCheckGood());
                                              FWrapper->Render(true);
                                          });
    } else {
        // The pointers need no test here, because the three links are created together in the
        // branch above.
        for (THyperlinkWrap *link : {FUserLoginsAsk, FUserLoginsFail, FUserLoginsSuccess})
            link->SetCustomVisible(true);
    }
    // Done before the list opens, so the question and its answers are already in place when the
    // user returns from it.
    FWrapper->Render(true);
    // The hook, when set, takes the place of the real list; either way it is called just for a
    // single run.
    if (ASingle)
        (SelfCheckLoginListHook() ? SelfCheckLoginListHook() : ShowLoginList)();
}

void TSelfCheckSheetSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // A resize can reach the widget while there is no wrapper, before the constructor has made it
    // or after the destructor has dropped it.
    if (FWrapper)
        FWrapper->Render(true);
}

// An invalid storage gives 0, so a folder whose volume cannot be determined is reported as short
// of space instead of passing.
qint64 SelfCheckFreeBytes(const QString &AFolder)
{
    QStorageInfo storage(AFolder);
    return storage.isValid() ? storage.bytesFree() : 0;
}

// Counts files directly in the folder, without subfolders. QDir matches the mask regardless of
// case here and leaves hidden files out; a folder that does not exist gives 0.
int SelfCheckFileCount(const QString &AFolder, const QString &AMask)
{
    return int(QDir(AFolder).entryList({AMask}, QDir::Files).size());
}

// Returns a reference to one static object, so assigning to the result sets the hook for later
// runs. While it is empty, LoginsProc falls back on ShowLoginList.
std::function<void()> &SelfCheckLoginListHook()
{
    static std::function<void()> hook;
    return hook;
}

// Shared in the same way as the login list hook. It must be tested before it is called, as
// SynchronisedProc does, because calling an empty std::function throws.
std::function<bool()> &SelfCheckSynchronisedHook()
{
    static std::function<bool()> hook;
    return hook;
}
