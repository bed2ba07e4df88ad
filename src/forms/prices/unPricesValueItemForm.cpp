/*
 * Builds the dialog that edits one special condition of a tariff and moves its texts between
 * controls and condition. The constructor creates just the controls that PricesValueItemPanels
 * names for the mode and kind; a control left null marks its panel as absent, and the later
 * methods test for that. Values come in through PricesValueItemInputFrom and SetInput, and go back
 * on OK through Input and ApplyPricesValueItemInput, which does the checking. A formula can also
 * be changed in the formula editor, which writes to the edit and not to the condition.
 */
#include "forms/prices/unPricesValueItemForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuPeriods.h"
#include "controls/widgets/baComEdit.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "forms/prices/unFormulaForm.h"
#include "shell/unGlobal.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

namespace {

// A double click on the formula edit opens the formula editor.
class PrcItemFormDoubleClick : public QObject
{
public:
    // AOwner becomes the QObject parent, so the filter is deleted together with the widget it
    // watches and needs no other owner.
    PrcItemFormDoubleClick(std::function<void()> AProc, QObject *AOwner)
        : QObject(AOwner), FProc(std::move(AProc))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        if (AEvent->type() != QEvent::MouseButtonDblClick)
            return false;
        FProc();
        // Consumes the double click, so the line edit does not also run its own double-click word
        // selection.
        return true;
    }

private:
    std::function<void()> FProc;
};

// Two-digit hours from AFrom to ATo behind a blank entry, which stands for an interval without
// that bound: (0, 23) gives "", "00", "01" up to "23".
QStringList PrcItemFormHours(int AFrom, int ATo)
{
    QStringList result{QString()};
    for (int h = AFrom; h <= ATo; ++h)
        result << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
    return result;
}

} // namespace

// AItem must not be null, since its kind is read while the members are initialised, and it must
// outlive the form, which keeps the pointer for OK.
TPricesValueItemForm::TPricesValueItemForm(const QString &ACaption, TPriceFieldMode AMode,
                                           TPricesTableValueItem *AItem)
    : TWrappedForm(ACaption, 560, 470), FMode(AMode), FItem(AItem),
      FPanels(PricesValueItemPanels(AMode, AItem->Kind))
{
    TWrapper *w = Wrapper();
    const QStringList days = ShortDayNames();
    if (FPanels.WeekDays) {
        w->AddLabel(QStringLiteral("Правило должно отрабатывать только в эти дни недели"));
        // Weekdays run from 1 to 7 while the day names start at 0, hence d - 1. Day 1 opens the
        // row and the others continue it; element 0 of the array stays null.
        for (int d = 1; d <= 7; ++d)
            FWeekIgnored[size_t(d)] =
                w->AddCheckBox(days.value(d - 1), d == 1 ? TWrapOptions{} : woContinuesRow);
    }
    if (FPanels.PieceIndex) {
        w->AddLabel(QStringLiteral(
            "Правило должно отрабатывать только для этого номера дня из периода"));
        FPieceFrom = w->AddEdit(QString());
        FPieceFrom->SetWidth(70);
        w->AddLabel(QStringLiteral("–"), woContinuesRow);
        FPieceTo = w->AddEdit(QString(), woContinuesRow);
        FPieceTo->SetWidth(70);
    }
    if (FPanels.Hours) {
        w->AddLabel(QStringLiteral("Правило должно отрабатывать только в этот интервал времени"));
        // The combo is editable, so the list is only a help: a typed hour is checked on OK by
        // ApplyPricesValueItemInput, whose bounds equal these lists, 0 to 23 and 1 to 24.
        FFromHour = w->AddComboBoxEditable(QString());
        FFromHour->SetItems(PrcItemFormHours(0, 23));
        FFromHour->SetWidth(70);
        w->AddLabel(QStringLiteral("–"), woContinuesRow);
        FToHour = w->AddComboBoxEditable(QString(), woContinuesRow);
        FToHour->SetItems(PrcItemFormHours(1, 24));
        FToHour->SetWidth(70);
    }
    if (FPanels.MoreThanPieces) {
        FMoreThanPieces = w->AddEdit(QStringLiteral("Если в заказе"), woPrefixLabel,
                                     PricesMoreThanPiecesSuffix(AMode));
        FMoreThanPieces->SetWidth(70);
    }
    if (FPanels.ThPiece) {
        FThPiece = w->AddEdit(PricesThPiecePrefix(AMode), woPrefixLabel, PricesThPieceSuffix(AMode));
        FThPiece->SetWidth(70);
    }
    if (FPanels.AllWeekDaysUsed) {
        w->AddLabel(QStringLiteral("Если в заказе присутствуют все следующие дни недели"));
        for (int d = 1; d <= 7; ++d)
            FWeekUsed[size_t(d)] =
                w->AddCheckBox(days.value(d - 1), d == 1 ? TWrapOptions{} : woContinuesRow);
    }
    if (FPanels.Custom) {
        FFormulaLabel = w->AddLabel(QStringLiteral("Формула расчета значения"));
        FFormula = w->AddEdit(QString(), woWidthFull);
        FFormula->Edit()->setFont(MonospaceFont());
        // The double click and the "..." button lead to the same EditFormula. The filter captures
        // this, and its parent is the edit of this form.
        FFormula->Edit()->installEventFilter(
            new PrcItemFormDoubleClick([this] { EditFormula(); }, FFormula->Edit()));
        w->AddStdButton(QStringLiteral("..."), [this](TCustomWrap *) { EditFormula(); },
                        woContinuesRow);
    }
    if (FPanels.Value) {
        FValue = w->AddEdit(QStringLiteral("то"), woPrefixLabel);
        FValue->SetWidth(110);
        const QString &session = ApplicationSession()->CurrencyString();
        FValueMode = w->AddComboBoxFixed(QString(), woContinuesRow);
        // The order of the items is a contract with the rules: index 0 stores an amount and index
        // 1 a percentage. The session's currency text is preferred and the format settings' one
        // fills in when it is empty.
        FValueMode->SetItems({session.isEmpty() ? FormatSettings().CurrencyString : session,
                              QStringLiteral("% от значения")});
        FValueMode->SetItemIndex(0);
        FValueMode->SetWidth(150);
        // Both radio buttons exist together or not at all, so SetInput can test FAllPieces alone
        // before it uses either.
        if (AItem->Kind == pikMoreThanPieces) {
            FAllPieces = w->AddRadioButton(PricesAllPiecesCaption(AMode));
            FNextPieces = w->AddRadioButton(PricesNextPiecesCaption(AMode));
        }
    }
    FApplyMode = w->AddComboBoxFixed(QStringLiteral("Использование значения"), woWidthFull);
    // The item positions are the numeric values of the condition's ApplyMode, and those of FNext
    // below the values of NextItemsMode; reordering the texts would change what gets stored.
    FApplyMode->SetItems({QStringLiteral("В любом случае"), QStringLiteral("Если стало меньше"),
                          QStringLiteral("Если стало больше")});
    FNext = w->AddComboBoxFixed(QStringLiteral("При удовлетворении условию"), woWidthFull);
    FNext->SetItems({QStringLiteral("Прервать проверку следующих условий"),
                     QStringLiteral("Продолжить проверку следующих условий")});
    AddFooterWithOKCancelButtons();

    // Has to follow the creation of the controls, because SetInput skips those that are still null
    // and uses FApplyMode and FNext without a test.
    SetInput(PricesValueItemInputFrom(*AItem, AMode));
    // Focus starts on the edit that is specific to the kind. The weekday kind has none and falls
    // through to FValue, which exists whenever FFormula does not, so the last branch has a control
    // to use.
    if (FMoreThanPieces)
        SetInitialControl(FMoreThanPieces);
    else if (FThPiece)
        SetInitialControl(FThPiece);
    else if (FFormula)
        SetInitialControl(FFormula);
    else
        SetInitialControl(FValue);
}

void TPricesValueItemForm::SetInput(const TPricesValueItemInput &AInput)
{
    for (int d = 1; d <= 7; ++d) {
        if (FWeekIgnored[size_t(d)])
            FWeekIgnored[size_t(d)]->SetChecked(AInput.WeekDaysTicked[size_t(d)]);
        if (FWeekUsed[size_t(d)])
            FWeekUsed[size_t(d)]->SetChecked(AInput.WeekDaysUsed[size_t(d)]);
    }
    if (FPieceFrom) {
        FPieceFrom->SetValue(AInput.PieceIndexFrom);
        FPieceTo->SetValue(AInput.PieceIndexTo);
    }
    if (FFromHour) {
        FFromHour->SetValue(AInput.FromHour);
        FToHour->SetValue(AInput.ToHour);
    }
    if (FMoreThanPieces)
        FMoreThanPieces->SetValue(AInput.MoreThanPieces);
    if (FThPiece)
        FThPiece->SetValue(AInput.ThPiece);
    if (FFormula)
        FFormula->SetValue(AInput.Formula);
    if (FValue) {
        FValue->SetValue(AInput.Value);
        FValueMode->SetItemIndex(AInput.ValueMode);
    }
    // Checks the one button that applies and leaves the other to the exclusivity of the radio
    // buttons.
    if (FAllPieces)
        (AInput.NextPieces ? FNextPieces : FAllPieces)->SetChecked(true);
    FApplyMode->SetItemIndex(AInput.ApplyMode);
    FNext->SetItemIndex(AInput.NextItemsMode);
}

TPricesValueItemInput TPricesValueItemForm::Input() const
{
    TPricesValueItemInput result;
    for (int d = 1; d <= 7; ++d) {
        // Without the weekday panel each day counts as ticked, so OK in such a mode stores no day
        // as ignored. A default of false would switch the rule off for the whole week.
        result.WeekDaysTicked[size_t(d)] =
            FWeekIgnored[size_t(d)] ? FWeekIgnored[size_t(d)]->Checked() : true;
        result.WeekDaysUsed[size_t(d)] = FWeekUsed[size_t(d)] && FWeekUsed[size_t(d)]->Checked();
    }
    if (FPieceFrom) {
        result.PieceIndexFrom = FPieceFrom->Value();
        result.PieceIndexTo = FPieceTo->Value();
    }
    if (FFromHour) {
        result.FromHour = FFromHour->Value();
        result.ToHour = FToHour->Value();
    }
    if (FMoreThanPieces)
        result.MoreThanPieces = FMoreThanPieces->Value();
    if (FThPiece)
        result.ThPiece = FThPiece->Value();
    if (FFormula)
        result.Formula = FFormula->Value();
    if (FValue) {
        result.Value = FValue->Value();
        result.ValueMode = FValueMode->ItemIndex();
    }
    result.NextPieces = FNextPieces && FNextPieces->Checked();
    result.ApplyMode = FApplyMode->ItemIndex();
    result.NextItemsMode = FNext->ItemIndex();
    return result;
}

// Maps a failed check to the control to focus. The weekday check has no single control and gives
// null, as does a control that this mode or kind did not create.
TCustomWrap *TPricesValueItemForm::ControlOf(TPricesValueItemControl AControl) const
{
    switch (AControl) {
    case pvicValue:
        return FValue;
    case pvicPieceIndexFrom:
        return FPieceFrom;
    case pvicPieceIndexTo:
        return FPieceTo;
    case pvicFromHour:
        return FFromHour;
    case pvicToHour:
        return FToHour;
    case pvicMoreThanPieces:
        return FMoreThanPieces;
    case pvicThPiece:
        return FThPiece;
    case pvicFormula:
        return FFormula;
    default:
        return nullptr;
    }
}

void TPricesValueItemForm::DoOK()
{
    try {
        // FItem is written only after the checks have passed, so a failure rethrown below leaves
        // the condition unchanged. EFormula is not caught here and passes on without moving the
        // focus.
        ApplyPricesValueItemInput(Input(), FMode, *FItem);
    } catch (const EPricesValueItem &e) {
        if (TCustomWrap *wrap = ControlOf(e.Control))
            if (QWidget *control = wrap->GetControl())
                control->setFocus();
        throw;
    }
}

void TPricesValueItemForm::EditFormula()
{
    // The method is public and can be called for a kind that has no formula edit.
    if (!FFormula)
        return;
    TTlmCustomDataBase *db = ActiveDataBase();
    // The editor works on a temporary formula. Its text returns to the edit only when the editor
    // answers true, and reaches the condition only with OK.
    TTlmPricesFormula formula(db);
    formula.SetFormula(FFormula->Value());
    if (FormulaFormExecute(FFormulaLabel->LabelCaption(), false, &formula))
        FFormula->SetValue(formula.Formula());
}

bool PricesValueItemFormExecute(const QString &ACaption, TPriceFieldMode AMode,
                                TPricesTableValueItem *AItem)
{
    LogInfo(QStringLiteral("PricesValueItemFormExecute ") + ACaption);
    // The form lives for this call only. AItem has its new values by the time mrOk is answered.
    TPricesValueItemForm form(ACaption, AMode, AItem);
    return form.ShowModal() == mrOk;
}
