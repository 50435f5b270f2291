/*
 * Stops the process when a harness finds a broken rule, and supplies the one Qt application that
 * some harnesses need.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

namespace kovra::fuzz {

void broken(const char *rule, const QString &detail)
{
    std::fprintf(stderr, "fuzz rule broken: %s\n%s\n", rule, detail.left(2000).toUtf8().constData());
    std::abort();
}

void ensureApplication(bool gui)
{
    if (QCoreApplication::instance())
        return;
    // Qt refers to argc and argv for the application's whole life, so they are static.
    static int argc = 1;
    static char name[] = "kovra-fuzz";
    static char *argv[] = {name, nullptr};
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    } else {
        new QCoreApplication(argc, argv);
    }
}

} // namespace kovra::fuzz
