/*
 * Asks whether records are to be deleted or marked no longer actual, and withholds deleting while
 * other records refer to them. DelRecLinks searches for two uses: a yes-or-no answer that
 * CheckLinks turns into the state of the delete button, and a full list that FindLinks copies into
 * a temporary TRecordLinksTable and hands to the viewer. The viewer must be installed with
 * SetDeleteRecordShowLinks beforehand, or the list is filled but not shown. DoOK stores the choice
 * in the form, and DeleteRecordFormExecute passes it on once the dialog is confirmed.
 */
#include "forms/pickers/unDeleteRecordForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

namespace {

constexpr TLocalizedString sDelRecPrepare{u"Prepare to delete records...",
                                          u"Подготовка к удалению..."};
constexpr TLocalizedString sDelRecNotFound{u"(record not found)", u"(запись не найдена)"};

// Holds the one viewer that the dialogs share. It is created empty on first use, so installing it
// does not depend on the order in which static objects are set up.
TDeleteRecordShowLinksProc &DelRecShowLinksProc()
{
    static TDeleteRecordShowLinksProc proc;
    return proc;
}

// Asks every table of the database; stops at the first link without a list.
bool DelRecLinks(TTlmTable *ATable, const TIDs &ARecords, bool AIncludeTargets,
                 QList<TDeleteRecordLink> *ALinks, bool &ACancelled)
{
    ACancelled = false;
    TTlmCustomDataBase *db = ATable->DataBase();
    if (!db)
        return false;
    bool found = false;
    for (int i = 0; i < db->TableCount(); ++i) {
        // A cancelled search keeps what it has found so far, in the result and in ALinks, so a
        // caller that needs the complete list must look at ACancelled.
        if (!TProgress::Ping()) {
            ACancelled = true;
            return found;
        }
        TTlmTable *table = db->Tables(i);
        QList<TTlmTable::TLink> links;
        if (!table->GetLinksTo(ATable, ARecords, AIncludeTargets, ALinks ? &links : nullptr))
            continue;
        found = true;
        if (!ALinks)
            return true;
        for (const TTlmTable::TLink &link : links)
            ALinks->append({table, link.Record});
    }
    return found;
}

} // namespace

void TRecordLinksTable::CreateFields()
{
    RecImageIndex = AddIntegerField(QStringLiteral("RecImageIndex"), QString(),
                                    {foHidden, foRequired}, std::numeric_limits<qint32>::min(),
                                    std::numeric_limits<qint32>::max());
    Table = AddTableNameField(QStringLiteral("Table"), QStringLiteral("Таблица"),
                              {foHidden, foRequired, foFilter}, nullptr);
    TableDisplayName = AddStringField(QStringLiteral("TableDisplayName"),
                                      QStringLiteral("Таблица"), {foDuplicatedValues});
    RecName = AddStringField(QStringLiteral("RecName"), QStringLiteral("Запись"),
                             {foRequired, foWidthLongest});
    SetDisplayNameField(RecName);
    SetSortFieldsByDefault({TableDisplayName, RecName});
    SetImageIndex(LinksImageIndex);
}

int TRecordLinksTable::CurrentImageIndex()
{
    const TVariant value = RecImageIndex->AsVariant();
    return value.IsNull() ? LinksImageIndex : int(value.ToInt64());
}

// The row keeps the table's name, not a pointer, so the table is looked up afresh on each call.
TTlmTable *TRecordLinksTable::CurrentLinkedTable()
{
    if (!FLinkedDataBase)
        return nullptr;
    return dynamic_cast<TTlmTable *>(FLinkedDataBase->TableByName(Table->Value()));
}

bool TRecordLinksTable::OpenCurrentLink()
{
    TID id;
    TTlmTable *table = nullptr;
    {
        // Record and table are read under one lock so that they belong to the same row. The lock
        // ends with this block, before the edit window opens.
        TTableReadLock read(this);
        id = Cur();
        table = CurrentLinkedTable();
    }
    const auto &open = GridLinkOpeners().OpenRecord;
    // Opening needs a current row, a resolved table, an installed opener, and a table that has
    // EditFormExecute or the etoEditByUniForm option.
    if (id.isEmpty() || !table || !open ||
        !(table->EditFormExecute() || table->HasOption(etoEditByUniForm)))
        return false;
    LogInfo(QStringLiteral("DeleteRecordForm.OpenLink ") + table->TableName() + u' ' + id);
    open(table, id);
    return true;
}

bool DeleteRecordLinksExist(TTlmTable *ATable, const TIDs &ARecords)
{
    bool cancelled = false;
    // Without a list the search ends at the first link. The false leaves out links among the
    // records themselves, which would go together with their targets.
    return DelRecLinks(ATable, ARecords, false, nullptr, cancelled);
}

bool DeleteRecordFindLinks(TTlmTable *ATable, const TIDs &ARecords,
                           QList<TDeleteRecordLink> &ALinks)
{
    bool cancelled = false;
    DelRecLinks(ATable, ARecords, true, &ALinks, cancelled);
    // The result tells whether the search was complete, not whether links were found: true with
    // nothing added to ALinks means that no record refers to these.
    return !cancelled;
}

void FillLinksTable(TRecordLinksTable *ALinksTable, const QList<TDeleteRecordLink> &ALinks)
{
    TTableUpdateLock update(ALinksTable, false);
    for (const TDeleteRecordLink &link : ALinks) {
        if (link.Table->DataBase())
            ALinksTable->SetLinkedDataBase(link.Table->DataBase());
        ALinksTable->AppendWithID(link.Record);
        // Locate moves the referring table to the record, and the image and name are read from
        // that position, so the lock is held until the row is posted.
        TTableReadLock read(link.Table);
        ALinksTable->Table->SetAsVariant(TVariant(link.Table->TableName()));
        ALinksTable->TableDisplayName->SetAsVariant(TVariant(link.Table->TableCaption()));
        // The record may have gone since the search; its row is still added, with a placeholder
        // name and the general links image.
        if (link.Table->Locate(link.Record)) {
            ALinksTable->RecImageIndex->SetAsVariant(TVariant(link.Table->CurrentImageIndex()));
            ALinksTable->RecName->SetAsVariant(TVariant(link.Table->CurrentDisplayName()));
        } else {
            ALinksTable->RecImageIndex->SetAsVariant(TVariant(TRecordLinksTable::LinksImageIndex));
            ALinksTable->RecName->SetAsVariant(
                TVariant(LoadLocalizedString(sDelRecNotFound)));
        }
        ALinksTable->Post();
    }
}

void SetDeleteRecordShowLinks(TDeleteRecordShowLinksProc AProc)
{
    DelRecShowLinksProc() = std::move(AProc);
}

TDeleteRecordForm1::TDeleteRecordForm1(TTlmTable *ATable, const TIDs &ARecordsToDelete)
    : TWrappedForm(QStringLiteral("Удаление записи"), 600, 460, wfoLargePaddings),
      FTable(ATable), FRecordsToDelete(ARecordsToDelete)
{
    TWrapper *w = Wrapper();
    w->SetPaddingLeft(64);
    w->AddImageIndex(Global()->iml40(), 1)->SetMarginRight(16);
    w->AddLabel(QStringLiteral("Действительно удалить запись?"), woContinuesRow);
    w->AddLabel(QStringLiteral("На эту запись, возможно, есть ссылки из других таблиц. "
                               "Рекомендуется не удалять запись, а лишь считать ее неактуальной "
                               "после определенной даты. Неактуальные записи всегда можно "
                               "отобразить по команде в главном меню."),
                woWidthFull);
    w->AddSpace(32, 22);
    FInactual = w->AddRadioButton(QStringLiteral("Считать неактуальной"));
    w->AddSpace(32, 22);
    FDate = AddDateEdit(w,
                        QStringLiteral("Укажите последний день, когда запись еще считается "
                                       "актуальной."),
                        woContinuesRow);
    FDate->SetEnabledDependent(FInactual, true);
    // Yesterday is the default: a dialog opened on the 10th offers the 9th, so the record stops
    // being actual from today on.
    FDate->SetValue(DateToText(LocalDateToday() - 1));
    FDelete = w->AddRadioButton(
        QStringLiteral("Удалить"), {},
        QStringLiteral("Будьте внимательны. Если на эту запись есть ссылки из других таблиц, "
                       "после удаления там будет отображаться \"(запись не найдена)\"."));
    w->AddSpace(32, 22);
    FFindLinks = AddHyperlink(w, QString(), QStringLiteral("Найти ссылки"), QString(),
                              woContinuesRow, [this](QObject *) { FindLinks(); });
    AddFooterWithOKCancelButtons();
    // Must follow the creation of both radio buttons, which it uses. The first choice is then
    // deleting if that is enabled, else marking as not actual.
    CheckLinks();
    if (FDelete->CustomEnabled())
        FDelete->SetChecked(true);
    else
        FInactual->SetChecked(true);
}

void TDeleteRecordForm1::CheckLinks()
{
    const bool progress = FRecordsToDelete.size() >= ProgressRecordCount;
    bool enabled = true;
    // In low-level mode the search is skipped, and deleting stays enabled whatever refers to the
    // records.
    if (!ApplicationSession()->LowLevelMode()) {
        if (progress) {
            TProgress::Show();
            TProgress::SetProgress(LoadLocalizedString(sDelRecPrepare));
        }
        try {
            enabled = !DeleteRecordLinksExist(FTable, FRecordsToDelete);
        } catch (...) {
            // The progress window must be closed before the exception goes on, or it would stay
            // open.
            if (progress)
                TProgress::Hide();
            throw;
        }
        if (progress)
            TProgress::Hide();
    }
    FDelete->SetCustomEnabled(enabled);
    // A disabled button must not stay the chosen one, or OK would report deleting.
    if (!enabled && FDelete->Checked())
        FInactual->SetChecked(true);
}

void TDeleteRecordForm1::FindLinks()
{
    QList<TDeleteRecordLink> links;
    TProgress::Show(QStringLiteral("Поиск ссылок"), poAllowCancel | poNoInformCancelled);
    bool complete = false;
    try {
        TProgress::SetProgress(QStringLiteral("Поиск ссылающихся записей..."));
        complete = DeleteRecordFindLinks(FTable, FRecordsToDelete, links);
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    // A cancelled search shows nothing, since a partial list would suggest fewer references than
    // there are.
    if (!complete)
        return;
    TRecordLinksTable linksTable;
    linksTable.CreateIndependent(etoNoDataBaseDependent);
    // The table lives on the stack and its count is raised by hand while the viewer uses it. Both
    // the normal and the exception path lower it again before the table is destroyed.
    linksTable.IncRefCount();
    try {
        FillLinksTable(&linksTable, links);
        if (DelRecShowLinksProc())
            DelRecShowLinksProc()(&linksTable);
    } catch (...) {
        linksTable.DecRefCount();
        throw;
    }
    linksTable.DecRefCount();
    // References may have been removed while the list was open, so the delete button is decided
    // anew.
    CheckLinks();
}

void TDeleteRecordForm1::DoOK()
{
    TDateTime date = 0;
    if (FInactual->Checked())
        date = TextToDate(FDate->Value());
    FDeleteChosen = FDelete->Checked();
    FLastActualDate = date;
}

bool DeleteRecordFormExecute(TTlmTable *ATable, const TIDs &ARecords, bool &ADelete,
                             TDateTime &ALastActualDate)
{
    LogInfo(QStringLiteral("DeleteRecordFormExecute.Begin ") + IDsToCommaText(ARecords));
    TDeleteRecordForm1 form(ATable, ARecords);
    const bool result = form.ShowModal() == mrOk;
    // On cancel both output arguments keep the caller's values; when deleting is chosen,
    // ALastActualDate keeps its value too.
    if (result) {
        ADelete = form.DeleteChosen();
        if (!ADelete)
            ALastActualDate = form.LastActualDate();
    }
    LogInfo(QStringLiteral("DeleteRecordFormExecute.End %1").arg(result ? 1 : 0));
    return result;
}
