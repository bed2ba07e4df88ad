/*
 * Edits one field of a user-data scheme and writes it back in a single step. The constructor fills
 * the controls from the scheme, keeping FCells and FKinds parallel to the two combo boxes, so that
 * an item index can be turned back into a cell or a kind. ValuesClick changes just the pending
 * list of values, and DoOK checks the input before handing everything to UserDataFieldApply.
 * UserDataFieldFormExecute runs the window on a copy of the scheme, unless an installed hook
 * answers in its place.
 */
#include "forms/records/unUserDataFieldForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "shell/unGlobal.h"

#include <QComboBox>
#include <QPushButton>

namespace
{

constexpr int UserDataFieldImage = 171;

TUserDataFieldFormExecute &UserDataFieldFormHook()
{
    // A local static is constructed at the first call, so the hook can be set during static
    // initialization elsewhere.
    static TUserDataFieldFormExecute hook;
    return hook;
}

} // namespace

TUserDataFieldForm::TUserDataFieldForm(const QString &ACaption, bool ANew,
                                       TTlmUserDataFieldsMeta &AMeta, int ACell)
    : TWrappedForm(ACaption, 460, 230), FMeta(AMeta), FNew(ANew), FCell(ACell)
{
    if (Global())
        SetCaptionImage(Global()->iml16(), UserDataFieldImage);
    // ACell indexes the scheme's items directly and must be a valid cell, for a new field too.
    const TTlmUserDataFieldMetaItem &item = AMeta.Items[size_t(ACell)];

    FCellBox = Wrapper()->AddComboBoxFixed(QStringLiteral("Индекс ячейки памяти"));
    FCellBox->SetHint(QStringLiteral(
        "Поле хранит введенные данные в одной из определенных ячеек памяти. Количество ячеек "
        "ограничено. Выберите ячейку, в которой следует хранить данные. Внимание: если данные в "
        "этом поле таблицы уже вносились, то, меняя у поля индекс ячейки памяти, потребуется "
        "вручную переносить все ранее внесенные данные."));
    FCells = UserDataCellChoices(AMeta, ACell);
    QStringList numbers;
    // Cells count from 0 inside and from 1 on screen: cell 0 is listed as "1", cell 4 as "5".
    for (int cell : FCells)
        numbers << QString::number(cell + 1);
    FCellBox->SetItems(numbers);
    FCellBox->SetItemIndex(int(FCells.indexOf(ACell)));
    FCellBox->SetWidth(60);

    FCaptionEdit = Wrapper()->AddEdit(QStringLiteral("Наименование"), woWidthFull);
    FCaptionEdit->SetValue(ANew ? UserDataNewFieldCaption(ACell) : item.Caption);
    SetInitialControl(FCaptionEdit);

    FKindBox = Wrapper()->AddComboBoxFixed(QStringLiteral("Тип данных"));
    QStringList kinds;
    for (const TUserDataKindItem &kind : UserDataKinds()) {
        FKinds << kind.Kind;
        kinds << kind.Caption;
    }
    FKindBox->SetItems(kinds);
    // A stored kind that the list does not offer gives indexOf -1, which is raised to 0, so the
    // first kind is shown.
    FKindBox->SetItemIndex(ANew ? 0 : std::max(0, int(FKinds.indexOf(item.Kind))));

    FValuesButton = Wrapper()->AddStdButton(
        QStringLiteral("Значения..."), [this](TCustomWrap *) { ValuesClick(); }, woContinuesRow,
        QString(), QStringLiteral("Предопределенные значения для выбора из списка..."));
    // The button depends on an item index of the kind box, not on the kind's own value, so FKinds
    // must be filled before this.
    FValuesButton->SetVisibleDependent(FKindBox, int(FKinds.indexOf(udkText)));
    if (!ANew)
        FPredefinedValues = item.PredefinedValues;
    AddFooterWithOKCancelButtons();
}

void TUserDataFieldForm::ValuesClick()
{
    // The editor works on a copy, so the pending values change only when it is accepted.
    QStringList lines = FPredefinedValues;
    if (EditMemoForm(QStringLiteral("Значения для поля ") + FCaptionEdit->Value(),
                     QStringLiteral("Укажите предопределенные значения для поля. Каждое значение "
                                    "на отдельной строке."),
                     lines))
        FPredefinedValues = lines;
}

void TUserDataFieldForm::DoOK()
{
    LogInfo(QStringLiteral("UserDataFieldForm.OK"));
    // Both checks come before the scheme is touched, so a refused input changes nothing in it. A
    // caption of blanks alone counts as empty, though the text is stored untrimmed.
    const int index = FCellBox->ItemIndex();
    if (index < 0 || index >= FCells.size())
        throw Exception(QStringLiteral("Выберите ячейку памяти"));
    if (FCaptionEdit->Value().trimmed().isEmpty())
        throw Exception(QStringLiteral("Укажите наименование поля"));
    FChosenCell = FCells[index];
    TUserDataFieldInput input;
    input.Cell = FChosenCell;
    input.Caption = FCaptionEdit->Value();
    // With nothing selected the index is -1, and value() falls back to the text kind.
    input.Kind = FKinds.value(FKindBox->ItemIndex(), udkText);
    input.PredefinedValues = FPredefinedValues;
    // The former cell goes along so that a moved field can release it; -1 stands for a new field,
    // which has none.
    UserDataFieldApply(FMeta, FNew ? -1 : FCell, input);
}

bool UserDataFieldFormExecute(const QString &ACaption, bool ANew, TTlmUserDataFieldsMeta &AMeta,
                              int &ACell)
{
    if (const TUserDataFieldFormExecute &hook = UserDataFieldFormHook())
        return hook(ACaption, ANew, AMeta, ACell);
    LogInfo(QStringLiteral("UserDataFieldForm.Execute"));
    // The form keeps a reference to this copy, so the copy is declared first and outlives it.
    // AMeta and ACell are assigned after OK, and on cancel both stay as they were.
    TTlmUserDataFieldsMeta meta = AMeta;
    TUserDataFieldForm form(ACaption, ANew, meta, ACell);
    if (form.ShowModal() != mrOk)
        return false;
    AMeta = meta;
    ACell = form.ChosenCell();
    return true;
}

void SetUserDataFieldFormExecute(TUserDataFieldFormExecute AExecute)
{
    UserDataFieldFormHook() = std::move(AExecute);
}
