/*
 * Turns INI text into an ordered list of sections with their entries, and back into text. Parse
 * fills that list line by line, the Read methods all go through Value, and the Write methods all
 * end in WriteString, so the name matching and line-break rules sit in one place each. Nothing
 * reaches the disk until Save, which hands the result of Text to WriteFileAtomically.
 */
#include "app/config/inifile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "formats/filesys.h"

namespace brisko {

namespace {

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts matter for bytes above 127: tolower is undefined for a negative char.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string OneLine(std::string_view v) {
    std::string s(v);
    std::replace(s.begin(), s.end(), '\r', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

}  // namespace

// The sign is taken off before the base prefix, so "-$10" gives -16. A bare "0x" is too short for
// the prefix test, is read as decimal, stops at the "x" and gives nothing.
std::optional<int> ParseIniInteger(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    // A wider type than the result lets -2147483648 through, whose digits alone exceed an int, and
    // lets the range test below see values such as 3000000000.
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // Stopping before the end counts as failure, so "12ms" gives nothing rather than 12.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int>(v);
}

TIniFile TIniFile::Parse(std::string_view text) {
    TIniFile ini;
    // Points into sections_, which may move its elements when it grows; it is therefore set again
    // after each push_back.
    TSection* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            const std::string_view name = Trim(line.substr(1, close - 1));
            // A section name that appears twice continues the earlier section, so lookups, which
            // stop at the first match, still see all its keys.
            current = ini.FindSection(name);
            if (!current) {
                ini.sections_.push_back({std::string(name), {}});
                current = &ini.sections_.back();
            }
            continue;
        }
        // Only the first "=" splits the line: "a=b=c" is key "a" with value "b=c".
        const std::size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        const std::string_view value = Trim(line.substr(eq + 1));
        // The first of two equal keys is the one that counts, as lookups
        // find it first.
        const bool known = std::any_of(current->Entries.begin(), current->Entries.end(),
                                       [&](const TEntry& e) { return SameName(e.Key, key); });
        if (!known) current->Entries.push_back({std::string(key), std::string(value)});
    }
    return ini;
}

TIniFile TIniFile::Load(const std::string& path) {
    const auto bytes = ReadWholeFile(path);
    return bytes ? Parse(*bytes) : TIniFile{};
}

// Comments and skipped lines were never stored by Parse, so loading and saving a file drops them.
// Blank lines appear only between sections.
std::string TIniFile::Text() const {
    std::string out;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (i) out += "\r\n";
        out += "[" + sections_[i].Name + "]\r\n";
        for (const TEntry& e : sections_[i].Entries) out += e.Key + "=" + e.Value + "\r\n";
    }
    return out;
}

bool TIniFile::Save(const std::string& path, std::string& error) const {
    return WriteFileAtomically(path, Text(), error);
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view name) const {
    for (const TSection& s : sections_)
        if (SameName(s.Name, name)) return &s;
    return nullptr;
}

// The pointer is good only until a section is added or erased.
TIniFile::TSection* TIniFile::FindSection(std::string_view name) {
    for (TSection& s : sections_)
        if (SameName(s.Name, name)) return &s;
    return nullptr;
}

std::optional<std::string> TIniFile::Value(std::string_view section, std::string_view key) const {
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            if (SameName(e.Key, key)) return e.Value;
    return std::nullopt;
}

bool TIniFile::HasKey(std::string_view section, std::string_view key) const {
    return Value(section, key).has_value();
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = Value(section, key);
    return v ? *v : std::string(def);
}

// A value that ParseIniInteger rejects is treated like a missing key.
int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const auto v = Value(section, key);
    if (!v) return def;
    return ParseIniInteger(*v).value_or(def);
}

// "1" and "$1" are true, "0" and "2" are false, and "yes" gives the default because it is no
// number.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    const auto v = Value(section, key);
    if (!v) return def;
    const auto n = ParseIniInteger(*v);
    return n ? *n == 1 : def;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    TSection* s = FindSection(section);
    if (!s) {
        sections_.push_back({std::string(section), {}});
        s = &sections_.back();
    }
    // An existing entry keeps its place and the spelling of its key: writing "version" over
    // "Version" changes the value alone.
    for (TEntry& e : s->Entries)
        if (SameName(e.Key, key)) {
            e.Value = OneLine(value);
            return;
        }
    s->Entries.push_back({std::string(key), OneLine(value)});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(std::string_view section) {
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                   [&](const TSection& s) { return SameName(s.Name, section); }),
                    sections_.end());
}

std::vector<std::string> TIniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries) keys.push_back(e.Key);
    return keys;
}

}  // namespace brisko
