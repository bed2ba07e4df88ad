#pragma once
// The field registry ("Реестр полей") of a table: its fields with their kinds,
// from which users add user-data fields and calculated fields, arrange the
// user-data fields on tabs, edit and delete their own fields and, in the
// selection mode, pick fields for a view. The list is rebuilt whenever the
// table's fields change, keeping the user's selection.
//
//   TunedFieldsFormExecute(QStringLiteral("Реестр полей"), hint, rooms);
//   TIDs fields;
//   if (TunedFieldsFormExecuteSelect(QStringLiteral("Добавление полей"), hint, rooms, fields))
//       …   // "TunedFields" records, made for standard fields and cells
#include "engine/tables/unAddFormParams.h"
#include "forms/pickers/unGridForm.h"
#include "forms/records/unTunedFieldsFormRules.h"
#include "model/settings/unTunedFieldsTableEx.h"

#include <functional>
#include <memory>

class QLineEdit;

class QPushButton;
class TGridSubForm;
struct TGridNode;

// The calculated-field form of "TunedFields": adding a field of a kind to a
// base table (the new record in ANewID) and editing a field record. Its unit
// installs them; without them "Расчетное поле" is not offered and calculated
// fields open nothing.
struct TTunedFieldFormProcs {
    std::function<bool(TTlmTable *ABase, int AKind, TID &ANewID)> Add;
    TEditFormExecute Edit;
};
TTunedFieldFormProcs &TunedFieldFormProcs();

class TTunedFieldsForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TTunedFieldsForm(QWidget *AParent = nullptr);
    ~TTunedFieldsForm() override;

    void Initialize(const QString &ACaption, const QString &AHint, TTlmTable *ATable,
                    bool ASelectMode);

    TTunedFieldsTableEx *Table() const { return FTable.get(); }
    TGridSubForm *GridSubForm() const { return FGridSubForm; }
    QPushButton *AddButton() const { return FBtAdd; }
    QPushButton *CloseButton() const { return FBtClose; }
    // The commands' indexes in the grid (-1 when not offered).
    int UserDataCommand() const { return FUserDataCommand; }
    int CalculatedCommand() const { return FCalculatedCommand; }
    int SchemeCommand() const { return FSchemeCommand; }
    // The field records of a confirmed selection.
    const TIDs &SelectedRecords() const { return FSelectedRecords; }
    // How many times the list was rebuilt after the table's fields changed.
    int RebuildCount() const { return FRebuildCount; }

    // The commands, as their controls call them.
    void AddUserDataField();
    void AddCalculatedField();
    void SetupScheme();
    void EditRow(const TID &ARow);
    void AddClick();
    // Rebuilds the list now, keeping the selection.
    void Rebuild();

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                     NativeInt AParam2);
    void DelayedRebuild(QObject *);
    TTunedFieldsGridState GridState();
    TID NodeID(TGridNode *ANode);
    void UpdateAddButton();
    void EscapePressed();

    TTlmTable *BasedOnTable() const { return FBasedOnListening.ObjectAs<TTlmTable>(); }

    // The table whose fields are tuned, while both it and the window live.
    TItfListening FBasedOnListening;
    std::unique_ptr<TTunedFieldsTableEx> FTable;
    TGridSubForm *FGridSubForm = nullptr;
    // The grid's search box, whose Escape this window filters.
    QLineEdit *FSearchBox = nullptr;
    QWidget *FPn1 = nullptr;
    QPushButton *FBtAdd = nullptr;
    QPushButton *FBtClose = nullptr;
    bool FSelectMode = false;
    int FUserDataCommand = -1;
    int FCalculatedCommand = -1;
    int FSchemeCommand = -1;
    int FRebuildCount = 0;
    TIDs FSelectedRecords;
};

void TunedFieldsFormExecute(const QString &ACaption, const QString &AHint, TTlmTable *ATable);
bool TunedFieldsFormExecuteSelect(const QString &ACaption, const QString &AHint, TTlmTable *ATable,
                                  TIDs &AIDs);
