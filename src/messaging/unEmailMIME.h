#pragma once
// The text of one letter as it goes over SMTP: headers (texts that are not
// plain ASCII as RFC 2047 encoded words), a multipart/related body with one
// text part and one base64 part per attached file, each file with its content
// identifier so that an HTML body can show an attached picture inline.
//
//   TEmailLetter letter;
//   letter.FromEmail = ...; letter.ToEmail = ...; letter.Body = ...;
//   QByteArray text = BuildEmailMessage(letter);   // lines end in CR LF
#include "base/process/cuExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a letter's body is (TEmailContentType).
enum TEmailContentType : int {
    ectPlainText = 0,
    // Text to be wrapped into an HTML page.
    ectTextWithHTMLTags = 1,
    ectHTML = 2,
};

struct TEmailLetter {
    QString FromEmail;
    QString FromName;
    QString ToEmail;
    QString Subject;
    TEmailContentType BodyType = ectPlainText;
    QString Body;
    // Paths of the files to attach, in order.
    QStringList Files;
};

// The address a letter to a contact goes to: the contact's text up to its
// first comma (without one, up to its first blank), trimmed.
QString EmailContactAddress(const QString &AContact);
// A header text: itself when it is printable ASCII, else "=?utf-8?B?...?="
// words, each at most 75 characters, never splitting a character.
QByteArray EncodeHeaderText(const QString &AText);
// The content type of an attached file by its extension (case ignored).
QString AttachmentContentType(const QString &AFileName);
// The text part's content: the body, or for ectTextWithHTMLTags the body
// wrapped into an HTML page (its CR LF becoming "<br>" unless it holds "</p>"
// or "</div>").
QString EmailTextPart(TEmailContentType AType, const QString &ABody);
// The whole letter; a file that cannot be read, or an address that is none
// (EmailAddressProblem), raises Exception.
QByteArray BuildEmailMessage(const TEmailLetter &ALetter);
