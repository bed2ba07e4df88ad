#pragma once
// The formula editor: a one-paragraph code editor checked shortly after each
// change, with the bracket pair at the caret marked, a searchable picker of
// the built-in functions and the insertion of links to named values.
#include "controls/layout/baWrappedForm.h"
#include "forms/prices/unFormulaFormRules.h"

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

#include <functional>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;
class TCustomFormula;
class TImageList;
class TUserWinButton;

// Text literals teal italic, identifiers and links navy, numbers purple.
class TFormulaHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &AText) override;
};

// The editor: one paragraph (Enter does nothing), wrapped, no scroll bars,
// the bracket at the caret and its partner on pink.
class TFormulaEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TFormulaEdit(QWidget *AParent = nullptr);
    // The marked positions (bracket, partner or -1), none: (-1, -1).
    QPair<int, int> MarkedBrackets() const { return FMarked; }
    // The pop-up menu (built on first use, items enabled for the selection).
    QMenu *CreatePopupMenu();

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;
    void contextMenuEvent(QContextMenuEvent *AEvent) override;
    void insertFromMimeData(const QMimeData *ASource) override;

private:
    void UpdateBrackets();
    QPair<int, int> FMarked{-1, -1};
};

// The answer "Сохранить изменения?" (mrYes, mrNo or mrCancel); tests replace it.
using TPromptSaveOnExitProc = std::function<int(const QString &AMessage)>;
TPromptSaveOnExitProc DefaultPromptSaveOnExit();
extern const QString PromptSaveChangesMessage; // "Сохранить изменения?"

class TFormulaForm : public TWrappedForm
{
public:
    TFormulaForm(const QString &ACaption, TCustomFormula *AFormula);
    ~TFormulaForm() override;

    TFormulaEdit *Editor() const { return FEditor; }
    QLabel *CheckLabel() const { return FCheckLabel; }
    TStdButtonWrap *InsertFunctionButton() const { return FInsertFunction; }
    TStdButtonWrap *InsertLinkButton() const { return FInsertLink; }
    TUserWinButton *HelpButton() const { return FHelp; }
    bool Applyed() const { return FApplyed; }
    bool Changed() const { return FCheck.Changed(); }
    const TFormulaCheckState &CheckState() const { return FCheck; }
    void SetReadOnly(bool AReadOnly);
    void SetPromptSaveOnExit(TPromptSaveOnExitProc AProc) { FPrompt = std::move(AProc); }

    // The deferred check (run by the timer; tests call it directly).
    void CheckNow(QObject *ASender = nullptr);
    // Puts a function in place of the selection, with its separators.
    void InsertFunction(const TFaFunctionClass &AClass);
    // Puts a text in place of the selection.
    void InsertText(const QString &AText);
    void InsertFunctionClick();
    void InsertLinkClick();

protected:
    void DoOK() override;
    void DoShow() override;
    void DoCloseQuery(bool &ACanClose) override;

private:
    void TextChanged();

    TCustomFormula *FFormula;
    TFormulaEdit *FEditor = nullptr;
    QLabel *FCheckLabel = nullptr;
    TStdButtonWrap *FInsertFunction = nullptr;
    TStdButtonWrap *FInsertLink = nullptr;
    TUserWinButton *FHelp = nullptr;
    TFormulaCheckState FCheck;
    TPromptSaveOnExitProc FPrompt;
    bool FApplyed = false;
    bool FShowing = true;
};

// Edits AFormula's text; true when the edited text (trimmed) was applied.
bool FormulaFormExecute(const QString &ACaption, bool AReadOnly, TCustomFormula *AFormula);

struct TInsertFormulaFunctionFormData {
    const QFont *Font = nullptr;
    TImageList *Images = nullptr;
    int ImageIndexSearch = -1;
    int ImageIndexClose = -1;
};

// The function picker.
class TInsertFormulaFunctionForm : public TWrappedForm
{
public:
    TInsertFormulaFunctionForm(const QString &ACaption,
                               const TInsertFormulaFunctionFormData *AData);

    QLineEdit *SearchEdit() const { return FSearch; }
    QTreeWidget *Tree() const { return FTree; }
    QPlainTextEdit *Description() const { return FDescription; }
    const QString &Filter() const { return FFilter; }
    // The selected function, nullptr for none or a category.
    const TFaFunctionClass *SelectedFunction() const;
    // Refills the tree when the lower-cased search text differs from the filter.
    void Refilter();

protected:
    void DoOK() override;

private:
    void Fill();
    void SelectionChanged();
    void UpdateSearchImage();

    QLineEdit *FSearch = nullptr;
    QAction *FSearchAction = nullptr;
    QTreeWidget *FTree = nullptr;
    QPlainTextEdit *FDescription = nullptr;
    TInsertFormulaFunctionFormData FData;
    QString FFilter;
};

// True with the chosen function when the user confirmed with one selected.
bool InsertFormulaFunctionFormExecute(const QString &ACaption, const TFaFunctionClass *&AFunction,
                                      const TInsertFormulaFunctionFormData *AParams);
