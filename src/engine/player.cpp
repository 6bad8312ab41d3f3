/*
 * Turns pattern lines into channel state, one tick at a time. PatternTick counts DelayCounter
 * down, has DecodeChannelLine read the cells of a line that is due and calls ComputeFrame for the
 * registers; ModuleTick and NextPosition wrap it to move through the order list. The work is done
 * on the module and chip chosen last by SelectModule, so that call comes first. Current sample,
 * ornament, volume and envelope switch are kept in the module, the running counters in the chip's
 * player.
 */
#include "engine/player.h"

#include <algorithm>

#include "model/notetables.h"

namespace brisko {
namespace {

// Stands in for a pattern that does not exist: 64 empty lines, as the song
// timing counts it.
const TPattern& EmptyPattern() {
    // Static, because LineAt hands out references into it.
    static const TPattern empty{};
    return empty;
}

bool IsNote(int8_t note) { return note >= 0 && note < NoteCount; }

}  // namespace

// The module is held by pointer, so it must stay alive while it is selected. A chip number other
// than 2 means chip 1.
void TPlayer::SelectModule(TModule& module, int chip) {
    module_ = &module;
    chip_ = static_cast<int>(ChipIndex(chip));
}

// Needs a selected module. The clamp keeps a line number out of range inside the pattern's
// storage.
const TPatternLine& TPlayer::LineAt(int pattern, int line) const {
    const TPattern* p = module_->Patterns.find(pattern);
    if (!p) p = &EmptyPattern();
    return p->Items[static_cast<std::size_t>(std::clamp(line, 0, MaxPatternLength - 1))];
}

int TPlayer::PatternLength(int pattern) const {
    if (!module_) return 0;
    const TPattern* p = module_->Patterns.find(pattern);
    return p ? std::clamp(p->Length, 1, MaxPatternLength) : DefaultPatternLength;
}

void TPlayer::InitPlayer(bool resetInstruments) {
    TChipPlayer& cp = Chip();
    // From 1 the first PatternTick counts down to 0 and decodes a line at once.
    cp.DelayCounter = 1;
    cp.AddToNoise = 0;
    cp.EnvBase = 0;
    cp.IntCnt = 0;
    cp.CurrentLine = 0;
    for (TChannelPlayer& p : cp.Chan) {
        p.SamplePos = 0;
        p.OrnamentPos = 0;
        p.SoundOn = false;
        p.Note = 0;
        p.ToneSlideCount = 0;
        p.CurToneSliding = 0;
        p.CurOnOff = 0;
        p.ToneAccumulator = 0;
        p.Tone = 0;
        p.CurAmpSliding = 0;
        p.CurNoiseSliding = 0;
        p.CurEnvSliding = 0;
    }
    // A chip reset clears the registers and writes envelope shape 0, so the
    // first frame after it always carries a shape write.
    cp.Regs = TChipRegisters{};
    cp.Regs.SetEnvelopeShape(0);
    if (resetInstruments && module_) {
        for (TChannelState& k : module_->ChannelState) {
            k.CurSample = 1;
            k.EnvelopeOn = 0;
            k.CurOrnament = 0;
            k.CurVolume = 15;
        }
    }
}

// Takes effect when the next line is decoded, as the running DelayCounter is left alone.
void TPlayer::SetSpeed(int speed) { Chip().Delay = static_cast<uint8_t>(speed); }

void TPlayer::SetLine(int line) { Chip().CurrentLine = line; }

void TPlayer::SetPattern(int pattern) {
    Chip().CurrentPattern = pattern;
    SetLine(0);
}

void TPlayer::SetPosition(int position) {
    if (!module_ || position < 0 || position >= std::min<int>(module_->Positions.Length, MaxPositions)) return;
    Chip().CurrentPosition = position;
    SetPattern(module_->Positions.Value[static_cast<std::size_t>(position)]);
}

int TPlayer::PatternTick() {
    if (!module_) return TickNoLine;
    TChipPlayer& cp = Chip();
    // The test line leaves the delay counter and the line number alone, so a further call decodes
    // the same cell again.
    if (cp.CurrentPattern == TestLinePattern) {
        cp.NoiseBase = LineAt(TestLinePattern, cp.CurrentLine).Noise;
        DecodeChannelLine(0);
        ComputeFrame();
        return TickNoLine;
    }
    // With Delay 3 the counter goes 3, 2, 1, 0: two ticks sound on and the third decodes the next
    // line.
    if (!LineHold) --cp.DelayCounter;
    if (cp.DelayCounter != 0) {
        ComputeFrame();
        return TickNoLine;
    }
    if (cp.CurrentLine < 0 || cp.CurrentLine >= PatternLength(cp.CurrentPattern)) {
        // Back from 0 to 1, so that the next call reaches a line at once, even within the same
        // tick if the caller has changed the pattern.
        ++cp.DelayCounter;
        return TickPatternEnd;
    }
    cp.NoiseBase = LineAt(cp.CurrentPattern, cp.CurrentLine).Noise;
    // For values the channels share, such as speed and envelope base, the last channel to write
    // wins.
    for (int c = 0; c < 3; ++c) DecodeChannelLine(c);
    ++cp.CurrentLine;
    // Loaded after decoding, so a command 11 in this line already sets the length of this line.
    cp.DelayCounter = cp.Delay;
    ComputeFrame();
    return TickLineDecoded;
}

// A pattern end has computed no frame yet, so the move and a second PatternTick fit into the same
// tick and none is lost. After a wrap, TickSongEnd is returned with the first line of the loop
// position already decoded.
int TPlayer::ModuleTick() {
    if (!module_ || module_->Positions.Length <= 0) return TickSongEnd;
    int r = PatternTick();
    if (r != TickPatternEnd) return r;
    TChipPlayer& cp = Chip();
    const int length = std::min<int>(module_->Positions.Length, MaxPositions);
    r = TickNextPosition;
    if (++cp.CurrentPosition >= length || cp.CurrentPosition < 0) {
        // A loop position beyond the list is pulled back to the last one.
        cp.CurrentPosition = std::clamp<int>(module_->Positions.Loop, 0, length - 1);
        r = TickSongEnd;
    }
    cp.CurrentPattern = module_->Positions.Value[static_cast<std::size_t>(cp.CurrentPosition)];
    cp.CurrentLine = 0;
    PatternTick();
    return r;
}

int TPlayer::NextPosition(bool looping) {
    if (!module_) return TickNoLine;
    const TChipPlayer& cp = Chip();
    if (cp.CurrentPosition + 1 >= module_->Positions.Length) {
        if (looping)
            SetPosition(std::max<int>(module_->Positions.Loop, 0));
        else
            SetLine(0);
    } else {
        SetPosition(cp.CurrentPosition + 1);
    }
    return PatternTick();
}

void TPlayer::DecodeChannelLine(int channel) {
    if (!module_ || channel < 0 || channel > 2) return;
    TChipPlayer& cp = Chip();
    const bool testMode = cp.CurrentPattern == TestLinePattern;
    const int s = testMode ? std::clamp(TestLineChannel, 0, 2) : channel;
    const TPatternLine& line = LineAt(cp.CurrentPattern, cp.CurrentLine);
    const TChannelLine& cell = line.Channel[static_cast<std::size_t>(channel)];
    TChannelPlayer& p = cp.Chan[static_cast<std::size_t>(s)];
    TChannelState& k = module_->ChannelState[static_cast<std::size_t>(s)];
    const int level = module_->FeaturesLevel;
    // Saved before the note column overwrites them: command 3 slides from this note and, from
    // level 1 on, from the slide already reached.
    const uint8_t prevNote = p.Note;
    const int16_t prevSliding = p.CurToneSliding;

    // Note column: a note or a release restarts the instrument.
    const bool hasNote = IsNote(cell.Note);
    const bool release = cell.Note == NoteRelease;
    const bool noNote = !hasNote && !release;
    if (!noNote) {
        p.SoundOn = hasNote;
        if (hasNote) p.Note = static_cast<uint8_t>(cell.Note);
        p.SamplePos = 0;
        p.OrnamentPos = 0;
        p.CurAmpSliding = 0;
        p.CurNoiseSliding = 0;
        p.CurEnvSliding = 0;
        p.ToneSlideCount = 0;
        p.CurOnOff = 0;
        p.CurToneSliding = 0;
        p.ToneAccumulator = 0;
    }

    // A sample number counts only together with a note or a release.
    if (cell.Sample != 0 && !noNote) k.CurSample = cell.Sample;

    // Envelope and ornament: ornament 0 can only be chosen with an envelope type.
    if (cell.EnvelopeType >= 1 && cell.EnvelopeType <= 14) {
        // Here the ornament column is taken even when it is 0. Base and shape belong to the chip,
        // so they change for the other channels too.
        k.EnvelopeOn = 1;
        cp.EnvBase = static_cast<int16_t>(line.Envelope);
        cp.Regs.SetEnvelopeShape(cell.EnvelopeType);
        k.CurOrnament = cell.Ornament;
        p.OrnamentPos = 0;
        cp.CurEnvSlide = 0;
        cp.CurEnvDelay = 0;
    } else if (cell.EnvelopeType == 15) {
        k.EnvelopeOn = 0;
        k.CurOrnament = cell.Ornament;
        p.OrnamentPos = 0;
    } else if (cell.Ornament != 0) {
        // Without an envelope type, ornament 0 means no change.
        k.CurOrnament = cell.Ornament;
        p.OrnamentPos = 0;
    }

    if (cell.Volume > 0) k.CurVolume = cell.Volume;

    const uint8_t d = cell.CommandDelay;
    const uint8_t param = cell.CommandParam;
    switch (cell.Command) {
    case 1:
    case 2:
        p.ToneSlideDelay = d;
        // A count of 0 means no slide, so delay 0 starts one only at level 2, where the count
        // becomes 1.
        p.ToneSlideCount = (d == 0 && level == 2) ? 1 : d;
        p.ToneSlideStep = static_cast<int16_t>(cell.Command == 1 ? param : -param);
        p.ToneSlideType = ToneSlideGlissando;
        p.CurOnOff = 0;
        break;
    case 3:
        if (hasNote || (noNote && level >= 1)) {
            p.ToneSlideDelay = d;
            p.ToneSlideCount = d;
            p.ToneSlideStep = param;
            const TNoteTable& table = NoteTableOf(module_->NoteTable);
            auto period = [&](uint8_t note) { return table[std::min<std::size_t>(note, NoteCount - 1)]; };
            // Without a new note both periods are equal and the delta is 0, so the slide leads
            // back to the note's own pitch: from a slide of 20, 0 - 20 is negative and the step is
            // turned downwards.
            p.ToneDelta = static_cast<int16_t>(period(p.Note) - period(prevNote));
            p.SlideToNote = p.Note;
            // The channel stays on the old note while it slides; the target waits in SlideToNote.
            p.Note = prevNote;
            if (level >= 1) p.CurToneSliding = prevSliding;
            if (p.ToneDelta - p.CurToneSliding < 0) p.ToneSlideStep = static_cast<int16_t>(-p.ToneSlideStep);
            p.ToneSlideType = ToneSlidePortamento;
            p.CurOnOff = 0;
        }
        break;
    case 4:
        // Applied after the note column has set the position to 0, so the offset survives a new
        // note.
        p.SamplePos = param;
        break;
    case 5:
        p.OrnamentPos = param;
        break;
    case 6:
        // A parameter of 0x53 gives 5 ticks of sound and 3 of silence, starting with the sound. A
        // high digit of 0 leaves the vibrato off.
        p.OffOnDelay = param & 15;
        p.OnOffDelay = param >> 4;
        p.CurOnOff = p.OnOffDelay;
        p.ToneSlideCount = 0;
        p.CurToneSliding = 0;
        break;
    case 9:
    case 10:
        cp.EnvDelay = d;
        cp.CurEnvDelay = d;
        cp.EnvSlideAdd = static_cast<int16_t>(cell.Command == 9 ? param : -param);
        break;
    case 11:
        if (param != 0) cp.Delay = param;
        break;
    default:
        break;
    }
}

}  // namespace brisko
