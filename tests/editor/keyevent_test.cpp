/*
 * Checks key names, key scripts, hot key rows and note key values against fixed tables. Key texts
 * are tested in both directions, parsed to a chord and written back, while hot keys are matched by
 * chord and also loaded from comma-separated text. The tests share no state, so their order does
 * not matter.
 */
#include "editor/keyevent.h"

#include <gtest/gtest.h>

#include "editor/hotkeys.h"
#include "editor/notekeys.h"

namespace brisko {
namespace {

TEST(KeyText, ReadsHotKeyTextsAndWritesThemBack) {
    struct TCase {
        const char* Text;
        TKey Key;
        TShiftState Shift;
        // Written has Shift before Ctrl, Ctrl before Alt, and short names such as Ins and BkSp, so
        // it differs from Text wherever the input is spelled another way.
        const char* Written;
    };
    const TCase cases[] = {
        {"Ctrl+Shift+Z", TKey::Z, ssCtrl | ssShift, "Shift+Ctrl+Z"},
        {"Shift+Num +", TKey::NumAdd, ssShift, "Shift+Num +"},
        {"Ctrl+Shift+Num *", TKey::NumMul, ssCtrl | ssShift, "Shift+Ctrl+Num *"},
        {"Ins", TKey::Insert, ssNone, "Ins"},
        {"Insert", TKey::Insert, ssNone, "Ins"},
        {"Backspace", TKey::Backspace, ssNone, "BkSp"},
        {"ctrl+del", TKey::Delete, ssCtrl, "Ctrl+Del"},
        {"Shift+`", TKey::Grave, ssShift, "Shift+`"},
        {"Ctrl+Shift+/", TKey::Slash, ssCtrl | ssShift, "Shift+Ctrl+/"},
        {"Ctrl+Alt+Left", TKey::Left, ssCtrl | ssAlt, "Ctrl+Alt+Left"},
        {"Ctrl+Shift+\\", TKey::Backslash, ssCtrl | ssShift, "Shift+Ctrl+\\"},
        {"Num 5", TKey::Num5, ssNone, "Num 5"},
        {"F12", TKey::F12, ssNone, "F12"},
        {"-", TKey::Minus, ssNone, "-"},
        {"z", TKey::Z, ssNone, "Z"},
    };
    for (const TCase& c : cases) {
        const auto k = ParseKeyText(c.Text);
        // ASSERT rather than EXPECT, since k is dereferenced below.
        ASSERT_TRUE(k) << c.Text;
        EXPECT_EQ(k->Key, c.Key) << c.Text;
        EXPECT_EQ(k->Shift, c.Shift) << c.Text;
        EXPECT_EQ(KeyText(*k), c.Written);
        EXPECT_EQ(ParseKeyText(KeyText(*k)), k);
    }
    // Modifiers without a key, an unknown modifier and trailing characters after a full name ("Num
    // +1") are all refused.
    for (const char* bad : {"", "Ctrl+", "Shift+Ctrl+", "Hyper+A", "F13", "Num +1", "AB"})
        EXPECT_FALSE(ParseKeyText(bad)) << bad;
}

TEST(KeyText, ScriptsJoinNamesWithAnInnerBlank) {
    std::string error;
    // Blanks separate keys but also occur inside names, so "Num + Shift+Num -" must give NumAdd
    // and then Shift with NumSub.
    const auto keys = ParseKeyScript("  Z Num + Shift+Num - Caps Lock Ctrl+Num 5 Ins ", error);
    ASSERT_TRUE(keys) << error;
    const std::vector<TKeyChord> expected = {{TKey::Z, ssNone},       {TKey::NumAdd, ssNone},
                                             {TKey::NumSub, ssShift}, {TKey::CapsLock, ssNone},
                                             {TKey::Num5, ssCtrl},    {TKey::Insert, ssNone}};
    EXPECT_EQ(*keys, expected);
    // One unknown word rejects the whole script, even after a valid Z, and the error quotes only
    // that word.
    EXPECT_FALSE(ParseKeyScript("Z Blah X", error));
    EXPECT_EQ(error, "unknown key \"Blah\"");
}

TEST(HotKeys, DefaultsTextAndShortStoredTexts) {
    THotKeys keys;
    EXPECT_TRUE(keys.Matches(hkUndo, {TKey::Z, ssCtrl}));
    EXPECT_TRUE(keys.Matches(hkRedo, {TKey::Z, ssCtrl | ssShift}));
    EXPECT_TRUE(keys.Matches(hkTransposeUp5, {TKey::NumAdd, ssCtrl | ssShift}));
    // The row's own spelling comes back here; KeyText would write this chord as "Shift+Ctrl+Z".
    EXPECT_EQ(keys.Text(hkRedo), "Ctrl+Shift+Z");
    const std::string text = keys.ToText();
    EXPECT_EQ(text.substr(0, 15), "Space,F5,F6,F7,");

    // Fewer items leave the remaining rows as they were; an empty item removes a key.
    keys.FromText("F9,,F1");
    EXPECT_TRUE(keys.Matches(hkPlayStop, {TKey::F9, ssNone}));
    EXPECT_FALSE(keys.Key(hkPlayFromLine));
    EXPECT_TRUE(keys.Matches(hkPlayTrackFromStart, {TKey::F1, ssNone}));
    EXPECT_TRUE(keys.Matches(hkPlayPatternFromLine, {TKey::F7, ssNone}));
    keys.SetKey(hkUndo, "Nonsense");
    // Text that does not parse leaves the row without a key, yet the text itself is kept.
    EXPECT_FALSE(keys.Key(hkUndo));
    EXPECT_EQ(keys.Text(hkUndo), "Nonsense");
}

TEST(NoteKeys, PianoLayoutValues) {
    const std::pair<TKey, int> cases[] = {
        {TKey::Z, 0},      {TKey::S, 1},      {TKey::M, 11},       {TKey::Comma, 12}, {TKey::Slash, 16},
        {TKey::Q, 12},     {TKey::D2, 13},    {TKey::U, 23},       {TKey::I, 24},     {TKey::RBracket, 31},
        {TKey::A, -2},     {TKey::K, -1},     {TKey::Num3, -3},    {TKey::F, -3},     {TKey::D1, -3},
    };
    // Values from 0 up are semitones above the octave's C, and the two key rows overlap: Comma and
    // Q both give 12. Negative values are no pitches: -2 is the release, -1 clears the note and -3
    // means the key enters none.
    for (const auto& [key, value] : cases) EXPECT_EQ(NoteKeyValue(key), value) << KeyName(key);
    EXPECT_EQ(NoteKeyOf(TKey::Num8).Kind, TNoteKey::Octave);
    EXPECT_EQ(NoteKeyOf(TKey::Num8).Value, 8);
    EXPECT_EQ(NoteKeyOf(TKey::Num0).Kind, TNoteKey::None);
}

}  // namespace
}  // namespace brisko
