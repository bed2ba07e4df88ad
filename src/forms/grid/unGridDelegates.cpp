/*
 * Paints the cells of the grid and runs their in-place editors. Painting fills a style option from
 * the model, lets cell style, sorting and grouping change it, has the Qt style draw it, and then
 * lays lines, weekday, link underline and notes over the result. Editing goes through
 * createEditor, setEditorData and setModelData in that order. setEditorData keeps the value the
 * editor then holds as a property, and setModelData writes only a valid value that differs from
 * it. The column comes from a model role, records are read through the core's model, and one
 * refusal handler serves all delegates.
 */
#include "forms/grid/unGridDelegates.h"

#include "shell/unPopupForms.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuSystemUtils.h"
#include "controls/paint/baColors.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/tables/unTlmTable.h"
#include "forms/grid/unGridCellDrawing.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridKeys.h"
#include "forms/grid/unGridLookupList.h"
#include "forms/grid/unGridShownText.h"
#include "forms/grid/unGridTreeView.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeView>

namespace {

// Returns a reference so that SetRefusalHandler can assign through it and setModelData can test
// and call the same object. It is empty until a handler is set.
std::function<void(const QString &)> &GridDelegateRefusal()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

// The colours of a cell style; the program's styles when the shell runs.
void GridDelegateStyleColors(TGridCellStyle AStyle, QColor &ABack, QColor &AText)
{
    TGlobal *global = Global();
    const TCellStyle *style = nullptr;
    if (global) {
        switch (AStyle) {
        case gcsReadOnly:
            style = &global->StyleForReadOnly;
            break;
        case gcsBack:
            style = &global->StyleForBack;
            break;
        case gcsImportant:
            style = &global->StyleForImportant;
            break;
        case gcsDeleted:
            style = &global->StyleForDeleted;
            break;
        case gcsContent:
            style = &global->stContent;
            break;
        }
    }
    // A style outside the cases above leaves the pointer null even while the shell runs, and the
    // plain switch below does not match it either. Both colours then stay as the caller passed
    // them; paint passes invalid ones and takes them to mean that the palette's colours stand.
    if (style) {
        ABack = ToQColor(style->Color);
        AText = ToQColor(style->TextColor);
        return;
    }
    // Without the shell: the same meanings in plain colours.
    switch (AStyle) {
    case gcsReadOnly:
        ABack = QColor(0xAD, 0xAD, 0xAD);
        break;
    case gcsBack:
        ABack = QColor(0xFF, 0xFF, 0x00);
        break;
    case gcsImportant:
        ABack = QColor(0xFF, 0x4F, 0x72);
        break;
    case gcsDeleted:
        AText = QColor(0x80, 0x80, 0x80);
        break;
    // Content sets neither colour here, so the cell keeps the view's own palette.
    case gcsContent:
        break;
    }
}

// A line edit that puts the letter case of its column on typed text.
class TGridCaseLineEdit : public QLineEdit
{
public:
    TGridCaseLineEdit(QWidget *AParent, int ALetterCase) : QLineEdit(AParent)
    {
        // textEdited comes from typing only, not from setText, so the handler can set the text
        // without calling itself. A letter case of 0 connects nothing, a positive one gives
        // capitals and a negative one small letters.
        if (ALetterCase != 0)
            connect(this, &QLineEdit::textEdited, this, [this, ALetterCase](const QString &AText) {
                // setText moves the cursor to the end, so its place is read first and put back.
                // Typing x after the second letter of "abcd" leaves the cursor at 3; without this
                // it would jump to 5 and the next letter would land at the end.
                const int at = cursorPosition();
                setText(ALetterCase > 0 ? AText.toUpper() : AText.toLower());
                setCursorPosition(at);
            });
    }
};

// The value an in-place editor holds; invalid for an editor of another kind.
QVariant GridDelegateEditorValue(QWidget *AEditor)
{
    // The date edit is tried before the general line edit, in the same order as in setEditorData.
    // Finish has to come before date(), so that the value is read after the entry has been closed.
    if (auto *d = qobject_cast<TDateEdit *>(AEditor)) {
        d->Finish();
        return d->date();
    }
    if (auto *e = qobject_cast<QLineEdit *>(AEditor))
        return e->text();
    // A list with free text gives its text. A fixed list gives the data of the current item, which
    // is the enum ID that CreateFamilyEditor stored; with no current item the result is invalid
    // and setModelData writes nothing.
    if (auto *c = qobject_cast<QComboBox *>(AEditor))
        return c->isEditable() ? QVariant(c->currentText()) : c->currentData();
    if (auto *s = qobject_cast<QSpinBox *>(AEditor))
        return s->value();
    if (auto *t = qobject_cast<QTimeEdit *>(AEditor))
        return t->time();
    if (auto *m = qobject_cast<QPlainTextEdit *>(AEditor))
        return m->toPlainText();
    return {};
}

// The property that keeps the value an editor was shown with.
constexpr const char *GridDelegateShownValue = "GridShownValue";

// The grid's Ctrl shortcuts work while a cell is edited too: the editor
// takes the value typed so far and closes, then the grid runs the command
// (Ctrl+D deletes the line rather than a letter). Ctrl+A stays the editor's
// own (select its text).
class GridDelegateEditorKeys : public QObject
{
public:
    // The filter is a child of the editor it watches, so it goes away with the editor and needs no
    // other owner.
    GridDelegateEditorKeys(TGridCore *ACore, QWidget *AEditor) : QObject(AEditor), FCore(ACore)
    {
        AEditor->installEventFilter(this);
        // In an editor built of several widgets the key may arrive at an inner line edit, so those
        // are watched too. Only line edits that exist at this moment are found.
        for (QLineEdit *line : AEditor->findChildren<QLineEdit *>())
            line->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() != QEvent::KeyPress)
            return QObject::eventFilter(AWatched, AEvent);
        auto *key = static_cast<QKeyEvent *>(AEvent);
        const TGridShortcut shortcut = GridShortcut(key->key(), key->modifiers(), false);
        // A negative action together with a negative bar command means that the key is no grid
        // shortcut, and the editor then handles it as usual.
        if ((shortcut.Action < 0 && shortcut.BarCommand < 0) || key->key() == Qt::Key_A)
            return QObject::eventFilter(AWatched, AEvent);
        // Closing comes before the command, so that the command works on the cell with the typed
        // value and not on a row still being edited.
        if (IGridView *view = FCore->View())
            view->CloseEditor();
        FCore->ShortcutKey(key->key(), key->modifiers());
        // The key ends here; passed on, it would also act inside the editor.
        return true;
    }

private:
    TGridCore *FCore;
};

// Passes a null editor through, since kinds without an in-place editor give null and there is
// nothing to watch.
QWidget *GridDelegateWithKeys(TGridCore *ACore, QWidget *AEditor)
{
    if (AEditor)
        new GridDelegateEditorKeys(ACore, AEditor);
    return AEditor;
}

} // namespace

// The core is kept as a plain pointer and is not owned, so it must outlive the delegate.
TGridItemDelegate::TGridItemDelegate(TGridCore *ACore, QObject *AParent)
    : QStyledItemDelegate(AParent), FCore(ACore)
{
}

// Replaces the handler for every delegate of the program at once. Setting an empty function brings
// the message box back.
void TGridItemDelegate::SetRefusalHandler(std::function<void(const QString &)> AHandler)
{
    GridDelegateRefusal() = std::move(AHandler);
}

// The model hands the column over as an untyped pointer, so the role must hold a TGridColumn and
// nothing else. An index without that data gives null, which callers test before use.
TGridColumn *TGridItemDelegate::ColumnOf(const QModelIndex &AIndex) const
{
    return static_cast<TGridColumn *>(AIndex.data(TGridModel::ColumnRole).value<void *>());
}

// Works in layers, and the order matters: backgrounds first, then the text by the Qt style, then
// lines and notes on top. A colour field returns right after its swatch, so it gets no separators,
// underline or notes.
void TGridItemDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
                              const QModelIndex &AIndex) const
{
    QStyleOptionViewItem opt = AOption;
    initStyleOption(&opt, AIndex);
    const auto style = TGridCellStyle(AIndex.data(TGridModel::CellStyleRole).toInt());
    QColor back, text;
    GridDelegateStyleColors(style, back, text);
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    TGridColumn *column = ColumnOf(AIndex);
    const auto *view = qobject_cast<const QTreeView *>(opt.widget);
    // The grid model's cell (a fixed band shows the grid's rows through a
    // model of its own).
    const QModelIndex cell = GridSourceIndex(AIndex);
    const TGlobalSettings &settings = GlobalSettings();
    // The sorted column darkens the colour its cell style chose, or the base colour if there is
    // none, so a styled cell still differs from its neighbours. The count passed is that of the
    // visible sections.
    if (column && view &&
        GridDarkSortApplies(column->Sorted(), settings.GridDarkSort,
                            view->header()->count() - view->header()->hiddenSectionCount()))
        back = GridDarker(back.isValid() ? back : opt.palette.color(QPalette::Base),
                          GridDarkSortDelta);
    // The fill uses the rectangle before the padding is taken off, so no unpainted strip is left
    // at the sides.
    if (back.isValid() && !selected)
        APainter->fillRect(opt.rect, back);
    // The selection covers the padding too.
    if (selected)
        APainter->fillRect(opt.rect, opt.palette.color(opt.state.testFlag(QStyle::State_Active)
                                                           ? QPalette::Active
                                                           : QPalette::Inactive,
                                                       QPalette::Highlight));
    // The table's own font colour goes over the style's.
    if (text.isValid() && !selected && !AIndex.data(Qt::ForegroundRole).isValid())
        opt.palette.setColor(QPalette::Text, text);
    // Two more pixels of padding on each side.
    opt.rect.adjust(2, 0, -2, 0);
    if (column && dynamic_cast<TTlmColorField *>(column->Data.Field)) {
        // A colour swatch inset by 4 pixels with a black border.
        QStyleOptionViewItem plain = opt;
        plain.text.clear();
        QStyledItemDelegate::paint(APainter, plain, AIndex);
        // The node is looked up by the mapped index, because a fixed band's own index does not
        // belong to the core's model.
        const TGridNode *node = FCore->Model().NodeOf(cell);
        if (FCore->Model().IsValidNode(node)) {
            TVariant value;
            FCore->Model().WithRecord(node->RecordIndex,
                                      [&] { value = column->Data.Field->AsVariant(); });
            if (!value.IsNull()) {
                // The right and bottom sides give up 5 pixels because drawRect with a one-pixel
                // pen reaches one pixel further there. In a cell 100 pixels wide the fill covers 4
                // to 94 and the border ends at 95, which leaves 4 pixels free on both sides.
                const QRect r = AOption.rect.adjusted(4, 4, -5, -5);
                APainter->fillRect(r, ToQColor(TColor(value.ToInteger())));
                APainter->setPen(Qt::black);
                APainter->drawRect(r);
            }
        }
        return;
    }
    const TGridNode *node = FCore->Model().NodeOf(cell);
    // Must run before the text is copied, shortened and drawn, since it may empty the text of a
    // repeated date. The weekday and the link underline then stay away too, as both ask for a
    // text.
    const bool groupEnds = PrepareGrouping(opt, AIndex, view);
    // A long text is drawn from the part that decides its elided line.
    const QString wholeText = opt.text;
    if (GridShownTextApplies(opt))
        opt.text = GridShownText(opt.text, opt.font, opt.rect.width());
    // Drawn from the prepared option: a repeated date stays blank.
    QStyle *qstyle = opt.widget ? opt.widget->style() : QApplication::style();
    // The base class's paint would fill the option from the model again and bring back the blanked
    // or whole text, so the style is called directly.
    qstyle->drawControl(QStyle::CE_ItemViewItem, &opt, APainter, opt.widget);
    if (groupEnds) {
        // Lines use the full cell and not the padded rectangle, so those of neighbouring cells
        // join into one.
        const QRect &cell = AOption.rect;
        APainter->save();
        APainter->setPen(GridDarker(opt.palette.color(QPalette::Base), GridSeparatorDelta));
        APainter->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        APainter->restore();
    }
    const QColor separator = GridDarker(opt.palette.color(QPalette::Base), GridSeparatorDelta);
    if (view && FCore->Options().Contains(gfoHorzLinesForRootNodes) && FCore->Table() &&
        FCore->Table()->TreeParentField()) {
        // A line closes each root's group.
        const QModelIndex below = GridRowsView(view)->indexBelow(cell);
        // A row below without a parent is the next root, so this row is the last one shown of the
        // current root, whether that root is expanded or not. The last row of the view has nothing
        // below and gets no line.
        if (below.isValid() && !below.parent().isValid()) {
            APainter->save();
            APainter->setPen(separator);
            APainter->drawLine(AOption.rect.left(), AOption.rect.bottom(), AOption.rect.right(),
                               AOption.rect.bottom());
            APainter->restore();
        }
    }
    if (column && column->Data.Field &&
        column->Data.Field->Options().Contains(foSeparatorBefore)) {
        APainter->save();
        APainter->setPen(separator);
        APainter->drawLine(AOption.rect.left(), AOption.rect.top(), AOption.rect.left(),
                           AOption.rect.bottom());
        APainter->restore();
    }
    // Where the text starts: asked only by a weekday or notes (the style
    // lays the text out to answer).
    auto textLeft = [&] {
        return qstyle->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).left() +
               GridDelegateTextMargin;
    };
    if (column && settings.SettingsGridDateWeeks && column->Data.Field &&
        dynamic_cast<TTlmDateField *>(column->Data.Field) && !opt.text.isEmpty()) {
        // The first ten characters hold the date, and a time after it is cut off: "05.03.2024
        // 14:30" is read as "05.03.2024". A text that does not parse gets no weekday.
        const QDate date = QDate::fromString(opt.text.left(10), QStringLiteral("dd.MM.yyyy"));
        if (date.isValid()) {
            QFont font = opt.font;
            font.setBold(false);
            font.setUnderline(false);
            APainter->save();
            // The clip keeps the weekday out of the next column when this one is narrow.
            APainter->setClipRect(AOption.rect);
            APainter->setFont(font);
            APainter->setPen(GridWeekdayColor(date));
            // The width of a fixed sample date is used, not that of the cell's own date, so the
            // weekdays of a column do not shift with the widths of the digits.
            const int left = GridWeekdayLeft(
                textLeft(), QFontMetrics(font).horizontalAdvance(QStringLiteral("30.10.2000")));
            APainter->drawText(QRect(left, opt.rect.top(), opt.rect.right() - left + 1,
                                     opt.rect.height()),
                               Qt::AlignVCenter | Qt::AlignLeft, GridWeekdayText(date));
            APainter->restore();
        }
    }
    if (column && node && node == FCore->FocusedNode() && !opt.text.isEmpty()) {
        TIDs ids;
        if (FCore->CellLink(const_cast<TGridNode *>(node), column, ids)) {
            const QFontMetrics fm(opt.font);
            // Finds the baseline of vertically centred text and goes one pixel below it. With a
            // height of 20, an ascent of 12 and a descent of 4 this is (20 + 12 - 4) / 2 + 1 = 15
            // pixels from the top.
            const int baseline = opt.rect.top() + (opt.rect.height() + fm.ascent() - fm.descent()) / 2 + 1;
            APainter->save();
            APainter->setPen(opt.palette.color(QPalette::Text));
            APainter->drawLine(GridLinkUnderline(AOption.rect, baseline));
            APainter->restore();
        }
    }
    const QString notes = AIndex.data(TGridModel::CellNotesRole).toString();
    if (!notes.isEmpty()) {
        // Measured on the text before it was shortened for drawing, so the notes start after the
        // width of the full value.
        const int textWidth = opt.fontMetrics.horizontalAdvance(wholeText);
        QRect r = opt.rect;
        r.setLeft(GridNotesLeft(textLeft(), textWidth));
        APainter->save();
        APainter->setPen(opt.palette.color(QPalette::Disabled, QPalette::Text));
        APainter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                           opt.fontMetrics.elidedText(notes, Qt::ElideRight, r.width()));
        APainter->restore();
    }
}

// Compares the shown text of the first sort column in this row with the rows above and below, so
// values that look alike form one group. For the dates 01.05, 01.05 and 02.05 the second row is
// blanked and has the line below it, and the third shows its date again.
bool TGridItemDelegate::PrepareGrouping(QStyleOptionViewItem &AOption, const QModelIndex &AIndex,
                                        const QTreeView *AView) const
{
    if (!AView)
        return false;
    TGridModel &model = FCore->Model();
    // Gives null when the grid is not sorted, and then there are no groups.
    TGridColumn *first = model.SortColumns().value(0);
    if (!first || !GridGroupedLinesApply(!FCore->Options().Contains(gfoNoHorzLinesForGroupedSort),
                                         GlobalSettings().GridHorzGroupedLines, first->Data.Field))
        return false;
    // The neighbours are the grid view's (a fixed band shows a window of its
    // rows).
    const QModelIndex cell = GridSourceIndex(AIndex);
    const QTreeView *rows = GridRowsView(AView);
    const TGridNode *node = model.NodeOf(cell);
    if (!model.IsValidNode(node))
        return false;
    const QString value = model.CellText(node, first);
    TTlmField *field = first->Data.Field;
    // Only the sorted column's own cell is blanked, while the line below a group is decided for
    // the cells of every column. The field must be required, so a blank here is not mistaken for a
    // missing date.
    if (ColumnOf(AIndex) == first && field->Options().Contains(foRequired) &&
        dynamic_cast<TTlmDateField *>(field)) {
        const QModelIndex above = rows->indexAbove(cell);
        const TGridNode *previous = model.NodeOf(above);
        // A row at or above the upper edge of the viewport counts as the top one, because the row
        // that shows the date may be scrolled out of sight. The position is asked of the painted
        // view, the neighbours of the grid's view.
        const bool top = !previous || AView->visualRect(AIndex).top() <= 0;
        if (GridBlankRepeatedValue(true, top, value,
                                   previous ? model.CellText(previous, first) : QString()))
            AOption.text.clear();
    }
    const TGridNode *next = model.NodeOf(rows->indexBelow(cell));
    // The last row has no next one and so closes no group with a line.
    return next && model.CellText(next, first) != value;
}

QSize TGridItemDelegate::sizeHint(const QStyleOptionViewItem &AOption,
                                  const QModelIndex &AIndex) const
{
    // All rows get the same height, the table's or 32 without a table. The short way needs both a
    // measuring scope and a negative width; a request with a real width still has its text laid
    // out by the base class.
    TTlmTable *table = FCore->Table();
    const int height = table ? table->GetRowHeight() : 32;
    // The row's height alone is asked: the width is not used.
    if (FRowsMeasured > 0 && AOption.rect.width() < 0)
        return QSize(0, height);
    QSize size = QStyledItemDelegate::sizeHint(AOption, AIndex);
    size.setHeight(height);
    return size;
}

QString TGridItemDelegate::ValidateText(const TGridColumn &AColumn, const QString &AText)
{
    switch (AColumn.Validate) {
    case gvkFloat:
        return FloatColumnValidate(AText);
    case gvkInteger:
        return IntegerColumnValidate(AText);
    case gvkNone:
        break;
    }
    // An empty message means accepted, so a column without a check takes any text.
    return {};
}

// Builds the editors that need only the column and its field. The parent owns the result, and null
// means that the kind has no editor here.
QWidget *TGridItemDelegate::CreateFamilyEditor(QWidget *AParent, const TGridColumn &AColumn) const
{
    switch (AColumn.Editor) {
    case gekText:
    case gekCurrency: {
        auto *e = new TGridCaseLineEdit(AParent, AColumn.LetterCase);
        if (AColumn.PasswordEcho)
            e->setEchoMode(QLineEdit::Password);
        e->setFrame(false);
        return e;
    }
    case gekCombo: {
        auto *e = new QComboBox(AParent);
        e->setEditable(true);
        e->addItems(AColumn.Items);
        return e;
    }
    // Not editable, so only listed items can be chosen. The caption is what setEditorData searches
    // for and the ID is what gets written. Union items are left out, and a field that is no enum
    // leaves the list empty.
    case gekImageCombo: {
        auto *e = new QComboBox(AParent);
        if (auto *f = dynamic_cast<TTlmEnumField *>(AColumn.Data.Field)) {
            TEnum &items = f->Enum();
            for (int i = 0; i < items.Count(); ++i)
                if (!items.Items(i).IsUnion())
                    e->addItem(items.Items(i).Caption(), items.Items(i).ID());
        }
        return e;
    }
    case gekSpin: {
        auto *e = new QSpinBox(AParent);
        // A spin box starts with a range of 0 to 99 and would turn a stored 250 into 99, so a
        // missing bound is opened to the limit of int.
        e->setRange(AColumn.HasMinimum ? AColumn.Minimum : std::numeric_limits<int>::min(),
                    AColumn.HasMaximum ? AColumn.Maximum : std::numeric_limits<int>::max());
        return e;
    }
    case gekDate: {
        auto *e = new TDateEdit(AParent);
        // The range is set at creation, before setEditorData puts the date in.
        if (auto *f = dynamic_cast<TTlmDateField *>(AColumn.Data.Field))
            e->SetEntryRange(f->EntryRange(), f->Caption());
        return e;
    }
    case gekTime: {
        auto *e = new QTimeEdit(AParent);
        // setEditorData parses the cell's text with this same format, so it must match the way the
        // field shows its time; a text that does not parse leaves the editor's time as it was. The
        // column must have a field here.
        e->setDisplayFormat(AColumn.Data.Field->Options().Contains(foTimeFieldUseSeconds)
                                ? QStringLiteral("HH:mm:ss")
                                : QStringLiteral("HH:mm"));
        return e;
    }
    case gekMemo:
        return new QPlainTextEdit(AParent);
    default:
        return nullptr;
    }
}

QWidget *TGridItemDelegate::createEditor(QWidget *AParent, const QStyleOptionViewItem &,
                                         const QModelIndex &AIndex) const
{
    TGridColumn *column = ColumnOf(AIndex);
    if (!column)
        return nullptr;
    return GridDelegateWithKeys(FCore, CreateColumnEditor(AParent, *column, AIndex));
}

// Lookup and price editors are made apart because they need the core and save by themselves;
// setModelData skips both.
QWidget *TGridItemDelegate::CreateColumnEditor(QWidget *AParent, const TGridColumn &AColumn,
                                               const QModelIndex &AIndex) const
{
    switch (AColumn.Editor) {
    case gekLookup:
        return new TGridLookupEditor(FCore, AIndex, AParent);
    case gekButton: {
        auto *prices = dynamic_cast<TTlmPricesField *>(AColumn.Data.Field);
        // The callback captures the core and the field rather than the delegate, so it does not
        // depend on the delegate's lifetime.
        TGridCore *core = FCore;
        return new TGridPricesEditor(
            [core, prices] {
                // In a column whose field is not a prices field the button does nothing.
                if (prices)
                    core->EditPricesField(prices);
            },
            AParent);
    }
    default:
        return CreateFamilyEditor(AParent, AColumn);
    }
}

// Fills the editor by its class, with the more specific classes tested before the general line
// edit.
void TGridItemDelegate::setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const
{
    const QString text = AIndex.data(Qt::EditRole).toString();
    TGridColumn *column = ColumnOf(AIndex);
    if (auto *lookup = qobject_cast<TGridLookupEditor *>(AEditor)) {
        lookup->SetText(text);
    } else if (auto *prices = qobject_cast<TGridPricesEditor *>(AEditor)) {
        prices->SetText(text);
    } else if (auto *d = qobject_cast<TDateEdit *>(AEditor)) {
        d->setDate(QDate::fromString(text.left(10), QStringLiteral("dd.MM.yyyy")));
    } else if (auto *e = qobject_cast<QLineEdit *>(AEditor)) {
        // Numbers are edited without digit groups or signs.
        const TGridNode *node = FCore->Model().NodeOf(AIndex);
        // For columns shown as numbers the text is made anew from the record, because the model's
        // text may carry signs that the check in setModelData is not meant to see.
        if (column && column->Display != gdkField && column->Display != gdkMemo &&
            FCore->Model().IsValidNode(node)) {
            QString plain;
            FCore->Model().WithRecord(node->RecordIndex, [&] {
                plain = column->Data.Field->AsDisplayText(dvoEditControl | dvoNativeNumbers);
            });
            e->setText(plain);
        } else {
            e->setText(text);
        }
    } else if (auto *c = qobject_cast<QComboBox *>(AEditor)) {
        // A caption missing from a fixed list gives index -1, so nothing is selected and closing
        // the editor writes nothing.
        if (c->isEditable())
            c->setCurrentText(text);
        else
            c->setCurrentIndex(c->findText(text));
    } else if (auto *s = qobject_cast<QSpinBox *>(AEditor)) {
        // A text that is not a whole number becomes 0, which the spin box then moves into its
        // range.
        s->setValue(text.toInt());
    } else if (auto *t = qobject_cast<QTimeEdit *>(AEditor)) {
        t->setTime(QTime::fromString(text, t->displayFormat()));
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(AEditor)) {
        m->setPlainText(text);
    }
    // The value is read back from the editor and not taken from the cell, so a change made by the
    // editor itself does not count as an edit. With a minimum of 1 an empty cell shows 1, 1 is
    // kept, and closing untouched leaves the cell empty.
    AEditor->setProperty(GridDelegateShownValue, GridDelegateEditorValue(AEditor));
}

void TGridItemDelegate::setModelData(QWidget *AEditor, QAbstractItemModel *AModel,
                                     const QModelIndex &AIndex) const
{
    TGridColumn *column = ColumnOf(AIndex);
    // A lookup and a price cell write through the grid themselves.
    if (!column || qobject_cast<TGridLookupEditor *>(AEditor) ||
        qobject_cast<TGridPricesEditor *>(AEditor))
        return;
    if (auto *e = qobject_cast<QLineEdit *>(AEditor)) {
        // The check comes before the comparison with the shown value, so a text that fails it is
        // reported even when the user changed nothing.
        const QString message = ValidateText(*column, e->text());
        if (!message.isEmpty()) {
            // The cell keeps its old value.
            if (GridDelegateRefusal())
                GridDelegateRefusal()(message);
            else
                ShowMessageBox(message);
            return;
        }
    }
    const QVariant value = GridDelegateEditorValue(AEditor);
    // An editor left as it was shown changes nothing.
    if (!value.isValid() || value == AEditor->property(GridDelegateShownValue))
        return;
    // The value arrives in the editor's own type, such as a date, a time, a whole number, a text
    // or an enum ID, so the model's setData has to accept each of these.
    AModel->setData(AIndex, value, Qt::EditRole);
}
