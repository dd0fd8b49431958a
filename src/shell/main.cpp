/*
 * Hands the program's main routine to start_process and returns its exit code.
 */
#include "shell/start_process.h"

int main(int argc, char** argv) { return nalvio::start_process(argc, argv, nalvio::program_main); }
