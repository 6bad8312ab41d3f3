#include <ostream>

#include "cli/cli.h"

namespace brisko::cli {

int CmdPsg(const std::vector<std::string>&, TCommandContext& ctx) {
    ctx.Err << "brisko psg: not available yet\n";
    return ExitUsage;
}

}  // namespace brisko::cli
