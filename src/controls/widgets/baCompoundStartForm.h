#pragma once
// The question before a compaction of the database journal: a short
// explanation, "OK" with a 60-second countdown that confirms by itself, "Не
// сейчас", and under "Дополнительно" the options to compact every table, to
// accept transactions of newer program versions and (when allowed) to keep
// the last transactions. Any mouse press on the dialog stops the countdown.
#include "base/process/cuCompoundQuestion.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

class TCompoundStartForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCompoundStartForm(QWidget *AParent = nullptr);

    QPushButton *OKButton() const { return FOK; }
    QPushButton *CancelButton() const { return FCancel; }
    QPushButton *MoreButton() const { return FMore; }
    QCheckBox *ForceSaveAllDataFiles() const { return FForceSaveAllDataFiles; }
    QCheckBox *AcceptFutureTransactions() const { return FAcceptFutureTransactions; }
    QCheckBox *KeepLastTransactions() const { return FKeepLastTransactions; }
    QTimer *Timer() const { return FTimer; }
    // The seconds left; the countdown stops for good once stopped.
    int Seconds() const { return FSecond; }
    bool CountingDown() const;
    // One tick of the countdown: closes as confirmed once it passed 0.
    void Tick();
    void StopCountdown();

protected:
    void mousePressEvent(QMouseEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void ShowMore();
    void UpdateOKCaption();

    QLabel *FImage;
    QLabel *FText;
    QPushButton *FOK;
    QPushButton *FCancel;
    QPushButton *FMore;
    QCheckBox *FForceSaveAllDataFiles;
    QCheckBox *FAcceptFutureTransactions;
    QCheckBox *FKeepLastTransactions;
    QTimer *FTimer;
    int FSecond = 60;
};

// Shows the dialog; True when the user confirmed (or the countdown ran out),
// with the two options given back.
bool CompoundStartFormExecute(bool AKeepLastDisabled, bool &AForceSaveAllDataFiles,
                              bool &AAcceptFutureTransactions);

// Makes the dialog (with the application's modal level and bringing the
// program to the front) the core's compaction question; called once at start.
void InstallCompoundStartForm();
