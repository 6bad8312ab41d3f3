#include <ostream>

#include "cli/cli.h"
#include "formats/filesys.h"

namespace brisko::cli {

std::optional<TLoadResult> LoadForCommand(const std::string& path, const TArgs&, TCommandContext& ctx) {
    TLoadOptions options;
    TLoadResult r = LoadTrackerModule(path, options);
    if (!r.Ok) {
        ctx.Err << r.ErrorLine() << '\n';
        return std::nullopt;
    }
    return r;
}

bool WriteOutput(const std::string& path, std::string_view data, TCommandContext& ctx) {
    std::string error;
    if (WriteFileAtomically(path, data, error)) return true;
    ctx.Err << "Can't write file: \"" << path << "\": " << error << '\n';
    return false;
}

}  // namespace brisko::cli
