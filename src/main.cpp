// The program's entry: start-up steps 1 to 9, then the window's main loop.
#include "root/start.hpp"

int main(int argc, char** argv) { return root::run_program(argc, argv, {}); }
