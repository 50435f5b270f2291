// The program's entry: makes the application object, puts the program
// together (app/Program.h) and hands over to the start-up sequence.

#include "Program.h"

#include "core/GuardedApplication.h"
#include "core/Startup.h"

int main(int argc, char *argv[])
{
    // Any exception an event handler lets through ends in the error report.
    kovra::core::GuardedApplication app(argc, argv);
    kovra::app::sastaviProgram();
    if (kovra::core::Main() == kovra::core::IshodStarta::Kraj)
        return 0;
    const int rc = app.exec();
    kovra::app::rasklopiProgram();
    return rc;
}
