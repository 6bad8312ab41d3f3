/*
 * Passes the arguments after the program name to RunCli; the session is interactive only when
 * stdin and stderr are both terminals.
 */
#include <unistd.h>

#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    brisko::cli::TCommandContext ctx{std::cout, std::cerr, std::cin,
                                     isatty(STDIN_FILENO) && isatty(STDERR_FILENO)};
    return brisko::cli::RunCli(args, ctx);
}
