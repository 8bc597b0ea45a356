/*
 * Holds the one Program object, built when program() is first called.
 */
#include "app/program.h"

Program& program() {
    static Program instance;
    return instance;
}
