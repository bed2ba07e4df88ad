/*
 * Builds a complete e-mail message as bytes in memory: the headers, the body and the attached
 * files, joined as parts of one multipart/related message. BuildEmailMessage drives the work, and
 * the helpers bring addresses, subjects and file names into a form that headers allow. Body and
 * files are written in base64, so their content cannot break the structure around them. A bad
 * address or an unreadable file raises an exception, and no partial message is returned.
 */
#include "messaging/unEmailMIME.h"

#include "base/values/cuTextUtils.h"
#include "messaging/unMessagingSenderThread.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace
{

// Accepts the printable characters from space to "~". An empty text passes; a tab, a line break or
// a Cyrillic letter does not.
bool PlainASCII(const QString &AText)
{
    for (const QChar c : AText) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Base64 in lines of 76 characters, each ended by CR LF.
void AppendBase64Lines(QByteArray &AOut, const QByteArray &AData)
{
    const QByteArray encoded = AData.toBase64();
    // 76 is a multiple of 4, so each full line holds whole base64 groups, 57 bytes of data. 100
    // bytes encode to 136 characters, in lines of 76 and 60; empty data gives no line.
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        AOut += encoded.mid(i, 76);
        AOut += "\r\n";
    }
}

// A header parameter value: quoted ASCII, or RFC 2231 for other texts.
QByteArray FileNameParameter(const char *AName, const QString &AValue)
{
    // A name with a quote or backslash is not escaped but takes the second form: a"b.txt becomes
    // filename*=utf-8''a%22b.txt.
    if (PlainASCII(AValue) && !AValue.contains(u'"') && !AValue.contains(u'\\'))
        return QByteArray(AName) + "=\"" + AValue.toLatin1() + '"';
    return QByteArray(AName) + "*=utf-8''" + AValue.toUtf8().toPercentEncoding();
}

// A header line's address: "name <address>" or the address alone. An
// address that is none (a line break would start a header of its own)
// raises.
QByteArray Mailbox(const QString &AName, const QString &AAddress)
{
    const QString trimmed = AAddress.trimmed();
    // EmailAddressProblem returns an empty text for an acceptable address. Control characters are
    // escaped so that the message shows them.
    if (const QString problem = EmailAddressProblem(trimmed); !problem.isEmpty())
        throw Exception(QStringLiteral("Недопустимый адрес e-mail \"%1\": %2")
                            .arg(EscapeControlChars(trimmed), problem));
    const QByteArray address = '<' + trimmed.toUtf8() + '>';
    if (AName.trimmed().isEmpty())
        return address;
    QString name = AName.trimmed();
    if (PlainASCII(name)) {
        // Backslashes are doubled first; in the other order the ones added before quotes would be
        // doubled as well.
        name.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return '"' + name.toLatin1() + "\" " + address;
    }
    // Encoded words are not recognised inside quotes, so this form goes without them.
    return EncodeHeaderText(name) + ' ' + address;
}

QByteArray Boundary()
{
    // The underscore does not occur in base64, so no encoded line can look like a boundary. The
    // random part keeps it different for each message.
    return "=_tellomar_" + QUuid::createUuid().toByteArray(QUuid::Id128);
}

// A header value that may not carry a line break.
QString HeaderSafe(const QString &AText)
{
    // Each character becomes one space, so CR LF gives two. An ASCII subject with a line break
    // thereby stays readable ASCII instead of being encoded.
    QString text = AText;
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

} // namespace

QString EmailContactAddress(const QString &AContact)
{
    // Trimmed first, as a leading blank would otherwise cut the address to nothing.
    QString address = AContact.trimmed();
    const qsizetype comma = address.indexOf(u',');
    if (comma >= 0)
        address.truncate(comma);
    else if (const qsizetype blank = address.indexOf(u' '); blank >= 0)
        address.truncate(blank);
    return address.trimmed();
}

QByteArray EncodeHeaderText(const QString &AText)
{
    if (PlainASCII(AText))
        return AText.toLatin1();
    // "=?utf-8?B?" + "?=" leave 63 characters, 45 bytes of text, per word;
    // words are cut between characters, never inside one.
    QByteArray result;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Later words go on a folded line that starts with a space; readers drop that gap between
        // encoded words, so the text joins up again.
        if (!result.isEmpty())
            result += "\r\n ";
        result += "=?utf-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < AText.size(); ++i) {
        qsizetype len = 1;
        // Both halves of a surrogate pair are taken together, because neither can be turned into
        // UTF-8 alone.
        if (AText.at(i).isHighSurrogate() && i + 1 < AText.size() && AText.at(i + 1).isLowSurrogate())
            len = 2;
        QString one = AText.mid(i, len);
        if (one == u"\r" || one == u"\n")
            one = QStringLiteral(" ");
        const QByteArray bytes = one.toUtf8();
        // Cyrillic letters take 2 bytes, so 22 of them make 44 and the next would make 46: 30
        // letters become words of 22 and 8.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
        // Steps over the second half of a pair; for a single character it adds nothing.
        i += len - 1;
    }
    flush();
    return result;
}

QString AttachmentContentType(const QString &AFileName)
{
    // The part after the last dot decides, in either case: "a.tar.Zip" counts as ZIP. A name
    // without an extension reaches the general type at the end.
    const QString ext = QFileInfo(AFileName).suffix().toUpper();
    if (ext == u"XLS")
        return QStringLiteral("application/vnd.ms-excel");
    if (ext == u"XLSX")
        return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    if (ext == u"RAR")
        return QStringLiteral("application/x-rar-compressed");
    if (ext == u"ZIP")
        return QStringLiteral("application/zip");
    if (ext == u"DOC")
        return QStringLiteral("application/msword");
    if (ext == u"DOCX")
        return QStringLiteral(
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    if (ext == u"HTML")
        return QStringLiteral("text/html; charset=utf-8");
    if (ext == u"TXT")
        return QStringLiteral("text/plain; charset=utf-8");
    if (ext == u"JPG" || ext == u"JPEG" || ext == u"JPE" || ext == u"JFIF")
        return QStringLiteral("image/jpeg");
    if (ext == u"GIF")
        return QStringLiteral("image/gif");
    if (ext == u"PNG")
        return QStringLiteral("image/png");
    return QStringLiteral("application/octet-stream");
}

QString EmailTextPart(TEmailContentType AType, const QString &ABody)
{
    if (AType != ectTextWithHTMLTags)
        return ABody;
    QString body = ABody;
    // A text without closing p or div tags is taken to rely on its line breaks: "One", CR LF,
    // "Two" becomes "One<br>Two". With such tags the breaks stay as they are, since the markup
    // already separates the lines.
    if (!body.contains(QStringLiteral("</p>"), Qt::CaseInsensitive) &&
        !body.contains(QStringLiteral("</div>"), Qt::CaseInsensitive))
        body.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    return QStringLiteral("<html><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=utf-8\"><body>\r\n") +
           body + QStringLiteral("\r\n</body></html>");
}

QByteArray BuildEmailMessage(const TEmailLetter &ALetter)
{
    // One value serves the header, each part and the end mark, which must match exactly.
    const QByteArray boundary = Boundary();
    QByteArray out;
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "From: " + Mailbox(ALetter.FromName, ALetter.FromEmail) + "\r\n";
    out += "To: " + Mailbox({}, ALetter.ToEmail) + "\r\n";
    out += "Subject: " + EncodeHeaderText(HeaderSafe(ALetter.Subject)) + "\r\n";
    // Everything after the first "@" becomes the right side of the Message-ID; an empty or
    // non-ASCII domain is replaced by "localhost".
    const QString domain = ALetter.FromEmail.section(u'@', 1).trimmed();
    out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + '@' +
           (domain.isEmpty() || !PlainASCII(domain) ? QByteArray("localhost") : domain.toLatin1()) +
           ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/related; boundary=\"" + boundary + "\"\r\n";
    out += "\r\nThis is a multi-part message in MIME format.\r\n";

    out += "\r\n--" + boundary + "\r\n";
    out += ALetter.BodyType == ectPlainText ? "Content-Type: text/plain; charset=utf-8\r\n"
                                            : "Content-Type: text/html; charset=utf-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    AppendBase64Lines(out, EmailTextPart(ALetter.BodyType, ALetter.Body).toUtf8());

    // Each file is read whole and grows by about a third in base64, so large attachments cost
    // memory accordingly.
    for (const QString &path : ALetter.Files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не удалось открыть файл \"%1\": %2")
                                .arg(path, file.errorString()));
        const QByteArray data = file.readAll();
        // readAll returns what it got even after an error, so without this check a shortened file
        // would go out.
        if (file.error() != QFileDevice::NoError)
            throw Exception(QStringLiteral("Не удалось прочитать файл \"%1\": %2")
                                .arg(path, file.errorString()));
        // Only the file name goes into the message, not the sender's folders.
        const QString name = QFileInfo(path).fileName();
        out += "\r\n--" + boundary + "\r\n";
        out += "Content-Type: " + AttachmentContentType(path).toLatin1() + "; " +
               FileNameParameter("name", name) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        // The identifier is made from the path, so an HTML body can show the file through a cid:
        // reference with the same identifier.
        out += "Content-ID: <" + TMessagingSenderThread::MakeContentID(path).toLatin1() + ">\r\n";
        out += "Content-Disposition: attachment; " + FileNameParameter("filename", name) + "\r\n\r\n";
        AppendBase64Lines(out, data);
    }
    // The two hyphens after the boundary mark the end of the last part.
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}
