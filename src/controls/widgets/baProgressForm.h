#pragma once
// The progress window of the core's progress session (base/process/cuProgress.h): a
// small fixed window with a centred word-wrapped label and a bar, shown while
// a slow operation runs. While it is shown it is modal to the application:
// the other windows take no input, yet stay as they are (not greyed), and
// the window itself always takes its keys. With poAllowCancel it has the
// button "Отмена", and the button, Escape and the close button cancel the
// session.
#include "base/process/cuProgress.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QWidget
{
    Q_OBJECT
public:
    TProgressForm(TProgressOptions AOptions, QWidget *AOwner);

    QLabel *Label() const { return FLabel; }
    QProgressBar *ProgressBar() const { return FProgressBar; }
    // "Отмена" with poAllowCancel, else nullptr.
    QPushButton *CancelButton() const { return FCancelButton; }
    void SetBar(int APosition, int AMax);
    void HideBar();

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;

private:
    void PlaceLabel();

    TProgressOptions FOptions;
    QLabel *FLabel;
    QProgressBar *FProgressBar;
    QPushButton *FCancelButton = nullptr;
    int FMax = 1;
    int FPosition = 0;
};

// The handler that shows TProgressForm for the core.
class TProgressWindow : public TProgressWindowHandler
{
public:
    void ShowWindow(const TProgressData &AData, const QString &ACaption) override;
    void SetBar(int APosition, int AMax) override;
    void HideBar() override;
    QString Text() const override;
    void SetText(const QString &AText) override;
    void ProcessMessages() override;
    void HideWindow() override;

    TProgressForm *Form() const { return FForm; }

private:
    QPointer<TProgressForm> FForm;
    QPointer<QWidget> FSavedActiveWindow;
    QPointer<QWidget> FSavedFocus;
};

// Makes the progress window the core's; called once at start with the other
// widget-side services.
void InstallProgressWindow();
