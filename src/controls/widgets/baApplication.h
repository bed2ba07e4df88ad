#pragma once
// The program's application object. Qt cannot carry an exception through its
// own code: one that leaves a slot, an event handler, a timer or a deferred
// call would end the program. The application object catches it where Qt
// dispatches the event and hands it to the application's exception handler
// (baPlatform: logged and, once the main window is up, shown as an error
// message); a silent abort stays silent, and the program runs on.
//
//   TApplication app(argc, argv);   // in place of QApplication
//   return TApplication::exec();
#include <QApplication>

class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *AReceiver, QEvent *AEvent) override;

    // How many exceptions the dispatch caught (tests read it).
    static int CaughtCount();
};
