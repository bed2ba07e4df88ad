#pragma once
// The user-data scheme dialog: the tabs of the record windows and the cells
// on them as a tree, rearranged by dragging rows with the mouse; tabs are
// added, renamed and deleted, cells edited in the field dialog and deleted.
// It works on a copy of the scheme that OK hands back.
//
//   if (UserDataFieldsSchemeFormExecute(QStringLiteral("Настройка пользовательских полей"), meta))
//       StoreUserDataScheme(table, meta);
#include "controls/layout/baWrappedForm.h"
#include "engine/services/unUserDataScheme.h"

#include <functional>
#include <memory>

class TGridSubForm;

class TUserDataFieldsSchemeForm : public QObject, public TWrappedForm
{
    Q_OBJECT
public:
    TUserDataFieldsSchemeForm(const QString &ACaption, const TTlmUserDataFieldsMeta &AMeta);
    ~TUserDataFieldsSchemeForm() override;

    const TTlmUserDataFieldsMeta &Meta() const { return FMeta; }
    // The fields given another cell, as (former cell, new cell) in order.
    const QList<QPair<int, int>> &Moves() const { return FMoves; }
    TGridSubForm *GridSubForm() const { return FGridSubForm; }
    TUserDataFieldsFormsTable *Table() const { return FTable.get(); }
    bool Changed() const { return FChanged; }
    bool Applyed() const { return FApplyed; }
    // The rows as the tree shows them.
    QStringList TreeOrder();

    // The commands and the drop, as the window's controls call them.
    void AddTabClick();
    void EditRow(const QString &ARowID);
    // A drop of a row on a row ("" for empty space); false when not accepted.
    bool DropRow(const QString &ADragged, const QString &ATarget);
    // Closing otherwise than by OK asks this (tests put an answer here).
    std::function<int(const QString &AMessage)> PromptSaveOnExit;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void DoOK() override;
    void DoCloseQuery(bool &ACanClose) override;

private:
    void Rebuild();
    void SetChanged();
    QString RowAt(const QPoint &APos);

    TTlmUserDataFieldsMeta FMeta;
    QList<QPair<int, int>> FMoves;
    std::unique_ptr<TUserDataFieldsFormsTable> FTable;
    TGridSubForm *FGridSubForm = nullptr;
    bool FChanged = false;
    bool FApplyed = false;
    QPoint FPressPos;
    QString FPressRow;
};

// Shows the dialog on a copy of AMeta; when applied the copy replaces it and
// AMoves (when given) receives the fields given another cell.
bool UserDataFieldsSchemeFormExecute(const QString &ACaption, TTlmUserDataFieldsMeta &AMeta,
                                     QList<QPair<int, int>> *AMoves = nullptr);
using TUserDataFieldsSchemeFormExecute = std::function<bool(
    const QString &ACaption, TTlmUserDataFieldsMeta &AMeta, QList<QPair<int, int>> *AMoves)>;
// Tests put another dialog in its place (empty: the dialog again).
void SetUserDataFieldsSchemeFormExecute(TUserDataFieldsSchemeFormExecute AExecute);
