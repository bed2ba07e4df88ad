/*
 * Applies edits to a table's user-data scheme and works out the order in which its tabs and cells
 * appear. The functions keep no state: everything lives in the scheme passed in, and dialog rows
 * are named by string identifiers that are parsed back into tab or cell indexes. A drop needs the
 * displayed order taken from the same scheme just before it, because neighbours are renumbered in
 * that sequence. Deleting a tab shifts the indexes of later ones, so identifiers obtained earlier
 * must be built again. The working table holds a copy of the rows and follows a change only when
 * filled again.
 */
#include "engine/services/unUserDataScheme.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QSet>

#include <algorithm>

namespace
{

constexpr TLocalizedString sUserDataDate{u"Date", u"Дата"};
constexpr TLocalizedString sUserDataTime{u"Time", u"Время"};
constexpr int UserDataCellImage = 171;
constexpr int UserDataTabImage = 186;

// Must stay a single character, because UserDataRowTab cuts off exactly one, and must not read as
// part of a number, or UserDataRowCell would take tab rows for cells.
const QString UserDataTabPrefix = QStringLiteral("G");

// A weight text as a number; an empty or unreadable text counts 0.
int UserDataWeight(const QString &AWeight)
{
    // toInt answers 0 when it fails, so "12.5" or a number too large for int also counts 0, while
    // " 7 " gives 7.
    return AWeight.trimmed().toInt();
}

// Answers a reference into the scheme, so callers assign the new weight straight through it.
// ARowID must name an existing tab or a valid cell, as no index is checked here, and the reference
// must not be kept across a change to the tab list.
QString &UserDataRowWeight(TTlmUserDataFieldsMeta &AMeta, const QString &ARowID)
{
    const int tab = UserDataRowTab(ARowID);
    if (tab >= 0)
        return AMeta.Tabs[tab].SortWeight;
    return AMeta.Items[size_t(UserDataRowCell(ARowID))].SortWeight;
}

// The rows of ATreeOrder that are tabs; those that are cells of tab ATab.
QStringList UserDataTreeTabs(const QStringList &ATreeOrder)
{
    QStringList rows;
    for (const QString &row : ATreeOrder)
        if (UserDataRowTab(row) >= 0)
            rows << row;
    return rows;
}

// Keeps the sequence of ATreeOrder, which decides the numbers the callers hand out. The tab is
// read from the scheme, not from the row's position below a tab row.
QStringList UserDataTreeCellsOf(const TTlmUserDataFieldsMeta &AMeta,
                                const QStringList &ATreeOrder, int ATab)
{
    QStringList rows;
    for (const QString &row : ATreeOrder) {
        const int cell = UserDataRowCell(row);
        if (cell >= 0 && AMeta.Items[size_t(cell)].TabIndex == ATab)
            rows << row;
    }
    return rows;
}

// The usual move of a dropped row among its new siblings (tree order, the
// row itself left out): it takes the target's place, or the one after it when
// it came from above, and the siblings behind it are renumbered.
void UserDataRenumberDrop(TTlmUserDataFieldsMeta &AMeta, const QString &ADragged,
                          const QStringList &ASiblings, int ATargetWeight, bool AAfterTarget)
{
    // With weights A 0, B 1, C 2, D 3, dropping A on C gives A 3 and D 4, so the order becomes B,
    // C, A, D. Dropping D on B gives D 1, B 2, C 3, so it becomes A, D, B, C.
    int next;
    if (AAfterTarget) {
        UserDataRowWeight(AMeta, ADragged) = QString::number(ATargetWeight + 1);
        next = ATargetWeight + 2;
    } else {
        UserDataRowWeight(AMeta, ADragged) = QString::number(ATargetWeight);
        next = ATargetWeight + 1;
    }
    for (const QString &row : ASiblings) {
        if (row == ADragged)
            continue;
        const int weight = UserDataWeight(UserDataRowWeight(AMeta, row));
        // Siblings that share the target's weight stay in front of the row when it goes after the
        // target, and are pushed behind it otherwise. The weight is read before it is overwritten,
        // so each sibling is judged by its old value.
        if (AAfterTarget ? weight > ATargetWeight : weight >= ATargetWeight)
            UserDataRowWeight(AMeta, row) = QString::number(next++);
    }
}

} // namespace

QList<TUserDataKindItem> UserDataKinds()
{
    return {{udkText, QStringLiteral("Текст")},
            {udkMemo, QStringLiteral("Многострочный текст")},
            {udkBoolean, QStringLiteral("Логический")},
            {udkInteger, QStringLiteral("Целое число")},
            {udkFloat, QStringLiteral("Вещественное число")},
            {udkMoney, QStringLiteral("Денежный")},
            {udkDate, LoadLocalizedString(sUserDataDate)},
            {udkTime, LoadLocalizedString(sUserDataTime)}};
}

// ---- cells

bool UserDataCellInUse(const TTlmUserDataFieldsMeta &AMeta, int ACell)
{
    return AMeta.Items[size_t(ACell)].Active(ACell);
}

int UserDataLowestFreeCell(const TTlmUserDataFieldsMeta &AMeta)
{
    for (int i = 0; i < TTlmUserDataFieldsMeta::ItemCount; ++i)
        if (!UserDataCellInUse(AMeta, i))
            return i;
    return -1;
}

QList<int> UserDataCellChoices(const TTlmUserDataFieldsMeta &AMeta, int ACurrent)
{
    QList<int> cells;
    // With -1 as ACurrent no index matches, so a new field is offered free cells only. An edited
    // field also gets its own cell, which is in use and would otherwise be missing from the list.
    for (int i = 0; i < TTlmUserDataFieldsMeta::ItemCount; ++i)
        if (i == ACurrent || !UserDataCellInUse(AMeta, i))
            cells << i;
    return cells;
}

QString UserDataNewFieldCaption(int ACell)
{
    // Cells count from 0 but captions from 1: cell 0 proposes number 1.
    return QStringLiteral("Новое поле ") + QString::number(ACell + 1);
}

void UserDataFieldApply(TTlmUserDataFieldsMeta &AMeta, int AFormerCell,
                        const TUserDataFieldInput &AInput)
{
    // AInput.Cell must be a valid cell index; it is not checked here.
    TTlmUserDataFieldMetaItem &item = AMeta.Items[size_t(AInput.Cell)];
    // Moving a field from cell 3 to cell 7 gives cell 7 the tab and weight of cell 3 and marks
    // cell 3 as not used. A new field, or one that keeps its cell, leaves the tab and weight
    // already stored in the item.
    if (AFormerCell >= 0 && AFormerCell != AInput.Cell) {
        TTlmUserDataFieldMetaItem &former = AMeta.Items[size_t(AFormerCell)];
        item.TabIndex = former.TabIndex;
        item.SortWeight = former.SortWeight;
        former.Kind = udkNotUsed;
    }
    item.Caption = AInput.Caption;
    item.Kind = AInput.Kind;
    item.PredefinedValues = AInput.PredefinedValues;
    // A scheme read from nothing has no tab yet; stored and read back it
    // would have its first, untitled one.
    if (AMeta.Tabs.isEmpty())
        AMeta.Tabs.append(TTlmUserDataFieldMetaTab());
    // The list has at least one tab by now, so index 0 is valid.
    if (item.TabIndex < 0 || item.TabIndex >= AMeta.Tabs.size())
        item.TabIndex = 0;
}

// ---- the scheme dialog

QString UserDataTabRowID(int ATab)
{
    return UserDataTabPrefix + QString::number(ATab);
}

int UserDataRowTab(const QString &ARowID)
{
    if (!ARowID.startsWith(UserDataTabPrefix))
        return -1;
    // Only the form is checked, not whether the tab exists: "G7" answers 7 even in a scheme of two
    // tabs. Callers that index the list must know or check that it does.
    bool ok = false;
    const int tab = ARowID.mid(1).toInt(&ok);
    return ok && tab >= 0 ? tab : -1;
}

int UserDataRowCell(const QString &ARowID)
{
    // A tab row such as "G0" fails the conversion and gives -1, as does an empty identifier, which
    // stands for empty space in a drop.
    bool ok = false;
    const int cell = ARowID.toInt(&ok);
    return ok && cell >= 0 && cell < TTlmUserDataFieldsMeta::ItemCount ? cell : -1;
}

QStringList UserDataSchemeTreeOrder(const TTlmUserDataFieldsMeta &AMeta)
{
    // The index as last criterion leaves no two rows equal, so the result does not depend on
    // std::sort, which may reorder equal elements.
    auto before = [](int AWeightA, const QString &ACaptionA, int AIndexA, int AWeightB,
                     const QString &ACaptionB, int AIndexB) {
        if (AWeightA != AWeightB)
            return AWeightA < AWeightB;
        if (ACaptionA != ACaptionB)
            return ACaptionA < ACaptionB;
        return AIndexA < AIndexB;
    };
    QList<int> tabs;
    for (int t = 0; t < AMeta.Tabs.size(); ++t)
        tabs << t;
    std::sort(tabs.begin(), tabs.end(), [&](int A, int B) {
        return before(UserDataWeight(AMeta.Tabs[A].SortWeight), AMeta.Tabs[A].Caption, A,
                      UserDataWeight(AMeta.Tabs[B].SortWeight), AMeta.Tabs[B].Caption, B);
    });
    QStringList rows;
    for (int tab : tabs) {
        rows << UserDataTabRowID(tab);
        QList<int> cells;
        // A cell whose TabIndex matches no tab gets no row at all; UserDataFieldApply corrects
        // such an index when it writes a cell.
        for (int i = 0; i < TTlmUserDataFieldsMeta::ItemCount; ++i)
            if (UserDataCellInUse(AMeta, i) && AMeta.Items[size_t(i)].TabIndex == tab)
                cells << i;
        std::sort(cells.begin(), cells.end(), [&](int A, int B) {
            const TTlmUserDataFieldMetaItem &a = AMeta.Items[size_t(A)];
            const TTlmUserDataFieldMetaItem &b = AMeta.Items[size_t(B)];
            return before(UserDataWeight(a.SortWeight), a.Caption, A, UserDataWeight(b.SortWeight),
                          b.Caption, B);
        });
        for (int cell : cells)
            rows << QString::number(cell);
    }
    return rows;
}

int UserDataSchemeAddTab(TTlmUserDataFieldsMeta &AMeta, const QString &ACaption)
{
    // Weight "0" does not mean last: beside tabs weighing 1 and 2 the new tab is shown first,
    // although its index is the highest.
    AMeta.Tabs.append(TTlmUserDataFieldMetaTab{ACaption, QStringLiteral("0")});
    return int(AMeta.Tabs.size()) - 1;
}

void UserDataSchemeDelete(TTlmUserDataFieldsMeta &AMeta, const QStringList &ARowIDs)
{
    for (const QString &row : ARowIDs)
        if (UserDataRowTab(row) == 0 && AMeta.Tabs.size() < 2)
            throw Exception(QStringLiteral("Нельзя удалять единственную вкладку"));
    // Later tabs first, so that the indexes of the others stay as they were.
    QList<int> tabs;
    for (const QString &row : ARowIDs) {
        // Releasing a cell changes only its kind; its caption, tab and weight stay in the item.
        if (const int cell = UserDataRowCell(row); cell >= 0)
            AMeta.Items[size_t(cell)].Kind = udkNotUsed;
        else if (const int tab = UserDataRowTab(row); tab >= 0 && tab < AMeta.Tabs.size())
            tabs << tab;
    }
    std::sort(tabs.begin(), tabs.end(), std::greater<int>());
    // The same tab named twice must be removed once, or a second, different tab would go with it.
    // std::unique drops only adjacent repeats, hence the sort before it.
    tabs.erase(std::unique(tabs.begin(), tabs.end()), tabs.end());
    for (int tab : tabs) {
        if (AMeta.Tabs.size() < 2)
            throw Exception(QStringLiteral("Нельзя удалять единственную вкладку"));
        AMeta.Tabs.removeAt(tab);
        // Cells out of use are adjusted too, so their stored tab keeps its meaning. Deleting tabs
        // 1 and 2 of four first moves the cells of tab 3 to 2, then to 1, while those of the
        // deleted tabs end on tab 0.
        for (TTlmUserDataFieldMetaItem &item : AMeta.Items) {
            if (item.TabIndex == tab)
                item.TabIndex = 0;
            else if (item.TabIndex > tab)
                --item.TabIndex;
        }
    }
}

bool UserDataSchemeCanDrop(const QString &ADragged, const QString &ATarget)
{
    // This also admits a cell on empty space, where UserDataSchemeDrop then changes nothing.
    if (UserDataRowCell(ADragged) >= 0)
        return true;
    return UserDataRowTab(ADragged) >= 0 && (ATarget.isEmpty() || UserDataRowTab(ATarget) >= 0);
}

void UserDataSchemeDrop(TTlmUserDataFieldsMeta &AMeta, const QString &ADragged,
                        const QString &ATarget, const QStringList &ATreeOrder)
{
    if (!UserDataSchemeCanDrop(ADragged, ATarget))
        return;
    const int draggedCell = UserDataRowCell(ADragged);
    const int targetTab = UserDataRowTab(ATarget);
    const int targetCell = UserDataRowCell(ATarget);
    if (draggedCell >= 0) {
        TTlmUserDataFieldMetaItem &dragged = AMeta.Items[size_t(draggedCell)];
        if (targetTab >= 0) {
            // On a tab: first on it, the tab's other cells after it.
            const QStringList siblings = UserDataTreeCellsOf(AMeta, ATreeOrder, targetTab);
            dragged.TabIndex = targetTab;
            dragged.SortWeight = QStringLiteral("0");
            // Neighbours are numbered from 1 whatever they weighed before: weights 5 and 9 become
            // 1 and 2 behind the dropped cell's 0.
            int next = 1;
            for (const QString &row : siblings)
                if (row != ADragged)
                    UserDataRowWeight(AMeta, row) = QString::number(next++);
        } else if (targetCell >= 0) {
            const int tab = AMeta.Items[size_t(targetCell)].TabIndex;
            // Taken by value, because the renumbering may overwrite the target's own weight. The
            // comparison with the dragged cell must likewise come before its tab is changed below.
            const int targetWeight = UserDataWeight(AMeta.Items[size_t(targetCell)].SortWeight);
            const bool fromAbove =
                dragged.TabIndex == tab && UserDataWeight(dragged.SortWeight) < targetWeight;
            const QStringList siblings = UserDataTreeCellsOf(AMeta, ATreeOrder, tab);
            dragged.TabIndex = tab;
            UserDataRenumberDrop(AMeta, ADragged, siblings, targetWeight, fromAbove);
        }
        return;
    }
    const QStringList tabs = UserDataTreeTabs(ATreeOrder);
    if (targetTab < 0) {
        // On empty space: the tab goes last.
        int next = 0;
        for (const QString &row : tabs)
            if (row != ADragged)
                UserDataRowWeight(AMeta, row) = QString::number(next++);
        // By now next equals the number of other tabs: with three tabs the others weigh 0 and 1
        // and the dragged one gets 2.
        UserDataRowWeight(AMeta, ADragged) = QString::number(next);
        return;
    }
    const int targetWeight = UserDataWeight(AMeta.Tabs[targetTab].SortWeight);
    const int draggedWeight = UserDataWeight(UserDataRowWeight(AMeta, ADragged));
    // Unlike for cells, equal weights count as coming from above. New tabs all start at 0, so
    // dropping one on another of the same weight puts it behind every tab of that weight.
    UserDataRenumberDrop(AMeta, ADragged, tabs, targetWeight, targetWeight >= draggedWeight);
}

// ---- the record window's user-data tab

QString UserDataCellSortKey(const TTlmUserDataFieldMetaItem &AItem, int ACell)
{
    // An empty weight has its own fixed text here instead of passing through IntToSortKey as 0
    // would. The keys are compared as text, so the length of this part matters to the order.
    const QString weight = AItem.SortWeight.isEmpty()
                               ? QStringLiteral("0000000000")
                               : IntToSortKey(UserDataWeight(AItem.SortWeight));
    return weight + u'-' + IntToSortKey(ACell);
}

QList<int> UserDataTabCells(const TTlmUserDataFieldsMeta &AMeta, int ATab)
{
    QList<int> cells;
    for (int i = 0; i < TTlmUserDataFieldsMeta::ItemCount; ++i)
        if (UserDataCellInUse(AMeta, i) && AMeta.Items[size_t(i)].TabIndex == ATab)
            cells << i;
    // Equal weights are decided by cell index, which is part of the key; the caption plays no part
    // here, unlike in UserDataSchemeTreeOrder.
    std::sort(cells.begin(), cells.end(), [&](int A, int B) {
        return UserDataCellSortKey(AMeta.Items[size_t(A)], A) <
               UserDataCellSortKey(AMeta.Items[size_t(B)], B);
    });
    return cells;
}

QStringList UserDataDistinctValues(TTlmTable *ATable, TTlmField *AField)
{
    QSet<QString> values;
    ATable->ForEachRead(
        [&] {
            // The field is read anew for each record the loop visits, so AField must belong to
            // ATable.
            const QString text = AField->AsVariant().ToText();
            if (!text.isEmpty())
                values.insert(text);
        },
        feoNoSetWaitCursor);
    // A QSet has no defined order, so the values are copied out to be sorted.
    QStringList sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// ---- the working table

TUserDataFieldsFormsTable::TUserDataFieldsFormsTable()
{
    SetImageIndex(UserDataCellImage);
}

void TUserDataFieldsFormsTable::CreateFields()
{
    // The reference points back to this same table: a cell row names its tab's row as parent, and
    // a tab row leaves the field unset.
    FOwnerGroupID = AddRefField(QStringLiteral("OwnerGroupID"), QString(), this, {foHidden});
    AddNameField();
    AddSortWeightField();
    SetTreeParentField(FOwnerGroupID);
    // Weight and then name match the first two criteria of UserDataSchemeTreeOrder.
    SetSortFieldsByDefault({SortWeight(), NameField()});
}

void TUserDataFieldsFormsTable::Fill(const TTlmUserDataFieldsMeta &AMeta)
{
    TTableUpdateLock lock(this, false);
    Clear();
    auto append = [&](const QString &AID, const QString &ACaption, const QString &AOwner,
                      const QString &AWeight) {
        AppendWithID(AID);
        NameField()->SetValue(ACaption);
        // An empty owner or weight leaves its field unset, so a missing weight is not turned into
        // a stored 0.
        if (!AOwner.isEmpty())
            FOwnerGroupID->SetValue(AOwner);
        if (!AWeight.isEmpty())
            SortWeight()->SetValue(UserDataWeight(AWeight));
        Post();
    };
    // Tabs go in first, so that a cell's parent row already exists when the cell refers to it.
    for (int t = 0; t < AMeta.Tabs.size(); ++t)
        append(UserDataTabRowID(t), AMeta.Tabs[t].Caption, QString(), AMeta.Tabs[t].SortWeight);
    for (int i = 0; i < TTlmUserDataFieldsMeta::ItemCount; ++i) {
        const TTlmUserDataFieldMetaItem &item = AMeta.Items[size_t(i)];
        if (UserDataCellInUse(AMeta, i))
            append(QString::number(i), item.Caption, UserDataTabRowID(item.TabIndex),
                   item.SortWeight);
    }
}

int TUserDataFieldsFormsTable::CurrentImageIndex()
{
    // The identifier alone tells the two kinds of row apart, so this works only while Fill uses
    // the scheme's row identifiers.
    return UserDataRowTab(Cur()) >= 0 ? UserDataTabImage : UserDataCellImage;
}
