#pragma once
// A small INI reader and writer. Keys keep the order in which they were
// first written, values are kept as the bytes of the file (no re-encoding),
// lines end in CR LF, and section and key names compare without regard to
// case, as the configuration file has always been read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

class TIniFile {
public:
    // Parses the text of a whole file. Lines before the first section and
    // lines that are neither a section, a key nor a comment are skipped.
    static TIniFile Parse(std::string_view text);
    // Reads a file; a missing or unreadable file gives an empty one.
    static TIniFile Load(const std::string& path);

    // The text of the file: sections in order, "Key=Value" lines, CR LF.
    std::string Text() const;
    // Writes through a temporary file; false with `error` on failure.
    bool Save(const std::string& path, std::string& error) const;

    bool HasKey(std::string_view section, std::string_view key) const;
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Absent keys give the default; integers and booleans that are not
    // numbers give the default too; a boolean is true only when it is 1.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Replaces the value in place, or appends the key to its section
    // (appending the section when it is new). Line breaks inside a value
    // would split it, so they are written as blanks.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    void EraseSection(std::string_view section);
    std::vector<std::string> Keys(std::string_view section) const;

private:
    struct TEntry {
        std::string Key;
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };
    const TSection* FindSection(std::string_view name) const;
    TSection* FindSection(std::string_view name);

    std::vector<TSection> sections_;
};

// Decimal, with an optional sign; "$" or "0x" in front reads hexadecimal.
// Nothing for any other text (surrounding blanks are allowed).
std::optional<int> ParseIniInteger(std::string_view text);

}  // namespace brisko
