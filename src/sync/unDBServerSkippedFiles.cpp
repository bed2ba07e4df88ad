#include "sync/unDBServerSkippedFiles.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "sync/workers/unServerWorker.h"

#include <algorithm>

namespace
{

// The name first: a narrow status bar cuts the text at its end.
constexpr TLocalizedString sSkippedOne{
    u"The file «%1» cannot be fetched from the server: synchronisation goes on without it and "
    u"tries it again later.",
    u"Файл «%1» не удаётся получить с сервера: синхронизация идёт без него и запросит его "
    u"позже."};
constexpr TLocalizedString sSkippedMore{
    u"The file «%1» and %2 more cannot be fetched from the server: synchronisation goes on "
    u"without them and tries them again later.",
    u"Файл «%1» и ещё %2 не удаётся получить с сервера: синхронизация идёт без них и запросит "
    u"их позже."};

constexpr int SkipFirstWaitSeconds = 10;
constexpr int SkipLongestWaitSeconds = 600;
// Characters of a name the status shows; a longer one loses its middle.
constexpr qsizetype SkipShownNameLength = 60;

} // namespace

QString DBServerShownFileName(const QString &AName)
{
    const QString name = EscapeControlChars(AName);
    if (name.size() <= SkipShownNameLength)
        return name;
    // Whole characters on both sides of the cut.
    qsizetype head = SkipShownNameLength / 2 - 1;
    if (name[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = name.size() - (SkipShownNameLength - head - 1);
    if (name[tail].isLowSurrogate())
        ++tail;
    return name.left(head) + QChar(0x2026) + name.mid(tail);
}

int DBServerSkipWaitSeconds(int AFailures)
{
    int wait = SkipFirstWaitSeconds;
    for (int i = 1; i < AFailures && wait < SkipLongestWaitSeconds; ++i)
        wait *= 2;
    return std::min(wait, SkipLongestWaitSeconds);
}

QString DBServerSkippedFilesText(const QStringList &ANames)
{
    if (ANames.isEmpty())
        return {};
    if (ANames.size() == 1)
        return FormatLocalizedString(sSkippedOne, {DBServerShownFileName(ANames.first())});
    return FormatLocalizedString(
        sSkippedMore, {DBServerShownFileName(ANames.first()), QString::number(ANames.size() - 1)});
}

bool TDBServerSkippedFiles::Due(const QString &AName, TDateTime ANow) const
{
    const auto it = FFiles.constFind(AName);
    return it == FFiles.cend() || ANow >= it->RetryAt;
}

bool TDBServerSkippedFiles::AnyDue(TDateTime ANow) const
{
    return std::any_of(FFiles.cbegin(), FFiles.cend(),
                       [&](const TFile &AFile) { return ANow >= AFile.RetryAt; });
}

void TDBServerSkippedFiles::Failed(const QString &AName, const QString &AReason, TDateTime ANow,
                                   TServerNamesLogged &ALogged)
{
    auto it = FFiles.find(AName);
    if (it == FFiles.end()) {
        it = FFiles.insert(AName, {});
        FOrder.append(AName);
    }
    ++it->Failures;
    it->RetryAt = ANow + DBServerSkipWaitSeconds(it->Failures) / 86400.0;
    if (ALogged.First(QStringLiteral("skipped\n") + AName))
        LogWarning(QStringLiteral("ServerSync.FileSkipped \"") + EscapeControlChars(AName) +
                   QStringLiteral("\": ") + AReason);
}

void TDBServerSkippedFiles::Forget(const QString &AName)
{
    if (FFiles.remove(AName) == 0)
        return;
    FOrder.removeAll(AName);
    LogInfo(QStringLiteral("ServerSync.FileSkipped.End \"") + EscapeControlChars(AName) + u'"');
}

void TDBServerSkippedFiles::KeepListed(const QSet<QString> &AListed)
{
    const QStringList names = FOrder;
    for (const QString &name : names)
        if (!AListed.contains(name))
            Forget(name);
}
