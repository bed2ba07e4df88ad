#pragma once
// Tells a barcode scanner's typing apart from a person's: a scanner attached
// as a keyboard types the digits of a code quickly and ends them with Enter.
// Digits arriving within 500 ms of each other are collected; Enter after
// more than five of them reports the code and is swallowed. A pause, any
// other character or Enter empties what was collected.
//
// Windows that take scanned codes make one notifier (only while the scanner
// module is on) and feed it every typed character; TBarcodeKeyFilter does
// that for the widgets it watches. Typed characters never reach the run log:
// they are guests' personal data. Only finished codes and resets are logged.
#include <QObject>
#include <QString>

#include <functional>

class TBarcodeNotifier
{
public:
    using TBarcodeEvent = std::function<void(TBarcodeNotifier *ASender, const QString &ACode)>;

    // The scanner's pace and the shortest code.
    static constexpr int MaxKeyIntervalMSecs = 500;
    static constexpr int MinCodeLength = 6;

    // Called for every typed character; sets AKey to a null character when
    // it swallows it (the Enter that finishes a code).
    void KeyPress(QChar &AKey);
    // Whether AKey would finish a code now: CR or LF after more than five
    // collected digits, the last of them at most 500 ms ago.
    bool IsFinishKey(QChar AKey) const;
    // To be offered a dialog key (Enter, Escape, Tab …) before the window
    // handles it: takes Enter without Shift, Ctrl or Alt when it finishes a
    // code, and answers whether it did (the window then ignores the key).
    bool ProcessDialogKey(int AKey, Qt::KeyboardModifiers AModifiers);

    const QString &Collected() const { return FBarcode; }
    TBarcodeEvent OnBarcode;

private:
    // Milliseconds since the last key; -1 before the first one.
    qint64 MSecsSinceLastKey() const;

    QString FBarcode;
    double FLastKeyTime = 0;
};

// Feeds the key presses of the widgets it is installed on to a notifier.
// Enter finishing a code is taken before the widget or its window sees it.
class TBarcodeKeyFilter : public QObject
{
    Q_OBJECT
public:
    TBarcodeKeyFilter(TBarcodeNotifier *ANotifier, QObject *AParent);
    // Watches AWidget (any number of widgets may be watched).
    void Watch(QObject *AWidget);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    TBarcodeNotifier *FNotifier;
};
