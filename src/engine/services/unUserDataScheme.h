#pragma once
// Working on a table's user-data scheme: which cells are free, what the field
// dialog writes into the scheme, the tabs and the order of the cells that the
// scheme dialog changes (adding and deleting tabs, deleting cells, moving rows
// by drag and drop), and the tabs and cells a record window shows. The
// dialogs only render these rules; they work on a copy of the scheme, which
// the caller stores under the table's general-values key.
//
//   TTlmUserDataFieldsMeta meta;  meta.SetAsText(text);
//   const int cell = UserDataLowestFreeCell(meta);        // -1: all in use
//   UserDataSchemeDrop(meta, QStringLiteral("3"), QStringLiteral("G0"),
//                      UserDataSchemeTreeOrder(meta));
#include "engine/fields/unTlmUserDataFields.h"
#include "engine/tables/unTlmTable.h"

// The kinds of a user-data cell, and the mark of a cell no longer in use.
enum TUserDataKind : int {
    udkText = 0,
    udkFloat = 1,
    udkMoney = 3,
    udkBoolean = 4,
    udkMemo = 5,
    udkInteger = 6,
    udkDate = 7,
    udkTime = 8,
    udkNotUsed = 100,
};

struct TUserDataKindItem {
    int Kind;
    QString Caption;
};
// The kinds in the order the field dialog offers them, with their captions.
QList<TUserDataKindItem> UserDataKinds();

// ---- cells
// A cell is in use when its scheme item is active.
bool UserDataCellInUse(const TTlmUserDataFieldsMeta &AMeta, int ACell);
// The lowest cell not in use, -1 when all 24 are.
int UserDataLowestFreeCell(const TTlmUserDataFieldsMeta &AMeta);
// The cells the field dialog offers, ascending: the free ones and ACurrent.
QList<int> UserDataCellChoices(const TTlmUserDataFieldsMeta &AMeta, int ACurrent);
// The caption a new field proposes: "Новое поле " and the cell's number.
QString UserDataNewFieldCaption(int ACell);

// What the field dialog confirmed.
struct TUserDataFieldInput {
    int Cell = 0;
    QString Caption;
    int Kind = udkText;
    QStringList PredefinedValues;
};
// Writes the caption, kind and offered values into the chosen cell. A field
// that had a cell (AFormerCell, -1 for a new field) and got another moves
// there with its tab and place, and its former cell is released, so that the
// field does not show twice. A cell whose tab no longer exists goes to the
// first tab.
void UserDataFieldApply(TTlmUserDataFieldsMeta &AMeta, int AFormerCell,
                        const TUserDataFieldInput &AInput);

// ---- the scheme dialog's rows: tabs "G" + index, cells their index
QString UserDataTabRowID(int ATab);
// The tab of a tab row's identifier, -1 for a cell row.
int UserDataRowTab(const QString &ARowID);
// The cell of a cell row's identifier, -1 for a tab row.
int UserDataRowCell(const QString &ARowID);
// The rows in the order the scheme dialog's tree shows them: each tab by
// weight (an empty weight counts 0), caption and index, followed by its cells
// in use by weight, caption and index.
QStringList UserDataSchemeTreeOrder(const TTlmUserDataFieldsMeta &AMeta);

// Appends a tab with the caption and weight "0"; answers its index.
int UserDataSchemeAddTab(TTlmUserDataFieldsMeta &AMeta, const QString &ACaption);
// Deletes rows: a cell goes out of use; a tab leaves the list, its cells go to
// the first tab and the cells of later tabs move one tab up. Deleting the
// first tab while it is the only one raises "Нельзя удалять единственную
// вкладку" before anything changes.
void UserDataSchemeDelete(TTlmUserDataFieldsMeta &AMeta, const QStringList &ARowIDs);
// Whether the row may be dropped there (an empty target is empty space):
// cells anywhere, tabs on tabs and on empty space.
bool UserDataSchemeCanDrop(const QString &ADragged, const QString &ATarget);
// Moves the dragged row and renumbers the weights of its neighbours as the
// tree (in ATreeOrder, the displayed order) shows them. A cell dropped on
// empty space does not move.
void UserDataSchemeDrop(TTlmUserDataFieldsMeta &AMeta, const QString &ADragged,
                        const QString &ATarget, const QStringList &ATreeOrder);

// ---- the record window's user-data tab
// The cells in use on a tab, in the order of their keys: the weight as a
// 12-digit sortable number (ten zeros without one), "-", the cell's index as
// a 12-digit sortable number.
QList<int> UserDataTabCells(const TTlmUserDataFieldsMeta &AMeta, int ATab);
QString UserDataCellSortKey(const TTlmUserDataFieldMetaItem &AItem, int ACell);

// The different non-empty texts of a field over all records of its table,
// sorted case-sensitively (offered by a text cell without values of its own).
QStringList UserDataDistinctValues(TTlmTable *ATable, TTlmField *AField);

// The scheme dialog's working table: one row per tab ("G" + index, its
// caption and weight) and one per cell in use under its tab's row.
class TUserDataFieldsFormsTable : public TTlmTable
{
public:
    TUserDataFieldsFormsTable();
    QString ClassName() const override { return QStringLiteral("TUserDataFieldsFormsTable"); }

    TTlmRefField *OwnerGroupID() const { return FOwnerGroupID; }
    // Empties the table and fills it from the scheme.
    void Fill(const TTlmUserDataFieldsMeta &AMeta);
    // 186 for tab rows, else 171.
    int CurrentImageIndex() override;

protected:
    void CreateFields() override;

private:
    TTlmRefField *FOwnerGroupID = nullptr;
};
