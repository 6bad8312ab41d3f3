// `brisko edit`: a module opened as a new editor window would, then a script
// of keys pressed and released in its pattern view, then the module saved.
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/cli.h"
#include "editor/editorwindow.h"
#include "formats/filesys.h"
#include "formats/savemodule.h"

namespace brisko::cli {
namespace {

// Keys go to the window whose pattern view has the focus (the cursor may
// move into the other window of a TurboSound pair); messages go to stderr.
class TScriptHost final : public TEditorHost {
public:
    explicit TScriptHost(std::ostream& err) : err_(err) {}
    TEditorWindow* Focused = nullptr;
    void Focus(TEditorWindow& w, TFocusTarget t) override {
        // Requests for other targets, or for the window that already has the focus, are dropped,
        // so FocusGained runs only when the focus really moves.
        if (t != TFocusTarget::PatternView || &w == Focused) return;
        // Focused is null until the first call; after that the old window hears of the loss before
        // the new one is told it has the focus.
        if (Focused) Focused->FocusLost();
        Focused = &w;
        w.FocusGained();
    }
    void ShowMessage(TEditorWindow&, std::string_view text) override { err_ << "message: " << text << '\n'; }

private:
    std::ostream& err_;
};

bool ParseInt(const std::string& s, int lo, int hi, int& out) {
    std::istringstream in(s);
    int v = 0;
    char rest = 0;
    // The second read has to fail: it skips white space and picks up a leftover character, so "5x"
    // and "3.5" are refused while "5 " passes. The result is stored only on success, so a refused
    // text leaves the caller's value alone.
    if (!(in >> v) || (in >> rest) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// "NAME=VALUE,..." with the configuration's key names.
bool ApplyOptions(const std::string& list, TEditorSettings& s, std::string& error) {
    struct TBoolOption {
        std::string_view Name;
        // A pointer to member lets one loop set whichever flag the name selects; a new on/off
        // option needs only a row in the table.
        bool TEditorSettings::*Field;
    };
    static constexpr TBoolOption bools[] = {
        {"EnvelopeAsNote", &TEditorSettings::EnvelopeAsNote},
        {"DupNoteParams", &TEditorSettings::DupNoteParams},
        {"MoveBetweenPatrns", &TEditorSettings::MoveBetweenPatrns},
        {"DecBaseLines", &TEditorSettings::DecBaseLines},
        {"DecBaseNoise", &TEditorSettings::DecBaseNoise},
        {"DisableCtrlClick", &TEditorSettings::DisableCtrlClick},
    };
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(start, comma - start);
        // For the last item comma equals the size, so start passes the end and the loop stops. A
        // trailing comma is therefore harmless, but an empty item between two commas has an empty
        // name and is reported as unknown.
        start = comma + 1;
        const std::size_t eq = item.find('=');
        // Without '=' eq is npos and the whole item becomes the name. The value is then empty and
        // fails ParseInt, so "DecBaseLines" alone is answered with "must be 0 or 1".
        const std::string name = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        int v = 0;
        bool known = false;
        for (const TBoolOption& b : bools)
            if (b.Name == name) {
                known = true;
                if (!ParseInt(value, 0, 1, v)) {
                    error = "--options: " + name + " must be 0 or 1";
                    return false;
                }
                s.*b.Field = v == 1;
            }
        if (name == "ChanAllocIndex") {
            known = true;
            if (!ParseInt(value, 0, ChannelAllocationCount - 1, v)) {
                error = "--options: ChanAllocIndex must be 0 to 6";
                return false;
            }
            s.ChanAllocIndex = v;
        }
        if (!known) {
            error = "--options: unknown option \"" + name + "\"";
            return false;
        }
    }
    return true;
}

// These defaults stand for options that were not given, because ReadWindowOptions writes only the
// fields whose option is present.
struct TWindowOptions {
    int Octave = 3;
    int Step = 0;
    bool AutoEnv = false;
    int Tone = 1, Env = 1;
};

bool ReadWindowOptions(const TArgs& args, TWindowOptions& o, std::string& error) {
    if (args.Has("octave") && !ParseInt(args.Value("octave"), MinOctave, MaxOctave, o.Octave)) {
        error = "--octave must be 1 to 8";
        return false;
    }
    if (args.Has("auto-step") && !ParseInt(args.Value("auto-step"), -MaxAutoStep, MaxAutoStep, o.Step)) {
        error = "--auto-step must be -64 to 64";
        return false;
    }
    if (args.Has("auto-envelope")) {
        const std::string ratio = args.Value("auto-envelope");
        const std::size_t colon = ratio.find(':');
        // "3:2" gives Tone 3 and Env 2. The colon must be tested first: with npos, colon + 1 would
        // wrap to 0 and the second half would be read from the whole text.
        if (colon == std::string::npos || !ParseInt(ratio.substr(0, colon), 1, 9, o.Tone) ||
            !ParseInt(ratio.substr(colon + 1), 1, 9, o.Env)) {
            error = "--auto-envelope must be A:B with A and B from 1 to 9";
            return false;
        }
        o.AutoEnv = true;
    }
    return true;
}

void ApplyWindowOptions(TEditorWindow& w, const TWindowOptions& o) {
    w.SetOctave(o.Octave);
    w.SetStepValue(o.Step);
    // A step of 0 switches auto-step off; a negative step counts as on.
    w.AutoStep = o.Step != 0;
    w.AutoEnv = o.AutoEnv;
    w.AutoEnvTone = o.Tone;
    w.AutoEnvEnv = o.Env;
    // The preset stays -1 when the ratio matches no entry of the preset table.
    w.AutoEnvPreset = -1;
    for (int i = 0; i < AutoEnvPresetCount; ++i)
        if (AutoEnvPresets()[static_cast<std::size_t>(i)].Tone == o.Tone &&
            AutoEnvPresets()[static_cast<std::size_t>(i)].Env == o.Env)
            w.AutoEnvPreset = i;
}

}  // namespace

int CmdEdit(const std::vector<std::string>& argv, TCommandContext& ctx) {
    TArgs args;
    std::string error;
    // A copy of the shared load options, extended here, so that whatever LoadForCommand reads from
    // args is accepted by this command as well.
    std::vector<std::string_view> valued = LoadValuedOptions;
    valued.insert(valued.end(), {"keys", "octave", "auto-step", "auto-envelope", "options"});
    if (!args.Parse(argv, valued, {"show-cursor"}, error)) return UsageError(ctx, "edit", error);
    if (args.Positional().size() != 2) return UsageError(ctx, "edit", "expected IN and OUT");
    if (!args.Has("keys")) return UsageError(ctx, "edit", "--keys SCRIPT is required");
    const std::string& in = args.Positional()[0];
    const std::string& out = args.Positional()[1];
    if (!IsModuleOutput(out)) return UsageError(ctx, "edit", "unknown output extension \"" + LowerExtension(out) + "\"");

    // The script and the options are parsed before the input is opened, so a mistake in them ends
    // the command before a file is read or written.
    const auto keys = ParseKeyScript(args.Value("keys"), error);
    if (!keys) return UsageError(ctx, "edit", error);
    TEditorSettings settings;
    TWindowOptions windowOptions;
    if (!ApplyOptions(args.Value("options"), settings, error) || !ReadWindowOptions(args, windowOptions, error))
        return UsageError(ctx, "edit", error);

    std::optional<TLoadResult> r = LoadForCommand(in, args, ctx);
    if (!r) return ExitFileError;

    // Both windows receive the host's address, so it is declared before them and outlives them.
    TScriptHost host(ctx.Err);
    auto first = std::make_unique<TEditorWindow>(settings, nullptr, &host);
    // From here on the module lives in the window and r->Module is moved from. r->Second is a
    // separate object and can still be tested and moved below.
    first->OpenModule(std::move(r->Module));
    std::unique_ptr<TEditorWindow> second;
    if (r->Second) {
        second = std::make_unique<TEditorWindow>(settings, nullptr, &host);
        second->OpenModule(std::move(*r->Second));
        // The partner links are plain pointers; the two unique_ptrs here keep the ownership. Both
        // are set before the first key is sent.
        first->Partner = second.get();
        second->Partner = first.get();
        ApplyWindowOptions(*second, windowOptions);
    }
    ApplyWindowOptions(*first, windowOptions);
    // Must come before the key loop, which dereferences Focused without a test.
    host.Focus(*first, TFocusTarget::PatternView);

    for (const TKeyChord& k : *keys) {
        // Looked up again for each chord, since a key may have moved the focus. Within one chord w
        // stays fixed, so the release goes to the window that got the press.
        TEditorWindow& w = *host.Focused;
        w.KeyDown(TKeyEvent{k.Key, k.Shift, false, true});
        w.KeyDown(TKeyEvent{k.Key, k.Shift, false, false});
    }

    if (args.Flag("show-cursor")) {
        const TEditorWindow& w = *host.Focused;
        ctx.Out << "window " << (&w == first.get() ? 1 : 2) << " position " << w.PositionNumber << " pattern "
                << w.PatNum << " line " << w.Tracks.CurrentLine() << " stop " << w.Tracks.CursorX << '\n';
    }

    // The modules are taken from the windows, which hold the edited data, and in load order rather
    // than by which window has the focus.
    return WriteModuleOutput(out, first->Module, second ? &second->Module : nullptr, ctx);
}

}  // namespace brisko::cli
