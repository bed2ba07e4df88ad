#pragma once
// The user-data field dialog: one cell of a table's user-data scheme, with
// the cell that keeps the values, the caption, the kind and, for a text, the
// values offered for choice. On OK the chosen cell takes them; a field given
// another cell releases its former one.
//
//   int cell = UserDataLowestFreeCell(meta);
//   if (UserDataFieldFormExecute(caption, true, meta, cell))
//       StoreUserDataScheme(table, meta);
#include "controls/layout/baWrappedForm.h"
#include "engine/services/unUserDataScheme.h"

#include <functional>

class TUserDataFieldForm : public TWrappedForm
{
public:
    // ACell: the field's cell, or for a new field the cell proposed.
    TUserDataFieldForm(const QString &ACaption, bool ANew, TTlmUserDataFieldsMeta &AMeta,
                       int ACell);

    TComboBoxFixedWrap *CellBox() const { return FCellBox; }
    TEditWrap *CaptionEdit() const { return FCaptionEdit; }
    TComboBoxFixedWrap *KindBox() const { return FKindBox; }
    TStdButtonWrap *ValuesButton() const { return FValuesButton; }
    // The cells the list offers, in its order.
    const QList<int> &Cells() const { return FCells; }
    const QStringList &PredefinedValues() const { return FPredefinedValues; }
    // The cell chosen on OK.
    int ChosenCell() const { return FChosenCell; }
    // The "Значения..." click: the values in a list editor.
    void ValuesClick();

protected:
    void DoOK() override;

private:
    TTlmUserDataFieldsMeta &FMeta;
    bool FNew;
    int FCell;
    int FChosenCell = -1;
    QList<int> FCells;
    QList<int> FKinds;
    QStringList FPredefinedValues;
    TComboBoxFixedWrap *FCellBox = nullptr;
    TEditWrap *FCaptionEdit = nullptr;
    TComboBoxFixedWrap *FKindBox = nullptr;
    TStdButtonWrap *FValuesButton = nullptr;
};

// Shows the dialog; on OK ACell is the chosen cell and AMeta holds the field.
bool UserDataFieldFormExecute(const QString &ACaption, bool ANew, TTlmUserDataFieldsMeta &AMeta,
                              int &ACell);
// Tests put another dialog in its place (empty: the dialog again).
using TUserDataFieldFormExecute = std::function<bool(
    const QString &ACaption, bool ANew, TTlmUserDataFieldsMeta &AMeta, int &ACell)>;
void SetUserDataFieldFormExecute(TUserDataFieldFormExecute AExecute);
