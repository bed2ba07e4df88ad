#pragma once
// Random texts for tests of natural ordering: names with numbers in front,
// inside and at the end (leading zeros, beyond the integer range), Latin and
// Cyrillic letters in both cases (ё and Ё too), letters whose case folding is
// special (ß, ẞ, İ, ı, final sigma, the Kelvin sign, µ, a ligature), a
// character beyond the basic plane and a lone surrogate, and empty texts;
// pieces repeat, so equal and case-equal texts come often.
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

inline QString NaturalText(QRandomGenerator &ARandom)
{
    static const QStringList pieces = {
        QStringLiteral("Room"),    QStringLiteral("room"),       QStringLiteral("ROOM"),
        QStringLiteral("Иванов"),  QStringLiteral("иванов"),     QStringLiteral("ИВАНОВ"),
        QStringLiteral("Ёлкин"),   QStringLiteral("ёлкин"),      QStringLiteral("Елкин"),
        QStringLiteral("Анна"),    QStringLiteral("Straße"),     QStringLiteral("STRASSE"),
        QStringLiteral("ẞ"),       QStringLiteral("İz"),         QStringLiteral("ız"),
        QStringLiteral("Σίσυφος"), QStringLiteral("σίσυφοσ"),    QStringLiteral("\u212Aelvin"),
        QStringLiteral("kelvin"),  QStringLiteral("µm"),         QStringLiteral("μm"),
        QStringLiteral("\uFB00"),  QStringLiteral("\U0001F600"), QString(QChar(0xD83D)),
        QStringLiteral(" "),       QStringLiteral("-"),          QStringLiteral("a"),
        QStringLiteral("B"),       QStringLiteral("я"),          QStringLiteral("Я")};
    auto number = [&]() -> QString {
        switch (ARandom.bounded(5)) {
        case 0:
            return QStringLiteral("0") + QString::number(ARandom.bounded(10));
        case 1:
            return QStringLiteral("99999999999");
        case 2:
            return QString::number(ARandom.bounded(3));
        default:
            return QString::number(ARandom.bounded(200));
        }
    };
    if (ARandom.bounded(12) == 0)
        return {};
    QString text;
    if (ARandom.bounded(3) == 0)
        text += number();
    const int middle = int(ARandom.bounded(3));
    for (int i = 0; i < middle; ++i) {
        text += pieces[int(ARandom.bounded(pieces.size()))];
        if (ARandom.bounded(4) == 0)
            text += number();
    }
    if (ARandom.bounded(2) == 0)
        text += (ARandom.bounded(2) ? QStringLiteral(" ") : QString()) + number();
    return text;
}
