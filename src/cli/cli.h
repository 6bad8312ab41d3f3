#pragma once
// The `brisko` command-line tool: one table of commands over the core.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace brisko::cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFileError = 1;
inline constexpr int ExitUsage = 2;

// Parsed command arguments: positionals, "--name value" options and flags.
class TArgs {
public:
    // `valued` names the options that take a value; others are flags.
    // Returns false (and sets error) on an unknown option or a missing value.
    bool Parse(const std::vector<std::string>& argv, const std::vector<std::string_view>& valued,
               const std::vector<std::string_view>& flags, std::string& error);
    const std::vector<std::string>& Positional() const { return positional_; }
    bool Flag(std::string_view name) const;
    bool Has(std::string_view name) const;
    std::string Value(std::string_view name, std::string_view fallback = {}) const;

private:
    std::vector<std::string> positional_;
    std::vector<std::pair<std::string, std::string>> options_;
    std::vector<std::string> flags_;
};

struct TCommandContext {
    std::ostream& Out;
    std::ostream& Err;
    std::istream& In;
    bool Interactive = false;  // stdin and stderr are terminals
};

using TCommandFn = int (*)(const std::vector<std::string>& args, TCommandContext& ctx);

struct TCommand {
    std::string_view Name;
    std::string_view Summary;
    std::string_view Usage;  // full help text of the command
    TCommandFn Run;
};

const std::vector<TCommand>& Commands();

// Runs `brisko ARGS...`; returns the exit status.
int RunCli(const std::vector<std::string>& args, TCommandContext& ctx);

// Prints "usage error" text for a command and returns ExitUsage.
int UsageError(TCommandContext& ctx, std::string_view command, std::string_view message);

// The commands (one source file each).
int CmdInfo(const std::vector<std::string>& args, TCommandContext& ctx);
int CmdConvert(const std::vector<std::string>& args, TCommandContext& ctx);
int CmdFrames(const std::vector<std::string>& args, TCommandContext& ctx);
int CmdPsg(const std::vector<std::string>& args, TCommandContext& ctx);
int CmdRender(const std::vector<std::string>& args, TCommandContext& ctx);
int CmdPlay(const std::vector<std::string>& args, TCommandContext& ctx);
int CmdEdit(const std::vector<std::string>& args, TCommandContext& ctx);
int CmdExport(const std::vector<std::string>& args, TCommandContext& ctx);

}  // namespace brisko::cli

#include <optional>

#include "formats/loader.h"

namespace brisko::cli {

// Options shared by the commands that read modules.
inline const std::vector<std::string_view> LoadValuedOptions = {
    "turbosound",   "features-level",   "header",        "fxm-length",
    "fxm-loop",     "fxm-tempo",        "fxm-pattern-size", "fxm-transpose", "fxm-andsix"};

// Loads `path` with the settings the options stand for; prints the system's
// error text (prefixed by its box title) and returns nullopt on failure.
std::optional<TLoadResult> LoadForCommand(const std::string& path, const TArgs& args, TCommandContext& ctx);

// Writes `data` to `path` safely; prints the error and returns false on failure.
bool WriteOutput(const std::string& path, std::string_view data, TCommandContext& ctx);

// Whether OUT's extension names a module format the tool writes (.zk2, .pt3).
bool IsModuleOutput(const std::string& path);
// Writes one module, or a pair, in the format of the extension; prints what
// went wrong and returns the exit status.
int WriteModuleOutput(const std::string& path, const TModule& first, const TModule* second, TCommandContext& ctx);

}  // namespace brisko::cli
