/*
 * Runs a list of referenced records in which each line carries an ID object, with a menu, keys and
 * dragging to add, open, reorder and delete lines. InitializeEx supplies the table, the options
 * and the maker of ID objects, so it belongs before the first AddItem. ReadLine takes a line's
 * caption, image and marks from the table, both when the line is added and when the table reports
 * changes. FUpdating mutes Changed during bulk work so that listeners hear of it once at the end,
 * and UpdateCommands brings the menu into line with the selection and the read-only state.
 */
#include "forms/binds/unRefsSubForm.h"

#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "controls/images/baImageList.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmTypes.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unRefBinds.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/persons/unEmployeesTables.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {
constexpr TLocalizedString RefsSubFormDelete{u"&Delete", u"&Удалить"};

TRefsSubFormPicker &RefsSubFormPickerProc()
{
    // One picker serves all panels. Being a local static, it is created on first use and does not
    // depend on the order in which globals are initialised.
    static TRefsSubFormPicker picker;
    return picker;
}

QIcon RefsSubFormIcon(int AIndex)
{
    TGlobal *global = Global();
    // Without the global data module, or for a negative index, the command simply has no icon.
    if (!global || AIndex < 0)
        return {};
    return QIcon(QPixmap::fromImage(global->iml40()->Image(AIndex)));
}
} // namespace

// Once set, the picker replaces RecordsPickerExecute in AddUI; passing an empty one brings the
// standard picker back.
void SetRefsSubFormPicker(TRefsSubFormPicker APicker)
{
    RefsSubFormPickerProc() = std::move(APicker);
}

// ---- TFormItemObject

TFormItemObject::TFormItemObject(TIDObject *AIDObject, const QString &ACaption)
    : QListWidgetItem(ACaption), FIDObject(AIDObject)
{
}

// The list widget sorts its items with this operator, so sorted panels follow the order of the
// user's locale.
bool TFormItemObject::operator<(const QListWidgetItem &AOther) const
{
    return QString::localeAwareCompare(text(), AOther.text()) < 0;
}

// ---- drawing

class TRefsSubForm::TDelegate : public QStyledItemDelegate
{
public:
    explicit TDelegate(TRefsSubForm *AForm) : QStyledItemDelegate(AForm), FForm(AForm) {}

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        auto *line = FForm->Line(AIndex.row());
        if (!line)
            return;
        const bool selected = AOption.state & QStyle::State_Selected;
        const QPalette &palette = AOption.palette;
        APainter->save();
        APainter->fillRect(AOption.rect, selected ? palette.highlight() : palette.base());
        QString text = line->text();
        int image = line->ImageIndex;
        // text and image are local copies, so what the handler does with them affects this
        // painting and leaves the line itself alone.
        if (FForm->OnGetDrawData)
            FForm->OnGetDrawData(FForm, line->IDObject(), text, image);
        int x = AOption.rect.left() + 5;
        if (TImageList *images = FForm->FImages; images) {
            if (image >= 0)
                images->Draw(*APainter, x,
                             AOption.rect.top() + (AOption.rect.height() - images->Height()) / 2,
                             image);
            // The text moves past the image column even when the line has no image, which keeps
            // captions aligned. With images 16 pixels wide it starts 5 + 16 + 10 = 31 pixels from
            // the left, and without an image list at 15.
            x += images->Width() + 10;
        } else {
            x += 10;
        }
        QFont font = AOption.font;
        QColor color = selected ? palette.highlightedText().color() : palette.text().color();
        // A selected line ignores its mark's colour, so the text stays readable on the highlight.
        if (line->Marks.SetColor && !selected && line->Marks.ColorValue != MarkNoColor)
            color = ToQColor(TColor(line->Marks.ColorValue));
        if (line->Marks.SetBold && line->Marks.BoldValue)
            font.setBold(true);
        if (line->Marks.SetItalic && line->Marks.ItalicValue)
            font.setItalic(true);
        APainter->setFont(font);
        APainter->setPen(color);
        APainter->drawText(QRect(x, AOption.rect.top(), AOption.rect.right() - x,
                                 AOption.rect.height()),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (AOption.state & QStyle::State_HasFocus) {
            APainter->setPen(QPen(color, 1, Qt::DotLine));
            APainter->drawRect(AOption.rect.adjusted(0, 0, -1, -1));
        }
        APainter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(AOption, AIndex);
        // The height is the one InitializeEx worked out from the images; the width is left to the
        // base class.
        size.setHeight(FForm->FLineHeight);
        return size;
    }

private:
    TRefsSubForm *FForm;
};

// ---- TRefsSubForm

TRefsSubForm::TRefsSubForm(QWidget *AParent) : QWidget(AParent)
{
    resize(312, 192);
    FList = new QListWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FList);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setItemDelegate(new TDelegate(this));
    // The menu is opened by eventFilter on a right press, so the list must not react to context
    // menu events as well.
    FList->setContextMenuPolicy(Qt::NoContextMenu);
    FList->setUniformItemSizes(true);
    IncFontSizeIfParentFont(FList);
    FList->installEventFilter(this);
    // Mouse presses arrive at the viewport, keys and focus changes at the list itself, so both
    // need the filter.
    FList->viewport()->installEventFilter(this);

    FMenu = new QMenu(this);
    FAdd = FMenu->addAction(RefsSubFormIcon(0), QStringLiteral("Добавить..."), this,
                            [this] { AddUI(false); });
    FEdit = FMenu->addAction(RefsSubFormIcon(5), QStringLiteral("Открыть..."), this,
                             [this] { EditUI(); });
    FMenu->setDefaultAction(FEdit);
    // These two separators enclose the commands added later: AddCommand inserts before the second,
    // so they appear in the order of the calls.
    FCustomFirst = FMenu->addSeparator();
    FCustomLast = FMenu->addSeparator();
    FMoveUp = FMenu->addAction(QStringLiteral("Сдвинуть выше"), this, [this] { MoveUp(); });
    FMoveDown = FMenu->addAction(QStringLiteral("Сдвинуть ниже"), this, [this] { MoveDown(); });
    FSeparator2 = FMenu->addSeparator();
    FDelete = FMenu->addAction(RefsSubFormIcon(1), LoadLocalizedString(RefsSubFormDelete), this,
                               [this] { DeleteUI(); });

    connect(FList, &QListWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    // A double click does what the menu's default command would do, and nothing when that command
    // is hidden or disabled.
    connect(FList, &QListWidget::itemDoubleClicked, this, [this] {
        if (FEdit->isVisible() && FEdit->isEnabled())
            EditUI();
    });
    // A line dropped elsewhere in the list.
    connect(FList->model(), &QAbstractItemModel::rowsMoved, this, [this] { Changed(); });
    UpdateCommands();
}

TRefsSubForm::~TRefsSubForm() = default;

void TRefsSubForm::Initialize(TTlmRefsField *AField, TEditRefsFormOptions AOptions,
                              TImageList *AImages, TIDObjectClass AIDObjectClass)
{
    // The field can only add to the caller's options; it does not take any away.
    if (AField->Options().Contains(foRefsUnique))
        AOptions |= erfUnique;
    if (AField->Options().Contains(foRefsArrangeImportant))
        AOptions |= erfArrangeImportant;
    // When the field does not refer to a table of records, table is nullptr and no edit form is
    // passed, which hides the open command.
    auto *table = dynamic_cast<TTlmTable *>(AField->RefTo());
    InitializeEx(table, dynamic_cast<TTlmTable *>(AField->OverEmployeeTable()), AImages,
                 std::move(AIDObjectClass), table ? table->EditFormExecute() : TEditFormExecute(),
                 AField->Caption(), AOptions);
}

void TRefsSubForm::InitializeEx(TTlmTable *ATable, TTlmTable *AOverTable, TImageList *AImages,
                                TIDObjectClass AIDObjectClass, TEditFormExecute AEditFormExecute,
                                const QString &ASelectionCaption, TEditRefsFormOptions AOptions)
{
    FTableListening.Listen(ATable, TItfNotifyEvent::Method(this, &TRefsSubForm::TableNotify));
    FOverTable = AOverTable;
    FOptions = AOptions;
    FSelectRecordsFormCaption = ASelectionCaption;
    // The caption falls back from the one given to the over-table's, then to the table's own, and
    // stays empty with neither.
    if (FSelectRecordsFormCaption.isEmpty())
        FSelectRecordsFormCaption = FOverTable ? FOverTable->TableCaption()
                                    : Table()  ? Table()->TableCaption()
                                               : QString();
    // Without a maker from the caller, lines get plain TIDObject instances.
    FIDObjectClass = AIDObjectClass ? std::move(AIDObjectClass)
                                    : [](const TID &AID) { return new TIDObject(AID); };
    FImages = AImages ? AImages : RecordImagesOf(Table());
    FEditFormExecute = std::move(AEditFormExecute);
    FEdit->setVisible(bool(FEditFormExecute));
    // Lines sorted by caption have no order of their own to change, so the move commands and
    // dragging are available only when the list is not sorted.
    FMoveUp->setVisible(!Sorted());
    FMoveDown->setVisible(!Sorted());
    FSeparator2->setVisible(!Sorted());
    FList->setSortingEnabled(Sorted());
    if (Sorted())
        FList->sortItems();
    // A line is at least 32 pixels high: images of 16 pixels give 18 and so 32, images of 40
    // pixels give 42.
    FLineHeight = std::max((FImages ? FImages->Height() : 16) + 2, 32);
    FList->setDragDropMode(!Sorted() && !FReadOnly ? QAbstractItemView::InternalMove
                                                   : QAbstractItemView::NoDragDrop);
    UpdateCommands();
}

TFormItemObject *TRefsSubForm::Line(int AIndex) const
{
    // The cast holds because this class puts nothing but TFormItemObject lines into the list. An
    // index out of range gives nullptr.
    return static_cast<TFormItemObject *>(FList->item(AIndex));
}

int TRefsSubForm::Count() const
{
    return FList->count();
}

QString TRefsSubForm::Captions(int AIndex) const
{
    TFormItemObject *line = Line(AIndex);
    return line ? line->text() : QString();
}

TIDObject *TRefsSubForm::IDObjects(int AIndex) const
{
    TFormItemObject *line = Line(AIndex);
    return line ? line->IDObject() : nullptr;
}

TIDs TRefsSubForm::Value() const
{
    TIDs ids;
    for (int i = 0; i < Count(); ++i)
        ids << Line(i)->IDObject()->ID();
    return ids;
}

// Listeners get one OnChanged, from AddItems, even for an empty list. A caller that merely loads a
// value has to ignore it, as TRefsInRefSubFormBind does with its counter.
void TRefsSubForm::SetValue(const TIDs &AValue)
{
    ++FUpdating;
    FList->clear();
    --FUpdating;
    AddItems(AValue);
}

QList<int> TRefsSubForm::SelectedIndexes() const
{
    QList<int> result;
    for (int i = 0; i < Count(); ++i)
        if (FList->item(i)->isSelected())
            result << i;
    return result;
}

TIDs TRefsSubForm::SelectedIDs() const
{
    TIDs ids;
    for (const int i : SelectedIndexes())
        ids << Line(i)->IDObject()->ID();
    return ids;
}

void TRefsSubForm::SetSelectedIndexes(const QList<int> &AIndexes)
{
    FList->clearSelection();
    if (AIndexes.isEmpty()) {
        // Clearing the selection alone leaves a current line behind, so that is reset too.
        FList->setCurrentItem(nullptr);
        UpdateCommands();
        return;
    }
    // The first index becomes the current line, the one that EditUI opens. The loop then adds the
    // others to the selection and skips indexes that match no line, such as -1 from IndexByID.
    FList->setCurrentRow(AIndexes.first(), QItemSelectionModel::ClearAndSelect);
    for (const int i : AIndexes)
        if (QListWidgetItem *item = FList->item(i))
            item->setSelected(true);
    UpdateCommands();
}

void TRefsSubForm::SetReadOnly(bool AValue)
{
    FReadOnly = AValue;
    // The same condition as in InitializeEx, repeated because the two calls can come in either
    // order.
    FList->setDragDropMode(!Sorted() && !FReadOnly ? QAbstractItemView::InternalMove
                                                   : QAbstractItemView::NoDragDrop);
    UpdateCommands();
}

int TRefsSubForm::IndexByID(const TID &AID) const
{
    for (int i = 0; i < Count(); ++i)
        if (Line(i)->IDObject()->ID() == AID)
            return i;
    return -1;
}

TIDObject *TRefsSubForm::GetSelectedIDObject() const
{
    QListWidgetItem *current = FList->currentItem();
    // The list can keep a current line after its selection was cleared, so being current is not
    // enough.
    return current && current->isSelected() ? static_cast<TFormItemObject *>(current)->IDObject()
                                            : nullptr;
}

// Also used on lines already shown, so image and marks are reset first and nothing of an earlier
// reading remains.
void TRefsSubForm::ReadLine(TFormItemObject *ALine)
{
    bool found = false;
    ALine->ImageIndex = -1;
    ALine->Marks = {};
    // Held to the end of the method, so the record located below is still the current one when the
    // handler reads it. Without a table there is nothing to lock.
    std::optional<TTableReadLock> lock;
    if (Table())
        lock.emplace(Table());
    QString caption = Table() ? RefsLineCaption(Table(), ALine->IDObject()->ID(), ALine->ImageIndex,
                                                &found, &ALine->Marks)
                              : RecordNotFoundText();
    // The caption's read gave the table its position back: the handler
    // reads the line's own record.
    if (found)
        Table()->Locate(ALine->IDObject()->ID());
    // In a panel over another table, all lines show that table's image instead of their record's
    // own.
    if (FOverTable)
        ALine->ImageIndex = FOverTable->ImageIndex();
    if (OnFillIDObjectByCurrent)
        OnFillIDObjectByCurrent(this, found, ALine->IDObject(), caption);
    ALine->setText(caption);
}

// Returns the row of the line. With erfUnique a record already listed is not added again: its
// present row is returned and no change is reported.
int TRefsSubForm::AddItem(const TID &AID)
{
    if (FOptions & erfUnique)
        if (const int index = IndexByID(AID); index >= 0)
            return index;
    // The pointer owns the line until the list takes it over, so an exception while reading does
    // not leak it.
    std::unique_ptr<TFormItemObject> line(new TFormItemObject(FIDObjectClass(AID), QString()));
    {
        std::optional<TTableReadLock> lock;
        if (Table())
            lock.emplace(Table());
        ReadLine(line.get());
    }
    TFormItemObject *added = line.release();
    FList->addItem(added);
    // Sorting comes before the row is asked for below, since it can move the new line.
    if (Sorted())
        FList->sortItems();
    if (FUpdating == 0) {
        Changed();
        UpdateCommands();
    }
    return FList->row(added);
}

QList<int> TRefsSubForm::AddItems(const TIDs &AIDs)
{
    TWaitCursor wait;
    // Pointers are collected instead of rows, because in a sorted list a later line can push an
    // earlier one down. Adding "B" and then "A" first gives row 0 twice, while the rows returned
    // are 1 and 0.
    QList<TFormItemObject *> added;
    ++FUpdating;
    try {
        // One lock spans the batch, so the table stays locked between one record and the next.
        std::optional<TTableReadLock> lock;
        if (Table())
            lock.emplace(Table());
        for (const TID &id : AIDs)
            added << Line(AddItem(id));
    } catch (...) {
        // The counter has to come down on failure too, or the panel would never report a change
        // again.
        --FUpdating;
        throw;
    }
    --FUpdating;
    QList<int> indexes;
    for (TFormItemObject *line : std::as_const(added))
        indexes << FList->row(line);
    Changed();
    UpdateCommands();
    return indexes;
}

void TRefsSubForm::Delete(QList<int> AIndexes)
{
    TWaitCursor wait;
    // Rows are removed from the highest down, so the remaining indexes stay valid: taking row 1
    // first would turn row 3 into row 2.
    std::sort(AIndexes.begin(), AIndexes.end(), std::greater<int>());
    ++FUpdating;
    // takeItem hands the line over to the caller, so it has to be deleted here.
    for (const int i : std::as_const(AIndexes))
        delete FList->takeItem(i);
    --FUpdating;
    Changed();
    UpdateCommands();
}

void TRefsSubForm::Changed()
{
    if (FUpdating == 0 && OnChanged)
        OnChanged(this);
}

void TRefsSubForm::AddUI(bool AReplacing)
{
    LogInfo(QStringLiteral("RefsSubForm.AddUI"));
    auto *overEmployees = dynamic_cast<TOverEmployeeTable *>(FOverTable);
    TIDs ids;
    // When replacing, the choice starts from the records now listed; when adding, it starts empty.
    if (AReplacing)
        ids = overEmployees ? overEmployees->GetIDsByPersonIDs(Value()) : Value();
    ids.removeAll(TID());
    bool handled = false;
    // A handler that sets handled supplies the IDs itself, and the picker is skipped.
    if (OnSelectToAdd)
        OnSelectToAdd(this, ids, handled);
    if (!handled) {
        TTlmTable *table = FOverTable ? FOverTable : Table();
        if (!table)
            return;
        const bool chosen =
            RefsSubFormPickerProc()
                ? RefsSubFormPickerProc()(FSelectRecordsFormCaption, table, ids)
                : RecordsPickerExecute(FSelectRecordsFormCaption, table, ids, true,
                                       TGridFormData::CreateForSelectForm(true));
        if (!chosen)
            return;
    }
    // An empty choice leaves the list as it is, even when replacing.
    if (ids.isEmpty())
        return;
    // This applies to IDs from OnSelectToAdd too, so over an employee table that handler has to
    // supply the table's own IDs and not person IDs.
    if (overEmployees)
        ids = overEmployees->GetPersonIDsByIDs(ids);
    if (AReplacing)
        SetValue(ids);
    else
        AddItems(ids);
    // The last chosen record is looked up by ID, as sorting or erfUnique can put it anywhere in
    // the list.
    SetSelectedIndexes({IndexByID(ids.last())});
    if (OnAddedUI)
        OnAddedUI(this);
}

void TRefsSubForm::DeleteUI()
{
    // Called while the lines still exist. The selection is read afterwards, so a handler that
    // changes it also changes what gets deleted; OnDeletedUI follows after OnChanged.
    if (OnDeletingUI)
        OnDeletingUI(this);
    Delete(SelectedIndexes());
    if (OnDeletedUI)
        OnDeletedUI(this);
}

void TRefsSubForm::EditUI()
{
    TIDObject *object = GetSelectedIDObject();
    if (!object || !FEditFormExecute || !Table())
        return;
    // Only the current line is opened, however many are selected.
    ExecuteEditFormOnce(FEditFormExecute, TEditFormParams(Table(), object->ID()));
}

void TRefsSubForm::MoveSelected(bool AUp)
{
    QList<TFormItemObject *> lines;
    for (int i = 0; i < Count(); ++i)
        lines << Line(i);
    // The helpers reorder the list of pointers and return the rows where the selected lines end
    // up.
    const QList<int> moved =
        AUp ? RefsMoveUp(lines, SelectedIndexes()) : RefsMoveDown(lines, SelectedIndexes());
    ++FUpdating;
    // The lines are taken out but not deleted, since the same objects go back in below; clear()
    // would destroy them.
    while (FList->count() > 0)
        FList->takeItem(0);
    for (TFormItemObject *line : std::as_const(lines))
        FList->addItem(line);
    --FUpdating;
    // Taking the lines out has lost the selection, so it is set again at the new rows.
    SetSelectedIndexes(moved);
    Changed();
}

void TRefsSubForm::MoveUp()
{
    MoveSelected(true);
}

void TRefsSubForm::MoveDown()
{
    MoveSelected(false);
}

QAction *TRefsSubForm::AddCommand(const QString &ACaption, int ALargeImageIndex,
                                  const std::function<void()> &AOnClick)
{
    auto *action = new QAction(RefsSubFormIcon(ALargeImageIndex), ACaption, FMenu);
    // With this panel as context the connection ends when the panel is destroyed, and an empty
    // handler is allowed.
    QObject::connect(action, &QAction::triggered, this, [AOnClick] {
        if (AOnClick)
            AOnClick();
    });
    FMenu->insertAction(FCustomLast, action);
    return action;
}

QAction *TRefsSubForm::AddCommandSeparator()
{
    auto *action = new QAction(FMenu);
    action->setSeparator(true);
    FMenu->insertAction(FCustomLast, action);
    return action;
}

void TRefsSubForm::UpdateCommands()
{
    QListWidgetItem *current = FList->currentItem();
    const bool line = current && current->isSelected();
    FAdd->setEnabled(!FReadOnly && Table());
    // Read-only does not matter here: a record can be opened even when the list cannot be changed.
    FEdit->setEnabled(line && bool(FEditFormExecute));
    FMoveUp->setEnabled(line && !FReadOnly);
    FMoveDown->setEnabled(line && !FReadOnly);
    // Relies on FAdd having been set above, which brings in the read-only and table conditions.
    FDelete->setEnabled(FAdd->isEnabled() && line);
    // Called last, so a handler can override the states just set.
    if (OnUpdateCommands)
        OnUpdateCommands(this);
}

void TRefsSubForm::TableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    if (ANotify != TlmTableNotifyChanges || !Table())
        return;
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    if (!(changes & (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    {
        // Only captions, images and marks are read again. The IDs stay the same, so OnChanged is
        // not called.
        TTableReadLock lock(Table());
        for (int i = 0; i < Count(); ++i)
            ReadLine(Line(i));
    }
    // Image and marks are plain members of the line that the list's model knows nothing about, so
    // a change in them alone would not cause a repaint.
    FList->viewport()->update();
    UpdateCommands();
}

bool TRefsSubForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress: {
        if (AWatched != FList->viewport())
            break;
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        const int row = FList->indexAt(mouse->position().toPoint()).row();
        if (mouse->button() == Qt::RightButton) {
            FList->setFocus(Qt::MouseFocusReason);
            // A right press on an unselected line selects that line alone, while one inside a
            // selection keeps all of it for the menu.
            if (row >= 0 && !FList->item(row)->isSelected())
                SetSelectedIndexes({row});
            UpdateCommands();
            FMenu->popup(mouse->globalPosition().toPoint());
            // The press is consumed, so the list cannot alter the selection under the open menu.
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        // The key follows the state of the menu command, so it does nothing in a read-only panel
        // or without a selected line.
        if (AWatched == FList && key->key() == Qt::Key_Delete && FDelete->isEnabled()) {
            DeleteUI();
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        auto *focus = static_cast<QFocusEvent *>(AEvent);
        // Opening the menu also takes the focus away; clearing the selection then would leave its
        // commands without lines to work on. With erfUseDeleteButton the selection outlasts any
        // loss of focus.
        if (AWatched == FList && !(FOptions & erfUseDeleteButton) &&
            focus->reason() != Qt::PopupFocusReason) {
            FList->clearSelection();
            UpdateCommands();
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}
