// The global search over a table's records and the figures of grid footers.
#include "engine/tables/unTlmTableFacade.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPhoneText.h"
#include "base/values/cuTextUtils.h"
#include "base/formulas/cuVariant.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"

#include <QDateTime>
#include <cmath>

namespace
{

// Runs the text search over a table's records and builds the figures under a grid column. For the
// search, FacadeSearch walks the records, CurrentFacadeSearch picks the first field of the current
// record that matches, and FieldFacadeSearch matches one field and cuts the text into its three
// parts. The last two read the table's current record, so the table must stand on that record
// while they run. A footer takes a begin step, one FooterNormalCurrent call per record and an end
// step that prints, with the running figures held in an accumulator that the caller passes along.
constexpr qsizetype kCutLength = 20;

constexpr TLocalizedString sFooterNotEmpty{u"Not empty values", u"Задано значений"};
constexpr TLocalizedString sFooterEmpty{u"Empty values", u"Пустые значения"};
constexpr TLocalizedString sFooterSumm{u"Summ", u"Сумма"};
constexpr TLocalizedString sFooterMin{u"Minimum", u"Минимальное"};
constexpr TLocalizedString sFooterMax{u"Maximum", u"Максимальное"};
constexpr TLocalizedString sFooterAverageAll{u"Average with empty values",
                                             u"Среднее с учетом пустых"};
constexpr TLocalizedString sFooterAverageSet{u"Average with not empty values",
                                             u"Среднее среди заданных"};

// Each break character is swapped for one space, so the length stays the same and "\r\n" leaves
// two spaces.
QString Flat(QString AText)
{
    AText.replace(u'\r', u' ');
    AText.replace(u'\n', u' ');
    return AText;
}

} // namespace

void TTlmTable::FacadeSearch(const TFacadeSearchTexts &ATexts,
                             std::vector<std::unique_ptr<TFacadeSearchResultItem>> &AResultItems)
{
    // Only a table with at least one validity field is narrowed to today's records; 0 makes
    // ForEachRead pass every record.
    const TDateTime actualOn = (ActualFrom() || ActualTo()) ? LocalDateToday() : 0;
    // The callback never sets it, so the search goes through the whole table and the number of
    // results has no limit here.
    bool stop = false;
    ForEachRead(
        [&] {
            // This return leaves only the callback: the record is skipped and the walk goes on.
            if (!CurrentCheckReadAccess(this, false))
                return;
            // A record gives at most one item, however many of its fields match. Items are added
            // behind those already in the list.
            if (auto item = CurrentFacadeSearch(ATexts))
                AResultItems.push_back(std::move(item));
        },
        feoNoSetWaitCursor, stop, actualOn);
}

std::unique_ptr<TFacadeSearchResultItem> TTlmTable::CurrentFacadeSearch(
    const TFacadeSearchTexts &ATexts)
{
    // Fields copied in from referenced tables never search (they drop the
    // option): those not made yet are not made for it.
    for (int i = 0; i < MadeFieldCount(); ++i) {
        TTlmField *field = MadeFields(i);
        // The read right is tested before the field's text is formed, so a hit can't show the user
        // a value from a field closed to them.
        if (!field->Active() || !field->Options().Contains(foUseInFacadeSearch) ||
            !field->UserHasReadAccess() || field->IsNull())
            continue;
        if (auto item = FieldFacadeSearch(field, ATexts))
            return item;
    }
    return nullptr;
}

std::unique_ptr<TFacadeSearchResultItem> TTlmTable::FieldFacadeSearch(
    TTlmField *AField, const TFacadeSearchTexts &ATexts)
{
    std::unique_ptr<TFacadeSearchResultItem> item;
    // The display text is tried before the additional values, and the first candidate with a match
    // supplies all three parts.
    QStringList candidates{AField->AsDisplayText()};
    candidates += AField->AdditValues();
    // An empty text would be found at place 0 of every candidate, so it skips this search; the
    // phone search below can still run.
    if (!ATexts.TextLower.isEmpty()) {
        for (const QString &candidate : std::as_const(candidates)) {
            const QString lower = candidate.toLower();
            // Remembers which of the three spellings was found, because its size gives the length
            // of the match. The order is as typed, Latin, Cyrillic, and a later one is tried only
            // when the earlier ones are not in this candidate.
            const QString *needle = &ATexts.TextLower;
            qsizetype p = lower.indexOf(*needle);
            if (p < 0 && !ATexts.TextLatinLower.isEmpty())
                p = lower.indexOf(*(needle = &ATexts.TextLatinLower));
            if (p < 0 && !ATexts.TextCyrLower.isEmpty())
                p = lower.indexOf(*(needle = &ATexts.TextCyrLower));
            if (p < 0)
                continue;
            qsizetype length = needle->size();
            // A letter whose small form is longer ("İ") moves the places
            // after it: the match is then looked for in the text itself.
            if (lower.size() != candidate.size()) {
                // For "İab" and "ab" the small form has the match at 2, but the text itself has it
                // at 1. If this second look finds nothing, the place from the small form stays.
                const qsizetype q = candidate.indexOf(*needle, 0, Qt::CaseInsensitive);
                if (q >= 0)
                    p = q;
            }
            // The three parts show whole characters, never half of an emoji
            // or a letter without its marks: the found part takes in the
            // whole characters the match begins and ends in.
            p = WholeCharsLength(candidate, p);
            length = WholeCharsEnd(candidate, p + length) - p;
            item = std::make_unique<TFacadeSearchResultItem>(Cur());
            // All parts are cut from the candidate and not from its small form, so the user sees
            // the original case.
            item->Found = Flat(candidate.mid(p, length));
            QString prefix = Flat(candidate.left(p));
            QString suffix = Flat(candidate.mid(p + length));
            // The prefix loses its beginning and the suffix its end, so what stays is the text
            // next to the match. The dots come on top of the limit: 30 characters become "..." and
            // at most 20 more.
            if (prefix.size() > kCutLength)
                prefix = QStringLiteral("...") + RightWholeChars(prefix, kCutLength);
            if (suffix.size() > kCutLength)
                suffix = LeftWholeChars(suffix, kCutLength) + QStringLiteral("...");
            item->Prefix = prefix;
            item->Suffix = suffix;
            break;
        }
    }
    // Phone digits are a second chance, used only when no spelling of the text was found in this
    // field.
    if (!item && !ATexts.TextPhone.isEmpty()) {
        if (auto *phone = dynamic_cast<TTlmPhoneField *>(AField)) {
            // A hit here shows the number in its normalized form, not the field's display text.
            QStringList numbers{phone->AsStrongPhoneNumber()};
            for (const QString &addit : AField->AdditValues())
                numbers.append(NormalizePhoneNumber(addit));
            for (const QString &number : std::as_const(numbers)) {
                const qsizetype p = number.indexOf(ATexts.TextPhone);
                if (p < 0)
                    continue;
                item = std::make_unique<TFacadeSearchResultItem>(Cur());
                item->Found = ATexts.TextPhone;
                // Digits "50" in "5550123" are found at 2, which gives the prefix "55" and the
                // suffix "123". These parts are not shortened.
                item->Prefix = number.left(p);
                item->Suffix = number.mid(p + ATexts.TextPhone.size());
                break;
            }
        }
    }
    if (!item)
        return nullptr;
    // Both kinds of match end here. The image and the name come from the current record, which
    // must still be the one that was searched.
    item->ImageIndex = CurrentImageIndex();
    item->DisplayName = CurrentDisplayName();
    item->Field = AField;
    // The choice depends on the table having the field, so items of one table all sort by the same
    // kind of key. The fixed-width form makes text order equal to time order.
    if (CreateDateTime()) {
        const TDateTime created = CreateDateTime()->Value();
        item->Sort = QDateTimeFromDateTime(created).toString(QStringLiteral("yyyyMMddhhmmss"));
    } else {
        item->Sort = item->DisplayName;
    }
    return item;
}

// ---------------------------------------------------------------- footers

TFooterAccumulator TTlmTable::FooterNormalBegin(TTlmField *AField)
{
    return TFooterAccumulator();
}

void TTlmTable::FooterNormalCurrent(TTlmField *AField, TFooterAccumulator &AAccumulator)
{
    // Of the records that share a group only the first one counts, while records without a group
    // all count: groups A, A, none, none give three.
    if (const TID group = CurrentFooterGroup(AField); !group.isEmpty()) {
        if (AAccumulator.Groups.contains(group))
            return;
        // The group is noted before the null test, so a first record without a value uses up its
        // group as an empty one.
        AAccumulator.Groups.insert(group);
    }
    if (AField->IsNull()) {
        ++AAccumulator.EmptyCount;
        return;
    }
    // Counted before the type is looked at, so a field that is not a number still gets its two
    // counts.
    ++AAccumulator.NotEmptyCount;
    double value = 0;
    if (dynamic_cast<TTlmCurrencyField *>(AField))
        value = AField->AsVariant().ToMoney().ToDouble();
    else if (dynamic_cast<TTlmCustomIntegerField *>(AField) ||
             dynamic_cast<TTlmCustomFloatField *>(AField))
        value = AField->AsVariant().ToFloat();
    else
        return;
    // The first value sets both bounds. Starting from the zeros instead, the values 5 and 8 would
    // show a minimum of 0.
    if (AAccumulator.NotEmptyCount == 1) {
        AAccumulator.Min = value;
        AAccumulator.Max = value;
    } else {
        if (value < AAccumulator.Min)
            AAccumulator.Min = value;
        if (value >= AAccumulator.Max)
            AAccumulator.Max = value;
    }
    AAccumulator.Summ += value;
}

void TTlmTable::FooterNormalEnd(TTlmField *AField, const TFooterAccumulator &AAccumulator,
                                QString &ASummary)
{
    const bool money = dynamic_cast<TTlmCurrencyField *>(AField) != nullptr;
    const bool percent = dynamic_cast<TTlmPercentField *>(AField) != nullptr;
    const auto text = [&](double AValue) -> QString {
        if (money)
            return CurrToDisplayStr(TMoney::FromDouble(AValue), false, true);
        // Rounds to two decimals: 10 / 3 becomes 3.33.
        const QString rounded = FloatToGeneralText(std::round(AValue * 100) / 100, u',');
        return percent ? rounded + u'%' : rounded;
    };
    const QString crlf = QStringLiteral("\r\n");
    const auto line = [](const TLocalizedString &ALabel, const QString &AValue) -> QString {
        return LoadLocalizedString(ALabel) + QStringLiteral(": ") + AValue;
    };
    ASummary += line(sFooterNotEmpty, QString::number(AAccumulator.NotEmptyCount)) + crlf;
    ASummary += line(sFooterEmpty, QString::number(AAccumulator.EmptyCount)) + crlf + crlf;
    // Without a single value there is nothing to sum up, and the average among the set values
    // would divide by zero.
    if (AAccumulator.NotEmptyCount <= 0)
        return;
    // With the values 10 and 20 and one empty record the sum is 30, the first average 30 / 3 = 10
    // and the second 30 / 2 = 15.
    const int all = AAccumulator.NotEmptyCount + AAccumulator.EmptyCount;
    ASummary += line(sFooterSumm, text(AAccumulator.Summ)) + crlf;
    ASummary += line(sFooterMin, text(AAccumulator.Min)) + crlf;
    ASummary += line(sFooterMax, text(AAccumulator.Max)) + crlf;
    ASummary += line(sFooterAverageAll, text(AAccumulator.Summ / all)) + crlf;
    ASummary += line(sFooterAverageSet, text(AAccumulator.Summ / AAccumulator.NotEmptyCount));
}
