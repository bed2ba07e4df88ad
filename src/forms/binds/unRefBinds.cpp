/*
 * Keeps a list of selected record IDs in step with an edit that shows their names. Typing runs
 * through ControlTextEdited, which looks the names up and replaces FSelectedRecords; a loaded
 * value, a choice in the picker and a change in the table run through SetSelection, which stores
 * the IDs and rewrites the text. FValueSetting tells the two directions apart. ApplyValue hands
 * over the IDs alone, so CheckValue examines the text as well, to catch typed names that match no
 * record.
 */
#include "forms/binds/unRefBinds.h"

#include "base/process/cuExceptions.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unBindChecks.h"

#include "engine/fields/unTlmTypes.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/persons/unEmployeesTables.h"
#include "shell/unGlobal.h"

#include <QEvent>
#include <QStringList>

namespace {
// The trimmed comma-separated parts of a text; none for an empty text.
QStringList RefBindsNameParts(const QString &AText)
{
    QStringList parts;
    if (AText.trimmed().isEmpty())
        return parts;
    // Empty parts are kept: "A, B," gives "A", "B" and an empty third part.
    for (const QString &part : AText.split(u','))
        parts << part.trimmed();
    return parts;
}

// The match is exact, including case; when several records share a name, the first in NamesAll()
// order is taken.
TID RefBindsIDByName(TTlmTable *ATable, const QString &AName)
{
    for (const TTlmRecordName &n : ATable->NamesAll())
        if (n.Name == AName)
            return n.ID;
    return {};
}
} // namespace

void FillRefEditItems(TComEdit *AEdit, TTlmTable *ATable)
{
    QStringList items;
    for (const TTlmRecordName &n : ATable->NamesAll())
        items << n.Name;
    AEdit->SetItems(items);
}

TID GetRefEditID(TComEdit *AEdit, TTlmTable *ATable)
{
    return RefBindsIDByName(ATable, AEdit->text());
}

TIDs GetRefEditIDs(TComEdit *AEdit, TTlmTable *ATable)
{
    TIDs ids;
    for (const QString &part : RefBindsNameParts(AEdit->text())) {
        const TID id = RefBindsIDByName(ATable, part);
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

void SetRefEditIDs(TComEdit *AEdit, TTlmTable *ATable, const TIDs &AIDs)
{
    // Locate moves the table's current record, so the whole loop runs under one read lock.
    TTableReadLock lock(ATable);
    QStringList names;
    // Set from the first ID alone: if that record is missing the image stays -1, even when later
    // ones are found.
    int image = -1;
    for (int i = 0; i < AIDs.size(); ++i) {
        if (ATable->Locate(AIDs[i])) {
            names << ATable->CurrentDisplayName();
            if (i == 0)
                image = ATable->CurrentImageIndex();
        } else {
            // A missing record keeps its place among the names instead of being dropped.
            names << RecordNotFoundText();
        }
    }
    AEdit->setText(names.join(QStringLiteral(", ")));
    AEdit->SetImageIndex(image);
}

void SetRefEditIDText(TComEdit *AEdit, TTlmTable *ATable, const TID &AID)
{
    // An empty ID becomes an empty list, which blanks the edit instead of looking up a record
    // without an ID.
    SetRefEditIDs(AEdit, ATable, AID.isEmpty() ? TIDs() : TIDs{AID});
}

// ---- TCustomRefBind

TImageList *RecordImagesOf(TTlmTable *)
{
    TGlobal *global = Global();
    return global ? global->iml16() : nullptr;
}

TCustomRefBind::TCustomRefBind(TTlmCustomRefField *AField, TCustomWrap *AWrap,
                               TComEdit *AControl, TBindOptions AOptions,
                               TDateTime AActualOnDate)
    : TBindOf(AField, AWrap, AControl, AOptions), FActualOnDate(AActualOnDate)
{
    IncFontSizeIfParentFont(AControl);
    AControl->setReadOnly(ReadOnly());
    AControl->SetEditKind(ekEllipsis);
    AControl->OnButtonClick = [this](TCustomComEdit *) { ButtonClick(); };
    // Multiple() is pure virtual in this class and cannot be called from its constructor, so the
    // field's type supplies the flag.
    FSelectFormData =
        TGridFormData::CreateForSelectForm(dynamic_cast<TTlmRefsField *>(AField) != nullptr);
    if (TTlmTable *table = RefTable()) {
        AControl->SetImages(RecordImagesOf(table));
        FillRefEditItems(AControl, table);
        FTableListening.Listen(table, TItfNotifyEvent::Method(this, &TCustomRefBind::TableNotify)
                                          .HeldBy(AControl));
    }
    KeepEventFilter(AControl, [this](QEvent *AEvent) {
        if (AEvent->type() == QEvent::MouseButtonDblClick) {
            Pick();
            // The event is consumed, so the edit does not also select the word under the cursor.
            return true;
        }
        return false;
    });
    // textChanged also fires when the program sets the text; ControlTextEdited filters that out
    // with FValueSetting.
    KeepConnection(QObject::connect(AControl, &QLineEdit::textChanged, AControl,
                                    [this] { ControlTextEdited(); }));
}

TCustomRefBind::~TCustomRefBind()
{
    Control()->OnButtonClick = nullptr;
}

void TCustomRefBind::TableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    if (ANotify != TlmTableNotifyChanges)
        return;
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    if (!(changes & (etcRecordCount | etcData | etcCurrentRecordData)))
        return;
    // The names shown follow the referenced records.
    FillRefEditItems(Control(), FTableListening.ObjectAs<TTlmTable>());
    // Setting the same IDs again rewrites the text, so a renamed record shows its new name while
    // the selection stays as it was.
    SetSelection(FSelectedRecords);
}

// With several records selected, the window opens on the first. A read-only bind can still open
// it, as ReadOnly() is tested in Pick alone.
void TCustomRefBind::ButtonClick()
{
    TTlmTable *table = RefTable();
    if (table && !FSelectedRecords.isEmpty() && table->EditFormExecute()) {
        ExecuteEditFormOnce(table->EditFormExecute(),
                            TEditFormParams(table, FSelectedRecords.first()));
        return;
    }
    Pick();
}

bool TCustomRefBind::Pick()
{
    TTlmTable *table = RefTable();
    if (ReadOnly() || !table)
        return false;
    // Person identifiers picked on a table over employees.
    auto *over = dynamic_cast<TOverEmployeeTable *>(Field()->OverEmployeeTable());
    TTlmTable *pickTable = over ? over : table;
    // For a table over employees the bind holds person IDs, while the picker works with that
    // table's own IDs; they are translated here and back after the choice.
    TIDs ids = over ? over->GetIDsByPersonIDs(FSelectedRecords) : FSelectedRecords;
    ids.removeAll(TID());
    const QString caption = Field()->Caption();
    bool chosen = false;
    if (Multiple()) {
        chosen = pickTable->SelectRecordsFormExecute()
                     ? pickTable->SelectRecordsFormExecute()(pickTable, caption, ids)
                     : RecordsPickerExecute(caption, pickTable, ids, true, FSelectFormData);
    } else if (pickTable->SelectRecordFormExecute()) {
        // The single-record form works on one ID, so the list is unpacked before the call and
        // rebuilt after it; an empty ID means nothing is selected.
        TID id = ids.isEmpty() ? TID() : ids.first();
        chosen = pickTable->SelectRecordFormExecute()(pickTable, caption, id);
        ids = id.isEmpty() ? TIDs() : TIDs{id};
    } else {
        chosen = RecordsPickerExecute(caption, pickTable, ids, false, FSelectFormData);
    }
    if (!chosen)
        return false;
    if (over)
        ids = over->GetPersonIDsByIDs(ids);
    // The order counts too: 1, 2 against 2, 1 is a change, while the same list again leaves the
    // bind unmarked.
    if (ids == FSelectedRecords)
        return false;
    SetSelection(ids);
    // SetSelection mutes the edit's own change report, so the change has to be marked here.
    MarkChanged();
    return true;
}

TTlmTable *TCustomRefBind::RefTable() const
{
    return dynamic_cast<TTlmTable *>(Field()->RefTo());
}

void TCustomRefBind::ControlTextEdited()
{
    if (FValueSetting > 0)
        return;
    if (TTlmTable *table = RefTable()) {
        if (Multiple()) {
            // Names that match no record contribute no ID, so a half-typed name drops out of the
            // selection until it is complete.
            FSelectedRecords = GetRefEditIDs(Control(), table);
        } else {
            const TID id = GetRefEditID(Control(), table);
            FSelectedRecords = id.isEmpty() ? TIDs() : TIDs{id};
        }
        Control()->SetImageIndex(FSelectedRecords.isEmpty()
                                     ? -1
                                     : table->ImageIndexByID(FSelectedRecords.first()));
    }
    DoControlChange();
}

void TCustomRefBind::SetSelection(const TIDs &AIDs)
{
    FSelectedRecords = AIDs;
    // Without the counter, setText would start a lookup of the names just written. With IDs 5 and
    // 9 where 9 is missing, its placeholder would find no record and the selection would shrink to
    // 5.
    ++FValueSetting;
    if (TTlmTable *table = RefTable())
        SetRefEditIDs(Control(), table, AIDs);
    --FValueSetting;
}

void TCustomRefBind::ShowValue(bool)
{
    SetSelection(Field()->GetIDs());
}

TVariant TCustomRefBind::GetAsVariant()
{
    if (FSelectedRecords.isEmpty())
        return {};
    if (Multiple())
        return TVariant(QStringList(FSelectedRecords));
    return TVariant(FSelectedRecords.first());
}

void TCustomRefBind::SetAsVariantValue(const TVariant &AValue)
{
    SetSelection(VarToIDs(AValue));
}

void TCustomRefBind::CheckValue()
{
    if (FSelectedRecords.isEmpty())
        CheckRequired();
    TTlmTable *table = RefTable();
    const QString text = Control()->text();
    if (!table || text.trimmed().isEmpty())
        return;
    // A single reference is checked as one whole text, so a comma in the name does not split it.
    const QStringList parts = Multiple() ? RefBindsNameParts(text) : QStringList{text};
    // The placeholder is let through, because it stands for a selected ID whose record was not
    // found.
    for (const QString &part : parts)
        if (part != RecordNotFoundText() && RefBindsIDByName(table, part).isEmpty())
            throw Exception(RefNotFoundMessage(Field()->Caption(), part));
}

void TCustomRefBind::ApplyValue()
{
    Field()->SetAsVariant(GetAsVariant());
}
