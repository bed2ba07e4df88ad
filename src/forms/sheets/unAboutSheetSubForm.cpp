/*
 * Builds the two pages and the plain functions that supply their content. The about page is
 * rebuilt by Build whenever it changes from hidden to shown, from the link rows of AboutPageLinks.
 * The change list is read once, in the constructor, and parsed into paragraphs of runs; Recolor
 * then turns those into HTML again whenever the palette or style changes. Links in that HTML carry
 * only a number, so WhatsNewHtml and LinkClicked must count the link runs in the same order. Both
 * pages find their files through AboutProgramFolder.
 */
#include "forms/sheets/unAboutSheetSubForm.h"

#include "base/files/cuFileUtils.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "controls/layout/baWrapper.h"
#include "controls/widgets/baPlatform.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"
#include "shell/unWebLinks.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sAboutVersion{u"Version %1", u"Версия %1"};
constexpr TLocalizedString sAboutProgramPage{u"Program page", u"Страница программы в интернете"};
constexpr TLocalizedString sAboutHelp{u"Help", u"Справка"};
constexpr TLocalizedString sAboutSupport{u"Support", u"Техническая поддержка"};
constexpr TLocalizedString sAboutRebranding{u"Rebranding the application for your company",
                                            u"Ребрендинг приложения под вашу компанию"};
constexpr TLocalizedString sAboutDevice{u"Device identifier", u"Идентификатор компьютера"};
constexpr TLocalizedString sWhatsNewCannotRead{u"Cannot read the file \"%1\"",
                                               u"Не удается прочитать файл \"%1\""};

// Returned by reference so that the setter can assign to it; an empty string means no override.
QString &AboutFolderOverride()
{
    static QString folder;
    return folder;
}

QString HtmlColor(const QColor &AColor)
{
    return AColor.name(QColor::HexRgb);
}

} // namespace

QList<TAboutLink> AboutPageLinks(bool AShowWebLinks, bool ARebrandingFolderExists,
                                 const QString &AOnlineAccount)
{
    QList<TAboutLink> links;
    if (!AShowWebLinks)
        return links;
    const TMakerServiceSettings &maker = MakerServiceSettings();
    links << TAboutLink{LoadLocalizedString(sAboutProgramPage) + u':', maker.ProductURL}
          << TAboutLink{LoadLocalizedString(sAboutHelp) + u':', GetHelpURL({})}
          << TAboutLink{LoadLocalizedString(sAboutSupport) + u':', maker.SupportEMail};
    if (!ARebrandingFolderExists)
        links << TAboutLink{LoadLocalizedString(sAboutRebranding) + u':', maker.RebrandingURL};
    links << TAboutLink{QStringLiteral("Мобильное приложение Tellomar:"), maker.MobileAppURL};
    if (!AOnlineAccount.isEmpty())
        links << TAboutLink{QStringLiteral("Онлайн-версия:"), maker.OnlineURL + AOnlineAccount};
    return links;
}

QString AboutProgramFolder()
{
    return AboutFolderOverride().isEmpty() ? GetApplicationFolder() : AboutFolderOverride();
}

void SetAboutProgramFolder(const QString &AFolder)
{
    // Callers append a file name directly to the folder, so a missing final "/" is added: "/tmp/a"
    // becomes "/tmp/a/". An empty value stays empty and brings the program's own folder back.
    AboutFolderOverride() = AFolder.isEmpty() || AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
}

std::function<void()> &AboutNewVersionCheckHook()
{
    static std::function<void()> hook;
    return hook;
}

// ---------------------------------------------------------------- about

TAboutSheetSubForm::TAboutSheetSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("AboutSheetSubForm"));
    setFont(QApplication::font());
    FWrapper = std::make_unique<TWrapper>(this);
    FWrapper->SetPaddingLeft(144);
    FWrapper->SetPaddingTop(40);
}

TAboutSheetSubForm::~TAboutSheetSubForm()
{
    // The wrapper is released here, while the widget is still whole, and not later with the
    // members; resizeEvent checks the pointer for that reason.
    FFormShowing = false;
    FWrapper.reset();
}

void TAboutSheetSubForm::SetFormShowing(bool AValue)
{
    // Repeating the same state does nothing, so one showing gives one build and one version check.
    // SetOnlineAccount only stores its value, so an account set while the page is showing appears
    // at the next build.
    if (FFormShowing == AValue)
        return;
    FFormShowing = AValue;
    if (!AValue)
        return;
    Build();
    if (AboutNewVersionCheckHook())
        AboutNewVersionCheckHook()();
}

void TAboutSheetSubForm::Build()
{
    const TWrapperFillScope fill(this, FWrapper.get(), true);
    // Starts from an empty wrapper, since Build runs again on each new showing and would otherwise
    // repeat the rows.
    FWrapper->Clear(true);
    FWrapper->AddTitle(ProductName);
    FWrapper->AddLabel(FormatLocalizedString(sAboutVersion, {ProductVersion}));
    FWrapper->AddSpace(32, 22);
    const QList<TAboutLink> links =
        AboutPageLinks(ApplicationSession()->ShowWebLinks(),
                       QFileInfo(AboutProgramFolder() + QStringLiteral("Vantor")).isDir(),
                       FOnlineAccount);
    for (const TAboutLink &link : links) {
        FWrapper->AddLabel(link.Caption);
        AddHyperlink(FWrapper.get(), link.Address, link.Address, {}, woContinuesRow);
    }
    // The gap after the links is added only when there are links; the one before the device
    // identifier is always there.
    if (!links.isEmpty())
        FWrapper->AddSpace(32, 22);
    FWrapper->AddSpace(32, 22);
    FWrapper->AddLabel(LoadLocalizedString(sAboutDevice) + QStringLiteral(": ") +
                       ApplicationSession()->MachineID());
}

void TAboutSheetSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    if (FWrapper)
        FWrapper->Render(true);
}

// ------------------------------------------------------------ what's new

QList<TWhatsNewParagraph> WhatsNewParagraphs(const QStringList &ALines)
{
    // For example, "Версия 2", "- One", "two", "", "Three" give a heading, a bullet with the runs
    // "One", " " and "two", an empty paragraph, and a paragraph "Three".
    QList<TWhatsNewParagraph> paragraphs;
    // The paragraph before is a heading or an empty line's: the next plain
    // line starts a paragraph of its own.
    bool startNew = false;
    for (const QString &line : ALines) {
        if (line.startsWith(QStringLiteral("Версия "))) {
            TWhatsNewParagraph head;
            // The heading is kept as one run and is not searched for links.
            head.Runs << TWhatsNewRun{line, {}, true};
            paragraphs << head;
            startNew = true;
            continue;
        }
        if (line.isEmpty()) {
            paragraphs << TWhatsNewParagraph{};
            startNew = true;
            continue;
        }
        QString text = line;
        if (text.startsWith(QStringLiteral("- "))) {
            // Drops the two characters of the "- " mark; the list markup supplies the bullet. A
            // bullet always opens a new paragraph, whatever came before.
            text = text.mid(2);
            paragraphs << TWhatsNewParagraph{true, {}};
        } else if (paragraphs.isEmpty() || startNew) {
            // Also covers a first line that is neither heading nor bullet, so the
            // paragraphs.last() below has something to return.
            paragraphs << TWhatsNewParagraph{};
        } else if (!paragraphs.last().Runs.isEmpty()) {
            // A plain line runs on in the paragraph before.
            paragraphs.last().Runs << TWhatsNewRun{QStringLiteral(" "), {}, false};
        }
        startNew = false;
        // The reference stays valid through the loop because only runs are appended there, never
        // paragraphs.
        QList<TWhatsNewRun> &runs = paragraphs.last().Runs;
        while (!text.isEmpty()) {
            int pos = 0, length = 0, kind = 0;
            // A match of zero length counts as no match: it would not shorten the text, and the
            // loop would not end.
            if (!FindLinkInText(text, flWebLinks | flEmails, pos, length, kind) || length <= 0) {
                runs << TWhatsNewRun{text, {}, false};
                break;
            }
            // With a link at position 4 and 10 characters long, the first 4 characters become a
            // text run, the next 10 a link run, and the search goes on from position 14.
            if (pos > 0)
                runs << TWhatsNewRun{text.left(pos), {}, false};
            const QString address = text.mid(pos, length);
            runs << TWhatsNewRun{address, address, false};
            text = text.mid(pos + length);
        }
    }
    return paragraphs;
}

QString WhatsNewHtml(const QList<TWhatsNewParagraph> &AParagraphs, const QString &AText,
                     const QString &AGrey, const QString &ALink)
{
    QString html = QStringLiteral("<html><body style=\"color:%1; font-size:10pt\">").arg(AText);
    bool inList = false;
    int linkIndex = 0;
    for (const TWhatsNewParagraph &paragraph : AParagraphs) {
        // The list opens or closes only where the kind of paragraph changes, so neighbouring
        // bullets share one <ul>. A list still open at the end is closed after the loop.
        if (paragraph.Bullet != inList) {
            html += paragraph.Bullet ? QStringLiteral("<ul style=\"margin-top:0\">")
                                     : QStringLiteral("</ul>");
            inList = paragraph.Bullet;
        }
        QString body;
        for (const TWhatsNewRun &run : paragraph.Runs) {
            // Escaped so that "<" or "&" in the change list shows as text and is not read as
            // markup.
            const QString text = run.Text.toHtmlEscaped();
            // The three values go into one arg call, which replaces them in a single pass; a "%1"
            // inside the link text is therefore left alone.
            if (!run.Link.isEmpty())
                body += QStringLiteral("<a href=\"link:%1\" style=\"color:%2\">%3</a>")
                            .arg(QString::number(linkIndex++), ALink, text);
            else if (run.Head)
                body += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(AGrey, text);
            else
                body += text;
        }
        if (paragraph.Bullet)
            html += QStringLiteral("<li>") + body + QStringLiteral("</li>");
        else
            html += QStringLiteral("<p style=\"margin:0\">") +
                    (body.isEmpty() ? QStringLiteral("&nbsp;") : body) + QStringLiteral("</p>");
    }
    if (inList)
        html += QStringLiteral("</ul>");
    return html + QStringLiteral("</body></html>");
}

QString WhatsNewLinkTarget(const QString &ATarget)
{
    return ATarget.contains(u'@') ? QStringLiteral("mailto:") + ATarget : ATarget;
}

TWhatsNewSheetSubForm::TWhatsNewSheetSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("WhatsNewSheetSubForm"));
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FBrowser = new QTextBrowser(this);
    FBrowser->setObjectName(QStringLiteral("rv1"));
    FBrowser->setFrameShape(QFrame::NoFrame);
    FBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The browser must not follow the numbered anchors itself; it still emits anchorClicked, and
    // LinkClicked finds the real target.
    FBrowser->setOpenLinks(false);
    FBrowser->document()->setDocumentMargin(24);
    connect(FBrowser, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &AUrl) { LinkClicked(AUrl); });
    layout->addWidget(FBrowser);
    // Set as a default, so that an owner can replace it after construction.
    OnOpenLink = [](const QString &ATarget) { OpenWebLink(ATarget); };

    const QString fileName = AboutProgramFolder() + QStringLiteral("WhatsNew.txt");
    // A failure is handled here and does not leave the constructor: the page is still created,
    // with no paragraphs, and Recolor below runs as usual.
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(FormatLocalizedString(sWhatsNewCannotRead, {fileName}));
        QString text = QString::fromUtf8(file.readAll());
        // Pairs are replaced before single "\r" characters; the other way round, each "\r\n" would
        // become two line breaks and add an empty paragraph.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        // Without this the final line break would make split return one more empty line, shown as
        // a gap at the end.
        if (text.endsWith(u'\n'))
            text.chop(1);
        FParagraphs = WhatsNewParagraphs(text.split(u'\n'));
    } catch (...) {
        ApplicationHandleException();
    }
    Recolor();
}

TWhatsNewSheetSubForm::~TWhatsNewSheetSubForm() = default;

void TWhatsNewSheetSubForm::Recolor()
{
    // Setting the palette and the text can cause further change events; the flag keeps a nested
    // call from starting the work again.
    if (FRecoloring)
        return;
    FRecoloring = true;
    const QPalette palette = QApplication::palette();
    QPalette own = FBrowser->palette();
    // Gives the text area the window's background, so the browser does not stand out from the page
    // around it.
    own.setColor(QPalette::Base, palette.color(QPalette::Window));
    FBrowser->setPalette(own);
    // Replacing the HTML resets the view, so the scroll position is saved here and put back
    // afterwards.
    const int scroll = FBrowser->verticalScrollBar()->value();
    FBrowser->setHtml(WhatsNewHtml(FParagraphs, HtmlColor(palette.color(QPalette::WindowText)),
                                   HtmlColor(palette.color(QPalette::Disabled,
                                                           QPalette::WindowText)),
                                   QStringLiteral("#0067bc")));
    FBrowser->verticalScrollBar()->setValue(scroll);
    FRecoloring = false;
}

void TWhatsNewSheetSubForm::changeEvent(QEvent *AEvent)
{
    QWidget::changeEvent(AEvent);
    if (AEvent->type() == QEvent::PaletteChange || AEvent->type() == QEvent::StyleChange)
        Recolor();
}

void TWhatsNewSheetSubForm::LinkClicked(const QUrl &AUrl)
{
    // The anchors are numbered in text order.
    if (AUrl.scheme() != QStringLiteral("link"))
        return;
    // The anchor "link:2" has the scheme "link" and the path "2", which means the third link run,
    // as counting starts at 0.
    const int wanted = AUrl.path().toInt();
    int index = 0;
    for (const TWhatsNewParagraph &paragraph : std::as_const(FParagraphs))
        for (const TWhatsNewRun &run : paragraph.Runs)
            if (!run.Link.isEmpty() && index++ == wanted) {
                if (OnOpenLink)
                    OnOpenLink(WhatsNewLinkTarget(run.Link));
                return;
            }
}
