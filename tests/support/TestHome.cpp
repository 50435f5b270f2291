// Linked as an object file into every test executable (not through the
// static library, where an unreferenced file would be left out), so that
// every test process gets its own KOVRA_HOME before anything runs and no
// test can reach a real user's files.
#include <QTemporaryDir>
#include <QtGlobal>

namespace {
QTemporaryDir *homeDir = nullptr;
void setTempHome()
{
    homeDir = new QTemporaryDir();
    qputenv("KOVRA_HOME", homeDir->path().toUtf8());
}
Q_CONSTRUCTOR_FUNCTION(setTempHome)
} // namespace
