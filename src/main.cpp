/*
 * Hands the program's arguments to the workstation and returns its exit status.
 */
#include "app/ExamWorkstation.h"

int main(int argc, char** argv) { return usws::runWorkstation(argc, argv); }
