/*
 * A panel for editing formatted text: a formatting toolbar and a preview bar above one QTextEdit,
 * whose document holds the content. Content goes in as HTML through SetHTML, which both the stored
 * source and the filled macros use, and comes out through toHtml, either encoded for storage or
 * prepared with tags stripped inside macro braces. The prepared form also feeds macro filling and
 * both previews. FUpdateCount is shared by all of this: while it is above zero, changes made by
 * code are neither reported to the owner nor applied back to the text by the font box.
 */
#include "forms/messaging/unRichViewSubForm.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuTextUtils.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baShellUtils.h"
#include "documents/unRichEditUtils.h"
#include "engine/tables/unMacros.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

// Point sizes offered in the list; the box is editable, so another positive whole number can be
// typed as well.
const int RichViewSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// The minimum width follows the font height, so one-letter captions give even buttons: a height of
// 16 makes at least 26 pixels. The bar wraps the button in an action, which is what Initialize has
// to hide.
QToolButton *RichViewTextButton(QToolBar *ABar, const QString &AText, const QString &AHint,
                                bool ACheckable)
{
    auto *button = new QToolButton(ABar);
    button->setText(AText);
    button->setToolTip(AHint);
    button->setCheckable(ACheckable);
    button->setAutoRaise(true);
    button->setMinimumWidth(button->fontMetrics().height() + 10);
    ABar->addWidget(button);
    return button;
}

} // namespace

// Registers each embedded picture under its full data address, the same string the img tag
// carries, so the document finds the image by name when it lays out the markup.
void AddInlinePicturesToDocument(QTextDocument *ADocument, const QString &AHTML)
{
    // Matches only double-quoted src values where ";base64," directly follows the image type;
    // other addresses are left to the document.
    static const QRegularExpression source(QStringLiteral("src=\"(data:image/[^\";]+;base64,[^\"]*)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = source.globalMatch(AHTML); it.hasNext();) {
        const QString address = it.next().captured(1);
        // The payload starts after the first comma: "data:image/png;base64,iVBO" gives "iVBO". The
        // pattern guarantees that comma. Data that does not decode to an image is skipped.
        const QString data = address.mid(address.indexOf(u',') + 1);
        QImage image;
        if (image.loadFromData(QByteArray::fromBase64(data.toLatin1())))
            ADocument->addResource(QTextDocument::ImageResource, QUrl(address), image);
    }
}

// The toolbar is built before FEditor exists, so BuildToolBar may use the editor only inside
// handlers that run later, not directly. Initialize comes last because it needs the preview bar
// and its buttons; with 0 it keeps the previews hidden until the owner asks for them.
TRichViewSubForm::TRichViewSubForm(QWidget *AParent) : QWidget(AParent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *bars = new QHBoxLayout;
    bars->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbrFormat"));
    BuildToolBar(bar);
    bars->addWidget(bar, 1);
    FPreviewBar = new QToolBar(this);
    FPreviewBar->setObjectName(QStringLiteral("tbrPreview"));
    FPreviewHTMLButton = RichViewTextButton(FPreviewBar, QStringLiteral("HTML"),
                                            QStringLiteral("Предпросмотр в браузере в виде HTML"), false);
    FPreviewPDFButton = RichViewTextButton(FPreviewBar, QStringLiteral("PDF"),
                                           QStringLiteral("Предпросмотр в браузере в виде PDF"), false);
    connect(FPreviewHTMLButton, &QToolButton::clicked, this,
            [this] { RunHandlingExceptions([this] { PreviewHTML(); }); });
    connect(FPreviewPDFButton, &QToolButton::clicked, this,
            [this] { RunHandlingExceptions([this] { PreviewPDF(); }); });
    bars->addWidget(FPreviewBar);
    layout->addLayout(bars);
    FEditor = new QTextEdit(this);
    FEditor->setObjectName(QStringLiteral("RichViewEdit"));
    FEditor->setAcceptRichText(true);
    FEditor->document()->setDocumentMargin(10);
    layout->addWidget(FEditor, 1);
    connect(FEditor, &QTextEdit::textChanged, this, [this] { DataChanged(); });
    connect(FEditor, &QTextEdit::currentCharFormatChanged, this, [this] { ShowCurrentFormat(); });
    Initialize(0);
}

// The preview files live as long as the panel, because the program showing them may read them at
// any time after ExecuteFile returns.
TRichViewSubForm::~TRichViewSubForm()
{
    for (const QString &file : {FPreviewHTMLFile, FPreviewPDFFile})
        if (!file.isEmpty() && QFileInfo::exists(file))
            QFile::remove(file);
}

void TRichViewSubForm::BuildToolBar(QToolBar *ABar)
{
    FFontBox = new QFontComboBox(ABar);
    FFontBox->setToolTip(QStringLiteral("Шрифт"));
    ABar->addWidget(FFontBox);
    FSizeBox = new QComboBox(ABar);
    FSizeBox->setEditable(true);
    FSizeBox->setToolTip(QStringLiteral("Размер"));
    for (int size : RichViewSizes)
        FSizeBox->addItem(QString::number(size));
    // Fills the box only; textActivated comes from the user's choice, so no format reaches the
    // editor here.
    FSizeBox->setCurrentText(QStringLiteral("10"));
    ABar->addWidget(FSizeBox);
    // This signal also fires when ShowCurrentFormat sets the font in code. Without the guard,
    // merely selecting text in two fonts would give all of it the font shown in the box.
    connect(FFontBox, &QFontComboBox::currentFontChanged, this, [this](const QFont &AFont) {
        if (FUpdateCount > 0)
            return;
        QTextCharFormat format;
        format.setFontFamilies({AFont.family()});
        MergeFormat(format);
    });
    // Needs no FUpdateCount guard, as setCurrentText does not emit textActivated. Entries such as
    // "12.5", "0" or a word are ignored.
    connect(FSizeBox, &QComboBox::textActivated, this, [this](const QString &AText) {
        bool ok = false;
        const int size = AText.toInt(&ok);
        if (!ok || size <= 0)
            return;
        QTextCharFormat format;
        format.setFontPointSize(size);
        MergeFormat(format);
    });
    ABar->addSeparator();
    FBold = RichViewTextButton(ABar, QStringLiteral("Ж"), QStringLiteral("Полужирный"), true);
    QFont bold = FBold->font();
    bold.setBold(true);
    FBold->setFont(bold);
    FItalic = RichViewTextButton(ABar, QStringLiteral("К"), QStringLiteral("Курсив"), true);
    QFont italic = FItalic->font();
    italic.setItalic(true);
    FItalic->setFont(italic);
    FUnderline = RichViewTextButton(ABar, QStringLiteral("Ч"), QStringLiteral("Подчеркнутый"), true);
    QFont underline = FUnderline->font();
    underline.setUnderline(true);
    FUnderline->setFont(underline);
    // Uses clicked rather than toggled: setChecked in ShowCurrentFormat does not emit it, so
    // moving the cursor cannot reformat text. AOn is the state after the click.
    connect(FBold, &QToolButton::clicked, this, [this](bool AOn) {
        QTextCharFormat format;
        format.setFontWeight(AOn ? QFont::Bold : QFont::Normal);
        MergeFormat(format);
    });
    connect(FItalic, &QToolButton::clicked, this, [this](bool AOn) {
        QTextCharFormat format;
        format.setFontItalic(AOn);
        MergeFormat(format);
    });
    connect(FUnderline, &QToolButton::clicked, this, [this](bool AOn) {
        QTextCharFormat format;
        format.setFontUnderline(AOn);
        MergeFormat(format);
    });
    auto *color = RichViewTextButton(ABar, QStringLiteral("A"), QStringLiteral("Цвет текста"), false);
    connect(color, &QToolButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(FEditor->textColor(), this);
        // An invalid colour means the dialog was cancelled.
        if (!c.isValid())
            return;
        QTextCharFormat format;
        format.setForeground(c);
        MergeFormat(format);
    });
    auto *back = RichViewTextButton(ABar, QStringLiteral("▆"), QStringLiteral("Цвет выделения текста"), false);
    connect(back, &QToolButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(Qt::yellow, this);
        if (!c.isValid())
            return;
        QTextCharFormat format;
        format.setBackground(c);
        MergeFormat(format);
    });
    ABar->addSeparator();
    const std::pair<const char16_t *, std::pair<QString, Qt::Alignment>> aligns[] = {
        {u"⇤", {QStringLiteral("Выравнивание влево"), Qt::AlignLeft}},
        {u"↔", {QStringLiteral("Выравнивание по центру"), Qt::AlignHCenter}},
        {u"⇥", {QStringLiteral("Выравнивание вправо"), Qt::AlignRight}},
    };
    for (const auto &[text, hint] : aligns) {
        auto *button = RichViewTextButton(ABar, QString::fromUtf16(text), hint.first, false);
        // Copied into the lambda by value, since the array is gone by the time the button is
        // clicked.
        const Qt::Alignment alignment = hint.second;
        connect(button, &QToolButton::clicked, this, [this, alignment] { FEditor->setAlignment(alignment); });
    }
    auto *bullets = RichViewTextButton(ABar, QStringLiteral("•"), QStringLiteral("Маркированный список"), false);
    // Works as a toggle. Inside a list of whatever style, only the paragraph with the cursor
    // leaves it, even when the selection covers several; otherwise the selected paragraphs become
    // a bulleted list.
    connect(bullets, &QToolButton::clicked, this, [this] {
        QTextCursor cursor = FEditor->textCursor();
        if (cursor.currentList())
            cursor.currentList()->remove(cursor.block());
        else
            cursor.createList(QTextListFormat::ListDisc);
    });
    ABar->addSeparator();
    auto *picture = RichViewTextButton(ABar, QStringLiteral("Рисунок"), QStringLiteral("Вставить рисунок"), false);
    connect(picture, &QToolButton::clicked, this, [this] { RunHandlingExceptions([this] { InsertPicture(); }); });
    auto *table = RichViewTextButton(ABar, QStringLiteral("Таблица"), QStringLiteral("Вставить таблицу"), false);
    connect(table, &QToolButton::clicked, this, [this] { InsertTable(); });
    auto *link = RichViewTextButton(ABar, QStringLiteral("Ссылка"), QStringLiteral("Вставить гиперссылку"), false);
    connect(link, &QToolButton::clicked, this, [this] { InsertLink(); });
}

// Sets every visibility afresh, so it can be called again with other options. The PDF button needs
// both its option bit and the session's permission to show web links.
void TRichViewSubForm::Initialize(int AOptions)
{
    const bool html = (AOptions & rvoHTMLPreview) != 0;
    const bool pdf = (AOptions & rvoPDFPreview) != 0 && ApplicationSession()->ShowWebLinks();
    FPreviewBar->setVisible(html || pdf);
    FPreviewHTMLButton->setVisible(html);
    FPreviewPDFButton->setVisible(pdf);
    // QToolBar keeps actions, the buttons' own visibility is theirs.
    for (QAction *action : FPreviewBar->actions()) {
        QWidget *w = FPreviewBar->widgetForAction(action);
        action->setVisible(w == FPreviewHTMLButton ? html : w == FPreviewPDFButton ? pdf : true);
    }
}

// Only the properties set in AFormat change, so making text bold keeps its font and colour. The
// cursor call formats the selection; the editor call also makes the format apply to what is typed
// next.
void TRichViewSubForm::MergeFormat(const QTextCharFormat &AFormat)
{
    QTextCursor cursor = FEditor->textCursor();
    cursor.mergeCharFormat(AFormat);
    FEditor->mergeCurrentCharFormat(AFormat);
}

// Makes the toolbar follow the cursor. The raised counter keeps the font box from applying the
// shown font to the text. A size or family the format does not specify leaves its box as it was.
void TRichViewSubForm::ShowCurrentFormat()
{
    ++FUpdateCount;
    const QTextCharFormat format = FEditor->currentCharFormat();
    // Weights heavier than Bold also light the button; DemiBold does not.
    FBold->setChecked(format.fontWeight() >= QFont::Bold);
    FItalic->setChecked(format.fontItalic());
    FUnderline->setChecked(format.fontUnderline());
    // Zero means no explicit size. Fractions are rounded for display only: 10.5 shows as 11 while
    // the text keeps 10.5.
    if (format.fontPointSize() > 0)
        FSizeBox->setCurrentText(QString::number(qRound(format.fontPointSize())));
    if (!format.fontFamilies().toStringList().isEmpty())
        FFontBox->setCurrentFont(QFont(format.fontFamilies().toStringList().constFirst()));
    --FUpdateCount;
}

// Embeds the picture in the document, so the chosen file is not needed afterwards. A cancelled
// dialog, an unknown extension, an unreadable file or undecodable data ends without a change.
void TRichViewSubForm::InsertPicture()
{
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Вставить рисунок"), QString(),
        QStringLiteral("Рисунки (*.png *.jpg *.jpeg *.gif *.bmp)"));
    if (file.isEmpty())
        return;
    const QString mime = GetImageMimeType(QFileInfo(file).suffix());
    QFile f(file);
    QImage image;
    if (mime.isEmpty() || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    if (!image.loadFromData(bytes))
        return;
    // Encodes the file's own bytes rather than the decoded image, so nothing is recompressed. The
    // address serves as both resource key and image name; the two must stay identical for the
    // picture to be found.
    const QString address = QStringLiteral("data:") + mime + QStringLiteral(";base64,") +
                            QString::fromLatin1(bytes.toBase64());
    FEditor->document()->addResource(QTextDocument::ImageResource, QUrl(address), image);
    QTextImageFormat format;
    format.setName(address);
    format.setWidth(image.width());
    format.setHeight(image.height());
    FEditor->textCursor().insertImage(format);
}

void TRichViewSubForm::InsertTable()
{
    bool ok = false;
    const QString size = QInputDialog::getText(this, QStringLiteral("Вставить таблицу"),
                                               QStringLiteral("Столбцов и строк (например, 3x2):"),
                                               QLineEdit::Normal, QStringLiteral("3x2"), &ok);
    if (!ok)
        return;
    // Splits on Latin or Cyrillic x, an asterisk, a comma or a space: "3x2" gives 3 columns and 2
    // rows.
    const QStringList parts = size.split(QRegularExpression(QStringLiteral("[xXхХ*, ]+")),
                                         Qt::SkipEmptyParts);
    // A missing or non-numeric part becomes 0 and fails the range check, so "3" alone inserts
    // nothing. The limits are 50 columns and 500 rows.
    const int cols = parts.value(0).toInt();
    const int rows = parts.value(1).toInt();
    if (cols < 1 || rows < 1 || cols > 50 || rows > 500)
        return;
    QTextTableFormat format;
    format.setBorder(1);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setBorderCollapse(true);
    // The argument order is rows first, the reverse of what the user types.
    FEditor->textCursor().insertTable(rows, cols, format);
}

void TRichViewSubForm::InsertLink()
{
    bool ok = false;
    const QString target = QInputDialog::getText(this, QStringLiteral("Вставить гиперссылку"),
                                                 QStringLiteral("Адрес:"), QLineEdit::Normal,
                                                 QStringLiteral("https://"), &ok);
    if (!ok || target.trimmed().isEmpty())
        return;
    QTextCursor cursor = FEditor->textCursor();
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(target.trimmed());
    format.setForeground(palette().link());
    format.setFontUnderline(true);
    // Without a selection the address itself becomes the visible text; with one, the selected text
    // stays and gains the link.
    if (!cursor.hasSelection())
        cursor.insertText(target.trimmed(), format);
    else
        cursor.mergeCharFormat(format);
}

// Silent while code loads content, so the owner hears only of real edits and of the explicit call
// in ReplaceMacros.
void TRichViewSubForm::DataChanged()
{
    if (FUpdateCount == 0 && FOnDataChanged)
        FOnDataChanged();
}

// Replaces the whole content without notifying the owner and leaves the document unmodified.
// Pictures are registered after the clear and before the markup that names them.
void TRichViewSubForm::SetHTML(const QString &AHTML)
{
    ++FUpdateCount;
    FEditor->clear();
    AddInlinePicturesToDocument(FEditor->document(), AHTML);
    if (!AHTML.isEmpty())
        FEditor->setHtml(AHTML);
    FEditor->document()->setModified(false);
    --FUpdateCount;
}

QString TRichViewSubForm::GetContentSource() const
{
    // toHtml returns a full HTML skeleton even for an empty document, so emptiness is tested first
    // to give an empty string.
    if (IsEmpty())
        return QString();
    return EncodeRichViewSource(FEditor->toHtml());
}

void TRichViewSubForm::SetContentSource(const QString &ASource)
{
    // Clears the editor before decoding starts, so if decoding throws, the previous content does
    // not remain under a new source.
    SetHTML(QString());
    SetHTML(DecodeRichViewSource(ASource));
}

// Formatting part of a macro puts tags between its braces, which would keep it from being
// recognised; they are removed here, while GetContentSource keeps the markup as edited.
QString TRichViewSubForm::GetContentPreparedHTML() const
{
    if (IsEmpty())
        return QString();
    return StripTagsInMacroBraces(FEditor->toHtml());
}

void TRichViewSubForm::ReplaceMacros(TMacros *AMacros)
{
    LogInfo(QStringLiteral("RichViewSubForm.ReplaceMacros"));
    if (!AMacros || IsEmpty())
        return;
    // A plain value is text in the document, whatever characters it holds
    // (the HTML filling escapes it); pictures and rows come as the HTML they
    // make.
    const QString filled = AMacros->ReplaceMacrosInHTML(GetContentPreparedHTML());
    SetHTML(filled);
    // SetHTML suppresses notifications, so the owner is told once here, after the filled text is
    // in place.
    DataChanged();
}

QString TRichViewSubForm::PlainText() const
{
    return FEditor->toPlainText();
}

// Testing the text length is not enough: a document of blank lines has several blocks, and a table
// adds a child frame. Either counts as content, as does a lone picture, which occupies a
// character.
bool TRichViewSubForm::IsEmpty() const
{
    const QTextDocument *document = FEditor->document();
    return document->isEmpty() && document->blockCount() <= 1 &&
           !document->rootFrame()->childFrames().size();
}

// Repeated previews reuse one temporary file while it still exists, so they do not pile up; a new
// name is made only when the file is gone. The content is written before the file is opened.
void TRichViewSubForm::PreviewHTML()
{
    TWaitCursor wait;
    if (FPreviewHTMLFile.isEmpty() || !QFileInfo::exists(FPreviewHTMLFile))
        FPreviewHTMLFile = MakeTempFileName(QStringLiteral("html"));
    ReplaceFileAtomically(FPreviewHTMLFile, GetContentPreparedHTML().toUtf8());
    ExecuteFile(FPreviewHTMLFile);
}

// Keeps its own file beside the HTML one. If the conversion throws, the file is not opened and the
// exception goes to the wrapper in the button's handler.
void TRichViewSubForm::PreviewPDF()
{
    TWaitCursor wait;
    if (FPreviewPDFFile.isEmpty() || !QFileInfo::exists(FPreviewPDFFile))
        FPreviewPDFFile = MakeTempFileName(QStringLiteral("pdf"));
    ConvertHTMLToPDF(GetContentPreparedHTML(), FPreviewPDFFile);
    ExecuteFile(FPreviewPDFFile);
}
