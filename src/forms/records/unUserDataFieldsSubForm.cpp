/*
 * Builds the editors for one tab of user-data cells and moves values between them and the record's
 * string fields. Memo and text editors are made from the field itself and bound to it, while check
 * boxes, date edits and time edits are unbound, so ShowValues, CheckValues and ApplyValues carry
 * their texts by hand. Init must run first: it fills FCells and FEditors, on which the other
 * methods depend. FEditors is indexed by cell number, not by position on the tab.
 */
#include "forms/records/unUserDataFieldsSubForm.h"

#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "forms/binds/unBindChecks.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/binds/unWrapperDB.h"
#include "shell/unFieldRows.h"

#include <QScopeGuard>
#include <QVBoxLayout>

namespace
{

constexpr int UserDataTabPadding = 16;
constexpr int UserDataLabelWidth = 130;

bool UserDataHasDigit(const QString &AText)
{
    // Tells an entry that was left blank, perhaps with separators still in it, from one to be
    // converted.
    for (const QChar c : AText)
        if (c.isDigit())
            return true;
    return false;
}

void UserDataLabelWidthAtLeast(TCustomWrap *AWrap)
{
    // A common minimum width lines up the editors; wraps that are not labelled edits are passed
    // over.
    if (auto *labeled = dynamic_cast<TCustomLabeledEditWrap *>(AWrap))
        labeled->SetPreLabelMinWidth(UserDataLabelWidth);
}

} // namespace

QString UserDataBooleanText(bool AChecked)
{
    return AChecked ? QStringLiteral("1") : QString();
}

bool UserDataTextIsTrue(const QString &AText)
{
    return StrIsTrue(AText);
}

QString UserDataDateText(const QString &ATyped)
{
    // Text without a digit, such as " . . ", means no date and is not sent to the conversion,
    // which raises on an invalid one.
    return UserDataHasDigit(ATyped) ? DateToText(TextToEnteredDate(ATyped, ATyped, {}))
                                    : QString();
}

QString UserDataTimeText(const QString &ATyped)
{
    if (!UserDataHasDigit(ATyped))
        return QString();
    // The time comes as a fraction of a day and is rounded to whole minutes: 09:05 is about
    // 0.37847, which gives 545 and then "09:05". The remainder turns a value that rounds up to
    // 1440 into 0, so the hour cannot become 24.
    const int minutes = int(std::lround(CheckTimeText(ATyped) * 24 * 60)) % (24 * 60);
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

TUserDataFieldsSubForm::TUserDataFieldsSubForm(QWidget *AParent) : QWidget(AParent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TUserDataFieldsSubForm::~TUserDataFieldsSubForm()
{
    // After ReleaseWrapper the rows belong to the caller, and deleting them here would free them
    // twice.
    if (FOwnsWrapper)
        delete FWrapper;
}

void TUserDataFieldsSubForm::Init(TBinds *ABinds, TTlmUserDataFields *AUserDataFields,
                                  int ATabIndex, const TTlmUserDataFieldsMeta &AMeta)
{
    // The scheme is copied so that the kinds stay those the editors were made for; the static
    // casts in the other methods rely on that.
    FMeta = AMeta;
    FBinds = ABinds;
    FUserDataFields = AUserDataFields;
    FWrapper = new TWrapperDB(this, ABinds);
    FWrapper->SetPaddingLeft(UserDataTabPadding);
    FWrapper->SetPaddingTop(UserDataTabPadding);
    FWrapper->SetPaddingRight(UserDataTabPadding);
    FWrapper->SetPaddingBottom(UserDataTabPadding);
    FCells = UserDataTabCells(AMeta, ATabIndex);
    // May be null when the owner is of another type; the text editor then gets no list of earlier
    // values.
    auto *table = dynamic_cast<TTlmTable *>(AUserDataFields->Table());
    for (int cell : FCells) {
        const TTlmUserDataFieldMetaItem &item = AMeta.Items[size_t(cell)];
        TTlmStringField *field = AUserDataFields->Fields(cell);
        TCustomWrap *editor = nullptr;
        switch (item.Kind) {
        case udkBoolean: {
            // The caption is user text, so its mnemonic characters are escaped to be shown as
            // typed.
            TCheckBoxWrap *box = FWrapper->AddCheckBox(EscapeMnemonics(item.Caption));
            // An unbound editor has to report the user's changes itself, or the window would not
            // know that the record changed.
            box->OnClick = [this](TCustomWrap *) { EditorChanged(); };
            editor = box;
            break;
        }
        case udkMemo:
            editor = AddFieldAsMemo(FWrapper, field, woPrefixLabel);
            break;
        case udkDate:
        case udkTime: {
            TEditWrap *edit = item.Kind == udkDate
                                  ? AddDateEdit(FWrapper, item.Caption, woPrefixLabel)
                                  : AddTimeEdit(FWrapper, item.Caption, woPrefixLabel);
            edit->OnChange = [this](TCustomWrap *) { EditorChanged(); };
            editor = edit;
            break;
        }
        default: {
            editor = AddFieldAsString(FWrapper, field, woPrefixLabel);
            auto *edit = dynamic_cast<TEditWrap *>(editor);
            // Only a text cell without predefined values gets this list. The handler keeps plain
            // pointers to the table and the field, so both must outlive the editor.
            if (item.Kind == udkText && item.PredefinedValues.isEmpty() && edit && table) {
                // The values the cell already holds, read when first opened.
                edit->Edit()->SetEditKind(ekDropDownItems);
                edit->OnInitItems = [table, field](TCustomWrap *AWrap) {
                    static_cast<TEditWrap *>(AWrap)->SetItems(
                        UserDataDistinctValues(table, field));
                };
            }
            break;
        }
        }
        UserDataLabelWidthAtLeast(editor);
        FEditors[size_t(cell)] = editor;
    }
    FWrapper->Render();
}

void TUserDataFieldsSubForm::EditorChanged()
{
    // Values set by ShowValues may fire the same handlers, and FShowing keeps them from marking
    // the record as changed.
    if (FShowing == 0 && FBinds)
        FBinds->SetChanged();
}

void TUserDataFieldsSubForm::ShowValues()
{
    ++FShowing;
    // The guard lowers the counter even if a value raises; otherwise later changes by the user
    // would go unnoticed.
    auto done = qScopeGuard([this] { --FShowing; });
    for (int cell : FCells) {
        const QString text = FUserDataFields->Fields(cell)->Value();
        switch (FMeta.Items[size_t(cell)].Kind) {
        case udkBoolean:
            static_cast<TCheckBoxWrap *>(FEditors[size_t(cell)])
                ->SetChecked(UserDataTextIsTrue(text));
            break;
        case udkDate:
        case udkTime:
            static_cast<TEditWrap *>(FEditors[size_t(cell)])->SetValue(text);
            break;
        // The other kinds are bound to their fields and show the value without help.
        default:
            break;
        }
    }
}

void TUserDataFieldsSubForm::CheckValues()
{
    // The conversions are called just for the errors they raise, and their results are dropped.
    // Run this before ApplyValues, which writes cell by cell: a bad time in the third cell would
    // otherwise raise after the first two were already stored.
    for (int cell : FCells) {
        const int kind = FMeta.Items[size_t(cell)].Kind;
        if (kind == udkDate)
            UserDataDateText(static_cast<TEditWrap *>(FEditors[size_t(cell)])->Value());
        else if (kind == udkTime)
            UserDataTimeText(static_cast<TEditWrap *>(FEditors[size_t(cell)])->Value());
    }
}

void TUserDataFieldsSubForm::ApplyValues()
{
    for (int cell : FCells) {
        TTlmStringField *field = FUserDataFields->Fields(cell);
        TCustomWrap *editor = FEditors[size_t(cell)];
        switch (FMeta.Items[size_t(cell)].Kind) {
        case udkBoolean:
            field->SetValue(UserDataBooleanText(static_cast<TCheckBoxWrap *>(editor)->Checked()));
            break;
        case udkDate:
            // The converted text is stored, not the typed one, so a cell holds one uniform form,
            // and clearing the edit stores an empty string.
            field->SetValue(UserDataDateText(static_cast<TEditWrap *>(editor)->Value()));
            break;
        case udkTime:
            field->SetValue(UserDataTimeText(static_cast<TEditWrap *>(editor)->Value()));
            break;
        default:
            break;
        }
    }
}
