/*
 * Gives the program its desktop services on top of Qt: starting files and addresses, picking
 * folders, and the message boxes and screen cursor that the core asks for. Launches pass through
 * RunShell, which prefers a handler set by SetShellExecute and reports success as a result above
 * 32. Message boxes take Windows style flags, which are translated to Qt buttons and icons on the
 * way in and to ID codes on the way out. InstallSystemUI connects all this to the core.
 */
#include "controls/widgets/baShellUtils.h"

#include "controls/widgets/baCompoundStartForm.h"
#include "controls/images/baLayerImageIndexes.h"
#include "controls/images/umProgramIcons.h"
#include "controls/widgets/baProgressForm.h"

#include "controls/paint/baButtonTexts.h"
#include "controls/paint/baColors.h"
#include "base/values/cuColors.h"
#include "base/process/cuExceptions.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuSystemUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QProcess>
#include <QUrl>

namespace {

// Returns 42 for success and 32 or less for failure, as the callers test for a result above 32. A
// missing file gives 2 if its folder exists and 3 if not. The verb is not used.
int DefaultShellExecute(const QString &AFileName, const QString &AParams, const QString &)
{
    const QUrl url(AFileName);
    // A scheme of one letter is a drive, as in "C:/x", and not an address.
    if (url.scheme().size() > 1 && !AFileName.startsWith(u'/'))
        return QDesktopServices::openUrl(url) ? 42 : 31;
    const QFileInfo info(AFileName);
    if (!info.exists())
        return info.absoluteDir().exists() ? 2 : 3;
    // A program runs detached in its own folder with AParams split into arguments. Other files and
    // folders go to the desktop's handler, without AParams.
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(AParams),
                                       info.absolutePath())
                   ? 42
                   : 5;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? 42 : 31;
}

// Built on first use, so it is ready even for a call made during static initialisation.
TShellExecute &Shell()
{
    static TShellExecute shell;
    return shell;
}

int RunShell(const QString &AFileName, const QString &AParams, const QString &AVerb)
{
    TWaitCursor wait;
    return Shell() ? Shell()(AFileName, AParams, AVerb)
                   : DefaultShellExecute(AFileName, AParams, AVerb);
}

class TQtSystemUI : public TSystemUIHandler
{
public:
    TCursor ScreenCursor() override
    {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::ArrowCursor;
    }
    void SetScreenCursor(TCursor ACursor) override
    {
        // Empties the whole override stack, so at most one override is left. The arrow stands for
        // no override, which matches ScreenCursor and lets widgets show their own cursors.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        if (ACursor != Qt::ArrowCursor)
            QGuiApplication::setOverrideCursor(QCursor(ACursor));
    }
    int MessageBox(const QString &AText, const QString &ACaption, int AFlags) override
    {
        QMessageBox box(MessageBoxIcon(AFlags), ACaption, AText, MessageBoxButtons(AFlags),
                        QApplication::activeWindow());
        // Messages carry outside text (names, server answers): never markup.
        box.setTextFormat(Qt::PlainText);
        CaptionMessageBoxButtons(box);
        StyleMessageBox(box);
        box.setDefaultButton(MessageBoxDefaultButton(AFlags));
        // Without the same flag the box could open behind an active window that stays on top.
        const QWidget *active = QApplication::activeWindow();
        if (active && active->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        return MessageBoxResult(QMessageBox::StandardButton(box.exec()));
    }
};

} // namespace

bool ExecuteFile(const QString &AFileName, const QString &AParams, const QString &AVerb,
                 bool ARaiseOnError, int *AResult)
{
    const int result = RunShell(AFileName, AParams, AVerb);
    // Stored before the error handling, so the caller has the code even when an exception follows.
    if (AResult)
        *AResult = result;
    if (result > 32)
        return true;
    if (ARaiseOnError) {
        // A trailing slash means that a folder was asked for, so the error names a path and not a
        // file.
        if (result == 2 || result == 5) {
            if (AFileName.endsWith(u'/'))
                RaisePathNotFound(AFileName);
            RaiseFileNotFound(AFileName);
        }
        if (result == 3)
            RaisePathNotFound(AFileName);
        // Both values go into one arg call, so a "%1" within the file name is not replaced.
        throw EOSError(
            QStringLiteral("ShellExecute error (%1) to launch \"%2\"").arg(QString::number(result), AFileName));
    }
    return false;
}

// Returns true or throws; unlike ExecuteFile it has no quiet failure.
bool OpenDocument(const QString &AFileName)
{
    const int result = RunShell(AFileName, {}, QStringLiteral("open"));
    if (result <= 32)
        throw EOSError(
            QStringLiteral("ShellExecute error (%1) to open \"%2\"").arg(QString::number(result), AFileName));
    return true;
}

bool SendMailTo(const QString &AAddress)
{
    return RunShell(QStringLiteral("mailto:") + AAddress, {}, QStringLiteral("open")) > 32;
}

bool BrowseForFolder(const QString &ATitle, const QString &ARoot, QString &AFolder)
{
    // A folder that does not exist is cleared, so the dialog starts at ARoot. It stays cleared if
    // the user cancels.
    if (!AFolder.isEmpty() && !QFileInfo(AFolder).isDir())
        AFolder.clear();
    QFileDialog dialog(QApplication::activeWindow(), ATitle, AFolder.isEmpty() ? ARoot : AFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!ARoot.isEmpty()) {
        // Folders outside the root cannot be entered.
        const QString root = QDir(ARoot).absolutePath();
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, root](const QString &AEntered) {
                             if (!QDir(AEntered).absolutePath().startsWith(root))
                                 dialog.setDirectory(root);
                         });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    AFolder = dialog.selectedFiles().first();
    return true;
}

void SetShellExecute(TShellExecute AShell)
{
    Shell() = std::move(AShell);
}

void InstallSystemUI()
{
    // Static, so the pointer handed to the core outlives this call.
    static TQtSystemUI handler;
    SetSystemUIHandler(&handler);
    SetSystemColorResolver(&ColorToRGB);
    InstallProgressWindow();
    InstallCompoundStartForm();
    InstallLayerImageIndexes();
}

void CaptionMessageBoxButtons(QMessageBox &ABox)
{
    static constexpr std::pair<QMessageBox::StandardButton, const TLocalizedString *> captions[] = {
        {QMessageBox::Ok, &sButtonOK},        {QMessageBox::Cancel, &sButtonCancel},
        {QMessageBox::Yes, &sButtonYes},      {QMessageBox::No, &sButtonNo},
        {QMessageBox::Abort, &sButtonAbort},  {QMessageBox::Retry, &sButtonRetry},
        {QMessageBox::Ignore, &sButtonIgnore}, {QMessageBox::Close, &sButtonClose}};
    for (const auto &[kind, caption] : captions)
        if (QAbstractButton *button = ABox.button(kind))
            button->setText(LoadLocalizedString(*caption));
}

void StyleMessageBox(QMessageBox &ABox)
{
    int index = -1;
    switch (ABox.icon()) {
    case QMessageBox::Information: index = 0; break;
    case QMessageBox::Warning: index = 1; break;
    case QMessageBox::Critical: index = 2; break;
    case QMessageBox::Question: index = 3; break;
    default: break;
    }
    // An icon kind outside the four cases leaves the box as it is, and a null pixmap keeps Qt's
    // own picture. The ratio gives sharp pixels: 48 at ratio 2 is 96 device pixels.
    if (index >= 0) {
        const QIcon icon(ProgramIconFile(pis32, index));
        const qreal ratio = ABox.devicePixelRatioF();
        QPixmap pixmap = icon.pixmap(QSize(48, 48), ratio);
        if (!pixmap.isNull())
            ABox.setIconPixmap(pixmap);
    }
    ABox.setBackgroundRole(QPalette::Base);
    ABox.setAutoFillBackground(true);
    // Room around the text. The box sizes itself to its layout's minimum
    // as it shows: a minimum width given to its label would stand for the
    // text's own and cut a longer one.
    if (QLayout *layout = ABox.layout())
        layout->setContentsMargins(18, 18, 18, 12);
}

QMessageBox::StandardButtons MessageBoxButtons(int AFlags)
{
    // The low four bits choose the button set; MessageBoxIcon reads the next four, so the two
    // combine freely.
    switch (AFlags & 0x0F) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon MessageBoxIcon(int AFlags)
{
    switch (AFlags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButton MessageBoxDefaultButton(int AFlags)
{
    // In the Windows order of each set of buttons.
    QList<QMessageBox::StandardButton> buttons;
    const QMessageBox::StandardButtons set = MessageBoxButtons(AFlags);
    // Each button that MessageBoxButtons can return must be in this list, as first() below needs a
    // list that is not empty.
    for (QMessageBox::StandardButton b :
         {QMessageBox::Ok, QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Yes,
          QMessageBox::No, QMessageBox::Ignore, QMessageBox::Cancel})
        if (set.testFlag(b))
            buttons.append(b);
    // MB_YESNOCANCEL with MB_DEFBUTTON3 gives index 2 of Yes, No, Cancel, so Cancel. An index past
    // the end falls back to the first button.
    const int index = (AFlags & MB_DEFBUTTON3) ? 2 : (AFlags & MB_DEFBUTTON2) ? 1 : 0;
    return buttons.value(index, buttons.first());
}

int MessageBoxResult(QMessageBox::StandardButton AButton)
{
    // Whatever is not listed counts as a cancel. A box with a lone OK still gives IDOK on Escape,
    // as Qt makes a single button the escape button.
    switch (AButton) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}
