#pragma once
// "Расположение позиций": the rooms as labelled rectangles on a map picture
// the user chooses, under the rooms in the section tree (module 7). Users
// with the write right "ItemPositions" set the map, put rooms on it, drag
// them about, move them with the arrow keys (Ctrl: ten pixels) and take them
// off; a double click opens the room. The rules live in unItemPositions.
#include "backoffice/rooms/unItemPositions.h"
#include "controls/widgets/baRangeBox.h"
#include "shell/unTabFormInterfaces.h"
#include "shell/unViews.h"

#include <QImage>
#include <QWidget>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TItfObject;
class TTlmTable;
class TUserButton;

class TItemPositionsView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

class TItemPositionsSubForm;

// The map's drawing box: paints the page's state and passes the mouse and
// the keys to it.
class TItemPositionsBox : public TRangeBox
{
    Q_OBJECT
public:
    explicit TItemPositionsBox(TItemPositionsSubForm *AForm);

protected:
    void DoPaint(QPainter &ADC, const QRect &APageRect) override;
    void DoCancelMode(QObject *ACancelModeSender) override;
    void MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos) override;
    void MouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos) override;
    void MouseMove(Qt::KeyboardModifiers AModifiers, QPoint APos) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    TItemPositionsSubForm *FForm;
    bool FDoubleClick = false;
};

class TItemPositionsSubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    explicit TItemPositionsSubForm(QWidget *AParent = nullptr);
    ~TItemPositionsSubForm() override;

    // ITabForm
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;

    TItemPositionsState &State() { return FState; }
    const QImage &Map() const { return FMap; }
    TItemPositionsBox *Box() const { return rb1; }
    QAction *OpenMapAction() const { return tbOpenMap; }
    QAction *AddItemAction() const { return tbAddItem; }
    QAction *DeleteItemAction() const { return miDeleteItem; }
    bool MayWrite() const;

    // Reads the map from general value "100" (a blank 1 by 1 map when there
    // is none or it is no picture).
    void LoadMap();
    void UpdateItems();
    // Stores the file as the map; raises for a file over 512,000 bytes.
    void SetMapFile(const QString &AFileName);
    void AddItem();
    void DeleteItems();
    // What the box passes on.
    void BoxMouseDown(Qt::MouseButton AButton, QPoint APos, bool ADoubleClick);
    void BoxMouseMove(QPoint APos);
    void BoxMouseUp(Qt::MouseButton AButton);
    void BoxCancelMode();
    bool BoxArrowKey(int AKey, bool ACtrl);
    void Paint(QPainter &ADC);

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void ListenTables(bool AListen);
    void TableNotify(NativeInt ANotify, NativeInt AParam1);
    void UpdateDeleteAction();
    void OpenSelected();

    bool FFormShowing = false;
    QImage FMap;
    TItemPositionsState FState;
    QList<TTlmTable *> FListened;
    TUserButton *btInfo = nullptr;
    TItemPositionsBox *rb1 = nullptr;
    QToolBar *tbr1 = nullptr;
    QAction *tbOpenMap = nullptr;
    QAction *tbAddItem = nullptr;
    QToolButton *btMore = nullptr;
    QMenu *pm1 = nullptr;
    QAction *miDeleteItem = nullptr;
};

// The file dialog's choice of a map picture; tests answer it.
using TItemPositionsMapPicker = std::function<bool(QString &AFileName)>;
void SetItemPositionsMapPicker(TItemPositionsMapPicker APicker);

// Registers module 7's description and check, and the view (order 7150).
void RegisterItemPositionsView();
