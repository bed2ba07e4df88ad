/*
 * Keeps the facade sheet and the pinned flag of a tab in the tab's own data, so both travel with
 * the tab when its index changes and no second list has to be kept in step. Changes read the whole
 * record, alter one part and write it back. The pinned flag then decides the close button, the
 * width and whether the tab may be closed. The sheets are merely pointed to and are not deleted
 * here.
 */
#include "shell/main/unMainTabBar.h"

#include "controls/widgets/baActions.h"
#include "shell/unGlobal.h"

#include <QMouseEvent>
#include <QVariant>

namespace
{

// The tab data: the sheet and whether the tab is pinned.
struct TMainTabBarData {
    TFacadeSheet *Sheet = nullptr;
    bool Pinned = false;
};

} // namespace

Q_DECLARE_METATYPE(TMainTabBarData)

namespace
{

// An index out of range gives an empty QVariant and so the default record: no sheet, not pinned.
TMainTabBarData MainTabDataOf(const QTabBar *ABar, int AIndex)
{
    return ABar->tabData(AIndex).value<TMainTabBarData>();
}

} // namespace

TMainTabBar::TMainTabBar(QWidget *AParent) : TChromeTabs(AParent)
{
    setObjectName(QStringLiteral("ctTabs"));
    setTabsClosable(true);
    setUsesScrollButtons(true);
    setSelectionBehaviorOnRemove(QTabBar::SelectPreviousTab);
    setContextMenuPolicy(Qt::PreventContextMenu);
    if (Global())
        SetImages(Global()->iml16());
    InitChromeTabsLookAndFeel(this);
}

int TMainTabBar::AddSheetTab(TFacadeSheet *ASheet, const QString &ACaption)
{
    // Escaped so that an ampersand in a caption is shown and not taken for a shortcut mark.
    const int index = addTab(EscapeMnemonics(ACaption));
    setTabData(index, QVariant::fromValue(TMainTabBarData{ASheet, false}));
    return index;
}

TFacadeSheet *TMainTabBar::SheetAt(int AIndex) const
{
    return AIndex >= 0 && AIndex < count() ? MainTabDataOf(this, AIndex).Sheet : nullptr;
}

int TMainTabBar::IndexOfSheet(const TFacadeSheet *ASheet) const
{
    for (int i = 0; i < count(); ++i)
        if (MainTabDataOf(this, i).Sheet == ASheet)
            return i;
    return -1;
}

void TMainTabBar::SetSheetAt(int AIndex, TFacadeSheet *ASheet)
{
    TMainTabBarData data = MainTabDataOf(this, AIndex);
    data.Sheet = ASheet;
    setTabData(AIndex, QVariant::fromValue(data));
}

bool TMainTabBar::TabPinned(int AIndex) const
{
    return MainTabDataOf(this, AIndex).Pinned;
}

void TMainTabBar::SetTabPinned(int AIndex, bool AValue)
{
    TMainTabBarData data = MainTabDataOf(this, AIndex);
    if (data.Pinned == AValue)
        return;
    data.Pinned = AValue;
    setTabData(AIndex, QVariant::fromValue(data));
    // The button is hidden, not removed, so unpinning can show it again.
    if (QWidget *close = tabButton(AIndex, QTabBar::RightSide))
        close->setVisible(!AValue);
    updateGeometry();
    update();
}

bool TMainTabBar::TabClosable(int AIndex) const
{
    if (AIndex < 0 || AIndex >= count() || TabPinned(AIndex))
        return false;
    const QWidget *close = tabButton(AIndex, QTabBar::RightSide);
    // A tab squeezed below 20 pixels does not count as closable.
    return close && tabRect(AIndex).width() >= 20;
}

QSize TMainTabBar::tabSizeHint(int AIndex) const
{
    // A hint of 60 becomes 85 for a pinned tab and 78 for another one.
    QSize size = TChromeTabs::tabSizeHint(AIndex);
    // A pinned tab keeps its width and shows its caption whole (the sheets
    // pinned here have no image to stand for them); the others make room
    // for their close button.
    if (TabPinned(AIndex))
        size.setWidth(qMax(PinnedTabWidth, size.width()));
    else
        size.setWidth(size.width() + CloseButtonRoom);
    return size;
}

void TMainTabBar::mousePressEvent(QMouseEvent *AEvent)
{
    TChromeTabs::mousePressEvent(AEvent);
    if (AEvent->button() == Qt::RightButton)
        Q_EMIT TabContextMenuRequested(AEvent->globalPosition().toPoint());
}

void TMainTabBar::tabInserted(int AIndex)
{
    // Runs inside addTab, before AddSheetTab has stored the data, so a new tab reads as unpinned
    // here and shows its button.
    TChromeTabs::tabInserted(AIndex);
    if (QWidget *close = tabButton(AIndex, QTabBar::RightSide))
        close->setVisible(!TabPinned(AIndex));
}
