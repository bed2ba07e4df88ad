#pragma once
// The set-up wizard of a new database: the caption of the database, the
// enabled modules, the first employee's name and the first user's login and
// password. The values come back as the initial values of the database.
#include "base/values/cuArrays.h"
#include "engine/storage/unTlmTableStorage.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TComEdit;
class TModulesSubForm;
class TWizard;
class TWizardPage;

// The sub-caption of the user page for the employee's (trimmed) name.
QString InitDataBaseUserPageSubCaption(const QString &AEmployeeName);
// Leaving the user page: an empty trimmed login raises "Укажите логин".
void CheckInitDataBaseLogin(const QString &ALogin);
// The wizard's values: the defaults with the four texts trimmed and the
// checked modules as module-code text (empty when none is checked).
TTlmTableInitialValues InitDataBaseValues(const QString &ACaption, const TIntegerDynArray &AModules,
                                          const QString &AEmployeeName, const QString &ALogin,
                                          const QString &APassword);

class TInitDataBaseForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInitDataBaseForm(QWidget *AParent = nullptr);
    ~TInitDataBaseForm() override;

    TWizard *Wizard() const { return FWizard; }
    QLineEdit *DataBaseCaption() const { return FDataBaseCaption; }
    TModulesSubForm *Modules() const { return FModules; }
    QLineEdit *EmployeeName() const { return FEmployeeName; }
    QLineEdit *Login() const { return FLogin; }
    TComEdit *Password() const { return FPassword; }
    TWizardPage *Pages(int AIndex) const { return FPages[AIndex]; }
    void SetRandomPassword(const QString &APassword);
    TTlmTableInitialValues Values() const;

private:
    TWizard *FWizard = nullptr;
    TWizardPage *FPages[6] = {};
    QLineEdit *FDataBaseCaption = nullptr;
    TModulesSubForm *FModules = nullptr;
    QLineEdit *FEmployeeName = nullptr;
    QLineEdit *FLogin = nullptr;
    TComEdit *FPassword = nullptr;
};

bool InitDataBaseFormExecute(TTlmTableInitialValues &AValues);
