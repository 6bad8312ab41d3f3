/*
 * Lets tests drive a real editor window by key scripts, with recorders in place of sound output
 * and host. The recorders log the window's calls and set the playing flags that tests also use to
 * steer it. Helpers build small songs and turn pattern lines into text and back for comparison.
 */
#include "editortest.h"

#include <gtest/gtest.h>

#include "formats/trfuncs.h"

namespace brisko::test {

// Sets just Playing: a single note does not count as the module playing, which RestartPlaying
// marks as well.
void TRecordingAudition::RestartPlayingNote(TEditorWindow&, int line) {
    Calls.push_back("note " + std::to_string(line));
    Playing = true;
}

void TRecordingAudition::RestartPlaying(TEditorWindow&, int line, bool pair) {
    Calls.push_back((pair ? "play-pair " : "play ") + std::to_string(line));
    Playing = PlayingModule = true;
}

void TRecordingAudition::StopPlaying(TEditorWindow&) {
    Calls.emplace_back("stop");
    Playing = PlayingModule = false;
}

void TRecordingAudition::SetCurrentNote(TEditorWindow&, int channel, int note) {
    CurrentNote[static_cast<std::size_t>(channel)] = note;
}

void TRecordingHost::Focus(TEditorWindow& w, TFocusTarget t) {
    Focused.push_back(t);
    if (t == TFocusTarget::PatternView) FocusedWindow = &w;
}

TEditor::TEditor(TModule m) : W(Settings, &Audition, &Host) {
    // With 21 rows the centre is row 10, a number the cursor tests count on.
    W.Tracks.SetVisibleRows(21);
    W.OpenModule(std::move(m));
    W.FocusGained();
}

void TEditor::Keys(std::string_view script) {
    std::string error;
    const auto keys = ParseKeyScript(script, error);
    // ASSERT leaves this function only, so after a bad script no key is sent but the calling test
    // goes on.
    ASSERT_TRUE(keys) << error;
    for (const TKeyChord& k : *keys) {
        // Each chord arrives as two key-down events that differ in the last flag. No key-up
        // follows; tests that need one call Release.
        W.KeyDown(TKeyEvent{k.Key, k.Shift, false, true});
        W.KeyDown(TKeyEvent{k.Key, k.Shift, false, false});
    }
}

void TEditor::Press(std::string_view key, bool repeat) {
    const auto k = ParseKeyText(key);
    ASSERT_TRUE(k) << key;
    W.KeyDown(TKeyEvent{k->Key, k->Shift, repeat, true});
}

void TEditor::Release(std::string_view key) {
    const auto k = ParseKeyText(key);
    ASSERT_TRUE(k) << key;
    W.KeyUp(TKeyEvent{k->Key, k->Shift, false, false});
}

// A negative pattern means the one on show. A missing pattern is reported, not created, whereas
// Line creates it.
std::string TEditor::Text(int line, int pattern) const {
    const TPattern* p = W.Module.Patterns.find(pattern < 0 ? W.PatNum : pattern);
    if (!p) return "(absent)";
    return FormatPatternLine(p->Items[static_cast<std::size_t>(line)]);
}

TPatternLine& TEditor::Line(int line, int pattern) {
    return EnsurePattern(W.Module, pattern < 0 ? W.PatNum : pattern).Items[static_cast<std::size_t>(line)];
}

TModule Song(const std::vector<int>& lengths, const std::vector<int>& order) {
    TModule m = NewModule();
    for (std::size_t i = 0; i < lengths.size(); ++i) EnsurePattern(m, static_cast<int>(i)).Length = lengths[i];
    // Without an order each pattern plays once by number, so three lengths give 0, 1, 2.
    const std::vector<int> o = order.empty() ? [&] {
        std::vector<int> v;
        for (std::size_t i = 0; i < lengths.size(); ++i) v.push_back(static_cast<int>(i));
        return v;
    }()
                                             : order;
    for (std::size_t i = 0; i < o.size(); ++i) m.Positions.Value[i] = o[i];
    m.Positions.Length = static_cast<int>(o.size());
    return m;
}

TPatternLine ParseLine(std::string_view text) {
    TPatternLine l;
    // EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(ParsePatternLine(text, l, 2, false)) << text;
    return l;
}

// The envelope and noise come last as an argument but first in the text, and must bring the bar
// between them along, as in "....|..".
std::string LineOf(std::string_view a, std::string_view b, std::string_view c, std::string_view envNoise) {
    std::string s(envNoise);
    s += '|';
    s += a;
    s += '|';
    s += b;
    s += '|';
    s += c;
    return s;
}

}  // namespace brisko::test
