#pragma once
// The free-room finder "Подбор апартаментов": edits the chessboard's room
// filter (a period the room must be free in, a least number of places, a
// room type, a building, a category and the inventory the room must hold).
// The dialog only edits the filter; the chessboard then rebuilds its rows.
//
//   if (MatrixFilterFormExecute(matrix->Filter()))
//       page->FilterApplied();
#include "forms/pickers/unGridForm.h"
#include "matrix/chessboard/unMatrixFilterSpec.h"

class QCheckBox;
class QComboBox;
class TDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TMatrixFilterForm : public TBaseForm
{
    Q_OBJECT
public:
    // The kinds of the inventory list's entries.
    enum TInventoryKind { ikType = 1, ikItem = 2 };

    explicit TMatrixFilterForm(QWidget *AParent = nullptr);

    // Shows the filter in the controls.
    void LoadSpec(const TMatrixFilterSpec &ASpec);
    // Checks the input (raises with the message the user sees).
    void CheckInput() const;
    // Writes the controls into the filter (after a confirmed check).
    void SaveSpec(TMatrixFilterSpec &ASpec) const;

    // Adds an inventory category or item to the list, or selects it when it
    // is there already (of either kind).
    void AddInventory(TInventoryKind AKind, const TID &AID);
    // Removes the selected inventory entry; nothing when none is selected.
    void DeleteInventory();

    QCheckBox *NeedFree() const { return cbNeedFree; }
    TDateEdit *FreeFrom() const { return dtpFreeFrom; }
    TDateEdit *FreeTo() const { return dtpFreeTo; }
    QCheckBox *PlacesCheck() const { return cbPlaces; }
    QLineEdit *PlacesEdit() const { return edPlaces; }
    QCheckBox *GenderModeCheck() const { return cbGenderModeC; }
    QComboBox *GenderModeList() const { return cbGenderMode; }
    QListWidget *ItemTypeList() const { return lbxItemType; }
    QListWidget *FilialList() const { return lbxFilial; }
    QListWidget *InventoryList() const { return lbxInventory; }
    QLabel *FilialLabel() const { return lbFilial; }
    QLabel *InventoryLabel() const { return lbInventory; }
    QPushButton *OKButton() const { return btOK; }

private:
    void FillNames(QListWidget *AList, TTlmTable *ATable);
    void UpdateEnabled();
    void FreeFromChanged();
    void PickInventory(TInventoryKind AKind);
    void OKClick();

    QCheckBox *cbNeedFree = nullptr;
    TDateEdit *dtpFreeFrom = nullptr;
    TDateEdit *dtpFreeTo = nullptr;
    QLabel *lb8 = nullptr;
    QCheckBox *cbPlaces = nullptr;
    QLineEdit *edPlaces = nullptr;
    QCheckBox *cbGenderModeC = nullptr;
    QComboBox *cbGenderMode = nullptr;
    QListWidget *lbxItemType = nullptr;
    QLabel *lbFilial = nullptr;
    QListWidget *lbxFilial = nullptr;
    QLabel *lbInventory = nullptr;
    QListWidget *lbxInventory = nullptr;
    QPushButton *btInventoryTypeAdd = nullptr;
    QPushButton *btInventoryAdd = nullptr;
    QPushButton *btInventoryDelete = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
    QLabel *im1 = nullptr;
};

// Shows the finder for the filter; on OK writes it back and returns true,
// on cancel leaves it as it was.
bool MatrixFilterFormExecute(TMatrixFilterSpec &ASpec);

// Installs the finder and the inventory test of the chessboard (once).
void RegisterMatrixFilterForm();
