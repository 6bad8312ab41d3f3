/*
 * Holds the table of subcommands, picks the one to run and splits its arguments. RunCli looks the
 * first argument up in the table, answers help requests itself and passes the remaining arguments
 * to the handler, whose return value becomes its own. The handlers use TArgs to sort their
 * arguments into positionals, valued options and flags, then query it by name. The same table
 * feeds the command list and the usage text that UsageError prints, so a new entry is enough to
 * make a command both callable and documented.
 */
#include <algorithm>
#include <ostream>

#include "cli/cli.h"

namespace brisko::cli {

// A macro rather than a constant because the usage texts are built by joining adjacent string
// literals, which works only with literals. It ends in a newline, so it can close a usage text as
// it stands.
#define LOAD_OPTIONS_HELP                                                              \
    "load options:\n"                                                                  \
    "  --turbosound ask|yes|no   answer to \"may contain Turbo Sound data\" (PT 3.6);\n" \
    "                            ask (default) asks on a terminal, else no\n"          \
    "  --features-level 0|1|2|detect   features level of PT3 files (default detect)\n" \
    "  --header native|pt|detect       header style of PT3 files (default detect)\n" \
    "  --fxm-length N --fxm-loop N --fxm-tempo N --fxm-pattern-size N\n"            \
    "  --fxm-transpose N --fxm-andsix N   Fuxoft AY Language conversion parameters\n" \
    "                            (interrupts; default: what the import proposes)\n"

// The table is built on the first call and lives until the program ends, so references and
// iterators into it stay valid. Each row gives the name, the one-line summary, the full usage text
// and the handler, in that order. The order of the rows is the order of the command list in the
// general help. A name is matched exactly, including case, by both RunCli and UsageError.
const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> commands = {
        {"info", "describe the modules of a file",
         "usage: brisko info FILE [--json] [load options]\n"
         "  Prints each module of FILE (two for a TurboSound pair): title, author,\n"
         "  features level, header style, note table, chip and interrupt frequency,\n"
         "  speed, positions, patterns, samples, ornaments and the total length.\n"
         "  --json   one JSON object {\"format\": ..., \"modules\": [...]}\n"
         LOAD_OPTIONS_HELP,
         CmdInfo},
        {"convert", "write a module file in another format",
         "usage: brisko convert IN OUT [load options]\n"
         "  Reads IN (any format the program opens) and writes OUT in the format\n"
         "  named by OUT's extension: .zk2 (text) or .pt3. A TurboSound pair stays a\n"
         "  pair (in .pt3: both modules and the \"02TS\" footer). OUT is replaced only\n"
         "  when complete.\n"
         LOAD_OPTIONS_HELP,
         CmdConvert},
        {"frames", "print the register frames of one pass of the song",
         "usage: brisko frames IN [--chip 1|2] [--ticks N] [--position P]\n"
         "  Plays IN tick by tick and prints one line per tick: the tick number\n"
         "  (from 1), position, pattern and line being played, then R0 to R13 as\n"
         "  two-digit hexadecimal numbers. R13 is \"--\" on a tick that wrote no\n"
         "  envelope shape.\n"
         "  --chip 2      the second chip of a TurboSound pair (default 1)\n"
         "  --ticks N     N ticks, playing on through the loop (default: one pass,\n"
         "                up to the tick that wraps to the loop position)\n"
         "  --position P  start at position P, reached by fast-forward from the\n"
         "                start of the song; the first line is the frame the seek\n"
         "                computed, its R13 the shape the envelope restarts with\n",
         CmdFrames},
        {"psg", "write the register dump of a song",
         "usage: brisko psg IN OUT.psg\n"
         "  Writes the register dump of one pass of the song: a 16-byte header, then\n"
         "  per tick the byte 255 and the registers that changed (number, value).\n"
         "  A TurboSound pair writes two files, \".psg\" replaced by \".1.psg\" and\n"
         "  \".2.psg\".\n",
         CmdPsg},
        {"render", "render a song to a WAV file",
         "usage: brisko render IN OUT.wav [--rate 22050|44100|48000|88200|96000|192000]\n"
         "         [--bits 16|24|32] [--channels 1|2] [--chip ay|ym] [--repeats 0..10]\n"
         "         [--positions A-B] [--alloc Mono|ABC|ACB|BAC|BCA|CAB|CBA]\n"
         "         [--engine hifi|quality|performance]\n"
         "  Renders the song of IN (both modules of a TurboSound pair) to a WAV file\n"
         "  at the module's own chip clock and interrupt rate. Defaults: 44100 Hz,\n"
         "  16 bits, stereo, YM, no repeats, the whole song, ABC, the Hi-Fi engine.\n"
         "  --repeats    extra passes through the looped part\n"
         "  --positions  only positions A to B (numbered from 0); repeats replay them\n"
         "  --engine     quality and performance (8 or 16 bits, up to 96000 Hz) are\n"
         "               the real-time engines, offered for comparison\n"
         "  OUT is written only when complete; Ctrl+C cancels and leaves no file.\n",
         CmdRender},
        {"play", "play a song through the sound device",
         "usage: brisko play IN [--position P | --line P:L] [--pattern-mode] [--loop]\n"
         "                   [--rate R] [--engine hifi|quality|performance]\n"
         "                   [--buffer-ms N] [--buffers N] [--device N|null] [load options]\n"
         "       brisko play --list-devices [--device null]\n"
         "  Plays IN in real time (a TurboSound pair on two chips) and keeps a status\n"
         "  line with the position, pattern and line being heard and the current and\n"
         "  total time. q or Ctrl+C stops; otherwise it returns when the song has\n"
         "  ended and its last buffer has been heard.\n"
         "  --position P    start at position P (by fast-forward through the song)\n"
         "  --line P:L      start at line L of position P\n"
         "  --pattern-mode  play the pattern of that position only\n"
         "  --loop          repeat the song from its loop position (or the pattern)\n"
         "  --rate R        output rate in Hz: 11025, 22050, 44100 (default), 48000,\n"
         "                  88200, 96000, or 192000 with the hifi engine\n"
         "  --engine E      hifi (default), quality or performance\n"
         "  --buffer-ms N   length of one output buffer, 5 to 2000 ms (default 100)\n"
         "  --buffers N     number of output buffers, 2 to 10 (default 3)\n"
         "  --device N      output device N of --list-devices, -1 the default;\n"
         "                  null plays silently on a simulated device\n"
         LOAD_OPTIONS_HELP,
         CmdPlay},
        {"edit", "edit a module with a script of pattern-editor keys",
         "usage: brisko edit IN OUT --keys SCRIPT [options]\n"
         "  Opens IN as a new editor window would (the pattern of position 0 on\n"
         "  view, the cursor on line 0 in channel A's note column), presses and\n"
         "  releases the keys of SCRIPT in the pattern editor, and writes OUT (.zk2\n"
         "  or .pt3). SCRIPT holds key names separated by blanks, written as hot\n"
         "  keys are: \"Z S Shift+Z Down Ctrl+Insert 3 5 Backspace Ctrl+Z Num +\".\n"
         "  The main window's command keys (Undo Ctrl+Z, Redo Ctrl+Shift+Z, the\n"
         "  transpositions on the numeric pad, ...) act as those commands.\n"
         "  --octave N         octave of the note keys, 1 to 8 (default 3)\n"
         "  --auto-step N      auto step on with step N, -64 to 64 (0: off)\n"
         "  --auto-envelope A:B  auto envelope on with tone : envelope ratio A:B\n"
         "  --options LIST     editor options as NAME=VALUE,...: EnvelopeAsNote,\n"
         "                     DupNoteParams, MoveBetweenPatrns, DecBaseLines,\n"
         "                     DecBaseNoise, DisableCtrlClick (0 or 1), and\n"
         "                     ChanAllocIndex (0 Mono, 1 ABC ... 6 CBA)\n"
         "  --show-cursor      print where the cursor ends: window, position,\n"
         "                     pattern, line and stop\n"
         LOAD_OPTIONS_HELP,
         CmdEdit},
        {"export", "export a song with a replay routine for the real machines",
         "usage: brisko export IN OUT [--format F] [--address ADDR] [--no-loop] [--year YEAR]\n"
         "        [load options]\n"
         "  Joins the compiled module with a replay routine and writes OUT:\n"
         "    hobeta       Hobeta with the Z80 player (\".$c\")\n"
         "    hobeta-bare  Hobeta, the module alone (\".$m\")\n"
         "    ay           \".ay\" file (EMUL)\n"
         "    scl          SCL disk image, player and module as two files\n"
         "    tap          TAP tape image, player and module as two files\n"
         "    sndh         SNDH file with the 68000 player (Atari ST; one module)\n"
         "  --format F     the format (default: from OUT's extension: $c, $m, ay,\n"
         "                 scl, tap, snd or sndh)\n"
         "  --address ADDR load address, decimal or 0x hexadecimal (default 49152);\n"
         "                 lowered when the player and module would not fit below 65536\n"
         "  --no-loop      the player stops at the end of the song\n"
         "  --year YEAR    SNDH: the year of release tag\n"
         "  A TurboSound pair exports with the TurboSound player. The ZX formats print\n"
         "  the call addresses, setup byte, position pointer, variables and modules.\n"
         LOAD_OPTIONS_HELP,
         CmdExport},
    };
    return commands;
}

namespace {

void PrintHelp(std::ostream& out) {
    out << "Brisko Tracker command-line tool\n"
           "usage: brisko COMMAND [ARGS...]\n"
           "       brisko COMMAND --help\n\n"
           "commands:\n";
    for (const TCommand& c : Commands()) {
        out << "  " << c.Name;
        // Pads the name to ten columns so that the summaries line up: "info" gets six blanks,
        // "convert" three. A name of ten or more letters would get none and run into its summary.
        for (std::size_t i = c.Name.size(); i < 10; ++i) out << ' ';
        out << c.Summary << '\n';
    }
}

}  // namespace

// Prints the message, then the usage text of the command, both to the error stream, and returns
// ExitUsage so that a handler can report and leave in one return statement. The command must be
// spelled as in the table; with a name that is not there, only the message appears.
int UsageError(TCommandContext& ctx, std::string_view command, std::string_view message) {
    ctx.Err << "brisko " << command << ": " << message << '\n';
    for (const TCommand& c : Commands())
        if (c.Name == command) ctx.Err << c.Usage;
    return ExitUsage;
}

int RunCli(const std::vector<std::string>& args, TCommandContext& ctx) {
    // Calling the program without a command is a usage error, so the help goes to the error stream
    // with a failing exit code. The same text asked for by name goes to the normal output and
    // counts as success.
    if (args.empty()) {
        PrintHelp(ctx.Err);
        return ExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp(ctx.Out);
        return ExitOk;
    }
    const auto& cmds = Commands();
    auto it = std::find_if(cmds.begin(), cmds.end(), [&](const TCommand& c) { return c.Name == args[0]; });
    // This test must come before any use of the iterator, since both the usage text and the
    // handler are reached through it.
    if (it == cmds.end()) {
        ctx.Err << "brisko: unknown command \"" << args[0] << "\"\n";
        PrintHelp(ctx.Err);
        return ExitUsage;
    }
    // The handler sees only what follows the command name. The list is not empty at this point, so
    // stepping past its first element is valid.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help is looked for before the handler parses anything, so it works even beside missing or
    // wrong arguments. It wins wherever it stands, also where an option's value would be: "play IN
    // --device -h" prints the usage of play. The bare word "help" is not matched here and reaches
    // the handler as an ordinary argument.
    if (std::find_if(rest.begin(), rest.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
        rest.end()) {
        ctx.Out << it->Usage;
        return ExitOk;
    }
    return it->Run(rest, ctx);
}

// Walks the arguments once and sorts them into three lists, keeping their order. With rate and
// bits as valued options, "a.pt3 --rate=48000 --bits 16 b.wav" gives the positionals a.pt3 and
// b.wav and the options rate = 48000 and bits = 16. Options may stand before, between or after the
// positionals. On failure error is set and the lists keep what came before the bad argument, so
// the caller should drop the object. Nothing is cleared at the start either: a second call would
// add to the first.
bool TArgs::Parse(const std::vector<std::string>& argv, const std::vector<std::string_view>& valued,
                  const std::vector<std::string_view>& flags, std::string& error) {
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // Only an argument of at least three characters that starts with two dashes is an option.
        // A single dash, a bare "--" and something like "-5" are therefore positionals, and "--"
        // does not end the options.
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            std::string name = a.substr(2);
            std::string value;
            bool inlineValue = false;
            // Only the first equals sign separates name and value, so "--options=A=1,B=0" gives
            // the name "options" and the value "A=1,B=0".
            if (std::size_t eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                inlineValue = true;
            }
            if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
                if (!inlineValue) {
                    // The last argument has no successor to serve as its value; without this test
                    // the read below would run past the end of the list.
                    if (i + 1 >= argv.size()) {
                        error = "option --" + name + " needs a value";
                        return false;
                    }
                    // The next argument is taken whatever it looks like, which lets "--auto-step
                    // -3" pass a negative number. It also means that in "--rate --bits" the second
                    // word becomes the rate. Moving i keeps the loop from seeing the value again
                    // as a positional.
                    value = argv[++i];
                }
                // Repeats are kept rather than replaced; Value decides which one counts.
                options_.emplace_back(name, value);
            } else if (!inlineValue && std::find(flags.begin(), flags.end(), name) != flags.end()) {
                flags_.push_back(name);
            } else {
                // A flag written with a value also ends here, because flags are accepted only
                // without an equals sign: "--json=1" is reported as unknown, in full as typed.
                error = "unknown option " + a;
                return false;
            }
        } else {
            positional_.push_back(a);
        }
    }
    return true;
}

// Names are given without their dashes, as Parse stores them.
bool TArgs::Flag(std::string_view name) const {
    return std::find(flags_.begin(), flags_.end(), name) != flags_.end();
}

// Looks only among the options that carry a value; a flag is found through Flag instead. It is
// true for "--rate=" too, where the stored value is empty, so callers can tell a given option from
// an absent one.
bool TArgs::Has(std::string_view name) const {
    return std::any_of(options_.begin(), options_.end(), [&](const auto& o) { return o.first == name; });
}

// Searches from the back so that the last occurrence wins: after "--rate 44100 --rate 48000" the
// result is "48000". The fallback serves only when the option is absent; an option given with an
// empty value returns that empty text.
std::string TArgs::Value(std::string_view name, std::string_view fallback) const {
    for (auto it = options_.rbegin(); it != options_.rend(); ++it)
        if (it->first == name) return it->second;
    return std::string(fallback);
}

}  // namespace brisko::cli
