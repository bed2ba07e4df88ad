/*
 * Reads incoming payments from two sources, text in the 1CClientBankExchange format and a bank
 * register held as a CSV table, and turns them into payment lists plus messages for the user. For
 * the exchange format, bytes are first decoded into lines, then parsed section by section into
 * payments, errors, ignored and duplicate documents. Both readers build the same external ID from
 * date and number; the exchange parser checks it against an index of recorded amounts, while the
 * register reader leaves duplicate detection to its caller. A separate step finds an order key or
 * invoice number in the payment purpose through masks, on text normalized the same way on both
 * sides. Outgoing sums are negative throughout.
 */
#include "money/unBankImport.h"

#include "base/files/cuCSVTable.h"
#include "base/files/cuCodePage.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"

#include <QDate>
#include <QLocale>
#include <QStringDecoder>

#include <numeric>
#include <optional>

namespace
{

const QString kBiHeader = QStringLiteral("1CClientBankExchange");

// The key of a line (before its first "="; empty without one) and its value.
void BiSplit(const QString &ALine, QString &AKey, QString &AValue)
{
    // Splitting at the first "=" lets the value hold further ones: "A=b=c" gives key "A" and value
    // "b=c". A line without "=" clears both, so nothing is left over from the previous line when
    // the caller reuses its variables.
    const qsizetype at = ALine.indexOf(u'=');
    if (at < 0) {
        AKey.clear();
        AValue.clear();
        return;
    }
    AKey = ALine.left(at);
    AValue = ALine.mid(at + 1);
}

// Returns the position just past the run of digits, or AStart itself when there is no digit there,
// so the caller gets the run's length by subtraction.
qsizetype BiDigitsFrom(const QString &AText, qsizetype AStart)
{
    qsizetype end = AStart;
    while (end < AText.size() && AText[end].isDigit())
        ++end;
    return end;
}

// The first non-empty result of the masks for AMacro (with at least AMin
// digits).
QString BiMaskResult(const QString &APurpose, const QStringList &AMasks, const QString &AMacro,
                     int AMin)
{
    // The order of the masks is their priority. A mask without the macro is passed over, which
    // lets one list serve both order keys and invoices.
    for (const QString &mask : AMasks) {
        const qsizetype at = mask.indexOf(AMacro);
        if (mask.isEmpty() || at < 0)
            continue;
        const QString prefix = mask.left(at);
        const QString suffix = mask.mid(at + AMacro.size());
        QString result;
        // The digits must follow the first occurrence of the prefix directly; later occurrences
        // are not tried. With mask "ORDER {ORDERKEY}" and AMin 4, "PAID ORDER 12345 TODAY" gives
        // "12345", while "ORDER 123" gives nothing and the next mask is tried. The whole run is
        // returned, even when longer than AMin.
        if (!prefix.isEmpty()) {
            const qsizetype found = APurpose.indexOf(prefix);
            if (found < 0)
                continue;
            const qsizetype start = found + prefix.size();
            const qsizetype end = BiDigitsFrom(APurpose, start);
            if (end - start < AMin)
                continue;
            // The suffix has to begin where the digits end, so both sides of the macro must fit in
            // one place.
            if (!suffix.isEmpty() && !QStringView(APurpose).mid(end).startsWith(suffix))
                continue;
            // Without a prefix the suffix is the anchor: its last occurrence is taken and the
            // digits are collected backwards from it. For "{INVOICE}/A", the text "7/A AND 25/A"
            // gives "25".
            result = APurpose.mid(start, end - start);
        } else if (!suffix.isEmpty()) {
            const qsizetype end = APurpose.lastIndexOf(suffix);
            if (end < 0)
                continue;
            qsizetype start = end;
            while (start > 0 && APurpose[start - 1].isDigit())
                --start;
            if (end - start < AMin)
                continue;
            // A mask that is the bare macro accepts digits only at the very start of the text.
            result = APurpose.mid(start, end - start);
        } else {
            const qsizetype end = BiDigitsFrom(APurpose, 0);
            if (end < AMin)
                continue;
            result = APurpose.left(end);
        }
        if (!result.isEmpty())
            return result;
    }
    return {};
}

// A missing amount is shown as zero, because documents are listed in messages even when their
// amount could not be read.
QString BiAmountText(const std::optional<TMoney> &AAmount)
{
    return CurrToDisplayStr(AAmount.value_or(TMoney()), true, false);
}

} // namespace

QStringList BankExchangeFileLines(const QByteArray &ABytes)
{
    QString text;
    // A byte order mark decides the encoding and is cut off before decoding; otherwise it would
    // stay in front of the first line and the exact comparison with the header would fail. Bytes
    // without a mark are taken as Windows-1251.
    if (ABytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(ABytes.mid(3));
    } else if (ABytes.startsWith("\xFF\xFE") || ABytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(ABytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                             : QStringConverter::Utf16BE);
        text = decoder(ABytes.mid(2));
    } else {
        text = DecodeWindows1251(ABytes);
    }
    return SplitTextLines(text);
}

// Purposes, masks and ignore texts all have to pass through here before they are compared, since
// the searches themselves are case-sensitive. Upper case comes from the default locale, and Ё
// becomes Е so that both spellings match.
QString NormalizePaymentText(const QString &AText)
{
    QString text = QLocale().toUpper(AText);
    text.replace(QChar(0x0401), QChar(0x0415));
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}

void ParsePaymentTarget(const QString &APurpose, int AKeyLength, const QStringList &AMasks,
                        QString &AOrderKey, QString &AInvoice)
{
    AOrderKey.clear();
    AInvoice.clear();
    const QString purpose = NormalizePaymentText(APurpose);
    QStringList masks;
    // Masks are upper-cased too, so a macro written as "{orderkey}" is still found by its
    // upper-case name below.
    for (const QString &mask : AMasks)
        masks << NormalizePaymentText(mask);
    // At least one digit is required; with a length of zero the fallback below would accept an
    // empty run and stop there.
    const int length = std::max(AKeyLength, 1);
    AOrderKey = BiMaskResult(purpose, masks, QStringLiteral("{ORDERKEY}"), length);
    // At most one of the two outputs is filled: an invoice is looked for only when no order key
    // was found.
    if (AOrderKey.isEmpty())
        AInvoice = BiMaskResult(purpose, masks, QStringLiteral("{INVOICE}"), 1);
    if (!AOrderKey.isEmpty() || !AInvoice.isEmpty())
        return;
    // The last run of enough digits, its last digits.
    qsizetype end = purpose.size();
    // Walks backwards over the digit runs, skipping those that are too short. With length 4,
    // "ORDER 12345 PAGE 7" passes over "7" and yields "2345", the last four digits of the next
    // run. If no run is long enough, both outputs stay empty.
    while (end > 0) {
        while (end > 0 && !purpose[end - 1].isDigit())
            --end;
        qsizetype start = end;
        while (start > 0 && purpose[start - 1].isDigit())
            --start;
        if (end - start >= length) {
            AOrderKey = purpose.mid(end - length, length);
            return;
        }
        end = start;
    }
}

QString BankPaymentExternalID(TDateTime ADate, const QString &ANumber)
{
    // Payment 17 of 5 March 2024 becomes "20240305-17". Existing records are found by this text,
    // so changing its form would make payments already imported look new.
    return QDateFromDate(ADate).toString(QStringLiteral("yyyyMMdd")) + u'-' + ANumber;
}

bool BankPaymentImported(const TBankImportedIndex &AIndex, const QString &AExternalID,
                         const QString &ANumber, TMoney ASumm)
{
    // Looks under the full ID first and then under the bare number, where the date plays no part.
    // The amount must agree in either case, sign included.
    for (const QString &key : {AExternalID, ANumber}) {
        if (key.isEmpty())
            continue;
        const auto found = AIndex.constFind(key);
        if (found == AIndex.cend())
            continue;
        // One record of the amount, or the records a payment was spread
        // over (an invoice's orders, a top-up part) adding up to it.
        if (found->contains(ASumm) ||
            std::accumulate(found->cbegin(), found->cend(), TMoney()) == ASumm)
            return true;
    }
    return false;
}

// Builds the message text in a fixed order: errors, ignored, duplicates. A heading appears only
// when its list has entries, so an import without remarks returns an empty list.
QStringList TBankExchange::Remarks() const
{
    QStringList lines;
    const auto add = [&](const QString &AHeading, const QStringList &AList) {
        if (AList.isEmpty())
            return;
        lines << AHeading;
        lines += AList;
    };
    add(QStringLiteral("При импорте платежных поручений были обнаружены следующие ошибки:"),
        Errors);
    add(QStringLiteral(
            "Следующие платежные поручения были проигнорированы по настроенной маске назначения "
            "платежа:"),
        Ignored);
    add(QStringLiteral("Следующие платежные поручения были проигнорированы (скорее всего, они уже "
                       "импортировались ранее):"),
        Duplicates);
    return lines;
}

TBankExchange ParseBankExchange(const QStringList &ALines, int ADateMode,
                                const QStringList &AIgnores, const TBankImportedIndex &AExisting)
{
    TBankExchange result;
    QStringList ignores;
    for (const QString &line : AIgnores)
        ignores << NormalizePaymentText(line);
    // The header must be a whole line by itself, though not necessarily the first one; anything
    // before it is skipped. Its absence is the one condition here that aborts the import with an
    // exception, the other problems being collected in the result.
    const qsizetype header = ALines.indexOf(kBiHeader);
    if (header < 0)
        throw Exception(QStringLiteral(
            "Указанный файл не является файлом обмена, не найдена строка 1CClientBankExchange"));
    qsizetype from = header + 1;
    QString key, value;
    bool versionFound = false;
    // Only the first version line counts. An unknown or missing version adds a warning, and
    // parsing then goes on from the line after the header. The header is plain ASCII while the
    // keys are Cyrillic, so a wrongly decoded file can pass the header check and still end up
    // without a version.
    for (qsizetype i = header + 1; i < ALines.size(); ++i) {
        BiSplit(ALines[i], key, value);
        if (key != QStringLiteral("ВерсияФормата"))
            continue;
        versionFound = true;
        if (value == QStringLiteral("1.01") || value == QStringLiteral("1.02") ||
            value == QStringLiteral("1.03"))
            from = i + 1;
        else
            result.Errors << QStringLiteral(
                "Внимание! Версия файла не 1.01, 1.02, 1.03 - возможен некорректный импорт");
        break;
    }
    if (!versionFound)
        result.Errors << QStringLiteral(
            "Внимание! Не удалось определить версию файла. Проверьте формат файла, а "
            "также его кодировку.");

    const QString starts[] = {QStringLiteral("СекцияДокумент=Платежное поручение"),
                              QStringLiteral("СекцияДокумент=Банковский ордер")};
    qsizetype i = from;
    while (true) {
        // Sections of other kinds are stepped over line by line, because only an exact match with
        // one of the two opening lines starts a document.
        while (i < ALines.size() && ALines[i] != starts[0] && ALines[i] != starts[1])
            ++i;
        if (i >= ALines.size())
            break;
        // Messages and the payment refer to the document by the 1-based number of its opening
        // line, so it is kept before i moves on.
        const int line = int(i + 1);
        ++i;
        std::optional<TDateTime> date, received, debited;
        std::optional<TMoney> amount;
        QString number, purpose, payer, inn;
        // Works on the shared value, so it must be called after BiSplit has handled the current
        // line. On failure the date stays as it was and the error quotes the text.
        const auto readDate = [&](std::optional<TDateTime> &ADate, const char *AMessage) {
            TDateTime read = 0;
            if (TryTextToDate(value, read))
                ADate = read;
            else
                result.Errors << QString::fromUtf8(AMessage).arg(value);
        };
        // A section ends at its closing line or at the end of the input; in the latter case what
        // was read so far is still evaluated. When a key repeats, the last readable value wins.
        for (; i < ALines.size(); ++i) {
            if (ALines[i] == QStringLiteral("КонецДокумента")) {
                ++i;
                break;
            }
            BiSplit(ALines[i], key, value);
            if (key == QStringLiteral("Дата")) {
                readDate(date, "Ошибка при попытке распознать дату операции: %1");
            } else if (key == QStringLiteral("ДатаПоступило")) {
                readDate(received, "Ошибка при попытке распознать дату поступления: %1");
            } else if (key == QStringLiteral("ДатаСписано")) {
                readDate(debited, "Ошибка при попытке распознать дату списания: %1");
            } else if (key == QStringLiteral("Сумма")) {
                TMoney read;
                if (TryTextToCurr(value, read))
                    amount = read;
                else
                    result.Errors << QStringLiteral(
                                         "Ошибка при попытке распознать сумму платежа: %1")
                                         .arg(value);
            } else if (key == QStringLiteral("Номер")) {
                number = value;
            } else if (key == QStringLiteral("НазначениеПлатежа")) {
                purpose = value;
            } else if (key == QStringLiteral("Плательщик") ||
                       key == QStringLiteral("Плательщик1")) {
                payer = value;
            } else if (key == QStringLiteral("ПлательщикИНН")) {
                inn = value;
            }
        }
        // The date needs a received or debited date to be present: the document's own date alone
        // leaves it unset. Mode 1 takes the received or debited date itself, other modes take the
        // document date. If both are present, the debited branch runs last and decides.
        std::optional<TDateTime> chosen;
        if (received)
            chosen = ADateMode == 1 ? received : date;
        if (debited)
            chosen = ADateMode == 1 ? debited : date;
        const QString at = QStringLiteral("Строка %1: ").arg(line);
        // All the gaps are reported, not just the first, so the user sees everything missing from
        // a document at once.
        bool complete = true;
        if (!chosen) {
            result.Errors << at + QStringLiteral("не найдена дата");
            complete = false;
        }
        if (!amount) {
            result.Errors << at + QStringLiteral("не найдена сумма платежа");
            complete = false;
        }
        if (purpose.isEmpty()) {
            result.Errors << at + QStringLiteral("не найдено назначение платежа");
            complete = false;
        }
        if (number.isEmpty()) {
            result.Errors << at + QStringLiteral("не найден номер платежного поручения");
            complete = false;
        }
        // The three values are filled in by one call, so a "%1" inside the purpose is not mistaken
        // for a placeholder.
        const QString listed =
            at + QStringLiteral("платежное поручение %1 на %2, назначение платежа: %3")
                     .arg(number, BiAmountText(amount), purpose);
        const QString normalized = NormalizePaymentText(purpose);
        bool ignored = false;
        for (const QString &ignore : ignores)
            if (!ignore.trimmed().isEmpty() && normalized.contains(ignore)) {
                ignored = true;
                break;
            }
        // Comes before the completeness check, so an ignored document is listed as such even if it
        // lacks fields; its errors remain in the list as well.
        if (ignored) {
            result.Ignored << listed;
            continue;
        }
        // Past this point the date and the amount are known to be set, which the dereferences
        // below rely on.
        if (!complete)
            continue;
        TBankPayment payment;
        payment.Line = line;
        payment.Number = number;
        payment.Date = *chosen;
        payment.Payer = payer;
        payment.PayerINN = inn;
        payment.Target = purpose;
        // The sign has to be applied before the duplicate check, which compares signed amounts.
        payment.Summ = debited ? -*amount : *amount;
        payment.ExternalID = BankPaymentExternalID(payment.Date, number);
        if (BankPaymentImported(AExisting, payment.ExternalID, number, payment.Summ))
            result.Duplicates << listed;
        else
            result.Payments << payment;
    }
    return result;
}

QList<TBankRegisterPayment> ReadBankRegister(const TCSVTable &ATable, QStringList &AReport)
{
    QList<TBankRegisterPayment> payments;
    const QString notMoney =
        QStringLiteral("Не удается преобразовать %1 в денежное значение. Запись не импортирована.");
    int row = 0;
    for (TCSVRecord *record = ATable.FirstRecord(); record; record = record->NextRecord()) {
        // Counted before any row is skipped, so that reported numbers match the position in the
        // table, starting at 1.
        ++row;
        const QString purpose = record->Values(20).trimmed();
        TDateTime date = 0;
        // Rows without a readable date or without a purpose are passed over with no report line;
        // problems found after this point are reported.
        if (!TryTextToDate(record->Values(1), date) || purpose.isEmpty())
            continue;
        const QString cellAt = QStringLiteral("Строка %1, столбец %2: ");
        const QString debit = record->Values(9).trimmed();
        const QString credit = record->Values(13).trimmed();
        TBankRegisterPayment payment;
        bool hasDebit = false;
        if (!debit.isEmpty()) {
            TMoney value;
            if (!TryTextToCurr(debit, value)) {
                // Cells are addressed from 0 but reported from 1, hence index 9 appears as column
                // 10. An unreadable debit drops the row even if the credit cell is filled.
                AReport << cellAt.arg(row).arg(10) + notMoney.arg(debit);
                continue;
            }
            // A zero debit counts as none and the credit cell decides: debit "0" with credit "500"
            // gives 500, while debit "200" gives -200 and the credit is not looked at.
            if (value != TMoney()) {
                payment.Summ = -value;
                hasDebit = true;
            }
        }
        if (!hasDebit) {
            if (credit.isEmpty()) {
                AReport << QStringLiteral("Строка %1: ").arg(row) +
                               QStringLiteral(
                                   "Не указано денежное значение. Запись не импортирована.");
                continue;
            }
            TMoney value;
            if (!TryTextToCurr(credit, value)) {
                AReport << cellAt.arg(row).arg(14) + notMoney.arg(credit);
                continue;
            }
            payment.Summ = value;
        }
        payment.Number = record->Values(14).trimmed();
        if (payment.Number.isEmpty()) {
            AReport << cellAt.arg(row).arg(15) +
                           QStringLiteral(
                               "Не указан номер платежного поручения. Запись не импортирована.");
            continue;
        }
        payment.Row = row;
        payment.Date = date;
        payment.Target = purpose;
        payment.ExternalID = BankPaymentExternalID(date, payment.Number);
        // The notes begin with what the debit cell holds past its leading
        // blanks, control characters and digits.
        QString beginning = record->Values(9).trimmed();
        qsizetype skip = 0;
        while (skip < beginning.size() &&
               (beginning[skip].isSpace() || beginning[skip].category() == QChar::Other_Control ||
                beginning[skip].isDigit()))
            ++skip;
        beginning = beginning.mid(skip);
        // The outer trim removes the joining space when nothing is left of the debit cell, so the
        // notes are then just the purpose.
        payment.Notes = QString(beginning + u' ' + purpose).trimmed();
        payments << payment;
    }
    return payments;
}

// Wording for a register row that the caller found to be recorded already. The row and the ID are
// filled into separate strings, as both use "%1".
QString BankRegisterDuplicateText(int ARow, const QString &AExternalID)
{
    return QStringLiteral("Строка %1: ").arg(ARow) +
           QStringLiteral(
               "Платежное поручение проигнорировано, в кассе уже есть операция для платежного "
               "поручения %1 (вероятно, оно импортировалось ранее).")
               .arg(AExternalID);
}
