/*
 * Turns plain measurements into verdicts, each a good flag plus the text to show. The functions
 * keep nothing between calls and read no clock, disk or table themselves, so the caller measures
 * first and passes the figures in. Good results come from SelfCheckGood and bad ones from Problem;
 * the module and archive verdicts share ListVerdict. SelfCheckItems works before any of this,
 * choosing which checks are offered at all.
 */
#include "forms/sheets/unSelfCheckRules.h"

#include "base/values/cuMoneyText.h"

#include <QRegularExpression>

#include <cmath>

namespace
{

TCheckVerdict Problem(const QString &AText)
{
    return {false, AText};
}

// The captions one a line, the list's trailing blanks dropped, between a
// head and the advice.
TCheckVerdict ListVerdict(const QStringList &ACaptions, const QString &AHead, const QString &ATail)
{
    // No captions means nothing was found, which counts as a pass.
    if (ACaptions.isEmpty())
        return SelfCheckGood();
    QString list;
    for (const QString &caption : ACaptions)
        list += caption + QStringLiteral("\r\n");
    // The loop above leaves a line break after the last caption. With it gone, captions "A" and
    // "B" give "A\r\nB", and exactly one blank line separates them from the advice.
    while (!list.isEmpty() && list.back().isSpace())
        list.chop(1);
    return Problem(AHead + list + QStringLiteral("\r\n\r\n") + ATail);
}

// A TDateTime counts days, so 86400 turns the difference into seconds, whichever time is later.
// The small addend keeps a true 16 s, stored as 15.9999999, from being floored to 15.
qint64 WholeSeconds(TDateTime AFirst, TDateTime ASecond)
{
    return qint64(std::floor(std::abs(AFirst - ASecond) * 86400.0 + 1e-6));
}

} // namespace

QList<int> SelfCheckItems(bool AAdmin, bool ACanReadLog, bool AShared)
{
    QList<int> items;
    // Relies on the enumerators running without gaps and on sciArchive being the last; a check
    // added after it needs a new upper bound here. A shared flag, administrator and log access all
    // false leave 1, 3, 4, 7, 10, 11 and 12.
    for (int item = sciVersion; item <= sciArchive; ++item) {
        if (item == sciSynchronised && !AShared)
            continue;
        if ((item == sciFullRights || item == sciDefaultLogin || item == sciLogouts) && !AAdmin)
            continue;
        if (item == sciLogins && !ACanReadLog)
            continue;
        items << item;
    }
    return items;
}

bool SelfCheckShowsWarning(bool AAdmin, bool ACanReadLog)
{
    return !AAdmin || !ACanReadLog;
}

TCheckVerdict SelfCheckGood()
{
    return {true, QStringLiteral("Все хорошо.")};
}

TCheckVerdict VersionVerdict(bool ANewer, const QString &AVersion)
{
    // Tested before ANewer, which means nothing without an answer.
    if (AVersion.isEmpty())
        return Problem(QStringLiteral("Не удается проверить наличие новой версии."));
    if (ANewer)
        return Problem(QStringLiteral("Обнаружена более новая версия программы: %1.").arg(AVersion));
    return SelfCheckGood();
}

TCheckVerdict TimeVerdict(TDateTime AGlobal, TDateTime AComputer, TDateTime AProgram)
{
    if (AGlobal == 0)
        return Problem(QStringLiteral("Не удалось узнать глобальное время."));
    // The computer's clock is judged first, so when both clocks are off its message wins. A
    // difference of 15.9 s counts as 15 and passes; 16 is reported.
    const qint64 computer = WholeSeconds(AComputer, AGlobal);
    if (computer >= 16)
        return Problem(
            QStringLiteral("Время на компьютере отличается от глобального времени на %1 сек.")
                .arg(IntToGroupedStr(computer)));
    const qint64 program = WholeSeconds(AProgram, AGlobal);
    if (program >= 16)
        return Problem(QStringLiteral("Время, используемое программой, отличается от глобального "
                                      "времени на %1 сек.")
                           .arg(IntToGroupedStr(program)));
    return SelfCheckGood();
}

TCheckVerdict FreeSpaceVerdict(qint64 ABytesFree)
{
    // The division drops part megabytes: 1048576000 bytes make 1000 and pass, one byte less makes
    // 999 and fails.
    if (ABytesFree / 1048576 >= 1000)
        return SelfCheckGood();
    return Problem(QStringLiteral("Очень мало свободного места."));
}

TCheckVerdict TransactionFilesVerdict(int ACount)
{
    if (ACount < 6000)
        return SelfCheckGood();
    return Problem(QStringLiteral("Слишком много нескомпонованных транзакций: %1.")
                       .arg(IntToGroupedStr(ACount)));
}

TCheckVerdict SynchronisedVerdict(bool ASynchronised)
{
    if (ASynchronised)
        return SelfCheckGood();
    return Problem(QStringLiteral(
        "Синхронизация не завершена или невозможно соединиться с сервером."));
}

bool UserHasFullRights(const QString &AWriteItems, const QString &AUsersItem)
{
    if (AWriteItems.trimmed() == QStringLiteral("Root.Admin"))
        return true;
    // Lines are compared whole and untrimmed, so an item with a blank beside it does not match.
    QStringList lines = AWriteItems.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    return lines.contains(AUsersItem);
}

TCheckVerdict FullRightsVerdict(const QStringList &ALogins)
{
    if (ALogins.size() < 2)
        return SelfCheckGood();
    return Problem(QStringLiteral("Сейчас несколько пользователей имеют права на редактирование "
                                  "таблицы \"Пользователи\":\r\n") +
                   ALogins.join(QStringLiteral(", ")));
}

TCheckVerdict DefaultLoginVerdict(bool AFound)
{
    if (!AFound)
        return SelfCheckGood();
    return Problem(QStringLiteral(
        "Такой пользователь обнаружен. Рекомендуется хотя бы сменить пароль для него."));
}

bool LogoutsProblem(int ALogins, int ALogouts)
{
    // The percentages are rounded down. With 41 logins the limit is 41 * 80 / 100 = 32, so 31
    // logouts are a problem and 32 are not; with 9 logins it is 4, so 3 are a problem. Eight
    // logins or fewer are not judged.
    return (ALogins > 40 && ALogouts < ALogins * 80 / 100) ||
           (ALogins > 20 && ALogouts < ALogins * 60 / 100) ||
           (ALogins > 8 && ALogouts < ALogins * 50 / 100);
}

TCheckVerdict LogoutsVerdict(const QStringList &AProblemLogins)
{
    if (AProblemLogins.isEmpty())
        return SelfCheckGood();
    return Problem(QStringLiteral("Проблема обнаружена у этих пользователей:\r\n") +
                   AProblemLogins.join(QStringLiteral(", ")));
}

TCheckVerdict DeprecatedModulesVerdict(const QStringList &ACaptions)
{
    return ListVerdict(ACaptions,
                       QStringLiteral("Следующие модули не рекомендуются к использованию:\r\n\r\n"),
                       QStringLiteral("Возможно, эти модули следует отключить."));
}

TCheckVerdict UnusedModulesVerdict(const QStringList &ACaptions)
{
    return ListVerdict(ACaptions, QStringLiteral("Следующие модули не используются:\r\n\r\n"),
                       QStringLiteral("Возможно, эти модули следует отключить."));
}

TCheckVerdict ArchiveVerdict(const QStringList &ATableCaptions)
{
    return ListVerdict(ATableCaptions,
                       QStringLiteral("В следующих таблицах найдены неархивные записи, созданные "
                                      "более трех лет назад:\r\n\r\n"),
                       QStringLiteral("Устаревшие записи можно убрать в архив."));
}
