/*
 * Chooses the module format from the output path's extension, composes the complete file in memory
 * and then hands it to WriteOutput. A composition that fails therefore returns before that write
 * is attempted.
 */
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

// Returns a pointer into the constant table, valid for the whole run, or null when no row has this
// extension.
const TWriterRow* WriterFor(const std::string& path) {
    const std::string ext = LowerExtension(path);
    for (const TWriterRow& w : Writers)
        if (w.Extension == ext) return &w;
    return nullptr;
}

}  // namespace

bool IsModuleOutput(const std::string& path) { return WriterFor(path) != nullptr; }

int WriteModuleOutput(const std::string& path, const TModule& first, const TModule* second, TCommandContext& ctx) {
    const TWriterRow* writer = WriterFor(path);
    if (!writer) {
        ctx.Err << "brisko: unknown output extension \"" << LowerExtension(path) << "\"\n";
        return ExitUsage;
    }
    std::string data;
    const TSaveResult saved = ComposeModuleFile(first, second, writer->Text, path, data);
    if (!saved.Ok) {
        ctx.Err << saved.ErrorTitle << ": " << saved.ErrorText << '\n';
        return ExitFileError;
    }
    // Losing the second module is a warning, not a failure: the first is still written, and the
    // exit code depends on that write alone.
    if (saved.SecondDropped)
        ctx.Err << "warning: " << saved.ErrorText << " Only the first module of the pair was written.\n";
    return WriteOutput(path, data, ctx) ? ExitOk : ExitFileError;
}

}  // namespace brisko::cli
