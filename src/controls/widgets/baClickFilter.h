#pragma once
// A click on a widget that is not a button (a picture, a label): the hand
// cursor over it, and AOnClick when the mouse button is released on it.
//
//   new TClickFilter(picture, [] { OpenDocument(url); });   // owned by the widget
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>

class TClickFilter : public QObject
{
public:
    TClickFilter(QWidget *AWidget, std::function<void()> AOnClick)
        : QObject(AWidget), FOnClick(std::move(AOnClick))
    {
        AWidget->setCursor(Qt::PointingHandCursor);
        AWidget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::MouseButtonRelease) {
            FOnClick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> FOnClick;
};
