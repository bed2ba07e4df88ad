#pragma once
// The staff work schedule as a page of the main window: employees down the
// left, days or hours across the top, every shift, sick leave or vacation a
// bar. Selecting a period on a row adds a record for that employee, a bar
// opens its record, the quick filter keeps the employees of some marks, and
// the page follows the employees and schedule tables while it is visible
// (one refill 55 ms after a burst of changes).
#include "forms/grid/unFastFiltersBar.h"
#include "forms/persons/unEmployeeWorkScheduleForms.h"
#include "matrix/panel/unOrderMatrixSubForm.h"
#include "shell/unTabFormInterfaces.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class TItfObject;
class TMainBar;
class TTlmTable;

// One employee's row.
class TMatrixNodeEmployee : public TMatrixNodeWithActualPeriod
{
public:
    using TMatrixNodeWithActualPeriod::TMatrixNodeWithActualPeriod;
    QString ClassName() const override { return QStringLiteral("TMatrixNodeEmployee"); }
    TIDs FMarks;
};

// Which of the program's order colours a bar takes.
enum TJobLayerColorKind { jlcGray, jlcBrown, jlcGreen, jlcYellow };
// Sick leave and vacation grey; a shift brown once today (at midnight) is
// past its finish, green when it starts before the end of today, yellow
// when it starts later.
TJobLayerColorKind JobLayerColorKind(int AKind, const TDateTimePeriod &APeriod, TDateTime AToday);
// The bar's hint: "• Отпуск 03.06.2024 – 05.06.2024", "• Больничный …", or
// for a shift "• 03.06.2024 09:00 – 03.06.2024 18:00"; the notes after an
// empty line.
QString JobLayerHint(int AKind, const TDateTimePeriod &APeriod, const QString &ANotes);
// A point of a day-scale selection snapped to the day's working hours: to
// the start when it lies before the middle of the two times, else to the
// finish.
TDateTime EmployeeScheduleSnapToWorkHours(TDateTime APoint, const TEmployeeWorkScheduleTimes &ATimes);

// One schedule record's bar.
class TJobLayer : public TCustomOrderLayer
{
public:
    int FKind = 0;
    QString FNotes;

    QString Hint() const override;
    void GetPaintColors(const QRect &ARect, TColor &APenColor, TColor &ABrushColor) override;
    bool GetKeepTextInView() const override;
    void PaintImage(TCanvasOver32 &ACanvas, const QRect &ARect, int &X) override;
};

// The quick filter by employee marks.
class TEmployeeMatrixFilter : public TFastFiltersBar
{
public:
    using TFastFiltersBar::TFastFiltersBar;
    void AddItems();
    TSpecialPopItem *EmployeeMark = nullptr;
    // The marks an employee must share one of; empty when the filter is off.
    TIDs MarksFilter() const;
};

class TEmployeeMatrixEx : public TFormOrderMatrix
{
public:
    void LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void SelectionDone() override;
    TDateTime PosToSelectionDateTime(int X) const override;
    void ExecuteOrderLayer(TCustomOrderLayer *ALayer) override;
    void DoFillLayers() override;
    void DoFillNodes(const QStringList &ACollapsed) override;

    // The row of an employee; nullptr when he has none.
    TMatrixNodeEmployee *EmployeeNode(const TID &AEmployee) const;
    TEmployeeMatrixFilter *QuickFilter() const;
};

class TEmployeeWorkScheduleMatrixSubForm : public QWidget,
                                           public ITabForm,
                                           public ITabFormSettings,
                                           public ITabFormDateTimeChange
{
    Q_OBJECT
public:
    explicit TEmployeeWorkScheduleMatrixSubForm(QWidget *AParent = nullptr);
    ~TEmployeeWorkScheduleMatrixSubForm() override;

    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;
    void SettingsChange() override;
    void TodayChange() override;
    void MinutesChange() override;

    TOrderMatrixSubForm *Form() const { return FForm; }
    TEmployeeMatrixEx *Matrix() const;
    TEmployeeMatrixFilter *QuickFilter() const;
    TMainBar *ResetFilterBar() const { return lbResetFilter; }
    QMenu *CellMenu() const { return pmCell; }
    // The menu's items as the selected bar allows them.
    void UpdateCellMenu();
    void FilterChanged();
    void ResetFilterClick();
    void DeleteSelected();

private:
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1);
    void ListenTables(bool AListen);
    void UpdateCreateRowsLink();
    TJobLayer *SelectedJob() const;

    QMenu *pmCell = nullptr;
    QAction *miEdit = nullptr;
    QAction *miDelete = nullptr;
    QAction *miShowInTable = nullptr;
    TMainBar *lbResetFilter = nullptr;
    TOrderMatrixSubForm *FForm = nullptr;
    bool FFormShowing = false;
    bool FListening = false;
};

// Makes the page the employees section's "График работы" (once).
void RegisterEmployeeWorkScheduleMatrix();
