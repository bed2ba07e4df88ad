/*
 * Keeps the registry of template groups and decides which template file a print uses. A group
 * gathers the user's files from the file-server table and from its local folder;
 * AskUserTemplateFile takes the single one, asks through the picker, or copies a shipped template
 * when there are none. Groups also own the macro fillers, made from registered classes on first
 * need and dropped when a table goes or everything is cleared. The registry is one static object,
 * and a separate pointer tells whether it is still alive. The picker, the icon procedure and the
 * source path are set from outside and have fallbacks.
 */
#include "engine/tables/unTemplates.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/process/cuUpdateScope.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/services/unStoredFilesAccess.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/tables/unTemplateFilesTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace
{

constexpr TLocalizedString sTplSelectedRecords{u"Selected records", u"Выделенные записи"};
constexpr TLocalizedString sTplSelectTemplate{u"Select template", u"Выберите шаблон"};
constexpr TLocalizedString sTplNotFound{u"Template not found: %1", u"Шаблон не найден: %1"};

const QString kTplFolder = QStringLiteral("Templates");

// The path and the two procedures below live in function statics, so they are constructed on first
// use and can be set at any point of start-up.
QString &TplSourcePath()
{
    static QString path;
    return path;
}

TTemplatePickerProc &TplPicker()
{
    static TTemplatePickerProc proc;
    return proc;
}

TTemplateFileImageIndexProc &TplImageIndex()
{
    static TTemplateFileImageIndexProc proc;
    return proc;
}

// A stored path as a local one: the store keeps "\" between folders.
QString TplLocalPath(const QString &AStoredPath)
{
    QString path = AStoredPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Paths are compared without regard to case, so "Act.docx" and "act.docx" in the same folder count
// as one file. Restricted names count as present too, which keeps them out of the list.
bool TplContains(const QList<TUserTemplateFile> &AList, const QStringList &ARestricted,
                 const QString &AFileName)
{
    for (const TUserTemplateFile &file : AList)
        if (file.FileName.compare(AFileName, Qt::CaseInsensitive) == 0)
            return true;
    return ARestricted.contains(AFileName, Qt::CaseInsensitive);
}

// The first sub whose name equals AName without regard to case.
template <class T> T *SubByName(const TNode *AOwner, const QString &AName)
{
    // The cast is not checked, so an owner passed here must hold subs of type T alone, as a group
    // holds templates and the registry holds groups.
    for (TNode *n = AOwner->FirstSub(); n; n = n->NextSibling())
        if (auto *item = static_cast<T *>(n); item->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

} // namespace

void TMacrosFiller::FillMacros(TMacros *AMacros)
{
    if (!FTable)
        return;
    TTableReadLock lock(FTable);
    // A real fill uses the record the table stands on. Defining needs just the names, so the first
    // record will do, and an empty table defines nothing.
    if (AMacros->FillMode() != mfmDefine) {
        FTable->CurrentFillMacros(AMacros);
    } else if (!FTable->IsEmpty()) {
        FTable->First();
        FTable->CurrentFillMacros(AMacros);
    }
}

void TSelectedRecordsMacrosFiller::FillMacros(TMacros *AMacros)
{
    TMacrosFiller::FillMacros(AMacros);
    if (AMacros->FillMode() != mfmDefine || !Table())
        return;
    // The identifier list is empty, so this block offers its field names but has no rows; it is
    // added in define mode alone.
    AMacros->AddRows(QStringLiteral("RECORDS"),
                     std::make_unique<TTableMacroRows>(Table(), TIDs(), false),
                     LoadLocalizedString(sTplSelectedRecords));
}

QString TTemplate::FullSourceFileName() const
{
    return TemplatesSourcePath() + FName;
}

// Swaps a shipped base name for the shown one and keeps the extension, so "Act.docx" becomes
// "Акт.docx". The comparison respects case, and a name not in the list is returned unchanged.
QString TTemplate::ShownFileName() const
{
    // The printed forms the program ships, by the names the user knows them.
    static const struct {
        const char *Shipped;
        const char *Shown;
    } names[] = {
        {"Act", "Акт"},
        {"Agreement", "Договор"},
        {"Cashbox", "Касса"},
        {"CashboxTotals", "Итого по кассе"},
        {"Client", "Клиент"},
        {"ClientOrder", "Клиент в заказе"},
        {"ClientOrderCard", "Данные по клиентам"},
        {"Depot", "Акт выдачи со склада"},
        {"Employee", "Сотрудник"},
        {"FMSDismissNotify", "Уведомление о расторжении трудового договора для ФМС"},
        {"FMSHireNotify", "Уведомление о заключении трудового договора для ФМС"},
        {"FMSNotify", "Уведомление о прибытии для ФМС"},
        {"FMSOutNotify", "Уведомление об убытии для ФМС"},
        {"Invoice", "Счет"},
        {"Matrix", "Сводка на дату"},
        {"Order", "Заказ"},
        {"Partner", "Партнер"},
        {"Rosstat1KSR", "Форма 1-КСР для Росстат"},
        {"Service", "Услуга"},
        {"VerificationAct", "Акт сверки"},
    };
    const QFileInfo file(FName);
    for (const auto &n : names)
        if (file.completeBaseName() == QLatin1String(n.Shipped))
            return QString::fromUtf8(n.Shown) + u'.' + file.suffix();
    return FName;
}

TTemplate *TTemplate::NeedModule(int AModule)
{
    // The object is made with the first needed module; a template without one counts as active in
    // ModulesDefined. Returning the template lets calls be chained.
    if (!FModuleDepending)
        FModuleDepending = std::make_unique<TModuleDepending>();
    FModuleDepending->NeedModule(AModule);
    return this;
}

TTemplateGroup::TTemplateGroup(const QString &AName, const QString &ACaption)
    : FName(AName), FCaption(ACaption)
{
}

TTemplateGroup::~TTemplateGroup()
{
    ClearSub();
}

// One active template is enough; a group without templates is inactive.
bool TTemplateGroup::Active() const
{
    for (int i = 0; i < TemplateCount(); ++i)
        if (Templates(i)->Active())
            return true;
    return false;
}

TTemplate *TTemplateGroup::AddTemplate(const QString &AFileName)
{
    auto *t = new TTemplate(AFileName);
    t->SetOwner(this);
    return t;
}

TTemplate *TTemplateGroup::TemplateByName(const QString &AName) const
{
    return SubByName<TTemplate>(this, AName);
}

void TTemplateGroup::AddMacrosFiller(std::unique_ptr<TMacrosFiller> AFiller)
{
    FMacrosFillers.push_back(std::move(AFiller));
}

void TTemplateGroup::RegisterMacrosFiller(TMacrosFillerClass AClass)
{
    FMacrosFillerClasses.push_back(AClass);
}

void TTemplateGroup::CreateFillers()
{
    if (FFillersCreated)
        return;
    // The flag is raised before the makers run, so a maker that leads back here does not start a
    // second round.
    FFillersCreated = true;
    for (TMacrosFillerClass fillerClass : FMacrosFillerClasses)
        AddMacrosFiller(fillerClass());
}

void TTemplateGroup::FillMacros(TMacros *AMacros)
{
    CreateFillers();
    // The size is read anew on each pass, so a filler appended while another one fills is still
    // reached.
    for (size_t i = 0; i < FMacrosFillers.size(); ++i)
        FMacrosFillers[i]->FillMacros(AMacros);
}

TTlmTable *TTemplateGroup::GetTable()
{
    CreateFillers();
    // The first filler that has a table decides, in the order the fillers were added.
    for (const auto &filler : FMacrosFillers)
        if (filler->Table())
            return filler->Table();
    return nullptr;
}

// The registered classes stay, so the next use makes their fillers afresh. Fillers handed over
// through AddMacrosFiller are gone until someone adds them again.
void TTemplateGroup::ClearMacrosFillers()
{
    FMacrosFillers.clear();
    FFillersCreated = false;
}

void TTemplateGroup::RemoveMacrosFillersOf(const TTlmTable *ATable)
{
    // The table pointer is compared and not used otherwise, so a table that is being destroyed may
    // be passed. FFillersCreated stays set, so the removed fillers are not made again before
    // ClearMacrosFillers.
    std::erase_if(FMacrosFillers, [ATable](const std::unique_ptr<TMacrosFiller> &AFiller) {
        return AFiller->Table() == ATable;
    });
}

QString TTemplateGroup::LocalPath() const
{
    // The global function needs the "::", since inside the class the plain name means the group's
    // own templates.
    const QString root = ::Templates().LocalPath();
    return root.isEmpty() ? QString() : root + FName + QLatin1Char('/');
}

// Server files come first, then the group's local folder, then its subfolders. The order matters,
// because the first file is the one used when no picker is set.
QList<TUserTemplateFile> TTemplateGroup::GetUserTemplateFiles() const
{
    QList<TUserTemplateFile> files;
    QStringList restricted;
    TTlmCustomDataBase *db = ActiveDataBase();
    auto *server = dynamic_cast<TFileServerFilesTable *>(FileServerFilesTable);
    if (db && !db->FolderPath().isEmpty() && server && server->Active()) {
        // The closing slash keeps groups apart: for "Order" the prefix is "Templates/Order/",
        // which "Templates/OrderCard/" does not match while "Templates/Order/Old/" does.
        const QString prefix = kTplFolder + QLatin1Char('/') + FName + QLatin1Char('/');
        ITlmUserSession *session = TableUserSession();
        TTableReference reference(server);
        server->ForEachRead(
            [&] {
                if (server->IsDirectory->Value() || server->State->Value() == 3)
                    return;
                // Separators are converted before the comparison, since the prefix is written with
                // "/" and a stored path may hold "\".
                const QString path = TplLocalPath(server->Path->Value());
                if (!path.startsWith(prefix, Qt::CaseInsensitive))
                    return;
                // Records come from other workstations: every part of the
                // path and the name stay inside the templates' folder.
                for (const QString &part : path.split(u'/', Qt::SkipEmptyParts))
                    if (!IsPlainFileName(part))
                        return;
                if (!IsPlainFileName(server->RealName->Value()))
                    return;
                const QString fileName = db->FolderPath() + path + server->RealName->Value();
                // A refused file is remembered instead of just skipped; otherwise the scan of the
                // local folder below would list the same path again. Without a session no marks
                // are checked.
                if (session &&
                    !session->HasAccessByMarks(server->PrintByTemplateAccessWithMark->Value(),
                                               server->PrintByTemplateAccessWithoutMark->Value()))
                    restricted << fileName;
                else if (!TplContains(files, {}, fileName))
                    files.append({fileName, server->Cur()});
            },
            feoNoSetWaitCursor);
    }
    const QString local = LocalPath();
    if (!local.isEmpty() && QFileInfo(local).isDir()) {
        QStringList names;
        GetFileList(local, QStringLiteral("*"), &names, true, true);
        // The templates the user sorted into subfolders of the group's folder.
        QStringList deeper;
        QDirIterator it(local, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            GetFileList(it.next() + QLatin1Char('/'), QStringLiteral("*"), &deeper, true, true);
        // QDirIterator promises no order, so the files from subfolders are sorted to give the same
        // list each time.
        deeper.sort(Qt::CaseInsensitive);
        names << deeper;
        // A path already taken from the server keeps its record ID; files found just on disk get
        // an empty one.
        for (const QString &name : std::as_const(names))
            if (!TplContains(files, restricted, name))
                files.append({name, TID()});
    }
    return files;
}

// Returns false when the picker is cancelled or gives no usable record; a missing shipped template
// or local folder raises an exception. AFileName is empty unless a file was settled on.
bool TTemplateGroup::AskUserTemplateFile(const QString &ATemplateName, QString &AFileName)
{
    AFileName.clear();
    const QList<TUserTemplateFile> files = GetUserTemplateFiles();
    // A single file needs no question, and without a picker the first of several is taken.
    if (files.size() == 1 || (files.size() > 1 && !TplPicker())) {
        AFileName = files.first().FileName;
        return true;
    }
    if (files.size() > 1) {
        TTemplateFilesTable table;
        table.CreateEx();
        auto *server = dynamic_cast<TFileServerFilesTable *>(FileServerFilesTable);
        {
            // The inner block ends the update cycle before the picker is given the table.
            const TUpdateScope update(table);
            for (const TUserTemplateFile &file : files) {
                table.Append();
                table.NameField()->SetValue(QFileInfo(file.FileName).fileName());
                table.FileName()->SetValue(file.FileName);
                table.FileImageIndex()->SetValue(TplImageIndex() ? TplImageIndex()(file.FileName) : 0);
                // Files from disk have no server record, so their reference and marks stay unset.
                if (!file.ID.isEmpty()) {
                    table.FileServerFileID()->SetValue(file.ID);
                    if (server && table.FileServerFileMarks()) {
                        TTableReference reference(server);
                        TTableReadLock lock(server);
                        if (server->Locate(file.ID) && server->Marks())
                            table.FileServerFileMarks()->SetValue(server->Marks()->Value());
                    }
                }
                table.Post();
            }
        }
        TID picked;
        if (!TplPicker()(LoadLocalizedString(sTplSelectTemplate), &table, picked))
            return false;
        // The picker returns an ID, so the record is located again before its path is read; an
        // empty or unknown ID counts as no choice.
        TTableReadLock lock(&table);
        if (picked.isEmpty() || !table.Locate(picked))
            return false;
        AFileName = table.FileName()->Value();
        return true;
    }
    // With no name given, the group's first template stands in; a group without templates leaves
    // nullptr and ends in the exception below.
    TTemplate *shipped = ATemplateName.isEmpty() ? (TemplateCount() > 0 ? Templates(0) : nullptr)
                                                 : TemplateByName(ATemplateName);
    // The message names the most exact thing known: the full path of a known template, else the
    // requested name, else the group.
    if (!shipped || !QFileInfo::exists(shipped->FullSourceFileName()))
        throw Exception(FormatLocalizedString(
            sTplNotFound, {shipped ? shipped->FullSourceFileName()
                                   : (ATemplateName.isEmpty() ? FName : ATemplateName)}));
    const QString local = LocalPath();
    if (local.isEmpty())
        throw Exception(FormatLocalizedString(sTplNotFound, {shipped->Name()}));
    LogInfo(QStringLiteral("CreateDirectory ") + local);
    MakeSharedPath(local);
    // The copy lands in the group's own folder under its shown name, so the next call finds it
    // there as a user file and does not copy again.
    AFileName = local + shipped->ShownFileName();
    LogInfo(QStringLiteral("Copy ") + shipped->FullSourceFileName());
    CopyFileAtomically(shipped->FullSourceFileName(), AFileName);
    return true;
}

namespace
{
// The registry while it lives: tables freed at the end of the run may outlive it.
TTemplates *GLiveTemplates = nullptr;
} // namespace

TTemplates::~TTemplates()
{
    // The pointer is cleared before the groups go, so a table freed by ClearSub that calls
    // ForgetTableMacrosFillers finds no registry instead of one half taken down.
    if (GLiveTemplates == this)
        GLiveTemplates = nullptr;
    ClearSub();
}

TTemplateGroup *TTemplates::NeedGroup(const QString &AName, const QString &ACaption)
{
    TTemplateGroup *group = GroupByName(AName);
    if (!group) {
        group = new TTemplateGroup(AName, ACaption);
        group->SetOwner(this);
    } else if (group->Caption().isEmpty()) {
        // A caption is filled in just where it was empty, so the first caption that is not empty
        // stays whatever later callers pass.
        group->SetCaption(ACaption);
    }
    return group;
}

TTemplateGroup *TTemplates::GroupByName(const QString &AName) const
{
    return SubByName<TTemplateGroup>(this, AName);
}

void TTemplates::ModulesDefined(const TIntegerDynArray &AEnabledModules)
{
    LogInfo(QStringLiteral("Templates.ModulesDefined"));
    for (int g = 0; g < GroupCount(); ++g)
        for (int t = 0; t < Groups(g)->TemplateCount(); ++t) {
            TTemplate *item = Groups(g)->Templates(t);
            item->SetActive(!item->ModuleDepending() ||
                            item->ModuleDepending()->ActiveForEnabledModules(AEnabledModules));
        }
}

void TTemplates::ClearCreatedMacrosFillersAndTemplates()
{
    LogInfo(QStringLiteral("Templates.ClearCreatedMacrosFillersAndTemplates"));
    // The groups themselves and their registered filler classes stay; templates have to be added
    // again afterwards.
    for (int g = 0; g < GroupCount(); ++g) {
        Groups(g)->ClearMacrosFillers();
        Groups(g)->ClearTemplates();
    }
}

QString TTemplates::LocalPath() const
{
    TTlmCustomDataBase *db = ActiveDataBase();
    // The parts are joined as they are, so FolderPath has to end with a separator. An empty result
    // means there is no folder, and callers test for that.
    return db && !db->FolderPath().isEmpty() ? db->FolderPath() + kTplFolder + QLatin1Char('/')
                                             : QString();
}

// Gives each active group without user files its first active template, and returns the paths
// really written.
QStringList TTemplates::CopyShippedTemplates()
{
    QStringList made;
    if (LocalPath().isEmpty())
        return made;
    for (int g = 0; g < GroupCount(); ++g) {
        TTemplateGroup *group = Groups(g);
        // A group that already has a file is left alone, so running this again does not overwrite
        // what the user changed.
        if (!group->Active() || !group->GetUserTemplateFiles().isEmpty())
            continue;
        for (int t = 0; t < group->TemplateCount(); ++t) {
            TTemplate *shipped = group->Templates(t);
            if (!shipped->Active())
                continue;
            if (QFileInfo::exists(shipped->FullSourceFileName())) {
                const QString local = group->LocalPath() + shipped->ShownFileName();
                // A failed copy is logged and the walk goes on to the next group; the path joins
                // the list after the copy, so failures are not reported as made.
                try {
                    MakeSharedPath(group->LocalPath());
                    CopyFileAtomically(shipped->FullSourceFileName(), local);
                    made << local;
                } catch (const std::exception &E) {
                    LogErrorEx(QStringLiteral("Templates.CopyShipped ") + local, E);
                }
            }
            // The first active template ends the search in this group, whether or not it was
            // copied.
            break;
        }
    }
    LogInfo(QStringLiteral("Templates.CopyShipped ") + QString::number(made.size()));
    return made;
}

QString TTemplates::DecodeUserTemplateFile(const QString &AStoredFile)
{
    TWaitCursor wait;
    // The local copy is brought up to date first, since decoding reads the stored file afterwards.
    StoredFilesAccess().MakeLocalCopyActual(AStoredFile);
    const QString ext = ExtractFileExtWithoutDot(AStoredFile);
    // The extension is carried over, so "order.docx" decodes to a temporary .docx file; a name
    // without one gets "tmp".
    const QString result = MakeTempFileName(ext.isEmpty() ? QStringLiteral("tmp") : ext);
    // The file is put down for deletion before it is written, so a decoding that fails halfway
    // leaves nothing unregistered.
    AddTemporaryFileToDelete(result);
    StoredFilesAccess().DecodeToFile(AStoredFile, result);
    return result;
}

QString TemplatesSourcePath()
{
    return TplSourcePath().isEmpty() ? GetApplicationFolder() : TplSourcePath();
}

void SetTemplatesSourcePath(const QString &APath)
{
    // FullSourceFileName joins path and name directly, so a missing slash is added: "forms"
    // becomes "forms/". An empty path stays empty and brings back the application folder.
    TplSourcePath() =
        APath.isEmpty() || APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
}

void SetTemplatePickerExecute(TTemplatePickerProc AProc)
{
    TplPicker() = std::move(AProc);
}

void SetTemplateFileImageIndexProc(TTemplateFileImageIndexProc AProc)
{
    TplImageIndex() = std::move(AProc);
}

TTemplates &Templates()
{
    static TTemplates registry;
    // The second static runs its initializer once, after the registry is constructed, so the
    // pointer is not set to an object still being made.
    static const bool live = [] {
        GLiveTemplates = &registry;
        return true;
    }();
    (void)live;
    return registry;
}

void ForgetTableMacrosFillers(const TTlmTable *ATable)
{
    // Templates() is avoided here: it would create a registry just to search it, or return one
    // already destroyed when a table is freed late in the run.
    if (!GLiveTemplates)
        return;
    for (int g = 0; g < GLiveTemplates->GroupCount(); ++g)
        GLiveTemplates->Groups(g)->RemoveMacrosFillersOf(ATable);
}
