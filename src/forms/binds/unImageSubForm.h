#pragma once
// The image panel of record dialogs and the image viewer. The panel shows the
// stored picture (or a placeholder of a person or of any picture), lets the
// user choose a file, view the picture full size or clear it; a picture larger
// than the field allows is reduced and stored as PNG or JPEG, whichever is
// smaller. The viewer is a separate window that also shows image files.
#include "forms/pickers/unGridForm.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QIODevice;
class QMenu;
class TTlmImageField;
class TUserWinButton;

class TImageSubForm : public QWidget
{
    Q_OBJECT
public:
    explicit TImageSubForm(QWidget *AParent = nullptr);

    void Initialize(bool AIsPerson, int AImageMaxWidth, int AImageMaxHeight);
    // Takes the picture of AStream from its position (the position is put
    // back): kept as it is when it fits, else reduced after the message when
    // AInform. A stream that holds no picture changes nothing. A maximum of 0
    // or less takes the panel's own.
    void SetFromStream(QIODevice &AStream, bool AInform, int AMaxWidth = 0, int AMaxHeight = 0);
    void ShowValues(TTlmImageField *AField);
    void ApplyValues(TTlmImageField *AField);

    const QByteArray &Stream() const { return FStream; }
    bool HasValue() const { return !FStream.isEmpty(); }
    bool IsPerson() const { return FIsPerson; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue);
    // The picture shown (the stored one or the placeholder).
    const QImage &Picture() const { return FPicture; }

    // The commands.
    void OpenUI();
    void ViewUI();
    void ClearUI();
    QMenu *Menu() const { return FMenu; }
    QAction *OpenAction() const { return FOpen; }
    QAction *ViewAction() const { return FView; }
    QAction *ClearAction() const { return FClear; }

    std::function<void(TImageSubForm *ASender)> OnChange;

    // The file the panel opens; tests replace the dialog. Empty: the file
    // dialog with the picture filters.
    using TFileDialog = std::function<bool(QWidget *AParent, QString &AFileName)>;
    static void SetFileDialog(TFileDialog ADialog);

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void contextMenuEvent(QContextMenuEvent *AEvent) override;

private:
    void Refresh();

    bool FIsPerson = false;
    int FImageMaxWidth = 0;
    int FImageMaxHeight = 0;
    QByteArray FStream;
    QImage FPicture;
    bool FPlaceholder = true;
    bool FReadOnly = false;
    QMenu *FMenu;
    QAction *FOpen, *FView, *FClear;
};

// The placeholder of a panel without a picture, ASide pixels square at the
// screen's pixel ratio APixelRatio.
QImage ImagePlaceholder(bool AIsPerson, int ASide, qreal APixelRatio);

// The viewer: the picture centred and stretched proportionally, with buttons
// that turn it left and right (the turn is not stored).
class TImageForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TImageForm(QWidget *AParent = nullptr);

    // Loads from the file, else from the stream (from its start); raises
    // when the picture cannot be read.
    void LoadImage(const QString &ACaption, const QString &AFileName, const QByteArray &AStream,
                   bool AShowRotate);
    const QImage &Picture() const { return FPicture; }
    void Rotate(int ADegrees);
    QWidget *ButtonBar() const { return FBar; }
    // The client size LoadImage chose for a picture on a work area.
    static QSize ViewerClientSize(QSize APicture, QSize AWorkArea, QSize ADesign);

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;

private:
    QWidget *FBar;
    TUserWinButton *FTurnLeft;
    TUserWinButton *FTurnRight;
    QImage FPicture;
};

// Shows the viewer without waiting (not modal); it closes with the user
// session. ImageFormExecuteEx takes the file, else the stream.
TImageForm *ImageFormExecuteEx(const QString &ACaption, const QString &AFileName,
                               const QByteArray &AStream, bool AShowRotate);
TImageForm *ImageFormExecute(const QString &ACaption, const QString &AFileName, bool AShowRotate);
TImageForm *ImageFormExecuteByStream(const QString &ACaption, const QByteArray &AStream,
                                     bool AShowRotate);
