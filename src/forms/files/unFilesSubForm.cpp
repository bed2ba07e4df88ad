/*
 * Shows a TFilesPanel as a Qt widget: the panel holds the entries, the path and the selection,
 * while one TFilesItemModel presents them to an icon list and a table. Command actions go through
 * Run, which copies the view's selection into the panel, runs the command and then resets the
 * model and restores the selection. While the form is showing, table notifications lead to a
 * deferred Fill. FUpdating is raised while the code itself changes the views, so that its own
 * selection signals are not taken for the user's. The registration function at the end plugs the
 * panel into the record edit forms and installs the file hooks.
 */
#include "forms/files/unFilesSubForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/files/cuAtomicFile.h"
#include "base/values/cuDateTime.h"
#include "base/process/cuExceptions.h"
#include "base/files/cuFileUtils.h"
#include "base/files/cuIniFile.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/umProgramIcons.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baPlatform.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/documents/unTemplateForms.h"
#include "forms/edit/unEditForm.h"
#include "forms/files/unFilesImages.h"
#include "forms/files/unFilesShell.h"
#include "forms/files/unScanner.h"
#include "forms/records/unRecordForms.h"
#include "documents/unWordWriter.h"
#include "controls/layout/baWrappedForm.h"
#include "engine/tables/unTemplates.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"
#include "shell/unInputQueries.h"
#include "shell/unPostProc.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unLocalCopies.h"
#include "sync/files/unStoredFiles.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QItemSelectionModel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

// Each text is an English and Russian pair. An ampersand marks the mnemonic letter, and %1 is
// filled in by FormatLocalizedString.
constexpr TLocalizedString sFsfCreateDir{u"Create Directory", u"Создать папку"};
constexpr TLocalizedString sFsfCreateDirHint{u"Create directory on the server...",
                                             u"Создать папку на сервере..."};
constexpr TLocalizedString sFsfAddFiles{u"Add File", u"Добавить файл"};
constexpr TLocalizedString sFsfAddFilesHint{u"Add files to the data base...",
                                            u"Добавить файлы в базу данных..."};
constexpr TLocalizedString sFsfAddOriginal{u"Add Original", u"Добавить оригинал"};
constexpr TLocalizedString sFsfScan{u"Scan", u"Со сканера"};
constexpr TLocalizedString sFsfScanHint{
    u"Scan image and attach it to the record...",
    u"Отсканировать изображение и прикрепить его к записи..."};
constexpr TLocalizedString sFsfAddFromWeb{u"Add File From Internet...",
                                          u"Добавить файл из интернета..."};
constexpr TLocalizedString sFsfUpload{u"Upload", u"Отправить"};
constexpr TLocalizedString sFsfUploadHint{u"Store selected files on the server",
                                          u"Хранить выбранные файлы на сервере"};
constexpr TLocalizedString sFsfDownload{u"Download", u"Скачать"};
constexpr TLocalizedString sFsfDownloadHint{u"Extract selected files from the data base",
                                            u"Извлечь выбранные файлы из базы данных"};
constexpr TLocalizedString sFsfRename{u"Rename", u"Переименовать"};
constexpr TLocalizedString sFsfEdit{u"Edit", u"Изменить"};
constexpr TLocalizedString sFsfReduce{u"Reduce Image Size...", u"Уменьшить размер изображения..."};
constexpr TLocalizedString sFsfResetMetadata{u"Reset Image Metadata",
                                             u"Удалить метаданные из изображения"};
constexpr TLocalizedString sFsfPDF{u"Make Copy In PDF", u"Создать копию в PDF"};
constexpr TLocalizedString sFsfDelete{u"Delete", u"&Удалить"};
constexpr TLocalizedString sFsfCopy{u"Copy", u"&Копировать"};
constexpr TLocalizedString sFsfPaste{u"Paste", u"Вст&авить"};
constexpr TLocalizedString sFsfMacros{u"Macros", u"Макросы"};
constexpr TLocalizedString sFsfMacrosHint{u"Show macro list", u"Показать список макросов"};
constexpr TLocalizedString sFsfMacrosFor{u"Macros for %1", u"Макросы для %1"};
constexpr TLocalizedString sFsfMarks{u"Marks", u"Метки"};
constexpr TLocalizedString sFsfAdditional{u"Additional", u"Дополнительно"};
constexpr TLocalizedString sFsfView{u"&View", u"&Вид"};
constexpr TLocalizedString sFsfLargeIcons{u"ViewLargeIcons", u"Крупные значки"};
constexpr TLocalizedString sFsfIcons{u"ViewIcons", u"Обычные значки"};
constexpr TLocalizedString sFsfTable{u"ViewTable", u"Таблица"};
constexpr TLocalizedString sFsfCellAdd{u"Add File...", u"Добавить файл..."};
constexpr TLocalizedString sFsfCellScan{u"Add From Scanner...", u"Добавить со сканера..."};
constexpr TLocalizedString sFsfMore{u"More Features", u"Дополнительные возможности"};
constexpr TLocalizedString sFsfDisableRefreshing{u"Disable File Refreshing",
                                                 u"Отключить обновление файлов"};
constexpr TLocalizedString sFsfLevelUp{u"Level up", u"Подняться на уровень выше"};
constexpr TLocalizedString sFsfDownloads{u"Downloads:", u"Загрузки:"};
constexpr TLocalizedString sFsfShowInFolder{u"Show In Folder", u"Показать в папке"};
constexpr TLocalizedString sFsfHide{u"Hide", u"Скрыть"};
constexpr TLocalizedString sFsfColName{u"Name", u"Имя"};
constexpr TLocalizedString sFsfColDate{u"Change date", u"Дата изменения"};
constexpr TLocalizedString sFsfColType{u"Type", u"Тип"};
constexpr TLocalizedString sFsfColSize{u"Size", u"Размер"};
constexpr TLocalizedString sFsfAddFilesCaption{u"Add files", u"Добавление файлов"};
constexpr TLocalizedString sFsfImages{u"Images", u"Изображения"};
constexpr TLocalizedString sFsfErrors{u"Some files were not added:\n\n%1",
                                      u"Некоторые файлы не добавлены:\n\n%1"};

constexpr TLocalizedString sFsfSelectSource{u"Select source", u"Выбор сканера"};
constexpr TLocalizedString sFsfSource{u"Scanner", u"Сканер"};

const QString kFsfSettings = QStringLiteral("Settings");
const QString kFsfIconSize = QStringLiteral("FilesIconSize");
// Rows of the list dragged inside it.
const QString kFsfRowsMime = QStringLiteral("application/x-tellomar-file-rows");
// Pixel widths of the name, date, type and size columns, in the model's column order.
// ApplyViewKind sets them again whenever it shows the table.
constexpr int kFsfColumnWidths[4] = {360, 120, 120, 120};
// Index in the pis16 icon set of the mark painted over the tiles of entries whose Server is set.
constexpr int kFsfServerImage = 210;

// One folder shared by all the panels of the program. While it is empty, the download command uses
// the desktop folder.
QString &FsfExtractFolder()
{
    static QString folder;
    return folder;
}

QString FsfText(const TLocalizedString &S)
{
    return LoadLocalizedString(S);
}

QIcon FsfIcon(int AIndex16)
{
    const QString file = ProgramIconFile(pis16, AIndex16);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

// The icon of a folder or of a file's type, as the desktop shows it.
QIcon FsfShellIcon(const QString &AName, bool ADirectory)
{
    // Icons are kept by lower-case suffix, so "A.PDF" and "b.pdf" share one entry. "/" cannot
    // occur in a suffix, which keeps the folder icon apart from the file types.
    static QHash<QString, QIcon> cache;
    const QString key = ADirectory ? QStringLiteral("/") : QFileInfo(AName).suffix().toLower();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QIcon icon;
    if (ADirectory) {
        icon = QFileIconProvider().icon(QFileIconProvider::Folder);
        if (icon.isNull())
            icon = FsfIcon(98);
    } else {
        // MatchExtension looks at the name alone, so the type is found even when there is no such
        // file on this disk. The made-up name "File.pdf" stands for every pdf file.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("File.") + key,
                                                               QMimeDatabase::MatchExtension);
        // Falls back step by step: the theme's icon for the exact type, its generic icon, the
        // platform's file icon, and last the program's own icon.
        icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
        if (icon.isNull())
            icon = QFileIconProvider().icon(QFileIconProvider::File);
        if (icon.isNull())
            icon = FsfIcon(11);
    }
    cache.insert(key, icon);
    return icon;
}

// The tile size of an icon view; 0 for the table view.
int FsfTileSize(TFilesSubFormIconSize ASize)
{
    return ASize == fis104 ? 104 : ASize == fis52 ? 52 : 0;
}

} // namespace

// ---- TFilesItemModel

TFilesItemModel::TFilesItemModel(TFilesPanel &APanel, QObject *AParent)
    : QAbstractTableModel(AParent), FPanel(APanel)
{
}

// The tiles are keyed by item pointer, so they must go whenever the entries may have been rebuilt
// or changed. A model reset also clears the views' selection, which is why the callers here follow
// it with ShowSelection.
void TFilesItemModel::Reset()
{
    beginResetModel();
    FTiles.clear();
    endResetModel();
}

// Null for an invalid index and for a row past the panel's present count, which a view may still
// ask about when the entries have become fewer.
TFileItem *TFilesItemModel::Item(const QModelIndex &AIndex) const
{
    if (!AIndex.isValid() || AIndex.row() >= FPanel.Count())
        return nullptr;
    return FPanel.Entries(AIndex.row());
}

// An invalid index when the panel does not hold the item.
QModelIndex TFilesItemModel::IndexOf(const TFileItem *AItem, int AColumn) const
{
    const int row = FPanel.IndexOf(AItem);
    return row < 0 ? QModelIndex() : index(row, AColumn);
}

int TFilesItemModel::TileSize() const
{
    return FsfTileSize(FPanel.IconSize());
}

// Draws the item's square picture once and keeps it in FTiles until Reset. A frame comes first,
// then either a plus for an empty cell, a thumbnail, or the type's icon.
QPixmap TFilesItemModel::Tile(TFileItem *AItem, qreal APixelRatio) const
{
    if (const auto it = FTiles.constFind(AItem); it != FTiles.constEnd())
        return *it;
    const int size = TileSize();
    // The pixmap is sized in device pixels but painted in logical ones: a 52 tile at ratio 2 has
    // 104 by 104 pixels, and the coordinates below still run from 0 to 52.
    QPixmap tile(QSize(size, size) * APixelRatio);
    tile.setDevicePixelRatio(APixelRatio);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette palette = QApplication::palette();
    // The half-pixel offset centres the one-pixel frame line on a pixel row: for size 52 it runs
    // from 0.5 to 51.5 and stays sharp at ratio 1.
    const QRectF frame = QRectF(0.5, 0.5, size - 1, size - 1);
    // Entries that belong to a file cell have FileCellIndex 0 or more and get the highlight
    // colour; the others get a neutral frame.
    QPen pen(AItem->FileCellIndex >= 0 ? palette.color(QPalette::Highlight)
                                       : palette.color(QPalette::Mid));
    if (AItem->IsEmptyFileCell())
        pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(AItem->IsEmptyFileCell() ? Qt::NoBrush : palette.brush(QPalette::Base));
    p.drawRoundedRect(frame, 4, 4);
    if (AItem->IsEmptyFileCell()) {
        // An empty cell: a plus waiting for a file.
        const qreal c = size / 2.0, r = size / 6.0;
        // For size 104 the centre is 52 and the arm about 17.3, so each line runs from about 34.7
        // to 69.3.
        p.setPen(QPen(palette.color(QPalette::Mid), size >= 100 ? 3 : 2, Qt::SolidLine,
                      Qt::RoundCap));
        p.drawLine(QPointF(c - r, c), QPointF(c + r, c));
        p.drawLine(QPointF(c, c - r), QPointF(c, c + r));
    } else {
        QImage thumbnail;
        // A thumbnail stored with the entry wins over one made from the local file. If it cannot
        // be decoded, a warning is logged and the type's icon is drawn, without trying the local
        // file.
        if (!AItem->ServerThumbnail.isEmpty()) {
            thumbnail = ThumbnailImage(AItem->ServerThumbnail);
            if (thumbnail.isNull())
                LogWarning(QStringLiteral("FilesSubForm.Thumbnail ") + AItem->RealName);
        } else if (!AItem->IsDirectory && IsThumbnailPictureName(AItem->RealName) &&
                   QFileInfo(AItem->LocalFileName()).isFile()) {
            // The box is in device pixels, leaving a margin of 2 on each side: a 52 tile at ratio
            // 2 asks for (52 - 4) * 2 = 96.
            const int box = int((size - 4) * APixelRatio);
            thumbnail = ThumbnailImage(MakeImageThumbnail(AItem->LocalFileName(), box, box));
        }
        const int overlay = size >= 100 ? 24 : 16;
        if (!thumbnail.isNull()) {
            // Fits the picture into the tile without distorting it. A 200 by 100 thumbnail in a
            // 104 tile becomes 100 by 50 and is drawn at (2, 27).
            const QSizeF fit =
                QSizeF(thumbnail.size()).scaled(QSizeF(size - 4, size - 4), Qt::KeepAspectRatio);
            const QRectF target(QPointF((size - fit.width()) / 2, (size - fit.height()) / 2), fit);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, thumbnail);
            // On a picture the server mark sits in the lower left corner, at y = 104 - 24 - 2 = 78
            // in a large tile; on a type icon it sits in the upper left.
            if (AItem->Server)
                FsfIcon(kFsfServerImage).paint(&p, QRect(2, size - overlay - 2, overlay, overlay));
        } else {
            // A 104 tile leaves 14 around a 76 pixel icon; a 52 tile leaves (52 - 32) / 2 = 10
            // around a 32 pixel one.
            const int inset = size >= 100 ? 14 : (size - 32) / 2;
            FsfShellIcon(AItem->RealName, AItem->IsDirectory)
                .paint(&p, QRect(inset, inset, size - 2 * inset, size - 2 * inset));
            if (AItem->Server)
                FsfIcon(kFsfServerImage).paint(&p, QRect(2, 2, overlay, overlay));
        }
    }
    // Painting ends before the pixmap is copied into the cache, because copying a pixmap with an
    // active painter forces a deep copy.
    p.end();
    FTiles.insert(AItem, tile);
    return tile;
}

int TFilesItemModel::rowCount(const QModelIndex &AParent) const
{
    // The model is a flat table: a valid parent is a row, and rows have no children.
    return AParent.isValid() ? 0 : FPanel.Count();
}

int TFilesItemModel::columnCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : 4;
}

QVariant TFilesItemModel::data(const QModelIndex &AIndex, int ARole) const
{
    TFileItem *item = Item(AIndex);
    if (!item)
        return {};
    const int column = AIndex.column();
    switch (ARole) {
    case Qt::DisplayRole:
        switch (column) {
        case 0:
            return item->Caption;
        case 1:
            // A change time of 0 counts as unknown and leaves the column blank, as it is for
            // folders and empty cells.
            if (!item->IsDirectory && !item->IsEmptyFileCell() && item->ChangeDateTime() != 0)
                return QDateTimeFromDateTime(item->ChangeDateTime())
                    .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
            return {};
        case 2:
            return item->TypeText();
        case 3:
            if (!item->IsDirectory && !item->IsEmptyFileCell())
                return FileSizeToText(item->FileSize());
            return {};
        }
        return {};
    case Qt::DecorationRole:
        if (column != 0)
            return {};
        // In the icon views the whole tile is the decoration; in the table, where TileSize is 0, a
        // plain type icon is enough.
        if (TileSize() > 0)
            return Tile(item, qApp->devicePixelRatio());
        if (item->IsEmptyFileCell())
            return {};
        return FsfShellIcon(item->RealName, item->IsDirectory);
    case Qt::ToolTipRole:
        // The caption is joined with the type text as an extension: caption "Scan" with type text
        // "PDF" gives "Scan.pdf". Folders show the caption alone.
        if (column == 0 && !item->IsEmptyFileCell())
            return QString(item->Caption +
                           (item->IsDirectory ? QString() : u'.' + item->TypeText().toLower()));
        return {};
    case Qt::TextAlignmentRole:
        if (column == 3)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (TileSize() > 0)
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignTop);
        return {};
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        // Colour and font both come from the entry's marks. Without marks, or without an active
        // marks table, the view keeps its own defaults.
        if (item->Marks.isEmpty())
            return {};
        TFileServerFilesTable *server = FileServerFiles();
        auto *marks = server ? dynamic_cast<TMarksTable *>(server->MarksTable()) : nullptr;
        if (!marks || !marks->Active())
            return {};
        TMarksStyle style;
        marks->GetMarksStyle(item->Marks, style);
        // A colour is returned only when the style sets one and it is not MarkNoColor; otherwise
        // the empty variant leaves the palette's text colour.
        if (ARole == Qt::ForegroundRole)
            return style.SetColor && style.ColorValue != MarkNoColor
                       ? QVariant(ToQColor(TColor(quint32(style.ColorValue))))
                       : QVariant();
        QFont font;
        font.setBold(style.SetBold && style.BoldValue);
        font.setItalic(style.SetItalic && style.ItalicValue);
        return font;
    }
    default:
        return {};
    }
}

QVariant TFilesItemModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal)
        return {};
    if (ARole == Qt::DisplayRole) {
        static constexpr const TLocalizedString *captions[4] = {&sFsfColName, &sFsfColDate,
                                                                &sFsfColType, &sFsfColSize};
        return ASection >= 0 && ASection < 4 ? FsfText(*captions[ASection]) : QVariant();
    }
    if (ARole == Qt::TextAlignmentRole && ASection == 3)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// An invalid index stands for the blank area of a view, which must accept drops so that files can
// land beside the entries. Empty cells can be selected but not dragged, and folders are the only
// entries that accept a drop on themselves.
Qt::ItemFlags TFilesItemModel::flags(const QModelIndex &AIndex) const
{
    TFileItem *item = Item(AIndex);
    if (!item)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!item->IsEmptyFileCell())
        flags |= Qt::ItemIsDragEnabled;
    if (item->IsDirectory)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QStringList TFilesItemModel::mimeTypes() const
{
    // The first type is a drag inside the list, the second files from outside.
    return {kFsfRowsMime, QStringLiteral("text/uri-list")};
}

QMimeData *TFilesItemModel::mimeData(const QModelIndexList &AIndexes) const
{
    auto *data = new QMimeData;
    QByteArray rows;
    QSet<int> seen;
    for (const QModelIndex &index : AIndexes) {
        // A view passes one index per selected column, so a table row comes four times. Each row
        // is written once: rows 2 and 5 give "2\n5\n".
        if (seen.contains(index.row()))
            continue;
        seen.insert(index.row());
        rows += QByteArray::number(index.row()) + '\n';
    }
    // The drop side only tests that this format is present and passes on the target folder; it
    // does not parse the row numbers.
    data->setData(kFsfRowsMime, rows);
    return data;
}

bool TFilesItemModel::canDropMimeData(const QMimeData *AData, Qt::DropAction, int, int,
                                      const QModelIndex &AParent) const
{
    // Dragged rows may be dropped only on a folder entry, while files from outside are accepted
    // wherever they land. The row format is tested first, so it decides when both are present.
    if (AData->hasFormat(kFsfRowsMime)) {
        TFileItem *target = Item(AParent);
        return target && target->IsDirectory;
    }
    return AData->hasUrls();
}

bool TFilesItemModel::dropMimeData(const QMimeData *AData, Qt::DropAction AAction, int ARow,
                                   int AColumn, const QModelIndex &AParent)
{
    // The same test again, so that Item(AParent) below is known to be a folder when rows are
    // moved.
    if (!canDropMimeData(AData, AAction, ARow, AColumn, AParent))
        return false;
    if (AData->hasFormat(kFsfRowsMime)) {
        if (OnMoveInto)
            OnMoveInto(Item(AParent));
        return false; // the panel refilled itself: nothing for the view to remove
    }
    if (OnDropFiles)
        OnDropFiles(FilesOfMimeData(AData));
    return false;
}

Qt::DropActions TFilesItemModel::supportedDropActions() const
{
    // Copy is for files from outside, move for rows dragged into a folder. Drags that start here
    // offer move only.
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions TFilesItemModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

// ---- TFilesSubForm

TFilesSubForm::TFilesSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("FilesSubForm"));
    FModel = new TFilesItemModel(FPanel, this);
    FModel->OnDropFiles = [this](const QStringList &AFiles) { DropFiles(AFiles); };
    // The command runs first with error handling, then Fill reads the folder again, since the
    // entries moved away must leave the list.
    FModel->OnMoveInto = [this](TFileItem *AFolder) {
        Run([&] { FPanel.MoveInto(AFolder); });
        Fill();
    };
    // Through these hooks the panel reaches dialogs, image work and notifications that need
    // widgets. The change hooks look at the On... members when called, so an owner may assign
    // those after construction, as RegisterFilesSubForm does.
    TFilesPanelHooks &hooks = FPanel.Hooks();
    hooks.BeforeChange = [this] {
        if (OnBeforeChange)
            OnBeforeChange();
    };
    hooks.DirsChange = [this] {
        if (OnDirsChange)
            OnDirsChange();
    };
    hooks.PathChange = [this] {
        UpdatePathBar();
        if (OnPathChange)
            OnPathChange();
    };
    hooks.InputQuery = [](const QString &ACaption, const QString &APrompt, QString &AValue) {
        return StringInputQuery(ACaption, APrompt, AValue);
    };
    hooks.MakeThumbnail = &MakeImageThumbnail;
    // Looks at the window's class name at call time, so the answer follows the widget when it is
    // placed in another window.
    hooks.OnMainWindow = [this] { return window() && window()->inherits("TMainForm"); };
    // AMin goes on by address as the lower limit; no upper limit is passed.
    hooks.IntegerQuery = [](const QString &ACaption, const QString &APrompt, int &AValue,
                            int AMin) { return IntegerInputQuery(ACaption, APrompt, AValue, &AMin); };
    hooks.ShrinkImage = &ShrinkImageFile;
    hooks.SaveAsPDF = [](const QString &ADocument, const QString &APDF) {
        TWordWriter writer(DefaultWordWriterMode(), QString(), ADocument);
        // Set before saving, so that making the PDF does not also bring up the document at the
        // end.
        writer.SetShowAtFinish(false);
        writer.SaveToPDF(APDF);
    };
    hooks.ShowLines = [](const QString &ACaption, const QStringList &ALines) {
        ShowMemoForm(ACaption, QString(), ALines);
    };
    hooks.Beep = [] { QApplication::beep(); };
    // The order matters: the layout puts the actions and menus on its bars, and ApplyViewKind
    // needs both the view actions and the two views.
    BuildCommands();
    BuildLayout();
    ApplyViewKind();
}

TFilesSubForm::~TFilesSubForm()
{
    LogInfo(QStringLiteral("FilesSubForm.Destroy.Begin"));
    // Takes the listener off the tables and gives back their references; the listener points at
    // this object and must not outlive it.
    SetFormShowing(false);
    LogInfo(QStringLiteral("FilesSubForm.Destroy.End"));
}

void TFilesSubForm::SetExtractFolder(const QString &AFolder)
{
    FsfExtractFolder() = AFolder;
}

// Creates the actions once, indexed by command, and the menus that share them. Their visibility
// and enabled state are set later by UpdateCommands, so toolbar, menus and shortcuts agree.
void TFilesSubForm::BuildCommands()
{
    const auto action = [this](TFilesCommand ACommand, const TLocalizedString &ACaption,
                               const TLocalizedString *AHint, int AImage, QKeySequence AKey,
                               std::function<void()> AProc) {
        auto *a = new QAction(FsfText(ACaption), this);
        if (AHint)
            a->setToolTip(FsfText(*AHint));
        if (AImage >= 0)
            a->setIcon(FsfIcon(AImage));
        // A shortcut works only when its action belongs to a widget, hence addAction. The context
        // limits Ctrl+C and the others to the times when focus is inside this panel, so several
        // panels and other editors do not compete for the keys.
        if (!AKey.isEmpty()) {
            a->setShortcut(AKey);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        // Going through Run gives each command the current selection beforehand and a refreshed
        // view afterwards, so the procedures below do neither themselves.
        connect(a, &QAction::triggered, this, [this, AProc] { Run(AProc); });
        FActions[size_t(ACommand)] = a;
        return a;
    };
    action(fcCreateDir, sFsfCreateDir, &sFsfCreateDirHint, 98, {}, [this] { FPanel.CreateDir(); });
    action(fcAddFiles, sFsfAddFiles, &sFsfAddFilesHint, 0, {}, [this] {
        QString filter;
        // Only a panel restricted to images gets a filter; otherwise the filter stays empty and
        // the dialog lists all files.
        if (FPanel.Options().testFlag(ffoFileImages))
            filter = FsfText(sFsfImages) +
                     QStringLiteral(" (*.png *.gif *.jpg *.jpeg *.jpe *.jfif *.bmp)");
        const QStringList files =
            QFileDialog::getOpenFileNames(this, FsfText(sFsfAddFilesCaption), QString(), filter);
        if (!files.isEmpty()) {
            QStringList errors;
            // The panel collects its failures in the list, and they are shown together in one box,
            // one per line.
            FPanel.AddFiles(files, {}, &errors, true);
            if (!errors.isEmpty())
                ShowMessageBox(FormatLocalizedString(sFsfErrors, {errors.join(u'\n')}),
                               QString(), MB_OK | MB_ICONERROR);
        }
    });
    action(fcAddOriginalTemplate, sFsfAddOriginal, nullptr, -1, {},
           [this] { FPanel.AddOriginalTemplate(); });
    // -1 means that the scan is not meant for a particular cell; the cell command passes the
    // cell's index instead.
    action(fcScan, sFsfScan, &sFsfScanHint, 25, {}, [this] { Scan(-1); });
    action(fcAddFromWeb, sFsfAddFromWeb, nullptr, -1, {}, [this] { FPanel.AddFromWeb(); });
    action(fcUpload, sFsfUpload, &sFsfUploadHint, 27, QKeySequence(Qt::CTRL | Qt::Key_U),
           [this] { FPanel.UploadSelected(); });
    action(fcDownload, sFsfDownload, &sFsfDownloadHint, 142, QKeySequence(Qt::CTRL | Qt::Key_G),
           [this] {
               // The folder set through SetExtractFolder comes first, then the desktop. Each file
               // that Download returns gets a button on the downloads bar.
               QString folder = FsfExtractFolder();
               if (folder.isEmpty())
                   folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
               MakeSharedPath(folder);
               const QStringList made = FPanel.Download(folder);
               for (const QString &file : made)
                   AddDownloadedButton(file);
           });
    action(fcRename, sFsfRename, nullptr, -1, {}, [this] { FPanel.Rename(); });
    action(fcEdit, sFsfEdit, nullptr, 63, {}, [this] { FPanel.Edit(); });
    action(fcImageReduceSize, sFsfReduce, nullptr, -1, {}, [this] { FPanel.ImageReduceSize(); });
    action(fcImageResetMetadata, sFsfResetMetadata, nullptr, -1, {},
           [this] { FPanel.ImageResetMetadata(); });
    action(fcMakePDFCopy, sFsfPDF, nullptr, -1, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
           [this] { FPanel.MakePDFCopy(); });
    action(fcDelete, sFsfDelete, nullptr, 1, QKeySequence(Qt::CTRL | Qt::Key_D),
           [this] { FPanel.Delete(); });
    action(fcCopy, sFsfCopy, nullptr, 21, QKeySequence(Qt::CTRL | Qt::Key_C), [this] {
        // The clipboard carries paths, not contents, so the entries are first written out as
        // ordinary files. They are offered as a copy.
        const QStringList files = FPanel.CopyToTemporaryFolder();
        if (files.isEmpty())
            QApplication::beep();
        else
            CopyFilesToClipboard(files, false);
    });
    action(fcPaste, sFsfPaste, nullptr, 67, QKeySequence(Qt::CTRL | Qt::Key_V), [this] {
        QStringList files;
        bool move = false;
        // The move flag comes from the program that filled the clipboard; the panel decides what
        // to do with it.
        if (PasteFilesFromClipboard(files, &move))
            FPanel.Paste(files, move);
    });
    action(fcMacroList, sFsfMacros, &sFsfMacrosHint, -1, {}, [this] {
        TTemplateGroup *group = FPanel.PathTemplates();
        TMainForm *main = MainForm();
        // Needs both a template group for the current path and the main window, where the list
        // opens on a new sheet.
        if (!group || !main)
            return;
        main->AddTabSheet(true, true)->NavigateMacroList(
            FormatLocalizedString(sFsfMacrosFor, {group->Caption()}), group);
    });
    action(fcMarksTable, sFsfMarks, nullptr, -1, {},
           [] { OpenMarksTable(MarksTableOf(FileServerFiles())); });
    action(fcEmptyFileCellAdd, sFsfCellAdd, nullptr, 0, {}, [this] {
        // Works only with exactly one empty cell selected, because the new file's name is built
        // from that cell's index.
        if (FPanel.Selected.size() != 1 || !FPanel.Selected.first()->IsEmptyFileCell())
            return;
        const int cell = FPanel.Selected.first()->FileCellIndex;
        const QStringList files =
            QFileDialog::getOpenFileNames(this, FsfText(sFsfAddFilesCaption));
        // The cell number in the name counts from 1: cell index 0 with "plan.pdf" becomes
        // "CellFile-1-plan.pdf". Nothing is added unless exactly one file was chosen.
        if (files.size() == 1)
            FPanel.AddFile(files.first(), QStringLiteral("CellFile-") +
                                              QString::number(cell + 1) + u'-' +
                                              QFileInfo(files.first()).fileName());
    });
    action(fcEmptyFileCellScan, sFsfCellScan, nullptr, 25, {}, [this] {
        if (FPanel.Selected.size() == 1 && FPanel.Selected.first()->IsEmptyFileCell())
            Scan(FPanel.Selected.first()->FileCellIndex);
    });

    // View actions call SetIconSize directly instead of Run, since it does its own refresh. They
    // are stored by enum value, and ApplyViewKind relies on that to set the check marks.
    const auto viewAction = [this](TFilesSubFormIconSize ASize, const TLocalizedString &ACaption) {
        auto *a = new QAction(FsfText(ACaption), this);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, ASize] { SetIconSize(ASize); });
        FViewActions[size_t(ASize)] = a;
    };
    viewAction(fis104, sFsfLargeIcons);
    viewAction(fis52, sFsfIcons);
    viewAction(fis16, sFsfTable);

    FViewMenu = new QMenu(FsfText(sFsfView), this);
    for (TFilesSubFormIconSize size : {fis104, fis52, fis16})
        FViewMenu->addAction(FViewActions[size_t(size)]);
    auto *additional = new QMenu(FsfText(sFsfAdditional), this);
    additional->addAction(FActions[fcMarksTable]);

    FMoreMenu = new QMenu(this);
    for (TFilesCommand c : {fcEdit, fcImageReduceSize, fcImageResetMetadata, fcMakePDFCopy,
                            fcDelete})
        FMoreMenu->addAction(FActions[size_t(c)]);
    FMoreMenu->addSeparator();
    FMoreMenu->addAction(FActions[fcCreateDir]);
    FMoreMenu->addSeparator();
    FMoreMenu->addAction(FActions[fcAddFromWeb]);
    FMoreMenu->addAction(FActions[fcAddOriginalTemplate]);
    FMoreMenu->addMenu(additional);
    FMoreMenu->addMenu(FViewMenu);
    // While this is checked, TableNotify ignores changes. The item is shown only in low-level
    // mode.
    FDisableRefreshing = FMoreMenu->addAction(FsfText(sFsfDisableRefreshing));
    FDisableRefreshing->setCheckable(true);
    FDisableRefreshing->setVisible(ApplicationSession()->LowLevelMode());

    FListMenu = new QMenu(this);
    connect(FListMenu, &QMenu::aboutToShow, this, [this] { UpdateListMenu(); });
}

void TFilesSubForm::UpdateListMenu()
{
    // Clearing removes the shared actions from the menu without deleting them, because they belong
    // to the form and not to the menu.
    FListMenu->clear();
    const bool selected = !FPanel.Selected.isEmpty();
    // With a selection the menu offers commands on entries, without one those of the folder and
    // the view choice. Hidden commands are left out, so UpdateCommands should run first.
    if (selected) {
        for (TFilesCommand c : {fcUpload, fcDownload, fcCopy, fcRename, fcEdit, fcDelete})
            if (FActions[size_t(c)]->isVisible())
                FListMenu->addAction(FActions[size_t(c)]);
        if (!FListMenu->actions().isEmpty())
            FListMenu->setDefaultAction(FActions[fcDownload]);
    } else {
        for (TFilesCommand c : {fcCreateDir, fcPaste})
            if (FActions[size_t(c)]->isVisible())
                FListMenu->addAction(FActions[size_t(c)]);
        FListMenu->addMenu(FViewMenu);
    }
}

// Stacks the info text, command bar, path bar, views and downloads bar from top to bottom. Only
// the views stretch; the info, path and downloads parts start hidden until they have something to
// show.
void TFilesSubForm::BuildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    FInfo = new QLabel(this);
    FInfo->setWordWrap(true);
    FInfo->setVisible(false);
    layout->addWidget(FInfo);

    FCommandBar = new QToolBar(this);
    FCommandBar->setObjectName(QStringLiteral("FilesCommandBar"));
    FCommandBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FCommandBar->setIconSize(QSize(16, 16));
    FCommandBar->addAction(FActions[fcAddFiles]);
    FCommandBar->addAction(FActions[fcScan]);
    auto *more = new QToolButton(FCommandBar);
    more->setText(FsfText(sFsfMore));
    more->setIcon(QIcon(ProgramIconFile(pis40, 15)));
    more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setMenu(FMoreMenu);
    FCommandBar->addWidget(more);
    FCommandBar->addAction(FActions[fcMacroList]);
    FCommandBar->addSeparator();
    FCommandBar->addAction(FActions[fcUpload]);
    FCommandBar->addAction(FActions[fcDownload]);
    layout->addWidget(FCommandBar);

    FPathBar = new QWidget(this);
    auto *path = new QHBoxLayout(FPathBar);
    path->setContentsMargins(0, 0, 0, 0);
    FLevelUp = new QToolButton(FPathBar);
    FLevelUp->setIcon(FsfIcon(27));
    FLevelUp->setToolTip(FsfText(sFsfLevelUp));
    FLevelUp->setAutoRaise(true);
    // Uses the form's SetPath and not the panel's, so that the list is refilled as well.
    connect(FLevelUp, &QToolButton::clicked, this, [this] { SetPath(FPanel.LevelUpPath()); });
    FPathLabel = new QLabel(FPathBar);
    path->addWidget(FLevelUp);
    path->addWidget(FPathLabel, 1);
    FPathBar->setVisible(false);
    layout->addWidget(FPathBar);

    FViews = new QStackedWidget(this);
    FList = new QListView(FViews);
    FList->setObjectName(QStringLiteral("FilesList"));
    FList->setViewMode(QListView::IconMode);
    FList->setResizeMode(QListView::Adjust);
    FList->setMovement(QListView::Snap);
    FList->setWordWrap(true);
    FList->setSpacing(6);
    FTable = new QTreeView(FViews);
    FTable->setObjectName(QStringLiteral("FilesTable"));
    FTable->setRootIsDecorated(false);
    FTable->setUniformRowHeights(true);
    // Qt's own sorting stays off because the panel orders its entries itself. The header only
    // takes clicks and shows the arrow.
    FTable->setSortingEnabled(false);
    FTable->header()->setSectionsClickable(true);
    FTable->header()->setSortIndicatorShown(true);
    connect(FTable->header(), &QHeaderView::sectionClicked, this, [this](int AColumn) {
        // The selection is saved before sorting, while rows and entries still match. After the
        // reset ShowSelection finds the same entries at their new rows.
        SyncSelectionFromView();
        FPanel.SortBy(AColumn);
        FModel->Reset();
        ShowSelection();
        // Column and direction are read back from the panel, which decides what a click on a
        // header does to them.
        FTable->header()->setSortIndicator(FPanel.SortColumn(), FPanel.SortReverse()
                                                                    ? Qt::DescendingOrder
                                                                    : Qt::AscendingOrder);
    });
    // Both views share the model, but each has its own selection; FPanel.Selected is the common
    // copy.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(FList),
                                    static_cast<QAbstractItemView *>(FTable)}) {
        view->setModel(FModel);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Whole rows are needed because SyncSelectionFromView asks for selectedRows.
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        view->setDropIndicatorShown(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDefaultDropAction(Qt::CopyAction);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // Lets eventFilter see Enter before the view handles it.
        view->installEventFilter(this);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &APos) {
            // A right click may have just changed the selection while the deferred command update
            // is still pending, so selection and commands are brought up to date before the menu
            // is filled.
            SyncSelectionFromView();
            UpdateCommands();
            UpdateListMenu();
            FListMenu->exec(view->viewport()->mapToGlobal(APos));
        });
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &AIndex) {
            if (TFileItem *item = FModel->Item(AIndex))
                OpenEntry(item);
        });
        connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex &AIndex) {
            TFileItem *item = FModel->Item(AIndex);
            // A click on an empty cell opens its add and scan menu, but only when it is the sole
            // selection, so that extending a selection over cells does not pop up menus.
            if (item && item->IsEmptyFileCell() && FPanel.Selected.size() == 1) {
                QMenu menu(this);
                for (TFilesCommand c : {fcEmptyFileCellAdd, fcEmptyFileCellScan})
                    if (FActions[size_t(c)]->isVisible())
                        menu.addAction(FActions[size_t(c)]);
                // Scrolling comes first, since the rectangle that places the menu depends on the
                // scroll position.
                CurrentView()->scrollTo(AIndex);
                const QRect rect = CurrentView()->visualRect(AIndex);
                menu.exec(CurrentView()->viewport()->mapToGlobal(rect.bottomLeft()));
            }
        });
    }
    // Connected after setModel, because that call gives the view its selection model.
    connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    connect(FTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    FViews->addWidget(FList);
    FViews->addWidget(FTable);
    layout->addWidget(FViews, 1);

    FDownloads = new QWidget(this);
    FDownloads->setObjectName(QStringLiteral("FilesDownloads"));
    auto *downloads = new QHBoxLayout(FDownloads);
    downloads->setContentsMargins(0, 0, 0, 0);
    downloads->addWidget(new QLabel(FsfText(sFsfDownloads), FDownloads));
    auto *row = new QWidget(FDownloads);
    FDownloadButtons = new QHBoxLayout(row);
    FDownloadButtons->setContentsMargins(0, 0, 0, 0);
    FDownloadButtons->setSpacing(6);
    downloads->addWidget(row);
    downloads->addStretch(1);
    auto *hide = new QToolButton(FDownloads);
    hide->setIcon(FsfIcon(195));
    hide->setToolTip(FsfText(sFsfHide));
    hide->setAutoRaise(true);
    connect(hide, &QToolButton::clicked, this, [this] {
        // The list holds guarded pointers, so a button that is already gone reads as null and is
        // skipped.
        for (const QPointer<QToolButton> &button : std::as_const(FDownloadedButtons))
            if (button)
                button->deleteLater();
        FDownloadedButtons.clear();
        FDownloads->hide();
    });
    downloads->addWidget(hide);
    FDownloads->setVisible(false);
    layout->addWidget(FDownloads);
    // Lets files be dropped on the rest of the panel too; the views handle drops on themselves
    // through the model.
    setAcceptDrops(true);
}

// The panel's icon size alone decides which view is in use. Code that changes it must read the old
// view's selection first.
QAbstractItemView *TFilesSubForm::CurrentView() const
{
    return FPanel.IconSize() == fis16 ? static_cast<QAbstractItemView *>(FTable)
                                      : static_cast<QAbstractItemView *>(FList);
}

void TFilesSubForm::ApplyViewKind()
{
    const TFilesSubFormIconSize size = FPanel.IconSize();
    for (int i = 0; i < 3; ++i)
        FViewActions[size_t(i)]->setChecked(i == int(size));
    if (size == fis16) {
        FViews->setCurrentWidget(FTable);
        for (int i = 0; i < 4; ++i)
            FTable->setColumnWidth(i, kFsfColumnWidths[i]);
        FTable->header()->setSortIndicator(FPanel.SortColumn(), FPanel.SortReverse()
                                                                    ? Qt::DescendingOrder
                                                                    : Qt::AscendingOrder);
    } else {
        const int tile = FsfTileSize(size);
        FList->setIconSize(QSize(tile, tile));
        const int text = fontMetrics().height() * 2;
        // Room for the tile, two lines of caption and some spacing. With a 52 tile and a font 16
        // high, a cell is 100 wide and 52 + 32 + 12 = 96 high.
        FList->setGridSize(QSize(tile + 48, tile + text + 12));
        FList->setModelColumn(0);
        FViews->setCurrentWidget(FList);
    }
}

// Sets options and icon size and updates the commands, but does not fill the list; that waits
// until the form is showing or Fill is called.
void TFilesSubForm::Initialize(const QString &AInfoText, TFilesFormOptions AOptions)
{
    FInfo->setText(AInfoText);
    FInfo->setVisible(!AInfoText.isEmpty());
    // The scan commands only with the program's "FilesFromScanner" on.
    if (!Global() || !Global()->IniFile().ReadBool(kFsfSettings, QStringLiteral("FilesFromScanner"),
                                                  false))
        AOptions &= ~TFilesFormOptions(ffoShowScanButton);
    FPanel.Initialize(AOptions);
    int size = 1;
    if (Global())
        size = Global()->IniFile().ReadInteger(kFsfSettings, kFsfIconSize, 1);
    // Stored 0 is the table and 2 the large tiles; any other value, including the default 1, gives
    // the 52 pixel tiles.
    FPanel.SetIconSize(size == 0 ? fis16 : size == 2 ? fis104 : fis52);
    ApplyViewKind();
    UpdateCommands();
}

void TFilesSubForm::SetIconSize(TFilesSubFormIconSize AValue)
{
    // Must come before the size changes: afterwards CurrentView returns the other view, and its
    // selection would be read instead.
    SyncSelectionFromView();
    FPanel.SetIconSize(AValue);
    // Kept in the program's settings, so a panel initialized later starts with this size.
    if (Global())
        Global()->IniFile().WriteInteger(kFsfSettings, kFsfIconSize, int(AValue));
    ApplyViewKind();
    Fill();
}

void TFilesSubForm::SetPath(const QString &AValue)
{
    // Nothing follows when the panel returns false.
    if (!FPanel.SetPath(AValue))
        return;
    FPanel.Selected.clear();
    // While the form is hidden only the panel's state changes. This lets an owner set cells,
    // prefix and path one after another without a fill for each.
    if (FFormShowing)
        Fill();
}

void TFilesSubForm::SetPrefixOnly(const QString &AValue)
{
    if (FPanel.SetPrefixOnly(AValue) && FFormShowing)
        Fill();
}

void TFilesSubForm::SetPrefixIgnore(const QString &AValue)
{
    if (FPanel.SetPrefixIgnore(AValue) && FFormShowing)
        Fill();
}

void TFilesSubForm::SetReadOnly(bool AValue)
{
    // Write access affects only which commands are offered, so the entries need no refill.
    if (FPanel.SetReadOnly(AValue) && FFormShowing)
        UpdateCommands();
}

void TFilesSubForm::SetFileCellsMeta(const QString &AValue)
{
    if (FPanel.SetFileCellsMeta(AValue) && FFormShowing)
        Fill();
}

void TFilesSubForm::AddFile(const QString &AFileName, const QString &ANewName)
{
    // Goes through Run, so errors are handled here. AddFiles below calls the panel directly:
    // exceptions there reach its caller, and AErrors takes the failures of single files.
    Run([&] { FPanel.AddFile(AFileName, ANewName); });
    Fill();
}

void TFilesSubForm::AddFiles(const QStringList &AFiles, const QStringList &ANewNames,
                             QStringList *AErrors, bool AAsk)
{
    FPanel.AddFiles(AFiles, ANewNames, AErrors, AAsk);
    Fill();
}

// Reads the entries again and redraws the list, keeping the selection where the entries remain.
// Errors are passed on to the caller; DeferredFill and SetFormShowing wrap the call for that
// reason.
void TFilesSubForm::Fill()
{
    ++FUpdating;
    try {
        TWaitCursor wait;
        // FUpdating is 1 here, which SyncSelectionFromView still allows. In a nested update it is
        // higher, and the view's half-changed selection is not read.
        SyncSelectionFromView();
        FPanel.Fill();
        FModel->Reset();
        ShowSelection();
    } catch (...) {
        // The counter has to come back on failure as well, or SelectionChanged would ignore the
        // user from then on.
        --FUpdating;
        throw;
    }
    --FUpdating;
    UpdatePathBar();
    UpdateCommands();
    if (FOnFormStatusChange)
        FOnFormStatusChange(this);
}

// Replaces the panel's selection with that of the visible view. Nothing is read while updates are
// nested.
void TFilesSubForm::SyncSelectionFromView()
{
    if (FUpdating > 1)
        return;
    QAbstractItemView *view = CurrentView();
    if (!view->selectionModel())
        return;
    QList<TFileItem *> selected;
    const QModelIndexList rows = view->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : rows)
        if (TFileItem *item = FModel->Item(index))
            selected << item;
    // The selection model reports rows in no promised order. After sorting, rows picked as 5 and
    // then 2 are stored as 2, 5, so "first" means the topmost entry in Enter handling and in
    // ShowSelection.
    std::sort(selected.begin(), selected.end(), [this](TFileItem *A, TFileItem *B) {
        return FPanel.IndexOf(A) < FPanel.IndexOf(B);
    });
    FPanel.Selected = selected;
}

// The reverse of SyncSelectionFromView: puts the panel's selection into the visible view. The
// raised counter keeps SelectionChanged from reacting to it.
void TFilesSubForm::ShowSelection()
{
    ++FUpdating;
    QAbstractItemView *view = CurrentView();
    QItemSelection selection;
    for (TFileItem *item : std::as_const(FPanel.Selected)) {
        const QModelIndex index = FModel->IndexOf(item);
        // Spans from the first to the last column, so that the table counts the row as wholly
        // selected. Entries no longer in the panel were skipped above.
        if (index.isValid())
            selection.select(index, FModel->index(index.row(), FModel->columnCount() - 1));
    }
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the keyboard position to the first selected entry without altering the
    // selection just made.
    if (!FPanel.Selected.isEmpty())
        view->selectionModel()->setCurrentIndex(FModel->IndexOf(FPanel.Selected.first()),
                                                QItemSelectionModel::NoUpdate);
    --FUpdating;
}

void TFilesSubForm::SelectEntries(const QList<TFileItem *> &AItems)
{
    FPanel.Selected = AItems;
    ShowSelection();
    UpdateCommands();
}

void TFilesSubForm::SelectionChanged()
{
    // Ignores changes made by Fill and ShowSelection; only the user's own get past this line.
    if (FUpdating > 0)
        return;
    // The panel learns of the selection at once, while the command states are refreshed later by
    // DeferredUpdate. ExecuteCommand and the context menu refresh them first because of that gap.
    SyncSelectionFromView();
    PostProc(this, 55, this, &TFilesSubForm::DeferredUpdate);
}

void TFilesSubForm::DeferredUpdate(QObject *)
{
    UpdateCommands();
    if (FOnFormStatusChange)
        FOnFormStatusChange(this);
}

void TFilesSubForm::DeferredFill(QObject *)
{
    // Runs from a posted call with no command around it, so errors have to be handled here.
    RunHandlingExceptions([this] { Fill(); });
}

void TFilesSubForm::UpdatePathBar()
{
    FPathBar->setVisible(FPanel.PathBarVisible());
    FPathLabel->setText(FPanel.PathBarText());
}

void TFilesSubForm::UpdateCommands()
{
    // States come in command order, with the same indexes as FActions.
    const TFilesCommandStates states = FPanel.CommandStates();
    for (int i = 0; i < fcCount; ++i) {
        QAction *a = FActions[size_t(i)];
        a->setVisible(states[size_t(i)].Visible);
        a->setEnabled(states[size_t(i)].Enabled);
    }
    // The macro list needs the main window's pages.
    FActions[fcMacroList]->setVisible(FActions[fcMacroList]->isVisible() && MainForm());
    FActions[fcEdit]->setVisible(FActions[fcEdit]->isVisible() && FileServerFiles() &&
                                 FileServerFiles()->EditFormExecute());
}

// Starts or stops following the file tables. Repeated calls with the same value do nothing, which
// keeps reference counts and listeners paired.
void TFilesSubForm::SetFormShowing(bool AValue)
{
    if (AValue == FFormShowing)
        return;
    // Built the same way for registering and unregistering, from this object and the same method,
    // so that the tables can match the two.
    const TItfNotifyEvent listener = TItfNotifyEvent::Method(this, &TFilesSubForm::TableNotify);
    FFormShowing = AValue;
    if (AValue) {
        TFileServerFilesTable *server = FileServerFiles();
        if (!FPanel.Options().testFlag(ffoNoServerFiles) && server && server->Active()) {
            server->IncRefCount();
            server->RegisterListener(listener);
            if (TTlmTable *marks = server->MarksTable()) {
                marks->IncRefCount();
                marks->RegisterListener(listener);
            }
            // Records that references were really taken. Hiding then releases nothing for a panel
            // without server files, or one shown while the table was inactive.
            FListening = true;
        }
        // Entries already loaded from the same table version are kept; a changed version, an empty
        // list or a missing server table causes a fill.
        if (!server || server->TableVersion() != FPanel.DataVersion() || FPanel.Count() == 0)
            RunHandlingExceptions([this] { Fill(); });
        UpdateCommands();
    } else if (FListening) {
        FListening = false;
        if (TFileServerFilesTable *server = FileServerFiles()) {
            // Undone in the opposite order to the setup: marks before the server table that
            // supplied them, and each listener before its reference.
            if (TTlmTable *marks = server->MarksTable()) {
                marks->UnregisterListener(listener);
                marks->DecRefCount();
            }
            server->UnregisterListener(listener);
            server->DecRefCount();
        }
    }
}

void TFilesSubForm::TableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    // Only changes to the record count, the current record's data or the data as a whole matter
    // here; AParam1 carries them as flags.
    if (ANotify != TlmTableNotifyChanges ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) &
          (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    // Dropped, not queued: a change that arrives while the panel holds its lock or refreshing is
    // switched off does not lead to a later fill.
    if (FPanel.NotifyLock() > 0 || (FDisableRefreshing && FDisableRefreshing->isChecked()))
        return;
    // The fill is posted instead of run inside the table's notification, where the table is still
    // in the middle of reporting its change.
    PostProc(this, 55, this, &TFilesSubForm::DeferredFill);
}

// The common path for commands. An empty function is ignored. The refresh at the end redraws the
// panel's entries as they are now, but does not load them again; callers that need that call Fill
// afterwards.
void TFilesSubForm::Run(const std::function<void()> &ACommand)
{
    if (!ACommand)
        return;
    SyncSelectionFromView();
    RunHandlingExceptions(ACommand);
    if (FPanel.Count() >= 0) {
        FModel->Reset();
        ShowSelection();
        UpdatePathBar();
        UpdateCommands();
        if (FOnFormStatusChange)
            FOnFormStatusChange(this);
    }
}

void TFilesSubForm::ExecuteCommand(TFilesCommand ACommand)
{
    // The states may lag behind the selection, so they are renewed before the enabled test. A
    // disabled command is silently skipped.
    UpdateCommands();
    QAction *a = FActions[size_t(ACommand)];
    if (a->isEnabled())
        a->trigger();
}

void TFilesSubForm::DropFiles(const QStringList &AFiles)
{
    if (AFiles.isEmpty())
        return;
    Run([&] { FPanel.DropFiles(AFiles, {}); });
    // The drag usually comes from another program's window, so this one is brought to the front,
    // where any message can be seen.
    if (QWidget *w = window()) {
        w->raise();
        w->activateWindow();
    }
}

// Picks a scanner, scans one image and adds it through a temporary PNG file. The actions call it
// inside Run, so what it throws is handled there.
void TFilesSubForm::Scan(int ACellIndex)
{
    // Comes before any scanner is loaded or asked for, so an exception from here ends the scan at
    // once.
    FPanel.BeginScan(ACellIndex);
    TScanner &scanner = Scanner();
    QStringList sources;
    {
        TWaitCursor wait;
        scanner.Load();
        sources = scanner.Sources();
    }
    if (sources.isEmpty())
        throw Exception(QStringLiteral("Не найден драйвер сканера"));
    QString source;
    // Sources are compared by the text before the first tab, so "A\tone" and "A\ttwo" count as the
    // same scanner. If several match, the last one is used.
    for (const QString &s : std::as_const(sources))
        if (!scanner.SelectedSource().isEmpty() &&
            s.section(u'\t', 0, 0) == scanner.SelectedSource().section(u'\t', 0, 0))
            source = s;
    if (source.isEmpty()) {
        // A single scanner is taken without asking. With several and no remembered one among them,
        // the user chooses, and cancelling ends the scan quietly.
        if (sources.size() == 1)
            source = sources.first();
        else {
            bool ok = false;
            source = QInputDialog::getItem(this, FsfText(sFsfSelectSource), FsfText(sFsfSource),
                                           sources, 0, false, &ok);
            if (!ok || source.isEmpty())
                return;
        }
        // Remembered in the shared scanner object, so the next scan with this source present does
        // not ask again.
        scanner.SetSelectedSource(source);
    }
    QImage picture;
    {
        TWaitCursor wait;
        picture = scanner.Scan(source);
    }
    // No picture means there is nothing to add, and it is not treated as an error.
    if (picture.isNull())
        return;
    QString temp;
    {
        TWaitCursor wait;
        std::unique_ptr<QFile> file =
            CreateUniqueFile(QStringLiteral("Image%s"), QStringLiteral("png"), QString(), temp);
        const bool saved = picture.save(file.get(), "PNG");
        // Closed before the result is acted on, so the data is written out and the file can be
        // removed or read by name.
        file->close();
        if (!saved) {
            QFile::remove(temp);
            throw EFileError(QStringLiteral("Не удается сохранить изображение: ") + temp);
        }
    }
    try {
        FPanel.AddScannedFile(temp);
    } catch (...) {
        // The temporary file is removed on failure here and on success below, so it does not stay
        // behind either way.
        QFile::remove(temp);
        throw;
    }
    QFile::remove(temp);
}

void TFilesSubForm::OpenEntry(TFileItem *AItem)
{
    switch (FPanel.OpenKind(AItem)) {
    case TFilesPanel::okFolder:
        // Paths use backslashes and end with one: "OrdersFiles\" with the folder "2024" becomes
        // "OrdersFiles\2024\".
        SetPath(FPanel.Path() + AItem->RealName + u'\\');
        break;
    case TFilesPanel::okShell:
    case TFilesPanel::okPicture:
        // Both open a plain copy in the program the desktop associates; the
        // copy's folder goes when this program ends.
        Run([&] {
            const QString temp = FPanel.DecodeToTemporaryFile(AItem);
            // A desktop that finds no program to open the copy is only noted in the log; the user
            // gets no message.
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(temp)))
                LogWarning(QStringLiteral("FilesSubForm.Open ") + temp);
        });
        break;
    case TFilesPanel::okDownload:
        // Goes through ExecuteCommand, so opening an entry cannot get round a disabled download
        // command.
        ExecuteCommand(fcDownload);
        break;
    case TFilesPanel::okNone:
        break;
    }
}

// Adds a button for an extracted file: a click opens it, its menus show it in the folder or copy
// its path, and dragging it offers the file itself.
void TFilesSubForm::AddDownloadedButton(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    auto *button = new QToolButton;
    // Without escaping, an ampersand in the name would be taken as a mnemonic and vanish. The
    // label drops only the last suffix: "plan.v2.pdf" shows as "plan.v2".
    button->setText(EscapeMnemonics(info.completeBaseName()));
    button->setIcon(FsfShellIcon(info.fileName(), false));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setToolTip(AFileName);
    button->setMaximumWidth(180);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    auto *menu = new QMenu(button);
    menu->addAction(FsfText(sFsfShowInFolder), button,
                    [AFileName] { ShowFileInExplorer(AFileName, false); });
    button->setMenu(menu);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    // The file name is captured by value and the button is the context, so the connection ends
    // with the button and does not depend on this form.
    connect(button, &QToolButton::clicked, button,
            [AFileName] { QDesktopServices::openUrl(QUrl::fromLocalFile(AFileName)); });
    connect(button, &QWidget::customContextMenuRequested, button,
            [button, AFileName](const QPoint &APos) {
                ShowShellContextMenu(button, AFileName, button->mapToGlobal(APos));
            });
    // eventFilter tells these buttons from others by this property and takes the path to drag from
    // it.
    button->setProperty("FileName", AFileName);
    button->installEventFilter(this);
    // The newest first.
    FDownloadButtons->insertWidget(0, button);
    FDownloadedButtons.prepend(button);
    FDownloads->show();
}

// Serves two kinds of objects: Enter in either view, and dragging from the downloaded files'
// buttons.
bool TFilesSubForm::eventFilter(QObject *AObject, QEvent *AEvent)
{
    if (AObject == FList || AObject == FTable) {
        if (AEvent->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(AEvent);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                SyncSelectionFromView();
                if (!FPanel.Selected.isEmpty())
                    OpenEntry(FPanel.Selected.first());
                // The key is consumed even with nothing selected, so the view never acts on Enter
                // itself.
                return true;
            }
        }
        return false;
    }
    // The extracted files' buttons: dragging one offers the file.
    if (auto *button = qobject_cast<QToolButton *>(AObject)) {
        const QString file = button->property("FileName").toString();
        if (!file.isEmpty() && AEvent->type() == QEvent::MouseMove) {
            auto *move = static_cast<QMouseEvent *>(AEvent);
            // A mouse move with the left button down starts the drag at once, with no minimum
            // distance.
            if (move->buttons().testFlag(Qt::LeftButton)) {
                auto *drag = new QDrag(button);
                // The drag object takes ownership of the mime data.
                drag->setMimeData(MakeFilesMimeData({file}, false));
                drag->setPixmap(button->icon().pixmap(32, 32));
                // The drag takes over the mouse, so the button would not see the release and would
                // stay drawn as pressed.
                button->setDown(false);
                drag->exec(Qt::CopyAction);
                return true;
            }
        }
    }
    return QWidget::eventFilter(AObject, AEvent);
}

// Files from the file manager are always offered a copy; the drop itself
// tells a user without write access why nothing was added, and beeps at the
// root and the templates root.
void TFilesSubForm::dragEnterEvent(QDragEnterEvent *AEvent)
{
    // URLs alone are not enough: at least one must be a local file, so links dragged from a
    // browser are refused on entry.
    if (AEvent->mimeData()->hasUrls() && !FilesOfMimeData(AEvent->mimeData()).isEmpty()) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
    } else
        AEvent->ignore();
}

void TFilesSubForm::dragMoveEvent(QDragMoveEvent *AEvent)
{
    // Only the cheap test is repeated on each move; the local file test was made on entry and is
    // made again on the drop.
    if (AEvent->mimeData()->hasUrls()) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
    } else
        AEvent->ignore();
}

void TFilesSubForm::dropEvent(QDropEvent *AEvent)
{
    const QStringList files = FilesOfMimeData(AEvent->mimeData());
    // Reached when the data has no local file; the event is refused, so the source does not take
    // it as copied.
    if (files.isEmpty()) {
        AEvent->ignore();
        return;
    }
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    DropFiles(files);
}

// ---- registration

void RegisterFilesSubForm()
{
    // Builds the files panel of a record's edit form. A form without a table gets none. The parent
    // must already have a layout, as the panel is added to it.
    EditFormHooks().FilesPanel = [](TEditForm *AForm, QWidget *AParent) -> QWidget * {
        TTlmTable *table = AForm->Table();
        if (!table)
            return nullptr;
        auto *panel = new TFilesSubForm(AParent);
        AParent->layout()->addWidget(panel);
        panel->Initialize(QString(), TFilesFormOptions(ffoUseCells) | ffoShowLevelUpButton |
                                         ffoShowScanButton);
        QString cells;
        {
            // The lock covers moving to the record and reading its cell description, so both refer
            // to the same row. If the record is not found, the text stays empty.
            TTableReadLock lock(table);
            if (table->Locate(AForm->RecordID()))
                cells = table->CurrentFileCellsMeta();
        }
        panel->SetFileCellsMeta(cells);
        // Files of one record share a folder with those of others and are told apart by prefix:
        // record "42" shows names that begin with "42-".
        panel->SetPrefixOnly(AForm->RecordID() + u'-');
        // The folder is named after the table: "Orders" gives "OrdersFiles\".
        panel->SetPath(table->TableName() + QStringLiteral("Files\\"));
        // A new record has to exist before files can be tied to it. The id is read again after
        // that call, and the prefix goes straight to the panel, which avoids a refill in the
        // middle of the change.
        panel->OnBeforeChange = [AForm, panel] {
            AForm->NeedRecordExisting();
            panel->Panel().SetPrefixOnly(AForm->RecordID() + u'-');
        };
        return panel;
    };
    SetFileServerImageIndexProc([](const QString &AName, bool ADirectory) {
        // -1 stands for no image while the program object does not exist.
        if (!Global())
            return -1;
        return ADirectory ? Global()->GetImageIndexForDirectory(is16, QString())
                          : Global()->GetImageIndexForFile(is16, AName);
    });
    SetFilesErrorHandler([](std::exception_ptr AError) {
        // The stored exception is thrown again so that ApplicationHandleException runs inside a
        // catch block, where the current exception is available to it.
        try {
            std::rethrow_exception(AError);
        } catch (...) {
            ApplicationHandleException();
        }
    });
    InstallStoredFilesAccess();
    InstallFilesImages();
}
