/*
 * Holds decisions and small helpers that work on their arguments alone and keep no state between
 * calls, so the window passes in the times, counts and records. Dates are counted in days, which
 * is why minutes are divided by 1440 and limits such as 7 and 180 are added or compared directly.
 * Two functions reach further than a decision: one deletes files and one computes a blurred
 * picture.
 */
#include "shell/main/unMainFormRules.h"

#include "base/process/cuLog.h"
#include "base/process/cuPasswords.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

int NextTabIndex(int ACurrent, int ACount, bool AForward)
{
    if (ACount <= 0)
        return -1;
    // Without a valid current tab, going forward starts at the first tab and going back at the
    // last.
    if (ACurrent < 0 || ACurrent >= ACount)
        return AForward ? 0 : ACount - 1;
    // ACount is added before subtracting so that the remainder never sees a negative number: from
    // tab 0 of 3 backwards, (0 + 3 - 1) % 3 gives 2.
    return AForward ? (ACurrent + 1) % ACount : (ACurrent + ACount - 1) % ACount;
}

QList<int> TabsToClose(int ACount, int AActive, bool AOnlyRight,
                       const std::function<bool(int AIndex)> &AClosable)
{
    QList<int> result;
    const int last = AOnlyRight ? AActive + 1 : 0;
    // With 5 tabs, 2 active and all closable, the result is 4, 3 with AOnlyRight and 4, 3, 1, 0
    // without it. The descending order keeps the remaining indexes valid while a caller removes
    // tabs.
    for (int i = ACount - 1; i >= last; --i)
        if (i != AActive && AClosable(i))
            result << i;
    return result;
}

void DeleteOldFiles(const QString &AFolder, const QString &AMask, int AKeepCount)
{
    LogInfo(QStringLiteral("DeleteOldFiles ") + AMask);
    QDir folder(AFolder);
    QStringList names = folder.entryList({AMask}, QDir::Files | QDir::Hidden);
    if (names.size() <= AKeepCount)
        return;
    // Age is judged by name, so the names must sort in order of time. Of 7 names with 5 to keep,
    // the first 2 go.
    std::sort(names.begin(), names.end());
    for (qsizetype i = 0; i < names.size() - AKeepCount; ++i)
        QFile::remove(folder.absoluteFilePath(names[i]));
}

bool NewVersionQuestionDue(TDateTime ALastAsked, TDateTime AToday)
{
    // Asked on day 100, the question is not due on day 106 but is on day 107.
    return ALastAsked == 0 || ALastAsked + 7 <= AToday;
}

bool SessionTimeExpired(TDateTime ALoginTime, const TVariant &ALimitMinutes, TDateTime ANow)
{
    if (ALoginTime == 0 || ALimitMinutes.IsNull())
        return false;
    // A limit of 90 minutes is 90 / 1440 = 0.0625 of a day. The exact moment of the limit still
    // belongs to the session.
    return ANow > ALoginTime + ALimitMinutes.ToInteger() / (24.0 * 60.0);
}

bool SelfCheckDueAtLogin(bool ADemo, bool AGodMode, int ATransactionCount,
                         TDateTime ALastSelfCheck, TDateTime ANow)
{
    if (ADemo || AGodMode || ATransactionCount < 200)
        return false;
    return ALastSelfCheck == 0 || ANow - ALastSelfCheck > 180;
}

bool CompoundDueAtClose(bool AForceClose, bool ALocal, bool ABuiltIn, int ATransactionCount)
{
    return !AForceClose && ALocal && !ABuiltIn && ATransactionCount >= 3000;
}

bool UserDataChanged(const TUserDataSnapshot &AOld, const TUserDataSnapshot &ANew,
                     bool APasswordChanging)
{
    if (!ANew.Exists)
        return true;
    if (ANew.Login != AOld.Login)
        return true;
    if (!APasswordChanging && !SamePasswords(ANew.Password, AOld.Password))
        return true;
    // Null is compared before the numbers, so "no limit" differs from a limit of 0 and ToInteger
    // is reached with two real values.
    return ANew.ReadItems != AOld.ReadItems || ANew.WriteItems != AOld.WriteItems ||
           ANew.Addits != AOld.Addits ||
           ANew.SessionLimitMinutes.IsNull() != AOld.SessionLimitMinutes.IsNull() ||
           (!ANew.SessionLimitMinutes.IsNull() &&
            ANew.SessionLimitMinutes.ToInteger() != AOld.SessionLimitMinutes.ToInteger());
}

QString FormImageFileName(const QString &ADataBasePath, const QString &AUser)
{
    // No separator is inserted, so the database path must already end with one.
    return ADataBasePath + QStringLiteral("FIM") + AUser.left(8) + QStringLiteral(".uds");
}

QImage GaussianBlurred(const QImage &AImage, int ARadius)
{
    if (ARadius <= 0 || AImage.isNull())
        return AImage;
    // The scan lines are read as QRgb below, which needs this 32-bit layout.
    QImage image = AImage.convertToFormat(QImage::Format_ARGB32);
    // Radius 4 gives sigma 2 and 9 weights, the outermost being exp(-2), about 0.14 of the middle
    // one before they are divided by their sum. That division keeps the overall brightness.
    const double sigma = ARadius / 2.0;
    std::vector<double> kernel(size_t(2 * ARadius + 1));
    double sum = 0;
    for (int i = -ARadius; i <= ARadius; ++i)
        sum += kernel[size_t(i + ARadius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (double &k : kernel)
        k /= sum;
    const int w = image.width(), h = image.height();
    std::vector<QRgb> line, blurred;
    // One pass along the rows, one along the columns, each over a copy of
    // the line.
    for (int pass = 0; pass < 2; ++pass) {
        const int lines = pass == 0 ? h : w, length = pass == 0 ? w : h;
        line.resize(size_t(length));
        blurred.resize(size_t(length));
        for (int l = 0; l < lines; ++l) {
            for (int at = 0; at < length; ++at)
                line[size_t(at)] = pass == 0 ? reinterpret_cast<const QRgb *>(image.constScanLine(l))[at]
                                             : reinterpret_cast<const QRgb *>(image.constScanLine(at))[l];
            for (int at = 0; at < length; ++at) {
                double r = 0, g = 0, b = 0, a = 0;
                for (int k = -ARadius; k <= ARadius; ++k) {
                    // Beyond the ends of a line the edge pixel is repeated, so the borders do not
                    // darken.
                    const QRgb c = line[size_t(std::clamp(at + k, 0, length - 1))];
                    const double weight = kernel[size_t(k + ARadius)];
                    r += qRed(c) * weight;
                    g += qGreen(c) * weight;
                    b += qBlue(c) * weight;
                    a += qAlpha(c) * weight;
                }
                blurred[size_t(at)] = qRgba(int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a + 0.5));
            }
            for (int at = 0; at < length; ++at) {
                if (pass == 0)
                    reinterpret_cast<QRgb *>(image.scanLine(l))[at] = blurred[size_t(at)];
                else
                    reinterpret_cast<QRgb *>(image.scanLine(at))[l] = blurred[size_t(at)];
            }
        }
    }
    return image;
}
