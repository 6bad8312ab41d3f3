/*
 * Loads a song and writes its register dump: a pair whose second module passed its check gives two
 * numbered files, any other loaded song a single file under the name as typed.
 */
#include <ostream>

#include "audio/psgdump.h"
#include "cli/cli.h"

namespace brisko::cli {

int CmdPsg(const std::vector<std::string>& argv, TCommandContext& ctx) {
    TArgs args;
    std::string error;
    if (!args.Parse(argv, LoadValuedOptions, {}, error)) return UsageError(ctx, "psg", error);
    if (args.Positional().size() != 2) return UsageError(ctx, "psg", "expected IN and OUT.psg");
    const std::string& out = args.Positional()[1];
    std::optional<TLoadResult> r = LoadForCommand(args.Positional()[0], args, ctx);
    if (!r) return ExitFileError;

    if (r->Second && r->SecondPassedCheck) {
        // The || stops at the first failed write, so the second dump is then not even composed.
        if (!WriteOutput(PsgPairFileName(out, 1), PsgRegisterDump(r->Module, 1), ctx) ||
            !WriteOutput(PsgPairFileName(out, 2), PsgRegisterDump(*r->Second, 2), ctx))
            return ExitFileError;
        return ExitOk;
    }
    return WriteOutput(out, PsgRegisterDump(r->Module, 1), ctx) ? ExitOk : ExitFileError;
}

}  // namespace brisko::cli
