/*
 * Computes the record window's geometry, tab switching and tab order from plain values, and puts
 * initial values into bound controls. EditFormClientSize goes from a wanted tab area to a client
 * size, and EditFormLayout divides such a client area among the parts again. Nothing is kept
 * between calls; only ShowInitialValue changes anything, namely the control behind the bind.
 */
#include "forms/edit/unEditFormRules.h"

#include "base/values/cuMoney.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baComEdit.h"
#include "forms/binds/unChoiceBinds.h"
#include "forms/binds/unPanelBinds.h"
#include "forms/binds/unRefBinds.h"

#include <QCheckBox>

#include <algorithm>
#include <limits>

QSize EditFormClientSize(QSize ATabArea, int AUnit, bool AStripVisible, int AStripHeight,
                         int AOKHeight)
{
    const int strip = AStripVisible ? AStripHeight + 5 * AUnit : 0;
    return {ATabArea.width() + 4 * AUnit, ATabArea.height() + AOKHeight + 2 * AUnit + strip};
}

TEditFormLayout EditFormLayout(QSize AClient, int AUnit, bool AStripVisible, int AStripHeight,
                               int ABottomHeight, QSize AOK, QSize ACancel, QSize AMore)
{
    TEditFormLayout layout;
    const int top = AStripVisible ? AUnit + AStripHeight : 0;
    // The vertical places are counted up from the lower edge. With unit 7, a 570 high tab area, a
    // strip of 30 and OK 25 high, the client is 674 high; top is 37, bottom 635 and the content
    // 598, the tab area plus 4 units for margins.
    const int bottom = AClient.height() - 2 * AUnit - AOK.height() - ABottomHeight;
    // A client too low for its parts gives an empty content area, not a negative height.
    layout.Content = QRect(0, top, AClient.width(), std::max(bottom - top, 0));
    layout.Strip = QRect(0, AUnit, AClient.width(), AStripHeight);
    layout.Bottom = QRect(0, bottom, AClient.width(), ABottomHeight);
    const int buttonsTop = bottom + ABottomHeight + AUnit;
    // With both buttons 75 wide in a client of 637, OK starts at 240 and ends before 315, and
    // Cancel starts at 322, one unit further.
    layout.OK = QRect(QPoint((AClient.width() - (AUnit + AOK.width() + ACancel.width())) / 2,
                             buttonsTop),
                      AOK);
    layout.Cancel = QRect(QPoint((AClient.width() + AUnit) / 2, buttonsTop), ACancel);
    layout.More = QRect(QPoint(AClient.width() - AMore.width() - AUnit,
                               AClient.height() - AMore.height() - AUnit),
                        AMore);
    return layout;
}

int EditFormNextVisibleTab(const QList<bool> &AVisible, int ACurrent, bool AForward)
{
    const int count = int(AVisible.size());
    if (count == 0)
        return -1;
    for (int step = 1; step <= count; ++step) {
        // Adding count before the second % keeps the index from going negative: one step back from
        // 0 of 3 tabs gives 2. The last step lands on ACurrent again, so a sole visible tab is its
        // own successor.
        const int index = ((ACurrent + (AForward ? step : -step)) % count + count) % count;
        if (AVisible[index])
            return index;
    }
    return -1;
}

QString UserDataTabSortKey(const QString &AWeight, const QString &ACaption)
{
    bool ok = false;
    // Held in 64 bits because adding 2147483647 to a weight could overflow 32. The zero padding
    // makes text order follow number order, 9 before 10.
    qint64 weight = AWeight.trimmed().toInt(&ok);
    if (!ok)
        weight = 0;
    // "!" sorts before the digits, so negative weights come first; -5 gives 2147483642 and -1
    // gives 2147483646, which keeps their own order.
    if (weight < 0)
        return QLatin1Char('!') +
               QStringLiteral("%1").arg(weight + std::numeric_limits<qint32>::max(), 11, 10,
                                        QLatin1Char('0')) +
               ACaption;
    return QStringLiteral("%1").arg(weight, 12, 10, QLatin1Char('0')) + ACaption;
}

bool ShowInitialValue(TBind *ABind, const TVariant &AValue)
{
    if (dynamic_cast<TRefInEditBind *>(ABind)) {
        ABind->SetAsVariant(AValue.IsNull() ? TVariant() : TVariant(AValue.ToText()));
        return true;
    }
    if (dynamic_cast<TRefsInEditBind *>(ABind) || dynamic_cast<TRefsInRefSubFormBind *>(ABind) ||
        dynamic_cast<TRefsInCheckListBoxBind *>(ABind)) {
        const TIDs ids = VarToIDs(AValue);
        ABind->SetAsVariant(ids.isEmpty() ? TVariant() : TVariant(QStringList(ids)));
        return true;
    }
    if (dynamic_cast<TStringInEditBind *>(ABind) || dynamic_cast<TMemoInMemoBind *>(ABind)) {
        ABind->SetAsVariant(AValue.IsNull() ? TVariant() : TVariant(AValue.ToText()));
        return true;
    }
    if (auto *check = dynamic_cast<TBooleanInCheckBoxBind *>(ABind)) {
        check->Control()->setChecked(!AValue.IsNull() && AValue.ToBoolean());
        return true;
    }
    if (auto *number = dynamic_cast<TIntegerInEditBind *>(ABind)) {
        // A null number shows as 0, not as an empty field; money and floats below do the same.
        number->Control()->setText(IntToGroupedStr(AValue.IsNull() ? 0 : AValue.ToInteger()));
        return true;
    }
    if (auto *money = dynamic_cast<TCurrencyInEditBind *>(ABind)) {
        const TMoney amount = AValue.IsNull() ? TMoney() : TMoney::FromDouble(AValue.ToFloat());
        money->Control()->setText(CurrToDisplayStr(amount, false, false));
        return true;
    }
    if (auto *number = dynamic_cast<TFloatInEditBind *>(ABind)) {
        number->Control()->setText(TVariant(AValue.IsNull() ? 0.0 : AValue.ToFloat()).ToText());
        return true;
    }
    if (dynamic_cast<TEnumInComboBoxBind *>(ABind) || dynamic_cast<TEnumInRadioBind *>(ABind) ||
        dynamic_cast<TDateInEditBind *>(ABind) || dynamic_cast<TTimeInEditBind *>(ABind)) {
        ABind->SetAsVariant(AValue);
        return true;
    }
    if (dynamic_cast<TDateInDatePickerBind *>(ABind)) {
        // A null leaves the picker's date as it is, yet counts as handled.
        if (!AValue.IsNull())
            ABind->SetAsVariant(AValue);
        return true;
    }
    return false;
}
