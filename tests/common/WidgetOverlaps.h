#pragma once
// Looks that can be asserted: the controls a window shows side by side
// never cover one another, and none runs out of its window.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

// The controls of AWindow that show (labels, edits, buttons, lists and boxes
// with a scroll area), as the user sees them: not inside another control.
inline QList<QWidget *> ShownControls(QWidget *AWindow)
{
    QList<QWidget *> result;
    for (QWidget *w : AWindow->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(AWindow) || w->width() <= 1 || w->height() <= 1)
            continue;
        if (!qobject_cast<QLabel *>(w) && !qobject_cast<QLineEdit *>(w) &&
            !qobject_cast<QAbstractButton *>(w) && !qobject_cast<QComboBox *>(w) &&
            !qobject_cast<QAbstractSpinBox *>(w) &&
            !(qobject_cast<QAbstractScrollArea *>(w) && !qobject_cast<QScrollArea *>(w)))
            continue;
        // The parts of a control (a combo's edit, a list's scroll bars, a tab
        // strip's scroll arrows, what a scroll area holds) are the control's
        // own business.
        bool part = false;
        // (A page that scrolls holds controls of its own.)
        for (QWidget *p = w->parentWidget(); p && p != AWindow; p = p->parentWidget())
            if (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p) ||
                qobject_cast<QLineEdit *>(p) || qobject_cast<QTabBar *>(p) ||
                (qobject_cast<QAbstractScrollArea *>(p) && !qobject_cast<QScrollArea *>(p)))
                part = true;
        if (!part)
            result << w;
    }
    return result;
}

inline QString WidgetOverlapName(QWidget *AWidget)
{
    const QString text = qobject_cast<QAbstractButton *>(AWidget)
                             ? static_cast<QAbstractButton *>(AWidget)->text()
                         : qobject_cast<QLabel *>(AWidget) ? static_cast<QLabel *>(AWidget)->text()
                                                            : QString();
    return QString::fromLatin1(AWidget->metaObject()->className()) + u' ' + AWidget->objectName() +
           QStringLiteral(" \"") + text.left(30) + u'"';
}

// Pairs of shown controls that cover each other, and controls that run out
// of the window, described for a test's message; empty when none.
inline QStringList WidgetOverlaps(QWidget *AWindow)
{
    QStringList found;
    const QList<QWidget *> controls = ShownControls(AWindow);
    const QRect window = AWindow->rect();
    QList<QRect> rects;
    for (QWidget *w : controls) {
        const QRect r(w->mapTo(AWindow, QPoint(0, 0)), w->size());
        rects << r;
        if (!window.contains(r))
            found << WidgetOverlapName(w) +
                         QStringLiteral(" runs out of the window (%1,%2 %3x%4 in %5x%6)")
                             .arg(r.x())
                             .arg(r.y())
                             .arg(r.width())
                             .arg(r.height())
                             .arg(window.width())
                             .arg(window.height());
    }
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]))
                continue;
            if (rects[i].intersects(rects[j]))
                found << WidgetOverlapName(controls[i]) + QStringLiteral(" covers ") +
                             WidgetOverlapName(controls[j]);
        }
    return found;
}
