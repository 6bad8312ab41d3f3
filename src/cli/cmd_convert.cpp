/*
 * Converts one module file into another: the arguments and the output extension are checked before
 * the input is loaded, so a usage error costs no file access, and a second module, when the load
 * yields one, goes to the writer too.
 */
#include <ostream>

#include "cli/cli.h"
#include "formats/filesys.h"

namespace brisko::cli {

int CmdConvert(const std::vector<std::string>& argv, TCommandContext& ctx) {
    TArgs args;
    std::string error;
    if (!args.Parse(argv, LoadValuedOptions, {}, error)) return UsageError(ctx, "convert", error);
    if (args.Positional().size() != 2) return UsageError(ctx, "convert", "expected IN and OUT");
    const std::string& in = args.Positional()[0];
    const std::string& out = args.Positional()[1];
    if (!IsModuleOutput(out)) return UsageError(ctx, "convert", "unknown output extension \"" + LowerExtension(out) + "\"");

    std::optional<TLoadResult> r = LoadForCommand(in, args, ctx);
    if (!r) return ExitFileError;
    return WriteModuleOutput(out, r->Module, r->Second ? &*r->Second : nullptr, ctx);
}

}  // namespace brisko::cli
