#pragma once
// Playback control without the audio device: the playing set of one or two
// chips, the play modes, the per-chip tick driver with its end-of-song rules,
// and the seeks by silent fast-forward (reroll). The real-time output and the
// exports call these; nothing here blocks or starts threads.
#include <array>
#include <cstdint>

#include "engine/player.h"

namespace brisko {

enum class TPlayMode : int {
    Module = 0,   // the song through its order list
    Pattern = 1,  // one pattern, repeated or moved on from
    Line = 2,     // line audition: frames only, nothing decoded after the first
};

class TPlayback {
public:
    TPlayer& Player() { return player_; }
    const TPlayer& Player() const { return player_; }

    // Chip 1 plays `chip1`; chip 2 plays `chip2` when it is given and has
    // positions. Clears the finished flags.
    void SetPlayingSet(TModule* chip1, TModule* chip2 = nullptr);
    int ChipCount() const { return modules_[1] ? 2 : modules_[0] ? 1 : 0; }
    TModule* ModuleOf(int chip) const { return chip == 1 || chip == 2 ? modules_[Index(chip)] : nullptr; }

    TPlayMode Mode = TPlayMode::Module;

    // "Toggle looping" repeats the song from its loop position; "Toggle
    // looping all" restarts with the other windows. At most one is on.
    bool Looping() const { return looping_; }
    bool LoopingAll() const { return loopingAll_; }
    void SetLooping(bool on);
    void SetLoopingAll(bool on);
    // Open editor windows: looping all keeps a song going only when it is alone.
    int OpenWindows = 1;
    // Pattern mode moves on to the next position at a pattern end while both
    // are true (the option, and the key held down, refreshed by the caller).
    bool MoveBetweenPatterns = false;
    bool NextPatternKeyHeld = false;

    // Line hold: the delay counter stays frozen and the current line sounds on.
    void SetLineHold(bool on) { player_.LineHold = on; }
    bool LineHold() const { return player_.LineHold; }

    // Set by a reroll or an audition: the consumer outputs the frame that was
    // computed before it runs the next tick, then clears the flag. Its
    // EnvelopeShapeWritten tells whether the seek started an envelope since
    // the reset (the chip's envelope then restarts with that shape).
    bool FramePending = false;
    // Set when a chip's song ended in module mode.
    bool SongFinished = false;
    bool Finished(int chip) const { return chip == 1 || chip == 2 ? finished_[Index(chip)] : true; }
    bool AllFinished() const;

    // "Play from Start": module mode from position 0 with instrument reset.
    // False (and nothing changes) when chip 1's module has no positions.
    bool PlayFromStart();
    // "Play pattern from start": pattern mode from line 0 of `pattern` at
    // `position`, without instrument reset; chip 2 starts at the same
    // position (its last one when shorter).
    bool PlayPatternFromStart(int position, int pattern);

    // The per-chip tick driver: one tick of chip 1 or 2 in the current mode.
    void TickChip(int chip);
    // One player tick of every chip of the set, chip 1 first. False when all
    // chips are finished.
    bool Tick();

    // Seeks. Each resets every chip with instrument reset, runs the leading
    // chip from the start of the song without sound until it reaches the
    // place, lets the other chip of a pair follow to the same tick count
    // (RerollToInt), and sets FramePending. False when the place is not in
    // the song (nothing is then played through to it).
    //
    // To the first tick of `position` (line 0 decoded, unless position 0).
    bool RerollToPos(int chip, int position);
    // To the tick that decodes `line` of `position` (position 0 line 0: the
    // start of the song, nothing decoded yet).
    bool RerollToLine(int chip, int position, int line);
    // As RerollToLine, but line 0 is always decoded, so that it can be held.
    bool RerollToLine0(int chip, int position, int line);
    // As RerollToLine or RerollToLine0, with `module` made the chip's module.
    bool RerollToLineNum(int chip, TModule& module, int position, int line, bool decodeLine0);
    // The following chip of a pair: from the start of its song to `ticks`
    // computed ticks. When its song ends first and no loop flag keeps it
    // going, it is finished and silent.
    void RerollToInt(int chip, int32_t ticks);
    // Pattern mode: the state at the start of `position` with `pattern` set
    // up to be played from line 0 (nothing of it decoded yet).
    bool RerollToPatternStart(int chip, int position, int pattern);
    // Pattern mode: PatternTick until `line` of the current pattern has been
    // decoded. False when the line is not in the pattern or already passed.
    bool RerollToPatternLine(int chip, int line);

    // Line audition: the window alone plays, in line mode; the channels' notes
    // and the envelope survive a reset without instrument reset, a channel
    // whose cell starts an envelope without a note sounds, and one tick
    // decodes `line` of `pattern` (TestLinePattern: the test line, in test
    // mode). Sets FramePending.
    void AuditionLine(TModule& module, int pattern, int line);

private:
    static std::size_t Index(int chip) { return chip == 2 ? 1 : 0; }
    bool KeepsLooping() const;
    void Select(int chip);
    void ResetAllChips();
    void Finish(int chip);
    void Silence(int chip);
    bool StartSeek(int chip, int position);
    bool RollToLine(int chip, int position, int line, bool decodeLine0);
    void FollowLeader(int chip);

    TPlayer player_;
    std::array<TModule*, TPlayer::MaxChips> modules_{};
    std::array<bool, TPlayer::MaxChips> finished_{};
    bool looping_ = false;
    bool loopingAll_ = false;
};

}  // namespace brisko
