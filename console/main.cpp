/*
 * Joins the arguments into one command tail and returns Run's result as the exit code.
 */
#include "console/Console.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vbk::console::Run(vbk::console::FormCommandTail(args), stdout);
}
