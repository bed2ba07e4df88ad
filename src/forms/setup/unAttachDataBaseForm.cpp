#include "forms/setup/unAttachDataBaseForm.h"
#include "forms/setup/unGenView.h"

#include "base/cuExceptions.h"
#include "base/cuLocalization.h"
#include "base/cuLog.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "forms/setup/unInitDataBaseForm.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/unGlobal.h"

namespace
{

constexpr TLocalizedString sAttachCaption{u"Adding a data base", u"Добавление базы данных"};
constexpr TLocalizedString sName{u"Name of the data base", u"Наименование базы данных"};
constexpr TLocalizedString sLocal{u"On this computer only", u"Только на этом компьютере"};
constexpr TLocalizedString sOwnStore{u"On our own server (set up the connection at the first "
                                     u"login)",
                                     u"На собственном сервере (подключение настраивается при "
                                     u"первом входе)"};
constexpr TLocalizedString sEnterName{u"Enter the name of the data base",
                                      u"Укажите наименование базы данных"};

} // namespace

TAttachDataBaseForm::TAttachDataBaseForm() : TWrappedForm(LoadLocalizedString(sAttachCaption), 460, 230)
{
    FName = Wrapper()->AddEdit(LoadLocalizedString(sName), woWidthFull);
    FName->SetValue(QStringLiteral("Моя база данных"));
    FKind = Wrapper()->AddRadioButtons({LoadLocalizedString(sLocal), LoadLocalizedString(sOwnStore)},
                                       {int(rhLocal), int(rhClient)}, 1, woWidthFull);
    FKind->SetSelectedValue(int(rhLocal));
    SetInitialControl(FName);
    AddFooterWithOKCancelButtons();
}

void TAttachDataBaseForm::DoOK()
{
    const QString name = FName->Value().trimmed();
    if (name.isEmpty())
        throw Exception(LoadLocalizedString(sEnterName));
    FAccount = AddDataBaseAccount(Global()->DataBaseAccounts(), Global()->DataBasesPath(), name,
                                  TKeyServerHost(FKind->SelectedValue()));
}

void ApplyNewDataBaseValues(TDataBaseAccount *AAccount, const TTlmTableInitialValues &AValues)
{
    Global()->DataBaseAccounts().SetAccountDisplayName(AAccount, AValues.DataBaseCaption);
    WriteFirstTransaction(AAccount->Path(), AValues);
}

bool AttachDataBaseFormExecute()
{
    LogInfo(QStringLiteral("AttachDataBaseFormExecute"));
    TAttachDataBaseForm form;
    if (form.ShowModal() != mrOk)
        return false;
    if (TDataBaseAccount *account = form.Account()) {
        TTlmTableInitialValues values;
        if (InitDataBaseFormExecute(values))
            ApplyNewDataBaseValues(account, values);
    }
    return true;
}

void RegisterSetupForms()
{
    SetAttachDataBaseFormExecute(&AttachDataBaseFormExecute);
    RegisterGenViews();
}
