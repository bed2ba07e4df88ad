#pragma once
// The program's application object. Qt cannot carry an exception through its
// own code: one that leaves a slot, an event handler, a timer or a deferred
// call would end the program. The application object catches it where Qt
// dispatches the event and hands it to the application's exception handler
// (baPlatform: logged and, once the main window is up, shown as an error
// message); a silent abort stays silent, and the program runs on.
//
// It follows the windows' closes (baClosedWindows): the controls of a window
// that has closed are told of no change of the tables they show.
//
// Labels and tooltips show plain text unless a label asks for Qt::RichText.
// The allocator's heap comes on huge pages (cuHeapPages.h): made so at the
// start, and what it grew by marked again at every event.
//
//   TApplication app(argc, argv);   // in place of QApplication
//   return TApplication::exec();
#include <QApplication>

// Loads Qt's own translations for the program's language (Russian unless the
// command line chose another), from AFolder or, when it is empty, Qt's
// translations folder (Debian's package qt6-translations-l10n): Qt's
// dialogs (files, printing, colours) and the edits' context menus then speak
// the program's language, and Qt's widgets follow the Russian regional
// format (month names of calendars). Without the translations Qt stays in
// English and the program runs on: false, and a warning in the log.
bool InstallQtTranslations(const QString &AFolder = {});

class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *AReceiver, QEvent *AEvent) override;

    // How many exceptions the dispatch caught (tests read it).
    static int CaughtCount();
};
