/*
 * Draws a status bar of five panels and answers double clicks and hints on them: status text,
 * notification icons, expected salary, plan progress and notification text. Painting, hints and
 * clicks share PanelRect for the panels and VisibleItems with NotifyItemPositions for the icons,
 * so what is drawn and what reacts stay in step. Salary and plan figures come from two sources
 * installed for the whole program; they are asked again on painting, hints and clicks and not kept
 * in the bar. Both panels stay empty until SetViewsExist turns them on.
 */
#include "unMainStatusBar.h"

#include "base/formulas/cuVariant.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "controls/images/baImageList.h"
#include "controls/images/umLayerImages.h"
#include "controls/paint/baColors.h"
#include "engine/tables/unTlmUserSession.h"
#include "shell/unGlobal.h"
#include "shell/unNotifyItems.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>

#include <cmath>

namespace {

// Left edge of the first icon within its panel and the distance from one icon to the next.
constexpr int kNotifyFirstX = 8;
constexpr int kNotifyStep = 36;
constexpr int kSalaryImage = 30;

// The source is created at first use and handed out by reference, so SetPlanProgressSource can
// assign to it. An empty function means no plan is shown.
TPlanProgressSource &PlanSource()
{
    static TPlanProgressSource source;
    return source;
}

TExpectedSalarySource &SalarySource()
{
    static TExpectedSalarySource source;
    return source;
}

// Digits in groups of three with the regional thousand separator.
QString GroupedWholeNumber(double AValue)
{
    // The sign is taken off first so that it does not count as a digit. Separators go in from the
    // right, which keeps the remaining positions valid: 1234567 gets one at 4, then one at 1,
    // giving 1 234 567 with a space as the separator.
    const qint64 whole = qint64(std::llround(AValue));
    QString digits = QString::number(whole < 0 ? -whole : whole);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, FormatSettings().ThousandSeparator);
    return whole < 0 ? QStringLiteral("-") + digits : digits;
}

} // namespace

int NotifyBadgeIndex(int ACount, int ABadgeCount)
{
    // Badge pictures are numbered from 0 for a count of 1, and larger counts share the last one:
    // with 10 pictures a count of 3 gives 2 and a count of 25 gives 9. An empty picture list also
    // gives 0, so the caller has to check for it.
    return qMax(0, qMin(ACount - 1, ABadgeCount - 1));
}

QList<int> NotifyItemPositions(int AVisibleCount)
{
    QList<int> positions;
    for (int i = 0; i < AVisibleCount; ++i)
        positions.append(kNotifyFirstX + i * kNotifyStep);
    return positions;
}

int NotifyItemAt(int AX, int AVisibleCount)
{
    const QList<int> positions = NotifyItemPositions(AVisibleCount);
    // An icon reacts from 10 pixels before its left edge to 25 after it, 36 in all, the same as
    // the step, so neighbours meet without a gap or overlap. The first covers -2 to 33 and the
    // second 34 to 69. AX is relative to the panel.
    for (qsizetype i = 0; i < positions.size(); ++i)
        if (AX >= positions[i] - 10 && AX < positions[i] + 26)
            return int(i);
    return -1;
}

QString PlanValueText(double AValue, int APlanDataType)
{
    switch (APlanDataType) {
    case 0:
        return CurrToDisplayStr(TMoney::FromDouble(AValue), false, true);
    case 1:
        return GroupedWholeNumber(AValue);
    case 2:
        return FloatToGeneralText(AValue, FormatSettings().DecimalSeparator);
    default:
        // Rounded to two decimals before the percent sign is added: 12.346 becomes 12.35%, with
        // the regional decimal separator.
        return FloatToGeneralText(std::round(AValue * 100) / 100,
                                  FormatSettings().DecimalSeparator) +
               u'%';
    }
}

int PlanProgressDoneWidth(int AWidth, const TPlanProgress &APlan)
{
    if (APlan.NextLimit == 0 || AWidth <= 0)
        return 0;
    // A bar 100 wide at position 30 of 120 gets 25. The bounds keep at least one pixel visible at
    // position 0 and stop the bar at its full width once the limit is exceeded.
    const double done = AWidth * APlan.Position / APlan.NextLimit;
    return int(qBound<double>(1, done, AWidth));
}

QString PlanProgressHint(const TPlanProgress &APlan)
{
    // Unlike the bar's width, the percentage is not capped: position 240 of 120 reads 200%. A zero
    // limit gives 0 instead of a division by zero.
    const int percent =
        APlan.NextLimit == 0 ? 0 : int(std::lround(APlan.Position / APlan.NextLimit * 100));
    const QString text = QStringLiteral("Выполнение плана: %1%...").arg(percent);
    return APlan.Description.isEmpty() ? text : APlan.Description + QStringLiteral("\n\n") + text;
}

QString PlanProgressMessage(const TPlanProgress &APlan)
{
    static const char *const kPassed[3] = {"Первый порог (%1) пройден!",
                                            "Второй порог (%1) пройден!",
                                            "Третий порог (%1) пройден!"};
    QStringList lines;
    // The empty string becomes a blank line after the description when the lines are joined.
    if (!APlan.Description.isEmpty())
        lines << APlan.Description << QString();
    // Both values go into one arg call, which fills the two markers together, so a percent sign
    // inside the first value cannot be taken for a marker.
    lines << QStringLiteral("%1 из %2")
                 .arg(PlanValueText(APlan.Position, APlan.DataType),
                      PlanValueText(APlan.NextLimit, APlan.DataType));
    for (int i = 0; i < 3; ++i)
        if (APlan.Limits[i] > 0 && APlan.Position > APlan.Limits[i])
            lines << QString::fromUtf8(kPassed[i]).arg(PlanValueText(APlan.Limits[i], APlan.DataType));
    lines << QStringLiteral("Значение может быть неточным, если не все данные получены.");
    return lines.join(u'\n');
}

QString ExpectedSalaryMessage(TMoney ASalary)
{
    return CurrToDisplayStr(ASalary, false, true) +
           QStringLiteral("\n\nЗначение может быть неточным, если не все данные получены, не все "
                          "условия расчета зарплаты внесены в программу или уже создано "
                          "начисление в разделе \"Зарплата\".");
}

void SetPlanProgressSource(TPlanProgressSource ASource)
{
    // Installing a source does not repaint anything; the bar picks it up the next time it is
    // painted.
    PlanSource() = std::move(ASource);
}

void SetExpectedSalarySource(TExpectedSalarySource ASource)
{
    SalarySource() = std::move(ASource);
}

bool ExpectedSalaryShown()
{
    const TExpectedSalarySource &source = SalarySource();
    // Both functions must be set, since a click on the panel goes straight on to Calculate once
    // this method returned true.
    if (!source.Available || !source.Calculate || !source.Available())
        return false;
    ITlmUserSession *session = TableUserSession();
    // Without a user session there are no rights to check, and the salary is shown.
    return !session || session->HasReadAccessItem(QStringLiteral("ExpectedSalary"));
}

std::optional<TPlanProgress> PlanProgressShown(bool ARecompute)
{
    if (!PlanSource())
        return std::nullopt;
    std::optional<TPlanProgress> plan = PlanSource()(ARecompute);
    // A plan without a next limit is treated as no plan, so the callers in the bar can divide by
    // the limit.
    if (plan && plan->NextLimit == 0)
        return std::nullopt;
    return plan;
}

// ---------------------------------------------------------------- the bar

TMainStatusBar::TMainStatusBar(QWidget *AParent) : QWidget(AParent)
{
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

QSize TMainStatusBar::sizeHint() const
{
    return QSize(PanelWidths[0] + PanelWidths[1] + PanelWidths[2] + PanelWidths[3] + 200,
                 qMax(22, fontMetrics().height() + 8));
}

void TMainStatusBar::SetStatusText(const QString &AText)
{
    // Setting the same text again costs no repaint.
    if (FStatusText == AText)
        return;
    FStatusText = AText;
    update(PanelRect(0));
}

void TMainStatusBar::SetNotifyItems(TNotifyItems *AItems)
{
    // The bar reads the items through this pointer at every paint, hint and click. Null leaves the
    // panel empty.
    FNotifyItems = AItems;
    update();
}

void TMainStatusBar::SetNotifyText(const QString &AText)
{
    FNotifyText = AText;
    update(PanelRect(4));
}

void TMainStatusBar::SetViewsExist(bool AValue)
{
    FViewsExist = AValue;
    update();
}

void TMainStatusBar::NotifyItemsChanged()
{
    update(PanelRect(1));
}

QRect TMainStatusBar::PanelRect(int APanel) const
{
    int left = 0;
    for (int i = 0; i < APanel && i < 5; ++i)
        left += PanelWidths[i];
    // The last panel takes whatever the fixed ones leave. In a window narrower than those, its
    // width becomes 0 and not negative.
    const int right = APanel >= 4 ? width() : left + PanelWidths[APanel];
    return QRect(left, 0, qMax(0, right - left), height());
}

QList<TNotifyItem *> TMainStatusBar::VisibleItems() const
{
    QList<TNotifyItem *> items;
    if (!FNotifyItems)
        return items;
    for (int i = 0; i < FNotifyItems->ItemCount(); ++i)
        if (FNotifyItems->Items(i)->Visible())
            items.append(FNotifyItems->Items(i));
    return items;
}

void TMainStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    // Dividers stand at the right edge of the four fixed panels; the last one ends at the window's
    // edge and needs none.
    for (int i = 0; i < 4; ++i) {
        const QRect panel = PanelRect(i);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(panel.right(), 4, panel.right(), height() - 5);
    }
    DrawTextPanel(painter, PanelRect(0), FStatusText);
    DrawNotifyPanel(painter, PanelRect(1));
    TGlobal *global = Global();
    if (FViewsExist && ExpectedSalaryShown() && global) {
        const QRect panel = PanelRect(2);
        // Centres the 16-pixel picture: in a panel 40 wide the offset is 2 + 10 = 12, leaving 12
        // on the other side.
        global->iml16()->Draw(painter, panel.left() + 2 + (panel.width() - 20) / 2,
                              panel.top() + (panel.height() - 16) / 2,
                              LayerImages16().AddStyleDependent(kSalaryImage));
    }
    if (FViewsExist)
        if (const std::optional<TPlanProgress> plan = PlanProgressShown()) {
            const QRect bar = PanelRect(3).adjusted(4, 4, -5, -5);
            painter.fillRect(bar, ToQColor(0xC0C0C0));
            QRect done = bar;
            done.setWidth(PlanProgressDoneWidth(bar.width(), *plan));
            painter.fillRect(done, ToQColor(0xFF9900));
        }
    DrawTextPanel(painter, PanelRect(4), FNotifyText);
}

void TMainStatusBar::DrawTextPanel(QPainter &APainter, const QRect &ARect, const QString &AText)
{
    APainter.setPen(palette().color(QPalette::WindowText));
    // The margin of 6 on both sides is the 12 that HintAt subtracts to find out whether the text
    // was cut; the two have to change together.
    const QRect text = ARect.adjusted(6, 0, -6, 0);
    APainter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      fontMetrics().elidedText(AText, Qt::ElideRight, text.width()));
}

void TMainStatusBar::DrawNotifyPanel(QPainter &APainter, const QRect &ARect)
{
    TGlobal *global = Global();
    if (!FNotifyItems || !global)
        return;
    const QList<TNotifyItem *> items = VisibleItems();
    const QList<int> positions = NotifyItemPositions(int(items.size()));
    TImageList *badges = global->imlCounters();
    const int top = ARect.top() + qMax(1, (ARect.height() - 18) / 2);
    APainter.save();
    // Icons that do not fit are cut at the panel's edge instead of running into the salary panel.
    // The saved state is restored after the loop, so the text drawn later is not clipped.
    APainter.setClipRect(ARect);
    for (qsizetype i = 0; i < items.size(); ++i) {
        TNotifyItem *item = items[i];
        // An item in the hidden phase of its blinking is not drawn but keeps its place, so the
        // others do not jump and it can still be clicked.
        if (item->Blink() && item->BlinkHideStage())
            continue;
        const int x = ARect.left() + positions[i];
        if (item->ImageIndex() >= 0)
            global->iml16()->Draw(APainter, x, top + 1,
                                  LayerImages16().AddStyleDependent(item->ImageIndex()));
        if (item->Count() > 0 && badges && badges->Count() > 0)
            badges->Draw(APainter, x + 9, top - 1, NotifyBadgeIndex(item->Count(), badges->Count()));
    }
    APainter.restore();
}

void TMainStatusBar::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton)
        DoubleClickAt(AEvent->position().toPoint());
    QWidget::mouseDoubleClickEvent(AEvent);
}

void TMainStatusBar::DoubleClickAt(const QPoint &APoint)
{
    if (PanelRect(1).contains(APoint)) {
        const QList<TNotifyItem *> items = VisibleItems();
        // Positions count from the panel's left edge, as in DrawNotifyPanel. The index refers to
        // the list taken just above, so both must come from the same call of VisibleItems.
        const int index = NotifyItemAt(APoint.x() - PanelRect(1).left(), int(items.size()));
        if (index >= 0 && items[index]->OnExecute())
            items[index]->OnExecute()(items[index]);
        // A double click between or beyond the icons ends here too. This panel is handled before
        // the test of FViewsExist because notifications work without views.
        return;
    }
    if (!FViewsExist)
        return;
    if (PanelRect(2).contains(APoint) && ExpectedSalaryShown()) {
        TMoney salary;
        {
            // The block limits the wait cursor to the calculation; otherwise it would still show
            // over the message box.
            TWaitCursor wait;
            salary = SalarySource().Calculate();
        }
        ShowMessageBox(ExpectedSalaryMessage(salary),
                       QStringLiteral("Ожидаемая зарплата на текущий момент"),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Passing true asks the source to recompute, so the message shows fresh figures, while
    // painting and hints do not ask for that.
    if (PanelRect(3).contains(APoint))
        if (const std::optional<TPlanProgress> plan = PlanProgressShown(true))
            ShowMessageBox(PlanProgressMessage(*plan), QStringLiteral("Выполнение плана"),
                           MB_OK | MB_ICONINFORMATION);
}

QString TMainStatusBar::HintAt(const QPoint &APoint) const
{
    // A notification the panel cuts shows whole.
    if (PanelRect(4).contains(APoint))
        return fontMetrics().horizontalAdvance(FNotifyText) > PanelRect(4).width() - 12
                   ? FNotifyText
                   : QString();
    if (PanelRect(1).contains(APoint)) {
        // Uses the same hit test as DoubleClickAt, so the hint belongs to the icon a double click
        // would run.
        const QList<TNotifyItem *> items = VisibleItems();
        const int index = NotifyItemAt(APoint.x() - PanelRect(1).left(), int(items.size()));
        return index >= 0 ? items[index]->Hint() : QString();
    }
    if (!FViewsExist)
        return QString();
    if (PanelRect(2).contains(APoint) && ExpectedSalaryShown())
        return QStringLiteral("Ожидаемая зарплата на текущий момент...");
    if (PanelRect(3).contains(APoint))
        if (const std::optional<TPlanProgress> plan = PlanProgressShown())
            return PlanProgressHint(*plan);
    return QString();
}

bool TMainStatusBar::event(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(AEvent);
        const QString hint = HintAt(help->pos());
        // An empty hint also hides one still showing from the panel the mouse has just left.
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        // Reported as handled even without a hint, so QWidget does not go on to show a tool tip of
        // its own.
        return true;
    }
    return QWidget::event(AEvent);
}
