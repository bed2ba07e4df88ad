/*
 * Builds file-dialog filter strings, runs the open and save dialogs with them, and searches the
 * program's command line. TFileFilters writes shown texts and patterns in turn, separated by "|";
 * the dialogs pass that string through FilterStringToNameFilters to Qt and store the chosen names
 * only after the user accepts. TCommandLine works on its own list of arguments, and its calls for
 * file names, keys and parameters are thin wrappers over Search, which matches, reads and removes
 * in one pass.
 */
#include "controls/widgets/baAppComponents.h"

#include "base/values/cuTextUtils.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLocale>
#include <QRegularExpression>

namespace {

const QString kAllFiles = QStringLiteral("All Files (*.*)|*.*");

// A file mask ("*", "?", ignoring case) over the whole text, "/" included.
QRegularExpression MaskExpression(const QString &AMask)
{
    // Escaping comes first, so that a dot in the mask stays literal; the escaped wildcards are
    // then turned into their regular-expression forms. "*.txt" becomes "\*\.txt" and then
    // ".*\.txt".
    QString pattern = QRegularExpression::escape(AMask);
    pattern.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
    pattern.replace(QStringLiteral("\\?"), QStringLiteral("."));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

void Append(QString &AResult, const QString &APiece)
{
    if (!AResult.isEmpty())
        AResult += u'|';
    AResult += APiece;
}

} // namespace

QString TFileFilter::Title() const
{
    return Text.isEmpty() ? QLocale().toUpper(FileExt) : Text;
}

QString TFileFilter::GetDisplayName() const
{
    if (FileExt.isEmpty())
        return QStringLiteral("TFileFilter");
    return Title() + QStringLiteral(" (*.") + QLocale().toLower(FileExt) + u')';
}

TFileFilter &TFileFilters::Add()
{
    FItems.append(TFileFilter());
    // The reference points into the list itself, so fill the filter in before adding another.
    return FItems.last();
}

TFileFilter &TFileFilters::AddFilter(const QString &AFileExt, const QString &AText)
{
    TFileFilter &filter = Add();
    filter.FileExt = AFileExt;
    filter.Text = AText;
    return filter;
}

QString TFileFilters::GetFilterString(bool AOpenDialog, bool AMergeFilters, bool AAllFilesBefore,
                                      bool AAllFilesAfter, QStringList *ADefaultExtensions) const
{
    struct TGroup {
        QString Title;
        QStringList Extensions;
    };
    QList<TGroup> groups;
    for (const TFileFilter &filter : FItems) {
        if (!(AOpenDialog ? filter.UseForOpen : filter.UseForSave))
            continue;
        const QString title = filter.Title();
        const QString ext = QLocale().toLower(filter.FileExt);
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [&](const TGroup &g) { return g.Title == title; });
        // Filters merge when their shown titles are equal, and a filter without a text goes by its
        // upper-case extension. A merged group keeps the place of its first filter.
        if (AMergeFilters && same != groups.end())
            same->Extensions.append(ext);
        else
            groups.append({title, {ext}});
    }
    QString result;
    if (AAllFilesBefore) {
        Append(result, kAllFiles);
        // ADefaultExtensions gets one item per filter entry, in the same order, so the indexes
        // agree; an "All Files" entry adds an empty one.
        if (ADefaultExtensions)
            ADefaultExtensions->append(QString());
    }
    for (const TGroup &group : groups) {
        QStringList patterns;
        for (const QString &ext : group.Extensions)
            patterns.append(QStringLiteral("*.") + ext);
        // Two merged filters titled "Images" for png and jpg give "Images (*.png,
        // *.jpg)|*.png;*.jpg". The arg call with several values replaces all places at once, so a
        // "%2" inside a title is left alone.
        Append(result,
               QStringLiteral("%1 (%2)|%3")
                   .arg(group.Title, patterns.join(QStringLiteral(", ")), patterns.join(u';')));
        if (ADefaultExtensions)
            ADefaultExtensions->append(group.Extensions.first());
    }
    if (AAllFilesAfter) {
        Append(result, kAllFiles);
        if (ADefaultExtensions)
            ADefaultExtensions->append(QString());
    }
    return result;
}

QStringList FilterStringToNameFilters(const QString &AFilter)
{
    QStringList result;
    const QStringList parts = AFilter.split(u'|');
    // Takes the parts in pairs; a last part without a partner is dropped, and an empty filter
    // string gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString title = parts[i];
        // Qt takes the patterns from the last parenthesised group; the shown one goes.
        static const QRegularExpression shown(QStringLiteral("\\s*\\([^()]*\\)$"));
        title.remove(shown);
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // Qt takes the dot literally, so "*.*" would hide files without an extension.
        if (patterns == QLatin1String("*.*"))
            patterns = u'*';
        // "Images (*.png, *.jpg)|*.png;*.jpg" ends up as "Images (*.png *.jpg)", with the patterns
        // separated by blanks as Qt expects.
        result.append(title + QStringLiteral(" (") + patterns + u')');
    }
    return result;
}

QString TOpenSaveDialog::OpenFilter() const
{
    const bool all = !Options.testFlag(osoOpenNoAllFiles);
    // "All Files" stands either first or last, never in both places, and osoDefaultFilterAll has
    // no effect when osoOpenNoAllFiles is set.
    const bool first = all && Options.testFlag(osoDefaultFilterAll);
    return FileFilters.GetFilterString(true, !Options.testFlag(osoNoMergeOpenFilters), first,
                                       all && !first);
}

QString TOpenSaveDialog::SaveFilter(QString *ADefaultExtension) const
{
    QStringList extensions;
    const QString filter = FileFilters.GetFilterString(
        false, false, false, !Options.testFlag(osoSaveNoAllFiles), &extensions);
    if (ADefaultExtension)
        *ADefaultExtension = extensions.value(0);
    return filter;
}

bool TOpenSaveDialog::ExecuteOpen()
{
    QFileDialog dialog(FParent, Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(FilterStringToNameFilters(OpenFilter()));
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().first();
    return true;
}

bool TOpenSaveDialog::ExecuteOpenMultiple()
{
    QFileDialog dialog(FParent, Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(FilterStringToNameFilters(OpenFilter()));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Replaces the whole earlier list; FileName is neither read nor changed here.
    Files = dialog.selectedFiles();
    return true;
}

bool TOpenSaveDialog::ExecuteSave()
{
    QString defaultExtension;
    QFileDialog dialog(FParent, Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // SaveFilter also fills defaultExtension, so this has to run before the suffix is set.
    dialog.setNameFilters(FilterStringToNameFilters(SaveFilter(&defaultExtension)));
    // Without any filter entry there is no default extension.
    dialog.setDefaultSuffix(defaultExtension);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().first();
    return true;
}

TCommandLine::TCommandLine()
{
    // Drops the program's own name. The list is a copy, so extracting or removing items changes
    // only this object, while Text() still shows the full command line.
    FItems = QCoreApplication::arguments().mid(1);
}

QStringList TCommandLine::SplitCommandLine(const QString &ACommandLine)
{
    QStringList result;
    QString current;
    // started tells an empty quoted argument from mere blanks between arguments. The text a "b c"
    // "" gives three items: a, b c and an empty one. Quotes are dropped, and one left open runs to
    // the end of the text.
    bool quoted = false, started = false;
    for (QChar c : ACommandLine) {
        if (c == u'"') {
            quoted = !quoted;
            started = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (started)
                result.append(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        result.append(current);
    return result;
}

QString TCommandLine::Text()
{
    QStringList parts;
    for (const QString &argument : QCoreApplication::arguments())
        parts.append(argument.contains(u' ') || argument.contains(u'\t') || argument.isEmpty()
                         ? u'"' + argument + u'"'
                         : argument);
    return parts.join(u' ');
}

bool TCommandLine::Search(TMatch AMatch, TAction AAction, const QString &AName, int ASkip,
                          QString *AValue)
{
    const QRegularExpression mask =
        AMatch == TMatch::Mask ? MaskExpression(AName) : QRegularExpression();
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        const QString &item = FItems[i];
        QString name, value;
        bool matches = false;
        switch (AMatch) {
        case TMatch::Mask:
            matches = mask.match(item).hasMatch();
            value = item;
            break;
        case TMatch::Exact:
            matches = item.compare(AName, Qt::CaseInsensitive) == 0;
            break;
        case TMatch::NameValue:
            matches =
                SplitNameValue(item, name, value) && name.compare(AName, Qt::CaseInsensitive) == 0;
            break;
        }
        // ASkip is counted down only on a match, because the test stops early otherwise. With
        // ASkip 1 the first match is passed over and leaves 0, and the second is taken.
        if (!matches || ASkip-- > 0)
            continue;
        // Written only on success, so a caller's variable keeps its old value when nothing is
        // found.
        if (AValue && AAction != TAction::Remove && AMatch != TMatch::Exact)
            *AValue = value;
        // item refers into the list and is no longer valid after the removal; the return follows
        // at once, so the loop never goes on over a shortened list.
        if (AAction != TAction::Get)
            FItems.removeAt(i);
        return true;
    }
    return false;
}

bool TCommandLine::GetFileName(const QString &AMask, QString &AFileName, int AFileNameIndex)
{
    return Search(TMatch::Mask, TAction::Get, AMask, AFileNameIndex, &AFileName);
}

// Get leaves the item in the list, Extract reads it and takes it out, and Remove only takes it
// out. After an extraction the later matches move up, so index 0 then finds the next one.
bool TCommandLine::ExtractFileName(const QString &AMask, QString &AFileName, int AFileNameIndex)
{
    return Search(TMatch::Mask, TAction::Extract, AMask, AFileNameIndex, &AFileName);
}

bool TCommandLine::RemoveFileName(const QString &AMask, int AFileNameIndex)
{
    return Search(TMatch::Mask, TAction::Remove, AMask, AFileNameIndex, nullptr);
}

bool TCommandLine::GetKey(const QString &AKeyName)
{
    // A key has to equal the whole argument apart from case, including any leading sign such as
    // "-" or "/".
    return Search(TMatch::Exact, TAction::Get, AKeyName, 0, nullptr);
}

bool TCommandLine::ExtractKey(const QString &AKeyName)
{
    return Search(TMatch::Exact, TAction::Extract, AKeyName, 0, nullptr);
}

bool TCommandLine::RemoveKey(const QString &AKeyName)
{
    return Search(TMatch::Exact, TAction::Remove, AKeyName, 0, nullptr);
}

bool TCommandLine::GetParam(const QString &AParamName, QString &AParamValue)
{
    return Search(TMatch::NameValue, TAction::Get, AParamName, 0, &AParamValue);
}

bool TCommandLine::ExtractParam(const QString &AParamName, QString &AParamValue)
{
    // Only the first parameter of that name is taken; a repeated one stays for the next call.
    return Search(TMatch::NameValue, TAction::Extract, AParamName, 0, &AParamValue);
}

bool TCommandLine::RemoveParam(const QString &AParamName)
{
    return Search(TMatch::NameValue, TAction::Remove, AParamName, 0, nullptr);
}
