/*
 * Turns the decoded state of three channels into one frame of sound chip registers. For each frame
 * ComputeFrame() runs ComputeChannel() on channels 0, 1 and 2 in that order, each adding its bits
 * to a shared mixer byte and its share to the chip-wide noise and envelope offsets, and then
 * writes the registers. Slides and sample and ornament positions advance after their current
 * values are used, so a change is heard one frame later. The volume table used for amplitudes is
 * built at compile time.
 */
#include "engine/frame.h"

#include <algorithm>

#include "engine/player.h"
#include "model/notetables.h"

namespace brisko {
namespace {

// Adding 7 before the division rounds to the nearest level. Volume 8 with amplitude 8 gives (64 +
// 7) / 15 = 4, and volume 1 is silent up to amplitude 7 and gives 1 from 8 on.
constexpr TVolumeTable MakeVolumeTable() {
    TVolumeTable t{};
    for (int v = 0; v < 16; ++v)
        for (int a = 0; a < 16; ++a)
            t[static_cast<std::size_t>(v)][static_cast<std::size_t>(a)] = static_cast<uint8_t>((v * a + 7) / 15);
    return t;
}

constexpr TVolumeTable Volumes = MakeVolumeTable();

// Mixer bits of the channel being computed: it sets bits 3 and 6 before the
// shift, bits 2 and 5 after it.
constexpr uint8_t ToneOffBeforeShift = 0x08;
constexpr uint8_t NoiseOffBeforeShift = 0x40;
constexpr uint8_t ToneOffAfterShift = 0x04;
constexpr uint8_t NoiseOffAfterShift = 0x20;
// Belongs to the amplitude value, above its four level bits, and not to the mixer byte.
constexpr uint8_t EnvelopeBit = 0x10;

}  // namespace

const TVolumeTable& VolumeTable() { return Volumes; }

void TPlayer::ComputeChannel(int channel, uint8_t& mixer) {
    TChipPlayer& cp = Chip();
    TChannelPlayer& p = cp.Chan[static_cast<std::size_t>(channel)];
    const TChannelState& k = module_->ChannelState[static_cast<std::size_t>(channel)];
    const TSample* s = module_->Samples.find(k.CurSample);
    const TOrnament* o = module_->Ornaments.find(k.CurOrnament);
    const int sampleLength = s ? std::min<int>(s->Length, MaxSampleLength) : 0;
    // Null when there is no sample or the position lies past its end. The channel is then silent,
    // but its note, slides and positions still advance.
    const TSampleTick* t = p.SamplePos < sampleLength ? &s->Items[p.SamplePos] : nullptr;

    if (p.SoundOn) {
        if (t) {
            p.Tone = static_cast<int16_t>(t->ToneShift + p.ToneAccumulator);
            // With accumulation the shifted tone becomes the base for later ticks; otherwise the
            // shift lasts for this tick only.
            if (t->ToneAccumulation) p.ToneAccumulator = p.Tone;
        } else {
            p.Tone = 0;
        }

        // The ornament sum wraps at 8 bits and reads as signed: past 127 it
        // counts as negative and gives the lowest note.
        int note = p.Note;
        if (o && p.OrnamentPos < std::min<int>(o->Length, MaxOrnamentLength)) note += o->Items[p.OrnamentPos];
        note = std::clamp<int>(static_cast<int8_t>(static_cast<uint8_t>(note)), 0, NoteCount - 1);
        const int period = NoteTableOf(module_->NoteTable)[static_cast<std::size_t>(note)];
        // The period keeps 12 bits and wraps, it is not clamped: a period of 10 with a slide of
        // -20 gives -10, which is stored as 4086.
        p.Tone = static_cast<int16_t>((period + p.Tone + p.CurToneSliding) & 0x0FFF);

        // The step taken now is heard from the next tick on.
        if (p.ToneSlideCount > 0 && --p.ToneSlideCount == 0) {
            // Each time the count runs out one step is taken and the count reloads. A delay of 0
            // leaves the count at 0, so that step is the last.
            p.CurToneSliding = static_cast<int16_t>(p.CurToneSliding + p.ToneSlideStep);
            p.ToneSlideCount = p.ToneSlideDelay;
            if (p.ToneSlideType == ToneSlidePortamento &&
                ((p.ToneSlideStep < 0 && p.CurToneSliding <= p.ToneDelta) ||
                 (p.ToneSlideStep >= 0 && p.CurToneSliding >= p.ToneDelta))) {
                // Reaching or passing ToneDelta, judged by the direction of the step, ends the
                // portamento. The target note takes over and the slide is cleared together with
                // it, so an overshoot is not carried into the new note.
                p.Note = p.SlideToNote;
                p.ToneSlideCount = 0;
                p.CurToneSliding = 0;
            }
        }

        if (!t) {
            p.Amplitude = 0;
        } else {
            if (t->AmplitudeSliding) {
                if (t->AmplitudeSlideUp) {
                    if (p.CurAmpSliding < 15) ++p.CurAmpSliding;
                } else if (p.CurAmpSliding > -15) {
                    --p.CurAmpSliding;
                }
            }
            // CurAmpSliding stays within -15..15, so the sum can leave the table's range:
            // amplitude 9 with a slide of 8 makes 17 and is held at 15.
            const int a = std::clamp((t->Amplitude & 15) + p.CurAmpSliding, 0, 15);
            p.Amplitude = Volumes[k.CurVolume & 15u][static_cast<std::size_t>(a)];
            if (t->EnvelopeEnabled && k.EnvelopeOn) p.Amplitude |= EnvelopeBit;
            if (t->MixerNoise) {
                // Assigned, not added: if several channels use noise, the last one computed
                // decides the offset. ComputeFrame() does not clear it, so it holds over frames
                // without noise.
                cp.AddToNoise = static_cast<uint8_t>(t->EnvNoiseShift + p.CurNoiseSliding);
                if (t->EnvNoiseAccumulation) p.CurNoiseSliding = cp.AddToNoise;
            } else {
                // The same tick field serves the envelope when the tick has no noise, and here the
                // contributions of the channels add up.
                const auto v = static_cast<int8_t>(t->EnvNoiseShift + p.CurEnvSliding);
                if (t->EnvNoiseAccumulation) p.CurEnvSliding = v;
                cp.AddToEnv = static_cast<int8_t>(cp.AddToEnv + v);
            }
            if (!t->MixerTone) mixer |= ToneOffBeforeShift;
            if (!t->MixerNoise) mixer |= NoiseOffBeforeShift;
        }

        // Positions set past the end (commands 4 and 5) return to the loop
        // on the next tick.
        if (s) {
            p.PrevSamplePos = p.SamplePos;
            if (++p.SamplePos >= s->Length) p.SamplePos = s->Loop;
        }
        if (o && ++p.OrnamentPos >= o->Length) p.OrnamentPos = static_cast<uint8_t>(o->Loop);
    } else {
        p.Amplitude = 0;
    }

    // One shift per channel brings the bits to their places: channel 0's tone bit 3 is shifted
    // three times and ends at bit 0, channel 2's is shifted once and ends at bit 2. Noise bit 6
    // ends at bits 3 to 5 in the same way.
    mixer >>= 1;

    // Runs after the amplitude is computed, so a toggle takes effect in the next frame. A reload
    // value of 0 stops the alternation in the state just entered.
    if (p.CurOnOff > 0 && --p.CurOnOff == 0) {
        p.SoundOn = !p.SoundOn;
        p.CurOnOff = p.SoundOn ? p.OnOffDelay : p.OffOnDelay;
    }

    // The test line ignores the channel permissions and the sample's Enabled flag, so it sounds
    // even on a muted channel.
    if (cp.CurrentPattern != TestLinePattern) {
        bool tone = k.AllowTone != 0;
        bool noise = k.AllowNoise != 0;
        bool envelope = k.AllowEnvelope != 0;
        if (s && !s->Enabled) tone = noise = envelope = false;
        if (!tone) mixer |= ToneOffAfterShift;
        if (!noise) mixer |= NoiseOffAfterShift;
        if (!envelope) p.Amplitude &= static_cast<uint8_t>(~EnvelopeBit);
        // A channel left with neither tone nor noise is silenced rather than
        // held at a constant level.
        if ((!tone || !noise) && !(p.Amplitude & EnvelopeBit) &&
            (mixer & (ToneOffAfterShift | NoiseOffAfterShift)) == (ToneOffAfterShift | NoiseOffAfterShift))
            p.Amplitude = 0;
    }
}

void TPlayer::ComputeFrame() {
    if (!module_) return;
    TChipPlayer& cp = Chip();
    ++cp.IntCnt;
    // Cleared every frame because the channels add to it.
    cp.AddToEnv = 0;
    uint8_t mixer = 0;
    for (int c = 0; c < 3; ++c) ComputeChannel(c, mixer);

    TChipRegisters& r = cp.Regs;
    r.SetMixerRegister(mixer);
    for (int c = 0; c < 3; ++c) {
        const TChannelPlayer& p = cp.Chan[static_cast<std::size_t>(c)];
        r.SetTonePeriod(c, static_cast<uint16_t>(p.Tone));
        r.SetAmplitudeRegister(c, p.Amplitude);
    }
    // The noise period has five bits and wraps: 31 plus 3 gives 2.
    r.R[6] = static_cast<uint8_t>((cp.NoiseBase + cp.AddToNoise) & 31);
    r.SetEnvelopePeriod(static_cast<uint16_t>(cp.EnvBase + cp.CurEnvSlide + cp.AddToEnv));

    // Stepped after the registers are written, so like the tone slide it is heard from the next
    // frame.
    if (cp.CurEnvDelay > 0 && --cp.CurEnvDelay == 0) {
        cp.CurEnvDelay = cp.EnvDelay;
        cp.CurEnvSlide = static_cast<int16_t>(cp.CurEnvSlide + cp.EnvSlideAdd);
    }
}

}  // namespace brisko
