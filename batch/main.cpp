/*
 * Passes the arguments, without the program name, to Main.
 */
#include "batch/Batch.h"

int main(int argc, char* argv[]) {
    return vbk::batch::Main(std::vector<std::string>(argv + 1, argv + argc));
}
