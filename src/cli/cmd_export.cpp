/*
 * Exports a loaded module as one of several ZX formats or as SNDH. The format comes from --format
 * or else from the output extension, and it is settled together with the address before the input
 * is loaded. One of two request structures is then filled and given to its exporter, along with
 * the song length and a player looked up by name. Both paths leave their bytes or their error in
 * the same result, which the end of CmdExport reports or writes.
 */
#include <algorithm>
#include <ostream>

#include "cli/cli.h"
#include "engine/timing.h"
#include "formats/ExportZX.h"
#include "model/notetables.h"
#include "resources/players/players.h"

namespace brisko::cli {
namespace {

struct TFormatName {
    std::string_view Name;
    bool SNDH;
    TZXFormat Format;
};

// FormatFromExtension takes the sndh row by its index, 5, so rows may not be inserted before it or
// reordered without changing that index.
constexpr TFormatName FormatNames[] = {
    {"hobeta", false, TZXFormat::HobetaPlayer}, {"hobeta-bare", false, TZXFormat::HobetaBare},
    {"ay", false, TZXFormat::AY},               {"scl", false, TZXFormat::SCL},
    {"tap", false, TZXFormat::TAP},             {"sndh", true, TZXFormat::HobetaPlayer},
};

std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "a.b/song" has no extension, while
    // "a.b/song.TAP" gives "tap".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which a plain char may hold for
    // bytes from 0x80 up, hence the cast to unsigned char.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::optional<TFormatName> FormatFromExtension(const std::string& path) {
    const std::string ext = Extension(path);
    if (ext == "snd" || ext == "sndh") return FormatNames[5];
    // The name stays empty because CmdExport reads only SNDH and Format from the chosen entry.
    if (const std::optional<TZXFormat> f = ZXFormatForExtension(ext)) return TFormatName{"", false, *f};
    return std::nullopt;
}

std::optional<int> ParseAddress(const std::string& text) {
    // The text needs more than the two prefix characters to count as hexadecimal, so a bare "0x"
    // goes to the decimal parser. The prefix is passed on with the digits.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ParseHexAddress(text);
    return ParseDecimalAddress(text);
}

}  // namespace

int CmdExport(const std::vector<std::string>& argv, TCommandContext& ctx) {
    TArgs args;
    std::string error;
    std::vector<std::string_view> valued = LoadValuedOptions;
    valued.insert(valued.end(), {"format", "address", "year"});
    if (!args.Parse(argv, valued, {"no-loop"}, error)) return UsageError(ctx, "export", error);
    if (args.Positional().size() != 2) return UsageError(ctx, "export", "expected IN and OUT files");
    const std::string& in = args.Positional()[0];
    const std::string& out = args.Positional()[1];

    std::optional<TFormatName> format;
    if (args.Has("format")) {
        const std::string name = args.Value("format");
        for (const TFormatName& f : FormatNames)
            if (f.Name == name) format = f;
        if (!format) return UsageError(ctx, "export", "--format must be hobeta, hobeta-bare, ay, scl, tap or sndh");
    } else {
        format = FormatFromExtension(out);
        if (!format) return UsageError(ctx, "export", "cannot tell the format from \"" + out + "\"; give --format");
    }
    int address = DefaultExportAddress;
    if (args.Has("address")) {
        const std::optional<int> a = ParseAddress(args.Value("address"));
        if (!a || *a > 0xFFFF) return UsageError(ctx, "export", "--address must be 0..65535, decimal or 0x hexadecimal");
        address = *a;
    }

    std::optional<TLoadResult> r = LoadForCommand(in, args, ctx);
    if (!r) return ExitFileError;
    // A second module that did not pass its check is left out, and the export goes on with the
    // first one alone.
    const TModule* second = r->Second && r->SecondPassedCheck ? &*r->Second : nullptr;

    TExportResult result;
    if (format->SNDH) {
        // This path uses only the first module; --address and --no-loop have no effect on it.
        TSNDHExportRequest rq;
        rq.Module = &r->Module;
        rq.FileName = out;
        rq.Year = args.Value("year");
        rq.Player = FindPlayer(SNDHPlayerName);
        rq.SongTicks = SongLength(r->Module);
        result = ExportSNDH(rq);
        if (result.Ok) {
            // IntFreq is in thousandths of a hertz, so 48828 is shown as 49 Hz. The inner max
            // turns a negative value into 0 and the outer one keeps the result at 1 or more.
            const int64_t hz = std::max<int64_t>(1, RoundHalfEvenDiv(std::max(r->Module.IntFreq, 0), 1000));
            ctx.Out << "Interrupt frequency: " << hz << " Hz\n"
                    << "Length: " << TicksToTimeText(rq.SongTicks, r->Module.IntFreq) << '\n';
        }
    } else {
        TZXExportRequest rq;
        rq.Format = format->Format;
        rq.Address = address;
        rq.DisableLoop = args.Flag("no-loop");
        rq.FileName = out;
        rq.WindowTitle = in;
        rq.First = &r->Module;
        rq.Second = second;
        // The player has to match the number of modules: a pair takes the TurboSound one, a single
        // module the plain one.
        rq.Player = FindPlayer(second ? ZXTSPlayerName : ZXAYPlayerName);
        // A pair lasts as long as its longer module; 0 stands in when there is no second one.
        rq.SongTicks = std::max(SongLength(r->Module), second ? SongLength(*second) : int64_t{0});
        TZXExportStat st;
        result = ExportZX(rq, &st);
        if (result.Ok) {
            // What the export dialog shows for these settings.
            ctx.Out << "Format: " << ZXFormatCaption(rq.Format) << '\n'
                    << "Address: " << st.Address << " (#" << HexAddressText(st.Address) << "), highest "
                    << st.LimitLabel << '\n';
            for (const TZXExportStat::THint& h : st.Hints) ctx.Out << h.Label << ": " << h.Value << '\n';
        }
    }
    // Nothing is written until the exporter has succeeded, so a failed export leaves an existing
    // output file as it was.
    if (!result.Ok) {
        ctx.Err << result.ErrorTitle << ": " << result.ErrorText << '\n';
        return ExitFileError;
    }
    return WriteOutput(out, result.Bytes, ctx) ? ExitOk : ExitFileError;
}

}  // namespace brisko::cli
