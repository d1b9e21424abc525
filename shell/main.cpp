#include "shell/Application.h"

int main(int argc, char** argv) {
    return vbk::shell::RunVerbatik(argc, argv);
}
