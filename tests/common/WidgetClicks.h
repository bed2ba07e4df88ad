#pragma once
// Mouse clicks as the window system delivers them, through the
// application's dispatch (so that what a handler lets go meets the
// application object, as in the program).
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

// Press and release of the left button at APos of AWidget (its middle when
// APos is null).
inline void SendClick(QWidget *AWidget, QPoint APos = {})
{
    const QPointF at = APos.isNull() ? QPointF(AWidget->width() / 2.0, AWidget->height() / 2.0)
                                     : QPointF(APos);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, AWidget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(AWidget, &event);
    }
}

// A double click at APos of AWidget (a view's viewport): press, release,
// double click, release.
inline void SendDoubleClick(QWidget *AWidget, QPoint APos)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, APos, AWidget->mapToGlobal(APos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(AWidget, &event);
    }
}

// The label of the tooltip shown now (Qt's own), nullptr when none shows.
inline QLabel *ShownToolTipLabel()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *label = qobject_cast<QLabel *>(widget);
            label && label->objectName() == QLatin1String("qtooltip_label") && label->isVisible())
            return label;
    return nullptr;
}
