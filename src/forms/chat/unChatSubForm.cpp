/*
 * Shows the chat as a list of painted paragraphs and lets the user send, answer and delete
 * messages. FillChat asks for the messages not shown yet, and AddMessage breaks each into
 * paragraphs (date, author, quote, file, record, text lines, time) appended to FParagraphs, which
 * the model and the delegate both read by row number. A click comes back through eventFilter as a
 * tag, a kind letter followed by the message ID, and TagClicked acts on it. What is to be sent
 * gathers in FReplyTo, FFileNames and the attached record until Send passes it on and clears it.
 */
#include "forms/chat/unChatSubForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/files/cuFileUtils.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuTextUtils.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unMarksTable.h"
#include "sync/files/unFilesPanel.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/files/unFilesImages.h"
#include "forms/files/unFilesShell.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGenTable.h"
#include "shell/unGlobal.h"
#include "sync/chat/unChatTable.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unLocalCopies.h"
#include "sync/files/unStoredFiles.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr TLocalizedString sChfCopy{u"Copy", u"&Копировать"};
constexpr TLocalizedString sChfDelete{u"Delete", u"&Удалить"};
constexpr TLocalizedString sChfConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sChfNotFound{u"(record not found)", u"(запись не найдена)"};

const QString kChfInfo = QStringLiteral("Сообщения в чате отображаются за последние 7 дней.");
constexpr int kChfRadius = 7;

// The paragraph styles: left and right indent, space before and after, the
// background (none: transparent) and the alignment.
struct TChfStyle {
    // Left and Right narrow the bubble itself, while Before and After are space inside it: the
    // bubble is painted over the full row height, so neighbouring rows of one message join without
    // a gap.
    int Left, Right, Before, After;
    QRgb Background;
    Qt::Alignment Align;
};
// Can't clash with a real background, because the colours in the table carry a full alpha byte and
// so are never zero.
constexpr QRgb kChfNone = 0;
// Indexed directly by the paragraph's style, so the rows must stay in the order of the style
// constants; a new style needs its row here at the same position.
const TChfStyle kChfStyles[] = {
    {3, 3, 2, 2, 0xFFA4A4A4, Qt::AlignLeft},   {3, 3, 2, 2, 0xFFA4A4A4, Qt::AlignLeft},
    {30, 3, 2, 2, 0xFF60CB50, Qt::AlignLeft},  {30, 3, 2, 2, 0xFF60CB50, Qt::AlignLeft},
    {3, 3, 4, 6, 0xFFA4A4A4, Qt::AlignLeft},   {0, 0, 10, 10, kChfNone, Qt::AlignHCenter},
    {3, 3, 0, 8, 0xFFA4A4A4, Qt::AlignRight},  {30, 3, 0, 8, 0xFF60CB50, Qt::AlignRight},
    {12, 3, 2, 2, 0xFFE1D217, Qt::AlignLeft},  {39, 3, 2, 2, 0xFFE1D217, Qt::AlignLeft},
};

// The date line counts as a time too: it gets the same small font and the same muted text colour
// in Layout.
bool ChfIsTime(int AStyle)
{
    return AStyle == cpsOtherTime || AStyle == cpsMyTime || AStyle == cpsDate;
}

// (AWeight × A + (255 - AWeight) × B) div 256 per channel.
QColor ChfBlend(const QColor &A, const QColor &B, int AWeight)
{
    // With weight 225, a white window (255) and a background channel of 0xA4 (164) this gives (225
    // * 255 + 30 * 164) / 256 = 243, a light tint. The weights add up to 255 but the divisor is
    // 256, so even white mixed with white comes out as 254.
    const auto mix = [AWeight](int X, int Y) { return (AWeight * X + (255 - AWeight) * Y) / 256; };
    return QColor(mix(A.red(), B.red()), mix(A.green(), B.green()), mix(A.blue(), B.blue()));
}

QColor ChfLinkColor()
{
    return QColor(0, 0x67, 0xBC);
}

QString ChfEscape(const QString &AText)
{
    return AText.toHtmlEscaped();
}

// Both parts are escaped because a tag may hold a file name or an address with quotes or
// ampersands, which would otherwise end the attribute early. The HTML parser undoes the escaping,
// so TagAt gets the tag back as it was built.
QString ChfLink(const QString &ATag, const QString &AText)
{
    return QStringLiteral("<a href=\"") + ChfEscape(ATag) + QStringLiteral("\">") +
           ChfEscape(AText) + QStringLiteral("</a>");
}

// A rectangle with the rounded corners given (top left, top right, bottom
// right, bottom left).
QPainterPath ChfBubble(const QRectF &R, bool ATL, bool ATR, bool ABR, bool ABL)
{
    const qreal r = kChfRadius;
    QPainterPath path;
    // The outline runs clockwise from the top left. A rounded corner stops its edge one radius
    // short and bridges the gap with an arc; a square one runs to the corner point. Qt counts
    // angles counter-clockwise from three o'clock, hence the negative sweep of 90 degrees in each
    // arc.
    path.moveTo(R.left() + (ATL ? r : 0), R.top());
    path.lineTo(R.right() - (ATR ? r : 0), R.top());
    if (ATR)
        path.arcTo(R.right() - 2 * r, R.top(), 2 * r, 2 * r, 90, -90);
    path.lineTo(R.right(), R.bottom() - (ABR ? r : 0));
    if (ABR)
        path.arcTo(R.right() - 2 * r, R.bottom() - 2 * r, 2 * r, 2 * r, 0, -90);
    path.lineTo(R.left() + (ABL ? r : 0), R.bottom());
    if (ABL)
        path.arcTo(R.left(), R.bottom() - 2 * r, 2 * r, 2 * r, 270, -90);
    path.lineTo(R.left(), R.top() + (ATL ? r : 0));
    if (ATL)
        path.arcTo(R.left(), R.top(), 2 * r, 2 * r, 180, -90);
    path.closeSubpath();
    return path;
}

// Paints the paragraphs as bubbles; the layout of one paragraph is a text
// document under its picture.
class TChfDelegate : public QStyledItemDelegate
{
public:
    // Keeps a reference to the form's vector, not a copy, so appended paragraphs are there at
    // once. The row number indexes the vector unchecked, so the model must never offer a row that
    // the vector no longer has.
    explicit TChfDelegate(const std::vector<TChatParagraph> &AParagraphs, QObject *AParent)
        : QStyledItemDelegate(AParent), FParagraphs(AParagraphs)
    {
    }

    // The text's document of a row laid out for AWidth pixels of row.
    void Layout(const TChatParagraph &P, const QFont &AFont, const QPalette &APalette, int AWidth,
                QTextDocument &ADoc) const
    {
        // sizeHint, paint and TagAt all lay out the text through here with the same width rules.
        // If one of them differed, lines would wrap differently and text would be cut off or
        // clicks would hit the wrong link.
        const TChfStyle &s = kChfStyles[P.Style];
        QFont font = AFont;
        if (ChfIsTime(P.Style))
            font.setPointSizeF(qMax(6.0, AFont.pointSizeF() * 0.75));
        ADoc.setDefaultFont(font);
        ADoc.setDocumentMargin(0);
        // A colour set on the paragraph, such as an author's mark, wins over the muted colour of
        // times and the normal text colour.
        const QColor text = P.Color.isValid()       ? P.Color
                            : ChfIsTime(P.Style) ? APalette.color(QPalette::PlaceholderText)
                                                 : APalette.color(QPalette::WindowText);
        ADoc.setDefaultStyleSheet(QStringLiteral("a { color: %1; text-decoration: underline; }")
                                      .arg(ChfLinkColor().name()));
        const QString align = s.Align == Qt::AlignRight     ? QStringLiteral("right")
                              : s.Align == Qt::AlignHCenter ? QStringLiteral("center")
                                                            : QStringLiteral("left");
        ADoc.setHtml(QStringLiteral("<div style=\"color:%1\" align=\"%2\">%3</div>")
                         .arg(text.name(), align, P.Html));
        // For a row of 300 pixels with indents 30 and 3 the text gets 300 - 33 - 2 * 6 = 255
        // pixels. The floor of 20 keeps the width positive in a very narrow list, since a negative
        // text width would switch wrapping off.
        ADoc.setTextWidth(qMax(20, AWidth - s.Left - s.Right - 2 * Padding));
    }

    QRect TextRect(const TChatParagraph &P, const QRect &ARow) const
    {
        const TChfStyle &s = kChfStyles[P.Style];
        // The picture lies above the text with 2 pixels between them, the same sum that sizeHint
        // adds to the height.
        const int top = ARow.top() + s.Before + (P.Picture.isNull() ? 0 : PictureHeight(P) + 2);
        return QRect(ARow.left() + s.Left + Padding, top,
                     ARow.width() - s.Left - s.Right - 2 * Padding, ARow.bottom() - top);
    }

    static int PictureHeight(const TChatParagraph &P)
    {
        // Converts stored pixels to layout pixels: a pixmap 64 high with a device pixel ratio of 2
        // takes up 32.
        return P.Picture.isNull() ? 0
                                  : int(P.Picture.height() / P.Picture.devicePixelRatio());
    }

    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        const TChatParagraph &p = FParagraphs[size_t(AIndex.row())];
        // The view may ask before it has a width for the row; 200 then stands in, and the later
        // layout asks again with the real width.
        const int width = AOption.rect.width() > 0 ? AOption.rect.width() : 200;
        QTextDocument doc;
        Layout(p, AOption.font, AOption.palette, width, doc);
        const TChfStyle &s = kChfStyles[p.Style];
        int height = s.Before + s.After;
        if (!p.Picture.isNull())
            height += PictureHeight(p) + 2;
        // A paragraph without text, such as a picture with a preview, must add nothing here,
        // because even an empty document has the height of one line.
        if (!p.Html.isEmpty())
            height += int(std::ceil(doc.size().height()));
        return QSize(width, height);
    }

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        const TChatParagraph &p = FParagraphs[size_t(AIndex.row())];
        const TChfStyle &s = kChfStyles[p.Style];
        APainter->save();
        APainter->setRenderHint(QPainter::Antialiasing);
        const QColor window = AOption.palette.color(QPalette::Base);
        const QRectF bubble = QRectF(AOption.rect).adjusted(s.Left, 0, -s.Right, 0);
        if (s.Background != kChfNone) {
            const QColor colour = ChfBlend(window, QColor::fromRgb(s.Background), 225);
            // A message is one bubble built of several rows, so only its outer corners are
            // rounded: the top right on the first row of another's message, the top left on the
            // first row of one's own, and both lower ones on the time row. Rows in between stay
            // square and join up.
            bool tl = false, tr = false, br = false, bl = false;
            switch (p.Style) {
            case cpsOtherBegin:
            case cpsAuthor: tr = true; break;
            case cpsMyBegin: tl = true; break;
            case cpsOtherTime:
            case cpsMyTime: br = bl = true; break;
            default: break;
            }
            APainter->setPen(Qt::NoPen);
            APainter->setBrush(colour);
            APainter->drawPath(ChfBubble(bubble, tl, tr, br, bl));
            // Marks a quote with a bar 2 pixels wide at the left edge, in the link colour mixed
            // with the bubble's own.
            if (p.Style == cpsOtherReplyTo || p.Style == cpsMyReplyTo) {
                APainter->setBrush(ChfBlend(ChfLinkColor(), colour, 160));
                APainter->drawRect(QRectF(bubble.left(), bubble.top(), 2, bubble.height()));
            }
        }
        if (AOption.state.testFlag(QStyle::State_Selected)) {
            QColor highlight = AOption.palette.color(QPalette::Highlight);
            // The highlight goes over the bubble but under picture and text, half transparent, so
            // a selected row keeps its colour and stays readable.
            highlight.setAlpha(70);
            APainter->fillRect(AOption.rect, highlight);
        }
        if (!p.Picture.isNull()) {
            const QSize size = p.Picture.deviceIndependentSize().toSize();
            int x = int(bubble.left()) + Padding;
            if (s.Align == Qt::AlignRight)
                x = int(bubble.right()) - Padding - size.width();
            APainter->drawPixmap(QRect(QPoint(x, AOption.rect.top() + s.Before), size), p.Picture);
        }
        if (!p.Html.isEmpty()) {
            QTextDocument doc;
            Layout(p, AOption.font, AOption.palette, AOption.rect.width(), doc);
            const QRect text = TextRect(p, AOption.rect);
            // drawContents paints at the origin, so the painter is moved to the text's place; the
            // restore below takes the shift back before the next row.
            APainter->translate(text.topLeft());
            doc.drawContents(APainter);
        }
        APainter->restore();
    }

    // The anchor (tag) under a point of a row, else the picture's tag when
    // the point lies on the picture.
    QString TagAt(const QListView *AView, const QModelIndex &AIndex, const QPoint &APos) const
    {
        const TChatParagraph &p = FParagraphs[size_t(AIndex.row())];
        const QRect row = AView->visualRect(AIndex);
        const TChfStyle &s = kChfStyles[p.Style];
        // The picture is tested first, over a strip as wide as the row and not just the pixmap, so
        // a click beside a small icon still opens the file.
        if (!p.Picture.isNull()) {
            const QRect picture(row.left() + s.Left, row.top() + s.Before, row.width(),
                                PictureHeight(p));
            if (picture.contains(APos))
                return p.PictureTag;
        }
        QTextDocument doc;
        Layout(p, AView->font(), AView->palette(), row.width(), doc);
        const QRect text = TextRect(p, row);
        // The document knows only its own coordinates, so the point is made relative to the text's
        // corner, the same one paint moves to.
        const QString anchor = doc.documentLayout()->anchorAt(APos - text.topLeft());
        if (!anchor.isEmpty())
            return anchor;
        // A reply quote is one link as a whole.
        if (p.Style == cpsOtherReplyTo || p.Style == cpsMyReplyTo)
            return p.Tag;
        return QString();
    }

    static constexpr int Padding = 6;

private:
    const std::vector<TChatParagraph> &FParagraphs;
};

TChfDelegate *ChfDelegateOf(QListView *AView)
{
    return static_cast<TChfDelegate *>(AView->itemDelegate());
}

QString ChfText(const TLocalizedString &S)
{
    return LoadLocalizedString(S);
}

// Callers get the table only while it is active and treat null as having no chat, which lets the
// form exist without an open database.
TChatTable *ChfChat()
{
    TChatTable *chat = Chat();
    return chat && chat->Active() ? chat : nullptr;
}

TID ChfUserEmployee()
{
    ITlmUserSession *session = TableUserSession();
    return session ? session->UserEmployee() : TID();
}

// The icon is looked up by name; where the desktop knows none for the type, the general file icon
// is used. The ratio asks for a sharper pixmap on dense screens while the layout size stays ASize.
QPixmap ChfFileIcon(const QString &AFileName, int ASize, qreal ARatio)
{
    QFileIconProvider provider;
    QIcon icon = provider.icon(QFileInfo(AFileName));
    if (icon.isNull())
        icon = provider.icon(QFileIconProvider::File);
    return icon.pixmap(QSize(ASize, ASize), ARatio);
}

QPixmap ChfPreview(const QByteArray &ABytes, qreal ARatio)
{
    const QImage image = ThumbnailImage(ABytes);
    // Bytes that give no image, including a message with no preview at all, end as a null pixmap,
    // which ChfMessagePicture takes as the sign to use the type icon.
    if (image.isNull())
        return QPixmap();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(qMax<qreal>(1, ARatio));
    return pixmap;
}

// The picture of a message's file: its preview, else the icon of its type.
QPixmap ChfMessagePicture(const TChatMessage &M, qreal ARatio)
{
    if (M.FileName.isEmpty())
        return QPixmap();
    QPixmap preview = ChfPreview(M.Preview, 1);
    return preview.isNull() ? ChfFileIcon(M.FileName, 32, ARatio) : preview;
}

// The record's caption in a message: its table's caption, ": " and its name.
QString ChfRecordCaption(const TChatMessage &M)
{
    return ChatRecordTableCaption(M.RecordTable) + QStringLiteral(": ") + M.RecordDisplayName;
}

QString ChfCut(const QString &AText, int AMax)
{
    // The dots come on top of the limit: with a limit of 32 a caption of 40 characters is cut and
    // then gets three more, while one of exactly 32 is left as it is.
    return AText.size() > AMax ? LeftWholeChars(AText, AMax) + QStringLiteral("...") : AText;
}

// A text line with its web and e-mail addresses as links.
QString ChfLineHtml(const QString &AMessage, const QString &ALine)
{
    QString html;
    QString rest = ALine;
    for (;;) {
        int pos = 0, length = 0, kind = 0;
        // Each pass handles the text up to the next link and the link itself. With a link at 4 of
        // length 10, the first 4 characters are escaped, the next 10 become a link and the search
        // goes on from 14. The test for a zero length guards against looping forever on an empty
        // match.
        if (!FindLinkInText(rest, flWebLinks | flEmails, pos, length, kind) || length <= 0) {
            html += ChfEscape(rest);
            break;
        }
        html += ChfEscape(rest.left(pos));
        const QString address = rest.mid(pos, length);
        // The tag is the kind, the message ID and the address, parted by colons; TagClicked splits
        // it in that order. The visible text is the address alone.
        html += ChfLink((kind == lkEmail ? QStringLiteral("M:") : QStringLiteral("W:")) + AMessage +
                            u':' + address,
                        address);
        rest = rest.mid(pos + length);
    }
    // An empty line gets a non-breaking space, so that blank lines in a message keep their height.
    return html.isEmpty() ? QStringLiteral("&nbsp;") : html;
}

// Opens the plain copy of a message's file with the desktop's program.
void ChfOpenFile(const TID &AMessage)
{
    TChatTable *chat = ChfChat();
    TTlmCustomDataBase *db = ActiveDataBase();
    if (!chat || !db)
        return;
    // The message is copied out under the lock, which is released before the slow work on files
    // and the start of another program.
    TChatMessage m;
    {
        TTableReadLock lock(chat);
        if (!ReadChatMessage(chat, AMessage, m))
            return;
    }
    const QString path = chat->FilesFolder() + u'\\';
    // The stored name is the message ID, a hyphen and the original name, so equal names from two
    // messages don't collide: message 12 with a.txt is kept as 12-a.txt.
    const QString stored = m.ID + u'-' + m.FileName;
    // The message's file name comes from another workstation.
    if (!LocalStoredPathAllowed(path, stored)) {
        LogWarning(QStringLiteral("ChatSubForm.Open.NameRefused ") + stored);
        return;
    }
    const QString local = LocalStoredPath(db->FolderPath(), path, stored);
    // Called before the test for existence, so the test sees the state of the local copy after
    // this step; if the file is still not there, nothing is opened.
    CheckLocalFileActual(local);
    if (!QFileInfo::exists(local))
        return;
    // The decoded copy goes to a temporary folder under the message's own file name, so the other
    // program sees the name the sender gave, and changes made there don't touch the stored file.
    const QString temp = NewFilesTemporaryFolder() + FilesExtractName(m.FileName);
    CopyFileDecode(local, temp);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(temp)))
        LogWarning(QStringLiteral("ChatSubForm.Open ") + temp);
}

} // namespace

QVariant TChatItemModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= int(FParagraphs.size()))
        return {};
    const TChatParagraph &p = FParagraphs[size_t(AIndex.row())];
    if (ARole == Qt::DisplayRole || ARole == Qt::ToolTipRole) {
        if (ARole == Qt::ToolTipRole)
            return {};
        // Turns the paragraph's HTML back into plain text; the copy command of the popup menu
        // relies on this for the clipboard.
        QTextDocument doc;
        doc.setHtml(p.Html);
        return doc.toPlainText();
    }
    if (ARole == Qt::UserRole)
        return p.Tag;
    return {};
}

// ---- TChatSubForm

TChatSubForm::TChatSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("ChatSubForm"));
    setAcceptDrops(true);
    // The model must exist before BuildLayout, which gives it to the list view.
    FModel = new TChatItemModel(FParagraphs, this);
    BuildLayout();
    if (!ChatWritable()) {
        FAttach->setEnabled(false);
        FSend->setEnabled(false);
        FInputArea->setVisible(false);
    }
    if (TGenTable *gen = Gen(); gen && gen->Active()) {
        // Reference and listener are taken together and remembered in FGenListening, so the
        // destructor gives back exactly what was taken, even if the table was inactive at this
        // point.
        gen->IncRefCount();
        gen->RegisterListener(TItfNotifyEvent::Method(this, &TChatSubForm::GenNotify));
        FGenListening = true;
    }
    // The order matters: FillUsers returns at once while the users button is hidden, so its
    // visibility has to be settled first.
    UpdateUsersVisibility();
    FillUsers();
}

TChatSubForm::~TChatSubForm()
{
    if (FGenListening)
        if (TGenTable *gen = Gen()) {
            gen->UnregisterListener(TItfNotifyEvent::Method(this, &TChatSubForm::GenNotify));
            gen->DecRefCount();
        }
}

// Decides whether input, sending, dropping files and the writing menu commands are available;
// without an active chat the answer is no.
bool TChatSubForm::ChatWritable()
{
    TChatTable *chat = ChfChat();
    return chat && chat->UserHasWriteAccess();
}

void TChatSubForm::BuildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    FInfo = new QLabel(kChfInfo, this);
    FInfo->setWordWrap(true);
    FInfo->setMargin(4);
    FInfo->setCursor(Qt::PointingHandCursor);
    FInfo->installEventFilter(this);
    layout->addWidget(FInfo);

    FUsersToggle = new QToolButton(this);
    FUsersToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FUsersToggle->setAutoRaise(true);
    FUsersToggle->setCheckable(true);
    connect(FUsersToggle, &QToolButton::clicked, this, [this] {
        FUsersExpanded = !FUsersExpanded;
        // The list opens only under a visible button. FUsersExpanded remembers the choice, so
        // UpdateUsersVisibility can bring the list back when the button returns.
        FUsersList->setVisible(FUsersToggle->isVisible() && FUsersExpanded);
    });
    layout->addWidget(FUsersToggle);
    FUsersList = new QWidget(this);
    FUsersLayout = new QVBoxLayout(FUsersList);
    FUsersLayout->setContentsMargins(8, 0, 0, 0);
    FUsersLayout->setSpacing(0);
    FUsersList->setVisible(false);
    layout->addWidget(FUsersList);

    FView = new QListView(this);
    FView->setObjectName(QStringLiteral("ChatView"));
    FView->setModel(FModel);
    FView->setItemDelegate(new TChfDelegate(FParagraphs, FView));
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setResizeMode(QListView::Adjust);
    FView->setUniformItemSizes(false);
    FView->setWordWrap(true);
    FView->setFrameShape(QFrame::NoFrame);
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of a list view arrive at its viewport, so the filter sits there and not on the
    // view. Tracking is needed to get moves without a pressed button, which drive the hand cursor
    // over links.
    FView->viewport()->installEventFilter(this);
    FView->viewport()->setMouseTracking(true);
    connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint &APos) {
        const QModelIndex index = FView->indexAt(APos);
        if (!index.isValid())
            return;
        if (QMenu *menu = PopupFor(index.row()))
            menu->exec(FView->viewport()->mapToGlobal(APos));
    });
    layout->addWidget(FView, 1);

    // Builds one of the three attachment panels, hidden at first, and stores its labels through
    // the reference parameters. The closing button runs AHide, which must clear the attachment as
    // well as hide the panel; otherwise Send would still pass on something the user no longer
    // sees.
    const auto panel = [this, layout](QLabel *&APicture, QLabel *&AText,
                                      const std::function<void()> &AHide) {
        auto *w = new QFrame(this);
        w->setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(4, 2, 2, 2);
        APicture = new QLabel(w);
        AText = new QLabel(w);
        AText->setWordWrap(true);
        auto *hide = new QToolButton(w);
        hide->setAutoRaise(true);
        hide->setText(QStringLiteral("✕"));
        connect(hide, &QToolButton::clicked, this, AHide);
        row->addWidget(APicture);
        row->addWidget(AText, 1);
        row->addWidget(hide, 0, Qt::AlignTop);
        w->setVisible(false);
        layout->addWidget(w);
        return w;
    };
    FReplyPanel = panel(FReplyPicture, FReplyText, [this] {
        FReplyTo.clear();
        FReplyPanel->hide();
    });
    FFilePanel = panel(FFilePicture, FFileText, [this] {
        FFileNames.clear();
        FFilePanel->hide();
    });
    FRecordPanel = panel(FRecordIcon, FRecordText, [this] {
        FAttachTable = nullptr;
        FAttachRecord.clear();
        FRecordPanel->hide();
    });

    FInputArea = new QWidget(this);
    auto *input = new QVBoxLayout(FInputArea);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(2);
    auto *tools = new QHBoxLayout;
    FAttach = new QToolButton(FInputArea);
    FAttach->setIcon(QIcon::fromTheme(QStringLiteral("mail-attachment")));
    if (FAttach->icon().isNull())
        FAttach->setText(QStringLiteral("+"));
    FAttach->setToolTip(QStringLiteral("Прикрепить файл..."));
    FAttach->setAutoRaise(true);
    connect(FAttach, &QToolButton::clicked, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(this);
        if (!files.isEmpty())
            RunHandlingExceptions([&] { AttachFiles(files); });
    });
    FSend = new QToolButton(FInputArea);
    FSend->setText(QStringLiteral("Отправить"));
    FSend->setToolTip(QStringLiteral("Отправить (Enter)"));
    FSend->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FSend->setIcon(QIcon::fromTheme(QStringLiteral("document-send")));
    connect(FSend, &QToolButton::clicked, this, [this] { RunHandlingExceptions([this] { Send(); }); });
    tools->addWidget(FAttach);
    tools->addStretch(1);
    tools->addWidget(FSend);
    input->addLayout(tools);
    FInput = new QPlainTextEdit(FInputArea);
    FInput->setObjectName(QStringLiteral("ChatInput"));
    FInput->setPlaceholderText(QStringLiteral("Введите сообщение и нажмите Enter"));
    FInput->setToolTip(QStringLiteral("Введите сообщение и нажмите Enter"));
    // Leaves room for about four lines: a line spacing of 15 gives 72 pixels. Longer text scrolls
    // inside the field.
    FInput->setMaximumHeight(fontMetrics().lineSpacing() * 4 + 12);
    FInput->installEventFilter(this);
    input->addWidget(FInput);
    layout->addWidget(FInputArea);

    FPopup = new QMenu(this);
}

QString TChatSubForm::AuthorName(const TID &AEmployee) const
{
    TChatTable *chat = ChfChat();
    auto *persons = chat ? dynamic_cast<TTlmTable *>(chat->Employee()->RefTo()) : nullptr;
    // Empty when there is no chat, the employee field refers to no table of this kind, or the
    // message has no employee.
    return persons && !AEmployee.isEmpty() ? persons->DisplayNameByID(AEmployee) : QString();
}

TChatParagraph TChatSubForm::AuthorParagraph(const TID &AEmployee) const
{
    TChatParagraph author;
    author.Style = cpsAuthor;
    author.Html = ChfEscape(AuthorName(AEmployee));
    TChatTable *chat = ChfChat();
    auto *persons = chat ? dynamic_cast<TTlmTable *>(chat->Employee()->RefTo()) : nullptr;
    TMarksStyle marks;
    if (persons && !AEmployee.isEmpty()) {
        // Locating moves the table's current record and the marks are read from that record, so
        // both steps need to be under one lock.
        TTableReadLock lock(persons);
        if (persons->Locate(AEmployee))
            marks = CurrentMarksStyle(persons);
    }
    if (marks.SetColor && marks.ColorValue != MarkNoColor)
        author.Color = ToQColor(TColor(quint32(marks.ColorValue)));
    // The name is already escaped, so the tags can be put around it. The bullet is added last and
    // therefore stays out of the italics.
    if (marks.SetItalic && marks.ItalicValue)
        author.Html = QStringLiteral("<i>") + author.Html + QStringLiteral("</i>");
    if (marks.SetBold && marks.BoldValue)
        author.Html = QStringLiteral("<b>") + author.Html + QStringLiteral("</b>");
    author.Html = QStringLiteral("<b>&#8226;</b> ") + author.Html;
    return author;
}

// All this state belongs together. If the shown IDs stayed, the removed messages would still count
// as shown; if the last date or author stayed, the first message of the new list could lack its
// date line or its author.
void TChatSubForm::ClearView()
{
    FParagraphs.clear();
    FShowedMessages.clear();
    FLastDateTime = 0;
    FLastUserEmployee.clear();
    FAnyShown = false;
    FModel->Reset();
}

void TChatSubForm::Add(TChatParagraph AParagraph)
{
    // Doesn't tell the model; FillChat reports all the new rows together after the last message.
    FParagraphs.push_back(std::move(AParagraph));
}

void TChatSubForm::FillChat(TIDs &AOthersNew)
{
    AOthersNew.clear();
    TChatTable *chat = ChfChat();
    if (!chat)
        return;
    LogInfo(QStringLiteral("FillChat.Begin"));
    bool rebuild = false;
    const QList<TChatMessage> messages = ChatMessagesToAdd(
        chat, FShowedMessages, TDateTimeObject::Instance().LocalDateTime(), rebuild);
    // Clearing comes before the row count is taken, so after a rebuild the new rows start at 0.
    if (rebuild)
        ClearView();
    const int from = int(FParagraphs.size());
    const TID me = ChfUserEmployee();
    {
        TTableReadLock lock(chat);
        // AOthersNew collects those messages added in this pass whose author isn't the current
        // user.
        for (const TChatMessage &m : messages) {
            AddMessage(m);
            if (m.Employee != me)
                AOthersNew << m.ID;
        }
    }
    // Passes on the first new row: with 40 paragraphs before and 9 added, the model is told 40 for
    // the rows 40 to 48. If nothing was added, the model is left alone.
    if (int(FParagraphs.size()) > from)
        FModel->Appended(from);
    ScrollToEnd();
    LogInfo(QStringLiteral("FillChat.End"));
}

void TChatSubForm::AddMessage(const TChatMessage &M)
{
    TChatTable *chat = ChfChat();
    const qreal ratio = devicePixelRatioF();
    // Entered in the shown list before any paragraph is built, so the next FillChat knows the
    // message.
    FShowedMessages << M.ID;
    const QString tagN = QStringLiteral("N:") + M.ID;
    bool checkpoint = true;
    // Each paragraph carries its message ID, but only the first one is a checkpoint. The first
    // message of a day, from someone else and with two lines of text, gives date, author, line,
    // line and time: five rows with the checkpoint on the date. TagClicked finds where a message
    // starts and ends by these marks.
    const auto add = [&](TChatParagraph P) {
        P.Message = M.ID;
        P.Checkpoint = checkpoint;
        checkpoint = false;
        Add(std::move(P));
    };
    // A date line comes before the first message shown and wherever the local day differs from
    // that of the message before.
    if (!FAnyShown || DateOf(FLastDateTime) != DateOf(M.Local))
        add({cpsDate, {}, ChfEscape(DateToRelativeText(false, DateOf(M.Local))), tagN, {}, {}});
    FAnyShown = true;
    const bool own = M.Employee == ChfUserEmployee();
    bool continues = false;
    // The author's name is shown only when the writer changes. One's own messages set
    // FLastUserEmployee too, so after an own message the other person's name appears again.
    if (!own && M.Employee != FLastUserEmployee) {
        TChatParagraph author = AuthorParagraph(M.Employee);
        author.Tag = tagN;
        add(author);
        continues = true;
    }
    if (!M.ReplyTo.isEmpty()) {
        TChatParagraph reply{own ? cpsMyReplyTo : cpsOtherReplyTo, {}, {},
                             QStringLiteral("R:") + M.ID + u':' + M.ReplyTo, {}, {}};
        reply.PictureTag = reply.Tag;
        TChatMessage quoted;
        if (chat && ReadChatMessage(chat, M.ReplyTo, quoted)) {
            reply.Picture = ChfMessagePicture(quoted, ratio);
            // A quoted file with a preview is shown by the picture alone; otherwise the quote gets
            // up to 32 characters of text. A quoted message that can't be read is replaced by a
            // note that it wasn't found.
            if (quoted.FileName.isEmpty() || quoted.Preview.isEmpty())
                reply.Html = ChfEscape(ChatMessageQuoteText(quoted, 32));
        } else
            reply.Html = ChfEscape(ChfText(sChfNotFound));
        // Reading the quote moved the table: back to the message.
        if (chat)
            chat->Locate(M.ID);
        add(reply);
        continues = true;
    }
    // Evaluated anew for each paragraph, because it sees the current value of continues: the first
    // part of a bubble gets the begin style with its rounded corner, and later ones the continue
    // style.
    const auto style = [&] {
        return own ? (continues ? cpsMyContinue : cpsMyBegin)
                   : (continues ? cpsOtherContinue : cpsOtherBegin);
    };
    if (!M.FileName.isEmpty()) {
        const QString tag = QStringLiteral("A:") + M.ID + u':' + M.FileName;
        // The tag serves both the picture and the link. The link with the file's name is added
        // only when there is no preview, since the type icon alone wouldn't tell which file it is.
        TChatParagraph file{style(), {}, {}, tag, ChfMessagePicture(M, ratio), tag};
        if (M.Preview.isEmpty())
            file.Html = ChfLink(tag, M.FileName);
        add(file);
        continues = true;
    }
    if (!M.RecordTable.isEmpty()) {
        // Table name and record ID are the third and fourth parts of the tag, which is where
        // TagClicked looks for them.
        const QString tag = QStringLiteral("T:") + M.ID + u':' + M.RecordTable + u':' + M.RecordID;
        add({style(), {}, ChfLink(tag, ChfCut(ChfRecordCaption(M), 64)), tag, {}, {}});
        continues = true;
    }
    if (!M.Text.isEmpty())
        for (const QString &line : M.Text.split(u'\n')) {
            add({style(), {}, ChfLineHtml(M.ID, QString(line).remove(u'\r')), tagN, {}, {}});
            continues = true;
        }
    const QTime time = QDateTimeFromDateTime(M.Local).time();
    // The time row always closes the bubble, as its style is the one with the rounded lower
    // corners.
    add({own ? cpsMyTime : cpsOtherTime, {}, time.toString(QStringLiteral("hh:mm")), tagN, {}, {}});
    FLastDateTime = M.Local;
    FLastUserEmployee = M.Employee;
}

void TChatSubForm::ScrollToEnd()
{
    // Lays the rows out first, because the scroll range would otherwise still be that of the old
    // rows and the list would stop short of the end.
    FView->doItemsLayout();
    FView->scrollToBottom();
}

void TChatSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // A new width wraps the text differently and changes the row heights, so the old scroll
    // position no longer points at the same message.
    ScrollToEnd();
}

void TChatSubForm::changeEvent(QEvent *AEvent)
{
    QWidget::changeEvent(AEvent);
    // Colours are mixed from the palette while painting and aren't stored, so a repaint is enough.
    if (AEvent->type() == QEvent::PaletteChange || AEvent->type() == QEvent::StyleChange)
        FView->viewport()->update();
}

void TChatSubForm::UpdateUsersVisibility()
{
    bool visible = false;
    if (TGenTable *gen = Gen(); gen && gen->Active()) {
        TTableReadLock lock(gen);
        // The button needs the settings record, the field, the field being active and its value
        // being set; if one of them fails, button and list are both hidden.
        visible = gen->Locate(GenRecordID) && gen->InformUserOnline() &&
                  gen->InformUserOnline()->Active() && gen->InformUserOnline()->Value();
    }
    FUsersToggle->setVisible(visible);
    FUsersList->setVisible(visible && FUsersExpanded);
}

void TChatSubForm::GenNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    // Only changes to the record count or to the data matter here; other notices about the
    // settings table are ignored.
    if (ANotify != TlmTableNotifyChanges ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) &
          (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    // isHidden tells whether the button itself was hidden, whereas isVisible would also be false
    // while a parent window isn't shown. The list is refilled only when this state has changed.
    const bool was = !FUsersToggle->isHidden();
    UpdateUsersVisibility();
    if (was != !FUsersToggle->isHidden())
        FillUsers();
}

void TChatSubForm::FillUsers()
{
    if (FUsersToggle->isHidden())
        return;
    QStringList names;
    const TIDs ids = OnlineUsers ? OnlineUsers() : TIDs();
    if (UsersTable && UsersTable->Active())
        for (const TID &id : ids) {
            const QString name = UsersTable->DisplayNameByID(id);
            if (!name.isEmpty())
                names << name;
        }
    names.sort(Qt::CaseInsensitive);
    // Buttons are reused: going from 5 names to 3 deletes the last two, and going from 3 to 5 adds
    // two. Afterwards there are as many buttons as names, which the loop below relies on.
    QList<QToolButton *> buttons = FUsersList->findChildren<QToolButton *>();
    while (buttons.size() > names.size())
        delete buttons.takeLast();
    const bool writable = ChatWritable();
    while (buttons.size() < names.size()) {
        auto *button = new QToolButton(FUsersList);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setEnabled(writable);
        if (Global())
            button->setIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(2))));
        connect(button, &QToolButton::clicked, this,
                [this, button] { AddressTo(button->property("UserName").toString()); });
        FUsersLayout->addWidget(button);
        buttons << button;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The label has its ampersands escaped so that Qt doesn't take them for shortcuts; the
        // property keeps the plain name for AddressTo.
        buttons[i]->setText(EscapeMnemonics(names[i]));
        buttons[i]->setProperty("UserName", names[i]);
    }
    FUsersToggle->setText(
        QStringLiteral("Сотрудники онлайн (%1)").arg(IntToGroupedStr(names.size())));
}

void TChatSubForm::AttachRecord(TTlmTable *ATable, const TID &ARecordID)
{
    if (!ATable || ARecordID.isEmpty())
        return;
    FAttachTable = ATable;
    FAttachRecord = ARecordID;
    QString name;
    int image = -1;
    {
        // Caption and image belong to the current record, so they are read under the same lock
        // that covers the move to it. If the record isn't found, the panel shows the table's
        // caption with no name.
        TTableReadLock lock(ATable);
        if (ATable->Locate(ARecordID)) {
            name = ATable->CurrentDisplayName();
            image = ATable->CurrentImageIndex();
        }
    }
    FRecordText->setText(ATable->TableCaption() + QStringLiteral(": ") + name);
    if (Global() && image >= 0)
        FRecordIcon->setPixmap(QPixmap::fromImage(Global()->iml16()->Image(image)));
    // The record panel at the top of the bottom stack.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // Taken out and put back right below the message list. ReplyTo does the same, so of these two
    // panels the one set last is on top.
    layout->removeWidget(FRecordPanel);
    layout->insertWidget(layout->indexOf(FView) + 1, FRecordPanel);
    FRecordPanel->show();
    FInput->setFocus();
}

void TChatSubForm::AttachFiles(const QStringList &AFiles)
{
    // Checked before anything is changed: if the check throws, the earlier choice of files stays.
    // A new choice replaces the old one and isn't added to it.
    CheckChatFileSizes(AFiles);
    FFileNames = AFiles;
    UpdateFilePanel();
    FInput->setFocus();
}

void TChatSubForm::UpdateFilePanel()
{
    FFilePanel->setVisible(!FFileNames.isEmpty());
    FFilePicture->clear();
    FFileText->clear();
    if (FFileNames.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    if (FFileNames.size() == 1) {
        const QString file = FFileNames.first();
        const QImage image = IsThumbnailPictureName(file) ? QImage(file) : QImage();
        if (!image.isNull()) {
            // Scaled in real pixels and then marked with the ratio: at ratio 2 the box is 320 by
            // 180 pixels, shown as 160 by 90. The proportions are kept, so a square picture at
            // ratio 1 becomes 90 by 90.
            QPixmap pixmap = QPixmap::fromImage(
                image.scaled(QSize(160, 90) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(ratio);
            FFilePicture->setPixmap(pixmap);
        } else {
            FFilePicture->setPixmap(ChfFileIcon(file, 32, ratio));
            FFileText->setText(QFileInfo(file).fileName());
        }
        return;
    }
    // Several files are shown by the icon of the first and their number, with the Russian noun in
    // the form that fits the number.
    FFilePicture->setPixmap(ChfFileIcon(FFileNames.first(), 32, ratio));
    const qint64 count = FFileNames.size();
    FFileText->setText(QString::number(count) + u' ' +
                       GetPluralForm(count, QStringLiteral("файл"), QStringLiteral("файла"),
                                     QStringLiteral("файлов")));
}

// Resets reply, files and record along with their panels, but not the typed text. Send calls it
// once a message has gone out, and Escape in the input field calls it too.
void TChatSubForm::ClearAttachments()
{
    FAttachTable = nullptr;
    FAttachRecord.clear();
    FRecordPanel->hide();
    FFileNames.clear();
    FFilePanel->hide();
    FReplyTo.clear();
    FReplyPanel->hide();
}

void TChatSubForm::Send()
{
    // An empty employee stops sending only when there is a user session; without a session the
    // message may go out with none.
    if (!ChatWritable() || (ChfUserEmployee().isEmpty() && TableUserSession()))
        return;
    const QString text = FInput->toPlainText().trimmed();
    // Text isn't required if a file or a record is attached, but a reply alone isn't enough to
    // send.
    if (text.isEmpty() && FFileNames.isEmpty() && FAttachRecord.isEmpty())
        return;
    const TIDs sent = NewChatMessageEx(FReplyTo, FFileNames, text, FAttachTable, FAttachRecord,
                                       [](const QString &AFile) {
                                           return IsThumbnailPictureName(AFile)
                                                      ? MakeImageThumbnail(AFile, 128, 128)
                                                      : QByteArray();
                                       });
    // With no message created, text and attachments stay in place, so the user can try again.
    if (sent.isEmpty())
        return;
    ClearAttachments();
    FInput->clear();
    TIDs others;
    // Shows the new message at once by the same path as messages from others.
    FillChat(others);
}

void TChatSubForm::ReplyTo(const TID &AMessage)
{
    TChatTable *chat = ChfChat();
    TChatMessage m;
    if (!chat)
        return;
    {
        TTableReadLock lock(chat);
        if (!ReadChatMessage(chat, AMessage, m))
            return;
    }
    const QPixmap picture = ChfMessagePicture(m, devicePixelRatioF());
    FReplyPicture->setPixmap(picture);
    FReplyPicture->setVisible(!picture.isNull());
    QString text;
    // The panel shows one line: the text with its line breaks turned into spaces, else the file's
    // name unless a preview already shows it, else the record's caption cut to 32 characters.
    if (!m.Text.isEmpty())
        text = QString(m.Text).replace(u'\n', u' ').remove(u'\r').trimmed();
    else if (!m.FileName.isEmpty())
        text = m.Preview.isEmpty() ? m.FileName : QString();
    else if (!m.RecordTable.isEmpty())
        text = ChfCut(ChfRecordCaption(m), 32);
    FReplyText->setText(text);
    // Set only after the message was read, so a failed read leaves an earlier reply target as it
    // was.
    FReplyTo = AMessage;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->removeWidget(FReplyPanel);
    layout->insertWidget(layout->indexOf(FView) + 1, FReplyPanel);
    FReplyPanel->show();
    FInput->setFocus();
}

void TChatSubForm::AddressTo(const QString &AName)
{
    // The name goes before what was already typed: "hello" becomes "Name, hello", with the cursor
    // at the end for typing on.
    FInput->setPlainText(AName + QStringLiteral(", ") + FInput->toPlainText());
    FInput->moveCursor(QTextCursor::End);
    FInput->setFocus();
}

void TChatSubForm::DeleteMessage(const TID &AMessage)
{
    TChatTable *chat = ChfChat();
    if (!chat)
        return;
    // Asked before the lock is taken, so the table isn't held while the question waits for an
    // answer.
    if (ShowMessageBox(QStringLiteral("Действительно удалить сообщение?"), ChfText(sChfConfirmation),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    {
        // The block ends the update lock before FillChat reads the table again under its own lock.
        TTableUpdateLock update(chat, false);
        if (!chat->Locate(AMessage))
            return;
        chat->Delete();
    }
    TIDs others;
    FillChat(others);
}

QMenu *TChatSubForm::PopupFor(int ARow)
{
    if (ARow < 0 || ARow >= int(FParagraphs.size()))
        return nullptr;
    const TChatParagraph &p = FParagraphs[size_t(ARow)];
    // Date lines and quotes have no menu; the caller opens none when it gets null.
    if (p.Style == cpsDate || p.Style == cpsOtherReplyTo || p.Style == cpsMyReplyTo)
        return nullptr;
    // Copied, because the commands run later, when the paragraphs may have changed and the
    // reference would no longer be valid.
    const TID message = p.Message;
    const bool writable = ChatWritable();
    const bool other = p.Style == cpsOtherBegin || p.Style == cpsOtherContinue ||
                       p.Style == cpsAuthor || p.Style == cpsOtherTime;
    const bool own = p.Style == cpsMyBegin || p.Style == cpsMyContinue || p.Style == cpsMyTime;
    // One menu is reused for all rows and belongs to the form, so the caller must not delete it;
    // the commands of the previous call are dropped here.
    FPopup->clear();
    FPopup->addAction(QStringLiteral("Ответить"), this, [this, message] { ReplyTo(message); })
        ->setEnabled(writable);
    FPopup
        ->addAction(QStringLiteral("Обратиться"), this,
                    [this, message] {
                        TChatTable *chat = ChfChat();
                        TChatMessage m;
                        if (!chat)
                            return;
                        {
                            TTableReadLock lock(chat);
                            if (!ReadChatMessage(chat, message, m))
                                return;
                        }
                        AddressTo(AuthorName(m.Employee));
                    })
        ->setEnabled(writable && other);
    FPopup
        ->addAction(ChfText(sChfCopy), this,
                    [this] {
                        QStringList lines;
                        QModelIndexList rows = FView->selectionModel()->selectedRows();
                        // The selection comes in no promised order, so the rows are sorted to copy
                        // the text as it reads on screen. Copying covers all selected rows, not
                        // just the one under the pointer.
                        std::sort(rows.begin(), rows.end());
                        for (const QModelIndex &index : std::as_const(rows))
                            lines << index.data(Qt::DisplayRole).toString();
                        QApplication::clipboard()->setText(lines.join(u'\n'));
                    })
        ->setEnabled(FView->selectionModel()->hasSelection());
    FPopup
        ->addAction(ChfText(sChfDelete), this,
                    [this, message] { RunHandlingExceptions([&] { DeleteMessage(message); }); })
        ->setEnabled(writable && own);
    return FPopup;
}

// The tag's parts are the kind, the message ID and what the kind needs. For a file the ID is
// enough, as ChfOpenFile reads the name from the table again.
void TChatSubForm::TagClicked(const QString &ATag)
{
    const QString kind = ATag.section(u':', 0, 0);
    const QString message = ATag.section(u':', 1, 1);
    if (kind == u"A")
        ChfOpenFile(message);
    else if (kind == u"W")
        QDesktopServices::openUrl(QUrl::fromUserInput(ATag.section(u':', 2)));
    else if (kind == u"M")
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + ATag.section(u':', 2)));
    else if (kind == u"T") {
        TTlmCustomDataBase *db = ActiveDataBase();
        auto *table = db ? dynamic_cast<TTlmTable *>(db->TableByName(ATag.section(u':', 2, 2)))
                         : nullptr;
        if (!table)
            return;
        // The right to read is checked before the form opens, since the link may come from a user
        // with other rights. A table without an edit form does nothing.
        table->CheckReadAccess(true);
        if (table->EditFormExecute()) {
            TEditFormParams params(table, ATag.section(u':', 3, 3));
            table->EditFormExecute()(params);
        }
    } else if (kind == u"R") {
        const TID quoted = ATag.section(u':', 2, 2);
        int first = -1, last = -1;
        // Finds the rows of the quoted message: from its checkpoint up to the row before the next
        // one. With checkpoints at 4 and 9 the rows 4 to 8 are selected; with none after it, the
        // message runs to the last row. A message that isn't in the list leaves the view as it is.
        for (int i = 0; i < int(FParagraphs.size()); ++i) {
            if (first < 0 && FParagraphs[size_t(i)].Message == quoted &&
                FParagraphs[size_t(i)].Checkpoint)
                first = i;
            else if (first >= 0 && FParagraphs[size_t(i)].Checkpoint) {
                last = i - 1;
                break;
            }
        }
        if (first < 0)
            return;
        if (last < 0)
            last = int(FParagraphs.size()) - 1;
        FView->scrollTo(FModel->index(first), QAbstractItemView::PositionAtTop);
        FView->selectionModel()->select(
            QItemSelection(FModel->index(first), FModel->index(last)),
            QItemSelectionModel::ClearAndSelect);
    }
}

bool TChatSubForm::PastePicture()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // False tells the event filter to let the editor do its normal paste, so text still goes into
    // the field.
    if (!data || !data->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return false;
    QString name;
    {
        std::unique_ptr<QFile> file =
            CreateUniqueFile(QStringLiteral("Image%s"), QStringLiteral("jpg"), QString(), name);
        image.convertToFormat(QImage::Format_RGB888).save(file.get(), "JPEG", 90);
    }
    // The picture exists only as a temporary file, which is registered here for later deletion;
    // from then on it is treated like a file the user picked.
    AddTemporaryFileToDelete(name);
    AttachFiles({name});
    return true;
}

bool TChatSubForm::eventFilter(QObject *AObject, QEvent *AEvent)
{
    if (AObject == FInfo && AEvent->type() == QEvent::MouseButtonRelease) {
        FInfo->hide();
        return true;
    }
    if (AObject == FInput && AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (key->key() == Qt::Key_Escape) {
            ClearAttachments();
            return true;
        }
        // Enter sends and is kept from the editor, while Shift with Enter goes on to it and breaks
        // the line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !key->modifiers().testFlag(Qt::ShiftModifier)) {
            RunHandlingExceptions([this] { Send(); });
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            bool pasted = false;
            RunHandlingExceptions([&] { pasted = PastePicture(); });
            // True stops the editor from pasting as well once a picture has been taken.
            return pasted;
        }
        return false;
    }
    if (AObject == FView->viewport() && AEvent->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint pos = mouse->position().toPoint();
            const QModelIndex index = FView->indexAt(pos);
            if (index.isValid()) {
                const QString tag = ChfDelegateOf(FView)->TagAt(FView, index, pos);
                // Tags starting with N only name the message and lead nowhere, so they are left
                // out here and for the hand cursor below.
                if (!tag.isEmpty() && !tag.startsWith(u'N'))
                    RunHandlingExceptions([&] { TagClicked(tag); });
            }
        }
        // The click is passed on even after a link was followed, so the list view can finish its
        // own handling of the mouse.
        return false;
    }
    if (AObject == FView->viewport() && AEvent->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = FView->indexAt(pos);
        const QString tag =
            index.isValid() ? ChfDelegateOf(FView)->TagAt(FView, index, pos) : QString();
        FView->viewport()->setCursor(!tag.isEmpty() && !tag.startsWith(u'N') ? Qt::PointingHandCursor
                                                                             : Qt::ArrowCursor);
        return false;
    }
    return QWidget::eventFilter(AObject, AEvent);
}

void TChatSubForm::dragEnterEvent(QDragEnterEvent *AEvent)
{
    if (AEvent->mimeData()->hasUrls() && ChatWritable()) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
    } else
        AEvent->ignore();
}

void TChatSubForm::dropEvent(QDropEvent *AEvent)
{
    QStringList files;
    // Only existing local files are kept; folders and web addresses in the same drop are passed
    // over without a message.
    for (const QUrl &url : AEvent->mimeData()->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << url.toLocalFile();
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    RunHandlingExceptions([&] {
        TChatTable *chat = ChfChat();
        if (chat)
            chat->CheckWriteAccess(true);
        if (!files.isEmpty())
            AttachFiles(files);
    });
    // The files were dragged from another window, which may still be in front; this one is raised
    // so the user can type the message.
    if (QWidget *w = window()) {
        w->raise();
        w->activateWindow();
    }
}
