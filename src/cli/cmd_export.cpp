#include <ostream>

#include "cli/cli.h"

namespace brisko::cli {

int CmdExport(const std::vector<std::string>&, TCommandContext& ctx) {
    ctx.Err << "brisko export: not available yet\n";
    return ExitUsage;
}

}  // namespace brisko::cli
