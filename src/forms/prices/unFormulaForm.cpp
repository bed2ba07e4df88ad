/*
 * Edits the text of a formula in a modal window, checks it while the user types and offers
 * functions and links to insert. A change in the editor reaches TextChanged, which puts the check
 * off; CheckNow later shows the result in the label. The insert commands open further dialogs and
 * write their result at the caret. The formula object receives the new text only in
 * FormulaFormExecute, once the form has closed with FApplyed set. The second form here is the
 * function picker: its search text filters the tree, and the tree's current item decides the
 * description and the answer.
 */
#include "forms/prices/unFormulaForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/formulas/cuFormula.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "controls/paint/baButtonTexts.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/prices/unFormulaLinksTable.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"
#include "shell/unWebLinks.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTreeWidget>

// A const at namespace scope is local to its unit unless an extern declaration comes before it, so
// the include of the header is what makes this one visible elsewhere.
const QString PromptSaveChangesMessage = QStringLiteral("Сохранить изменения?");

namespace {

constexpr TLocalizedString sFrmFormUndo{u"Undo", u"&Отменить"};
constexpr TLocalizedString sFrmFormCut{u"Cut", u"&Вырезать"};
constexpr TLocalizedString sFrmFormCopy{u"Copy", u"&Копировать"};
constexpr TLocalizedString sFrmFormPaste{u"Paste", u"Вст&авить"};
constexpr TLocalizedString sFrmFormDelete{u"Delete", u"&Удалить"};
constexpr TLocalizedString sFrmFormSelectAll{u"Select All", u"Выделить в&се"};

// The role of a function node: its class.
constexpr int FrmFormClassRole = Qt::UserRole + 1;

} // namespace

// The call is wrapped in a function object so that SetPromptSaveOnExit can put another source of
// answers in its place.
TPromptSaveOnExitProc DefaultPromptSaveOnExit()
{
    return [](const QString &AMessage) { return TGlobal::PromptSaveOnExit(AMessage); };
}

// ------------------------------------------------------------ TFormulaHighlighter

void TFormulaHighlighter::highlightBlock(const QString &AText)
{
    QTextCharFormat text;
    text.setForeground(QColor(0, 128, 128));
    text.setFontItalic(true);
    QTextCharFormat identifier;
    identifier.setForeground(QColor(0, 0, 128));
    QTextCharFormat number;
    number.setForeground(QColor(128, 0, 128));

    // The order of the alternatives matters: a quoted literal is tried first, so digits and words
    // inside it keep the literal's colour. The closing quote and brace are optional, which colours
    // an unfinished literal up to the end of the block while it is being typed. A name starts with
    // a letter or underscore, and the Unicode option lets Cyrillic letters count: "Цена*1,5" gives
    // the name "Цена" and the number "1,5".
    static const QRegularExpression tokens(QStringLiteral(
        R"("[^"]*"?|\{[^}]*\}?|\d+(?:[.,]\d+)?|[^\W\d][\w.]*)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = tokens.globalMatch(AText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QChar first = m.captured()[0];
        // The first character is enough to tell the kinds apart; a link in braces falls through to
        // the identifier format.
        const QTextCharFormat &format = first == u'"' ? text : first.isDigit() ? number : identifier;
        setFormat(int(m.capturedStart()), int(m.capturedLength()), format);
    }
}

// ------------------------------------------------------------ TFormulaEdit

TFormulaEdit::TFormulaEdit(QWidget *AParent) : QPlainTextEdit(AParent)
{
    setFont(MonospaceFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control, so it cannot put a tab character into the formula.
    setTabChangesFocus(true);
    // The document becomes the highlighter's parent and deletes it, so no pointer is kept.
    new TFormulaHighlighter(document());
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TFormulaEdit::UpdateBrackets);
    // Both signals are needed: deleting the character to the right of the caret changes the text
    // and perhaps the pair, but leaves the caret where it was.
    connect(this, &QPlainTextEdit::textChanged, this, &TFormulaEdit::UpdateBrackets);
}

void TFormulaEdit::keyPressEvent(QKeyEvent *AEvent)
{
    // The modifiers are not looked at, so Shift+Enter cannot add a line either and the text stays
    // one paragraph.
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
        AEvent->ignore(); // the dialog's default button takes it
        return;
    }
    QPlainTextEdit::keyPressEvent(AEvent);
}

void TFormulaEdit::insertFromMimeData(const QMimeData *ASource)
{
    // One paragraph: line breaks of pasted text become blanks.
    QString text = ASource->text();
    // The two-character break goes first, so "a\r\nb" becomes "a b" with one blank; the single
    // replacements alone would leave two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    insertPlainText(text);
}

// Builds a new menu on each call, with the items enabled for the selection and undo state of that
// moment. The editor is its parent, so a menu the caller does not delete stays until the editor
// goes.
QMenu *TFormulaEdit::CreatePopupMenu()
{
    auto *menu = new QMenu(this);
    const bool selected = textCursor().hasSelection();
    const bool editable = !isReadOnly();
    QAction *undo = menu->addAction(LoadLocalizedString(sFrmFormUndo), this, &QPlainTextEdit::undo);
    undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    undo->setEnabled(editable && document()->isUndoAvailable());
    menu->addSeparator();
    QAction *cut = menu->addAction(LoadLocalizedString(sFrmFormCut), this, &QPlainTextEdit::cut);
    cut->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    cut->setEnabled(selected && editable);
    QAction *copy = menu->addAction(LoadLocalizedString(sFrmFormCopy), this, &QPlainTextEdit::copy);
    copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    copy->setEnabled(selected);
    QAction *paste =
        menu->addAction(LoadLocalizedString(sFrmFormPaste), this, &QPlainTextEdit::paste);
    paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    paste->setEnabled(editable);
    QAction *del = menu->addAction(LoadLocalizedString(sFrmFormDelete), this,
                                   [this] { textCursor().removeSelectedText(); });
    del->setEnabled(selected && editable);
    menu->addSeparator();
    QAction *all =
        menu->addAction(LoadLocalizedString(sFrmFormSelectAll), this, &QPlainTextEdit::selectAll);
    all->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    return menu;
}

void TFormulaEdit::contextMenuEvent(QContextMenuEvent *AEvent)
{
    QMenu *menu = CreatePopupMenu();
    // exec returns after the menu has closed, so the menu can be deleted right away and does not
    // pile up under the editor.
    menu->exec(AEvent->globalPos());
    delete menu;
}

void TFormulaEdit::UpdateBrackets()
{
    QList<QTextEdit::ExtraSelection> selections;
    int bracket = -1, match = -1;
    // Both positions are reset when no bracket is found, so FMarked then reads (-1, -1) whatever
    // the call left in them.
    if (!FormulaBracketsAtCaret(toPlainText(), textCursor().position(), bracket, match))
        bracket = match = -1;
    FMarked = {bracket, match};
    for (int position : {bracket, match}) {
        // A position of -1 has nothing to paint; a bracket without a partner is thus marked alone.
        if (position < 0)
            continue;
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(255, 192, 203));
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(position);
        // Keeping the anchor stretches the selection over exactly one character: position 4
        // selects from 4 to 5.
        selection.cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        selections.append(selection);
    }
    // The new list replaces the former one, so an empty list also removes old marks.
    setExtraSelections(selections);
}

// ------------------------------------------------------------ TFormulaForm

TFormulaForm::TFormulaForm(const QString &ACaption, TCustomFormula *AFormula)
    : TWrappedForm(ACaption, 640, 330, {}, wfsSizeable), FFormula(AFormula),
      FPrompt(DefaultPromptSaveOnExit())
{
    if (Global())
        SetCaptionImage(Global()->iml16(), 207);
    // The editor is filled before its textChanged is connected to the form, so loading the formula
    // does not count as an edit. A null formula gives an empty editor.
    FEditor = new TFormulaEdit(Wrapper()->GetParentControl());
    FEditor->resize(600, 150);
    FEditor->setPlainText(AFormula ? AFormula->Formula() : QString());
    Wrapper()->AddControl(FEditor, woWidthFull | woHeightFull);
    FCheckLabel = new QLabel(Wrapper()->GetParentControl());
    FCheckLabel->setWordWrap(true);
    // Room for two lines of the label's font and 4 pixels more, reserved at once so that the
    // layout has a height before any message exists.
    FCheckLabel->resize(600, FCheckLabel->fontMetrics().height() * 2 + 4);
    FCheckLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Wrapper()->AddControl(FCheckLabel, woWidthFull);
    FInsertFunction = Wrapper()->AddStdButton(
        QStringLiteral("Вставить функцию"), [this](TCustomWrap *) { InsertFunctionClick(); }, {},
        {}, QStringLiteral("Вставить функцию..."));
    FInsertLink = Wrapper()->AddStdButton(
        QStringLiteral("Вставить ссылку"), [this](TCustomWrap *) { InsertLinkClick(); },
        woContinuesRow, {}, QStringLiteral("Вставить ссылку на значение..."));
    // Links are picked in the record picker; without one the command is hidden.
    FInsertLink->SetCustomVisible(SelectRecordFormAvailable());
    FHelp = new TUserWinButton(Wrapper()->GetParentControl());
    SetupHelpButton(FHelp, QStringLiteral("formula"), QStringLiteral("Как вводить формулу?"));
    if (Global())
        FHelp->SetPainter(Global()->WebLinkPainter);
    FHelp->SetOptions(boAutoWidth | boAutoHeight);
    FHelp->AdjustButtonSize();
    TControlWrap *help = Wrapper()->AddControl(FHelp, woContinuesRow | woAlignRight);
    help->SetCustomVisible(ApplicationSession()->ShowWebLinks());
    AddFooterWithOKCancelButtons();
    // No initial control is named because DoShow gives the focus to the editor itself.
    SetInitialControl(nullptr);
    QObject::connect(FEditor, &QPlainTextEdit::textChanged, FEditor, [this] { TextChanged(); });
    // FShowing starts as true and makes TextChanged return at once; from here on changes are taken
    // as the user's.
    FShowing = false;
}

TFormulaForm::~TFormulaForm() = default;

// Read-only is expressed through the OK button: while it is disabled the text cannot be confirmed,
// and DoCloseQuery, which looks at the same button, closes without asking to save.
void TFormulaForm::SetReadOnly(bool AReadOnly)
{
    OKButton()->SetCustomEnabled(!AReadOnly);
}

void TFormulaForm::TextChanged()
{
    if (FShowing)
        return;
    // The check waits for FormulaCheckDelay and does not run inside the keystroke. The label is
    // refreshed below in either case, so it follows the state even when no new check is scheduled.
    if (FCheck.TextChanged())
        PostProc(FEditor, FormulaCheckDelay, this, &TFormulaForm::CheckNow);
    FCheckLabel->setText(FCheck.Label());
}

void TFormulaForm::CheckNow(QObject *)
{
    // Without a formula object there is nothing to check against, and the label keeps its text.
    if (!FFormula)
        return;
    // The text is passed in from the editor, since the formula object is given it only after the
    // form has closed.
    FCheckLabel->setText(FCheck.Check(*FFormula, FEditor->toPlainText()));
}

void TFormulaForm::DoShow()
{
    // Clearing the flag makes the text shown at opening the unchanged state, so closing straight
    // away asks nothing. The first check then runs without the delay, and its result is there from
    // the start.
    FCheck.ClearChanged();
    CheckNow();
    FEditor->setFocus();
    // setPlainText leaves the caret at the beginning; typing is meant to go on at the end.
    FEditor->moveCursor(QTextCursor::End);
}

void TFormulaForm::DoOK()
{
    // The flag keeps DoCloseQuery from asking about a text just confirmed, and tells
    // FormulaFormExecute to take it over.
    FApplyed = true;
}

void TFormulaForm::DoCloseQuery(bool &ACanClose)
{
    // Nothing is asked when the text is already applied, was not changed, or could not be
    // confirmed because OK is disabled.
    if (FApplyed || !FCheck.Changed() || !OKButton()->Enabled())
        return;
    // The answer can set FApplyed as well as ACanClose, so a text may be applied without the OK
    // button having been pressed.
    ApplyCloseQueryAnswer(FPrompt(PromptSaveChangesMessage), FApplyed, ACanClose);
}

void TFormulaForm::InsertText(const QString &AText)
{
    // The focus was on the button or in a dialog before; giving it back lets the user type on
    // after the insertion.
    FEditor->setFocus();
    FEditor->textCursor().insertText(AText);
}

void TFormulaForm::InsertFunction(const TFaFunctionClass &AClass)
{
    const TFormulaInsertion insertion = FormulaFunctionInsertion(AClass);
    FEditor->setFocus();
    QTextCursor cursor = FEditor->textCursor();
    // The start is taken before the insertion, because insertText removes the selection and moves
    // the cursor behind the new text. With a selection starting at 4 and a Caret of 5, the caret
    // ends at 9.
    const int start = cursor.selectionStart();
    cursor.insertText(insertion.Text);
    cursor.setPosition(start + insertion.Caret);
    // textCursor() returns a copy, so the new caret position shows in the editor only once it is
    // set back.
    FEditor->setTextCursor(cursor);
}

void TFormulaForm::InsertFunctionClick()
{
    // Without the global object the defaults stay, no image list and indexes of -1, and the search
    // box has no picture.
    TInsertFormulaFunctionFormData data;
    if (Global()) {
        data.Images = Global()->iml16();
        data.ImageIndexSearch = SearchBoxImage;
        data.ImageIndexClose = SearchBoxClearImage;
    }
    // Stays null unless the picker is confirmed with a function, hence the second half of the
    // condition.
    const TFaFunctionClass *function = nullptr;
    if (InsertFormulaFunctionFormExecute(QStringLiteral("Вставка функции"), function, &data) &&
        function)
        InsertFunction(*function);
}

void TFormulaForm::InsertLinkClick()
{
    if (!FFormula || !SelectRecordFormAvailable())
        return;
    // The names are turned into a temporary table so that the ordinary record picker can show
    // them. The table is local and lives until the chosen name has been read from it.
    QStringList names;
    FFormula->GetLinkNames(names);
    TLinksTable links;
    links.CreateFromLinkNames(names);
    TID id;
    // The order of the tests matters. A cancelled picker and a confirmed one without a selection
    // drop out first; then Locate must find the record before IsGroup and NameField are read from
    // it. A group row is no value to link to, so it inserts nothing.
    if (!SelectRecordFormExecute(QStringLiteral("Вставка ссылки на значение"), &links, id, 780) ||
        id.isEmpty() || !links.Locate(id) || links.IsGroup()->Value())
        return;
    InsertText(links.NameField()->Value());
}

// AFormula must be a real object, since an applied text is written into it; when nothing was
// applied it keeps its text.
bool FormulaFormExecute(const QString &ACaption, bool AReadOnly, TCustomFormula *AFormula)
{
    LogInfo(QStringLiteral("FormulaFormExecute.Begin"));
    TFormulaForm form(ACaption, AFormula);
    form.SetReadOnly(AReadOnly);
    // The modal result is not used: Applyed() also covers a window that was closed and whose save
    // question was answered with yes.
    form.ShowModal();
    const bool result = form.Applyed();
    if (result)
        AFormula->SetFormula(FormulaTrimmedText(form.Editor()->toPlainText()));
    LogInfo(QStringLiteral("FormulaFormExecute.End %1").arg(result ? 1 : 0));
    return result;
}

// ------------------------------------------------------------ TInsertFormulaFunctionForm

namespace {

// Up and down in the search edit move the tree's selection.
class FrmFormSearchKeys : public QObject
{
public:
    // AOwner becomes the QObject parent and so deletes the filter; the tree is only referred to.
    FrmFormSearchKeys(QTreeWidget *ATree, QObject *AOwner) : QObject(AOwner), FTree(ATree) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        // False passes the event on, so typing and the other keys work in the search edit as
        // usual.
        if (AEvent->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down)
            return false;
        // The steps go over the visible rows, category headings included. With no current item
        // either key starts at the first top-level row.
        QTreeWidgetItem *current = FTree->currentItem();
        QTreeWidgetItem *next = current ? (key == Qt::Key_Up ? FTree->itemAbove(current)
                                                             : FTree->itemBelow(current))
                                        : FTree->topLevelItem(0);
        if (next)
            FTree->setCurrentItem(next);
        // The key is consumed even at the first or last row, where the selection has nowhere to go
        // and stays.
        return true;
    }

private:
    QTreeWidget *FTree;
};

} // namespace

TInsertFormulaFunctionForm::TInsertFormulaFunctionForm(const QString &ACaption,
                                                       const TInsertFormulaFunctionFormData *AData)
    : TWrappedForm(ACaption, 640, 460, {}, wfsSizeable)
{
    // The struct is copied, but its font and image list are only pointers, so the caller must keep
    // both alive while the form exists.
    if (AData)
        FData = *AData;
    QWidget *parent = Wrapper()->GetParentControl();
    FSearch = new QLineEdit(parent);
    FSearch->setPlaceholderText(QStringLiteral("Поиск"));
    FSearch->resize(260, FSearch->sizeHint().height());
    // One action serves as the picture in the edit and as its clear button; UpdateSearchImage
    // switches between the two.
    FSearchAction = FSearch->addAction(QIcon(), QLineEdit::TrailingPosition);
    QObject::connect(FSearchAction, &QAction::triggered, FSearch, [this] { FSearch->clear(); });
    Wrapper()->AddControl(FSearch, woWidthFull);
    FTree = new QTreeWidget(parent);
    FTree->setHeaderHidden(true);
    FTree->setRootIsDecorated(false);
    FTree->setIndentation(12);
    FTree->resize(240, 300);
    Wrapper()->AddControl(FTree, woHeightFull);
    FDescription = new QPlainTextEdit(parent);
    FDescription->setReadOnly(true);
    FDescription->setFrameShape(QFrame::NoFrame);
    FDescription->resize(340, 300);
    Wrapper()->AddControl(FDescription, woContinuesRow | woWidthFull | woHeightFull);
    AddFooterWithOKCancelButtons();
    if (FData.Font) {
        FSearch->setFont(*FData.Font);
        FTree->setFont(*FData.Font);
        FDescription->setFont(*FData.Font);
    } else {
        QFont font = FSearch->font();
        font.setPointSize(14);
        FSearch->setFont(font);
        font = FTree->font();
        font.setPointSize(font.pointSize() + 1);
        FTree->setFont(font);
    }
    // The size hint depends on the font set just above, so the height taken earlier no longer
    // fits.
    FSearch->resize(260, FSearch->sizeHint().height());
    FSearch->installEventFilter(new FrmFormSearchKeys(FTree, FSearch));
    QObject::connect(FSearch, &QLineEdit::textChanged, FSearch, [this] {
        // The picture follows each change at once, while rebuilding the tree is put off by
        // PostProc.
        UpdateSearchImage();
        PostProc(FSearch, 300, QByteArrayLiteral("FrmFormRefilter"),
                 [this](QObject *) { Refilter(); });
    });
    QObject::connect(FTree, &QTreeWidget::currentItemChanged, FTree, [this] { SelectionChanged(); });
    // A double click takes the same way as the OK button, so DoOK still judges what is selected.
    QObject::connect(FTree, &QTreeWidget::itemDoubleClicked, FTree, [this] { OKClick(); });
    UpdateSearchImage();
    // Filled directly and not through Refilter, which would find the empty search text equal to
    // the empty filter and return.
    Fill();
    SetInitialControl(nullptr);
}

void TInsertFormulaFunctionForm::UpdateSearchImage()
{
    const int index = FSearch->text().isEmpty() ? FData.ImageIndexSearch : FData.ImageIndexClose;
    QIcon icon;
    // The range test also covers the default index of -1; the action then gets an empty icon.
    if (FData.Images && index >= 0 && index < FData.Images->Count())
        icon = QIcon(QPixmap::fromImage(FData.Images->Image(index)));
    FSearchAction->setIcon(icon);
    // With nothing typed there is nothing to clear, so the picture cannot be clicked.
    FSearchAction->setEnabled(!FSearch->text().isEmpty());
}

void TInsertFormulaFunctionForm::Refilter()
{
    const QString filter = FSearch->text().toLower();
    // Going from "Sum" to "sum" leaves the lower-cased filter equal, so the tree with its
    // selection is kept.
    if (filter == FFilter)
        return;
    // Stored before Fill, which takes the filter from this field.
    FFilter = filter;
    Fill();
}

void TInsertFormulaFunctionForm::Fill()
{
    FTree->clear();
    QTreeWidgetItem *first = nullptr;
    for (const TFormulaPickerCategory &category :
         FormulaPickerCategories(FormulaFunctions(), FFilter)) {
        auto *node = new QTreeWidgetItem(FTree, {category.Caption});
        QFont bold = node->font(0);
        bold.setBold(true);
        node->setFont(0, bold);
        for (const TFaFunctionClass *function : category.Functions) {
            auto *item = new QTreeWidgetItem(node, {function->Data.Name});
            // The item holds just the address of the function class, which the tree does not own.
            // Category nodes get no such data, and that is how SelectedFunction tells them apart.
            item->setData(0, FrmFormClassRole, QVariant::fromValue<quintptr>(quintptr(function)));
            // The first function, not its category, is remembered, so a search can be confirmed
            // without touching the tree.
            if (!first)
                first = item;
        }
        node->setExpanded(true);
    }
    // With no match this is null and the tree is left without a current item.
    FTree->setCurrentItem(first);
    if (first)
        FTree->scrollToItem(first, QAbstractItemView::PositionAtTop);
    // Called by hand because currentItemChanged is not sent when the current item was null and
    // stays null; the description is brought into line either way.
    SelectionChanged();
}

const TFaFunctionClass *TInsertFormulaFunctionForm::SelectedFunction() const
{
    QTreeWidgetItem *item = FTree->currentItem();
    if (!item)
        return nullptr;
    // For a category the missing data reads as 0, which becomes nullptr here.
    return reinterpret_cast<const TFaFunctionClass *>(
        item->data(0, FrmFormClassRole).value<quintptr>());
}

void TInsertFormulaFunctionForm::SelectionChanged()
{
    const TFaFunctionClass *function = SelectedFunction();
    // A category or an empty tree clears the text, so no description of an earlier function
    // remains.
    FDescription->setPlainText(function ? FormulaFunctionDescription(*function) : QString());
}

void TInsertFormulaFunctionForm::DoOK()
{
    // EAbort breaks off the OK when a category or nothing is selected, so neither passes as an
    // answer.
    if (!SelectedFunction())
        throw EAbort();
}

bool InsertFormulaFunctionFormExecute(const QString &ACaption, const TFaFunctionClass *&AFunction,
                                      const TInsertFormulaFunctionFormData *AParams)
{
    LogInfo(QStringLiteral("InsertFormulaFunctionFormExecute"));
    TInsertFormulaFunctionForm form(ACaption, AParams);
    // AFunction is written only after both tests, so a cancelled picker leaves the caller's
    // pointer alone.
    if (form.ShowModal() != mrOk || !form.SelectedFunction())
        return false;
    AFunction = form.SelectedFunction();
    return true;
}
