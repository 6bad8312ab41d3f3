#pragma once
// Runs the brisko tool in-process, as the tests of its commands do.
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace brisko::cli {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

// `input` is what the command reads from standard input; `interactive`
// stands for a terminal on standard input and error.
inline TRun Brisko(const std::vector<std::string>& args, const std::string& input = {}, bool interactive = false) {
    std::ostringstream out, err;
    std::istringstream in(input);
    TCommandContext ctx{out, err, in, interactive};
    const int status = RunCli(args, ctx);
    return {status, out.str(), err.str()};
}

}  // namespace brisko::cli
