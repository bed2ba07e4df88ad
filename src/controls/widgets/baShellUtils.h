#pragma once
// Shell calls (open a document or link, run a program, write a mail, pick a
// folder) with their error messages, and the widget side of the core's wait
// cursor, message box and system colours.
#include <QMessageBox>
#include <QString>

#include <functional>

// Asks the shell to perform AVerb ("open"; other verbs open too) on AFileName
// with AParams, under the wait cursor: a link or a document opens in its
// program, an executable file starts with the parameters. AResult gets the
// shell's result (above 32 on success; 2 file not found, 3 path not found,
// 5 access denied, 31 no program for the file). With ARaiseOnError a failure
// raises "File not found: %1", "Path not found: %1" or "ShellExecute error
// (%d) to launch "%s"".
bool ExecuteFile(const QString &AFileName, const QString &AParams = {},
                 const QString &AVerb = QStringLiteral("open"), bool ARaiseOnError = true,
                 int *AResult = nullptr);
// Opens a file or link under the wait cursor; raises "ShellExecute error (%d)
// to open "%s"" on failure.
bool OpenDocument(const QString &AFileName);
// Opens "mailto:" + AAddress in the mail program.
bool SendMailTo(const QString &AAddress);
// The folder picker, rooted at ARoot when given, starting at AFolder when it
// exists (otherwise AFolder is cleared first); True and the folder on OK.
bool BrowseForFolder(const QString &ATitle, const QString &ARoot, QString &AFolder);

// The call that does the shell's work (file, parameters, verb → result code).
// Tests replace it; an empty function restores the default.
using TShellExecute = std::function<int(const QString &, const QString &, const QString &)>;
void SetShellExecute(TShellExecute AShell);

// Installs the widget side of the core's services: the wait cursor as Qt's
// override cursor, message boxes as QMessageBox, system colours from the
// application's palette, the progress window, the compaction question and
// the derived image indexes. Called once at start.
void InstallSystemUI();
// Gives the box's standard buttons the program's own captions ("Да", "Нет",
// "Отмена", …) in place of the toolkit's English ones.
void CaptionMessageBoxButtons(QMessageBox &ABox);
// The look of the program's message boxes, as its windows have it: the
// drawings of the system's icon theme (breeze) for the box's icon at 48
// pixels and any scale, the text on the window's light content colour
// rather than the grey of dialog faces, and room around it; the text
// keeps its whole width.
void StyleMessageBox(QMessageBox &ABox);
// The buttons and the answer of a message box with Windows flags.
QMessageBox::StandardButtons MessageBoxButtons(int AFlags);
QMessageBox::Icon MessageBoxIcon(int AFlags);
QMessageBox::StandardButton MessageBoxDefaultButton(int AFlags);
int MessageBoxResult(QMessageBox::StandardButton AButton);
