/*
 * Shows a stored picture in a small panel and opens it in a separate viewer window. The panel's
 * state rests on the encoded bytes and the read-only flag; after either changes, Refresh rebuilds
 * the decoded picture and the enabled state of the menu commands, and mouse clicks then follow
 * that state. New bytes come from a field or from a chosen file, and the latter route also
 * notifies the owner through OnChange. The viewer decodes its own copy, sizes itself to the
 * screen, and is registered with the user session until it closes.
 */
#include "forms/binds/unImageSubForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuMoneyText.h"
#include "controls/images/baImageList.h"
#include "controls/images/umProgramIcons.h"
#include "controls/images/umUniversalImage.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baAppComponents.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmBlobFields.h"
#include "forms/binds/unImageSubFormRules.h"
#include "shell/unGlobal.h"
#include "shell/unUserSessionForms.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTransform>

namespace {
constexpr TColor ImageSubFormBorder = 0xDFDFDF;
constexpr int ImageSubFormPlaceholderSide = 96;
// The drawings of the two placeholders among the program's icons.
constexpr int ImageSubFormPersonIcon = 58; // large "staff"
constexpr int ImageSubFormAnyIcon = 25;    // small "scan" (a camera)
constexpr QSize ImageFormDesign(879, 669);

TImageSubForm::TFileDialog &ImageSubFormFileDialog()
{
    static TImageSubForm::TFileDialog dialog;
    return dialog;
}

// Without the global object or with a negative index the icon is null, and the menu item simply
// shows none.
QIcon ImageSubFormIcon(int AIndex)
{
    TGlobal *global = Global();
    return global && AIndex >= 0 ? QIcon(QPixmap::fromImage(global->iml40()->Image(AIndex)))
                                 : QIcon();
}

// The picture of the bytes (the first frame), null when there is none.
QImage ImageSubFormDecode(const QByteArray &ABytes)
{
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    TUniversalImage image;
    image.LoadFromStream(buffer);
    // The QImage is returned by value and shares its pixels by reference count, so it outlives the
    // local decoder.
    return image.IsEmpty() ? QImage() : *image.Image();
}

// Where a picture goes in a rectangle: its own size centred, or reduced
// proportionally when it is larger.
QRect ImageSubFormPlace(QSize AImage, const QRect &AArea, bool AStretch)
{
    // An 800x600 picture in the 272x246 area at (1, 1) of a default panel is limited by its width:
    // it becomes 272x204 and lands at (1, 22). A 96x96 placeholder keeps its size and lands at
    // (89, 76). Without AStretch a larger picture overhangs the area equally on opposite sides.
    QSize size = AImage;
    if (AStretch && (size.width() > AArea.width() || size.height() > AArea.height()))
        size.scale(AArea.size(), Qt::KeepAspectRatio);
    return QRect(AArea.left() + (AArea.width() - size.width()) / 2,
                 AArea.top() + (AArea.height() - size.height()) / 2, size.width(), size.height());
}
} // namespace

QImage ImagePlaceholder(bool AIsPerson, int ASide, qreal APixelRatio)
{
    const QString file = AIsPerson ? ProgramIconFile(pis40, ImageSubFormPersonIcon)
                                   : ProgramIconFile(pis16, ImageSubFormAnyIcon);
    // The drawing is rendered in device pixels: side 96 at ratio 1.5 gives 144 pixels, which the
    // ratio set below makes count as 96 again in layout.
    const int pixels = int(ASide * APixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised memory, so it must be cleared before a translucent drawing
    // goes on top.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    {
        // The block ends the painter before the image is changed further and returned.
        QPainter painter(&image);
        painter.setOpacity(0.35);
        renderer.render(&painter);
    }
    image.setDevicePixelRatio(APixelRatio);
    return image;
}

void TImageSubForm::SetFileDialog(TFileDialog ADialog)
{
    ImageSubFormFileDialog() = std::move(ADialog);
}

TImageSubForm::TImageSubForm(QWidget *AParent) : QWidget(AParent)
{
    resize(274, 248);
    // The one-pixel margin keeps contentsRect, where the picture goes, inside the dotted frame.
    setContentsMargins(1, 1, 1, 1);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Нажмите, чтобы выбрать изображение..."));
    FMenu = new QMenu(this);
    FOpen = FMenu->addAction(ImageSubFormIcon(38), QStringLiteral("Выбрать..."), this,
                             [this] { OpenUI(); });
    FView = FMenu->addAction(QStringLiteral("Просмотр"), this, [this] { ViewUI(); });
    FMenu->addSeparator();
    FClear = FMenu->addAction(ImageSubFormIcon(1), QStringLiteral("Очистить"), this,
                              [this] { ClearUI(); });
    // Refresh uses the three actions, so it has to come after they are created.
    Refresh();
}

// The limits apply to pictures taken later; bytes already held are not reduced again.
void TImageSubForm::Initialize(bool AIsPerson, int AImageMaxWidth, int AImageMaxHeight)
{
    LogInfo(QStringLiteral("ImageSubForm.Initialize"));
    FIsPerson = AIsPerson;
    FImageMaxWidth = AImageMaxWidth;
    FImageMaxHeight = AImageMaxHeight;
    Refresh();
}

// The conversion fills a local array, so a stream without a picture, or an exception on the way,
// leaves the old bytes in place and OnChange silent.
void TImageSubForm::SetFromStream(QIODevice &AStream, bool AInform, int AMaxWidth, int AMaxHeight)
{
    LogInfo(QStringLiteral("ImageSubForm.SetFromStream.Begin ") +
            QString::number(AStream.size()));
    const int maxWidth = AMaxWidth > 0 ? AMaxWidth : FImageMaxWidth;
    const int maxHeight = AMaxHeight > 0 ? AMaxHeight : FImageMaxHeight;
    QByteArray stored;
    TImageStoreResult result = isrNoImage;
    {
        // The wait cursor is confined to this block, so it is gone before the message box appears.
        TWaitCursor wait;
        result = StoreImageForField(AStream, maxWidth, maxHeight, stored);
    }
    if (result == isrNoImage)
        return;
    if (result == isrReduced && AInform)
        ShowMessageBox(ImageReducedMessage(maxWidth, maxHeight), QString(),
                       MB_OK | MB_ICONINFORMATION);
    // The bytes and the view are updated before the notification, so a handler that reads Stream()
    // or Picture() sees the new state.
    FStream = stored;
    Refresh();
    if (OnChange)
        OnChange(this);
    LogInfo(QStringLiteral("ImageSubForm.SetFromStream.End"));
}

// OnChange is not called here, since loading a record is not an edit by the user.
void TImageSubForm::ShowValues(TTlmImageField *AField)
{
    FStream = AField->AsStream();
    Refresh();
}

// A cleared panel writes an empty array to the field.
void TImageSubForm::ApplyValues(TTlmImageField *AField)
{
    AField->SetAsStream(FStream);
}

void TImageSubForm::SetReadOnly(bool AValue)
{
    FReadOnly = AValue;
    Refresh();
}

// Call this after any change to FStream, FReadOnly or FIsPerson, as the menu, the picture and the
// click behaviour depend on it.
void TImageSubForm::Refresh()
{
    FOpen->setEnabled(!FReadOnly);
    FView->setEnabled(HasValue());
    FClear->setEnabled(!FReadOnly && HasValue());
    // With a picture the default is viewing, without one it is choosing a file; an empty read-only
    // panel has no default.
    FMenu->setDefaultAction(HasValue() ? FView : (!FReadOnly ? FOpen : nullptr));
    FPicture = QImage();
    FPlaceholder = !HasValue();
    if (HasValue()) {
        // Bytes that fail to decode are reported here and the panel falls back to the placeholder.
        // HasValue() stays true, so the picture can still be cleared when the panel is editable.
        try {
            FPicture = ImageSubFormDecode(FStream);
        } catch (...) {
            ApplicationHandleException();
        }
    }
    if (FPicture.isNull()) {
        FPlaceholder = true;
        FPicture = ImagePlaceholder(FIsPerson, ImageSubFormPlaceholderSide, devicePixelRatioF());
    }
    update();
}

void TImageSubForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The parent's colour, framed by a dotted line.
    painter.setPen(QPen(ToQColor(ImageSubFormBorder), 1, Qt::DotLine));
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, so it is
    // shrunk to stay within the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (FPicture.isNull())
        return;
    const QRect area = contentsRect();
    // The size is taken in logical units; a 144-pixel placeholder at ratio 1.5 measures 96 here.
    const QSize own = FPicture.deviceIndependentSize().toSize();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ImageSubFormPlace(own, area, !FPlaceholder), FPicture);
}

// The enabled actions decide what a left click does: view an existing picture, else choose a file,
// else nothing. The other buttons go to the base class.
void TImageSubForm::mousePressEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(AEvent);
    if (FView->isEnabled())
        ViewUI();
    else if (FOpen->isEnabled())
        OpenUI();
}

void TImageSubForm::contextMenuEvent(QContextMenuEvent *AEvent)
{
    FMenu->popup(AEvent->globalPos());
}

void TImageSubForm::OpenUI()
{
    QString fileName;
    // A replacement function supplies the name itself; false means cancelled, like a dismissed
    // dialog.
    if (ImageSubFormFileDialog()) {
        if (!ImageSubFormFileDialog()(this, fileName))
            return;
    } else {
        TOpenSaveDialog dialog(this);
        for (const char *ext : {"bmp", "jpeg", "jpg", "jpe", "jfif", "png"})
            dialog.FileFilters.AddFilter(QString::fromLatin1(ext), QStringLiteral("Картинки"));
        if (!dialog.ExecuteOpen())
            return;
        fileName = dialog.FileName;
    }
    QFile file(fileName);
    // A file that cannot be opened raises an error naming it, before the panel's state is touched.
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(file.errorString() + QStringLiteral(": ") + fileName);
    SetFromStream(file, true);
}

void TImageSubForm::ViewUI()
{
    if (HasValue())
        ImageFormExecuteByStream(QStringLiteral("Просмотр"), FStream, false);
}

// Notifies after the refresh, in the same order as SetFromStream.
void TImageSubForm::ClearUI()
{
    FStream.clear();
    Refresh();
    if (OnChange)
        OnChange(this);
}

// ---- TImageForm

TImageForm::TImageForm(QWidget *AParent) : TBaseForm(AParent)
{
    // The window deletes itself on closing, so a pointer returned by the ImageFormExecute
    // functions is valid only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    resize(ImageFormDesign);
    FBar = new QWidget(this);
    FTurnLeft = new TUserWinButton(FBar);
    FTurnRight = new TUserWinButton(FBar);
    TGlobal *global = Global();
    for (auto [button, image, hint] :
         {std::tuple{FTurnLeft, 61, QStringLiteral("Повернуть влево")},
          std::tuple{FTurnRight, 20, QStringLiteral("Повернуть вправо")}}) {
        if (global)
            button->SetPainter(global->SmallButtonPainter);
        button->SetImageIndex(image);
        button->SetOptions(boAutoWidth | boAutoHeight | boTransparent);
        button->setToolTip(hint);
        button->SetTabStop(false);
    }
    // Positive angles turn clockwise on screen, so 270 degrees is a quarter turn to the left.
    FTurnLeft->OnClick = [this](QObject *) { Rotate(270); };
    FTurnRight->OnClick = [this](QObject *) { Rotate(90); };
}

// Tries double size, then actual size, each with 80 pixels to spare both ways, then the design
// size. On a 1920x1040 work area, 900x400 opens at 1800x800 (1880 and 880 fit); 1000x700 would
// need 2080 across, so it opens as it is; 3000x2000 gets the design size.
QSize TImageForm::ViewerClientSize(QSize APicture, QSize AWorkArea, QSize ADesign)
{
    if (2 * APicture.width() + 80 <= AWorkArea.width() &&
        2 * APicture.height() + 80 <= AWorkArea.height())
        return APicture * 2;
    if (APicture.width() + 80 <= AWorkArea.width() && APicture.height() + 80 <= AWorkArea.height())
        return APicture;
    return ADesign;
}

// A non-empty file name takes precedence and the bytes are then ignored. The size in the title is
// that of the encoded data, not of the decoded pixels.
void TImageForm::LoadImage(const QString &ACaption, const QString &AFileName,
                           const QByteArray &AStream, bool AShowRotate)
{
    FBar->setVisible(AShowRotate);
    TUniversalImage image;
    qint64 size = 0;
    if (!AFileName.isEmpty()) {
        image.LoadFromFile(AFileName);
        size = QFileInfo(AFileName).size();
    } else {
        QBuffer buffer;
        buffer.setData(AStream);
        buffer.open(QIODevice::ReadOnly);
        image.LoadFromStream(buffer);
        size = AStream.size();
    }
    // The check precedes the assignment, so a failed load keeps the picture already held.
    if (image.IsEmpty())
        throw Exception(QStringLiteral("Не удалось загрузить изображение"));
    FPicture = *image.Image();
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize work = screen ? screen->availableGeometry().size() : ImageFormDesign;
    resize(ViewerClientSize(FPicture.size(), work, ImageFormDesign));
    setWindowTitle(ACaption + QStringLiteral("   %1x%2   %3")
                                  .arg(FPicture.width())
                                  .arg(FPicture.height())
                                  .arg(FileSizeToText(size)));
    update();
}

// A quarter turn swaps width and height. The window keeps its size, and the next paint fits the
// turned picture into it.
void TImageForm::Rotate(int ADegrees)
{
    FPicture = FPicture.transformed(QTransform().rotate(ADegrees));
    update();
}

void TImageForm::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect area = rect();
    // QRect::bottom() is the last row inside the bar, hence the one added: a bar 30 high ends at
    // row 29 and the picture area starts at 30. With the bar hidden the whole window is used.
    if (FBar->isVisible())
        area.setTop(FBar->geometry().bottom() + 1);
    // Stretched proportionally to the window, larger or smaller.
    QSize size = FPicture.size();
    // A 400x300 picture in an 800x500 area is limited by height: it grows to 666x500 and starts 67
    // pixels from the left.
    size.scale(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(area.left() + (area.width() - size.width()) / 2,
                            area.top() + (area.height() - size.height()) / 2, size.width(),
                            size.height()),
                      FPicture);
}

void TImageForm::resizeEvent(QResizeEvent *AEvent)
{
    TBaseForm::resizeEvent(AEvent);
    // The turn buttons stay centred in the bar along the top.
    const int height = std::max(FTurnLeft->height(), FTurnRight->height()) + 8;
    FBar->setGeometry(0, 0, width(), height);
    const int buttons = FTurnLeft->width() + 4 + FTurnRight->width();
    // Two buttons 24 wide take 52 with the gap; in a window 879 wide they start at 413 and 441.
    const int left = (width() - buttons) / 2;
    FTurnLeft->move(left, 4);
    FTurnRight->move(left + FTurnLeft->width() + 4, 4);
}

void TImageForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TBaseForm::keyPressEvent(AEvent);
}

// The form leaves the session's register before it is deleted, so the register keeps no pointer to
// a dead window.
void TImageForm::closeEvent(QCloseEvent *AEvent)
{
    UnregisterUserSessionForm(this);
    TBaseForm::closeEvent(AEvent);
}

TImageForm *ImageFormExecuteEx(const QString &ACaption, const QString &AFileName,
                               const QByteArray &AStream, bool AShowRotate)
{
    LogInfo(QStringLiteral("ImageFormExecuteEx"));
    auto *form = new TImageForm(QApplication::activeWindow());
    try {
        form->LoadImage(ACaption, AFileName, AStream, AShowRotate);
    } catch (...) {
        // A form that was never shown gets no close to delete it, so it is freed here before the
        // error goes on to the caller.
        delete form;
        throw;
    }
    // Registration follows a successful load, so a failed form never enters the session's
    // register.
    RegisterUserSessionForm(form);
    form->show();
    return form;
}

TImageForm *ImageFormExecute(const QString &ACaption, const QString &AFileName, bool AShowRotate)
{
    return ImageFormExecuteEx(ACaption, AFileName, QByteArray(), AShowRotate);
}

// The empty file name is what makes LoadImage read the bytes.
TImageForm *ImageFormExecuteByStream(const QString &ACaption, const QByteArray &AStream,
                                     bool AShowRotate)
{
    return ImageFormExecuteEx(ACaption, QString(), AStream, AShowRotate);
}
