/*
 * Lays out, fills and stores the window for adding or editing a message template. Build creates
 * the pages and the body editor for the table it is given; DoShowValues loads the stored body into
 * that editor and DoApplyValues writes it back, so both depend on the table and the editor that
 * Build kept. Whether the table belongs to the e-mail channel, as TemplateEmailFields finds,
 * decides the subject, the accounts mark and the text modes on offer. The two execute functions
 * pass the window class to the shared add and edit runners.
 */
#include "forms/messaging/unMessagingTemplateForm.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/layout/baWrapEdits.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/messaging/unMessagingFormRunner.h"
#include "forms/messaging/unRichEditSubForm.h"
#include "forms/messaging/unRichViewSubForm.h"
#include "messaging/unEmail.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

namespace
{

constexpr TLocalizedString sTemplateFormMain{u"Main", u"Основное"};
constexpr int TemplateFormAdditionalImage = 169;

// The e-mail fields of a template table, or nullptr when the table is not an e-mail one or is
// null; Build and DoShowValues use that null as their test for the other channel. The const is
// cast away because the fields are then edited and stored through the pointer.
TEmailBodyFields *TemplateEmailFields(TMessagingTemplatesTable *ATable)
{
    auto *email = dynamic_cast<TEmailTemplatesTable *>(ATable);
    return email ? const_cast<TEmailBodyFields *>(&email->EmailFields()) : nullptr;
}

bool TemplateHasText(TTlmField *AField)
{
    return AField && !AField->IsNull() && !AField->AsVariant().ToText().isEmpty();
}


// The macro text at the cursor of the body editor's current control.
void TemplateInsertText(TRichEditSubForm *AEditor, const QString &AText)
{
    // Chosen by RealMode, the control actually in use, since each mode keeps its text in a
    // different widget. The text goes in through insertPlainText, so the braces of a macro are
    // never parsed as markup.
    switch (AEditor->RealMode()) {
    case TRichEditSubForm::rtmPlain:
        AEditor->mm1->insertPlainText(AText);
        break;
    case TRichEditSubForm::rtmRTF:
        AEditor->re1->Editor()->insertPlainText(AText);
        break;
    case TRichEditSubForm::rtmRichView:
        if (AEditor->RichViewSubForm())
            AEditor->RichViewSubForm()->Editor()->insertPlainText(AText);
        break;
    // A body in this mode takes no insertion: the macro command leaves it unchanged.
    case TRichEditSubForm::rtmHTMLFromFile:
        break;
    default:
        if (AEditor->HTMLEditor())
            AEditor->HTMLEditor()->insertPlainText(AText);
        break;
    }
}

} // namespace

QString MessagingDestNameMacroItem()
{
    return QStringLiteral("{DESTNAME} - ФИО получателя");
}

// Must run before DoShowValues or DoApplyValues, which use FTable and FBodySubForm without a null
// check.
void TMessagingTemplateForm::Build(TMessagingTemplatesTable *ATable)
{
    TWaitCursor wait;
    FTable = ATable;
    TEmailBodyFields *email = TemplateEmailFields(ATable);
    TEditFormViewParams view;
    view.Options = email ? TEditFormOptions(efoPreMaximized) : TEditFormOptions(0);
    Initialize(ATable, view);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sTemplateFormMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);

    auto *macroButton = new QToolButton(main->GetParentControl());
    macroButton->setText(QStringLiteral("Вставить макрос"));
    macroButton->setPopupMode(QToolButton::InstantPopup);
    macroButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // QToolButton::setMenu does not take ownership, so the button is made the menu's parent and
    // frees it.
    auto *menu = new QMenu(macroButton);
    macroButton->setMenu(menu);
    main->AddControl(macroButton);

    // FSubject stays nullptr for a table without e-mail fields, so users of Subject() have to
    // allow for that.
    if (email)
        FSubject = AddField(main, email->Subject, woWidthFull);

    FBodySubForm = new TRichEditSubForm(main->GetParentControl());
    FBodySubForm->setMinimumHeight(260);
    FBodySubForm->Initialize(email ? TextModes({tmPlain, tmHTMLCode, tmRTF, tmRichView})
                                   : TextModes({tmPlain}));
    // The editor is added as a plain control and not through AddField, so its edits are reported
    // to the form here.
    FBodySubForm->SetOnDataChanged([this] { SetChanged(); });
    main->AddControl(FBodySubForm, TWrapOptions(woWidthFull) | woHeightFull);
    QAction *destName = menu->addAction(MessagingDestNameMacroItem());
    destName->setToolTip(QStringLiteral("Будет заменено на ФИО получателя"));
    connect(destName, &QAction::triggered, this,
            [this] { TemplateInsertText(FBodySubForm, QStringLiteral("{DESTNAME}")); });

    TWrapperDB *more =
        AddWrapper(QStringLiteral("Дополнительно"), StyleDependentImageIndex(TemplateFormAdditionalImage), 0, true)->Wrapper;
    more->AddLabel(QStringLiteral("Получатели"), woWidthFull);
    // Optional fields are added under a condition, so the second page differs with the table: a
    // group whose table is not active, for example, gets no row here.
    if (ATable->ClientGroup() && ATable->ClientGroup()->Active())
        AddField(more, ATable->ClientGroup(), woWidthFull);
    if (ATable->EmployeeGroup())
        AddField(more, ATable->EmployeeGroup(), woWidthFull);
    if (ATable->PartnerGroup() && ATable->PartnerGroup()->Active())
        AddField(more, ATable->PartnerGroup(), woWidthFull);
    more->AddLabel(QStringLiteral("Дополнительно"), woWidthFull);
    if (email)
        AddField(more, email->AccountsMark, woWidthFull);
    AddField(more, ATable->SendAfterHours(), woDescription);
    // The marks field appears when the marks table really is a TMarksTable and HasManualMarks(0)
    // holds; otherwise the page goes straight on to the notes.
    auto *marks = dynamic_cast<TMarksTable *>(ATable->MarksTable());
    if (marks && ATable->Marks() && marks->HasManualMarks(0))
        AddField(more, ATable->Marks(), woWidthThird | woHeightFull);
    if (ATable->Notes())
        AddField(more, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
    if (FilesTab())
        SetTabCaption(FilesTab(), QStringLiteral("Прикрепленные файлы"), -1);
}

// Picks the editor's mode and the field to load from. Without e-mail fields the body is loaded at
// once and the mode set up by Build stays.
void TMessagingTemplateForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    TEmailBodyFields *email = TemplateEmailFields(FTable);
    const QString body = FTable->Body()->Value();
    if (!email) {
        FBodySubForm->SetAsHTMLCode(body);
        return;
    }
    // No stored mode: it is inferred from the source. A record with a non-empty BodySource opens
    // as RTF from that source; one with a null or empty BodySource opens as HTML code from the
    // body.
    if (email->BodyTextMode->IsNull()) {
        if (TemplateHasText(email->BodySource)) {
            FBodySubForm->SetMode(tmRTF);
            FBodySubForm->SetAsTextSource(email->BodySource->Value());
        } else {
            FBodySubForm->SetMode(tmHTMLCode);
            FBodySubForm->SetAsHTMLCode(body);
        }
        return;
    }
    const int mode = email->BodyTextMode->Value();
    FBodySubForm->SetMode(TTextMode(mode));
    // RTF and formatted text are edited from their source, the other modes from the body itself.
    // With tmPlain stored, for instance, BodySource is not read.
    if (mode == tmRTF || mode == tmRichView)
        FBodySubForm->SetAsTextSource(email->BodySource->Value());
    else
        FBodySubForm->SetAsHTMLCode(body);
}

// The base class applies its values first, then the editor's text is stored. StoreBody receives a
// null pointer for a table without e-mail fields.
void TMessagingTemplateForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    FBodySubForm->StoreBody(FTable->Body(), TemplateEmailFields(FTable));
}

bool MessagingTemplateFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TMessagingTemplateForm, TMessagingTemplatesTable>(AParams, QStringLiteral("MessagingTemplateFormExecuteAdd"),
                                          QStringLiteral("Добавление шаблона"));
}

bool MessagingTemplateFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TMessagingTemplateForm, TMessagingTemplatesTable>(AParams, QStringLiteral("MessagingTemplateFormExecuteEdit"),
                                           QStringLiteral("Шаблон"));
}
