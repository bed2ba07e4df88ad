/*
 * Gathers quickly typed digits and reports them as one code when a carriage return or line feed
 * ends a long enough run. The key filter offers a watched widget's key press to ProcessDialogKey
 * first, and passes what is not taken there to KeyPress as a single character. Both paths work on
 * the same digits and the same time of the last key. A check with IsFinishKey has to come before
 * KeyPress, which renews that time and may empty the digits.
 */
#include "controls/widgets/baBarcodeNotifier.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"

#include <QKeyEvent>

#include <cmath>

namespace
{

bool BarcodeIsFinishChar(QChar AKey)
{
    return AKey == QChar(13) || AKey == QChar(10);
}

} // namespace

qint64 TBarcodeNotifier::MSecsSinceLastKey() const
{
    if (FLastKeyTime == 0)
        return -1;
    // The times count in days, hence the factor of 86400000 ms: a difference of 0.000005 gives
    // 432.
    return std::llround((LocalDateTimeNow() - FLastKeyTime) * 86400000.0);
}

bool TBarcodeNotifier::IsFinishKey(QChar AKey) const
{
    if (!BarcodeIsFinishChar(AKey) || FBarcode.size() < MinCodeLength)
        return false;
    const qint64 since = MSecsSinceLastKey();
    // The -1 of a notifier that has had no key yet fails the first test.
    return since >= 0 && since <= MaxKeyIntervalMSecs;
}

void TBarcodeNotifier::KeyPress(QChar &AKey)
{
    const qint64 since = MSecsSinceLastKey();
    if (since > MaxKeyIntervalMSecs) {
        if (!FBarcode.isEmpty())
            LogInfo(QStringLiteral("BarcodeScanner.ResetTime"));
        FBarcode.clear();
    }
    // Renewed for other characters too, and after the pause was measured, or the pause would come
    // out as nearly 0.
    FLastKeyTime = LocalDateTimeNow();
    if (BarcodeIsFinishChar(AKey)) {
        if (FBarcode.size() >= MinCodeLength) {
            AKey = QChar();
            // The digits are copied and emptied before the handler runs, so a key fed in from the
            // handler starts a new run.
            const QString code = FBarcode;
            FBarcode.clear();
            if (OnBarcode) {
                LogInfo(QStringLiteral("BarcodeScanner.OnBarcode ") + code);
                OnBarcode(this, code);
            }
        }
        // A run too short to be a code, such as 12345, is dropped here.
        if (!FBarcode.isEmpty())
            LogInfo(QStringLiteral("BarcodeScanner.ResetFinish"));
        FBarcode.clear();
        return;
    }
    if (AKey.isDigit()) {
        FBarcode += AKey;
        return;
    }
    if (!FBarcode.isEmpty())
        LogInfo(QStringLiteral("BarcodeScanner.ResetChar"));
    FBarcode.clear();
}

bool TBarcodeNotifier::ProcessDialogKey(int AKey, Qt::KeyboardModifiers AModifiers)
{
    const bool enter = AKey == Qt::Key_Return || AKey == Qt::Key_Enter;
    if (!enter || (AModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    QChar key(13);
    if (!IsFinishKey(key))
        return false;
    KeyPress(key);
    return true;
}

TBarcodeKeyFilter::TBarcodeKeyFilter(TBarcodeNotifier *ANotifier, QObject *AParent)
    : QObject(AParent), FNotifier(ANotifier)
{
}

void TBarcodeKeyFilter::Watch(QObject *AWidget)
{
    if (AWidget)
        AWidget->installEventFilter(this);
}

bool TBarcodeKeyFilter::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (FNotifier->ProcessDialogKey(key->key(), key->modifiers())) {
            key->accept();
            return true;
        }
        const QString text = key->text();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QChar enter(13);
            FNotifier->KeyPress(enter);
        } else if (text.size() == 1 && !(key->modifiers() & Qt::ControlModifier)) {
            QChar c = text.at(0);
            FNotifier->KeyPress(c);
        }
    }
    return QObject::eventFilter(AWatched, AEvent);
}
