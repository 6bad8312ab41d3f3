#include <ostream>

#include "cli/cli.h"

namespace brisko::cli {

int CmdEdit(const std::vector<std::string>&, TCommandContext& ctx) {
    ctx.Err << "brisko edit: not available yet\n";
    return ExitUsage;
}

}  // namespace brisko::cli
