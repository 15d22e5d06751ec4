/*
 * Process entry point: passes the arguments to ember::Main and returns its status.
 */
#include "apps/ember/runner.h"

int main(int argc, char** argv) { return ember::Main(argc, argv); }
