/*
 * Lets the user edit the tariff periods of a priced field in a modal dialog. FModel holds the
 * periods, and the widgets are a view of it: a changed set of periods is redrawn by
 * RefreshPeriods, which selects a period, loads its values and conditions and updates the
 * commands. Typed values go straight to the model through EditsChanged, with FLockCount marking
 * the times when code, not the user, fills the widgets. OK and copying first run PreApplyValues,
 * which leads the user to a bad value. PricesFormExecuteForField adds loading before the dialog
 * and storing after it.
 */
#include "forms/prices/unPricesForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmPricesField.h"
#include "forms/prices/unFormulaForm.h"
#include "forms/prices/unPricesValueItemForm.h"
#include "shell/unDateForms.h"
#include "controls/images/baImageList.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// RefreshPeriods stores the two halves of a period's line under these roles, and the delegate
// reads them back to paint each in its own colour.
constexpr int PrcFormStartRole = Qt::UserRole + 1;
constexpr int PrcFormFinishRole = Qt::UserRole + 2;

// Delete deletes the selected period.
class PrcFormDeleteKey : public QObject
{
public:
    PrcFormDeleteKey(std::function<void()> AProc, QObject *AOwner)
        : QObject(AOwner), FProc(std::move(AProc))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_Delete) {
            FProc();
            // Reporting the event as handled keeps the list from processing the key press as well.
            return true;
        }
        return false;
    }

private:
    std::function<void()> FProc;
};

// Runs a command; a failure goes to the application's exception handler.
template <class F> void PrcFormRun(F &&AProc)
{
    // Qt does not support exceptions leaving a slot, so handlers wrapped in this have them caught
    // before they reach the signal's sender.
    try {
        AProc();
    } catch (...) {
        ApplicationHandleException();
    }
}

void PrcFormLargerFont(QWidget *AControl)
{
    QFont font = AControl->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    AControl->setFont(font);
}

} // namespace

// ------------------------------------------------------------ TPricesPeriodsDelegate

void TPricesPeriodsDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
                                   const QModelIndex &AIndex) const
{
    QStyleOptionViewItem option = AOption;
    initStyleOption(&option, AIndex);
    const QString start = AIndex.data(PrcFormStartRole).toString();
    const QString finish = AIndex.data(PrcFormFinishRole).toString();
    // With the text removed the style paints just the background, selection and focus; the two
    // halves of the line are then drawn below.
    option.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, APainter, option.widget);
    const bool selected = option.state & QStyle::State_Selected;
    const QRect rect = option.rect.adjusted(6, 0, -4, 0);
    APainter->save();
    APainter->setFont(option.font);
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor text = option.palette.color(
        group, selected ? QPalette::HighlightedText : QPalette::Text);
    APainter->setPen(text);
    const QString head = start + QStringLiteral("  –  ");
    APainter->drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, head);
    const int shift = option.fontMetrics.horizontalAdvance(head);
    // On a selected row the second half takes the highlight's text colour, since the disabled
    // colour is chosen for the normal background.
    APainter->setPen(selected ? text : option.palette.color(QPalette::Disabled, QPalette::Text));
    APainter->drawText(rect.adjusted(shift, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, finish);
    APainter->restore();
}

// ------------------------------------------------------------ TPricesForm

TPricesForm::TPricesForm(const QString &ACaption)
    : TWrappedForm(ACaption, 760, 520, {}, wfsSizeable),
      FModel(std::make_unique<TPricesFormModel>(pfmDays, TTlmFieldOptions())),
      FAskDate(DateFormExecute), FPrompt(DefaultPromptSaveOnExit())
{
    if (Global())
        SetCaptionImage(Global()->iml16(), 84);
    // The date the add commands offer first: today, later the last date accepted in either of
    // them.
    FLastAddDate = LocalDateToday();
    // The handlers connected here read FModel, so the initialiser list creates one with default
    // settings before Initialize puts in the real mode and options.
    BuildBody();
    AddFooterWithOKCancelButtons();
}

TPricesForm::~TPricesForm() = default;

void TPricesForm::BuildBody()
{
    auto *body = new QWidget(Wrapper()->GetParentControl());
    body->resize(720, 420);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *info = new QLabel(QStringLiteral("Добавьте периоды, в которые действуют значения, и для "
                                           "каждого периода определите значение."),
                            body);
    info->setWordWrap(true);
    info->setMargin(8);
    info->setAutoFillBackground(true);
    QPalette infoPalette = info->palette();
    infoPalette.setColor(QPalette::Window, QColor(255, 250, 225));
    infoPalette.setColor(QPalette::WindowText, QColor(60, 60, 60));
    info->setPalette(infoPalette);
    rows->addWidget(info);

    auto *columns = new QHBoxLayout;
    rows->addLayout(columns, 1);

    // The periods.
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 0);
    FPeriods = new QListWidget(body);
    FPeriods->setItemDelegate(new TPricesPeriodsDelegate(FPeriods));
    FPeriods->setMinimumWidth(270);
    PrcFormLargerFont(FPeriods);
    FPeriods->setContextMenuPolicy(Qt::CustomContextMenu);
    FPeriods->installEventFilter(
        new PrcFormDeleteKey([this] { PrcFormRun([this] { DeletePeriodClick(); }); }, FPeriods));
    left->addWidget(FPeriods, 1);
    auto *periodButtons = new QHBoxLayout;
    left->addLayout(periodButtons);
    FAddDateItem = new QPushButton(QStringLiteral("Добавить период"), body);
    FAddDateItem->setToolTip(QStringLiteral("Добавить период..."));
    periodButtons->addWidget(FAddDateItem, 1);
    FMore = new QToolButton(body);
    FMore->setText(QStringLiteral("…"));
    // Index 142 exists only in a list of at least 143 images; otherwise the button keeps showing
    // its text.
    if (Global() && Global()->iml16()->Count() > 142)
        FMore->setIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(142))));
    FMore->setToolTip(QStringLiteral("Еще"));
    FMore->setPopupMode(QToolButton::InstantPopup);
    periodButtons->addWidget(FMore);

    FPeriodsMenu = new QMenu(FPeriods);
    QAction *add = FPeriodsMenu->addAction(QStringLiteral("Добавить..."));
    FAddCopy = FPeriodsMenu->addAction(QStringLiteral("Добавить копию..."));
    FAddOneDay = FPeriodsMenu->addAction(QStringLiteral("Добавить на один день..."));
    FEditDate = FPeriodsMenu->addAction(QStringLiteral("Правка..."));
    // Bold marks the command that a double click on the line runs, here and in the conditions'
    // menu.
    QFont bold = FEditDate->font();
    bold.setBold(true);
    FEditDate->setFont(bold);
    FDeleteDate = FPeriodsMenu->addAction(QStringLiteral("Удалить"));
    // The body is the context of every connection in this method, so Qt drops them when the body
    // is destroyed.
    QObject::connect(add, &QAction::triggered, body,
                     [this] { PrcFormRun([this] { AddPeriodClick(false); }); });
    QObject::connect(FAddCopy, &QAction::triggered, body,
                     [this] { PrcFormRun([this] { AddPeriodClick(true); }); });
    QObject::connect(FAddOneDay, &QAction::triggered, body,
                     [this] { PrcFormRun([this] { AddOneDayClick(); }); });
    QObject::connect(FEditDate, &QAction::triggered, body,
                     [this] { PrcFormRun([this] { EditDateClick(); }); });
    QObject::connect(FDeleteDate, &QAction::triggered, body,
                     [this] { PrcFormRun([this] { DeletePeriodClick(); }); });
    // The commands are refreshed just before the menu opens, so their state matches the current
    // row.
    QObject::connect(FPeriods, &QWidget::customContextMenuRequested, body, [this](QPoint APos) {
        UpdateCommands();
        FPeriodsMenu->popup(FPeriods->viewport()->mapToGlobal(APos));
    });
    QObject::connect(FPeriods, &QListWidget::itemDoubleClicked, body,
                     [this] { PrcFormRun([this] { EditDateClick(); }); });
    QObject::connect(FPeriods, &QListWidget::currentRowChanged, body, [this] { PeriodSelected(); });
    QObject::connect(FAddDateItem, &QPushButton::clicked, body,
                     [this] { PrcFormRun([this] { AddPeriodClick(false); }); });

    FMoreMenu = new QMenu(FMore);
    QObject::connect(FMoreMenu->addAction(QStringLiteral("Копировать тарифы")), &QAction::triggered,
                     body, [this] { PrcFormRun([this] { CopyClick(); }); });
    QObject::connect(FMoreMenu->addAction(QStringLiteral("Вставить тарифы")), &QAction::triggered,
                     body, [this] { PrcFormRun([this] { PasteClick(); }); });
    QObject::connect(FMoreMenu->addAction(QStringLiteral("Очистить все")), &QAction::triggered,
                     body, [this] { PrcFormRun([this] { ClearClick(); }); });
    FMore->setMenu(FMoreMenu);

    // The selected period's values.
    FValuesPanel = new QWidget(body);
    columns->addWidget(FValuesPanel, 1);
    auto *right = new QVBoxLayout(FValuesPanel);
    right->setContentsMargins(8, 0, 0, 0);
    FValueLabel = new QLabel(QStringLiteral("Значение"), FValuesPanel);
    FValueLabel->setWordWrap(true);
    right->addWidget(FValueLabel);
    FWeek = new QCheckBox(QStringLiteral("Зависит от дня недели"), FValuesPanel);
    right->addWidget(FWeek);

    FFlatPanel = new QWidget(FValuesPanel);
    auto *flat = new QHBoxLayout(FFlatPanel);
    flat->setContentsMargins(0, 0, 0, 0);
    // Edit 0 holds the flat value and edits 1 to 7 hold Monday to Sunday. EditTexts, StoreEdits
    // and FocusValue use the same numbering, so the order must be kept.
    FEdits[0] = new QLineEdit(FFlatPanel);
    FEdits[0]->setAlignment(Qt::AlignRight);
    FEdits[0]->setFixedWidth(140);
    PrcFormLargerFont(FEdits[0]);
    flat->addWidget(FEdits[0]);
    FSuffixes[0] = new QLabel(FFlatPanel);
    flat->addWidget(FSuffixes[0]);
    flat->addStretch(1);
    right->addWidget(FFlatPanel);

    FWeekPanel = new QWidget(FValuesPanel);
    auto *week = new QGridLayout(FWeekPanel);
    week->setContentsMargins(0, 0, 0, 0);
    const QStringList days{QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                           QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                           QStringLiteral("Вс")};
    for (int d = 1; d <= 7; ++d) {
        week->addWidget(new QLabel(days[d - 1], FWeekPanel), 0, d - 1, Qt::AlignHCenter);
        FEdits[size_t(d)] = new QLineEdit(FWeekPanel);
        FEdits[size_t(d)]->setAlignment(Qt::AlignRight);
        FEdits[size_t(d)]->setMinimumWidth(56);
        PrcFormLargerFont(FEdits[size_t(d)]);
        week->addWidget(FEdits[size_t(d)], 1, d - 1);
    }
    FSuffixes[1] = new QLabel(FWeekPanel);
    week->addWidget(FSuffixes[1], 1, 7);
    right->addWidget(FWeekPanel);

    FMoreParams = new QPushButton(QStringLiteral("Задать особые тарифы и акции"), FValuesPanel);
    FMoreParams->setFlat(true);
    FMoreParams->setStyleSheet(QStringLiteral("text-align: left; color: #0067BC;"));
    right->addWidget(FMoreParams);
    FItemsLabel = new QLabel(QStringLiteral("Особые тарифы и акции"), FValuesPanel);
    right->addWidget(FItemsLabel);
    FItems = new QListWidget(FValuesPanel);
    PrcFormLargerFont(FItems);
    FItems->setWordWrap(true);
    FItems->setDragDropMode(QAbstractItemView::InternalMove);
    FItems->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(FItems, 1);
    FAddValueItem = new QToolButton(FValuesPanel);
    FAddValueItem->setText(QStringLiteral("Добавить"));
    FAddValueItem->setToolTip(QStringLiteral("Добавить значение для выбранного периода"));
    FAddValueItem->setPopupMode(QToolButton::InstantPopup);
    FAddValueItem->setToolButtonStyle(Qt::ToolButtonTextOnly);
    right->addWidget(FAddValueItem, 0, Qt::AlignLeft);
    right->addStretch(0);

    FAddValueItemMenu = new QMenu(FAddValueItem);
    // This caption and the next one are filled in by Initialize, from the model.
    FAddMoreThan = FAddValueItemMenu->addAction(QString());
    FAddTh = FAddValueItemMenu->addAction(QString());
    FAddAWDU =
        FAddValueItemMenu->addAction(QStringLiteral("Если в заказе присутствуют дни недели..."));
    QAction *custom = FAddValueItemMenu->addAction(QStringLiteral("Другие условия..."));
    const std::pair<QAction *, TPricesTableValueItemKind> kinds[] = {
        {FAddMoreThan, pikMoreThanPieces},
        {FAddTh, pikThPiece},
        {FAddAWDU, pikAllWeekDaysUsed},
        {custom, pikCustom}};
    for (const auto &[action, kind] : kinds) {
        // A lambda cannot capture a structured binding before C++20, hence the plain copy. It is
        // captured by value because the array is gone by the time the action runs.
        const TPricesTableValueItemKind k = kind;
        QObject::connect(action, &QAction::triggered, body,
                         [this, k] { PrcFormRun([this, k] { AddValueItemClick(k); }); });
    }
    FAddValueItem->setMenu(FAddValueItemMenu);

    FItemsMenu = new QMenu(FItems);
    FEditItem = FItemsMenu->addAction(QStringLiteral("Правка..."));
    FEditItem->setFont(bold);
    FMoveUp = FItemsMenu->addAction(QStringLiteral("Сдвинуть выше"));
    FMoveDown = FItemsMenu->addAction(QStringLiteral("Сдвинуть ниже"));
    FDeleteItem = FItemsMenu->addAction(QStringLiteral("Удалить"));
    QObject::connect(FEditItem, &QAction::triggered, body,
                     [this] { PrcFormRun([this] { EditValueItemClick(); }); });
    QObject::connect(FMoveUp, &QAction::triggered, body, [this] {
        MoveValueItem(FItems->currentRow(), FItems->currentRow() - 1);
    });
    QObject::connect(FMoveDown, &QAction::triggered, body, [this] {
        MoveValueItem(FItems->currentRow(), FItems->currentRow() + 1);
    });
    QObject::connect(FDeleteItem, &QAction::triggered, body,
                     [this] { PrcFormRun([this] { DeleteValueItemClick(); }); });
    QObject::connect(FItems, &QWidget::customContextMenuRequested, body, [this](QPoint APos) {
        UpdateCommands();
        FItemsMenu->popup(FItems->viewport()->mapToGlobal(APos));
    });
    QObject::connect(FItems, &QListWidget::itemDoubleClicked, body,
                     [this] { PrcFormRun([this] { EditValueItemClick(); }); });
    // Qt reports the target as the row before which the line goes, counted before the move.
    // Dragging row 0 to before row 3 gives ARow 3, so the new index is 2; dragging row 3 to before
    // row 1 gives 1 unchanged.
    QObject::connect(FItems->model(), &QAbstractItemModel::rowsMoved, body,
                     [this](const QModelIndex &, int AStart, int, const QModelIndex &, int ARow) {
                         // A line dragged onto another: the condition follows.
                         const int to = ARow > AStart ? ARow - 1 : ARow;
                         if (FLockCount == 0)
                             MoveValueItem(AStart, to);
                     });
    QObject::connect(FItems, &QListWidget::currentRowChanged, body, [this] { UpdateCommands(); });
    QObject::connect(FMoreParams, &QPushButton::clicked, body,
                     [this] { ShowSpecialConditions(true); });

    // The toggled signal also fires when code sets the tick, which is why EditsChanged looks at
    // FLockCount; textEdited fires only for the user's typing.
    QObject::connect(FWeek, &QCheckBox::toggled, body, [this] { EditsChanged(); });
    for (QLineEdit *edit : FEdits)
        QObject::connect(edit, &QLineEdit::textEdited, body, [this] { EditsChanged(); });

    Wrapper()->AddControl(body, woWidthFull | woHeightFull);
}

// Replaces the model, and with it any periods loaded so far, so it must run before ShowValues.
void TPricesForm::Initialize(TPriceFieldMode AMode, const TTlmFieldOptions &AOptions)
{
    LogInfo(QStringLiteral("PricesForm.Initialize.Begin"));
    FModel = std::make_unique<TPricesFormModel>(AMode, AOptions);
    FWeek->setEnabled(!AOptions.Contains(foNoWeeksForPrice));
    for (QLabel *suffix : FSuffixes)
        suffix->setText(FModel->ValueSuffix());
    FAddMoreThan->setText(FModel->AddMoreThanPiecesCaption());
    FAddTh->setText(FModel->AddThPieceCaption());
    FAddAWDU->setVisible(FModel->WeekDaysConditionAllowed());
    RefreshPeriods(-1);
    LogInfo(QStringLiteral("PricesForm.Initialize.End"));
}

void TPricesForm::ShowValues(const TPricePacket &APacket)
{
    LogInfo(QStringLiteral("PricesForm.ShowValues.Begin"));
    // The model takes in the packet and answers which period to select, with today's date to go
    // by.
    RefreshPeriods(FModel->ShowValues(APacket, LocalDateToday()));
    LogInfo(QStringLiteral("PricesForm.ShowValues.End"));
}

void TPricesForm::SetReadOnly(bool AReadOnly)
{
    // Only the OK button is switched off; the fields are left as they are. DoCloseQuery reads the
    // same button, so a read-only dialog closes without asking to save.
    OKButton()->SetCustomEnabled(!AReadOnly);
}

void TPricesForm::DoShow()
{
    // An empty packet opens with the model's default period, ready for typing.
    if (FModel->PeriodCount() == 0) {
        RefreshPeriods(FModel->ShowDefaultPeriod());
        FEdits[0]->setFocus();
    }
    // Done last, so that loading and the default period do not count as the user's changes and
    // closing at once asks nothing.
    FModel->SetChanged(false);
}

// Answers -1 for no selection and also for a row beyond the model's periods, which can happen
// after a deletion until the list is refilled.
int TPricesForm::SelectedPeriod() const
{
    const int row = FPeriods->currentRow();
    return row >= 0 && row < FModel->PeriodCount() ? row : -1;
}

// The list signals only when its row changes, so the panel is refreshed explicitly for the case
// where the index stays the same but the period behind it is new.
void TPricesForm::SelectPeriod(int AIndex)
{
    FPeriods->setCurrentRow(AIndex);
    PeriodSelected();
}

// Rebuilds the list from the model, so it must follow any change to the set of periods or their
// dates. ASelect is the row to select afterwards, -1 for none.
void TPricesForm::RefreshPeriods(int ASelect)
{
    ++FLockCount;
    FPeriods->clear();
    for (int i = 0; i < FModel->PeriodCount(); ++i) {
        auto *item = new QListWidgetItem(FModel->PeriodLine(i), FPeriods);
        item->setData(PrcFormStartRole, FModel->PeriodStartText(i));
        item->setData(PrcFormFinishRole, FModel->PeriodFinishText(i));
        item->setSizeHint(QSize(0, FPeriods->fontMetrics().height() + 10));
    }
    --FLockCount;
    SelectPeriod(ASelect);
}

void TPricesForm::PeriodSelected()
{
    const int index = SelectedPeriod();
    FValuesPanel->setVisible(FModel->PeriodCount() > 0);
    FValueLabel->setText(FModel->ValueLabel(index));
    // Setting the tick can emit toggled while the edits still hold the previous period's texts.
    // Without the lock EditsChanged would store those texts into the newly selected period.
    ++FLockCount;
    if (index >= 0) {
        const TPricesTableDateItemEx *item = FModel->Periods(index);
        FWeek->setChecked(item->Week);
        const std::array<QString, 8> texts = FModel->EditTexts(index);
        for (size_t i = 0; i < texts.size(); ++i)
            FEdits[i]->setText(texts[i]);
    }
    // Set here as well as in EditsChanged, because toggled is not emitted when the tick keeps its
    // state, for instance for a first flat period, when both panels are still visible.
    FFlatPanel->setVisible(!FWeek->isChecked());
    FWeekPanel->setVisible(FWeek->isChecked());
    --FLockCount;
    // Unfolding lasts for one selection: another period starts folded unless it has conditions.
    FExpanded = false;
    RefreshItems(-1);
    UpdateCommands();
}

void TPricesForm::ShowSpecialConditions(bool AExpanded)
{
    // A call with false keeps the list unfolded if it already was; PeriodSelected is what folds it
    // again.
    FExpanded = FExpanded || AExpanded;
    const int index = SelectedPeriod();
    const bool allowed = FModel->Options().Contains(foPriceSpecialConditions) && index >= 0;
    const bool any = index >= 0 && FModel->Periods(index)->ValueItemCount() > 0;
    // Without the option or a selected period everything here is hidden. With both, a period
    // without conditions shows just the button that unfolds the list, and one with conditions
    // shows the list at once.
    const bool shown = allowed && (any || FExpanded);
    FMoreParams->setVisible(allowed && !shown);
    FItemsLabel->setVisible(shown);
    FItems->setVisible(shown);
    FAddValueItem->setVisible(shown);
}

void TPricesForm::RefreshItems(int ASelect)
{
    ++FLockCount;
    FItems->clear();
    const int index = SelectedPeriod();
    if (index >= 0) {
        const TPricesTableDateItemEx *period = FModel->Periods(index);
        const int count = period->ValueItemCount();
        for (int i = 0; i < count; ++i)
            FItems->addItem(FModel->ValueItemLine(period->ValueItems(i), i + 1, i == count - 1));
    }
    FItems->setCurrentRow(ASelect);
    --FLockCount;
    ShowSpecialConditions(false);
    UpdateCommands();
}

void TPricesForm::UpdateCommands()
{
    const bool selected = SelectedPeriod() >= 0;
    FAddCopy->setEnabled(selected);
    // Adding for one day needs some period to exist, though not a selected one.
    FAddOneDay->setEnabled(FModel->PeriodCount() > 0);
    FEditDate->setEnabled(selected);
    FDeleteDate->setEnabled(selected);
    const int row = FItems->currentRow();
    FEditItem->setEnabled(row >= 0);
    FMoveUp->setEnabled(row > 0);
    FMoveDown->setEnabled(row >= 0 && row + 1 < FItems->count());
    FDeleteItem->setEnabled(row >= 0);
}

void TPricesForm::EditsChanged()
{
    // The panels follow the tick before the early return, so they switch even when nothing may be
    // stored.
    FFlatPanel->setVisible(!FWeek->isChecked());
    FWeekPanel->setVisible(FWeek->isChecked());
    const int index = SelectedPeriod();
    if (FLockCount > 0 || index < 0)
        return;
    // All eight texts go to the model together with the tick, the hidden panel's included. A bad
    // value is reported later, when PreApplyValues runs.
    std::array<QString, 8> texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = FEdits[i]->text();
    FModel->StoreEdits(index, FWeek->isChecked(), texts);
}

void TPricesForm::FocusValue(int AEdit)
{
    FEdits[size_t(AEdit)]->setFocus();
}

void TPricesForm::AddPeriodClick(bool ACopy)
{
    const int selected = SelectedPeriod();
    if (ACopy && selected < 0)
        return;
    // The date dialog works on a copy, so cancelling leaves the remembered date alone.
    TDateTime date = FLastAddDate;
    if (!FAskDate(QStringLiteral("Добавление периода"),
                  QStringLiteral("Выберите дату, начиная с которой будет действовать новое "
                                 "значение."),
                  date))
        return;
    FLastAddDate = date;
    // Packed before the model adds the new period; an empty text is passed when nothing is to be
    // copied.
    const QString text = ACopy ? FModel->Periods(selected)->AsPackedString() : QString();
    RefreshPeriods(FModel->AddPeriod(date, text));
    // RefreshPeriods has already set the tick for the new period, so this picks an edit on the
    // visible panel: Monday's for a week, else the flat one.
    FocusValue(FWeek->isChecked() ? 1 : 0);
}

void TPricesForm::AddOneDayClick()
{
    TDateTime date = FLastAddDate;
    if (!FAskDate(QStringLiteral("Добавление"),
                  QStringLiteral("Выберите день, на который действует значение."), date))
        return;
    FLastAddDate = date;
    RefreshPeriods(FModel->AddOneDayPeriod(date));
    FocusValue(0);
}

void TPricesForm::EditDateClick()
{
    const int index = SelectedPeriod();
    if (index < 0)
        return;
    TDateTime date = FModel->Periods(index)->ActualFrom;
    if (!FAskDate(QStringLiteral("Изменение даты"),
                  QStringLiteral("Выберите дату, начиная с которой действует значение."), date))
        return;
    RefreshPeriods(FModel->ChangePeriodDate(index, date));
}

void TPricesForm::DeletePeriodClick()
{
    const int index = SelectedPeriod();
    if (index < 0)
        return;
    FModel->DeletePeriod(index);
    // Selects the last remaining period; when none is left this is -1, no selection.
    RefreshPeriods(FModel->PeriodCount() - 1);
}

void TPricesForm::AddValueItemClick(TPricesTableValueItemKind AKind)
{
    const int index = SelectedPeriod();
    if (index < 0)
        return;
    TPricesTableDateItemEx *period = FModel->Periods(index);
    // The item joins the period before the dialog opens. On cancel it is deleted with no separate
    // removal, which relies on an item leaving its period when destroyed; DeleteValueItemClick
    // relies on the same.
    TPricesTableValueItem *item = period->AddValueItem();
    item->Kind = AKind;
    if (!PricesValueItemFormExecute(QStringLiteral("Добавление значения"), FModel->Mode(), item)) {
        delete item;
        return;
    }
    FModel->SetChanged(true);
    RefreshItems(period->ValueItemCount() - 1);
}

void TPricesForm::EditValueItemClick()
{
    const int index = SelectedPeriod();
    const int row = FItems->currentRow();
    if (index < 0 || row < 0)
        return;
    // The dialog is given the period's own item, and the model is marked as changed only after it
    // is accepted.
    if (!PricesValueItemFormExecute(QStringLiteral("Правка значения"), FModel->Mode(),
                                    FModel->Periods(index)->ValueItems(row)))
        return;
    FModel->SetChanged(true);
    RefreshItems(row);
}

void TPricesForm::MoveValueItem(int AFrom, int ATo)
{
    const int index = SelectedPeriod();
    if (index < 0)
        return;
    TPricesTableDateItemEx *period = FModel->Periods(index);
    const int count = period->ValueItemCount();
    // An impossible move still redraws the list, so its lines return to the model's order. Moving
    // row 0 up arrives here with ATo -1.
    if (AFrom < 0 || AFrom >= count || ATo < 0 || ATo >= count || AFrom == ATo) {
        RefreshItems(FItems->currentRow());
        return;
    }
    TPricesTableValueItem *item = period->ValueItems(AFrom);
    item->SetLocationByIndex(period, ATo);
    FModel->SetChanged(true);
    RefreshItems(ATo);
}

void TPricesForm::DeleteValueItemClick()
{
    const int index = SelectedPeriod();
    const int row = FItems->currentRow();
    if (index < 0 || row < 0)
        return;
    delete FModel->Periods(index)->ValueItems(row);
    FModel->SetChanged(true);
    // The list still holds the deleted line, so count() - 2 is the last of the remaining ones: 3
    // lines before give row 1, a single line gives -1.
    RefreshItems(FItems->count() - 2);
}

void TPricesForm::PreApplyValues()
{
    LogInfo(QStringLiteral("PricesForm.PreApplyValues"));
    try {
        FModel->PreApplyValues();
    } catch (const EPricesValue &e) {
        // Selecting the period comes first, since it refills the edits and shows the right panel;
        // a hidden edit could not take the focus. The exception then goes on, so the caller stops
        // and the message is still shown.
        SelectPeriod(e.Period);
        FocusValue(e.Edit);
        throw;
    }
}

void TPricesForm::CopyClick()
{
    LogInfo(QStringLiteral("PricesForm.Copy.Begin"));
    PreApplyValues(); // checked as for OK, but not accepted
    // Reached only when the check has passed, so a bad value leaves the clipboard as it was.
    QApplication::clipboard()->setText(PricePacketToKnotText(FModel->ResultPacket()));
    LogInfo(QStringLiteral("PricesForm.Copy.End"));
}

void TPricesForm::PasteClick()
{
    LogInfo(QStringLiteral("PricesForm.Paste.Begin"));
    // The model reads the clipboard text before the list is rebuilt; if that throws, the list is
    // not redrawn.
    RefreshPeriods(FModel->Paste(QApplication::clipboard()->text(), LocalDateToday()));
    LogInfo(QStringLiteral("PricesForm.Paste.End"));
}

void TPricesForm::ClearClick()
{
    LogInfo(QStringLiteral("PricesForm.Clear.Begin"));
    FModel->Clear();
    RefreshPeriods(-1);
    LogInfo(QStringLiteral("PricesForm.Clear.End"));
}

void TPricesForm::DoOK()
{
    // Throws on a bad value, so FApplyed is set only after a passed check. PricesFormExecuteEx
    // hands back a result only when it is set.
    PreApplyValues();
    FApplyed = true;
}

void TPricesForm::DoCloseQuery(bool &ACanClose)
{
    // There is nothing to ask once the values are accepted, when nothing has changed, or when OK
    // is switched off.
    if (FApplyed || !FModel->Changed() || !OKButton()->Enabled())
        return;
    switch (FPrompt(PromptSaveChangesMessage)) {
    case mrYes:
        try {
            DoOK();
        } catch (...) {
            // A failed check keeps the dialog open, with the bad value already focused by
            // PreApplyValues, and is reported here rather than thrown out of the close query.
            ACanClose = false;
            ApplicationHandleException();
        }
        break;
    // Closes with FApplyed still false, so the edits are dropped. An answer other than yes or no
    // keeps the dialog open.
    case mrNo:
        break;
    default:
        ACanClose = false;
    }
}

// AValueStr and APacket are written only when the dialog was accepted; after a cancel they keep
// what the caller passed. Initialize comes before ShowValues because it replaces the model.
bool PricesFormExecuteEx(const QString &ACaption, TPriceFieldMode AMode,
                         const TTlmFieldOptions &AOptions, QString &AValueStr,
                         TPricePacket &APacket, bool AReadOnly)
{
    LogInfo(QStringLiteral("PricesFormExecuteEx.Begin"));
    TPricesForm form(ACaption);
    form.Initialize(AMode, AOptions);
    form.ShowValues(APacket);
    form.SetReadOnly(AReadOnly);
    form.ShowModal();
    const bool result = form.Applyed();
    if (result) {
        APacket = form.ResultPacket();
        AValueStr = form.ResultDisplayText();
    }
    LogInfo(QStringLiteral("PricesFormExecuteEx.End %1").arg(result ? 1 : 0));
    return result;
}

// Answers true only after the accepted tariffs have been stored; a cancelled dialog leaves the
// tables untouched.
bool PricesFormExecuteForField(const QString &ACaption, TTlmTable *ATable, TTlmPricesField *AField,
                               bool AReadOnly, const TTlmFieldOptions &AOptions,
                               TPriceFieldMode AMode, const TID &AID)
{
    TPricePacket packet = LoadPricePacket(ATable, AField, AID);
    // Any one of the three reasons is enough to open the dialog read-only.
    const bool readOnly = AReadOnly || AField->ReadOnly() || !AField->UserHasWriteAccess();
    QString valueStr;
    if (!PricesFormExecuteEx(ACaption, AMode, AOptions, valueStr, packet, readOnly))
        return false;
    StorePricePacketForField(ATable, AField, AID, packet, valueStr);
    return true;
}
