#pragma once
// The cash count dialog ("Сверка по кассе") and the shift totals window
// ("Итого по кассе"). Their sums and checks live in unCashboxTotals.
#include "forms/money/unCashboxTotals.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimeEdit;
class TGridSubForm;

class TCashboxExamForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCashboxExamForm(QWidget *AParent = nullptr);

    TMoney Expected() const { return FExpected; }
    QLabel *ExpectedLabel() const { return FExpectedLabel; }
    QRadioButton *SameRadio() const { return FSame; }
    QRadioButton *OtherRadio() const { return FOther; }
    QLineEdit *MoneyEdit() const { return FMoney; }
    QPlainTextEdit *CommentEdit() const { return FComment; }
    QPushButton *OKButton() const { return FOK; }
    // Records the count and closes; errors are shown and the dialog stays.
    void OKClicked();

private:
    void UpdateEnabled();

    TMoney FExpected;
    QLabel *FExpectedLabel = nullptr;
    QRadioButton *FSame = nullptr;
    QRadioButton *FOther = nullptr;
    QLineEdit *FMoney = nullptr;
    QLabel *FSuffix = nullptr;
    QPlainTextEdit *FComment = nullptr;
    QPushButton *FOK = nullptr;
};

class TCashboxTotalsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCashboxTotalsForm(const QString &ACaption, QWidget *AParent = nullptr);
    ~TCashboxTotalsForm() override;

    // Recomputes for the chosen days and times.
    void UpdateTotals();
    // "Печать": the print options, a template of the group "CashboxTotals",
    // then the document of the shift's totals (sent to the printer when
    // asked and nothing was cancelled, else shown).
    void Print();
    TCashboxShift CurrentShift() const;

    TCashboxTotals &Totals() { return FTotals; }
    QComboBox *FromDay() const { return FFromDay; }
    QComboBox *ToDay() const { return FToDay; }
    QTimeEdit *FromTime() const { return FFromTime; }
    QTimeEdit *ToTime() const { return FToTime; }
    QLabel *CashLabel() const { return FCashLabel; }
    QTabWidget *Tabs() const { return FTabs; }
    QPushButton *PrintButton() const { return FPrint; }

protected:
    void done(int AResult) override;

private:
    TCashboxTotals FTotals;
    QLabel *FCashLabel = nullptr;
    QComboBox *FFromDay = nullptr;
    QComboBox *FToDay = nullptr;
    QTimeEdit *FFromTime = nullptr;
    QTimeEdit *FToTime = nullptr;
    QTabWidget *FTabs = nullptr;
    TGridSubForm *FGrids[3] = {};
    QPushButton *FPrint = nullptr;
    int FUpdating = 0;
};
