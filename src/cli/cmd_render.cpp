/*
 * Turns the command line into export options, loads the module and renders it to a WAV file. The
 * options parsed here are checked before the load, so a mistake in them is reported without
 * reading the input; the position range is compared with the song's length afterwards. The export
 * gets two hooks: a flag that the SIGINT handler sets to cancel it and, in an interactive session,
 * a callback that redraws the progress bar. Both the guard and the bar are locals that outlast the
 * export call.
 */
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <ostream>

#include "audio/ExportWav.h"
#include "chip/mixer.h"
#include "cli/cli.h"

namespace brisko::cli {
namespace {

std::atomic<bool> Interrupted{false};
// A signal handler may touch an atomic only if it is lock-free, since a lock could be held by the
// very code it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free, "the Ctrl+C handler sets it");

extern "C" void OnInterrupt(int) { Interrupted.store(true); }

// Ctrl+C cancels the export for as long as this lives.
class TInterruptGuard {
public:
    TInterruptGuard() {
        // The flag is cleared before the handler goes in: a cancelled earlier export must not stop
        // this one, and a Ctrl+C after installation must not be wiped out.
        Interrupted = false;
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        installed_ = sigaction(SIGINT, &sa, &old_) == 0;
    }
    // The previous handler returns only if ours was installed; otherwise old_ holds nothing worth
    // restoring.
    ~TInterruptGuard() {
        if (installed_) sigaction(SIGINT, &old_, nullptr);
    }
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

private:
    struct sigaction old_ {};
    bool installed_ = false;
};

// Succeeds only when the whole text is one decimal int: "12x", "", " 12", "+12" and an overflowing
// number all fail, while "-3" passes, so callers check the range themselves. A failed parse can
// still have changed value ("12x" leaves 12).
bool ParseInt(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end;
}

bool OneOf(int v, std::initializer_list<int> allowed) {
    for (int a : allowed)
        if (a == v) return true;
    return false;
}

// Draws "[#####.....]  45%" on stderr when the percentage changes.
class TProgressBar {
public:
    explicit TProgressBar(std::ostream& err) : err_(err) {}
    void Show(int done, int total) {
        // An empty total counts as finished, which also avoids dividing by zero. At 18 of 40 steps
        // this gives 45, and the bar below shows 18 marks and 22 dots.
        const int percent = total > 0 ? std::min(100, done * 100 / total) : 100;
        if (percent == shown_) return;
        shown_ = percent;
        constexpr int Width = 40;
        const int filled = percent * Width / 100;
        err_ << "\rExport to wav... [" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(Width - filled), '.') << "] " << percent << "%" << std::flush;
    }
    void End() {
        if (shown_ >= 0) err_ << '\n';
    }

private:
    std::ostream& err_;
    // Starts at -1 so that 0% differs from it and is drawn, and so that End adds no newline when
    // nothing was shown.
    int shown_ = -1;
};

}  // namespace

int CmdRender(const std::vector<std::string>& argv, TCommandContext& ctx) {
    TArgs args;
    std::string error;
    std::vector<std::string_view> valued = LoadValuedOptions;
    valued.insert(valued.end(), {"rate", "bits", "channels", "chip", "repeats", "positions", "alloc", "engine"});
    if (!args.Parse(argv, valued, {}, error)) return UsageError(ctx, "render", error);
    if (args.Positional().size() != 2) return UsageError(ctx, "render", "expected IN and OUT.wav");

    // The defaults are those of the export options.
    TWavExportOptions opt;
    opt.SampleRate = ExportSampleRateOfIndex(1);
    opt.Bits = ExportBitsOfIndex(0);
    opt.Channels = 2;
    opt.Chip = TChipType::YM;
    opt.LoopRepeats = 0;

    const std::string engine = args.Value("engine", "hifi");
    if (engine == "hifi")
        opt.Engine = TRenderEngine::HiFi;
    else if (engine == "quality")
        opt.Engine = TRenderEngine::Quality;
    else if (engine == "performance")
        opt.Engine = TRenderEngine::Performance;
    else
        return UsageError(ctx, "render", "--engine must be hifi, quality or performance");
    // The engine is settled first because the permitted rates and sample sizes depend on it.
    const bool hifi = opt.Engine == TRenderEngine::HiFi;

    if (args.Has("rate")) {
        if (!ParseInt(args.Value("rate"), opt.SampleRate) ||
            !OneOf(opt.SampleRate, {22050, 44100, 48000, 88200, 96000, 192000}))
            return UsageError(ctx, "render", "--rate must be 22050, 44100, 48000, 88200, 96000 or 192000");
        if (!hifi && opt.SampleRate > 96000)
            return UsageError(ctx, "render", "rates above 96000 need --engine hifi");
    }
    if (args.Has("bits")) {
        if (!ParseInt(args.Value("bits"), opt.Bits) || !(hifi ? OneOf(opt.Bits, {16, 24, 32}) : OneOf(opt.Bits, {8, 16})))
            return UsageError(ctx, "render",
                              hifi ? "--bits must be 16, 24 or 32" : "--bits must be 8 or 16 with this engine");
    }
    if (args.Has("channels") && (!ParseInt(args.Value("channels"), opt.Channels) || !OneOf(opt.Channels, {1, 2})))
        return UsageError(ctx, "render", "--channels must be 1 or 2");
    if (args.Has("chip")) {
        const std::string chip = args.Value("chip");
        if (chip == "ay" || chip == "AY")
            opt.Chip = TChipType::AY;
        else if (chip == "ym" || chip == "YM")
            opt.Chip = TChipType::YM;
        else
            return UsageError(ctx, "render", "--chip must be ay or ym");
    }
    if (args.Has("repeats") &&
        (!ParseInt(args.Value("repeats"), opt.LoopRepeats) || opt.LoopRepeats < 0 || opt.LoopRepeats > MaxExportRepeats))
        return UsageError(ctx, "render", "--repeats must be 0 to 10");
    const int alloc = FindChannelAllocation(args.Value("alloc", "ABC"));
    if (alloc < 0) return UsageError(ctx, "render", "--alloc must be Mono, ABC, ACB, BAC, BCA, CAB or CBA");
    // Asked for by name, "Mono" places every channel in the centre.
    opt.Pan = ChannelAllocations()[static_cast<std::size_t>(alloc)].Pan;

    int first = 0, last = 0;
    if (args.Has("positions")) {
        const std::string range = args.Value("positions");
        const std::size_t dash = range.find('-');
        // A lone number means a single position: "5" gives first = last = 5, the comma expression
        // making the assignment count as true. "2-7" splits at the first dash; "-3" has nothing
        // before its dash and is refused.
        const bool ok = dash == std::string::npos
                            ? ParseInt(range, first) && (last = first, true)
                            : ParseInt(std::string_view(range).substr(0, dash), first) &&
                                  ParseInt(std::string_view(range).substr(dash + 1), last);
        if (!ok || first < 0 || last < first) return UsageError(ctx, "render", "--positions must be A-B with A <= B");
    }

    std::optional<TLoadResult> r = LoadForCommand(args.Positional()[0], args, ctx);
    if (!r) return ExitFileError;
    if (r->Module.Positions.Length <= 0) {
        ctx.Err << "brisko render: the module has no positions to render\n";
        return ExitFileError;
    }
    if (args.Has("positions")) {
        // Positions count from 0, so with a length of 10 the last one accepted is 9.
        if (last >= r->Module.Positions.Length) {
            ctx.Err << "brisko render: the module has positions 0 to " << r->Module.Positions.Length - 1 << '\n';
            return ExitUsage;
        }
        opt.ExportSelected = true;
        opt.RangeStart = first;
        opt.RangeEnd = last;
    }
    // A second module that failed its check is left out and the first is rendered alone. The
    // pointer refers into r, which must stay alive through the export.
    TModule* pair = r->Second && r->SecondPassedCheck ? &*r->Second : nullptr;

    // Installed only now, so Ctrl+C during loading or at a question still acts as it did before.
    TInterruptGuard guard;
    TProgressBar bar(ctx.Err);
    TWavExportHooks hooks;
    hooks.Cancel = &Interrupted;
    if (ctx.Interactive) hooks.Progress = [&](int done, int total) { bar.Show(done, total); };
    const TWavExportStatus s = ExportToWavFile(args.Positional()[1], r->Module, pair, opt, hooks);
    bar.End();
    switch (s.Result) {
        case TWavExportResult::Ok: return ExitOk;
        // 130 is the shell convention for a program ended by SIGINT: 128 plus signal number 2.
        case TWavExportResult::Cancelled: ctx.Err << "brisko render: cancelled, no file written\n"; return 130;
        case TWavExportResult::Failed: break;
    }
    ctx.Err << "brisko render: " << s.Error << '\n';
    return ExitFileError;
}

}  // namespace brisko::cli
