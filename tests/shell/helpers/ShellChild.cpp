// The child program of the shell tests that need a second process:
//
//   lock <folder>   takes the lock of the account folder and prints "locked",
//                   or prints "busy" when another process holds it; then keeps
//                   the lock until its standard input closes
#include "shell/main/unAccountLock.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || args[1] != QLatin1String("lock"))
        return 2;
    std::unique_ptr<TAccountLock> lock = TAccountLock::TryLock(args[2]);
    std::puts(lock ? "locked" : "busy");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
