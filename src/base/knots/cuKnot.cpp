/*
 * Keeps a tree of named knots, in which a knot owns its sub-knots and a linked list of named
 * parameters, and turns typed values into parameter text and back. A parameter links itself into
 * its knot when constructed and unlinks itself when destroyed, so the list, the remembered last
 * find and the distinct-names mark have to change together. Typed writes end in a text or binary
 * parameter, while typed reads look the parameter up, parse its text and fall back to the caller's
 * default. The line writer appends the same number, date and time forms straight to a string,
 * without building knots. Lookups and navigation also mark what they hand out as processed, even
 * through const methods.
 */
#include "base/knots/cuKnot.h"

#include "base/formulas/cuVariant.h"
#include "base/values/cuCodeWriter.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QDateTime>
#include <QIODevice>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// Gives null both for a null node and for a node that is not a knot, so callers can pass the
// result of any tree step without checking it first.
TKnot *AsKnot(TNode *ANode)
{
    return dynamic_cast<TKnot *>(ANode);
}

// Passes null through, which lets the navigation methods wrap a step that may lead nowhere.
TKnot *Marked(TKnot *AKnot)
{
    if (AKnot)
        AKnot->SetProcessed(true);
    return AKnot;
}

} // namespace

// ----------------------------------------------------------------- TKnotParam

TKnotParam::TKnotParam(TKnot *AKnot, const QString &AName) : FKnot(AKnot)
{
    SetName(AName);
    if (!FKnot)
        return;
    // SetName returns early when the names already share their text, so the mark is withdrawn here
    // too: the new parameter may repeat a name, and its bit is not in FParamNameBits.
    FKnot->FDistinctParamNames = false;
    FPrevious = FKnot->FLastParam;
    if (FPrevious)
        FPrevious->FNext = this;
    else
        FKnot->FFirstParam = this;
    FKnot->FLastParam = this;
}

TKnotParam::~TKnotParam()
{
    // ClearParams sets FDestroying after emptying the list itself. Unlinking would then write
    // through FPrevious to a parameter that is already freed.
    if (FDestroying || !FKnot)
        return;
    FKnot->FDistinctParamNames = false;
    // FindParam starts its next search at this pointer, so it must not outlive the parameter.
    if (FKnot->FLastFoundParam == this)
        FKnot->FLastFoundParam = nullptr;
    if (FPrevious)
        FPrevious->FNext = FNext;
    else
        FKnot->FFirstParam = FNext;
    if (FNext)
        FNext->FPrevious = FPrevious;
    else
        FKnot->FLastParam = FPrevious;
}

void TKnotParam::SetName(const QString &AName)
{
    // Shared text means an equal name, found without comparing characters. An equal name held in
    // another buffer takes the full path below, with the same outcome.
    if (FName.isSharedWith(AName))
        return;
    FName = AName;
    // The hash has to follow the name, because FindParam compares hashes before texts and would
    // miss a parameter with an old one.
    FNameHash = HashText(AName, 8);
    if (FKnot)
        FKnot->FDistinctParamNames = false;
}

QString TKnotParam::Path() const
{
    return (FKnot ? FKnot->Path() : QString()) + QLatin1Char('.') + FName;
}

bool TKnotParam::HasValue() const
{
    // Asking whether there is a value already counts as processing the parameter, whatever the
    // answer.
    FProcessed = true;
    return FValueMode != kpvmNone;
}

QString TKnotParam::StringValue() const
{
    FProcessed = true;
    switch (FValueMode) {
    case kpvmString:
        return FStringValue;
    case kpvmBinary:
    case kpvmBinaryRef:
        // Binary values read as upper-case hexadecimal, two characters a byte: the bytes 10 and
        // 255 give "0AFF".
        return QString::fromLatin1(FBinaryValue.toHex().toUpper());
    case kpvmNone:
        break;
    }
    return QString();
}

void TKnotParam::SetStringValue(const QString &AValue)
{
    FBinaryValue.clear();
    FStringValue = AValue;
    FValueMode = kpvmString;
}

void TKnotParam::SetBinaryValue(QIODevice &AValue)
{
    // The whole device is taken, wherever it stood, and it is left at its start; the caller's
    // position is not restored. The device must therefore be open for reading and able to seek.
    AValue.seek(0);
    SetBinaryValue(AValue.readAll());
    AValue.seek(0);
}

void TKnotParam::SetBinaryValue(const QByteArray &AValue)
{
    FStringValue.clear();
    FBinaryValue = AValue;
    FBinaryValue.detach(); // a copy of its own
    FValueMode = kpvmBinary;
}

// Unlike SetBinaryValue, this keeps sharing the caller's bytes. If the array merely wraps foreign
// memory (QByteArray::fromRawData), that memory has to live as long as the value does.
void TKnotParam::SetBinaryValueRef(const QByteArray &AValue)
{
    FStringValue.clear();
    FBinaryValue = AValue;
    FValueMode = kpvmBinaryRef;
}

void TKnotParam::ClearValue()
{
    FStringValue.clear();
    FBinaryValue.clear();
    FValueMode = kpvmNone;
}

// Hands out the text for filling in place. A parameter that already held text still has the old
// one, so the caller must overwrite or clear it; after a binary value or none the text starts
// empty. The parameter counts as having a value from here on, even if nothing is written.
QString &TKnotParam::StringValueForWrite()
{
    if (FValueMode != kpvmString)
        FBinaryValue.clear();
    FValueMode = kpvmString;
    return FStringValue;
}

// ---------------------------------------------------------------------- TKnot

TKnot::TKnot() = default;

TKnot::TKnot(const QString &AName) : FName(AName) {}

TKnot::~TKnot()
{
    // Set before anything is taken apart, so that a location change during destruction does not
    // spread styles.
    FFreeing = true;
    ClearParams();
    FreeSubsIteratively();
}

void TKnot::FreeSubsIteratively()
{
    // Lifts the last sub's subs up to this knot one by one, so that every sub
    // is freed while it has no subs of its own: ~TNode would otherwise recurse
    // as deep as the tree. Lifted knots skip style propagation.
    while (TNode *sub = LastSub()) {
        // Each pass either lifts one knot or frees one without subs, so the loop ends. With this >
        // B > C, the first pass moves C beside B and the next two free both of them.
        if (TNode *grandSub = sub->LastSub()) {
            if (TKnot *knot = AsKnot(grandSub))
                knot->FFreeing = true;
            grandSub->SetLocation(this, nullptr);
            continue;
        }
        // Detaching first takes the sub out of this knot's list, so LastSub moves on. A direct sub
        // may lack the FFreeing mark, but without an owner it has no style to take over.
        sub->SetLocation(nullptr, nullptr);
        delete sub;
    }
}

// Empties the knot but leaves it where it stands in the tree, with its tree style, which belongs
// to the tree and not to the content.
void TKnot::Clear()
{
    FName.clear();
    FCustomExcludedStyle = {};
    FCustomIncludedStyle = {};
    ClearParams();
    FreeSubsIteratively();
    FKnotValue.clear();
    FState = {};
}

void TKnot::SetTreeStyle(TKnotStyles AValue)
{
    // A list of pending knots replaces recursion, so a deep tree does not use up the call stack.
    std::vector<TKnot *> pending{this};
    while (!pending.empty()) {
        TKnot *knot = pending.back();
        pending.pop_back();
        // A knot that already has the style is skipped together with everything below it. This
        // relies on subs carrying their owner's tree style, which LocationChanged restores when a
        // knot is moved.
        if (knot->FTreeStyle == AValue)
            continue;
        knot->FTreeStyle = AValue;
        for (TNode *sub = knot->FirstSub(); sub; sub = sub->NextSibling())
            if (TKnot *child = AsKnot(sub))
                pending.push_back(child);
    }
}

void TKnot::LocationChanged()
{
    TNode::LocationChanged();
    // While a tree is being freed, each lift would otherwise walk the lifted subtree just to
    // restyle knots about to be deleted.
    if (FFreeing)
        return;
    // A knot without a knot as owner, such as a detached one, keeps the style it had.
    if (const TKnot *owner = AsKnot(Owner()))
        SetTreeStyle(owner->FTreeStyle);
}

QString TKnot::AsText() const
{
    if (FName.isEmpty())
        return QString();
    TXmlCodeWriter writer;
    writer.WriteKnot(this);
    return writer.Text();
}

QString TKnot::Path() const
{
    // Collected from this knot up to the root and then written in reverse. The chain holds at
    // least this knot, so back() is valid.
    std::vector<const TKnot *> chain;
    for (const TKnot *k = this; k; k = AsKnot(k->Owner()))
        chain.push_back(k);
    QString result = chain.back()->FName;
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        const TKnot *knot = *it;
        result += QLatin1Char('.') + knot->FName;
        // The owner's style decides whether a position is added, counted from 1: knot "b" with
        // IndexInOwner() 1 under such a root "a" gives "a.b[2]". Every knot after the root got
        // into the chain through its owner, so AsKnot cannot give null here.
        if (AsKnot(knot->Owner())->ActualStyle().testFlag(nsDynamicChildren))
            result +=
                QLatin1Char('[') + QString::number(knot->IndexInOwner() + 1) + QLatin1Char(']');
    }
    return result;
}

TKnot *TKnot::OwnerKnot() const
{
    return Marked(AsKnot(Owner()));
}

TKnot *TKnot::FirstKnot() const
{
    return Marked(AsKnot(FirstSub()));
}

TKnot *TKnot::LastKnot() const
{
    return Marked(AsKnot(LastSub()));
}

TKnot *TKnot::NextSiblingKnot() const
{
    return Marked(AsKnot(NextSibling()));
}

TKnot *TKnot::PreviousSiblingKnot() const
{
    return Marked(AsKnot(PreviousSibling()));
}

// The new knot belongs to this one through its location. No check is made for an equal name, so
// calling this twice gives two knots, of which FindKnot returns the first in sibling order;
// GetKnot is the way to reuse one.
TKnot *TKnot::AddKnot(const QString &AName)
{
    auto *knot = new TKnot(AName);
    knot->SetLocation(this, nullptr);
    return knot;
}

// Looks at direct subs only and compares names case-sensitively.
TKnot *TKnot::FindKnot(const QString &AName) const
{
    for (TNode *sub = FirstSub(); sub; sub = sub->NextSibling()) {
        TKnot *knot = AsKnot(sub);
        if (knot && knot->FName == AName)
            return Marked(knot);
    }
    return nullptr;
}

TKnot *TKnot::GetKnot(const QString &AName)
{
    if (TKnot *knot = FindKnot(AName))
        return knot;
    return Marked(AddKnot(AName));
}

// ----------------------------------------------------------------- parameters

namespace
{
// One of 64 bits for a name, from its length and its first and last
// characters: a name whose bit a knot lacks is none of its parameters'.
quint64 ParamNameBit(const QString &AName)
{
    const qsizetype size = AName.size();
    // front() and back() need at least one character, so the empty name gets a fixed bit.
    if (size == 0)
        return 1;
    const unsigned key = unsigned(size) * 31u + AName.front().unicode() +
                         7u * AName.back().unicode();
    // For "ID" the key is 2 * 31 + 73 + 7 * 68 = 611, and 611 & 63 = 35, so bit 35 is set.
    // Different names may share a bit: a set bit only means that the search is worth making.
    return quint64(1) << (key & 63u);
}
} // namespace

// Takes the caller's word that no two names are equal; nothing is compared here. Call it once the
// list is complete, since adding, renaming or removing a parameter withdraws the mark.
void TKnot::NoteDistinctParamNames()
{
    FDistinctParamNames = true;
    FLastFoundParam = nullptr;
    FParamNameBits = 0;
    for (const TKnotParam *p = FFirstParam; p; p = p->FNext)
        FParamNameBits |= ParamNameBit(p->FName);
}

TKnotParam *TKnot::FindParam(const QString &AName) const
{
    // The circular search below is right only while names are distinct: with duplicates its result
    // would depend on where it starts. It also reads the start before testing anything, hence the
    // check for an empty list.
    if (FDistinctParamNames && FFirstParam) {
        if (!(FParamNameBits & ParamNameBit(AName)))
            return nullptr;
        // Round from the last found (asked again at once) on: the only one
        // of that name is the first.
        TKnotParam *start = FLastFoundParam ? FLastFoundParam : FFirstParam;
        TKnotParam *p = start;
        const qsizetype size = AName.size();
        do {
            if (p->FName.size() == size &&
                std::memcmp(p->FName.constData(), AName.constData(),
                            size_t(size) * sizeof(QChar)) == 0) {
                // Remembering the find makes reads in list order cheap, as the next name is then
                // one step away.
                FLastFoundParam = p;
                return p;
            }
            p = p->FNext ? p->FNext : FFirstParam;
        } while (p != start);
        return nullptr;
    }
    // Without the mark the list is searched from its head, so the first of several equal names
    // wins. The hash spares most text comparisons.
    const quint32 hash = HashText(AName, 8);
    for (TKnotParam *p = FFirstParam; p; p = p->FNext)
        if (p->FNameHash == hash && p->FName == AName)
            return p;
    return nullptr;
}

bool TKnot::HasParam(const QString &AName) const
{
    TKnotParam *p = FindParam(AName);
    if (!p)
        return false;
    // FindParam itself does not mark the parameter; this method does, as it returns nothing
    // through which the caller could.
    p->FProcessed = true;
    return true;
}

void TKnot::ClearParams()
{
    TKnotParam *p = FFirstParam;
    // The knot is emptied before the first delete, so it does not point at freed parameters while
    // the list is taken down.
    FFirstParam = nullptr;
    FLastParam = nullptr;
    FLastFoundParam = nullptr;
    FDistinctParamNames = false;
    while (p) {
        TKnotParam *next = p->FNext;
        p->FDestroying = true;
        delete p;
        p = next;
    }
}

// Brings the list to ACount parameters and returns the first, or null when ACount is 0. Kept ones
// still have their old names and values, and added ones have an empty name and no value, so the
// caller must fill in all of them. With 5 parameters and ACount 3 the last two go; with 2 one is
// appended.
TKnotParam *TKnot::ReuseParams(int ACount)
{
    int kept = 0;
    TKnotParam *p = FFirstParam;
    for (; p && kept < ACount; p = p->FNext)
        ++kept;
    // The surplus goes.
    while (p) {
        TKnotParam *next = p->FNext;
        // FDestroying is not set here, so the destructor unlinks the parameter and the kept ones
        // remain a proper list.
        delete p;
        p = next;
    }
    for (; kept < ACount; ++kept)
        AppendParam(QString());
    return FFirstParam;
}

TKnotParam *TKnot::AppendParam(const QString &AName)
{
    // The result is not lost if the caller ignores it: the constructor links it into this knot,
    // and ClearParams deletes it.
    return new TKnotParam(this, AName);
}

// Without nsAllowRewriteParams each write appends without looking for the name, so writing a name
// twice leaves two parameters. With the style the existing one is overwritten.
TKnotParam *TKnot::ParamForWrite(const QString &AName)
{
    if (ActualStyle().testFlag(nsAllowRewriteParams))
        if (TKnotParam *p = FindParam(AName))
            return p;
    return AppendParam(AName);
}

namespace
{

// Whole milliseconds of a day number, rounded as a whole, so that 23:59:59.9996
// belongs to the next day; days before 1899-12-30 keep the time positive.
void SplitDateTime(double AValue, qint64 &ADays, qint64 &AMSecs)
{
    const qint64 msPerDay = 86400000;
    // For -1.25 the total is 108000000 ms, giving day -1 and 21600000 ms, which is 06:00 on
    // 1899-12-29. Splitting the absolute value is what keeps the time positive.
    const qint64 total = qint64(std::llround(std::fabs(AValue) * double(msPerDay)));
    ADays = total / msPerDay;
    if (AValue < 0)
        ADays = -ADays;
    AMSecs = total % msPerDay;
}

QString TwoDigits(qint64 AValue)
{
    return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0'));
}

// Decimal integer with an optional sign; "$" or "0x" introduce hexadecimal.
bool TextToInt(QStringView S, int &AValue)
{
    // Mostly a few plain digits: nine of them never overflow.
    if (!S.isEmpty() && S.size() <= 9) {
        int value = 0;
        qsizetype i = 0;
        for (; i < S.size(); ++i) {
            // A character below '0' wraps round to a huge unsigned number, so one comparison
            // refuses both sides of the digit range.
            const unsigned digit = unsigned(S[i].unicode()) - u'0';
            if (digit >= 10)
                break;
            value = value * 10 + int(digit);
        }
        if (i == S.size()) {
            AValue = value;
            return true;
        }
    }
    // Anything but short plain digits comes here. The sign stands before the prefix: "-$1F" gives
    // -(1 * 16 + 15) = -31.
    S = S.trimmed();
    bool negative = false;
    if (!S.isEmpty() && (S.front() == u'-' || S.front() == u'+')) {
        negative = S.front() == u'-';
        S = S.mid(1);
    }
    int base = 10;
    if (S.startsWith(u'$')) {
        base = 16;
        S = S.mid(1);
    } else if (S.startsWith(u"0x") || S.startsWith(u"0X")) {
        base = 16;
        S = S.mid(2);
    }
    // A sign or prefix alone, such as "-" or "$", is not a number.
    if (S.isEmpty())
        return false;
    qint64 value = 0;
    for (QChar c : S) {
        const char16_t u = c.unicode();
        int d;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        else
            return false;
        value = value * base + d;
        // Checked after every digit, so the 64-bit value cannot overflow however long the text is.
        // One more than INT_MAX is let through for "-2147483648"; without the minus the check
        // below refuses it.
        if (value > qint64(INT_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    AValue = int(value);
    return true;
}

} // namespace

void TKnot::WriteStr(const QString &AName, const QString &AValue)
{
    ParamForWrite(AName)->SetStringValue(AValue);
}

// Takes 64 bits, while ReadInt accepts only what fits an int and gives its default for anything
// larger.
void TKnot::WriteInt(const QString &AName, qint64 AValue)
{
    WriteStr(AName, QString::number(AValue));
}

void TKnot::WriteBool(const QString &AName, bool AValue)
{
    WriteStr(AName, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TKnot::WriteFloat(const QString &AName, double AValue)
{
    WriteStr(AName, FloatToGeneralText(AValue, u'.'));
}

namespace
{

// AValue (0 to 10 ** ADigits - 1) as ADigits digits with leading zeros.
void KnotPutDigits(QChar *AOut, int AValue, int ADigits)
{
    for (int i = ADigits - 1; i >= 0; --i) {
        AOut[i] = QChar(u'0' + AValue % 10);
        AValue /= 10;
    }
}

// "yyyy.mm.dd" appended.
// The proleptic Gregorian date of a day number since 1899-12-30, for days
// from year 1 to 9999 (False outside them).
bool KnotCivilDate(qint64 ADays, int &AYear, int &AMonth, int &ADay)
{
    if (ADays < -693593 || ADays > 2958465)
        return false;
    // Days since 0000-03-01, in eras of 400 years.
    const qint64 z = ADays - 25569 + 719468;
    // The range check leaves ADays at -693593 or more, so z is at least 306 and plain integer
    // division rounds down as needed.
    const qint64 era = z / 146097;
    const qint64 dayOfEra = z - era * 146097;
    // Day 45783 gives z = 739682, era 5 and dayOfEra 9197, so yearOfEra is (9197 - 6) / 365 = 25.
    // Then dayOfYear is 9197 - 9131 = 66 and monthFromMarch is 332 / 153 = 2, which makes
    // 2025.05.06.
    const qint64 yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Years start in March here, which puts the leap day at the end. Five months from March have
    // 153 days, and the pattern repeats, so month and day follow by division without a table.
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    ADay = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    AMonth = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close the year that began in March, so they belong to the next calendar
    // year.
    AYear = int(yearOfEra + era * 400 + (AMonth <= 2 ? 1 : 0));
    return true;
}

void AppendKnotDate(QString &AOut, double AValue)
{
    qint64 days, ms;
    SplitDateTime(AValue, days, ms);
    int year = 0, month = 0, day = 0;
    if (!KnotCivilDate(days, year, month, day))
        QDate(1899, 12, 30).addDays(days).getDate(&year, &month, &day);
    // Such a year may need a sign or more than four digits, which the fixed ten characters below
    // have no room for.
    if (year < 1 || year > 9999) {
        AOut += QStringLiteral("%1.%2.%3")
                    .arg(year, 4, 10, QLatin1Char('0'))
                    .arg(TwoDigits(month), TwoDigits(day));
        return;
    }
    // Written for every date of every change: the digits straight in.
    const qsizetype at = AOut.size();
    AOut.resize(at + 10, u'.');
    // Taken after the resize, which may move the text to another buffer.
    QChar *text = AOut.data() + at;
    KnotPutDigits(text, year, 4);
    text[4] = u'.';
    KnotPutDigits(text + 5, month, 2);
    text[7] = u'.';
    KnotPutDigits(text + 8, day, 2);
}

// "hh:nn:ss" or "hh:nn" appended.
void AppendKnotTime(QString &AOut, double AValue, bool ASeconds)
{
    qint64 days, ms;
    SplitDateTime(AValue, days, ms);
    // Milliseconds are cut off, not rounded: 12:30:59.9 gives "12:30:59", or "12:30" without
    // seconds. The day part is dropped.
    const qint64 seconds = ms / 1000;
    if (seconds < 0 || seconds >= 100 * 3600) {
        AOut += TwoDigits(seconds / 3600) + QLatin1Char(':') + TwoDigits(seconds / 60 % 60);
        if (ASeconds)
            AOut += QLatin1Char(':') + TwoDigits(seconds % 60);
        return;
    }
    const qsizetype at = AOut.size();
    AOut.resize(at + (ASeconds ? 8 : 5), u':');
    QChar *text = AOut.data() + at;
    KnotPutDigits(text, int(seconds / 3600), 2);
    text[2] = u':';
    KnotPutDigits(text + 3, int(seconds / 60 % 60), 2);
    if (ASeconds) {
        text[5] = u':';
        KnotPutDigits(text + 6, int(seconds % 60), 2);
    }
}

} // namespace

void TKnot::WriteDate(const QString &AName, double AValue)
{
    QString text;
    text.reserve(10);
    AppendKnotDate(text, AValue);
    WriteStr(AName, text);
}

void TKnot::WriteTime(const QString &AName, double AValue, bool ASeconds)
{
    QString text;
    text.reserve(8);
    AppendKnotTime(text, AValue, ASeconds);
    WriteStr(AName, text);
}

// ------------------------------------------------------------ TKnotLineWriter

TKnotLineWriter::TKnotLineWriter(QString &AOut, int ALevel, const QString &AName) : FOut(AOut)
{
    // The tag is left open for the values to follow as attributes; EndClosed or EndOpen must come
    // last. The writer works on the caller's string itself, which has to outlive it.
    for (int i = 0; i < ALevel; ++i)
        FOut += QLatin1Char('\t');
    FOut += QLatin1Char('<');
    FOut += AName;
}

void TKnotLineWriter::BeginValue(const QString &AName)
{
    // Written for every value of every record: one growth, the characters
    // copied in.
    const qsizetype at = FOut.size(), length = AName.size();
    // The three extra characters are the space, "=" and the opening quote. The caller must append
    // the value and the closing quote. The name is copied as it stands, so it has to be valid as
    // an attribute name.
    FOut.resize(at + length + 3);
    QChar *out = FOut.data() + at;
    out[0] = u' ';
    std::memcpy(static_cast<void *>(out + 1), AName.constData(), size_t(length) * sizeof(QChar));
    out[length + 1] = u'=';
    out[length + 2] = u'"';
}

void TKnotLineWriter::WriteStr(const QString &AName, const QString &AValue)
{
    BeginValue(AName);
    bool needCoverQuotes = false;
    TXmlCodeWriter::AppendXmlString(FOut, AValue, false, needCoverQuotes);
    FOut += QLatin1Char('"');
}

void TKnotLineWriter::WriteInt(const QString &AName, qint64 AValue)
{
    BeginValue(AName);
    // The longest 64-bit number, "-9223372036854775808", has 20 characters, so the conversion
    // cannot run out of room and ec needs no check.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, AValue);
    Q_UNUSED(ec);
    const qsizetype at = FOut.size(), count = end - digits;
    FOut.resize(at + count + 1);
    QChar *out = FOut.data() + at;
    for (qsizetype i = 0; i < count; ++i)
        out[i] = QLatin1Char(digits[i]);
    out[count] = u'"';
}

void TKnotLineWriter::WriteBool(const QString &AName, bool AValue)
{
    BeginValue(AName);
    FOut += QLatin1String(AValue ? "1\"" : "0\"");
}

void TKnotLineWriter::WriteFloat(const QString &AName, double AValue)
{
    BeginValue(AName);
    FOut += FloatToGeneralText(AValue, u'.');
    FOut += QLatin1Char('"');
}

void TKnotLineWriter::WriteDate(const QString &AName, double AValue)
{
    BeginValue(AName);
    AppendKnotDate(FOut, AValue);
    FOut += QLatin1Char('"');
}

void TKnotLineWriter::WriteTime(const QString &AName, double AValue, bool ASeconds)
{
    BeginValue(AName);
    AppendKnotTime(FOut, AValue, ASeconds);
    FOut += QLatin1Char('"');
}

void TKnotLineWriter::EndClosed()
{
    FOut += QLatin1String("/>\r\n");
}

// For a knot with content: the subs and the closing tag have to be written after it.
void TKnotLineWriter::EndOpen()
{
    FOut += QLatin1String(">\r\n");
}

void TKnot::WriteStream(const QString &AName, QIODevice &AStream)
{
    ParamForWrite(AName)->SetBinaryValue(AStream);
}

QString TKnot::ReadStr(const QString &AName, const QString &ADefault) const
{
    const TKnotParam *p = FindParam(AName);
    // The default stands for a missing parameter only. One that is there without a value reads as
    // an empty text.
    return p ? p->StringValue() : ADefault;
}

// Unlike ReadStr, tells a missing parameter from an empty one; AValue is emptied when there is
// none.
bool TKnot::FoundValue(const QString &AName, QString &AValue) const
{
    if (const TKnotParam *p = FindParam(AName)) {
        AValue = p->StringValue();
        return true;
    }
    AValue.clear();
    return false;
}

bool TKnot::ReadBool(const QString &AName, bool ADefault) const
{
    const TKnotParam *p = FindParam(AName);
    return p ? BoolFromText(p->StringValue(), ADefault) : ADefault;
}

int TKnot::ReadInt(const QString &AName, int ADefault, int AMinValue, int AMaxValue) const
{
    const TKnotParam *p = FindParam(AName);
    return p ? IntFromText(p->StringValue(), ADefault, AMinValue, AMaxValue) : ADefault;
}

double TKnot::ReadFloat(const QString &AName, double ADefault, double AMinValue,
                        double AMaxValue) const
{
    const TKnotParam *p = FindParam(AName);
    return p ? FloatFromText(p->StringValue(), ADefault, AMinValue, AMaxValue) : ADefault;
}

bool TKnot::BoolFromText(QStringView AText, bool ADefault)
{
    if (AText.size() != 1)
        return ADefault;
    // "1" is true and "0" is false; any other single character gives the default, as do longer
    // texts such as "True".
    return AText[0] == u'1' || (AText[0] != u'0' && ADefault);
}

int TKnot::IntFromText(QStringView AText, int ADefault, int AMinValue, int AMaxValue)
{
    int value;
    if (!TextToInt(AText, value))
        return ADefault;
    // Equal limits mean no limits. A value outside them is replaced by the default, not moved to
    // the nearest limit: "12" with limits 0 to 10 and default 5 reads as 5.
    if (AMinValue != AMaxValue && (value < AMinValue || value > AMaxValue))
        return ADefault;
    return value;
}

double TKnot::FloatFromText(QStringView AText, double ADefault, double AMinValue, double AMaxValue)
{
    double value;
    bool ok;
    // Mostly plain decimals ("13500", "-2.5", "0,75"): fifteen digits at
    // most and a power of ten up to 1e15 are exact doubles, and their
    // quotient is rounded once, as reading the text rounds it.
    const char16_t *c = AText.utf16();
    const qsizetype n = AText.size();
    qsizetype i = n > 0 && (c[0] == u'-' || c[0] == u'+') ? 1 : 0;
    qint64 mantissa = 0;
    int whole = 0, fraction = -1; // digits before and after the point (-1: none)
    // Stopping at 16 digits keeps the mantissa within 64 bits. A text that reaches 16 fails the
    // test for 15 below and goes to the full reader.
    for (; i < n && whole + qMax(fraction, 0) < 16; ++i) {
        const unsigned digit = unsigned(c[i]) - u'0';
        if (digit < 10) {
            mantissa = mantissa * 10 + digit;
            (fraction < 0 ? whole : fraction) += 1;
        } else if ((c[i] == u'.' || c[i] == u',') && fraction < 0 && whole > 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    // A fraction of 0 means a point with no digits after it; "5." and ".5" are left to the full
    // reader. "-2.5" has mantissa 25 and fraction 1, so 25 / 10 is negated; "0,75" gives 75 / 100.
    if (i == n && whole > 0 && fraction != 0 && whole + qMax(fraction, 0) <= 15) {
        static constexpr double Powers[16] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        value = double(mantissa) / Powers[qMax(fraction, 0)];
        if (c[0] == u'-')
            value = -value;
        ok = true;
    } else if (const qsizetype comma = AText.lastIndexOf(QLatin1Char(',')); comma >= 0) {
        // The last comma reads as the decimal point.
        QString text = AText.toString();
        // Earlier commas stay and make the strict reader refuse the text, so "1,234,5" gives the
        // default.
        text[comma] = QLatin1Char('.');
        ok = TryTextToFloatStrict(text, u'.', value);
    } else {
        ok = TryTextToFloatStrict(AText, u'.', value);
    }
    if (!ok)
        return ADefault;
    if (AMinValue != AMaxValue && (value < AMinValue || value > AMaxValue))
        return ADefault;
    return value;
}

double TKnot::ReadDate(const QString &AName, double ADefault) const
{
    const TKnotParam *p = FindParam(AName);
    if (!p)
        return ADefault;
    const QString text = p->StringValue();
    // Only the date is read; a time behind it is ignored.
    return text.isEmpty() ? ADefault : ExtractDateTime(text, ADefault, true, false);
}

double TKnot::ReadDateTime(const QString &AName, double ADefault) const
{
    const TKnotParam *p = FindParam(AName);
    if (!p)
        return ADefault;
    const QString text = p->StringValue();
    // Hour and minute are required here, so a text with a date alone gives the default.
    return text.isEmpty() ? ADefault : ExtractDateTime(text, ADefault, true, true);
}

double TKnot::ExtractDateTime(QStringView S, double ADefault, bool ADate, bool ATime)
{
    // The position is shared by both halves: the date leaves it behind the day, and the time reads
    // on from there.
    qsizetype i = 0;
    // The next run of decimal digits; values too long to matter become huge.
    auto next = [&](int &AValue) {
        // Any run of other characters separates numbers, so "2025-5-6" reads like "2025.05.06".
        while (i < S.size() && !(S[i] >= u'0' && S[i] <= u'9'))
            ++i;
        if (i >= S.size())
            return false;
        qint64 value = 0;
        while (i < S.size() && S[i] >= u'0' && S[i] <= u'9') {
            // The cap keeps the 64-bit product from overflowing however many digits follow.
            value = qMin<qint64>(value * 10 + (S[i].unicode() - u'0'), INT_MAX);
            ++i;
        }
        AValue = int(value);
        return true;
    };
    if (!ADate && !ATime)
        return ADefault;
    // The common written forms ("2025.05.06", "06:23:45") read at once,
    // told by where the first eleven characters hold digits: each number
    // ends where next() would end it.
    const char16_t *s = S.utf16();
    auto digit = [s](qsizetype AAt) { return int(unsigned(s[AAt]) - u'0'); };
    unsigned digits = 0;
    qsizetype k = 0;
#if defined(__SSE2__)
    if (S.size() >= 8) {
        // Eight at once: a digit less '0' is at most 9, unsigned.
        const __m128i offsets = _mm_sub_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(s)), _mm_set1_epi16('0'));
        // Subtracting 9 with saturation leaves zero exactly for offsets 0 to 9, so comparing with
        // zero marks the digits.
        const __m128i isDigit = _mm_cmpeq_epi16(_mm_subs_epu16(offsets, _mm_set1_epi16(9)),
                                                _mm_setzero_si128());
        // Packing narrows each 16-bit mark to a byte and movemask takes one bit from each. Both
        // halves hold the same eight marks, hence the 0xFF.
        digits = unsigned(_mm_movemask_epi8(_mm_packs_epi16(isDigit, isDigit))) & 0xFF;
        k = 8;
    }
#endif
    // Covers the characters the block above has not done, or all eleven without SSE2. Positions
    // past the end of the text stay 0, like non-digits.
    for (const qsizetype end = qMin<qsizetype>(S.size(), 11); k < end; ++k)
        digits |= unsigned(unsigned(s[k]) - u'0' < 10) << k;
    double result = 0;
    if (ADate) {
        int year, month, day;
        // Bits 0-3, 5, 6, 8 and 9 must be set, and 4, 7 and 10 clear. The clear bit 10 makes sure
        // the day ends after two digits; "2025.05.061" goes to next(), which reads 61.
        if ((digits & 0x7FF) == 0x36F) { // dddd.dd.dd
            year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
            month = digit(5) * 10 + digit(6);
            day = digit(8) * 10 + digit(9);
            i = 10;
        } else if (!next(year) || !next(month) || !next(day)) {
            return ADefault;
        }
        if (!IsValidDay(year, month, day))
            return ADefault;
        result = EncodeDate(year, month, day);
    }
    if (ATime) {
        int hour, minute, second = 0;
        // Only for a time at the very start of the text; behind a date the position is no longer
        // 0. "06:23:45" has digits 0xDB, which gives 0x1B here and 0xC0 in the test for seconds.
        if (i == 0 && (digits & 0x3F) == 0x1B) { // dd:dd
            hour = digit(0) * 10 + digit(1);
            minute = digit(3) * 10 + digit(4);
            i = 5;
            if ((digits & 0x1C0) == 0xC0) { // :dd
                second = digit(6) * 10 + digit(7);
                i = 8;
            } else {
                // Seconds are optional: when no number follows, next() leaves second at 0, so
                // "06:23" is complete.
                next(second);
            }
        } else {
            if (!next(hour) || !next(minute))
                return ADefault;
            next(second);
        }
        if (hour > 23 || minute > 59 || second > 59)
            return ADefault;
        result += EncodeTime(hour, minute, second);
    }
    return result;
}

// ------------------------------------------------------------------- emptiness

bool TKnot::IsEmpty() const
{
    // A sub counts even if it is empty itself; EmptyStructure is the test that looks inside.
    return !FFirstParam && !FirstSub() && FKnotValue.isEmpty();
}

bool TKnot::EmptyStructure(bool AValuesCount) const
{
    // The structure is empty exactly when no knot visited has parameters (or,
    // when values count, a value), and no visited knot with dynamic children
    // has children; knots with dynamic children are not looked into.
    std::vector<const TKnot *> pending{this};
    while (!pending.empty()) {
        const TKnot *knot = pending.back();
        pending.pop_back();
        if (knot->FFirstParam || (AValuesCount && !knot->FKnotValue.isEmpty()))
            return false;
        if (knot->ActualStyle().testFlag(nsDynamicChildren)) {
            if (knot->FirstSub())
                return false;
            continue;
        }
        for (const TNode *sub = knot->FirstSub(); sub; sub = sub->NextSibling())
            if (const auto *child = dynamic_cast<const TKnot *>(sub))
                pending.push_back(child);
    }
    return true;
}

bool TKnot::IsEmptyStructure() const
{
    // Knot values are ignored: a tree holding nothing but values still counts as empty here.
    return EmptyStructure(false);
}

bool TKnot::IsEmptyStructureWithoutValues() const
{
    // Here a value in any visited knot makes the answer false, just as a parameter does.
    return EmptyStructure(true);
}
