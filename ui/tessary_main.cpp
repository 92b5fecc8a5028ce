// The program `tessary`.
#include "ui/tray_application.h"

int main(int argc, char** argv) { return tessary::runTrayApplication(argc, argv); }
