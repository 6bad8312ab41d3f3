/*
 * Drives one or two modules through the shared player, one chip at a time, in song, pattern or
 * single-line mode. Tick() advances each chip that has not finished and reports whether one is
 * still playing. The seeking methods do not jump: they replay from the start of the song, or from
 * the current point, until the target is reached, so slides and other running state match real
 * playback. They then bring the other chip to the same tick count. Player calls act on the
 * selected chip, so Select() has to come first.
 */
#include "engine/playback.h"

#include <algorithm>

namespace brisko {
void TPlayback::SetPlayingSet(TModule* chip1, TModule* chip2) {
    modules_[0] = chip1;
    // The second module is dropped when there is no first one or when its position list is empty.
    modules_[1] = chip1 && chip2 && chip2->Positions.Length > 0 ? chip2 : nullptr;
    finished_ = {};
    SongFinished = false;
}

void TPlayback::SetLooping(bool on) {
    looping_ = on;
    // The two looping modes exclude each other: turning one on turns the other off, while turning
    // one off leaves the other as it was.
    if (on) loopingAll_ = false;
}

void TPlayback::SetLoopingAll(bool on) {
    loopingAll_ = on;
    if (on) looping_ = false;
}

// Looping over everything repeats the song only while a single window is open; with more windows
// the song is allowed to end.
bool TPlayback::KeepsLooping() const { return looping_ || (loopingAll_ && OpenWindows == 1); }

bool TPlayback::AllFinished() const {
    for (int chip = 1; chip <= ChipCount(); ++chip)
        if (!finished_[Index(chip)]) return false;
    return true;
}

// Dereferences the slot, so the chip must have a module; callers test ModuleOf() or stay within
// ChipCount().
void TPlayback::Select(int chip) { player_.SelectModule(*modules_[Index(chip)], chip); }

void TPlayback::ResetAllChips() {
    for (int chip = 1; chip <= ChipCount(); ++chip) {
        Select(chip);
        player_.InitPlayer(true);
    }
    finished_ = {};
    SongFinished = false;
    player_.LineHold = false;
}

void TPlayback::Silence(int chip) {
    TChipRegisters& r = player_.Registers(chip);
    // Only the amplitudes are cleared; the other registers keep their values.
    for (int c = 0; c < 3; ++c) r.SetAmplitudeRegister(c, 0);
}

void TPlayback::Finish(int chip) {
    finished_[Index(chip)] = true;
    Silence(chip);
}

bool TPlayback::PlayFromStart() {
    // Checked before anything is changed, so a refused start leaves the mode and the running
    // playback as they were.
    if (!modules_[0] || modules_[0]->Positions.Length <= 0) return false;
    Mode = TPlayMode::Module;
    for (int chip = 1; chip <= ChipCount(); ++chip) {
        Select(chip);
        player_.SetSpeed(modules_[Index(chip)]->Speed);
        player_.SetPosition(0);
    }
    ResetAllChips();
    FramePending = false;
    return true;
}

bool TPlayback::PlayPatternFromStart(int position, int pattern) {
    if (!modules_[0]) return false;
    Mode = TPlayMode::Pattern;
    finished_ = {};
    SongFinished = false;
    player_.LineHold = false;
    for (int chip = 1; chip <= ChipCount(); ++chip) {
        TModule& m = *modules_[Index(chip)];
        Select(chip);
        player_.InitPlayer(false);
        player_.SetSpeed(m.Speed);
        // The second chip's list may be shorter: position 10 with 6 entries becomes 5.
        player_.SetPosition(std::min<int>(position, m.Positions.Length - 1));
        // Only the first chip is forced to the requested pattern; the second plays whatever its
        // own position selects.
        if (chip == 1) player_.SetPattern(pattern);
    }
    FramePending = false;
    return true;
}

void TPlayback::TickChip(int chip) {
    if (!ModuleOf(chip)) return;
    // A finished chip is kept silent on every tick while the other one plays on.
    if (finished_[Index(chip)]) {
        Silence(chip);
        return;
    }
    Select(chip);
    switch (Mode) {
    case TPlayMode::Module:
        // ModuleTick() must stay on the left of the test, since it advances the song whether or
        // not looping is on. SongFinished is raised as soon as one chip ends, whereas Tick()
        // returns false only when all have.
        if (player_.ModuleTick() == TickSongEnd && !KeepsLooping()) {
            Finish(chip);
            SongFinished = true;
        }
        break;
    case TPlayMode::Pattern:
        if (player_.PatternTick() == TickPatternEnd) {
            // Tests the flags directly, not through KeepsLooping(), so a pattern repeats with
            // either mode on, however many windows are open.
            const bool loop = looping_ || loopingAll_;
            if (MoveBetweenPatterns && NextPatternKeyHeld) {
                player_.NextPosition(loop);
            } else if (loop) {
                player_.SetLine(0);
                player_.PatternTick();
            } else {
                Finish(chip);
            }
        }
        break;
    case TPlayMode::Line:
        // The line is already decoded; only frames are computed, so this mode neither advances nor
        // finishes by itself.
        player_.ComputeFrame();
        break;
    }
}

bool TPlayback::Tick() {
    for (int chip = 1; chip <= ChipCount(); ++chip) TickChip(chip);
    return !AllFinished();
}

// Plays silently from position 0 until the wanted position is entered. Fails if the song ends
// first, and MaxSongTicks bounds the search. On success the chip is left selected.
bool TPlayback::StartSeek(int chip, int position) {
    TModule* m = ModuleOf(chip);
    if (!m || position < 0 || position >= std::min<int>(m->Positions.Length, MaxPositions)) return false;
    ResetAllChips();
    Select(chip);
    player_.SetSpeed(m->Speed);
    player_.SetPosition(0);
    if (position == 0) return true;
    const TChipPlayer& cp = player_.Chip();
    for (int64_t n = 0; n < MaxSongTicks; ++n) {
        const int r = player_.ModuleTick();
        if (r == TickNextPosition && cp.CurrentPosition == position) return true;
        if (r == TickSongEnd) return false;
    }
    return false;
}

void TPlayback::FollowLeader(int chip) {
    // IntCnt counts computed frames, so replaying another chip to the same count puts both at the
    // same moment even if their speeds differ.
    const int32_t ticks = player_.Chip(chip).IntCnt;
    for (int other = 1; other <= ChipCount(); ++other)
        if (other != chip) RerollToInt(other, ticks);
}

bool TPlayback::RerollToPos(int chip, int position) {
    if (!StartSeek(chip, position)) return false;
    FramePending = true;
    FollowLeader(chip);
    return true;
}

bool TPlayback::RollToLine(int chip, int position, int line, bool decodeLine0) {
    TModule* m = ModuleOf(chip);
    if (!m || position < 0 || position >= std::min<int>(m->Positions.Length, MaxPositions)) return false;
    // Needed before the length check, because PatternLength() looks the pattern up in the selected
    // module.
    Select(chip);
    if (line < 0 || line >= player_.PatternLength(m->Positions.Value[static_cast<std::size_t>(position)]))
        return false;
    if (!StartSeek(chip, position)) return false;
    const TChipPlayer& cp = player_.Chip();
    // Line 0 of a later position was decoded on arriving there; at the start
    // of the song it is decoded only when asked for.
    if (line > 0 || (decodeLine0 && cp.CurrentLine == 0)) {
        for (int64_t n = 0;; ++n) {
            const int r = player_.ModuleTick();
            if (r == TickLineDecoded && cp.CurrentLine == line + 1) break;
            // Relies on the order of the tick codes: TickNextPosition and those above it mean that
            // the position was left before the line turned up.
            if (r >= TickNextPosition || n >= MaxSongTicks) return false;
        }
    }
    FramePending = true;
    FollowLeader(chip);
    return true;
}

bool TPlayback::RerollToLine(int chip, int position, int line) { return RollToLine(chip, position, line, false); }

bool TPlayback::RerollToLine0(int chip, int position, int line) { return RollToLine(chip, position, line, true); }

bool TPlayback::RerollToLineNum(int chip, TModule& module, int position, int line, bool decodeLine0) {
    // The second slot may be filled only while the first is occupied, the same rule
    // SetPlayingSet() keeps.
    if (chip == 2 && !modules_[0]) return false;
    modules_[Index(chip)] = &module;
    return RollToLine(chip, position, line, decodeLine0);
}

void TPlayback::RerollToInt(int chip, int32_t ticks) {
    TModule* m = ModuleOf(chip);
    if (!m) return;
    Select(chip);
    player_.LineHold = false;
    player_.InitPlayer(true);
    player_.SetSpeed(m->Speed);
    player_.SetPosition(0);
    // The chip may have finished earlier; at the new time it can be playing again, and the loop
    // below decides that anew.
    finished_[Index(chip)] = false;
    if (m->Positions.Length <= 0) {
        Finish(chip);
        return;
    }
    const TChipPlayer& cp = player_.Chip();
    for (int64_t n = 0; cp.IntCnt < ticks && n < MaxSongTicks; ++n) {
        // A song shorter than the requested time ends here and the chip is marked finished and
        // silent, as it would be in normal playback.
        if (player_.ModuleTick() == TickSongEnd && !KeepsLooping()) {
            Finish(chip);
            return;
        }
    }
}

bool TPlayback::RerollToPatternStart(int chip, int position, int pattern) {
    TModule* m = ModuleOf(chip);
    if (!m || position < 0 || position >= std::min<int>(m->Positions.Length, MaxPositions)) return false;
    ResetAllChips();
    Select(chip);
    player_.SetSpeed(m->Speed);
    player_.SetPosition(0);
    TChipPlayer& cp = player_.Chip();
    if (position > 0) {
        // Stop on the last tick of the previous position: its pattern is
        // exhausted and the next tick would move on.
        auto beforeTarget = [&] {
            // DelayCounter 1 means the current line is on its last tick, and CurrentLine at the
            // pattern length means no line is left.
            return cp.CurrentPosition == position - 1 && cp.DelayCounter == 1 &&
                   cp.CurrentLine >= player_.PatternLength(cp.CurrentPattern);
        };
        for (int64_t n = 0; !beforeTarget(); ++n)
            if (player_.ModuleTick() == TickSongEnd || n >= MaxSongTicks) return false;
        // Moves on by hand instead of ticking, so the requested pattern is started even if the
        // list names another one for this position.
        cp.CurrentPosition = position;
    }
    player_.SetPattern(pattern);
    return true;
}

bool TPlayback::RerollToPatternLine(int chip, int line) {
    if (!ModuleOf(chip)) return false;
    Select(chip);
    player_.LineHold = false;
    const TChipPlayer& cp = player_.Chip();
    // Rolling only goes forward: if CurrentLine is already past the wanted line, that line was
    // decoded before and the call fails.
    if (cp.CurrentPattern == TestLinePattern || line < 0 || line >= player_.PatternLength(cp.CurrentPattern) ||
        cp.CurrentLine > line)
        return false;
    for (int64_t n = 0;; ++n) {
        const int r = player_.PatternTick();
        if (r == TickLineDecoded && cp.CurrentLine == line + 1) break;
        if (r == TickPatternEnd || n >= MaxSongTicks) return false;
    }
    FramePending = true;
    FollowLeader(chip);
    return true;
}

void TPlayback::AuditionLine(TModule& module, int pattern, int line) {
    SetPlayingSet(&module);
    Mode = TPlayMode::Line;
    player_.LineHold = false;
    Select(1);
    TChipPlayer& cp = player_.Chip();

    // InitPlayer() resets the channels, so the notes, envelope base and envelope shape are saved
    // around it. A cell that gives only an envelope needs them to sound as it would after the
    // preceding line.
    std::array<uint8_t, 3> notes{};
    for (std::size_t c = 0; c < 3; ++c) notes[c] = cp.Chan[c].Note;
    const int16_t envBase = cp.EnvBase;
    const uint8_t shape = cp.Regs.R[13];
    const bool shapeWritten = cp.Regs.EnvelopeShapeWritten;
    player_.InitPlayer(false);
    for (std::size_t c = 0; c < 3; ++c) cp.Chan[c].Note = notes[c];
    cp.EnvBase = envBase;
    cp.Regs.R[13] = shape;
    cp.Regs.EnvelopeShapeWritten = shapeWritten;

    // An envelope-only cell is heard on the note the channel already has.
    if (const TPattern* p = module.Patterns.find(pattern); p && line >= 0 && line < MaxPatternLength) {
        const bool testMode = pattern == TestLinePattern;
        // The test line uses only its first cell, and TestLineChannel chooses the channel that
        // plays it; an ordinary pattern maps its three cells to channels 0 to 2.
        const int cells = testMode ? 1 : 3;
        for (int c = 0; c < cells; ++c) {
            const TChannelLine& cell = p->Items[static_cast<std::size_t>(line)].Channel[static_cast<std::size_t>(c)];
            const int s = testMode ? std::clamp(player_.TestLineChannel, 0, 2) : c;
            if (cell.Note == NoNote && cell.EnvelopeType >= 1 && cell.EnvelopeType <= 14)
                cp.Chan[static_cast<std::size_t>(s)].SoundOn = true;
        }
    }
    // SoundOn has to be set before this point, because the single PatternTick() both decodes the
    // line and computes its first frame.
    player_.SetPattern(pattern);
    player_.SetLine(line);
    player_.PatternTick();
    FramePending = true;
}

}  // namespace brisko
