/*
 * Turns two kinds of user setup, the 24 free text cells and the 16 file slots, into knot text and
 * back, and applies a cell setup to the string fields of a table. The writing and reading methods
 * of a setup mirror each other, so a knot name or an omitted default changed in one must be
 * changed in the other. Cells are tied by position: knot "Item1", index 0 and the field ending in
 * "Info1" belong together. UpdateMeta parses the text, lets Active judge each cell, and shows or
 * hides the matching field.
 */
#include "engine/fields/unTlmUserDataFields.h"

#include "base/knots/cuKnot.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmStringFields.h"

#include <QLocale>

namespace
{

constexpr TLocalizedString sInfo{u"Info %1", u"Информация %1"};
constexpr TLocalizedString sUserData{u"User data", u"Пользовательские данные"};

const QString kItem = QStringLiteral("Item");
const QString kCaption = QStringLiteral("Caption");
const QString kSortWeight = QStringLiteral("SortWeight");

// Strict delimited text of the values: an item holding "," or a quote is
// quoted with its quotes doubled, also when it stands alone.
QString JoinValues(const QStringList &AValues)
{
    // A lone value is quoted here, while longer lists go to IDsToDelimitedText. For example a,b
    // becomes "a,b" and a"b becomes "a""b"; a value without comma or quote is returned unchanged.
    if (AValues.size() == 1) {
        const QString &value = AValues.first();
        if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')))
            return value;
        QString quoted = value;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return IDsToDelimitedText(AValues, QLatin1Char(','));
}

} // namespace

QString UserDataFieldDefaultCaption(int AIndex)
{
    return FormatLocalizedString(sInfo, {QString::number(AIndex + 1)});
}

bool TTlmUserDataFieldMetaItem::Active(int AIndex) const
{
    // The caption is compared with the default of this very position. With the English texts,
    // "Info 3" at index 2 is the default and leaves the cell inactive, but at index 4, whose
    // default is "Info 5", it counts as the user's own caption.
    return Kind != 100 && !Caption.isEmpty() && Caption != UserDataFieldDefaultCaption(AIndex);
}

void TTlmUserDataFieldsMeta::Clear()
{
    Tabs.clear();
    Items = {};
}

bool TTlmUserDataFieldsMeta::IsEmpty() const
{
    // Tabs are not looked at, so a setup that holds tabs but no active item still counts as empty.
    for (int i = 0; i < ItemCount; ++i)
        if (Items[size_t(i)].Active(i))
            return false;
    return true;
}

void TTlmUserDataFieldsMeta::SaveToKnot(TKnot &AKnot) const
{
    TKnot *tabs = AKnot.AddKnot(QStringLiteral("Tabs"));
    tabs->SetDynamicChildren();
    for (const TTlmUserDataFieldMetaTab &tab : Tabs) {
        TKnot *k = tabs->AddKnot(QStringLiteral("Tab"));
        k->WriteStr(kCaption, tab.Caption);
        if (!tab.SortWeight.isEmpty())
            k->WriteStr(kSortWeight, tab.SortWeight);
    }
    // Knot names count from 1 while the array counts from 0. A skipped item leaves a gap in the
    // numbers and the later ones keep theirs, which works because SetAsText looks each item up by
    // name.
    for (int n = 1; n <= ItemCount; ++n) {
        const TTlmUserDataFieldMetaItem &item = Items[size_t(n - 1)];
        // TabIndex and SortWeight alone do not get an item written; after a round trip such an
        // item has its defaults again.
        if (item.Kind == 0 && item.Caption.isEmpty() && item.PredefinedValues.isEmpty())
            continue;
        TKnot *k = AKnot.AddKnot(kItem + QString::number(n));
        k->WriteInt(QStringLiteral("Kind"), item.Kind);
        if (!item.Caption.isEmpty())
            k->WriteStr(kCaption, item.Caption);
        if (!item.PredefinedValues.isEmpty())
            k->WriteStr(QStringLiteral("PredefinedValues"), JoinValues(item.PredefinedValues));
        // Zero can be left out because SetAsText reads a missing TabIndex as 0.
        if (item.TabIndex != 0)
            k->WriteInt(QStringLiteral("TabIndex"), item.TabIndex);
        if (!item.SortWeight.isEmpty())
            k->WriteStr(kSortWeight, item.SortWeight);
    }
}

QString TTlmUserDataFieldsMeta::GetAsText() const
{
    TKnot knot(QStringLiteral("Meta"));
    SaveToKnot(knot);
    return knot.AsText();
}

void TTlmUserDataFieldsMeta::SetAsText(const QString &AText)
{
    // Items without a knot in the text are skipped by the loop below, so without this reset they
    // would keep the values of the previous setup.
    Clear();
    if (AText.isEmpty())
        return;
    TKnot knot;
    knot.SetAsText(AText);
    if (TKnot *tabs = knot.FindKnot(QStringLiteral("Tabs")))
        for (TKnot *k = tabs->FirstKnot(); k; k = k->NextSiblingKnot())
            Tabs.append(TTlmUserDataFieldMetaTab{k->ReadStr(kCaption), k->ReadStr(kSortWeight)});
    if (Tabs.isEmpty())
        Tabs.append(TTlmUserDataFieldMetaTab());
    for (int n = 1; n <= ItemCount; ++n) {
        // A text with only "Item5" fills index 4 and leaves the other 23 items at their defaults.
        TKnot *k = knot.FindKnot(kItem + QString::number(n));
        if (!k)
            continue;
        TTlmUserDataFieldMetaItem &item = Items[size_t(n - 1)];
        item.Kind = k->ReadInt(QStringLiteral("Kind"), 0);
        item.Caption = k->ReadStr(kCaption);
        item.PredefinedValues =
            SplitText(k->ReadStr(QStringLiteral("PredefinedValues")), QLatin1Char(','));
        item.TabIndex = k->ReadInt(QStringLiteral("TabIndex"), 0);
        item.SortWeight = k->ReadStr(kSortWeight);
    }
}

bool TTlmFileCellsMeta::IsEmpty() const
{
    // MaxCount is not considered, so a setup that holds nothing but limits is saved as an empty
    // text.
    for (const TTlmFileCellMetaItem &item : Items)
        if (item.Enabled || !item.Caption.isEmpty())
            return false;
    return true;
}

QString TTlmFileCellsMeta::GetAsText() const
{
    if (IsEmpty())
        return QString();
    TKnot knot(QStringLiteral("FileCellsMeta"));
    knot.SetDynamicChildren();
    // Blank items are written too, because SetAsText matches children by order and not by name.
    // Leaving one out would shift the later slots up by one.
    for (const TTlmFileCellMetaItem &item : Items) {
        TKnot *k = knot.AddKnot(kItem);
        if (item.Enabled)
            k->WriteBool(QStringLiteral("Enabled"), true);
        if (!item.Caption.isEmpty())
            k->WriteStr(kCaption, item.Caption);
        if (item.MaxCount != 0)
            k->WriteInt(QStringLiteral("MaxCount"), item.MaxCount);
    }
    return knot.AsText();
}

void TTlmFileCellsMeta::SetAsText(const QString &AText)
{
    TKnot knot;
    knot.SetAsText(AText);
    TKnot *k = knot.FirstKnot();
    for (TTlmFileCellMetaItem &item : Items) {
        // Each slot is reset before reading. Once the children run out, k stays null and the
        // remaining slots are only reset; children beyond the sixteenth are ignored.
        item = {};
        if (!k)
            continue;
        item.Enabled = k->ReadBool(QStringLiteral("Enabled"), false);
        item.Caption = k->ReadStr(kCaption);
        item.MaxCount = k->ReadInt(QStringLiteral("MaxCount"), 0);
        k = k->NextSiblingKnot();
    }
}

TTlmUserDataFields::TTlmUserDataFields(TTlmCustomFieldsContainer *AOwner,
                                       const QString &ANamePrefix, const TID &AGeneralValuesMeta)
    : TTlmCustomDataCell(AOwner), FGeneralValuesMeta(AGeneralValuesMeta)
{
    // The prefix "Client" gives the fields "ClientInfo1" to "ClientInfo24" and the macros
    // "CLIENTINFO1" to "CLIENTINFO24". The upper casing follows the default locale.
    const QString macroPrefix = QLocale().toUpper(ANamePrefix) + QStringLiteral("INFO");
    for (int n = 1; n <= TTlmUserDataFieldsMeta::ItemCount; ++n) {
        TTlmStringField *field =
            AddStringField(ANamePrefix + QStringLiteral("Info") + QString::number(n),
                           UserDataFieldDefaultCaption(n - 1), TTlmFieldOptions{foHidden});
        // The cells start hidden and inactive; UpdateMeta switches on those that the setup uses.
        field->SetCustomActive(false);
        field->SetMacro(macroPrefix + QString::number(n));
        field->SetCustomMacroDescriptionsPath(LoadLocalizedString(sUserData));
        FFields[size_t(n - 1)] = field;
    }
}

void TTlmUserDataFields::UpdateMeta(const QString &AMetaText)
{
    TTlmUserDataFieldsMeta meta;
    meta.SetAsText(AMetaText);
    TTlmFieldHostTable *table = Table();
    // Each cell goes through several setters, so notifications are held until the 24 cells agree
    // with the new setup.
    table->LockNotifies();
    try {
        for (int i = 0; i < TTlmUserDataFieldsMeta::ItemCount; ++i) {
            TTlmStringField *field = FFields[size_t(i)];
            const TTlmUserDataFieldMetaItem &item = meta.Items[size_t(i)];
            const bool active = item.Active(i);
            field->SetCustomActive(active);
            // AddPredefinedValue appends to what is there, so the values of the earlier setup must
            // go first, also for a cell that is now inactive.
            field->ClearPredefinedValues();
            // The rows of record windows take the control caption.
            const QString caption = active ? item.Caption : UserDataFieldDefaultCaption(i);
            field->SetControlCaption(caption);
            if (active) {
                field->SetCaption(item.Caption);
                // The operators run from left to right: foHidden is taken out, then foMinor is put
                // in, and the other options of the field stay as they are.
                field->SetOptions(field->Options() - TTlmFieldOptions{foHidden} +
                                  TTlmFieldOptions{foMinor});
                for (const QString &value : item.PredefinedValues)
                    field->AddPredefinedValue(value);
            } else {
                // A cell dropped from the setup returns to its default caption and to hidden. An
                // empty AMetaText therefore resets the whole group.
                field->SetCaption(UserDataFieldDefaultCaption(i));
                field->SetOptions(field->Options() + TTlmFieldOptions{foHidden} -
                                  TTlmFieldOptions{foMinor});
            }
        }
    } catch (...) {
        // The lock is released by hand on this path as well; otherwise an exception from a setter
        // would leave the table's notifications locked.
        table->UnlockNotifies();
        throw;
    }
    table->UnlockNotifies();
}
