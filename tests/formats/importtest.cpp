/*
 * Turns hand-written hex fixtures into module buffers, runs a reader over them as a load would,
 * and compares the modules that come out. A test usually starts from a fixture buffer, passes it
 * with a reader to the import helper, and then inspects the module or sends it through PT3 or the
 * text form. The helpers share no state: each call builds its own buffer, module and read context,
 * so tests can run in any order. Fixture mistakes throw, while refusals by a reader or the
 * compiler come back as results.
 */
#include "formats/importtest.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

#include "formats/loader.h"
#include "formats/pt3.h"
#include "testutil.h"

namespace brisko::test {

// Works line by line with two cursors: `pos` is where the next byte goes, `end` is the length so
// far. An "@" token moves only `pos`, so a jump forward adds nothing to the length until a byte is
// put there.
TModuleBuffer HexFixture(const std::string& name) {
    std::ifstream in(FixturesDir() + "/formats/" + name);
    if (!in) throw std::runtime_error("missing fixture " + name);
    TModuleBuffer buf;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool explicitLength = false;
    std::string line;
    const auto put = [&](uint8_t b) {
        if (pos >= ModuleBufferSize) throw std::runtime_error("fixture " + name + " writes past 64 KiB");
        buf.Bytes[pos++] = b;
        // The maximum keeps the length when "@" jumps back to patch earlier bytes. After a "="
        // token, later bytes no longer change it.
        if (!explicitLength) end = std::max(end, pos);
    };
    while (std::getline(in, line)) {
        std::size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == '#') break;
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (c == '"') {
                const std::size_t close = line.find('"', i + 1);
                for (std::size_t k = i + 1; k < close; ++k) put(static_cast<uint8_t>(line[k]));
                i = close + 1;
            } else {
                std::size_t j = i;
                while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])) && line[j] != '#') ++j;
                const std::string tok = line.substr(i, j - i);
                if (tok[0] == '@') {
                    pos = std::stoul(tok.substr(1), nullptr, 16);
                } else if (tok[0] == '=') {
                    end = std::stoul(tok.substr(1), nullptr, 16);
                    explicitLength = true;
                } else {
                    // Exactly two characters, so a forgotten space such as "0102" throws instead
                    // of being cut down to one byte.
                    if (tok.size() != 2) throw std::runtime_error("bad token " + tok + " in " + name);
                    put(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
                }
                i = j;
            }
        }
    }
    buf.Length = end;
    return buf;
}

// A refused module returns early with the reader's error, unchecked and not cleaned. The check
// must come before the clean-up, so that it judges the lengths and values as the reader left them.
TImported Import(TModuleReader reader, const TModuleBuffer& buf, const TCoreSettings& settings) {
    TImported r;
    r.Module = NewModule(settings);
    TLoadOptions options;
    options.Settings = settings;
    TReadContext ctx;
    ctx.Options = &options;
    r.Ok = reader(buf, r.Module, ctx);
    r.Error = ctx.Error;
    if (!r.Ok) return r;
    r.Checked = CheckModule(r.Module);
    CleanUpLoadedModule(r.Module);
    return r;
}

std::string Bytes(const TModuleBuffer& buf) {
    return std::string(reinterpret_cast<const char*>(buf.Bytes.data()), buf.Length);
}

std::string FXMNeverRepeats() {
    TModuleBuffer buf = HexFixture("fxm/song.hex");
    const auto put = [&](std::size_t address, std::initializer_list<uint8_t> bytes) {
        // Address 0x8000 lies at buffer index 6, so 0x8006 becomes index 12.
        std::size_t at = address - 0x8000 + 6;
        for (uint8_t b : bytes) buf.Bytes[at++] = b;
    };
    // The last two bytes of each block are its own address, low byte first. 19, 23 and 29 share no
    // factor, so their least common multiple is 19 * 23 * 29 = 12673.
    put(0x8006, {0x8E, 0x01, 0x25, 19, 0x80, 0x06, 0x80});
    put(0x8020, {0x8E, 0x01, 0x25, 23, 0x80, 0x20, 0x80});
    put(0x8030, {0x8E, 0x01, 0x25, 29, 0x80, 0x30, 0x80});
    return Bytes(buf);
}

bool ThroughPT3(const TModule& m, TModule& back, std::string& why) {
    const TPT3Compiled c = CompilePT3(m);
    if (!c.Ok) {
        why = "not compiled: " + c.Error;
        return false;
    }
    TModuleBuffer buf;
    std::copy(c.Bytes.begin(), c.Bytes.end(), buf.Bytes.begin());
    buf.Length = c.Bytes.size();
    back = NewModule();
    TReadContext ctx;
    // The order matters: the check only sees a module that the reader accepted.
    if (!ReadPT3(buf, back, ctx) || !CheckModule(back)) {
        why = "not read back";
        return false;
    }
    CleanUpLoadedModule(back);
    return true;
}

std::vector<std::filesystem::path> CorpusFiles(std::initializer_list<const char*> folders) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    const std::string dir = CorpusDir();
    if (dir.empty()) return files;
    for (const char* folder : folders) {
        if (!fs::is_directory(dir + "/" + folder)) continue;
        for (const auto& e : fs::directory_iterator(dir + "/" + folder)) files.push_back(e.path());
    }
    // Directory iteration has no defined order; sorting makes runs comparable.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {
// For a string of spaces only, the search gives npos, which min turns into the size, so the result
// is empty rather than an exception.
std::string TrimLeft(const std::string& s) { return s.substr(std::min(s.size(), s.find_first_not_of(' '))); }
}  // namespace

void ExpectSameThroughText(const TModule& m, const TModule& back) {
    EXPECT_EQ(TrimLeft(back.Title), TrimLeft(m.Title));
    EXPECT_EQ(back.Author, m.Author);
    EXPECT_EQ(back.Speed, m.Speed);
    EXPECT_EQ(back.NoteTable, m.NoteTable);
    EXPECT_EQ(back.FeaturesLevel, m.FeaturesLevel);
    EXPECT_EQ(back.NativeHeader, m.NativeHeader);
    EXPECT_TRUE(back.Positions == m.Positions);
    for (int p = 0; p <= MaxPatternNumber; ++p) EXPECT_TRUE(back.Patterns[p] == m.Patterns[p]) << "pattern " << p;
    for (int s = 1; s <= MaxSampleNumber; ++s) {
        // Only slots present in `m` are compared, since an absent one comes back as an empty
        // sample, not as an absent one.
        if (m.Samples[s]) {
            EXPECT_TRUE(back.Samples[s] == m.Samples[s]) << "sample " << s;
        }
    }
    for (int o = 1; o <= MaxOrnamentNumber; ++o) {
        if (m.Ornaments[o]) {
            EXPECT_TRUE(back.Ornaments[o] == m.Ornaments[o]) << "ornament " << o;
        }
    }
}

}  // namespace brisko::test
