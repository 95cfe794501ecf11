/*
 * Hands the process arguments to ZelboMain and returns its exit code.
 */
#include "framework/modappli.h"

int main(int argc, char** argv) { return ZelboMain(argc, argv); }
