/*
 * Turns a file path or a byte string into a finished TLoadResult. The extension gives a first
 * format code, which Detect may replace after looking at a footer or a magic word, and which the
 * format's preparation step may change once more. Text goes to LoadText as a whole; any other code
 * goes through the Read function of its reader row and then through CheckModule. A second module
 * comes from the reader itself or, if it gave none, from the part of the file the footer names.
 * Clean-up runs last, once the lengths it starts from have been checked in the main module.
 */
#include "formats/loader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "formats/filesys.h"
#include "formats/trfuncs.h"

namespace brisko {
namespace {

// Lookups take the first row that matches, so a tag or an extension should stand in one row.
// Extensions of one row share a code: .fxm and .ay both give FormatFXM, and Detect tells them
// apart by the extension again.
constexpr std::array<TFormatInfo, 14> Formats = {{
    {FormatText, "Text module", "", ".zk2 .txt"},
    {FormatSTC, "Sound Tracker", "STC!", ".stc"},
    {FormatASC, "ASC Sound Master", "ASC!", ".asc"},
    {FormatSTP, "Sound Tracker Pro", "STP!", ".stp"},
    {FormatPSC, "Pro Sound Creator", "PSC!", ".psc"},
    {FormatFLS, "Flash Tracker", "FLS!", ".fls"},
    {FormatFTC, "Fast Tracker", "FTC!", ".ftc"},
    {FormatPT1, "Pro Tracker 1", "PT1!", ".pt1"},
    {FormatPT2, "Pro Tracker 2", "PT2!", ".pt2"},
    {FormatPT3, "Pro Tracker 3", "PT3!", ".pt3"},
    {FormatSQT, "SQ-Tracker", "SQT!", ".sqt"},
    {FormatGTR, "Global Tracker", "GTR!", ".gtr"},
    {FormatFXM, "Fuxoft AY Language", "", ".fxm .ay"},
    {FormatPSM, "Pro Sound Maker", "PSM!", ".psm"},
}};

// Compares whole entries, so ".pt" does not match ".pt3". With the list ".fxm .ay" and ".ay", the
// first space is at 4, ".fxm" differs, five characters are dropped and the rest, having no space,
// is compared in full.
bool HasExtension(std::string_view list, std::string_view ext) {
    while (!list.empty()) {
        std::size_t sp = list.find(' ');
        if (list.substr(0, sp) == ext) return true;
        if (sp == std::string_view::npos) break;
        list.remove_prefix(sp + 1);
    }
    return false;
}

// Ok keeps its default of false and Format stays FormatText, even if a binary reader was the one
// that failed.
TLoadResult Failure(std::string_view title, std::string text) {
    TLoadResult r;
    r.ErrorTitle = title;
    r.ErrorText = std::move(text);
    return r;
}

// A code without a row gives "This: format not supported yet".
std::string NotSupported(int code) {
    const TFormatInfo* f = FindFormat(code);
    return std::string(f ? f->Name : "This") + ": format not supported yet";
}

// The bytes of a module file, read piece by piece: a binary module never
// needs more than its first 64 KiB, a second module and the footer.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::size_t Size() const = 0;
    // Reads up to n bytes at `at`; returns the count read.
    virtual std::size_t Read(std::size_t at, uint8_t* dst, std::size_t n) = 0;
    // The whole content, for the text reader; empty optional when it can't be read.
    virtual std::optional<std::string> All() = 0;
};

// Holds a view and not a copy, so the caller's bytes must outlive the source.
class TMemorySource final : public TByteSource {
public:
    explicit TMemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Size() const override { return bytes_.size(); }
    std::size_t Read(std::size_t at, uint8_t* dst, std::size_t n) override {
        // Without this return the subtraction below would wrap to a huge count. With 10 bytes,
        // reading 16 at 8 gives 2.
        if (at >= bytes_.size()) return 0;
        n = std::min(n, bytes_.size() - at);
        std::memcpy(dst, bytes_.data() + at, n);
        return n;
    }
    std::optional<std::string> All() override { return std::string(bytes_); }

private:
    std::string_view bytes_;
};

// Keeps one stream open for the piecewise reads and measures the size once, on opening.
class TFileSource final : public TByteSource {
public:
    explicit TFileSource(const std::string& path) : path_(path), in_(path, std::ios::binary) {
        if (in_) {
            in_.seekg(0, std::ios::end);
            const std::streamoff end = in_.tellg();
            // tellg gives -1 on failure; that becomes size 0, which Detect takes as too short for
            // a footer.
            size_ = end > 0 ? static_cast<std::size_t>(end) : 0;
        }
    }
    bool Ok() const { return static_cast<bool>(in_); }
    std::size_t Size() const override { return size_; }
    std::size_t Read(std::size_t at, uint8_t* dst, std::size_t n) override {
        // A read that met the end of the file leaves the stream in a failed state, and each later
        // read would then return nothing.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(std::max<std::streamsize>(0, in_.gcount()));
    }
    // Opens the file anew by its path, so the position and state of in_ don't matter.
    std::optional<std::string> All() override { return ReadWholeFile(path_); }

private:
    std::string path_;
    std::ifstream in_;
    std::size_t size_ = 0;
};

// What detection found: the format and the first module's bytes, and the
// second module a footer names.
struct TDetectedFile {
    int Code = FormatText;  // text: the text reader gets the whole file
    TModuleBuffer Buffer;
    // Has a meaning only when SecondLength is not 0; text then stands for an unknown tag.
    int SecondCode = FormatText;
    std::size_t SecondOffset = 0;
    std::size_t SecondLength = 0;
};

// The caller must have tag.size() readable bytes there; no terminator is needed.
bool SameTag(const uint8_t* bytes, std::string_view tag) { return std::memcmp(bytes, tag.data(), tag.size()) == 0; }

// The view points into the caller's bytes and must not outlive them.
std::string_view TagAt(const uint8_t* bytes) { return {reinterpret_cast<const char*>(bytes), 4}; }

// Low byte first: 0x34, 0x12 gives 0x1234.
uint16_t WordAt(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

// The step may set the code to text, so callers must look at the code again afterwards. Formats
// without a reader row or a step pass through unchanged.
void Prepare(TModuleBuffer& buf, int& code) {
    if (const TReaderRow* row = FindReader(code); row && row->Prepare) row->Prepare(buf, code);
}

// The footer holds the first tag at 0, the first length at 4, the second tag at 6, the second
// length at 10 and its own tag at 12. The modules lie back to back, so the first length is also
// the offset of the second.
TDetectedFile Detect(TByteSource& src, int code, const std::string& ext) {
    TDetectedFile d;
    d.Code = code;
    if (code == FormatText) return d;
    TModuleBuffer& buf = d.Buffer;
    const std::size_t size = src.Size();
    if (code != FormatFXM) {
        // Also keeps size - footer.size() below from wrapping.
        if (size <= TurboSoundFooterSize) {
            d.Code = FormatText;
            return d;
        }
        std::array<uint8_t, TurboSoundFooterSize> footer{};
        std::size_t toRead = ModuleBufferSize;
        if (src.Read(size - footer.size(), footer.data(), footer.size()) == footer.size() &&
            SameTag(&footer[12], TurboSoundFooterTag)) {
            // The footer's tag wins over the extension: a .pt3 file whose first tag is "STC!" is
            // read as Sound Tracker.
            d.Code = FormatCodeForTag(TagAt(&footer[0]));
            // Stops the read at the end of the first module, so the second one's bytes stay out of
            // its buffer.
            toRead = WordAt(&footer[4]);
            d.SecondCode = FormatCodeForTag(TagAt(&footer[6]));
            d.SecondOffset = toRead;
            d.SecondLength = WordAt(&footer[10]);
            if (d.Code == FormatText) return d;
        }
        buf.Length = src.Read(0, buf.Bytes.data(), toRead);
    } else if (ext == ".ay") {
        // The container itself is taken apart by the reader's preparation.
        std::array<uint8_t, 8> magic{};
        if (src.Read(0, magic.data(), magic.size()) != magic.size() || !SameTag(&magic[0], "ZXAY") ||
            !SameTag(&magic[4], "AMAD")) {
            d.Code = FormatText;
            return d;
        }
        buf.Length = src.Read(0, buf.Bytes.data(), ModuleBufferSize);
    } else {
        // An .fxm file carries its load address at bytes 4 and 5. The data from byte 6 on is put
        // at that address in the buffer, so pointers in it can be used as they are. Length counts
        // the bytes read, not the address where they end.
        std::array<uint8_t, 2> address{};
        if (src.Read(4, address.data(), address.size()) != address.size()) {
            d.Code = FormatText;
            return d;
        }
        buf.LoadAddress = WordAt(address.data());
        buf.Length = src.Read(6, buf.Bytes.data() + buf.LoadAddress, ModuleBufferSize - buf.LoadAddress);
    }
    Prepare(buf, d.Code);
    return d;
}

TLoadResult LoadText(TByteSource& src, const std::string& path, const TLoadOptions& options) {
    std::optional<std::string> text = src.All();
    if (!text) return Failure(ProductName, "Can't read file \"" + path + "\"");
    TLoadResult r;
    r.Format = FormatText;
    r.Module = NewModule(options.Settings);
    // Set before parsing, as the reader works on this module.
    r.Module.NoteTable = static_cast<uint8_t>(options.Settings.DefaultTable);
    TTextReadResult tr = ReadTextModule(*text, r.Module, options.Settings);
    if (!tr.ok()) return Failure(tr.Title(), tr.Message());
    // A text can parse without error and still break the ranges of a module, such as a position
    // naming an absent pattern.
    if (!CheckModule(r.Module)) return Failure(ProductName, std::string(ModuleLoadingError));
    r.Second = std::move(tr.Second);
    r.Ok = true;
    return r;
}

// The second module a footer names, read after the first has loaded. Its
// failures never stop the load; they are reported beside it.
void LoadFooterSecond(TByteSource& src, const TDetectedFile& d, const TLoadOptions& options, TLoadResult& r) {
    // Covers both a file without a footer and a footer naming an empty second module; neither is a
    // problem to report.
    if (d.SecondLength == 0) return;
    if (d.SecondCode == FormatText) {
        r.SecondProblem = "The second module has an unknown format tag.";
        return;
    }
    TModuleBuffer buf;
    buf.Length = src.Read(d.SecondOffset, buf.Bytes.data(), d.SecondLength);
    // With offset 5000 and length 3000, a file of 7000 bytes yields 2000 and the module is
    // refused.
    if (buf.Length < d.SecondLength) {
        r.SecondProblem = "The second module is cut short.";
        return;
    }
    int code = d.SecondCode;
    Prepare(buf, code);
    if (code == FormatText) return;
    const TReaderRow* row = FindReader(code);
    if (!row) {
        r.SecondProblem = "Second module: " + NotSupported(code);
        return;
    }
    TModule second = NewModule(options.Settings);
    std::optional<TModule> further;  // a third module is not kept
    TReadContext ctx{&options, &further, {}};
    if (!row->Read(buf, second, ctx)) {
        r.SecondProblem = "Second module: " + (ctx.Error.empty() ? std::string(ModuleLoadingError) : ctx.Error);
        return;
    }
    r.Second = std::move(second);
}

TLoadResult Load(TByteSource& src, const std::string& path, const TLoadOptions& options) {
    // The extension is passed beside the code because FormatFXM alone doesn't tell .ay from .fxm.
    TDetectedFile d = Detect(src, FormatCodeForExtension(path), LowerExtension(path));
    TLoadResult r;
    if (d.Code == FormatText) {
        r = LoadText(src, path, options);
    } else {
        const TReaderRow* row = FindReader(d.Code);
        if (!row) return Failure(ProductName, NotSupported(d.Code));
        r.Format = d.Code;
        r.Module = NewModule(options.Settings);
        // The reader can put a partner module straight into r.Second.
        TReadContext ctx{&options, &r.Second, {}};
        if (!row->Read(d.Buffer, r.Module, ctx))
            return Failure(ProductName, ctx.Error.empty() ? std::string(ModuleLoadingError) : ctx.Error);
        if (!CheckModule(r.Module)) return Failure(ProductName, std::string(ModuleLoadingError));
        // A partner the reader found takes precedence over the footer's. The main module has
        // passed its check by now, so trouble here can't undo the load.
        if (!r.Second) LoadFooterSecond(src, d, options, r);
        r.Ok = true;
    }
    if (!r.Ok) return r;
    if (r.Second) {
        // A failed check of the second module is only recorded; the module stays in the result and
        // the load stays Ok.
        r.SecondPassedCheck = CheckModule(*r.Second);
        CleanUpLoadedModule(*r.Second);
    }
    CleanUpLoadedModule(r.Module);
    return r;
}

}  // namespace

std::span<const TFormatInfo> FormatTable() { return Formats; }

// Returns nullptr for a code without a row, such as 3.
const TFormatInfo* FindFormat(int code) {
    for (const TFormatInfo& f : Formats)
        if (f.Code == code) return &f;
    return nullptr;
}

// Rows with an empty tag can't be chosen, so a footer can't lead to the Fuxoft reader.
int FormatCodeForTag(std::string_view tag) {
    if (tag.empty()) return FormatText;
    for (const TFormatInfo& f : Formats)
        if (!f.FooterTag.empty() && f.FooterTag == tag) return f.Code;
    return FormatText;
}

// Text needs no match of its own: .txt, an unknown extension and none at all end in the same
// fallback.
int FormatCodeForExtension(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext.empty()) return FormatText;
    for (const TFormatInfo& f : Formats)
        if (f.Code != FormatText && HasExtension(f.Extensions, ext)) return f.Code;
    return FormatText;
}

// Absent patterns, samples and ornaments pass; those that exist must have a length from 1 to their
// limit. An empty position list passes too.
bool CheckModule(const TModule& m) {
    for (int p = 0; p <= MaxPatternNumber; ++p) {
        const TPattern* pat = m.Patterns.find(p);
        if (pat && (pat->Length < 1 || pat->Length > MaxPatternLength)) return false;
    }
    if (m.Positions.Length < 0 || m.Positions.Length > MaxPositions) return false;
    for (int i = 0; i < m.Positions.Length; ++i) {
        const int p = m.Positions.Value[static_cast<std::size_t>(i)];
        // The range is tested before the lookup; a position must name a pattern that exists.
        if (p < 0 || p > MaxPatternNumber || !m.Patterns.find(p)) return false;
    }
    for (int s = 1; s <= MaxSampleNumber; ++s) {
        const TSample* smp = m.Samples.find(s);
        if (smp && (smp->Length < 1 || smp->Length > MaxSampleLength)) return false;
    }
    for (int o = 0; o <= MaxOrnamentNumber; ++o) {
        const TOrnament* orn = m.Ornaments.find(o);
        if (orn && (orn->Length < 1 || orn->Length > MaxOrnamentLength)) return false;
    }
    // The note tables are numbered 0 to 4.
    return m.Speed != 0 && m.NoteTable <= 4;
}

// Relies on each Length being within its limit, as the loops start there. Ornament 0 is left
// alone, although CheckModule looks at it.
void CleanUpLoadedModule(TModule& m) {
    for (int s = 1; s <= MaxSampleNumber; ++s) {
        TSample* smp = m.Samples.find(s);
        if (!smp) continue;
        smp->Enabled = true;
        for (int t = smp->Length; t < MaxSampleLength; ++t) smp->Items[static_cast<std::size_t>(t)] = {};
    }
    for (int o = 1; o <= MaxOrnamentNumber; ++o) {
        TOrnament* orn = m.Ornaments.find(o);
        if (!orn) continue;
        for (int i = orn->Length; i < MaxOrnamentLength; ++i) orn->Items[static_cast<std::size_t>(i)] = 0;
    }
}

// A missing file and one that can't be opened get different titles.
TLoadResult LoadTrackerModule(const std::string& path, const TLoadOptions& options) {
    if (!FileExists(path)) return Failure("Can't open file", "File not found: \"" + path + "\"");
    TFileSource src(path);
    if (!src.Ok()) return Failure(ProductName, "Can't read file \"" + path + "\"");
    return Load(src, path, options);
}

// Nothing is opened under `path`; it also appears in error texts.
TLoadResult LoadTrackerModuleFromBytes(const std::string& path, std::string_view bytes, const TLoadOptions& options) {
    TMemorySource src(bytes);
    return Load(src, path, options);
}

}  // namespace brisko
