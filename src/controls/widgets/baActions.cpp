/*
 * Stores the image and group index of an action, emitting changed() only on a real change, and
 * converts between plain text and captions with "&" marks.
 */
#include "controls/widgets/baActions.h"

void TCustomAction::SetImageIndex(int AValue)
{
    if (FImageIndex == AValue)
        return;
    FImageIndex = AValue;
    Q_EMIT changed();
}

void TCustomAction::SetGroupIndex(int AValue)
{
    if (FGroupIndex == AValue)
        return;
    FGroupIndex = AValue;
    Q_EMIT changed();
}

int ActionImageIndex(const QAction *AAction)
{
    // The cast gives null for a plain QAction and for a null pointer, so both get the default.
    auto *a = qobject_cast<const TCustomAction *>(AAction);
    return a ? a->ImageIndex() : -1;
}

int ActionGroupIndex(const QAction *AAction)
{
    auto *a = qobject_cast<const TCustomAction *>(AAction);
    return a ? a->GroupIndex() : 0;
}

QString EscapeMnemonics(const QString &AText)
{
    QString result = AText;
    result.replace(u'&', QStringLiteral("&&"));
    return result;
}

QString CaptionShownText(const QString &ACaption)
{
    QString result;
    result.reserve(ACaption.size());
    for (qsizetype i = 0; i < ACaption.size(); ++i) {
        if (ACaption[i] == u'&') {
            if (i + 1 >= ACaption.size())
                break;
            // Skips the mark and takes the next character as it is: "&Save && Exit&" gives "Save &
            // Exit".
            ++i;
        }
        result += ACaption[i];
    }
    return result;
}
