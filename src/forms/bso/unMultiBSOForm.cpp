/*
 * Adds a numbered run of forms to the forms table inside one transaction. The constructor builds
 * three edits and hooks their change events only after the starting count is set; from then on a
 * change of the first number or the count recomputes the last number through MultiBSOLastNumber.
 * DoOK passes the same two texts to AddMultiBSO and keeps the skipped lines in FSkipped, which
 * MultiBSOFormExecute reads once the dialog has closed with OK.
 */
#include "forms/bso/unMultiBSOForm.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baComEdit.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "model/money/unBSOTable.h"
#include "orders/operations/unOrderBSO.h"
#include "shell/unGlobal.h"

#include <QRegularExpressionValidator>

namespace
{

constexpr TLocalizedString sMultiBSOWarning{u"Warning", u"Внимание"};
constexpr int MultiBSOEditWidth = 200;

// Keeps the typed letters in upper case, the cursor where it was.
void MultiBSOUpperCase(TEditWrap *AEdit)
{
    TComEdit *edit = AEdit->Edit();
    // textEdited comes from the user's editing only, so the setText below does not call this
    // again. setText moves the cursor to the end, hence the saved position: typing b between A and
    // C gives AbC, then ABC with the cursor still after the B.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &AText) {
        const QString upper = AText.toUpper();
        if (upper == AText)
            return;
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

} // namespace

TMultiBSOForm::TMultiBSOForm(const QString &ACaption, TBSOTable *ABSOs)
    : TWrappedForm(ACaption, 300, 230),
      FBSOs(ABSOs ? ABSOs : dynamic_cast<TBSOTable *>(BSOTable))
{
    if (Global())
        SetCaptionImage(Global()->iml16(), FBSOs->ImageIndex());
    FEd1 = Wrapper()->AddEdit(QStringLiteral("Начальный номер БСО"));
    FEd1->SetWidth(MultiBSOEditWidth);
    MultiBSOUpperCase(FEd1);
    if (Global())
        Wrapper()->AddImageIndex(Global()->iml40(), FBSOs->ImageIndex40(),
                                 {woAlignRight, woContinuesRow});
    FEd2 = Wrapper()->AddEdit(QStringLiteral("Число бланков"));
    FEd2->SetWidth(MultiBSOEditWidth);
    // Digits only, but an empty text passes too, so the count can reach MultiBSOLastNumber and
    // AddMultiBSO empty.
    FEd2->Edit()->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), FEd2->Edit()));
    FEd2->SetValue(QStringLiteral("20"));
    FEd3 = Wrapper()->AddEdit(QStringLiteral("Конечный номер"));
    FEd3->SetWidth(MultiBSOEditWidth);
    FEd3->SetReadOnly(true);
    FEd3->Edit()->setReadOnly(true);
    // Shown on the dialog's colour: nothing to type there.
    QPalette palette = FEd3->Edit()->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    FEd3->Edit()->setPalette(palette);
    AddFooterWithOKCancelButtons();
    OKButton()->SetCustomEnabled(FBSOs->UserHasWriteAccess());
    // Hooked up after the count was given its 20, so the last number stays empty until one of the
    // two edits changes.
    FEd1->OnChange = [this](TCustomWrap *) { UpdateLast(); };
    FEd2->OnChange = [this](TCustomWrap *) { UpdateLast(); };
    FEd1->OnExit = [this](TCustomWrap *) {
        FEd1->SetValue(MultiBSOTransformNumber(FBSOs, FEd1->Value()));
    };
    SetInitialControl(FEd1);
}

void TMultiBSOForm::UpdateLast()
{
    FEd3->SetValue(MultiBSOLastNumber(FBSOs, FEd1->Value(), FEd2->Value()));
}

void TMultiBSOForm::DoOK()
{
    LogInfo(QStringLiteral("MultiBSOForm.OK"));
    TTlmCustomDataBase *db = FBSOs->DataBase();
    db->BeginTransaction(etpNormal);
    try {
        FSkipped = AddMultiBSO(FBSOs, FEd1->Value(), FEd2->Value());
    } catch (...) {
        // The failing path ends the transaction as well, so that none stays open; the rethrow then
        // carries the message on to the caller.
        db->EndTransaction();
        throw;
    }
    db->EndTransaction();
}

bool MultiBSOFormExecute(const QString &ACaption)
{
    LogInfo(QStringLiteral("MultiBSOFormExecute"));
    TMultiBSOForm form(ACaption);
    if (form.ShowModal() != mrOk)
        return false;
    if (!form.Skipped().isEmpty())
        ShowMemoForm(LoadLocalizedString(sMultiBSOWarning),
                     QStringLiteral("При добавлении БСО были обнаружены следующие замечания:"),
                     form.Skipped());
    return true;
}
