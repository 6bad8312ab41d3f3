#include <ostream>

#include "cli/cli.h"

namespace brisko::cli {

int CmdRender(const std::vector<std::string>&, TCommandContext& ctx) {
    ctx.Err << "brisko render: not available yet\n";
    return ExitUsage;
}

}  // namespace brisko::cli
