/*
 * Edits one message body in a choice of formats, each with its own child editor, of which FMode
 * names the one in use. SetMode turns a format into a real mode and SetRealMode shows the matching
 * editor and carries the text over. The body has two forms: the text of GetAsHTMLCode, and for
 * RTF, document files and formatted text also a source, read by GetAsTextSource. Changes made by
 * code raise FUpdateCount, so that only the user's edits start the preview timer, mark the RTF as
 * edited or reach FOnDataChanged. Initialize must be called first, to fill the format list and
 * show an editor.
 */
#include "forms/messaging/unRichEditSubForm.h"

#include "base/files/cuAtomicFile.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baPlatform.h"
#include "documents/unRichEditUtils.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "forms/messaging/unRichViewSubForm.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

struct RichEditFormat {
    TTextMode Mode;
    const char16_t *Caption;
};
// The order here is the order in the format list, and the first accepted entry becomes the
// starting format.
const RichEditFormat RichEditFormats[] = {
    {tmPlain, u"Простой текст"},
    {tmHTMLCode, u"HTML"},
    {tmRTF, u"RTF"},
    {tmHTMLFromFile, u"Файл MS Word или LibreOffice Writer"},
    {tmRichView, u"Текст с форматированием"},
};

const QString RichEditDocumentFilter = QStringLiteral(
    "Документ (*.doc);;Документ (*.docx);;Документ (*.odt)");

bool IsHTMLRealMode(TRichEditSubForm::TRealTextMode AMode)
{
    return AMode == TRichEditSubForm::rtmHTMLCode || AMode == TRichEditSubForm::rtmHTMLView ||
           AMode == TRichEditSubForm::rtmHTMLBoth;
}

} // namespace

// A mode's enum value is its bit number in the mask. Repeating a mode changes nothing, and an
// empty list gives 0.
TTextModes TextModes(std::initializer_list<TTextMode> AModes)
{
    TTextModes result = 0;
    for (TTextMode mode : AModes)
        result |= 1 << int(mode);
    return result;
}

void InstallBodyEditorContextMenu(QPlainTextEdit *AEdit)
{
    AEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    // The editor is also the context of the connection, so the handler goes away with it. The menu
    // is built anew for each request, so its items reflect the selection and the undo state of
    // that moment.
    QObject::connect(AEdit, &QWidget::customContextMenuRequested, AEdit, [AEdit](const QPoint &APos) {
        QMenu menu(AEdit);
        const bool selection = AEdit->textCursor().hasSelection();
        const bool writable = !AEdit->isReadOnly();
        QAction *undo = menu.addAction(QStringLiteral("&Отменить"), AEdit, &QPlainTextEdit::undo);
        undo->setEnabled(writable && AEdit->document()->isUndoAvailable());
        menu.addSeparator();
        menu.addAction(QStringLiteral("&Вырезать"), AEdit, &QPlainTextEdit::cut)
            ->setEnabled(writable && selection);
        menu.addAction(QStringLiteral("&Копировать"), AEdit, &QPlainTextEdit::copy)->setEnabled(selection);
        menu.addAction(QStringLiteral("Вст&авить"), AEdit, &QPlainTextEdit::paste)->setEnabled(writable);
        // textCursor() returns a copy, but removing through it changes the document itself and can
        // be undone.
        menu.addAction(QStringLiteral("&Удалить"), AEdit, [AEdit] { AEdit->textCursor().removeSelectedText(); })
            ->setEnabled(writable && selection);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Выделить в&се"), AEdit, &QPlainTextEdit::selectAll);
        ShowPopupMenu(&menu, AEdit->viewport()->mapToGlobal(APos));
    });
}

TRichEditSubForm::TRichEditSubForm(QWidget *AParent) : QWidget(AParent)
{
    // All the editors share this one layout; SetRealMode shows the one in use and hides the rest.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    pn1 = new QWidget(this);
    pn1->setObjectName(QStringLiteral("pn1"));
    auto *tools = new QHBoxLayout(pn1);
    tools->setContentsMargins(0, 0, 0, 0);
    auto *modeLabel = new QLabel(QStringLiteral("Формат текста"), pn1);
    cbMode = new QComboBox(pn1);
    cbMode->setObjectName(QStringLiteral("cbMode"));
    modeLabel->setBuddy(cbMode);
    tools->addWidget(modeLabel);
    tools->addWidget(cbMode);
    tcHTML = new QTabBar(pn1);
    tcHTML->setObjectName(QStringLiteral("tcHTML"));
    tcHTML->addTab(QStringLiteral("  Редактирование  "));
    tcHTML->addTab(QStringLiteral("  Просмотр  "));
    tcHTML->addTab(QStringLiteral("  Вместе  "));
    tcHTML->setDrawBase(false);
    tools->addSpacing(8);
    tools->addWidget(tcHTML);
    tools->addStretch(1);
    layout->addWidget(pn1);

    mm1 = new QPlainTextEdit(this);
    mm1->setObjectName(QStringLiteral("mm1"));
    InstallBodyEditorContextMenu(mm1);
    layout->addWidget(mm1, 1);

    re1 = new TRichViewSubForm(this);
    re1->setObjectName(QStringLiteral("re1"));
    re1->Initialize(0);
    layout->addWidget(re1, 1);

    pnHTML = new QWidget(this);
    pnHTML->setObjectName(QStringLiteral("pnHTML"));
    auto *htmlLayout = new QVBoxLayout(pnHTML);
    htmlLayout->setContentsMargins(0, 0, 0, 0);
    splHTML = new QSplitter(Qt::Horizontal, pnHTML);
    splHTML->setObjectName(QStringLiteral("splHTML"));
    // Neither the code nor the preview can be dragged down to nothing.
    splHTML->setChildrenCollapsible(false);
    htmlLayout->addWidget(splHTML);
    layout->addWidget(pnHTML, 1);

    pnHTMLFromFile = new QWidget(this);
    pnHTMLFromFile->setObjectName(QStringLiteral("pnHTMLFromFile"));
    auto *fileLayout = new QVBoxLayout(pnHTMLFromFile);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    auto *fileButtons = new QHBoxLayout;
    btLoadFile = new QPushButton(QStringLiteral("Загрузить файл..."), pnHTMLFromFile);
    btSaveFile = new QPushButton(QStringLiteral("Сохранить файл..."), pnHTMLFromFile);
    fileButtons->addWidget(btLoadFile);
    fileButtons->addWidget(btSaveFile);
    fileButtons->addStretch(1);
    fileLayout->addLayout(fileButtons);
    mmHTMLFromFile = new QPlainTextEdit(pnHTMLFromFile);
    mmHTMLFromFile->setObjectName(QStringLiteral("mmHTMLFromFile"));
    mmHTMLFromFile->setReadOnly(true);
    InstallBodyEditorContextMenu(mmHTMLFromFile);
    fileLayout->addWidget(mmHTMLFromFile, 1);
    layout->addWidget(pnHTMLFromFile, 1);

    tmHTML = new QTimer(this);
    // Each edit restarts the timer, so the preview is rebuilt 1.5 seconds after the last keystroke
    // and not once per key.
    tmHTML->setSingleShot(true);
    tmHTML->setInterval(1500);
    connect(tmHTML, &QTimer::timeout, this, [this] { HTMLTimer(); });

    connect(mm1, &QPlainTextEdit::textChanged, this, [this] { DataChanged(); });
    re1->SetOnDataChanged([this] {
        // Only an edit by the user makes the editor's content newer than FRTFSource. Marking a
        // load as an edit would send untouched RTF through HTML and back on the next read.
        if (FUpdateCount == 0)
            FRTFEdited = true;
        DataChanged();
    });
    // activated is emitted for the user's choice only, so the setCurrentIndex calls in this class
    // do not come back here.
    connect(cbMode, &QComboBox::activated, this, [this](int AIndex) {
        RunHandlingExceptions([&] { SetMode(TTextMode(cbMode->itemData(AIndex).toInt())); });
    });
    connect(tcHTML, &QTabBar::currentChanged, this, [this](int) {
        // currentChanged also fires when SetRealMode moves the tab itself; without the test on
        // FUpdateCount it would enter SetRealMode again.
        if (FUpdateCount > 0 || !IsHTMLRealMode(FMode))
            return;
        // The tab index is an offset from rtmHTMLCode: 0 is the code, 1 the view, 2 both. The
        // three enum values must stay consecutive and in the order of the tabs.
        RunHandlingExceptions([&] { SetRealMode(TRealTextMode(rtmHTMLCode + tcHTML->currentIndex()), false); });
    });
    connect(btLoadFile, &QPushButton::clicked, this, [this] { RunHandlingExceptions([this] { LoadFileClick(); }); });
    connect(btSaveFile, &QPushButton::clicked, this, [this] { RunHandlingExceptions([this] { SaveFileClick(); }); });

    // Only mm1 stays visible until Initialize chooses a mode.
    re1->hide();
    pnHTML->hide();
    pnHTMLFromFile->hide();
    tcHTML->hide();
}

TRichEditSubForm::~TRichEditSubForm() = default;

void TRichEditSubForm::Initialize(TTextModes AAcceptedModes)
{
    LogInfo(QStringLiteral("RichEditSubForm.Initialize"));
    FAcceptedModes = AAcceptedModes;
    ++FUpdateCount;
    cbMode->clear();
    for (const RichEditFormat &format : RichEditFormats)
        if (FAcceptedModes & (1 << int(format.Mode)))
            cbMode->addItem(QString::fromUtf16(format.Caption), int(format.Mode));
    --FUpdateCount;
    // With plain text as the only format there is nothing to choose, so the whole tool row is
    // hidden.
    pn1->setVisible(FAcceptedModes != TextModes({tmPlain}));
    if (cbMode->count() > 0) {
        cbMode->setCurrentIndex(0);
        // Makes SetMode run SetRealMode even when FMode already equals the first format, since the
        // visible editors have not been set up for it yet.
        FModeShown = false;
        SetMode(TTextMode(cbMode->itemData(0).toInt()));
    }
}

TTextMode TRichEditSubForm::GetMode() const
{
    // The three HTML modes differ only in what is visible and count as one format, so the chosen
    // tab is not part of the result.
    switch (FMode) {
    case rtmHTMLCode:
    case rtmHTMLView:
    case rtmHTMLBoth:
        return tmHTMLCode;
    case rtmRTF:
        return tmRTF;
    case rtmHTMLFromFile:
        return tmHTMLFromFile;
    case rtmRichView:
        return tmRichView;
    default:
        return tmPlain;
    }
}

void TRichEditSubForm::SetMode(TTextMode AMode)
{
    TRealTextMode mode = rtmPlain;
    switch (AMode) {
    case tmHTMLCode:
        // Returns to the tab that was last open. The bound turns the -1 of a bar without a current
        // tab into the code tab.
        mode = TRealTextMode(rtmHTMLCode + qBound(0, tcHTML->currentIndex(), 2));
        break;
    case tmRTF:
        mode = rtmRTF;
        break;
    case tmHTMLFromFile:
        mode = rtmHTMLFromFile;
        break;
    case tmRichView:
        mode = rtmRichView;
        break;
    default:
        break;
    }
    if (FMode != mode || !FModeShown)
        SetRealMode(mode, false);
}

void TRichEditSubForm::SetRealMode(TRealTextMode AMode, bool AKeepContent)
{
    TWaitCursor wait;
    const TRealTextMode old = FMode;
    // Has to be read before FMode changes, because GetAsHTMLCode takes the text from the editor
    // FMode names.
    const QString text = GetAsHTMLCode();
    const bool html = IsHTMLRealMode(AMode);
    // A switch between the HTML tabs keeps the code as it is.
    const bool keep = AKeepContent || (html && IsHTMLRealMode(old));
    // Covers the tab and visibility changes below, whose signals would otherwise be taken for the
    // user's.
    ++FUpdateCount;
    tcHTML->setVisible(html);
    pnHTML->setVisible(html);
    if (html) {
        tcHTML->setCurrentIndex(int(AMode) - int(rtmHTMLCode));
        // Needed for the view tab as well: the editor holds the HTML that the getters read, even
        // while it is hidden.
        CreateHTMLEditor();
        FHTMLEditor->setVisible(AMode != rtmHTMLView);
        if (AMode != rtmHTMLCode)
            CreateHTMLBrowser();
        if (FHTMLWebBrowser)
            FHTMLWebBrowser->setVisible(AMode != rtmHTMLCode);
        if (AMode == rtmHTMLBoth) {
            // The stored share is turned into pixels with at least 30 left on each side: at a
            // width of 600, a share of 0.25 gives 150 and 450, and a share of 0.01 gives 30 and
            // 570. A splitter not laid out yet counts as 200 wide.
            const int width = qMax(splHTML->width(), 200);
            const int left = qBound(30, int(width * FHTMLSplitPos), qMax(30, width - 30));
            splHTML->setSizes({left, width - left});
        }
    }
    if (AMode == rtmRichView)
        CreateRichViewSubForm();
    if (FRichViewSubForm)
        FRichViewSubForm->setVisible(AMode == rtmRichView);
    mm1->setVisible(AMode == rtmPlain);
    re1->setVisible(AMode == rtmRTF);
    pnHTMLFromFile->setVisible(AMode == rtmHTMLFromFile);
    // Must be set before SetAsHTMLCode, which writes into the editor of the new mode.
    FMode = AMode;
    FModeShown = true;
    --FUpdateCount;
    // With keep set the HTML editor is not rewritten, so its cursor and undo history survive a
    // change of tabs, and only the preview is refreshed.
    SetAsHTMLCode(text, keep);
    ++FUpdateCount;
    const int index = cbMode->findData(int(GetMode()));
    // A mode outside the accepted formats is not in the list; the list then keeps its selection.
    if (index >= 0)
        cbMode->setCurrentIndex(index);
    --FUpdateCount;
}

void TRichEditSubForm::CreateHTMLEditor()
{
    if (FHTMLEditor)
        return;
    FHTMLEditor = new QPlainTextEdit(splHTML);
    FHTMLEditor->setObjectName(QStringLiteral("HTMLEditor"));
    FHTMLEditor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FHTMLEditor->setFont(mono);
    InstallBodyEditorContextMenu(FHTMLEditor);
    // Index 0 keeps the code to the left of the preview.
    splHTML->insertWidget(0, FHTMLEditor);
    connect(FHTMLEditor, &QPlainTextEdit::textChanged, this, [this] {
        // Text set by code needs no timer, because SetAsHTMLCode writes the preview itself.
        if (FUpdateCount > 0)
            return;
        tmHTML->start();
        DataChanged();
    });
    connect(splHTML, &QSplitter::splitterMoved, this, [this](int APos, int) {
        // Kept as a share of the width, so it still fits after a resize: a handle at 150 of 600 is
        // stored as 0.25.
        if (splHTML->width() > 0)
            FHTMLSplitPos = double(APos) / splHTML->width();
    });
}

void TRichEditSubForm::CreateHTMLBrowser()
{
    if (FHTMLWebBrowser)
        return;
    FHTMLWebBrowser = new QTextBrowser(splHTML);
    FHTMLWebBrowser->setObjectName(QStringLiteral("HTMLWebBrowser"));
    // A click on a link must not replace the preview with another page.
    FHTMLWebBrowser->setOpenLinks(false);
    FHTMLWebBrowser->setAcceptDrops(false);
    splHTML->addWidget(FHTMLWebBrowser);
}

void TRichEditSubForm::CreateRichViewSubForm()
{
    if (FRichViewSubForm)
        return;
    FRichViewSubForm = new TRichViewSubForm(this);
    FRichViewSubForm->setObjectName(QStringLiteral("RichViewSubForm"));
    // The previews are offered only where HTML code or document files are accepted. The formats
    // are read once, when the editor is created.
    const bool previews = (FAcceptedModes & TextModes({tmHTMLCode, tmHTMLFromFile})) != 0;
    FRichViewSubForm->Initialize(previews ? rvoHTMLPreview | rvoPDFPreview : 0);
    FRichViewSubForm->SetOnDataChanged([this] { DataChanged(); });
    static_cast<QVBoxLayout *>(layout())->addWidget(FRichViewSubForm, 1);
}

void TRichEditSubForm::WriteHTMLView(const QString &AHTML)
{
    if (!FHTMLWebBrowser)
        return;
    // The pictures are given to the document before the HTML that refers to them.
    AddInlinePicturesToDocument(FHTMLWebBrowser->document(), AHTML);
    FHTMLWebBrowser->setHtml(AHTML);
}

void TRichEditSubForm::HTMLTimer()
{
    // The timer may fire after the user has left the combined tab, the only one where code is
    // edited beside a visible preview.
    if (!FHTMLWebBrowser || !FHTMLEditor || FMode != rtmHTMLBoth)
        return;
    // Setting the HTML scrolls the preview back to the top. The old position is restored after 110
    // ms, when the new text has had time to be laid out; the QPointer covers a browser deleted in
    // the meantime.
    const int top = FHTMLWebBrowser->verticalScrollBar()->value();
    WriteHTMLView(FHTMLEditor->toPlainText());
    QPointer<QTextBrowser> browser(FHTMLWebBrowser);
    QTimer::singleShot(110, this, [browser, top] {
        if (browser)
            browser->verticalScrollBar()->setValue(top);
    });
}

void TRichEditSubForm::tcHTMLChange()
{
    // Refreshes at once, without the timer. A missing browser is dealt with in WriteHTMLView.
    if (IsHTMLRealMode(FMode) && FHTMLEditor)
        WriteHTMLView(FHTMLEditor->toPlainText());
}

QString TRichEditSubForm::GetAsHTMLCode()
{
    // What comes back depends on the mode: RTF gives its source with the markup, formatted text
    // only its plain text. A change of format therefore carries over the characters of this string
    // and not the formatting of rtmRichView.
    switch (FMode) {
    case rtmPlain:
        return mm1->toPlainText();
    case rtmRTF:
        return GetRTFText();
    case rtmHTMLFromFile:
        return mmHTMLFromFile->toPlainText();
    case rtmRichView:
        return FRichViewSubForm ? FRichViewSubForm->PlainText() : QString();
    default:
        return FHTMLEditor ? FHTMLEditor->toPlainText() : QString();
    }
}

void TRichEditSubForm::SetAsHTMLCode(const QString &AText, bool AKeepContent)
{
    ++FUpdateCount;
    switch (FMode) {
    case rtmPlain:
        mm1->setPlainText(AText);
        break;
    case rtmRTF:
        // Only text that opens as an RTF document is taken as one; other text is wrapped, or its
        // characters would be read as broken RTF.
        if (AText.isEmpty() || AText.startsWith(QStringLiteral("{\\rtf"))) {
            SetRTFText(AText);
        } else {
            // Plain text becomes the text of an RTF document as it is.
            FRTFSource = PlainTextToRTF(AText);
            FRTFEdited = false;
            // Escaping comes before the line breaks are inserted; the other way round, the
            // inserted tags would be escaped and shown as text.
            re1->SetHTML(AText.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        }
        break;
    case rtmHTMLFromFile:
        mmHTMLFromFile->setPlainText(AText);
        break;
    case rtmRichView:
        CreateRichViewSubForm();
        // The editor is emptied and the text inserted as plain characters, so markup in it is
        // shown and not interpreted.
        FRichViewSubForm->SetHTML(QString());
        FRichViewSubForm->Editor()->insertPlainText(AText);
        break;
    default:
        WriteHTMLView(AText);
        // The preview above is refreshed in any case; the code is left alone when the caller says
        // it is already there.
        if (!AKeepContent && FHTMLEditor)
            FHTMLEditor->setPlainText(AText);
        break;
    }
    --FUpdateCount;
}

void TRichEditSubForm::SetRTFText(const QString &ARTF)
{
    ++FUpdateCount;
    // FRTFSource is the RTF of record and re1 only a view of it. As long as the user edits
    // nothing, GetRTFText returns exactly this string.
    FRTFSource = ARTF;
    FRTFEdited = false;
    QString html;
    if (!ARTF.isEmpty()) {
        try {
            html = ConvertRTFToHTML(ARTF);
        } catch (const std::exception &E) {
            // The text stays as it is; only the editor cannot show it.
            LogErrorEx(QStringLiteral("RichEditSubForm.SetRTFText"), E);
        }
    }
    re1->SetHTML(html);
    --FUpdateCount;
}

QString TRichEditSubForm::GetRTFText()
{
    // Edits are converted on reading and not on every keystroke, and the flag is cleared so that
    // the next read costs nothing. An emptied editor gives an empty string and not an RTF document
    // without text.
    if (FRTFEdited) {
        FRTFSource = re1->IsEmpty() ? QString() : ConvertHTMLToRTF(re1->Editor()->toHtml());
        FRTFEdited = false;
    }
    return FRTFSource;
}

QString TRichEditSubForm::GetAsTextSource()
{
    switch (FMode) {
    case rtmRTF:
        return GetRTFText();
    case rtmHTMLFromFile:
        return FFileContent;
    case rtmRichView:
        return FRichViewSubForm ? FRichViewSubForm->GetContentSource() : QString();
    // Plain text and HTML have no separate source: GetAsHTMLCode already returns all of them.
    default:
        return QString();
    }
}

void TRichEditSubForm::SetAsTextSource(const QString &AText)
{
    ++FUpdateCount;
    try {
        switch (FMode) {
        case rtmRTF:
            SetRTFText(AText);
            break;
        case rtmHTMLFromFile: {
            FFileContent = AText;
            QString html;
            // The source of a document is its file name, CR LF and then its bytes, one character
            // each. For "offer.docx" the split is at 10 and the bytes start at 12; the name's
            // suffix is kept so that the temporary copy becomes document.docx.
            const qsizetype split = AText.indexOf(QStringLiteral("\r\n"));
            if (split > 0) {
                // The folder is removed at the end of this block, after the conversion has read
                // the file.
                QTemporaryDir folder;
                const QString file = QDir(folder.path()).filePath(
                    QStringLiteral("document.") + QFileInfo(AText.left(split)).suffix());
                QFile f(file);
                if (folder.isValid() && f.open(QIODevice::WriteOnly)) {
                    // toLatin1 undoes the fromLatin1 of LoadDocumentFile: each byte was one
                    // character from 0 to 255, so binary content comes back unchanged.
                    f.write(AText.mid(split + 2).toLatin1());
                    f.close();
                    try {
                        html = ConvertDocumentFileToHTML(file);
                    } catch (const std::exception &E) {
                        // The view then stays empty, but FFileContent is already set and the
                        // document can still be saved to disk.
                        LogErrorEx(QStringLiteral("RichEditSubForm.SetAsTextSource"), E);
                    }
                }
            }
            mmHTMLFromFile->setPlainText(html);
            break;
        }
        case rtmRichView:
            CreateRichViewSubForm();
            FRichViewSubForm->SetContentSource(AText);
            break;
        default:
            break;
        }
    } catch (...) {
        // Without this an exception would leave the count raised, and no later edit would be
        // reported.
        --FUpdateCount;
        throw;
    }
    --FUpdateCount;
}

void TRichEditSubForm::StoreBody(TTlmMemoField *ABody, const TEmailBodyFields *AEmail)
{
    ABody->SetValue(GetAsHTMLCode());
    // Without e-mail fields only the text is stored. A caller that gives BodyTextMode has to give
    // BodySource and BodyPreparedHTML too, as they are used untested.
    if (!AEmail || !AEmail->BodyTextMode)
        return;
    const TTextMode mode = GetMode();
    AEmail->BodyTextMode->SetValue(int(mode));
    // Only these two formats store a source and prepared HTML next to the body. For the others
    // both fields are cleared, or those of an earlier format would stay beside the new text.
    if (mode == tmRTF || mode == tmRichView) {
        AEmail->BodySource->SetValue(GetAsTextSource());
        AEmail->BodyPreparedHTML->SetValue(GetAsTextPreparedHTML());
    } else {
        AEmail->BodySource->Clear();
        AEmail->BodyPreparedHTML->Clear();
    }
}

QString TRichEditSubForm::GetAsTextPreparedHTML()
{
    // An empty body gives an empty string and not the frame of an HTML document.
    if (GetIsEmpty())
        return QString();
    switch (FMode) {
    case rtmRTF:
        // An exception from the conversion reaches the caller here, while SetRTFText logs it and
        // goes on.
        return ConvertRTFToHTML(GetRTFText());
    case rtmRichView:
        return FRichViewSubForm ? FRichViewSubForm->GetContentPreparedHTML() : QString();
    default:
        return QString();
    }
}

bool TRichEditSubForm::GetIsEmpty() const
{
    switch (FMode) {
    case rtmPlain:
        return mm1->document()->isEmpty();
    case rtmRTF:
        // RTF that could not be converted leaves re1 empty while FRTFSource still holds it, so
        // such a body does not count as empty.
        return re1->IsEmpty() && FRTFSource.isEmpty();
    case rtmHTMLFromFile:
        return mmHTMLFromFile->document()->isEmpty();
    case rtmRichView:
        return !FRichViewSubForm || FRichViewSubForm->IsEmpty();
    default:
        return !FHTMLEditor || FHTMLEditor->document()->isEmpty();
    }
}

void TRichEditSubForm::ReplaceMacros(TMacros *AMacros)
{
    if (!AMacros)
        return;
    switch (FMode) {
    case rtmRTF:
        // Works on the RTF source and not on the view; GetRTFText first brings in edits that are
        // not converted yet.
        SetRTFText(TRichEditUtils::ReplaceMacros(GetRTFText(), AMacros));
        break;
    case rtmRichView:
        if (FRichViewSubForm)
            FRichViewSubForm->ReplaceMacros(AMacros);
        break;
    case rtmPlain:
        SetAsHTMLCode(AMacros->ReplaceMacrosInText(GetAsHTMLCode()));
        break;
    case rtmHTMLFromFile:
        // A document's HTML: the values are text in it.
        SetAsHTMLCode(AMacros->ReplaceMacrosInText(
            GetAsHTMLCode(), [](const QString &, QString &AValue) { AValue = AValue.toHtmlEscaped(); }));
        break;
    default:
        SetAsHTMLCode(AMacros->ReplaceMacrosInHTML(GetAsHTMLCode()));
        break;
    }
    // The setters above run with FUpdateCount raised and stay silent, so the change is reported
    // here.
    DataChanged();
}

void TRichEditSubForm::LoadDocumentFile(const QString &AFileName)
{
    TWaitCursor wait;
    // Converting and opening come before any assignment, so a failure in either leaves the earlier
    // document in place.
    const QString html = ConvertDocumentFileToHTML(AFileName);
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл \"%1\"").arg(AFileName));
    // Latin-1 maps every byte to one character, which lets a binary file live in a string; the
    // layout is the one SetAsTextSource and SaveDocumentFile split again.
    FFileContent = AFileName + QStringLiteral("\r\n") + QString::fromLatin1(file.readAll());
    ++FUpdateCount;
    mmHTMLFromFile->setPlainText(html);
    --FUpdateCount;
    DataChanged();
}

void TRichEditSubForm::SaveDocumentFile(const QString &AFileName)
{
    const qsizetype split = FFileContent.indexOf(QStringLiteral("\r\n"));
    if (split < 0)
        return;
    // Writes the document's own bytes and not the HTML shown for it.
    ReplaceFileAtomically(AFileName, FFileContent.mid(split + 2).toLatin1());
}

void TRichEditSubForm::LoadFileClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), RichEditDocumentFilter);
    if (!file.isEmpty())
        LoadDocumentFile(file);
}

void TRichEditSubForm::SaveFileClick()
{
    const qsizetype split = FFileContent.indexOf(QStringLiteral("\r\n"));
    // Without a loaded document there is nothing to save, so no file name is asked for.
    if (split < 0)
        return;
    // Proposes the name in front of the first CR LF, the one the document was loaded under.
    const QString file =
        QFileDialog::getSaveFileName(this, QString(), FFileContent.left(split), RichEditDocumentFilter);
    if (!file.isEmpty())
        SaveDocumentFile(file);
}

void TRichEditSubForm::DataChanged()
{
    // The one place where a change leaves the form; while any update by code is running it stays
    // silent.
    if (FUpdateCount == 0 && FOnDataChanged)
        FOnDataChanged();
}
