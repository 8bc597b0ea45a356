/*
 * Hands the command line to startProgram; a normal return exits with 0.
 */
#include "app/startup.h"

int main(int argc, char** argv) { startProgram(argc, argv); }
