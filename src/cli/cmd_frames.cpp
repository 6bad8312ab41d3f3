#include <ostream>

#include "cli/cli.h"

namespace brisko::cli {

int CmdFrames(const std::vector<std::string>&, TCommandContext& ctx) {
    ctx.Err << "brisko frames: not available yet\n";
    return ExitUsage;
}

}  // namespace brisko::cli
