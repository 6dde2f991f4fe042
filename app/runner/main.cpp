// The desktop runner: everything the app does lives in orbilune_app.
#include "app/orbilune_app.h"

int main(int argc, char** argv) { return orbilune::app::runApp(argc, argv); }
