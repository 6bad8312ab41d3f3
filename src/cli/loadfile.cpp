/*
 * Loads the input module on behalf of the commands and writes their finished output, reporting
 * problems on the error stream. LoadForCommand first turns the shared load options into reader
 * settings, then gives the reader the conversion overrides and an object that answers its
 * questions. An empty result means that the reason has already been printed, so a caller only has
 * to choose its exit code.
 */
#include <istream>
#include <ostream>

#include "cli/cli.h"
#include "formats/filesys.h"
#include "formats/fxmparams.h"

namespace brisko::cli {
namespace {

// The reader's yes/no questions: answered by --turbosound, or asked on the
// terminal ("ask", when there is one; No otherwise).
class TCliQuestions final : public TLoadQuestions {
public:
    // The mode is expected to be ask, yes or no, which ApplyLoadOptions has checked before this
    // object is made.
    TCliQuestions(std::string mode, TCommandContext& ctx) : mode_(std::move(mode)), ctx_(ctx) {}
    bool AskYesNo(std::string_view question) override {
        if (mode_ == "yes") return true;
        if (mode_ == "no" || !ctx_.Interactive) return false;
        // The prompt goes to the error stream, which keeps it out of output that is being
        // redirected, and is flushed so that it shows before the wait for input.
        ctx_.Err << question << " [y/N] " << std::flush;
        std::string answer;
        // End of input counts as No, as does every answer not listed below, an empty line
        // included.
        if (!std::getline(ctx_.In, answer)) return false;
        return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
    }

private:
    std::string mode_;
    TCommandContext& ctx_;
};

// Each "detect" turns detection on and leaves the fixed value alone; any explicit choice turns
// detection off and sets it. The --turbosound value is only validated here, since the questions
// object reads it again later.
bool ApplyLoadOptions(const TArgs& args, TCoreSettings& s, std::string& error) {
    const std::string level = args.Value("features-level", "detect");
    if (level == "detect") {
        s.DetectFeaturesLevel = true;
    } else if (level == "0" || level == "1" || level == "2") {
        s.DetectFeaturesLevel = false;
        s.FeaturesLevel = level[0] - '0';
    } else {
        error = "--features-level must be 0, 1, 2 or detect";
        return false;
    }
    const std::string header = args.Value("header", "detect");
    if (header == "detect") {
        s.DetectModuleHeader = true;
    } else if (header == "native" || header == "pt") {
        s.DetectModuleHeader = false;
        s.BriskoModuleHeader = header == "native";
    } else {
        error = "--header must be native, pt or detect";
        return false;
    }
    const std::string ts = args.Value("turbosound", "ask");
    if (ts != "ask" && ts != "yes" && ts != "no") {
        error = "--turbosound must be ask, yes or no";
        return false;
    }
    return true;
}

// The Fuxoft AY Language conversion parameters given on the command line;
// the import proposes the others.
bool ApplyFXMOptions(const TArgs& args, TFXMParamsOverride& fxm, std::string& error) {
    struct TField {
        std::string_view Option;
        std::optional<int> TFXMParams::*Field;
    };
    static constexpr TField fields[] = {
        {"fxm-length", &TFXMParams::Length},          {"fxm-loop", &TFXMParams::LoopInterrupt},
        {"fxm-tempo", &TFXMParams::Tempo},            {"fxm-pattern-size", &TFXMParams::PatternSize},
        {"fxm-transpose", &TFXMParams::Transpose},    {"fxm-andsix", &TFXMParams::AndSix},
    };
    for (const TField& f : fields) {
        // Options that were not given leave their field empty, which is how the import knows what
        // to propose itself.
        if (!args.Has(f.Option)) continue;
        const std::optional<int> v = TFXMParams::ParseField(args.Value(f.Option));
        if (!v) {
            error = "--" + std::string(f.Option) + " must be an integer";
            return false;
        }
        // The member pointer from the table picks the field; the dot binds tighter than the .*
        // operator, so this reads as (fxm.Given).*(f.Field).
        fxm.Given.*f.Field = v;
    }
    return true;
}

}  // namespace

std::optional<TLoadResult> LoadForCommand(const std::string& path, const TArgs& args, TCommandContext& ctx) {
    TLoadOptions options;
    std::string error;
    if (!ApplyLoadOptions(args, options.Settings, error)) {
        ctx.Err << "brisko: " << error << '\n';
        return std::nullopt;
    }
    TFXMParamsOverride fxm;
    if (!ApplyFXMOptions(args, fxm, error)) {
        ctx.Err << "brisko: " << error << '\n';
        return std::nullopt;
    }
    // The options hold plain pointers to fxm and questions, so both locals must live until
    // LoadTrackerModule has returned.
    options.FXMParams = &fxm;
    TCliQuestions questions(args.Value("turbosound", "ask"), ctx);
    options.Questions = &questions;
    TLoadResult r = LoadTrackerModule(path, options);
    if (!r.Ok) {
        ctx.Err << r.ErrorLine() << '\n';
        if (r.ErrorText == FXMLengthUnknown) ctx.Err << "Give them with --fxm-length N --fxm-loop N.\n";
        return std::nullopt;
    }
    if (!r.SecondProblem.empty()) ctx.Err << "warning: " << r.SecondProblem << '\n';
    // Only a warning: the second module stays in the result, and callers must test
    // SecondPassedCheck before using it.
    if (r.Second && !r.SecondPassedCheck) ctx.Err << "warning: second module: " << ModuleLoadingError << '\n';
    return r;
}

bool WriteOutput(const std::string& path, std::string_view data, TCommandContext& ctx) {
    std::string error;
    if (WriteFileAtomically(path, data, error)) return true;
    ctx.Err << "Can't write file: \"" << path << "\": " << error << '\n';
    return false;
}

}  // namespace brisko::cli
