#include "forms/binds/unRefBinds.h"

#include "base/cuExceptions.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unBindChecks.h"

#include <QStringList>

namespace {
// The trimmed comma-separated parts of a text; none for an empty text.
QStringList RefBindsNameParts(const QString &AText)
{
    QStringList parts;
    if (AText.trimmed().isEmpty())
        return parts;
    for (const QString &part : AText.split(u','))
        parts << part.trimmed();
    return parts;
}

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
    TTableReadLock lock(ATable);
    QStringList names;
    int image = -1;
    for (int i = 0; i < AIDs.size(); ++i) {
        if (ATable->Locate(AIDs[i])) {
            names << ATable->CurrentDisplayName();
            if (i == 0)
                image = ATable->CurrentImageIndex();
        } else {
            names << RecordNotFoundText();
        }
    }
    AEdit->setText(names.join(QStringLiteral(", ")));
    AEdit->SetImageIndex(image);
}

void SetRefEditIDText(TComEdit *AEdit, TTlmTable *ATable, const TID &AID)
{
    SetRefEditIDs(AEdit, ATable, AID.isEmpty() ? TIDs() : TIDs{AID});
}

// ---- TCustomRefBind

TCustomRefBind::TCustomRefBind(TTlmCustomRefField *AField, TCustomWrap *AWrap,
                               TComEdit *AControl, TBindOptions AOptions,
                               TDateTime AActualOnDate)
    : TBindOf(AField, AWrap, AControl, AOptions), FActualOnDate(AActualOnDate)
{
    AControl->setReadOnly(ReadOnly());
    if (TTlmTable *table = RefTable())
        FillRefEditItems(AControl, table);
    KeepConnection(QObject::connect(AControl, &QLineEdit::textChanged, AControl,
                                    [this] { ControlTextEdited(); }));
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
    const QStringList parts = Multiple() ? RefBindsNameParts(text) : QStringList{text};
    for (const QString &part : parts)
        if (part != RecordNotFoundText() && RefBindsIDByName(table, part).isEmpty())
            throw Exception(RefNotFoundMessage(Field()->Caption(), part));
}

void TCustomRefBind::ApplyValue()
{
    Field()->SetAsVariant(GetAsVariant());
}
