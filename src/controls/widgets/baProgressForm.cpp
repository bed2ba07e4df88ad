/*
 * Shows the window of a running TProgress session and passes the user's wish to stop back to it.
 * TProgressWindow is the handler installed in TProgress; it creates a TProgressForm in
 * ShowWindow(), forwards text and bar changes to it and destroys it in HideWindow(). The form
 * never ends the session itself: button, Escape and the close box just call TProgress::Cancel(),
 * and only when poAllowCancel is set. The window and focus that were active before are remembered
 * on showing and restored on hiding.
 */
#include "controls/widgets/baProgressForm.h"

#include "controls/images/baImageList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

namespace
{

// Sizes in pixels. The label is centred in the full 107 pixels of height, or in the upper 79 once
// the bar shows; a cancel button makes the form 147 high.
constexpr int ClientWidth = 304;
constexpr int ClientHeight = 107;
constexpr int LabelMargin = 16;
constexpr int LabelBottomWithBar = 28;
// The row of the button "Отмена" below the bar.
constexpr int CancelRowHeight = 40;

Qt::WindowFlags FormFlags(TProgressOptions AOptions)
{
    // CustomizeWindowHint switches off the default title bar buttons, so the close box appears
    // only when it is added for poAllowCancel.
    Qt::WindowFlags flags = (AOptions.testFlag(poShowInTaskBar) ? Qt::Window : Qt::Dialog) |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (AOptions.testFlag(poAllowCancel))
        flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    return flags;
}

} // namespace

TProgressForm::TProgressForm(TProgressOptions AOptions, QWidget *AOwner)
    : QWidget(AOptions.testFlag(poShowInTaskBar) ? nullptr : AOwner, FormFlags(AOptions)),
      FOptions(AOptions)
{
    // TProgressWindow deletes the form, so closing must not.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const bool cancel = AOptions.testFlag(poAllowCancel);
    setFixedSize(ClientWidth, ClientHeight + (cancel ? CancelRowHeight : 0));
    setFont(QApplication::font("QMessageBox"));
    FLabel = new QLabel(this);
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setWordWrap(true);
    FProgressBar = new QProgressBar(this);
    FProgressBar->setGeometry(22, 68, 260, 19);
    FProgressBar->setTextVisible(false);
    FProgressBar->setRange(0, FMax);
    FProgressBar->hide();
    if (cancel) {
        FCancelButton = new QPushButton(QStringLiteral("Отмена"), this);
        // The button never takes the keyboard focus, so Escape reaches the form's keyPressEvent()
        // and a stray Space or Enter does not cancel.
        FCancelButton->setAutoDefault(false);
        FCancelButton->setFocusPolicy(Qt::NoFocus);
        const QSize size = FCancelButton->sizeHint().expandedTo(QSize(96, 0));
        // Centred in the width: a button 96 wide starts at (304 - 96) / 2 = 104.
        FCancelButton->setGeometry((ClientWidth - size.width()) / 2,
                                   ClientHeight + (CancelRowHeight - size.height()) / 2 - 4,
                                   size.width(), size.height());
        connect(FCancelButton, &QPushButton::clicked, this, [] { TProgress::Cancel(); });
    }
    PlaceLabel();
}

void TProgressForm::PlaceLabel()
{
    // isHidden() rather than isVisible(): before the form is shown its children are not visible,
    // even those that were not hidden.
    const int bottom = FProgressBar->isHidden() ? 0 : LabelBottomWithBar;
    FLabel->setGeometry(LabelMargin, 0, ClientWidth - 2 * LabelMargin, ClientHeight - bottom);
}

void TProgressForm::SetBar(int APosition, int AMax)
{
    FMax = AMax;
    FPosition = APosition;
    // The range goes first, because QProgressBar ignores a value outside it: with an old maximum
    // of 100, position 300 of 500 would be lost. A maximum of 0 gives Qt's busy indicator.
    FProgressBar->setRange(0, AMax);
    FProgressBar->setValue(APosition);
    if (FProgressBar->isHidden()) {
        FProgressBar->show();
        PlaceLabel();
    }
}

void TProgressForm::HideBar()
{
    if (!FProgressBar->isHidden()) {
        FProgressBar->hide();
        PlaceLabel();
    }
}

void TProgressForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Escape && FOptions.testFlag(poAllowCancel))
        TProgress::Cancel();
    AEvent->accept();
}

void TProgressForm::closeEvent(QCloseEvent *AEvent)
{
    // The window goes only with its session; closing it asks to cancel.
    if (FOptions.testFlag(poAllowCancel))
        TProgress::Cancel();
    AEvent->ignore();
}

void TProgressWindow::ShowWindow(const TProgressData &AData, const QString &ACaption)
{
    // Removing an earlier form first also gives the focus back, so the lines below save the user's
    // window and not the old form.
    if (FForm)
        HideWindow();
    FSavedActiveWindow = QApplication::activeWindow();
    FSavedFocus = QApplication::focusWidget();
    QWidget *owner = QApplication::activeWindow();
    // Another progress form goes away with its own session and would take a child window with it,
    // so it cannot be the owner.
    if (owner && (qobject_cast<TProgressForm *>(owner) || !owner->isVisible()))
        owner = nullptr;
    FForm = new TProgressForm(AData.Options, owner);
    // Modal rather than disabling the other windows: a disabled owner would
    // disable the window too (greyed, deaf to Escape and its button).
    FForm->setWindowModality(Qt::ApplicationModal);
    FForm->setWindowTitle(ACaption);
    if (AData.Images && AData.CaptionImageIndex >= 0) {
        const QImage icon = AData.Images->Image(AData.CaptionImageIndex);
        if (!icon.isNull())
            FForm->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    // Centred on the owner, or on the screen without one.
    const QRect area = owner             ? owner->frameGeometry()
                       : FForm->screen() ? FForm->screen()->availableGeometry()
                                         : QRect(0, 0, ClientWidth, ClientHeight);
    FForm->move(area.center() - QPoint(FForm->width() / 2, FForm->height() / 2));
    FForm->show();
    FForm->activateWindow();
    FForm->setFocus();
    // Paints at once, since the work that follows may not return to the event loop for a while.
    FForm->repaint();
}

void TProgressWindow::SetBar(int APosition, int AMax)
{
    if (FForm)
        FForm->SetBar(APosition, AMax);
}

void TProgressWindow::HideBar()
{
    if (FForm)
        FForm->HideBar();
}

QString TProgressWindow::Text() const
{
    return FForm ? FForm->Label()->text() : QString();
}

void TProgressWindow::SetText(const QString &AText)
{
    // Without a form the text is dropped, not kept for the next ShowWindow().
    if (FForm)
        FForm->Label()->setText(AText);
}

void TProgressWindow::ProcessMessages()
{
    // Lets clicks on the button and Escape through while the work holds the thread. Other pending
    // events run here too, so callers must be ready for handlers that change their state.
    QApplication::processEvents();
}

void TProgressWindow::HideWindow()
{
    if (FForm) {
        FForm->update();
        // Hidden and deleted directly, because closeEvent() refuses every close request.
        FForm->hide();
        QThread::msleep(1);
        delete FForm.data();
    }
    // The window is activated before the focus is set, as a widget gets the keyboard only in the
    // active window.
    if (FSavedActiveWindow)
        FSavedActiveWindow->activateWindow();
    if (FSavedFocus)
        FSavedFocus->setFocus();
    // Cleared so that a second call does not pull the focus back again.
    FSavedActiveWindow = nullptr;
    FSavedFocus = nullptr;
}

void InstallProgressWindow()
{
    // Static because TProgress is given only its address; calling this again installs the same
    // object.
    static TProgressWindow handler;
    TProgress::SetWindowHandler(&handler);
}
