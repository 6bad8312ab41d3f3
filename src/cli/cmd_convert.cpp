#include <ostream>

#include "cli/cli.h"
#include "formats/filesys.h"
#include "formats/savemodule.h"

namespace brisko::cli {
namespace {

// Output formats by extension: the two the program saves.
struct TWriterRow {
    std::string_view Extension;
    bool Text;
};

constexpr TWriterRow Writers[] = {
    {".zk2", true},
    {".pt3", false},
};

}  // namespace

int CmdConvert(const std::vector<std::string>& argv, TCommandContext& ctx) {
    TArgs args;
    std::string error;
    if (!args.Parse(argv, LoadValuedOptions, {}, error)) return UsageError(ctx, "convert", error);
    if (args.Positional().size() != 2) return UsageError(ctx, "convert", "expected IN and OUT");
    const std::string& in = args.Positional()[0];
    const std::string& out = args.Positional()[1];
    const std::string ext = LowerExtension(out);
    const TWriterRow* writer = nullptr;
    for (const TWriterRow& w : Writers)
        if (w.Extension == ext) writer = &w;
    if (!writer) return UsageError(ctx, "convert", "unknown output extension \"" + ext + "\"");

    std::optional<TLoadResult> r = LoadForCommand(in, args, ctx);
    if (!r) return ExitFileError;
    std::string data;
    const TSaveResult saved = ComposeModuleFile(r->Module, r->Second ? &*r->Second : nullptr, writer->Text, out, data);
    if (!saved.Ok) {
        ctx.Err << saved.ErrorTitle << ": " << saved.ErrorText << '\n';
        return ExitFileError;
    }
    if (saved.SecondDropped)
        ctx.Err << "warning: " << saved.ErrorText << " Only the first module of the pair was written.\n";
    return WriteOutput(out, data, ctx) ? ExitOk : ExitFileError;
}

}  // namespace brisko::cli
