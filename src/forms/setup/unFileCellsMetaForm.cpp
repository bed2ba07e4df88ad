/*
 * Edits a fixed set of file cells in a modal dialog, one row per cell with a check box, a name and
 * a maximum count. The constructor turns the given meta into rows, Meta() turns the rows back into
 * a meta, and FileCellsMetaFormExecute copies that result to the caller only after OK. The free
 * functions convert a single name or count between stored and shown form.
 */
#include "forms/setup/unFileCellsMetaForm.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baUserButtons.h"
#include "shell/unGlobal.h"

namespace
{

constexpr TLocalizedString sFileCellsInfo{
    u"Enable the recommended files and give them names.",
    u"Включите рекомендуемые файлы и задайте их наименования."};
constexpr TLocalizedString sFileCellsName{u"Name", u"Наименование"};
constexpr TLocalizedString sFileCellsMaxCount{u"Maximum number of files",
                                              u"Максимальное количество файлов"};
constexpr TLocalizedString sFileCellsFile{u"File ", u"Файл "};
constexpr int kFileCellsNameWidth = 360;
constexpr int kFileCellsCountWidth = 70;

// The static is created on the first call, so a hook may be installed at any moment, even during
// the start-up of other static objects.
TFileCellsMetaFormExecute &FileCellsMetaFormHook()
{
    static TFileCellsMetaFormExecute hook;
    return hook;
}

} // namespace

QString FileCellCaptionText(const TTlmFileCellMetaItem &AItem, int ANumber)
{
    return AItem.Caption.isEmpty() ? LoadLocalizedString(sFileCellsFile) + QString::number(ANumber)
                                   : AItem.Caption;
}

// Together with FileCellMaxCountValue this makes a round trip: 0 is shown as an empty edit and
// read back as 0, while 1500 is shown with its digits grouped and read back as 1500.
QString FileCellMaxCountText(int AMaxCount)
{
    return AMaxCount == 0 ? QString() : IntToGroupedStr(AMaxCount);
}

int FileCellMaxCountValue(const QString &AText)
{
    int value = 0;
    return TryTextToInt(AText, value, false) ? value : 0;
}

TFileCellsMetaForm::TFileCellsMetaForm(const QString &ACaption, const TTlmFileCellsMeta &AMeta)
    : TWrappedForm(ACaption, 540, 700)
{
    TWrapper *wrapper = Wrapper();
    wrapper->SetPaddingTop(8);
    wrapper->SetPaddingBottom(8);
    auto *info = new TUserButton(Form());
    if (Global())
        info->SetPainter(Global()->InfoPainter);
    info->SetOptions(boAutoHeight);
    info->SetCaption(LoadLocalizedString(sFileCellsInfo));
    // The height of the text at the dialog's width.
    info->resize(500, 10);
    info->AdjustButtonSize();
    wrapper->AddControl(info, woWidthFull)->SetMarginBottom(10);
    for (int i = 0; i < TTlmFileCellsMeta::ItemCount; ++i) {
        const TTlmFileCellMetaItem &item = AMeta.Items[size_t(i)];
        TCheckBoxWrap *enabled = wrapper->AddCheckBox(QString());
        enabled->SetChecked(item.Enabled);
        enabled->SetMarginRight(0);
        TEditWrap *caption = wrapper->AddEdit(QString(), woContinuesRow);
        caption->SetWidth(kFileCellsNameWidth);
        caption->SetHint(LoadLocalizedString(sFileCellsName));
        // The edit gets the text that is shown, not the raw caption. Cell index 2 with an empty
        // caption shows "File 3" in English, and Meta() then returns "File 3" as its caption.
        caption->SetValue(FileCellCaptionText(item, i + 1));
        caption->SetEnabledDependent(enabled, true);
        TEditWrap *count = wrapper->AddEdit(QString(), woContinuesRow);
        count->SetWidth(kFileCellsCountWidth);
        count->SetHint(LoadLocalizedString(sFileCellsMaxCount));
        count->Edit()->setAlignment(Qt::AlignRight);
        count->SetValue(FileCellMaxCountText(item.MaxCount));
        count->SetEnabledDependent(enabled, true);
        // Row i of the three arrays must stay cell i, because Meta() and the index accessors find
        // the widgets by position alone.
        FEnableds[size_t(i)] = enabled;
        FCaptions[size_t(i)] = caption;
        FMaxCounts[size_t(i)] = count;
    }
    SetInitialControl(FEnableds[0]);
    AddFooterWithOKCancelButtons();
}

TTlmFileCellsMeta TFileCellsMetaForm::Meta() const
{
    TTlmFileCellsMeta meta;
    for (int i = 0; i < TTlmFileCellsMeta::ItemCount; ++i) {
        TTlmFileCellMetaItem &item = meta.Items[size_t(i)];
        // The name and the count are read for switched-off cells as well, so switching a cell off
        // does not lose them.
        item.Enabled = FEnableds[size_t(i)]->Checked();
        item.Caption = FCaptions[size_t(i)]->Value();
        item.MaxCount = FileCellMaxCountValue(FMaxCounts[size_t(i)]->Value());
    }
    return meta;
}

bool FileCellsMetaFormExecute(const QString &ACaption, TTlmFileCellsMeta &AMeta)
{
    LogInfo(QStringLiteral("FileCellsMetaFormExecute"));
    // An installed hook replaces the dialog completely: it gets the caller's meta by reference,
    // and its answer is returned as it is.
    if (const TFileCellsMetaFormExecute &hook = FileCellsMetaFormHook())
        return hook(ACaption, AMeta);
    TFileCellsMetaForm form(ACaption, AMeta);
    if (form.ShowModal() != mrOk)
        return false;
    AMeta = form.Meta();
    return true;
}

void SetFileCellsMetaFormExecute(TFileCellsMetaFormExecute AExecute)
{
    FileCellsMetaFormHook() = std::move(AExecute);
}
