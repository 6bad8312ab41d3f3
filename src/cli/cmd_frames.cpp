/*
 * Prints what a module sends to the sound chip, one text line per tick: tick number, position,
 * pattern, line and the fourteen registers in hexadecimal. CmdFrames loads the module or pair,
 * starts at the beginning or seeks to a position, then ticks the one chosen chip and hands its
 * state to PrintFrame. The EnvelopeShapeWritten flag is shared with the player, so it is cleared
 * after each frame to show only that tick's write.
 */
#include <charconv>
#include <ostream>

#include "cli/cli.h"
#include "engine/playback.h"

namespace brisko::cli {
namespace {

bool ParseCount(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    // Requiring p to reach the end refuses trailing characters such as "10x". from_chars also
    // fails on empty text, on a leading space or plus sign, and on overflow.
    return ec == std::errc() && p == end;
}

void PrintFrame(std::ostream& out, long long tick, const TChipPlayer& cp) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out << tick << ' ' << cp.CurrentPosition << ' ' << cp.CurrentPattern << ' ' << cp.PlayingLine();
    // Three characters per register, a space and two digits, plus the newline make 43. There is no
    // terminating zero, so the line is written by its length.
    char regs[14 * 3 + 1];
    char* w = regs;
    for (std::size_t r = 0; r < 14; ++r) {
        const uint8_t v = cp.Regs.R[r];
        *w++ = ' ';
        // Only the interpreter's shape writes show; the reset's shape 0 does not.
        if (r == 13 && !(cp.Regs.EnvelopeShapeWritten && v != 0)) {
            *w++ = '-';
            *w++ = '-';
        } else {
            *w++ = hex[v >> 4];
            *w++ = hex[v & 15];
        }
    }
    *w++ = '\n';
    out.write(regs, w - regs);
}

}  // namespace

int CmdFrames(const std::vector<std::string>& argv, TCommandContext& ctx) {
    TArgs args;
    std::string error;
    std::vector<std::string_view> valued = LoadValuedOptions;
    valued.insert(valued.end(), {"chip", "ticks", "position"});
    if (!args.Parse(argv, valued, {}, error)) return UsageError(ctx, "frames", error);
    if (args.Positional().size() != 1) return UsageError(ctx, "frames", "expected one IN file");

    // A tick count of -1 means that no limit was given and one pass of the song is printed.
    long long chip = 1, ticks = -1, position = 0;
    if (args.Has("chip") && (!ParseCount(args.Value("chip"), chip) || (chip != 1 && chip != 2)))
        return UsageError(ctx, "frames", "--chip must be 1 or 2");
    if (args.Has("ticks") && (!ParseCount(args.Value("ticks"), ticks) || ticks < 0))
        return UsageError(ctx, "frames", "--ticks must be a number of ticks");
    if (args.Has("position") && (!ParseCount(args.Value("position"), position) || position < 0))
        return UsageError(ctx, "frames", "--position must be a position number");

    std::optional<TLoadResult> r = LoadForCommand(args.Positional()[0], args, ctx);
    if (!r) return ExitFileError;
    TModule* second = r->Second && r->SecondPassedCheck ? &*r->Second : nullptr;
    if (chip == 2 && !second) return UsageError(ctx, "frames", "--chip 2 needs a TurboSound pair");
    // Position 0 is not checked here, so a song without positions goes on to the quiet ExitOk
    // returns below instead of a usage error.
    if (position > 0 && position >= r->Module.Positions.Length)
        return UsageError(ctx, "frames", "--position " + std::to_string(position) + " is not in the song (" +
                                             std::to_string(r->Module.Positions.Length) + " positions)");

    TPlayback playback;
    playback.SetPlayingSet(&r->Module, second);
    TModule* module = chip == 2 ? second : &r->Module;
    if (!playback.ModuleOf(static_cast<int>(chip))) return ExitOk;  // a second module without positions
    TPlayer& player = playback.Player();
    TChipPlayer& cp = player.Chip(static_cast<int>(chip));

    long long tick = 0;
    if (position > 0) {
        // Seek as playback does; the first line is the frame the seek computed.
        playback.RerollToPos(1, static_cast<int>(position));
        if (playback.Finished(static_cast<int>(chip))) return ExitOk;
        // The seek frame counts as tick 1, so --ticks 5 prints it and four more from the loop;
        // --ticks 0 prints nothing.
        if (ticks != 0) PrintFrame(ctx.Out, ++tick, cp);
        cp.Regs.EnvelopeShapeWritten = false;
    } else {
        if (!playback.PlayFromStart()) return ExitOk;
        cp.Regs.EnvelopeShapeWritten = false;
    }

    // ModuleTick takes no argument, so the module and chip to advance must be selected before the
    // loop.
    player.SelectModule(*module, static_cast<int>(chip));
    // MaxSongTicks bounds the loop even if the song never reports its end, and it also caps a
    // larger --ticks.
    for (int64_t n = 0; n < MaxSongTicks && (ticks < 0 || tick < ticks); ++n) {
        const int result = player.ModuleTick();
        // One pass ends on the tick that wraps to the loop; a tick count
        // plays on through it.
        if (result == TickSongEnd && (ticks < 0 || module->Positions.Length <= 0)) break;
        // Reached only after the end test, so in a single pass the tick that wraps to the loop is
        // not printed.
        PrintFrame(ctx.Out, ++tick, cp);
        cp.Regs.EnvelopeShapeWritten = false;
    }
    return ExitOk;
}

}  // namespace brisko::cli
