#pragma once
// What the sections sheet decides without a window: which sections it
// shows, how a section it cannot open explains itself, which user-defined
// views it lists under which section, how a click opens, and the service
// tools that export every table into XML files of a folder and import them
// back.
//
//   if (ViewsSheetItemShown(item, modules, showInactive, lowLevel)) …
//   const TViewsSheetItemState state = ViewsSheetItemState(item, modules);
#include "base/values/cuArrays.h"
#include "base/values/cuID.h"

#include <QList>
#include <QString>

class TTlmDataBase;
class TTlmTable;
class TViewItem;

// Whether the sheet shows the item: never with vioHideInView; with
// vioLowLevel only in the low-level mode; an item whose modules are not
// enabled only while inactive sections are shown.
bool ViewsSheetItemShown(TViewItem *AItem, const TIntegerDynArray &AEnabledModules,
                         bool AShowInactive, bool ALowLevelMode);

struct TViewsSheetItemState {
    bool Enabled = true;
    QString Hint;
};
// The button of an item: its hint, and disabled with the reason added when
// the user may not read it or one of its modules is off (one missing module
// is named after the hint; several replace it by one sentence naming them).
TViewsSheetItemState ViewsSheetItemState(TViewItem *AItem,
                                         const TIntegerDynArray &AEnabledModules);

// A user-defined view listed under the section of its base table.
struct TViewsSheetTuned {
    TID ID;
    QString Name;
    int Color = 0;
    TTlmTable *BasedOnTable = nullptr;
};
// The views the session user may use whose base table is active and
// readable, sorted by name (without case).
QList<TViewsSheetTuned> ViewsSheetTunedTables();
// Takes the views of ATable out of AViews (so that only the first section of
// a table lists them) and answers them in order.
QList<TViewsSheetTuned> TakeViewsSheetTuned(QList<TViewsSheetTuned> &AViews, TTlmTable *ATable);

// A click opens in a background tab with Ctrl held or from "Открыть в
// фоновой вкладке", in a new tab from "Открыть в новой вкладке" or in the
// background.
enum TViewsSheetOpenCommand { vsoOpen, vsoOpenInNewTab, vsoOpenInBkTab };
struct TViewsSheetOpening {
    bool NewTab = false;
    bool BkTab = false;
};
TViewsSheetOpening ViewsSheetOpening(TViewsSheetOpenCommand ACommand, bool ACtrlHeld);

// ---- the service tools

// "В указанный каталог будут сохранены файлы XML …": the question before
// the export into AFolder.
QString ViewsSheetExportQuestion(const QString &AFolder);
// "В указанном каталоге обнаружено файлов для импорта: …".
QString ViewsSheetImportQuestion(int ACount);
// "В указанном каталоге не обнаружено файлов XML для импорта таблиц".
QString ViewsSheetNoImportFilesText();
// The number of records an import kept, as the sheet reports it.
QString ViewsSheetImportDoneText(int AImported, int ASkipped);
// Writes every table of the database (its archives loaded) as a knot "Table"
// into AFolder + table name + ".xml" (UTF-8, written atomically); answers
// the number of files.
int ExportTablesToXML(TTlmDataBase *ADataBase, const QString &AFolder);
// The tables of the database whose file AFolder + table name + ".xml" exists.
QList<TTlmTable *> TablesWithXMLFiles(TTlmDataBase *ADataBase, const QString &AFolder);
// Adds the records of each table's file to it, in one transaction that
// leaves nothing when a file fails; records whose identifier the table holds
// are kept as they are and counted in ASkipped. Answers the records added.
int ImportTablesFromXML(TTlmDataBase *ADataBase, const QList<TTlmTable *> &ATables,
                        const QString &AFolder, int &ASkipped);

// The widths of the sheet's columns from what each needs (its widest
// caption) and the width available: an equal share for every column whose
// captions fit in it; a column that needs more gets what it needs and the
// others share the rest. When the needs together pass AAvailable, every
// column gets its need (the sheet scrolls sideways).
QList<int> ViewsSheetColumnWidths(const QList<int> &ANeeds, int AAvailable);
