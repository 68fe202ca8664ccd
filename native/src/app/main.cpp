/*
 * Hands the process arguments to run and exits with its status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return tovalune::app::run(argc, argv); }
