#pragma once
// The wizard that finds duplicate records of a person table, lets the user
// review each group (which record stays, which are left out, which groups
// are merged) and merges the marked groups throughout the database.
#include "controls/layout/baWizard.h"
#include "model/persons/unDuplicateSearch.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class TCustomPersonsTable;

class TUnitePersonsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUnitePersonsForm(TCustomPersonsTable *APersons, QWidget *AParent = nullptr);
    ~TUnitePersonsForm() override;

    TWizard *Wizard() const { return FWizard; }
    TWizardPage *Page(int AIndex) const { return FPages[AIndex]; }
    // The settings the pages hold (all zero in automatic mode).
    TDuplicateSearchSettings Settings() const;
    // Runs the search over the chosen area (the progress window shown).
    void Search();
    // Merges the checked groups; false when there was nothing to merge.
    bool Merge();
    std::vector<TDuplicateGroup> &Groups() { return FGroups; }
    // The groups and members lists follow FGroups.
    void ShowGroups();
    void ShowMembers();
    // The members' commands on the focused group.
    void MakeMajor();
    void ExcludeSelected();
    void SetAllChecked(int AHow); // 0 clear, 1 check, 2 without conflicts, 3 invert

    QRadioButton *rbAuto = nullptr;
    QRadioButton *rbCustom = nullptr;
    QButtonGroup *rgMain = nullptr;
    QButtonGroup *rgBirthday = nullptr;
    QButtonGroup *rgPhone = nullptr;
    QButtonGroup *rgEmail = nullptr;
    QButtonGroup *rgCondition = nullptr;
    QGroupBox *gbPhone = nullptr;
    QGroupBox *gbEmail = nullptr;
    QGroupBox *gbCondition = nullptr;
    QCheckBox *cbNameCaseSensitive = nullptr;
    QCheckBox *cbNameIgnoreSpaces = nullptr;
    QRadioButton *rbArea7 = nullptr;
    QRadioButton *rbAreaAll = nullptr;
    QTreeWidget *FGroupsList = nullptr;
    QTreeWidget *FMembersList = nullptr;
    QToolButton *btMore = nullptr;

private:
    void UpdateConditions();
    TDuplicateGroup *FocusedGroup();

    TCustomPersonsTable *FPersons;
    TWizard *FWizard = nullptr;
    TWizardPage *FPages[5] = {};
    std::vector<TDuplicateGroup> FGroups;
    bool FCustomSearch = false;
};

// "Объединение дубликатов" over the table; true when it closed with OK.
bool UnitePersonsFormExecute(TCustomPersonsTable *ATable);
