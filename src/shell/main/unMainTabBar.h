#pragma once
// The tab strip of the main window: one tab per facade sheet (the tab's data),
// tabs 25 to 170 pixels wide, pinned tabs 85 wide without a close button,
// close buttons hidden on tabs narrower than 20, moving only within the
// strip, a right click selecting the tab before the strip's menu opens.
#include <QTabBar>

#include <functional>

class TFacadeSheet;

class TMainTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TMainTabBar(QWidget *AParent = nullptr);

    int AddSheetTab(TFacadeSheet *ASheet, const QString &ACaption);
    TFacadeSheet *SheetAt(int AIndex) const;
    int IndexOfSheet(const TFacadeSheet *ASheet) const;
    void SetSheetAt(int AIndex, TFacadeSheet *ASheet);
    // A pinned tab is narrow, shows no close button and cannot be closed.
    bool TabPinned(int AIndex) const;
    void SetTabPinned(int AIndex, bool AValue);
    bool TabClosable(int AIndex) const;

    static constexpr int MinTabWidth = 25;
    static constexpr int MaxTabWidth = 170;
    static constexpr int PinnedTabWidth = 85;

Q_SIGNALS:
    // A right click on a tab, after the tab was selected.
    void TabContextMenuRequested(const QPoint &AGlobalPos);

protected:
    QSize tabSizeHint(int AIndex) const override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void tabInserted(int AIndex) override;
};
