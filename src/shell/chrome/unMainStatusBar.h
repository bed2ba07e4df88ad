#pragma once
// The status bar of the main window: the active page's status text, the
// notification icons with their count badges, the expected salary, the plan
// progress and the notification text. The salary and the plan come from
// later parts of the program through installable sources; their panels stay
// empty until a source is installed and answers.
#include "base/values/cuMoney.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class TImageList;
class TNotifyItem;
class TNotifyItems;

// ---- the rules, without a window

// The badge of a count (above 0): the last badge stands for every larger
// count.
int NotifyBadgeIndex(int ACount, int ABadgeCount);
// The x of each visible notification icon, from 8 in steps of 36.
QList<int> NotifyItemPositions(int AVisibleCount);
// The visible icon whose area [x - 10, x + 26) holds AX (panel coordinates),
// -1 for none; the areas of neighbours meet.
int NotifyItemAt(int AX, int AVisibleCount);

// The plan's numbers as the Gen table's "PlanDataType" says: 0 money with
// cents, 1 a whole number with digit groups, 2 a plain number, any other a
// number rounded to 2 decimals followed by "%".
QString PlanValueText(double AValue, int APlanDataType);

struct TPlanProgress {
    double Position = 0;
    double NextLimit = 0; // not 0 when the panel shows
    double Limits[3] = {0, 0, 0};
    QString Description; // the Gen table's "PlanDescription"
    int DataType = 0;    // the Gen table's "PlanDataType"
};
// The width of the done part of a bar AWidth wide: at least 1 pixel, at most
// the whole.
int PlanProgressDoneWidth(int AWidth, const TPlanProgress &APlan);
// "Выполнение плана: %d%%..." with the description and an empty line in
// front when there is one.
QString PlanProgressHint(const TPlanProgress &APlan);
// The message of a double click: the description and an empty line when
// set, "%s из %s", a line per limit passed, and the caveat.
QString PlanProgressMessage(const TPlanProgress &APlan);
// The message about the expected salary.
QString ExpectedSalaryMessage(TMoney ASalary);

// ---- the sources the later parts install

// The plan: the Gen table's "ShowPlanProgress" and the general view's next
// limit decide; nothing when it is not to be shown. ARecompute asks for the
// plan to be worked out anew first (a double click).
using TPlanProgressSource = std::function<std::optional<TPlanProgress>(bool ARecompute)>;
void SetPlanProgressSource(TPlanProgressSource ASource);
// The expected salary: whether it can be shown (its module's table is
// active) and its value now. The user also needs the right "ExpectedSalary".
struct TExpectedSalarySource {
    std::function<bool()> Available;
    std::function<TMoney()> Calculate;
};
void SetExpectedSalarySource(TExpectedSalarySource ASource);
bool ExpectedSalaryShown();
std::optional<TPlanProgress> PlanProgressShown(bool ARecompute = false);

// ---- the bar

class TMainStatusBar : public QWidget
{
    Q_OBJECT
public:
    // The panels' widths; the last one takes what is left.
    static constexpr int PanelWidths[5] = {300, 200, 40, 160, 640};

    explicit TMainStatusBar(QWidget *AParent = nullptr);

    void SetStatusText(const QString &AText);
    const QString &StatusText() const { return FStatusText; }
    // The icons of the notification items (not owned); nullptr for none.
    void SetNotifyItems(TNotifyItems *AItems);
    // The notification text (panel 4).
    void SetNotifyText(const QString &AText);
    const QString &NotifyText() const { return FNotifyText; }
    // The salary and plan panels show while views exist.
    void SetViewsExist(bool AValue);
    // Repaints the notification panel (the items' change event).
    void NotifyItemsChanged();

    QRect PanelRect(int APanel) const;
    // The visible items, in order.
    QList<TNotifyItem *> VisibleItems() const;
    // What a double click at the point does (also for tests): an item's
    // click, the salary message or the plan message.
    void DoubleClickAt(const QPoint &APoint);
    // The hint at a point, empty for none.
    QString HintAt(const QPoint &APoint) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    bool event(QEvent *AEvent) override;

private:
    void DrawNotifyPanel(QPainter &APainter, const QRect &ARect);
    void DrawTextPanel(QPainter &APainter, const QRect &ARect, const QString &AText);

    QString FStatusText;
    QString FNotifyText;
    TNotifyItems *FNotifyItems = nullptr;
    bool FViewsExist = false;
};
