#pragma once
// The body editor of message templates and send tasks: one panel offering
// the formats a channel accepts — plain text, HTML code (edited, viewed, or
// both side by side with a live view), RTF (shown and edited as formatted
// text, kept as RTF through the word processor), a Word or LibreOffice
// Writer document converted to HTML, and formatted text. Switching formats
// carries the content over as text; macros are filled in the format at hand.
//
//   editor->Initialize(TextModes({tmPlain, tmHTMLCode, tmRTF, tmRichView}));
//   editor->SetMode(tmRTF);
//   editor->SetAsTextSource(task->BodySource);
//   const QString html = editor->GetAsTextPreparedHTML();
#include "messaging/unEmail.h"

#include <QWidget>

#include <functional>
#include <initializer_list>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabBar;
class QTextBrowser;
class QTimer;
class TMacros;
class TRichViewSubForm;
class TTlmMemoField;

// A set of TTextMode values, one bit each.
using TTextModes = int;
TTextModes TextModes(std::initializer_list<TTextMode> AModes);

class TRichEditSubForm : public QWidget
{
    Q_OBJECT
public:
    enum TRealTextMode {
        rtmPlain,
        rtmHTMLCode,
        rtmHTMLView,
        rtmHTMLBoth,
        rtmRTF,
        rtmHTMLFromFile,
        rtmRichView,
    };

    explicit TRichEditSubForm(QWidget *AParent = nullptr);
    ~TRichEditSubForm() override;

    // The formats offered, in the order plain, HTML, RTF, document,
    // formatted text; the first is chosen. Plain text alone hides the tool
    // panel.
    void Initialize(TTextModes AAcceptedModes);
    TTextModes AcceptedModes() const { return FAcceptedModes; }

    TTextMode GetMode() const;
    void SetMode(TTextMode AMode);
    TRealTextMode RealMode() const { return FMode; }

    // The content as text in the current format: the plain text, the HTML
    // code, the RTF text, the converted HTML of a document, the formatted
    // text's plain text.
    QString GetAsHTMLCode();
    void SetAsHTMLCode(const QString &AText, bool AKeepContent = false);
    // The stored form of RTF, of a document (its file name, CR LF, its
    // bytes) and of formatted text; empty for the others.
    QString GetAsTextSource();
    void SetAsTextSource(const QString &AText);
    // The body for sending as HTML: RTF converted, formatted text prepared;
    // empty for an empty editor and for the other formats.
    QString GetAsTextPreparedHTML();
    // Writes the content into the current record: ABody takes the HTML
    // code; with e-mail fields, their mode and, for RTF and formatted text,
    // the source and the prepared HTML (cleared for the other formats).
    void StoreBody(TTlmMemoField *ABody, const TEmailBodyFields *AEmail);
    bool GetIsEmpty() const;
    // The macros filled in the current format.
    void ReplaceMacros(TMacros *AMacros);
    // Refreshes the HTML view after the owner changed the content.
    void tcHTMLChange();

    void SetOnDataChanged(std::function<void()> AHandler) { FOnDataChanged = std::move(AHandler); }

    // ---- the controls, for the owner and tests
    QWidget *pn1 = nullptr;
    QComboBox *cbMode = nullptr;
    QTabBar *tcHTML = nullptr;
    QPlainTextEdit *mm1 = nullptr;
    TRichViewSubForm *re1 = nullptr;
    QWidget *pnHTML = nullptr;
    QSplitter *splHTML = nullptr;
    QWidget *pnHTMLFromFile = nullptr;
    QPlainTextEdit *mmHTMLFromFile = nullptr;
    QPushButton *btLoadFile = nullptr;
    QPushButton *btSaveFile = nullptr;
    QPlainTextEdit *HTMLEditor() const { return FHTMLEditor; }
    QTextBrowser *HTMLWebBrowser() const { return FHTMLWebBrowser; }
    TRichViewSubForm *RichViewSubForm() const { return FRichViewSubForm; }
    QTimer *tmHTML = nullptr;

    // Loads a document file into the documents format (the "Загрузить
    // файл..." command without its file dialog).
    void LoadDocumentFile(const QString &AFileName);
    // Writes the kept document into the file ("Сохранить файл...").
    void SaveDocumentFile(const QString &AFileName);

private:
    void SetRealMode(TRealTextMode AMode, bool AKeepContent);
    void CreateHTMLEditor();
    void CreateHTMLBrowser();
    void CreateRichViewSubForm();
    void WriteHTMLView(const QString &AHTML);
    void HTMLTimer();
    void SetRTFText(const QString &ARTF);
    QString GetRTFText();
    void DataChanged();
    void LoadFileClick();
    void SaveFileClick();

    TTextModes FAcceptedModes = 0;
    TRealTextMode FMode = rtmPlain;
    // The current mode's controls are shown (not before Initialize).
    bool FModeShown = false;
    int FUpdateCount = 0;
    QPlainTextEdit *FHTMLEditor = nullptr;
    QTextBrowser *FHTMLWebBrowser = nullptr;
    double FHTMLSplitPos = 0.5;
    QString FFileContent;
    TRichViewSubForm *FRichViewSubForm = nullptr;
    // The RTF text of re1 and whether the user changed re1 since.
    QString FRTFSource;
    bool FRTFEdited = false;
    std::function<void()> FOnDataChanged;
};

// Gives a plain-text control the context menu of the body editor
// ("&Отменить", "&Вырезать", "&Копировать", "Вст&авить", "&Удалить",
// "Выделить в&се"); cut, copy and delete only with a selection.
void InstallBodyEditorContextMenu(QPlainTextEdit *AEdit);
