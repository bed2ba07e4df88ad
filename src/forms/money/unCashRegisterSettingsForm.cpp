/*
 * Shows the register settings of this computer and writes them back. ShowValues loads the stored
 * kind and options into the controls, and Save does the reverse. Three flags tie the steps
 * together: FShowing mutes change tracking while values are loaded, FChanged notes edits by the
 * user, and FApplyed records that Save has run. DoCloseQuery reads the last two to decide whether
 * closing needs a question, and the caller gets FApplyed as the result.
 */
#include "forms/money/unCashRegisterSettingsForm.h"

#include "base/process/cuLog.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "money/unCashRegisterReceipt.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace
{

constexpr int CrsfImage = 94;

} // namespace

// The position is the register's number: Save casts the selected index to TKKMType and
// UpdateJournal compares it with kkmtTest. Reordering the captions would store a different device
// from the one shown.
QStringList CashRegisterKindCaptions()
{
    return {QStringLiteral("Штрих-М"), QStringLiteral("АТОЛ, версия драйвера 8.x"),
            QStringLiteral("АТОЛ, версия драйвера 10.x, 32-х разрядная"),
            QStringLiteral("Драйвер виртуального кассового аппарата (для тестирования)")};
}

TCashRegisterSettingsForm::TCashRegisterSettingsForm()
    : TWrappedForm(QStringLiteral("Базовые настройки работы с кассовым аппаратом"), 600, 680,
                   wfoLargePaddings)
{
    // Set as a replaceable function, so another answer can be put in before the window closes.
    PromptSaveOnExit = [](const QString &AMessage) { return TGlobal::PromptSaveOnExit(AMessage); };
    if (Global())
        SetCaptionImage(Global()->iml16(), CrsfImage);
    TWrapper *w = Wrapper();
    w->AddLabel(QStringLiteral("Данные настройки хранятся локально только на этом компьютере."),
                woWidthFull);
    FKind = w->AddComboBoxFixed(QStringLiteral("Устройство"), woWidthFull);
    FKind->SetItems(CashRegisterKindCaptions());
    FJournal = w->AddLabel(QString(), woWidthFull);
    FJournal->Label()->setWordWrap(true);
    FJournal->Label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AddHeaderLabel(w, QStringLiteral("Печать чека"), woWidthFull);
    FPrintUser =
        w->AddCheckBox(QStringLiteral("В качестве кассира указывать текущего пользователя *"));
    FPrefix = w->AddEdit(QStringLiteral("Префикс"), woWidthHalf);
    FSuffix = w->AddEdit(QStringLiteral("Суффикс"), TWrapOptions(woContinuesRow) | woWidthFull);
    // Prefix and suffix can be edited only while the current user is printed as the cashier.
    FPrefix->SetEnabledDependent(FPrintUser, true);
    FSuffix->SetEnabledDependent(FPrintUser, true);
    FPrintContact =
        w->AddCheckBox(QStringLiteral("Передавать электронный адрес или телефон покупателя *"));
    FPrintINN = w->AddCheckBox(QStringLiteral("Передавать ИНН покупателя (для юридических лиц) *"));
    FPrintOrderKey = w->AddCheckBox(QStringLiteral("Выводить номер заказа"));
    FInvoiceAsCard =
        w->AddCheckBox(QStringLiteral("Безналичный перевод считать как оплата картой"));
    FTaxType = w->AddComboBoxFixed(QStringLiteral("Ставка налога *"), woWidthHalf);
    FTaxType->SetItems(CashRegisterTaxTypes());
    w->AddSpace(8, 8);
    w->AddLabel(QStringLiteral("Дополнительные настройки можно задать в разделе "
                               "Администрирование, вкладка Заказы."),
                woWidthFull);
    w->AddLabel(QStringLiteral("* - только для АТОЛ обновленной версии драйвера."), woWidthFull);

    // The kind and the check boxes count as changes; texts and the tax rate
    // do not.
    FKind->OnChange = [this](TCustomWrap *) {
        // Loading values may fire this handler too, and that must not count as an edit. The
        // journal line is updated in both cases, since it depends on the kind and not on who set
        // it.
        if (!FShowing)
            FChanged = true;
        UpdateJournal();
    };
    for (TCheckBoxWrap *box :
         {FPrintUser, FPrintContact, FPrintINN, FPrintOrderKey, FInvoiceAsCard})
        box->OnClick = [this](TCustomWrap *) {
            if (!FShowing)
                FChanged = true;
        };
    AddFooterWithOKCancelButtons();
    // Comes last because it writes to all the controls created above.
    ShowValues();
}

void TCashRegisterSettingsForm::UpdateJournal()
{
    const bool virtualRegister = FKind->ItemIndex() == kkmtTest;
    if (virtualRegister)
        FJournal->SetLabelCaption(
            QStringLiteral("Журнал чеков виртуального кассового аппарата: папка ") +
            QDir::toNativeSeparators(QFileInfo(TCashRegister::VirtualJournalFile()).absolutePath()));
    FJournal->SetCustomVisible(virtualRegister);
}

void TCashRegisterSettingsForm::ShowValues()
{
    FShowing = true;
    const TCashRegisterOptions options = TCashRegisterOptions::Read();
    const int kind = TCashRegister::GetKKMType();
    // A stored number outside the list selects nothing. With the four captions above, 0 to 3 are
    // valid and 4 becomes -1, which Save then leaves unwritten.
    FKind->SetItemIndex(kind >= 0 && kind < FKind->Items().size() ? kind : -1);
    FPrintUser->SetChecked(options.PrintUser);
    FPrefix->SetValue(options.UserPrefix);
    FSuffix->SetValue(options.UserSuffix);
    FPrintContact->SetChecked(options.PrintContact);
    FPrintINN->SetChecked(options.PrintINN);
    FPrintOrderKey->SetChecked(options.PrintOrderKey);
    FInvoiceAsCard->SetChecked(options.InvoiceAsCard);
    FTaxType->SetItemIndex(options.TaxType >= 0 && options.TaxType < FTaxType->Items().size()
                               ? options.TaxType
                               : -1);
    // Called directly, so the journal line is right even if setting the index fired no change
    // event.
    UpdateJournal();
    FShowing = false;
    // Cleared after loading, so the form starts out as unchanged.
    FChanged = false;
}

void TCashRegisterSettingsForm::DoShow()
{
    // Changes made to the controls between construction and showing do not count as the user's
    // edits.
    FChanged = false;
}

void TCashRegisterSettingsForm::Save()
{
    // With nothing selected the stored kind is kept, instead of -1 being cast to a register type.
    if (FKind->ItemIndex() >= 0)
        TCashRegister::SetKKMType(TKKMType(FKind->ItemIndex()));
    // The stored options are read again and then overwritten field by field, so an option without
    // a control here keeps its value when the whole set is written.
    TCashRegisterOptions options = TCashRegisterOptions::Read();
    options.PrintUser = FPrintUser->Checked();
    options.UserPrefix = FPrefix->Value();
    options.UserSuffix = FSuffix->Value();
    options.PrintContact = FPrintContact->Checked();
    options.PrintINN = FPrintINN->Checked();
    options.PrintOrderKey = FPrintOrderKey->Checked();
    options.InvoiceAsCard = FInvoiceAsCard->Checked();
    // An unselected tax rate keeps the stored one, as with the kind.
    if (FTaxType->ItemIndex() >= 0)
        options.TaxType = FTaxType->ItemIndex();
    options.Write();
    // Closing asks no question after this, and the caller learns that the values were saved.
    FApplyed = true;
}

void TCashRegisterSettingsForm::DoOK()
{
    Save();
}

void TCashRegisterSettingsForm::DoCloseQuery(bool &ACanClose)
{
    // No question after a save, without a tracked change, or while the OK button is disabled and
    // saving by it is not possible either.
    if (FApplyed || !FChanged || !OKButton()->Enabled())
        return;
    bool save = false;
    // The answer is turned into two separate decisions: whether to save and whether the window may
    // close.
    ApplyCloseQueryAnswer(PromptSaveOnExit(QStringLiteral("Сохранить изменения?")), save,
                          ACanClose);
    if (save)
        Save();
}

bool CashRegisterSettingsFormExecute()
{
    LogInfo(QStringLiteral("CashRegisterSettingsFormExecute"));
    TCashRegisterSettingsForm form;
    form.ShowModal();
    // The modal result is not used, because values can also be saved through the question on
    // closing. FApplyed covers both ways.
    return form.Applyed();
}
