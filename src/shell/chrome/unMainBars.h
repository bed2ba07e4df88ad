#pragma once
// The information bars under the title bar: a coloured bar with a text that
// takes the width of the window and the height its wrapped text needs (the
// service mode's bar), and the panel of the demo database.
#include "controls/widgets/baUserButtons.h"

#include <QWidget>

#include <functional>

class QLabel;
class TStyledPainter;

class TMainBar : public TUserButton
{
    Q_OBJECT
public:
    TMainBar(TStyledPainter *APainter, QWidget *AParent);

    void SetText(const QString &AText);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    int HeightFor(int AWidth) const;
};

// "Служебный режим": the bar shown while the low-level mode is on.
QString LowLevelBarText();

// The demo database's panel: two lines about the shared demo database, the
// links "Подробнее" (its help page, hidden without web links) and "Добавить
// базу данных", and a button that hides the panel.
class TDemoPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TDemoPanel(QWidget *AParent = nullptr);
    static constexpr int PanelHeight = 66;

    // "Добавить базу данных" (btDemoAddOwnDatabaseClick).
    void SetOnAddOwnDataBase(std::function<void()> AHandler) { FOnAdd = std::move(AHandler); }
    TUserWinButton *AddButton() const { return FAdd; }
    TUserWinButton *MoreButton() const { return FMore; }
    TUserWinButton *HideButton() const { return FHide; }

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    TUserWinButton *FMore = nullptr;
    TUserWinButton *FAdd = nullptr;
    TUserWinButton *FHide = nullptr;
    std::function<void()> FOnAdd;
};
