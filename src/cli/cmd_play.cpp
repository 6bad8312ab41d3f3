/*
 * Plays a module on an audio device and shows the running place until the song ends or the user
 * stops it. Options are parsed first, then the device is made, the module loaded and the start
 * place checked against it. StartPlaying sets the playback going, and from then on CmdPlay's loop
 * alternates between checking for a stop request and taking events from the output's queue. Redraw
 * events refresh the status; the others end the loop. Locals are destroyed in reverse order, so
 * the terminal is restored before the output goes, and the module and device outlive both.
 */
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <memory>
#include <ostream>

#include "audio/playbackcontrol.h"
#include "cli/cli.h"
#include "engine/timing.h"

namespace brisko::cli {
namespace {

bool ParseInt(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && p == end;
}

// Ctrl+C asks the play loop to stop; the handler only sets the flag.
volatile std::sig_atomic_t interrupted = 0;
// Storing to a volatile sig_atomic_t is among the few things a signal handler may do; the rest of
// the stopping happens in the play loop.
void OnInterrupt(int) { interrupted = 1; }

// Installs the Ctrl+C handler and, on a terminal, reads keys one at a time
// without echo; restores both when it goes.
class TTerminalSession {
public:
    explicit TTerminalSession(bool terminal) {
        // The flag is global to the process, so one left from an earlier session would stop this
        // one at once.
        interrupted = 0;
        struct sigaction sa {};
        sa.sa_handler = &OnInterrupt;
        sigemptyset(&sa.sa_mask);
        // The old handlers are kept so that the destructor can put them back. SIGTERM is handled
        // like Ctrl+C, which lets the terminal be restored before the program ends.
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
        if (terminal && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            // Without ICANON keys arrive without waiting for Enter. ISIG is left as it was, so
            // Ctrl+C still raises SIGINT where the terminal had that enabled.
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            // With VMIN and VTIME both 0, read returns at once even when no key is waiting.
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            // Remembers whether the mode was really changed: only then does the destructor restore
            // it and StopRequested read the keyboard.
            raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
    }
    ~TTerminalSession() {
        if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    // A copy would restore the terminal and the handlers a second time, possibly in the middle of
    // playing.
    TTerminalSession(const TTerminalSession&) = delete;
    TTerminalSession& operator=(const TTerminalSession&) = delete;

    // True when q, Q or Escape was pressed, or Ctrl+C came.
    bool StopRequested() {
        if (interrupted) return true;
        if (!raw_) return false;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // The zero timeout makes this a check, not a wait. The loop takes each waiting key, so
        // unrelated keys are discarded and do not hide a later q.
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            char c = 0;
            // At end of input poll keeps reporting the descriptor as readable while read returns
            // 0; without this break the loop would not end.
            if (read(STDIN_FILENO, &c, 1) != 1) break;
            if (c == 'q' || c == 'Q' || c == 27) return true;
        }
        return false;
    }

private:
    termios saved_{};
    bool raw_ = false;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// The place as the status bar shows it: position, pattern, line, and the
// current and total time.
std::string StatusText(const TModule& m, int64_t total, uint32_t packed, int32_t intFreq) {
    const TPlayingPlace p = UnpackPlace(packed);
    int64_t ticks = 0;
    // A place outside the song keeps the time at 0 instead of indexing past the position list.
    if (p.Position >= 0 && p.Position < m.Positions.Length) {
        const TTicksAndSpeed before = LengthBefore(m, p.Position);
        // The elapsed time is the length of the positions before this one plus the lines already
        // passed in it. The speed reached by then is handed on, because the length of a line
        // depends on it. A line of -1 is counted as 0.
        ticks = before.Ticks + PositionTicks(m, p.Position, before.Speed, std::max(p.Line, 0)).Ticks;
    }
    return "Position " + std::to_string(p.Position) + "/" + std::to_string(m.Positions.Length) + "  Pattern " +
           std::to_string(p.Pattern) + "  Line " + std::to_string(std::max(p.Line, 0)) + "  " +
           TicksToTimeText(ticks, intFreq) + " / " + TotalTimeText(total, intFreq);
}

struct TPlayOptions {
    int Position = 0;
    // -1 means that no line was asked for; CmdPlay checks the line against the pattern only from 0
    // up.
    int Line = -1;
    int Rate = 44100;
    TRenderEngine Engine = TRenderEngine::HiFi;
    TAudioSettings Audio;
    bool NullDevice = false;
};

bool ParseOptions(const TArgs& args, TPlayOptions& o, std::string& error) {
    long long v = 0;
    if (args.Has("position") && args.Has("line")) {
        error = "--position and --line exclude each other";
        return false;
    }
    if (args.Has("position")) {
        // Only the format's own limit can be tested here. Whether the song is long enough is
        // checked in CmdPlay after loading.
        if (!ParseInt(args.Value("position"), v) || v < 0 || v >= MaxPositions) {
            error = "--position must be a position number";
            return false;
        }
        o.Position = static_cast<int>(v);
    }
    if (args.Has("line")) {
        const std::string text = args.Value("line");
        const std::size_t colon = text.find(':');
        long long line = 0;
        if (colon == std::string::npos || !ParseInt(text.substr(0, colon), v) || !ParseInt(text.substr(colon + 1), line) ||
            v < 0 || v >= MaxPositions || line < 0 || line >= MaxPatternLength) {
            error = "--line must be POSITION:LINE";
            return false;
        }
        o.Position = static_cast<int>(v);
        o.Line = static_cast<int>(line);
    }
    if (args.Has("rate")) {
        static constexpr int rates[] = {11025, 22050, 44100, 48000, 88200, 96000, 192000};
        if (!ParseInt(args.Value("rate"), v) || std::find(std::begin(rates), std::end(rates), v) == std::end(rates)) {
            error = "--rate must be 11025, 22050, 44100, 48000, 88200, 96000 or 192000";
            return false;
        }
        o.Rate = static_cast<int>(v);
    }
    const std::string engine = args.Value("engine", "hifi");
    if (engine == "hifi")
        o.Engine = TRenderEngine::HiFi;
    else if (engine == "quality")
        o.Engine = TRenderEngine::Quality;
    else if (engine == "performance")
        o.Engine = TRenderEngine::Performance;
    else {
        error = "--engine must be hifi, quality or performance";
        return false;
    }
    // Placed after both options are read, since it concerns their combination. Of the accepted
    // rates only 192000 is affected, and it works without --engine because hifi is the default.
    if (o.Rate > 96000 && o.Engine != TRenderEngine::HiFi) {
        error = "rates above 96000 Hz need the hifi engine";
        return false;
    }
    if (args.Has("buffer-ms")) {
        if (!ParseInt(args.Value("buffer-ms"), v) || v < 5 || v > 2000) {
            error = "--buffer-ms must be 5 to 2000";
            return false;
        }
        o.Audio.BufLenMs = static_cast<int>(v);
    }
    if (args.Has("buffers")) {
        if (!ParseInt(args.Value("buffers"), v) || v < 2 || v > 10) {
            error = "--buffers must be 2 to 10";
            return false;
        }
        o.Audio.NumberOfBuffers = static_cast<int>(v);
    }
    if (args.Has("device")) {
        const std::string d = args.Value("device");
        // The word is tested before the number parser, which would refuse it.
        if (d == "null") {
            o.NullDevice = true;
        } else if (!ParseInt(d, v) || v < -1 || v > 1000) {
            error = "--device must be a device number (see --list-devices), -1 for the default, or null";
            return false;
        } else {
            o.Audio.Device = static_cast<int>(v);
        }
    }
    return true;
}

}  // namespace

int CmdPlay(const std::vector<std::string>& argv, TCommandContext& ctx) {
    TArgs args;
    std::string error;
    std::vector<std::string_view> valued = LoadValuedOptions;
    valued.insert(valued.end(), {"position", "line", "rate", "engine", "buffer-ms", "buffers", "device"});
    if (!args.Parse(argv, valued, {"pattern-mode", "loop", "list-devices"}, error))
        return UsageError(ctx, "play", error);
    TPlayOptions o;
    if (!ParseOptions(args, o, error)) return UsageError(ctx, "play", error);

    // The output created below refers to this device, so it has to be declared earlier and live
    // longer.
    std::unique_ptr<TAudioDevice> device =
        o.NullDevice ? std::make_unique<TNullDevice>(TNullDevice::TClock::RealTime) : MakeSystemAudioDevice();
    // Handled before the positional arguments are counted, so listing needs no IN file.
    if (args.Flag("list-devices")) {
        const auto devices = device->Devices();
        if (devices.empty()) ctx.Out << "no audio output devices\n";
        for (const TAudioDeviceInfo& d : devices)
            ctx.Out << d.Index << ": " << d.Name << (d.IsDefault ? " (default)" : "") << '\n';
        return ExitOk;
    }
    if (args.Positional().size() != 1) return UsageError(ctx, "play", "expected one IN file");

    std::optional<TLoadResult> r = LoadForCommand(args.Positional()[0], args, ctx);
    if (!r) return ExitFileError;
    TModule& m = r->Module;
    TModule* second = r->Second && r->SecondPassedCheck ? &*r->Second : nullptr;
    if (m.Positions.Length <= 0) {
        ctx.Err << "brisko play: the song has no positions\n";
        return ExitFileError;
    }
    if (o.Position >= m.Positions.Length)
        return UsageError(ctx, "play", "position " + std::to_string(o.Position) + " is not in the song (" +
                                           std::to_string(m.Positions.Length) + " positions)");
    if (o.Line >= 0) {
        const TPattern* p = m.Patterns.find(m.Positions.Value[static_cast<std::size_t>(o.Position)]);
        // A position may name a pattern that does not exist; it then counts as
        // DefaultPatternLength lines. A stored length outside 1 to MaxPatternLength is brought
        // into that range before the comparison.
        const int length = p ? std::clamp(p->Length, 1, MaxPatternLength) : DefaultPatternLength;
        if (o.Line >= length)
            return UsageError(ctx, "play", "line " + std::to_string(o.Line) + " is not in the pattern (" +
                                               std::to_string(length) + " lines)");
    }

    TWaveOut out(*device);
    TSynthSettings synth;
    synth.Engine = o.Engine;
    synth.SampleRate = o.Rate;
    out.Synth().Configure(synth);
    out.Settings = o.Audio;

    TPlayRequest request;
    // The request holds pointers into r, so the loaded modules must stay in place until playing is
    // over.
    request.Chip1 = &m;
    request.Chip2 = second;
    request.Position = o.Position;
    request.Line = o.Line;
    request.PatternMode = args.Flag("pattern-mode");
    request.Looping = args.Flag("loop");

    const int64_t total = SongLength(m);
    const int32_t intFreq = m.IntFreq;
    const bool terminal = ctx.Interactive;
    // Created before playback starts, so a Ctrl+C during the start is remembered and acted on in
    // the first round of the loop.
    TTerminalSession session(terminal);

    const std::string started = StartPlaying(out, request);
    // An empty string means that the start succeeded; otherwise it holds the message to show.
    if (!started.empty()) {
        ctx.Err << started << '\n';
        if (!out.LastDeviceError().empty()) ctx.Err << "(" << out.LastDeviceError() << ")\n";
        return ExitFileError;
    }
    // Nothing to play (the place was not reached); a playback that failed
    // at once has its finalize message queued.
    if (!out.IsPlaying() && !out.RenderThreadRunning() && out.Events().Size() == 0) return ExitOk;
    if (terminal) ctx.Err << "Playing " << args.Positional()[0] << "  (q or Ctrl+C stops)\n";

    std::string status, message;
    auto show = [&](const std::string& text) {
        // Several events can give the same text. Skipping repeats avoids needless redraws and,
        // when not on a terminal, gives one output line per change.
        if (text == status) return;
        status = text;
        if (terminal) {
            // One row: a wrapped line could not be rewritten in place.
            winsize w{};
            // One column stays free so the row does not wrap: 80 columns allow 79 characters. The
            // same 79 is used when the width cannot be read.
            const std::size_t columns =
                ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 1 ? w.ws_col - 1u : 79u;
            // The carriage return goes back to the start of the row, and the escape sequence
            // clears what a longer earlier text left behind.
            ctx.Out << '\r' << status.substr(0, columns) << "\x1b[K" << std::flush;
        } else {
            ctx.Out << status << '\n' << std::flush;
        }
    };
    for (;;) {
        if (session.StopRequested()) {
            message = out.StopWaveOut();
            break;
        }
        TWaveOutEvent e;
        // The wait is limited to 20 ms so that a stop request is noticed soon even when no events
        // arrive.
        if (!out.Events().WaitFor(e, std::chrono::milliseconds(20))) continue;
        if (e.Message == TWaveOutMessage::RedrawTracks) {
            std::string text = StatusText(m, total, e.Place1, intFreq);
            if (second) text += "  | chip 2: " + StatusText(*second, SongLength(*second), e.Place2, intFreq);
            show(text);
        } else if (e.Message == TWaveOutMessage::FinalizeWaveOut) {
            // The finalize event leaves the closing to this thread; the returned text is empty
            // when playing ended normally and otherwise becomes the error below.
            message = out.CloseWaveOut();
            break;
        } else if (e.Message == TWaveOutMessage::PlayingOff) {
            break;
        }
    }
    // The status row has no line end of its own, so one is added before messages or the shell
    // prompt follow.
    if (terminal && !status.empty()) ctx.Out << '\n';
    if (!message.empty()) {
        ctx.Err << message << '\n';
        // The device's own text is added only when it says something the message did not.
        if (!out.LastDeviceError().empty() && out.LastDeviceError() != message)
            ctx.Err << "(" << out.LastDeviceError() << ")\n";
        return ExitFileError;
    }
    return ExitOk;
}

}  // namespace brisko::cli
