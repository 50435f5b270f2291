// The program's entry: the application object, the composition
// (app/Program.h) and the start-up sequence, all in `pokreni`.

#include "Program.h"

int main(int argc, char *argv[])
{
    return kovra::app::pokreni(argc, argv);
}
