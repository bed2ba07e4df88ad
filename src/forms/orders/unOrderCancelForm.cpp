/*
 * Asks how an order is to be cancelled and hands back the checked answer. The constructor lays out
 * the rows and fills them from the parameters; a click on either penalty box then gathers the
 * state through Input() and lets OrderCancelEnabled decide which rows stay usable. OK passes the
 * same input to OrderCancelCheck, which accepts it into FResult or gives an error text that is
 * thrown. OrderCancelFormExecute copies FResult out only after mrOk.
 */
#include "forms/orders/unOrderCancelForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baComEdit.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/bso/unOrderBSOSubForm.h"
#include "model/money/unBSOTable.h"
#include "orders/form/unOrderFormModel.h"
#include "shell/unGlobal.h"

#include <QCheckBox>
#include <QLabel>

namespace
{

constexpr int kOcfModuleBSO = 512;
constexpr int kOcfImage = 63;

void OcfEnlarge(QWidget *AWidget)
{
    // The widget's own font is read-only, so a copy is enlarged and set back: 9 points become 10.
    QFont font = AWidget->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    AWidget->setFont(font);
}

} // namespace

TOrderCancelForm::TOrderCancelForm(const TOrderCancelParams &AParams)
    : TWrappedForm(QStringLiteral("Аннулирование заказа"), 440, 330), FParams(AParams),
      FBSO(AParams.RecommendedBSO), FBSOModule(OrderModuleOn(kOcfModuleBSO))
{
    if (Global())
        SetCaptionImage(Global()->iml16(), kOcfImage);
    TWrapper *w = Wrapper();
    w->AddLabel(QStringLiteral("Стоимость заказа"));
    FPrice = w->AddLabel(CurrToDisplayStr(AParams.Price, true, true),
                         woContinuesRow | woAlignRight);
    w->AddLabel(QStringLiteral("Оплачено"));
    FReceived = w->AddLabel(CurrToDisplayStr(AParams.Received, true, true),
                            woContinuesRow | woAlignRight);
    // The wrap places a label by its size: the larger type needs a larger one.
    for (TLabelWrap *sum : {FPrice, FReceived}) {
        OcfEnlarge(sum->Label());
        sum->Label()->adjustSize();
    }
    w->AddSpace(8, 8);
    FPenalty = w->AddCheckBox(QStringLiteral("Удержать неустойку"));
    // The session's currency text goes first; the one from the format settings is used when it is
    // empty.
    const QString &sessionCurrency = ApplicationSession()->CurrencyString();
    FPenaltyEdit = w->AddEdit(QString(), {},
                              sessionCurrency.isEmpty() ? FormatSettings().CurrencyString
                                                        : sessionCurrency);
    FPenaltyEdit->Edit()->setAlignment(Qt::AlignRight);
    FPenaltyEdit->SetWidth(160);
    FPenaltyEdit->SetValue(CurrToDisplayStr(AParams.Penalty, false, false));
    OcfEnlarge(FPenaltyEdit->Edit());
    FHint = w->AddLabel(QStringLiteral("В расчет будет добавлена запись об удержании неустойки."),
                        woWidthFull);
    FBackBSO = w->AddCheckBox(QStringLiteral("Аннулировать БСО"));
    FAddPenaltyBSO = w->AddCheckBox(QStringLiteral("Оформить БСО на сумму неустойки"));
    FBSOEdit = w->AddEdit(QString(), woWidthFull);
    // The choice lives in FBSO, not in this text: typing would change the name shown without
    // changing the form that is issued.
    FBSOEdit->Edit()->setReadOnly(true);
    FBSOEdit->Edit()->SetEditKind(ekEllipsis);
    FBSOEdit->Edit()->OnButtonClick = [this](TCustomComEdit *) { SelectBSO(); };
    OcfEnlarge(FBSOEdit->Edit());
    // Without the module the rows are hidden, not left out, so Input() and UpdateEnabled can use
    // their pointers without testing them.
    if (FBSOModule) {
        FBackBSO->SetChecked(true);
    } else {
        FBackBSO->SetCustomVisible(false);
        FAddPenaltyBSO->SetCustomVisible(false);
        FBSOEdit->SetCustomVisible(false);
    }
    // Attached after all the rows exist, because UpdateEnabled also reads and sets rows created
    // after the first box.
    FPenalty->OnClick = [this](TCustomWrap *) { UpdateEnabled(); };
    FAddPenaltyBSO->OnClick = [this](TCustomWrap *) { UpdateEnabled(); };
    AddFooterWithOKCancelButtons();
    ShowBSO();
    UpdateEnabled();
}

TOrderCancelInput TOrderCancelForm::Input() const
{
    TOrderCancelInput in;
    in.Penalty = FPenalty->Checked();
    in.PenaltyText = FPenaltyEdit->Value();
    in.BSOModule = FBSOModule;
    in.BackBSO = FBackBSO->Checked();
    in.AddPenaltyBSO = FAddPenaltyBSO->Checked();
    in.BSO = FBSO;
    return in;
}

void TOrderCancelForm::UpdateEnabled()
{
    TOrderCancelInput in = Input();
    const TOrderCancelEnabled e = OrderCancelEnabled(in);
    FPenaltyEdit->SetCustomEnabled(e.PenaltyEdit);
    FHint->SetCustomEnabled(e.PenaltyEdit);
    FAddPenaltyBSO->SetCustomEnabled(e.AddPenaltyBSO);
    // The rules may have changed the tick in the input. It is written back only when it differs,
    // so a repeated call finds nothing more to do.
    if (FAddPenaltyBSO->Checked() != in.AddPenaltyBSO)
        FAddPenaltyBSO->SetChecked(in.AddPenaltyBSO);
    FBSOEdit->SetCustomEnabled(e.BSOEdit);
}

void TOrderCancelForm::ShowBSO()
{
    QString name;
    // The name stays empty without a table, a chosen form or a matching record, so an earlier name
    // is never left standing. The lock covers both calls, since the name is read from the record
    // Locate made current.
    if (auto *bso = dynamic_cast<TBSOTable *>(BSOTable); bso && !FBSO.isEmpty()) {
        TTableReadLock lock(bso);
        if (bso->Locate(FBSO))
            name = bso->CurrentDisplayName();
    }
    FBSOEdit->SetValue(name);
}

void TOrderCancelForm::SelectBSO()
{
    if (!FBSOEdit->Enabled() || !BSOTable)
        return;
    // The picker works on a copy, so FBSO changes only when the choice is confirmed.
    TID chosen = FBSO;
    if (SelectBSOFormExecute(FParams.FreeBSOs, chosen, dynamic_cast<TBSOTable *>(BSOTable))) {
        FBSO = chosen;
        ShowBSO();
    }
}

void TOrderCancelForm::DoShow()
{
    UpdateEnabled();
}

void TOrderCancelForm::DoOK()
{
    TOrderCancelFocus focus = ocfNone;
    const QString error = OrderCancelCheck(Input(), FResult, focus);
    if (error.isEmpty())
        return;
    // The focus must be set before the throw, so that the user lands on the field the error is
    // about.
    if (focus == ocfPenalty)
        FPenaltyEdit->Edit()->setFocus();
    else if (focus == ocfBSO)
        FBSOEdit->Edit()->setFocus();
    throw Exception(error);
}

bool OrderCancelFormExecute(const TOrderCancelParams &AParams, TOrderCancelResult &AResult)
{
    LogInfo(QStringLiteral("OrderCancelFormExecute"));
    TOrderCancelForm form(AParams);
    if (form.ShowModal() != mrOk)
        return false;
    // Result() is a reference into the form, hence the copy while the form still lives.
    AResult = form.Result();
    return true;
}
