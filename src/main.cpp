// The program's entry: the start-up of root/start.hpp, then the window's main loop.
#include "root/start.hpp"

int main(int argc, char** argv) { return root::run_program(argc, argv, {}); }
