/*
 * Hands local files over to the desktop and takes them back: selecting one in the file manager
 * over D-Bus, a small popup menu for it, and file lists on the clipboard. FilesOfMimeData reads
 * the formats that MakeFilesMimeData writes, so the two must change together. The copy and paste
 * functions only join that pair to the application clipboard, and drag and drop code can use the
 * pair without the clipboard.
 */
#include "forms/files/unFilesShell.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace
{

constexpr TLocalizedString sFsOpen{u"Open", u"Открыть"};
constexpr TLocalizedString sFsShowInFolder{u"Show In Folder", u"Показать в папке"};
constexpr TLocalizedString sFsCopyPath{u"Copy Path", u"Копировать путь"};
const QString kFsGnomeFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kFsKdeCut = QStringLiteral("application/x-kde-cutselection");

} // namespace

QString FileURLToPath(const QString &AText)
{
    if (!AText.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        return AText;
    const QUrl url(AText);
    return url.isLocalFile() ? url.toLocalFile() : AText;
}

bool ShowFileInExplorer(const QString &APath, bool AFolder)
{
    // Trailing slashes go because QFileInfo takes "/a/b/" as a folder with an empty name, whose
    // absolutePath is "/a/b" itself; "/a/b" gives the parent "/a". The size test keeps the root
    // "/" whole.
    QString path = APath;
    if (AFolder)
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // Blocks the caller for up to 3000 ms. A timeout comes back as an error reply, so it takes the
    // same fallback as a missing file manager service.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    LogInfo(QStringLiteral("ShowFileInExplorer.OpenFolder ") + reply.errorMessage());
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
    return true;
}

void ShowShellContextMenu(QWidget *AOwner, const QString &AFileName, QPoint AScreenPoint)
{
    if (!QFileInfo::exists(AFileName)) {
        QApplication::beep();
        return;
    }
    QMenu menu(AOwner);
    QAction *open = menu.addAction(LoadLocalizedString(sFsOpen));
    QAction *show = menu.addAction(LoadLocalizedString(sFsShowInFolder));
    QAction *copy = menu.addAction(LoadLocalizedString(sFsCopyPath));
    // A menu closed without a choice returns null, which matches none of the branches below.
    QAction *chosen = menu.exec(AScreenPoint);
    if (chosen == open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(AFileName));
    else if (chosen == show)
        ShowFileInExplorer(AFileName, false);
    else if (chosen == copy)
        QGuiApplication::clipboard()->setText(AFileName);
}

QMimeData *MakeFilesMimeData(const QStringList &AFileNames, bool AMove)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    QByteArray gnome = AMove ? "cut" : "copy";
    for (const QString &name : AFileNames) {
        const QUrl url = QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath());
        urls << url;
        gnome += '\n' + url.toEncoded();
    }
    data->setUrls(urls);
    data->setData(kFsGnomeFiles, gnome);
    if (AMove)
        data->setData(kFsKdeCut, "1");
    return data;
}

QStringList FilesOfMimeData(const QMimeData *AData, bool *AMove)
{
    QStringList files;
    bool move = false;
    // With no data *AMove is left as it was, so the caller has to preset it.
    if (!AData)
        return files;
    if (AData->hasFormat(kFsGnomeFiles)) {
        const QList<QByteArray> lines = AData->data(kFsGnomeFiles).split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            // The verb counts only on the first line; a list without one is read as files to copy.
            if (i == 0 && (line == "cut" || line == "copy")) {
                move = line == "cut";
                continue;
            }
            const QUrl url = QUrl::fromEncoded(line);
            if (url.isLocalFile())
                files << url.toLocalFile();
        }
    }
    // The plain URL list is used only when the first format gave no local file, so that no file is
    // listed twice.
    if (files.isEmpty())
        for (const QUrl &url : AData->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    if (AData->hasFormat(kFsKdeCut) && AData->data(kFsKdeCut).startsWith('1'))
        move = true;
    if (AMove)
        *AMove = move;
    return files;
}

void CopyFilesToClipboard(const QStringList &AFileNames, bool AMove)
{
    QGuiApplication::clipboard()->setMimeData(MakeFilesMimeData(AFileNames, AMove));
}

bool PasteFilesFromClipboard(QStringList &AFileNames, bool *AMove)
{
    const QStringList files = FilesOfMimeData(QGuiApplication::clipboard()->mimeData(), AMove);
    AFileNames << files;
    return !files.isEmpty();
}
