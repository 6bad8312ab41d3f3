#include <ostream>

#include "cli/cli.h"

namespace brisko::cli {

int CmdPlay(const std::vector<std::string>&, TCommandContext& ctx) {
    ctx.Err << "brisko play: not available yet\n";
    return ExitUsage;
}

}  // namespace brisko::cli
