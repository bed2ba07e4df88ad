/*
 * Edits a main value with its notes and a growing list of further values, as plain text or as
 * phone numbers with a mask per row. FItems holds the rows: Initialize fills it from the stored
 * text, row 0 being the main value, and GetResult reads it back in the same order. Deleting shifts
 * the rows, so handlers find their row by its widget instead of remembering an index. FChanged
 * records edits, except while FLockCount is raised, and done() uses it to ask before they are
 * dropped. Initialize is to be called once per form, because it adds rows without removing earlier
 * ones.
 */
#include "forms/pickers/unFieldAdditsForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPhoneEdit.h"
#include "controls/widgets/baPlatform.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

constexpr TLocalizedString sAdditsComment{u"Comment", u"Комментарий"};
constexpr TLocalizedString sAdditsAdd{u"Add", u"Добавить"};
constexpr TLocalizedString sAdditsAddHint{u"Add value", u"Добавить значение"};
constexpr TLocalizedString sAdditsDelete{u"Delete", u"Удалить"};
constexpr TLocalizedString sAdditsSave{u"Save changes?", u"Сохранить изменения?"};
constexpr TLocalizedString sAdditsOK{u"OK", u"OK"};
constexpr TLocalizedString sAdditsCancel{u"Cancel", u"Отмена"};

// The layout: the client area, the bottom panel, the buttons, the labels.
constexpr int AdditsWidth = 563;
constexpr int AdditsHeight = 379;
// The scroll box gets the height left above the panel: 379 - 41 = 338 at the starting size.
constexpr int AdditsPanelHeight = 41;
constexpr int AdditsButtonWidth = 89;
constexpr int AdditsButtonHeight = 25;
constexpr int AdditsButtonGap = 7;
constexpr int AdditsLeft = 16;
constexpr int AdditsNotesLeft = 216;
constexpr int AdditsLabelTop = 16;
constexpr int AdditsAddWidth = 89;
constexpr int AdditsAddHeight = 73;

// A missing list or image gives an empty icon, so the button simply shows none.
QIcon AdditsIcon(TImageList *AList, int AIndex)
{
    if (!AList)
        return {};
    const QImage image = AList->Image(AIndex);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Tells a number from an empty mask, whose brackets, dashes and blanks are text too but hold no
// digit.
bool AdditsHasDigit(const QString &AText)
{
    for (QChar c : AText)
        if (c.isDigit())
            return true;
    return false;
}

// The digits of a text, as a phone mask takes them.
QString AdditsDigits(const QString &AText)
{
    // For example, "(495) 123-45" gives "49512345".
    QString result;
    for (QChar c : AText)
        if (c.isDigit())
            result += c;
    return result;
}

} // namespace

TFieldAdditsForm::TFieldAdditsForm(QWidget *AParent) : TBaseForm(AParent)
{
    setObjectName(QStringLiteral("TFieldAdditsForm"));
    // With CustomizeWindowHint the title bar gets just the parts listed here, so there are no
    // minimise and maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QApplication::font());
    resize(AdditsWidth, AdditsHeight);

    FPn1 = new QWidget(this);
    FBtOK = new QPushButton(LoadLocalizedString(sAdditsOK), FPn1);
    FBtOK->setDefault(true);
    FBtOK->resize(AdditsButtonWidth, AdditsButtonHeight);
    // Both accept and reject end in done(), which checks the numbers and asks about unsaved
    // changes.
    connect(FBtOK, &QPushButton::clicked, this, &QDialog::accept);
    FBtCancel = new QPushButton(LoadLocalizedString(sAdditsCancel), FPn1);
    FBtCancel->resize(AdditsButtonWidth, AdditsButtonHeight);
    connect(FBtCancel, &QPushButton::clicked, this, &QDialog::reject);

    FSbx1 = new QScrollArea(this);
    FSbx1->setObjectName(QStringLiteral("sbx1"));
    FSbx1->setFrameShape(QFrame::NoFrame);
    FSbx1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not size its content; PlaceAddButton does that whenever the rows are
    // placed.
    FSbx1->setWidgetResizable(false);
    FContent = new QWidget;
    FSbx1->setWidget(FContent);
    FSbx1->verticalScrollBar()->setSingleStep(8);

    FLb1 = new QLabel(FContent);
    FLb1->move(AdditsLeft, AdditsLabelTop);
    FLb2 = new QLabel(LoadLocalizedString(sAdditsComment), FContent);
    FLb2->move(AdditsNotesLeft, AdditsLabelTop);
    FLb2->adjustSize();

    FBtAdd = new QToolButton(FContent);
    FBtAdd->setObjectName(QStringLiteral("btAdd"));
    FBtAdd->setText(LoadLocalizedString(sAdditsAdd));
    FBtAdd->setToolTip(LoadLocalizedString(sAdditsAddHint));
    FBtAdd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FBtAdd->setAutoRaise(true);
    if (Global()) {
        FBtAdd->setIcon(AdditsIcon(Global()->iml40(), 0));
        FBtAdd->setIconSize(QSize(40, 40));
    }
    FBtAdd->resize(AdditsAddWidth, AdditsAddHeight);
    connect(FBtAdd, &QToolButton::clicked, this, [this] { AddClick(); });
    // The widgets exist from here on and can be placed. There is no row yet, so the add button
    // goes below the caption label.
    ArrangeFrame();
}

TFieldAdditsForm::~TFieldAdditsForm() = default;

void TFieldAdditsForm::Initialize(TFieldAdditsKind AKind, bool AReadOnly, const QString &ACaption,
                                  const QString &AAdditsText, const QString &AMainValue,
                                  TPhoneFormat APhoneFormat, const QString &AValueLabel)
{
    // While the count is raised, CtrlChange ignores the texts set below, so filling the form does
    // not count as an edit.
    ++FLockCount;
    FKind = AKind;
    FReadOnly = AReadOnly;
    setWindowTitle(ACaption);
    FLb1->setText(AValueLabel);
    FLb1->adjustSize();
    // FKind must be set by now, because AddItemRow builds a phone row differently. The row added
    // here becomes row 0, the main value.
    AddItemRow();
    TAdditItem &main = FItems[0];
    TPhoneFormat format = pfFree;
    if (FKind == fakPhone) {
        format = APhoneFormat;
        // The mask goes in before the text, so that the text is laid into it.
        SetRowFormat(main, format);
    }
    main.ValueEdit->setText(FieldAdditsShownValue(AMainValue, format));
    main.ValueEdit->setReadOnly(AReadOnly);
    const TFieldAdditsDocument document = ReadFieldAdditsText(AAdditsText);
    main.NotesEdit->setText(document.MainNotes);
    for (const TFieldAdditsRow &row : document.Items) {
        TAdditItem &item = FItems[size_t(AddItemRow())];
        TPhoneFormat rowFormat = pfFree;
        if (FKind == fakPhone) {
            // The main value's format comes from the caller, but further rows have none stored, so
            // it is worked out from the number itself.
            rowFormat = GetPhoneFormat(row.Value, true);
            SetRowFormat(item, rowFormat);
        }
        item.ValueEdit->setText(FieldAdditsShownValue(row.Value, rowFormat));
        item.NotesEdit->setText(row.Notes);
    }
    FBtAdd->setEnabled(!AReadOnly);
    PlaceRows();
    FChanged = false;
    --FLockCount;
}

int TFieldAdditsForm::AddItemRow()
{
    // The position the row takes when it is appended below; later deletions can change it.
    const int index = int(FItems.size());
    TAdditItem item;
    item.ValueEdit = new TComEdit(FContent);
    item.ValueEdit->setObjectName(QStringLiteral("ValueEdit%1").arg(index));
    if (FKind == fakPhone) {
        QStringList names;
        for (int f = 0; f < PhoneFormatCount; ++f)
            names << PhoneFormatName(TPhoneFormat(f));
        item.ValueEdit->SetEditKind(ekDropDownItems);
        item.ValueEdit->SetItems(names);
        item.ValueEdit->SetItemsFilterMethod(ifmNone);
        item.ValueEdit->SetOptions(eoDropDownByF4);
        // A starting mask. Both callers follow with SetRowFormat for phone rows, which also sets
        // the row's PhoneFormat to match.
        item.ValueEdit->SetEditMask(PhoneFormatEditMask(pfRussiaShort));
        item.ValueEdit->OnDropDownItemSelected = [this](TCustomComEdit *ASender, QString &AItemText,
                                                        int AIndex) {
            // Looked up at the time of the choice, since rows above may have been deleted; -1
            // means that the row is gone.
            const int row = IndexOfEdit(ASender);
            if (row < 0 || AIndex < 0 || AIndex >= PhoneFormatCount)
                return;
            // The list holds only format names: the number typed stays,
            // laid into the new format.
            const QString kept = RowText(row);
            // The text was read first because a new mask can change what the edit holds.
            ChooseFormat(row, TPhoneFormat(AIndex));
            // A free format takes the text as it was typed; a masked one takes the digits alone,
            // as the mask supplies the punctuation: "(495) 123" goes in as "495123".
            AItemText = AIndex == pfFree ? kept : AdditsDigits(kept);
        };
        item.ValueEdit->installEventFilter(this);
        TComEdit *edit = item.ValueEdit;
        // Created with the edit as parent, so it is destroyed with the edit, and done() finds it
        // again among the edit's direct children.
        new TPhoneEditInput(
            edit,
            [this, edit] {
                // A deleted row's edit lives on until the event loop removes it; a call in that
                // time finds no row and gets the free format.
                const int row = IndexOfEdit(edit);
                return row < 0 ? pfFree : FItems[size_t(row)].PhoneFormat;
            },
            [this, edit](TPhoneFormat AFormat) { ChooseFormat(IndexOfEdit(edit), AFormat); });
    }
    item.NotesEdit = new TComEdit(FContent);
    item.NotesEdit->setObjectName(QStringLiteral("NotesEdit%1").arg(index));
    for (TComEdit *edit : {item.ValueEdit, item.NotesEdit}) {
        IncFontSizeIfParentFont(edit);
        edit->setProperty("tag", index);
        connect(edit, &QLineEdit::textChanged, this, [this] { CtrlChange(); });
        // A child created after its parent is on screen stays hidden until it is shown, which
        // matters for rows added later.
        edit->show();
    }
    item.DeleteButton = new QToolButton(FContent);
    item.DeleteButton->setAutoRaise(true);
    item.DeleteButton->setToolTip(LoadLocalizedString(sAdditsDelete));
    if (Global())
        item.DeleteButton->setIcon(AdditsIcon(Global()->iml16(), 1));
    QToolButton *button = item.DeleteButton;
    // Captures the button and not the index, because the index is out of date once an earlier row
    // is deleted.
    connect(button, &QToolButton::clicked, this, [this, button] {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].DeleteButton == button) {
                DeleteItem(int(i));
                return;
            }
    });
    button->show();
    FItems.push_back(item);
    // The add button follows the new row in the tab order.
    setTabOrder(item.ValueEdit, item.NotesEdit);
    setTabOrder(item.NotesEdit, item.DeleteButton);
    setTabOrder(item.DeleteButton, FBtAdd);
    PlaceRows();
    return index;
}

// Keeps the stored format and the edit's mask in step; a change to one without the other would
// make GetResult read the number in the wrong format.
void TFieldAdditsForm::SetRowFormat(TAdditItem &AItem, TPhoneFormat AFormat)
{
    AItem.PhoneFormat = AFormat;
    AItem.ValueEdit->SetEditMask(PhoneFormatEditMask(AFormat));
}

int TFieldAdditsForm::IndexOfEdit(QObject *AEdit) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].ValueEdit == AEdit || FItems[i].NotesEdit == AEdit)
            return int(i);
    return -1;
}

// The width the rows have: the scroll box less its vertical scroll bar (the
// viewport's own width lags behind until the window is shown).
static int AdditsRowsWidth(QScrollArea *ABox)
{
    QScrollBar *bar = ABox->verticalScrollBar();
    // isVisibleTo tells whether the bar would show if the box were shown, so the answer holds
    // before the dialog is on screen too.
    return ABox->width() - 2 * ABox->frameWidth() -
           (bar->isVisibleTo(ABox) ? bar->sizeHint().width() : 0);
}

void TFieldAdditsForm::PlaceRows()
{
    const int viewport = AdditsRowsWidth(FSbx1);
    // QRect's bottom() is the last pixel inside the rectangle, hence the + 1 before the gap of 3.
    int top = FLb1->geometry().bottom() + 1 + 3;
    for (size_t i = 0; i < FItems.size(); ++i) {
        TAdditItem &item = FItems[i];
        const int height = item.ValueEdit->sizeHint().height();
        item.ValueEdit->setGeometry(AdditsLeft, top, AdditsNotesLeft - 8 - AdditsLeft, height);
        // At a width of 563 without a scroll bar the notes get 563 - 216 - 64 = 283, and the
        // delete button starts at 216 + 283 + 8 = 507. The notes do not shrink below 80.
        const int notesWidth = std::max(viewport - AdditsNotesLeft - 64, 80);
        item.NotesEdit->setGeometry(AdditsNotesLeft, top, notesWidth, height);
        item.DeleteButton->setGeometry(AdditsNotesLeft + notesWidth + 8, top, height, height);
        // The tags are renumbered here, so after a deletion they match the positions in FItems
        // again.
        item.ValueEdit->setProperty("tag", int(i));
        item.NotesEdit->setProperty("tag", int(i));
        top += height + 8;
    }
    PlaceAddButton();
}

void TFieldAdditsForm::PlaceAddButton()
{
    const int top = FItems.empty() ? FLb1->geometry().bottom() + 1 + 20
                                   : FItems.back().ValueEdit->geometry().bottom() + 1 + 20;
    FBtAdd->move(AdditsLeft, top);
    // The content ends 8 pixels below the add button. This height decides how far the box scrolls,
    // so it must follow each change of the rows.
    FContent->resize(AdditsRowsWidth(FSbx1), FBtAdd->geometry().bottom() + 1 + 8);
}

void TFieldAdditsForm::CtrlChange()
{
    if (FLockCount == 0)
        FChanged = true;
}

void TFieldAdditsForm::AddClick()
{
    const int index = AddItemRow();
    if (FKind == fakPhone)
        SetRowFormat(FItems[size_t(index)], pfRussiaShort);
    // Set by hand, because an added row counts as a change even if nothing is typed into it.
    FChanged = true;
    FItems[size_t(index)].ValueEdit->setFocus();
    // The add button lies below the last row, so scrolling to it brings the end of the list into
    // view.
    FSbx1->ensureWidgetVisible(FBtAdd);
}

void TFieldAdditsForm::DeleteItem(int AIndex)
{
    if (AIndex < 0 || AIndex >= int(FItems.size()))
        return;
    // Copied before the erase, which destroys the entry while its widgets are still needed.
    TAdditItem item = FItems[size_t(AIndex)];
    // Row 0 can be deleted as well; the next row then takes its place as the main value.
    FItems.erase(FItems.begin() + AIndex);
    // The buttons' own click is still running: they go later.
    for (QWidget *w : {static_cast<QWidget *>(item.ValueEdit),
                       static_cast<QWidget *>(item.NotesEdit),
                       static_cast<QWidget *>(item.DeleteButton)}) {
        w->hide();
        w->deleteLater();
    }
    PlaceRows();
    FChanged = true;
}

void TFieldAdditsForm::ChooseFormat(int AIndex, TPhoneFormat AFormat)
{
    // Also catches the -1 that IndexOfEdit gives for a row already deleted.
    if (FKind != fakPhone || AIndex < 0 || AIndex >= int(FItems.size()))
        return;
    TAdditItem &item = FItems[size_t(AIndex)];
    // Choosing the current format again leaves the mask and the text alone.
    if (item.PhoneFormat != AFormat)
        SetRowFormat(item, AFormat);
}

QString TFieldAdditsForm::RowText(int AIndex) const
{
    if (AIndex < 0 || AIndex >= int(FItems.size()))
        return {};
    const TComEdit *edit = FItems[size_t(AIndex)].ValueEdit;
    // Under a mask the text holds the mask's own characters even when nothing is typed, so without
    // a digit it reads as empty. Text without a mask is returned as it is.
    if (!edit->inputMask().isEmpty() && !AdditsHasDigit(edit->text()))
        return {};
    return edit->text();
}

void TFieldAdditsForm::ValueKeyUp(int AIndex)
{
    if (FKind != fakPhone || AIndex < 0 || AIndex >= int(FItems.size()))
        return;
    TComEdit *edit = FItems[size_t(AIndex)].ValueEdit;
    if (AdditsHasDigit(edit->text()))
        return;
    // Not a mask of blanks: the edit is empty.
    const QString mask = edit->EditMask();
    // The mask comes off before the clearing, since under a mask the edit would keep the mask's
    // characters. It is put back for the next number.
    edit->SetEditMask(QString());
    edit->clear();
    edit->SetEditMask(mask);
}

bool TFieldAdditsForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        // Acts on release, when the edit has already removed the character, so deleting the last
        // digit is seen here.
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
            ValueKeyUp(IndexOfEdit(AWatched));
    }
    return TBaseForm::eventFilter(AWatched, AEvent);
}

void TFieldAdditsForm::resizeEvent(QResizeEvent *AEvent)
{
    TBaseForm::resizeEvent(AEvent);
    ArrangeFrame();
}

void TFieldAdditsForm::ArrangeFrame()
{
    FPn1->setGeometry(0, height() - AdditsPanelHeight, width(), AdditsPanelHeight);
    // OK and Cancel stay centred with their gap.
    const int left = (width() - 2 * AdditsButtonWidth - AdditsButtonGap) / 2;
    // At the starting width left is (563 - 178 - 7) / 2 = 189, which puts Cancel at 189 + 89 + 7 =
    // 285.
    FBtOK->move(left, 8);
    FBtCancel->move(left + AdditsButtonWidth + AdditsButtonGap, 8);
    FSbx1->setGeometry(0, 0, width(), height() - AdditsPanelHeight);
    // Comes last, because the width of the rows is taken from the scroll box just resized.
    PlaceRows();
}

void TFieldAdditsForm::GetResult(QString &AAdditsText, QString &AMainValue,
                                 TPhoneFormat &APhoneFormat) const
{
    // These defaults are the result when the user has deleted all the rows: an empty value in the
    // free format.
    APhoneFormat = pfFree;
    AMainValue.clear();
    QString mainNotes;
    QList<TFieldAdditsRow> rows;
    if (!FItems.empty()) {
        APhoneFormat = FItems[0].PhoneFormat;
        AMainValue = FieldAdditsMainValue(RowText(0), APhoneFormat);
        mainNotes = FItems[0].NotesEdit->text();
        // Further rows are kept without their format, which Initialize works out again from the
        // number.
        for (size_t i = 1; i < FItems.size(); ++i)
            rows.append({RowText(int(i)), FItems[i].NotesEdit->text()});
    }
    AAdditsText = FieldAdditsText(mainNotes, rows);
}

void TFieldAdditsForm::done(int AResult)
{
    // A number that cannot be kept with its digits keeps the dialog open.
    if (AResult == QDialog::Accepted && FKind == fakPhone && !FReadOnly)
        for (const TAdditItem &item : FItems)
            if (auto *input = item.ValueEdit->findChild<TPhoneEditInput *>(
                    QString(), Qt::FindDirectChildrenOnly)) {
                // An empty answer means that the number is fine. The first row with a problem gets
                // the focus, and the rows after it are not looked at.
                const QString problem = input->Finish();
                if (!problem.isEmpty()) {
                    ShowMessageBox(problem, {}, MB_OK | MB_ICONWARNING);
                    item.ValueEdit->setFocus();
                    return;
                }
            }
    if (AResult != QDialog::Accepted && FChanged && FBtOK->isEnabled()) {
        const QString question = LoadLocalizedString(sAdditsSave);
        // FPrompt, when set, is asked in place of the usual question. Yes turns the cancel into an
        // accept, No drops the edits, and another answer keeps the dialog open.
        const int answer = FPrompt ? FPrompt(question) : TGlobal::PromptSaveOnExit(question);
        if (answer == mrYes)
            AResult = QDialog::Accepted;
        else if (answer != mrNo)
            return;
    }
    TBaseForm::done(AResult);
}

bool FieldAdditsFormExecute(TFieldAdditsKind AKind, bool AReadOnly, const QString &ACaption,
                            QString &AAdditsText, QString &AMainValue, TPhoneFormat &APhoneFormat,
                            const QString &AValueLabel)
{
    LogInfo(QStringLiteral("FieldAdditsFormExecute.Begin"));
    TFieldAdditsForm form(QApplication::activeWindow());
    form.Initialize(AKind, AReadOnly, ACaption, AAdditsText, AMainValue, APhoneFormat,
                    AValueLabel);
    const bool result = form.exec() == QDialog::Accepted;
    // The caller's values are replaced on acceptance alone; after a cancel they stay as they were
    // passed in.
    if (result)
        form.GetResult(AAdditsText, AMainValue, APhoneFormat);
    LogInfo(QStringLiteral("FieldAdditsFormExecute.End"));
    return result;
}
