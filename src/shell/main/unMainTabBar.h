#pragma once
// The tab strip of the main window: the strip shared with the record edit
// window, one tab per facade sheet (the tab's data), with a close button on
// every tab but the pinned ones (at least 85 wide, their caption whole) and
// scroll buttons; a right click selects the tab before the strip's menu opens.
#include "controls/widgets/baChromeTabs.h"

#include <functional>

class TFacadeSheet;

class TMainTabBar : public TChromeTabs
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

    static constexpr int PinnedTabWidth = 85;
    // The room a close button takes at the right of a tab.
    static constexpr int CloseButtonRoom = 18;

Q_SIGNALS:
    // A right click on a tab, after the tab was selected.
    void TabContextMenuRequested(const QPoint &AGlobalPos);

protected:
    QSize tabSizeHint(int AIndex) const override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void tabInserted(int AIndex) override;
};
