// Tellomar: property management for apartments, guest houses and small hotels.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellomar"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tellomar"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
