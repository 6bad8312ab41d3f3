#include <ostream>

#include "cli/cli.h"
#include "formats/filesys.h"
#include "formats/trfuncs.h"

namespace brisko::cli {
namespace {

// Writers by output extension. Returns false with `error` set on failure.
using TWriterFn = bool (*)(const TModule& first, const TModule* second, std::string& out, std::string& error);

bool WriteText(const TModule& first, const TModule* second, std::string& out, std::string&) {
    out = WriteTextModuleFile(first, second);
    return true;
}

struct TWriterRow {
    std::string_view Extension;
    TWriterFn Write;
};

constexpr TWriterRow Writers[] = {
    {".zk2", WriteText},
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
    if (!writer->Write(r->Module, r->Second ? &*r->Second : nullptr, data, error)) {
        ctx.Err << error << '\n';
        return ExitFileError;
    }
    return WriteOutput(out, data, ctx) ? ExitOk : ExitFileError;
}

}  // namespace brisko::cli
