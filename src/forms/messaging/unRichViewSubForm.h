#pragma once
// The formatted-text editor of message bodies: a rich-text editor with its
// tool bar (font, size, bold, italic, underline, colours, alignment, lists,
// pictures, tables, links) and the previews of the body in the browser as
// HTML or PDF. Its stored form is one opaque text (EncodeRichViewSource),
// its body for sending self-contained HTML with the pictures as data
// addresses; template macros are filled in the document itself.
//
//   auto *editor = new TRichViewSubForm(parent);
//   editor->Initialize(rvoHTMLPreview | rvoPDFPreview);
//   editor->SetContentSource(tpl->BodySource);
#include <QWidget>

#include <functional>

class QComboBox;
class QFontComboBox;
class QTextCharFormat;
class QTextEdit;
class QToolBar;
class QToolButton;
class TMacros;

enum TRichViewOption : int {
    rvoRuler = 1,
    rvoHTMLPreview = 2,
    rvoPDFPreview = 4,
};

class TRichViewSubForm : public QWidget
{
    Q_OBJECT
public:
    explicit TRichViewSubForm(QWidget *AParent = nullptr);
    // Deletes the preview files.
    ~TRichViewSubForm() override;

    // The preview buttons by the options (the PDF one only while the session
    // shows web links); the tool bar of previews shows when one of them does.
    void Initialize(int AOptions);

    // The stored form; an empty text is an empty document. A damaged text
    // leaves the document empty and raises.
    QString GetContentSource() const;
    void SetContentSource(const QString &ASource);
    // The document as HTML whose pictures are data addresses and whose macro
    // names carry no formatting inside their braces.
    QString GetContentPreparedHTML() const;
    // Condition blocks, plain macros, pictures, blocks of table rows with
    // their counts and sums, and macros in link targets.
    void ReplaceMacros(TMacros *AMacros);
    // Loads HTML (pictures given as data addresses are shown).
    void SetHTML(const QString &AHTML);
    QString PlainText() const;
    bool IsEmpty() const;

    // The previews: the prepared HTML written into a temporary file that is
    // kept while it exists, and opened by the desktop; the PDF made from it
    // by the word processor.
    void PreviewHTML();
    void PreviewPDF();
    QString PreviewHTMLFile() const { return FPreviewHTMLFile; }
    QString PreviewPDFFile() const { return FPreviewPDFFile; }

    QTextEdit *Editor() const { return FEditor; }
    QToolButton *HTMLPreviewButton() const { return FPreviewHTMLButton; }
    QToolButton *PDFPreviewButton() const { return FPreviewPDFButton; }
    QToolBar *PreviewBar() const { return FPreviewBar; }

    void SetOnDataChanged(std::function<void()> AHandler) { FOnDataChanged = std::move(AHandler); }

private:
    void BuildToolBar(QToolBar *ABar);
    void MergeFormat(const QTextCharFormat &AFormat);
    void ShowCurrentFormat();
    void InsertPicture();
    void InsertTable();
    void InsertLink();
    void DataChanged();

    QTextEdit *FEditor = nullptr;
    QToolBar *FPreviewBar = nullptr;
    QToolButton *FPreviewHTMLButton = nullptr;
    QToolButton *FPreviewPDFButton = nullptr;
    QFontComboBox *FFontBox = nullptr;
    QComboBox *FSizeBox = nullptr;
    QToolButton *FBold = nullptr;
    QToolButton *FItalic = nullptr;
    QToolButton *FUnderline = nullptr;
    QString FPreviewHTMLFile;
    QString FPreviewPDFFile;
    int FUpdateCount = 0;
    std::function<void()> FOnDataChanged;
};

// Registers the data addresses of the HTML's pictures as the document's
// resources, so that the editor shows them and writes them back unchanged.
class QTextDocument;
void AddInlinePicturesToDocument(QTextDocument *ADocument, const QString &AHTML);
