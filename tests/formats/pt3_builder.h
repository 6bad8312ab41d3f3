#pragma once
// Hand-made PT3 files for the tests: header fields, a position list, channel
// streams per pattern, raw samples and ornaments, laid out as PT3 does.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/loader.h"
#include "formats/pt3.h"

namespace brisko::test {

using TBytes = std::vector<uint8_t>;

struct TPT3Builder {
    std::string Header = "ProTracker 3.6 compilation of ";
    std::string Title = "Title";
    std::string Author = "Author";
    uint8_t Byte98 = ' ';
    uint8_t NoteTable = 2;
    uint8_t Speed = 3;
    uint8_t Loop = 0;
    std::vector<int> Positions;                     // file pattern numbers
    std::map<int, std::array<TBytes, 3>> Patterns;  // streams A, B, C
    std::map<int, TBytes> Samples;                  // from the loop byte on
    std::map<int, TBytes> Ornaments;

    // A pattern whose three channels are `a`, and `b`/`c` when given.
    void Pattern(int n, TBytes a, TBytes b = {0xB1, 0x40, 0xD0, 0x00}, TBytes c = {0xB1, 0x40, 0xD0, 0x00}) {
        Patterns[n] = {std::move(a), std::move(b), std::move(c)};
    }

    TBytes Build() const {
        TBytes out(201, 0);
        auto text = [&](std::size_t at, std::string_view s, std::size_t width) {
            for (std::size_t i = 0; i < width; ++i) out[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
        };
        auto word = [&](std::size_t at, std::size_t v) {
            out[at] = static_cast<uint8_t>(v);
            out[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        text(0, Header, 30);
        text(30, Title, 32);
        text(62, " by ", 4);
        text(66, Author, 32);
        out[98] = Byte98;
        out[99] = NoteTable;
        out[100] = Speed;
        out[101] = static_cast<uint8_t>(Positions.size());
        out[102] = Loop;
        for (int p : Positions) out.push_back(static_cast<uint8_t>(p * 3));
        out.push_back(0xFF);
        const std::size_t table = out.size();
        word(103, table);
        const int count = Patterns.empty() ? 0 : Patterns.rbegin()->first + 1;
        out.resize(table + 6 * static_cast<std::size_t>(count), 0);
        for (const auto& [n, streams] : Patterns)
            for (std::size_t c = 0; c < 3; ++c) {
                word(table + 6 * static_cast<std::size_t>(n) + 2 * c, out.size());
                out.insert(out.end(), streams[c].begin(), streams[c].end());
            }
        for (const auto& [n, bytes] : Samples) {
            word(105 + 2 * static_cast<std::size_t>(n), out.size());
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        word(169, out.size());
        out.insert(out.end(), {0x00, 0x01, 0x00});
        for (const auto& [n, bytes] : Ornaments) {
            word(169 + 2 * static_cast<std::size_t>(n), out.size());
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        return out;
    }
};

inline std::string_view AsText(const TBytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Loads bytes as a file named `name` (its extension picks the format).
inline TLoadResult LoadBytes(const TBytes& b, const TLoadOptions& options = {}, const std::string& name = "t.pt3") {
    return LoadTrackerModuleFromBytes(name, AsText(b), options);
}

// Compiles and loads again; nullopt when either step fails.
inline std::optional<TModule> Recompiled(const TModule& m, const TLoadOptions& options = {}) {
    const TPT3Compiled c = CompilePT3(m);
    if (!c.Ok) return std::nullopt;
    TLoadResult r = LoadBytes(c.Bytes, options);
    if (!r.Ok) return std::nullopt;
    return std::move(r.Module);
}

}  // namespace brisko::test
