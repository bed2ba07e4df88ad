/*
 * Asks what a cash register receipt should hold and how it is paid, then puts the answer into the
 * caller's table of lines. CashRegisterPrintFormExecute builds the dialog, runs it and applies the
 * result after a confirmation. The constructor fills the controls from computed start values, and
 * Data and SetData move a choice between the controls and a plain structure. DoOK works on that
 * structure: it accepts it, refuses it by throwing, or swaps it for a prepayment receipt and
 * writes that back to the controls. The final answer is read from the controls again, so a swap
 * must reach them before DoOK returns.
 */
#include "forms/money/unCashRegisterPrintForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuMoneyText.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baComEdit.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "shell/unGlobal.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

#include <algorithm>

namespace
{

constexpr int CrpfImage = 123;
constexpr int CrpfFieldWidth = 130;

// The function-local static is built on first use, and the returned reference lets the setter
// below replace the same object that the execute function reads.
TCashRegisterPrintFormAnswer &CrpfAnswer()
{
    static TCashRegisterPrintFormAnswer answer;
    return answer;
}

// A double click into the name opens its list.
class TCrpfListOpener : public QObject
{
public:
    // The combo box becomes the QObject parent, so the filter is deleted together with it and FBox
    // cannot outlive its target.
    TCrpfListOpener(QComboBox *ABox) : QObject(ABox), FBox(ABox) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::MouseButtonDblClick) {
            FBox->showPopup();
            // Returning true consumes the double click, so the line edit does not also select the
            // word under the cursor.
            return true;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    QComboBox *FBox;
};

} // namespace

// FPaymentSumm stays zero for a return, which DoOK takes as having no prepayment to offer. For a
// payment of 1000 with 600 left to record it becomes 600; without a room it stays 1000. The start
// values below get the unreduced ASumm together with the room.
TCashRegisterPrintForm::TCashRegisterPrintForm(bool AGivenSumm, bool AByCard, bool ABack,
                                               TMoney ASumm, TCustomInvoiceItemsTable *AItems,
                                               std::optional<TCashRegisterReceiptRoom> ARoom)
    : TWrappedForm(QStringLiteral("Печать чека через кассовый аппарат"), 560, 360,
                   wfoLargePaddings),
      FItems(AItems), FRoom(ARoom),
      // The prepayment receipt offered records no more than is left to.
      FPaymentSumm(ABack   ? TMoney()
                   : ARoom ? std::min(ASumm, ARoom->SaleLeft())
                           : ASumm)
{
    if (Global())
        SetCaptionImage(Global()->iml16(), CrpfImage);
    // A null table and a table without records count the same here.
    const bool hasItems = AItems && AItems->RecordCount() > 0;
    const TCashRegisterPrintFormStart start =
        CashRegisterPrintFormStart(AGivenSumm, AByCard, ABack, ASumm, hasItems, ARoom);
    TWrapper *w = Wrapper();

    FAllItems = w->AddRadioButton(QStringLiteral("Все позиции заказа"));
    FSale = w->AddRadioButton(QStringLiteral("Отдельная продажа"), woContinuesRow);
    FBack = w->AddRadioButton(QStringLiteral("Возврат"), woContinuesRow);
    FAllItems->SetCustomEnabled(start.AllItemsEnabled);
    const struct {
        TRadioButtonWrap *Radio;
        TCashRegisterPrintMode Mode;
    } modes[] = {{FAllItems, crpmAllItems}, {FSale, crpmSale}, {FBack, crpmBack}};
    // The three modes differ, so comparing each with the start mode checks at most one button.
    for (const auto &m : modes)
        m.Radio->SetChecked(m.Mode == start.Mode);
    w->AddSpace(8, 4);
    FPayment = w->AddRadioButtons({QStringLiteral("Наличными"), QStringLiteral("Картой")}, {0, 1},
                                  0);
    // The values follow the captions: 0 is cash and 1 is card. Data and SetData rely on the same
    // numbers.
    FPayment->SetSelectedValue(start.ByCard ? 1 : 0);
    w->AddSpace(8, 4);

    // What a receipt of all the order's lines holds.
    if (const QString lines = CashRegisterReceiptLinesText(AItems); !lines.isEmpty()) {
        TLabelWrap *summary = w->AddLabel(lines, woWidthFull);
        summary->SetVisibleDependent(FAllItems, true);
    }

    // The line of a separate sale or a return.
    FName = w->AddComboBoxEditable(QStringLiteral("Наименование"), woWidthFull);
    FName->SetItems(CashRegisterReceiptNames(AItems));
    FName->SetValue(QString());
    // Qt gives a combo box a line edit only while it is editable, hence the check. The filter sits
    // on the line edit because that widget receives the clicks in the text.
    if (QLineEdit *line = FName->ComboBox()->lineEdit())
        line->installEventFilter(new TCrpfListOpener(FName->ComboBox()));
    FObjectTypes = CashRegisterObjectTypes();
    FObjectType = w->AddComboBoxFixed(QStringLiteral("Признак предмета расчета"), woWidthFull);
    QStringList captions;
    // The first entry stays selected when the default code is not in the list.
    int selected = 0;
    for (int i = 0; i < FObjectTypes.size(); ++i) {
        captions << FObjectTypes[i].Caption;
        if (FObjectTypes[i].Code == CashRegisterDefaultObjectType)
            selected = i;
    }
    FObjectType->SetItems(captions);
    FObjectType->SetItemIndex(selected);
    FPrice = w->AddEdit(QStringLiteral("Цена"));
    FPrice->SetWidth(CrpfFieldWidth);
    FPrice->Edit()->setAlignment(Qt::AlignRight);
    FPrice->SetValue(start.Price);
    FCount = w->AddEdit(QStringLiteral("Количество"), woContinuesRow);
    FCount->SetWidth(CrpfFieldWidth);
    FCount->Edit()->setAlignment(Qt::AlignRight);
    FCount->SetValue(QStringLiteral("1"));
    FMeasure = w->AddComboBoxEditable(QStringLiteral("Ед. изм."), woContinuesRow);
    FMeasure->SetWidth(CrpfFieldWidth);
    FMeasure->SetItems(CashRegisterReceiptUnits());
    // The list of units must hold at least one entry, because first() may not be called on an
    // empty list.
    FMeasure->SetValue(CashRegisterReceiptUnits().first());
    // Shown while a separate sale or a return is chosen.
    for (TCustomWrap *wrap : std::initializer_list<TCustomWrap *>{FName, FObjectType, FPrice,
                                                                  FCount, FMeasure})
        wrap->SetVisibleDependent(FAllItems, false);
    // The cast gives both branches the common base type; the conditional operator cannot combine
    // pointers to two different wrap classes by itself.
    SetInitialControl(start.Mode == crpmAllItems ? static_cast<TCustomWrap *>(FAllItems) : FName);
    AddFooterWithOKCancelButtons();
}

// Price and count are passed on as typed text, so an unreadable number is still there for DoOK to
// report.
TCashRegisterPrintFormData TCashRegisterPrintForm::Data() const
{
    TCashRegisterPrintFormData data;
    // With neither the return nor the separate sale checked, the choice falls back to all lines.
    data.Mode = FBack->Checked() ? crpmBack : FSale->Checked() ? crpmSale : crpmAllItems;
    const int type = FObjectType->ItemIndex();
    // No selection gives index -1, which yields code 0 instead of reading outside the list.
    data.ObjectType = type >= 0 && type < FObjectTypes.size() ? FObjectTypes[type].Code : 0;
    data.Name = FName->Value();
    data.Price = FPrice->Value();
    data.Count = FCount->Value();
    data.Measure = FMeasure->Value();
    data.ByCard = FPayment->SelectedValue() == 1;
    return data;
}

// The reverse of Data. An object type code missing from the list leaves the present selection as
// it is.
void TCashRegisterPrintForm::SetData(const TCashRegisterPrintFormData &AData)
{
    FAllItems->SetChecked(AData.Mode == crpmAllItems);
    FSale->SetChecked(AData.Mode == crpmSale);
    FBack->SetChecked(AData.Mode == crpmBack);
    for (int i = 0; i < FObjectTypes.size(); ++i)
        if (FObjectTypes[i].Code == AData.ObjectType)
            FObjectType->SetItemIndex(i);
    FName->SetValue(AData.Name);
    FPrice->SetValue(AData.Price);
    FCount->SetValue(AData.Count);
    FMeasure->SetValue(AData.Measure);
    FPayment->SetSelectedValue(AData.ByCard ? 1 : 0);
}

// Returning normally accepts the dialog's values; each refusal leaves by an exception.
void TCashRegisterPrintForm::DoOK()
{
    const TCashRegisterPrintFormData data = Data();
    try {
        CashRegisterPrintFormCheck(data);
    } catch (...) {
        // The field at fault takes the focus.
        double count = 0;
        // The texts are parsed again, price first, to find out which one failed. If both can be
        // read, the error lies elsewhere and the focus is not moved. The original exception then
        // goes on to the caller.
        TMoney price;
        if (!TryTextToCurr(data.Price, price))
            FPrice->Edit()->setFocus();
        else if (!TryTextToFloat(data.Count, count))
            FCount->Edit()->setFocus();
        throw;
    }
    // An empty text means the receipt fits into what may be recorded.
    const QString over = CashRegisterPrintFormOverReceived(data, FItems, FRoom, FPaymentSumm);
    if (over.isEmpty())
        return;
    LogInfo(QStringLiteral("CashRegisterPrintForm.OverReceived"));
    // A prepayment can replace only a receipt of all lines, and only with a positive sum. A
    // separate sale, a return, or a dialog opened without a sum ends here with the message as an
    // error.
    if (data.Mode != crpmAllItems || FPaymentSumm <= TMoney())
        throw Exception(over);
    if (ShowMessageBox(over, QStringLiteral("Внимание"), MB_YESNO | MB_ICONWARNING) != IDYES)
        throw EAbort();
    // The prepayment goes into the controls and DoOK then returns normally, so the caller's later
    // call of Data reads the prepayment and not the refused receipt.
    TCashRegisterPrintFormData prepayment = data;
    CashRegisterPrintFormPrepayment(prepayment, FPaymentSumm);
    SetData(prepayment);
}

// On a refusal the function returns before touching AItems, AOutByCard and AOutBack, so the
// caller's values stay as they were.
bool CashRegisterPrintFormExecute(bool AGivenSumm, bool AByCard, bool ABack, TMoney ASumm,
                                  TCustomInvoiceItemsTable *AItems, bool &AOutByCard,
                                  bool &AOutBack, std::optional<TCashRegisterReceiptRoom> ARoom)
{
    LogInfo(QStringLiteral("CashRegisterPrintFormExecute"));
    TCashRegisterPrintForm form(AGivenSumm, AByCard, ABack, ASumm, AItems, ARoom);
    // An installed answer procedure takes the place of the modal loop; an empty std::function
    // tests as false and the window is shown.
    const bool confirmed =
        CrpfAnswer() ? CrpfAnswer()(form) : form.ShowModal() == mrOk;
    if (!confirmed)
        return false;
    CashRegisterPrintFormApply(form.Data(), AItems, AOutByCard, AOutBack);
    return true;
}

void ShowCashRegisterDone(const QString &AText)
{
    LogInfo(QStringLiteral("CashRegister.Done ") + AText);
    ShowMessageBox(AText, QStringLiteral("Кассовый аппарат"), MB_OK | MB_ICONINFORMATION);
}

QString CashRegisterReceiptDoneText(TMoney ATotal, bool ABack)
{
    return (ABack ? QStringLiteral("Чек возврата на сумму %1 распечатан.")
                  : QStringLiteral("Чек на сумму %1 распечатан."))
        .arg(CurrToDisplayStr(ATotal, true, true));
}

void SetCashRegisterPrintFormAnswer(TCashRegisterPrintFormAnswer AAnswer)
{
    CrpfAnswer() = std::move(AAnswer);
}
