/*
 * Decides what a list of sections shows and moves tables to and from XML files, keeping no state
 * between calls. ViewsSheetItemShown settles whether an item appears, ViewsSheetItemState whether
 * its button works and why not. ViewsSheetTunedTables builds one sorted list, which
 * TakeViewsSheetTuned then empties table by table, so the caller keeps that list across its
 * sections. Export, file search and import agree on file names through ViewsSheetXMLFile;
 * TablesWithXMLFiles yields tables suited to ImportTablesFromXML, which reads a file for every
 * table it is given.
 */
#include "forms/sheets/unViewsSheetRules.h"

#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmArchive.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/settings/unTunedTables.h"
#include "shell/unViews.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace
{

constexpr TLocalizedString sViewsSheetNoRights{
    u"The action is not available because you have no rights to view this data.",
    u"Действие недоступно, т.к. у вас нет прав на просмотр этих данных."};
constexpr TLocalizedString sViewsSheetOneModule{
    u"To make the action available, enable the module %1 in Administration – Modules.",
    u"Чтобы действие стало доступным, включите модуль %1 в разделе Администрирование – "
    u"Модули."};
constexpr TLocalizedString sViewsSheetModules{
    u"To make the action available, enable the modules %1 in Administration – Modules.",
    u"Чтобы действие стало доступным, включите модули %1 в разделе Администрирование – "
    u"Модули."};
constexpr TLocalizedString sViewsSheetExportQuestion{
    u"XML files of every table will be saved to the specified folder. Existing files will be "
    u"replaced.\r\n\r\n%1\r\n\r\nContinue?",
    u"В указанный каталог будут сохранены файлы XML по каждой таблице. Если файлы уже "
    u"существуют, они будут заменены.\r\n\r\n%1\r\n\r\nПродолжить?"};
constexpr TLocalizedString sViewsSheetImportQuestion{
    u"Files for import found in the specified folder: %1. The corresponding tables will be "
    u"supplemented with the data of these files. Records whose ID the table already holds are "
    u"kept as they are.\r\n\r\nContinue?",
    u"В указанном каталоге обнаружено файлов для импорта: %1. Соответствующие таблицы будут "
    u"дополнены данными из этих файлов. Записи, ID которых уже есть в таблице, останутся без "
    u"изменений.\r\n\r\nПродолжить?"};
constexpr TLocalizedString sViewsSheetNoImportFiles{
    u"No XML files for importing tables were found in the specified folder",
    u"В указанном каталоге не обнаружено файлов XML для импорта таблиц"};
constexpr TLocalizedString sViewsSheetImportDone{u"Records added: %1.",
                                                 u"Добавлено записей: %1."};
constexpr TLocalizedString sViewsSheetImportSkipped{
    u"Records skipped because their ID is already in the table: %1.",
    u"Пропущено записей, ID которых уже есть в таблице: %1."};

const QString kViewsSheetXML = QStringLiteral(".xml");

// Adds the slash only when it is missing: "D:/out" and "D:/out/" both give "D:/out/Orders.xml" for
// a table named Orders. An empty folder gives the bare file name, which is relative to the current
// directory.
QString ViewsSheetXMLFile(const QString &AFolder, TTlmTable *ATable)
{
    QString folder = AFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder + ATable->TableName() + kViewsSheetXML;
}

} // namespace

bool ViewsSheetItemShown(TViewItem *AItem, const TIntegerDynArray &AEnabledModules,
                         bool AShowInactive, bool ALowLevelMode)
{
    if (AItem->Options().testFlag(vioHideInView))
        return false;
    if (AItem->Options().testFlag(vioLowLevel) && !ALowLevelMode)
        return false;
    // AShowInactive lifts only the module test; the two flags above have already hidden their
    // items whatever its value.
    return AShowInactive || AItem->ModuleDepending().ActiveForEnabledModules(AEnabledModules);
}

TViewsSheetItemState ViewsSheetItemState(TViewItem *AItem,
                                         const TIntegerDynArray &AEnabledModules)
{
    TViewsSheetItemState state;
    state.Hint = AItem->Hint();
    const QString gap = QStringLiteral("\r\n\r\n");
    // Rights are looked at only when the modules are enabled, so an item that lacks both is
    // explained by its modules alone.
    if (AItem->ModuleDepending().ActiveForEnabledModules(AEnabledModules)) {
        if (!AItem->HasReadAccess()) {
            state.Enabled = false;
            state.Hint += gap + LoadLocalizedString(sViewsSheetNoRights);
        }
        return state;
    }
    state.Enabled = false;
    QStringList captions;
    for (int code : AItem->ModuleDepending().CalcNeededModules(AEnabledModules)) {
        // A code without a descriptor is shown as its number, so the hint still names something.
        const TModuleDescriptor *module = ModuleDescriptors().Find(code);
        const QString caption = module ? module->Caption : QString::number(code);
        const QString quoted = u'"' + caption + u'"';
        // Equal captions are listed once, and the wording below goes by distinct captions: two
        // missing modules both captioned Stock give "Stock" once and the one-module sentence.
        if (!captions.contains(quoted))
            captions << quoted;
    }
    if (captions.size() == 1)
        state.Hint += gap + FormatLocalizedString(sViewsSheetOneModule, {captions.first()});
    else
        state.Hint = FormatLocalizedString(sViewsSheetModules, {captions.join(QStringLiteral(", "))});
    return state;
}

QList<TViewsSheetTuned> ViewsSheetTunedTables()
{
    QList<TViewsSheetTuned> views;
    auto *tuned = static_cast<TTunedTablesTable *>(TunedTablesTable);
    if (!tuned)
        return views;
    ITlmUserSession *session = TableUserSession();
    // Held until the function returns, so the table stays locked for reading during the whole
    // walk.
    TTableReadLock lock(tuned);
    tuned->ForEachRead(
        [&] {
            // The return leaves only the lambda, so this record is skipped and the walk goes on.
            if (!tuned->CheckCurrentAccessible())
                return;
            TTlmTable *base = tuned->CurrentBasedOnTable();
            // Without a session the rights test is left out, and an active base table is enough.
            if (!base || !base->Active() || (session && !session->HasReadAccess(base)))
                return;
            views << TViewsSheetTuned{tuned->Cur(), tuned->NameField()->Value(),
                                      tuned->Color()->Value(), base};
        },
        feoNoSetWaitCursor);
    // Names that differ only in case compare as equal, and the stable sort keeps them in the order
    // they were read.
    std::stable_sort(views.begin(), views.end(),
                     [](const TViewsSheetTuned &A, const TViewsSheetTuned &B) {
                         return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
                     });
    return views;
}

QList<TViewsSheetTuned> TakeViewsSheetTuned(QList<TViewsSheetTuned> &AViews, TTlmTable *ATable)
{
    QList<TViewsSheetTuned> taken;
    // takeAt moves the following views down, so the index advances only when nothing was taken.
    // With views of tables A, B, A and ATable A, both A views are taken in order and B stays.
    for (qsizetype i = 0; i < AViews.size();)
        if (AViews[i].BasedOnTable == ATable)
            taken << AViews.takeAt(i);
        else
            ++i;
    return taken;
}

TViewsSheetOpening ViewsSheetOpening(TViewsSheetOpenCommand ACommand, bool ACtrlHeld)
{
    TViewsSheetOpening opening;
    opening.BkTab = ACommand == vsoOpenInBkTab || (ACommand == vsoOpen && ACtrlHeld);
    // Uses BkTab, so it must be set first: a background tab is also a new one. Ctrl counts only
    // for vsoOpen; with vsoOpenInNewTab it leaves BkTab false.
    opening.NewTab = ACommand == vsoOpenInNewTab || opening.BkTab;
    return opening;
}

QString ViewsSheetExportQuestion(const QString &AFolder)
{
    return FormatLocalizedString(sViewsSheetExportQuestion, {AFolder});
}

QString ViewsSheetImportQuestion(int ACount)
{
    return FormatLocalizedString(sViewsSheetImportQuestion, {QString::number(ACount)});
}

QString ViewsSheetNoImportFilesText()
{
    return LoadLocalizedString(sViewsSheetNoImportFiles);
}

QString ViewsSheetImportDoneText(int AImported, int ASkipped)
{
    QString text = FormatLocalizedString(sViewsSheetImportDone, {QString::number(AImported)});
    // The second line appears only when something was skipped.
    if (ASkipped > 0)
        text += QStringLiteral("\r\n") +
                FormatLocalizedString(sViewsSheetImportSkipped, {QString::number(ASkipped)});
    return text;
}

int ExportTablesToXML(TTlmDataBase *ADataBase, const QString &AFolder)
{
    LogInfo(QStringLiteral("ExportTablesToXML ") + AFolder);
    TWaitCursor wait;
    int count = 0;
    for (int i = 0; i < ADataBase->TableCount(); ++i) {
        TTlmTable *table = ADataBase->Tables(i);
        // Lives for one pass of the loop, so each table's reference ends before the next table is
        // taken.
        TTableReference reference(table);
        NeedArchivesLoaded(table);
        TKnot knot(QStringLiteral("Table"));
        ADataBase->Storage(table)->ExportToXML(knot);
        knot.SaveToFile(ViewsSheetXMLFile(AFolder, table));
        ++count;
    }
    return count;
}

QList<TTlmTable *> TablesWithXMLFiles(TTlmDataBase *ADataBase, const QString &AFolder)
{
    QList<TTlmTable *> tables;
    // Only the file's existence is tested, not its content; the tables come out in database order.
    for (int i = 0; i < ADataBase->TableCount(); ++i)
        if (QFileInfo::exists(ViewsSheetXMLFile(AFolder, ADataBase->Tables(i))))
            tables << ADataBase->Tables(i);
    return tables;
}

int ImportTablesFromXML(TTlmDataBase *ADataBase, const QList<TTlmTable *> &ATables,
                        const QString &AFolder, int &ASkipped)
{
    LogInfo(QStringLiteral("ImportTablesFromXML ") + AFolder);
    TWaitCursor wait;
    ASkipped = 0;
    // Every file is read before anything changes.
    std::vector<std::unique_ptr<TKnot>> knots;
    // The knots are stored in the order of ATables, because the transaction below pairs table and
    // file by index.
    for (TTlmTable *table : ATables) {
        auto knot = std::make_unique<TKnot>();
        knot->LoadFromFile(ViewsSheetXMLFile(AFolder, table));
        knots.push_back(std::move(knot));
    }
    // Kept in a vector so that the references last through the transaction and the final count,
    // not just one pass of the loop.
    std::vector<std::unique_ptr<TTableReference>> references;
    int before = 0;
    for (TTlmTable *table : ATables) {
        references.push_back(std::make_unique<TTableReference>(table));
        NeedArchivesLoaded(table);
        // Counted after the archives are loaded, so that records brought in by loading are not
        // taken for imported ones.
        before += table->RecordCount();
    }
    int skipped = 0;
    RunAtomicTransaction(ADataBase, etpNormal, [&] {
        // Reset inside the lambda, so that running it again would not add to an earlier count.
        skipped = 0;
        for (qsizetype i = 0; i < ATables.size(); ++i)
            skipped += ADataBase->Storage(ATables[i])->ImportFromXML(*knots[size_t(i)]);
    });
    // Set only once the transaction has returned; if it throws, the caller's counter stays at the
    // zero assigned above.
    ASkipped = skipped;
    int after = 0;
    for (TTlmTable *table : ATables)
        after += table->RecordCount();
    LogInfo(QStringLiteral("ImportTablesFromXML.End ") + QString::number(after - before) + u' ' +
            QString::number(skipped));
    // The result is the growth in record count: 100 records before and 103 after give 3, however
    // many the files held.
    return after - before;
}

QList<int> ViewsSheetColumnWidths(const QList<int> &ANeeds, int AAvailable)
{
    const int count = int(ANeeds.size());
    QList<int> widths(count, 0);
    if (count == 0)
        return widths;
    // Columns that need more than an equal share get what they need; the
    // others share the rest equally, as long as that share holds their own.
    QList<bool> wide(count, false);
    int share = 0;
    // Each wide column lowers the share of the others, which may make another one too narrow, so
    // the passes repeat until none changes. Needs 50, 300, 80 in 600: the share is 200, the second
    // column turns wide, the share becomes 300 / 2 = 150, and the widths are 150, 300, 150. A wide
    // mark is never cleared, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        int rest = AAvailable;
        int narrow = 0;
        for (int i = 0; i < count; ++i) {
            if (wide[i])
                rest -= ANeeds[i];
            else
                ++narrow;
        }
        // The guard avoids dividing by zero once every column is wide, and qMax keeps the share
        // from going negative when the wide columns alone exceed the space. The division drops its
        // remainder: 100 among three columns gives 33 each.
        share = narrow > 0 ? qMax(0, rest / narrow) : 0;
        for (int i = 0; i < count; ++i)
            if (!wide[i] && ANeeds[i] > share) {
                wide[i] = true;
                changed = true;
            }
    }
    // Needs 50, 200, 60 in 300 turn wide one after another as the share falls from 100 to 50 to
    // 40, so each gets its need and the total is 310.
    for (int i = 0; i < count; ++i)
        widths[i] = wide[i] ? ANeeds[i] : share;
    return widths;
}
