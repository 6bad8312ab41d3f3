#pragma once
// Helpers of the engine tests: small modules written in the text format, and
// straight runs of the interpreter.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/player.h"
#include "model/module.h"

namespace brisko::test {

// Reads a text module; the test fails (and an empty module comes back) when
// the text does not read.
TModule TextModule(std::string_view text);

// A module of `patterns` (sections "[PatternN]" with their lines, already
// written) with the given header lines and instrument sections. Sample 1 is
// a steady tone at full amplitude unless `instruments` defines it.
TModule SmallModule(const std::string& header, const std::string& instruments, const std::string& patterns);

struct TTick {
    int Result = 0;
    int Position = 0;
    int Pattern = 0;
    int Line = 0;  // the line being played
    TChipRegisters Regs;
};

// Plays `ticks` ModuleTicks from the start of the song on a fresh player.
std::vector<TTick> PlayTicks(TModule& m, int ticks);

// One pass: every tick up to (not including) the one that wraps to the loop.
std::vector<TTick> PlayPass(TModule& m);

// The register values of a tick with the shape register shown only when the
// tick wrote it (0xFF otherwise): what a consumer of the frame sees.
std::array<uint8_t, 14> Visible(const TChipRegisters& r);

// Starts the song on a fresh chip the way the reference dumps start: the
// reset's shape write belongs to no tick of the song.
void StartSong(TPlayer& p, TModule& m, int chip = 1);

// The bytes of a gzip-compressed reference dump; empty when it cannot be read.
std::string ReadGzipFile(const std::string& path);

// Plays both modules side by side from the start of the song: the first tick
// (from 1) whose registers or results differ, or 0 when none does.
long FirstDifferentTick(TModule a, TModule b, long ticks);

// Every module of the corpus folders that loads plays, saved as PT3 and read
// back, exactly as loaded.
void ExpectCorpusPlaysTheSameThroughPT3(std::initializer_list<const char*> folders);

}  // namespace brisko::test
