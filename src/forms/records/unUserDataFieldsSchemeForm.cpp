/*
 * Shows a user-data scheme as a grid tree and turns commands and mouse drags into changes of
 * FMeta, the dialog's own copy. FMeta is the single source: each change is made there first, then
 * SetChanged enables OK and Rebuild refills FTable and the grid from it. The event filter on the
 * tree's viewport carries a dragged row's id as mime data from press to drop, where DropRow
 * applies it. The caller's scheme is replaced only if FApplyed was set, by OK or by the answer to
 * the closing prompt.
 */
#include "forms/records/unUserDataFieldsSchemeForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/records/unUserDataFieldForm.h"
#include "shell/unGlobal.h"
#include "shell/unInputQueries.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

namespace
{

constexpr int SchemeFormImage = 186;
// Drag and drop events without this format are passed on by the event filter, so that foreign data
// is not taken for a row id.
const QString SchemeFormMime = QStringLiteral("application/x-tellomar-userdata-row");

TUserDataFieldsSchemeFormExecute &SchemeFormHook()
{
    static TUserDataFieldsSchemeFormExecute hook;
    return hook;
}

} // namespace

TUserDataFieldsSchemeForm::TUserDataFieldsSchemeForm(const QString &ACaption,
                                                     const TTlmUserDataFieldsMeta &AMeta)
    : TWrappedForm(ACaption, 460, 520, {}, wfsSizeable), FMeta(AMeta),
      FTable(std::make_unique<TUserDataFieldsFormsTable>())
{
    PromptSaveOnExit = [](const QString &AMessage) { return TGlobal::PromptSaveOnExit(AMessage); };
    if (Global())
        SetCaptionImage(Global()->iml16(), SchemeFormImage);
    FTable->CreateIndependent({});
    // The table is filled before the grid is initialized on it, and must outlive the grid, which
    // gets a plain pointer.
    FTable->Fill(FMeta);
    TLabelWrap *info = Wrapper()->AddLabel(
        QStringLiteral("Здесь можно сгруппировать поля по вкладкам, а также настроить их "
                       "порядок, перетаскивая мышью."),
        woWidthFull);
    (void)info;
    FGridSubForm = new TGridSubForm(Wrapper()->GetParentControl());
    FGridSubForm->resize(420, 380);
    TGridCore &grid = FGridSubForm->Core();
    grid.InitializeEx(QString(), FTable.get(),
                      {gfoHideAddButton, gfoHideShowMinorFieldsButton, gfoHideSearchBox,
                       gfoHideFastFilters, gfoHideHeader, gfoHideFooter, gfoColumnAutoWidth,
                       gfoNoHorzLinesForGroupedSort, gfoNoMultiSelect, gfoWaitForRecordsFilled},
                      {}, {}, {});
    grid.AddCommand(QStringLiteral("Вкладка"), QStringLiteral("Добавить вкладку в окне редактирования..."),
                    -1, [this](QObject *) { AddTabClick(); }, cpBeforeAdd);
    // Marked as handled at once, even with nothing selected, because a row is edited through FMeta
    // in EditRow and not as a record of the table.
    grid.OnEditing = [this](QObject *, bool &AHandled) {
        AHandled = true;
        const TIDs ids = FGridSubForm->Core().SelectedIDs();
        if (!ids.isEmpty())
            EditRow(ids.first());
    };
    grid.OnBeforeDeleting = [this](QObject *, TIDs &ARows) {
        // Only checks: a copy answers whether the deletion may go.
        TTlmUserDataFieldsMeta probe = FMeta;
        // If this raises, just the copy has been touched and FMeta is still whole.
        UserDataSchemeDelete(probe, ARows);
    };
    // The rows are removed from the scheme, and the refill in SetChanged then takes them out of
    // the table and the grid.
    grid.OnDeleting = [this](QObject *, const TIDs &ARows, bool &AHandled) {
        AHandled = true;
        UserDataSchemeDelete(FMeta, ARows);
        SetChanged();
    };
    Wrapper()->AddControl(FGridSubForm, TWrapOptions(woWidthFull) | woHeightFull);
    FGridSubForm->SetFormShowing(true);
    grid.FullExpand();
    // Rows are dragged from the tree and dropped on rows or empty space.
    QWidget *viewport = FGridSubForm->TreeList()->viewport();
    viewport->setAcceptDrops(true);
    // Mouse and drop events of a scrolling view arrive at its viewport, so the filter sits there,
    // and the event positions can go straight to indexAt.
    viewport->installEventFilter(this);
    AddFooterWithOKCancelButtons();
    // OK stays disabled until SetChanged; DoCloseQuery also relies on this to skip its question.
    OKButton()->SetCustomEnabled(false);
}

TUserDataFieldsSchemeForm::~TUserDataFieldsSchemeForm()
{
    // The grid works on FTable, which is destroyed with the members after this body, so the grid
    // has to be deleted here first.
    if (FGridSubForm) {
        FGridSubForm->SetFormShowing(false);
        delete FGridSubForm;
    }
}

QStringList TUserDataFieldsSchemeForm::TreeOrder()
{
    return FGridSubForm->Core().VisibleIDs();
}

void TUserDataFieldsSchemeForm::Rebuild()
{
    // The selection is read before the refill and restored by row id afterwards, since filling
    // rebuilds the rows it refers to.
    const TIDs selected = FGridSubForm->Core().SelectedIDs();
    FTable->Fill(FMeta);
    TGridCore &grid = FGridSubForm->Core();
    grid.Fill(false);
    grid.FullExpand();
    grid.SetSelectedIDs(selected);
}

void TUserDataFieldsSchemeForm::SetChanged()
{
    // The change must already be in FMeta when this is called, because Rebuild shows what FMeta
    // holds.
    FChanged = true;
    OKButton()->SetCustomEnabled(true);
    Rebuild();
}

void TUserDataFieldsSchemeForm::AddTabClick()
{
    QString caption = QStringLiteral("Новая вкладка");
    if (!StringInputQuery(QStringLiteral("Добавление вкладки"), QStringLiteral("Наименование"),
                          caption))
        return;
    const int tab = UserDataSchemeAddTab(FMeta, caption);
    SetChanged();
    // The new tab has a row only after the rebuild in SetChanged, so it is selected last.
    FGridSubForm->Core().SetSelectedIDs({UserDataTabRowID(tab)});
}

void TUserDataFieldsSchemeForm::EditRow(const QString &ARowID)
{
    // A row id names either a tab or a cell. An id that gives no tab in range is tried as a cell,
    // and one that gives neither is ignored.
    if (const int tab = UserDataRowTab(ARowID); tab >= 0 && tab < FMeta.Tabs.size()) {
        QString caption = FMeta.Tabs[tab].Caption;
        if (!StringInputQuery(QStringLiteral("Вкладка"), QStringLiteral("Наименование"), caption))
            return;
        FMeta.Tabs[tab].Caption = caption;
        SetChanged();
        return;
    }
    int cell = UserDataRowCell(ARowID);
    if (cell < 0)
        return;
    const int former = cell;
    // FMeta can be passed directly, because the field dialog edits a copy of its own and writes
    // back only on OK.
    if (!UserDataFieldFormExecute(QStringLiteral("Поле, хранящее пользовательские данные"), false,
                                  FMeta, cell))
        return;
    // Each move is appended, not merged with earlier ones. A field taken from cell 2 to 5 and
    // later to 7 leaves (2, 5), (5, 7), so the pairs make sense only when followed in order.
    if (cell != former)
        FMoves.append({former, cell});
    SetChanged();
}

bool TUserDataFieldsSchemeForm::DropRow(const QString &ADragged, const QString &ATarget)
{
    if (!UserDataSchemeCanDrop(ADragged, ATarget))
        return false;
    // The visible order is read before the change, while the tree still matches FMeta.
    UserDataSchemeDrop(FMeta, ADragged, ATarget, TreeOrder());
    SetChanged();
    return true;
}

// Takes a position in the viewport and gives the id of the row there. Empty space and a node that
// is no longer valid both give an empty string, which a drop treats as a target of its own and a
// press as nothing to drag.
QString TUserDataFieldsSchemeForm::RowAt(const QPoint &APos)
{
    TGridTreeView *view = FGridSubForm->TreeList();
    const QModelIndex index = view->indexAt(APos);
    if (!index.isValid())
        return QString();
    TGridCore &grid = FGridSubForm->Core();
    TGridNode *node = grid.Model().NodeOf(index);
    if (!node || !grid.Model().IsValidNode(node))
        return QString();
    QString id;
    // Cur() is read inside the callback, where the node's record is the current one.
    grid.Model().WithRecord(node->RecordIndex, [&] { id = FTable->Cur(); });
    return id;
}

// A press only remembers the row and passes on, so the tree still handles the click. A move starts
// the drag once the left button has travelled the system's drag distance. Errors are caught here
// because exceptions must not travel through Qt's event dispatch.
bool TUserDataFieldsSchemeForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    try {
        switch (AEvent->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(AEvent);
            if (e->button() == Qt::LeftButton) {
                FPressPos = e->position().toPoint();
                FPressRow = RowAt(FPressPos);
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(AEvent);
            if (!(e->buttons() & Qt::LeftButton) || FPressRow.isEmpty() ||
                (e->position().toPoint() - FPressPos).manhattanLength() <
                    QApplication::startDragDistance())
                break;
            auto *mime = new QMimeData;
            mime->setData(SchemeFormMime, FPressRow.toUtf8());
            auto *drag = new QDrag(FGridSubForm->TreeList());
            drag->setMimeData(mime);
            // Cleared before exec, which runs its own event loop until the drop, so that later
            // moves cannot start a second drag from the same press.
            FPressRow.clear();
            drag->exec(Qt::MoveAction);
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto *e = static_cast<QDragMoveEvent *>(AEvent);
            if (!e->mimeData()->hasFormat(SchemeFormMime))
                break;
            const QString dragged = QString::fromUtf8(e->mimeData()->data(SchemeFormMime));
            if (UserDataSchemeCanDrop(dragged, RowAt(e->position().toPoint())))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(AEvent);
            if (!e->mimeData()->hasFormat(SchemeFormMime))
                break;
            const QString dragged = QString::fromUtf8(e->mimeData()->data(SchemeFormMime));
            if (DropRow(dragged, RowAt(e->position().toPoint())))
                e->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    } catch (...) {
        ApplicationHandleException();
        return true;
    }
    return QObject::eventFilter(AWatched, AEvent);
}

void TUserDataFieldsSchemeForm::DoOK()
{
    // FApplyed, not the modal result, tells the caller to take the scheme, because the closing
    // prompt can set it as well.
    FApplyed = true;
}

void TUserDataFieldsSchemeForm::DoCloseQuery(bool &ACanClose)
{
    // Nothing is asked after OK or without changes, and ACanClose then keeps the value it came
    // with.
    if (FApplyed || !FChanged || !OKButton()->Enabled())
        return;
    ApplyCloseQueryAnswer(PromptSaveOnExit(QStringLiteral("Сохранить изменения?")), FApplyed,
                          ACanClose);
}

bool UserDataFieldsSchemeFormExecute(const QString &ACaption, TTlmUserDataFieldsMeta &AMeta,
                                     QList<QPair<int, int>> *AMoves)
{
    if (const TUserDataFieldsSchemeFormExecute &hook = SchemeFormHook())
        return hook(ACaption, AMeta, AMoves);
    LogInfo(QStringLiteral("UserDataFieldsSchemeForm.Execute"));
    TUserDataFieldsSchemeForm form(ACaption, AMeta);
    form.ShowModal();
    // When the dialog is not applied, neither AMeta nor AMoves is written.
    if (!form.Applyed())
        return false;
    AMeta = form.Meta();
    if (AMoves)
        *AMoves = form.Moves();
    return true;
}

void SetUserDataFieldsSchemeFormExecute(TUserDataFieldsSchemeFormExecute AExecute)
{
    SchemeFormHook() = std::move(AExecute);
}
