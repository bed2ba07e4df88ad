#pragma once
// The module check list: the panel that shows the registered modules as a
// tree with check marks (the new-database wizard embeds it), and the dialog
// that wraps it for the general settings.
#include "base/values/cuArrays.h"
#include "forms/pickers/unGridForm.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class TGridSubForm;
class TModulesFormTable;

class TModulesSubForm : public QWidget
{
    Q_OBJECT
public:
    explicit TModulesSubForm(QWidget *AParent = nullptr);
    ~TModulesSubForm() override;

    // Fills the list from the registry; AModules are checked.
    void Initialize(const TIntegerDynArray &AModules);
    TIntegerDynArray SelectedModules();
    TModulesFormTable *Table() const { return FTable.get(); }
    TGridSubForm *Grid() const { return FGrid; }
    QLabel *CountLabel() const { return FCount; }
    QLabel *DescriptionLabel() const { return FDescription; }
    QLabel *MoreButton() const { return FMore; }
    // The click on a record's check mark (what a click in the "Включен"
    // column does).
    void ToggleModule(const TID &ACode);
    void SetAllChecked(bool AValue);
    // The description of the selected record.
    void UpdateDescription();

protected:
    void showEvent(QShowEvent *AEvent) override;
    void hideEvent(QHideEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void UpdateCount();

    std::unique_ptr<TModulesFormTable> FTable;
    TGridSubForm *FGrid = nullptr;
    // The grid list's viewport, whose clicks this form filters.
    QWidget *FGridViewport = nullptr;
    QLabel *FCount = nullptr;
    QLabel *FDescription = nullptr;
    QLabel *FMore = nullptr;
};

class TModulesForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TModulesForm(QWidget *AParent = nullptr);
    TModulesSubForm *SubForm() const { return FSubForm; }
    QPushButton *OKButton() const { return FOK; }
    // OK: refused without write access to the general settings.
    void OKClick();

private:
    TModulesSubForm *FSubForm = nullptr;
    QPushButton *FOK = nullptr;
};

// Shows the dialog on AModules; on OK AModules takes the selection.
bool ModulesFormExecute(TIntegerDynArray &AModules);
