/*
 * Turns the window's state into screen rows, each a text with a foreground and background role per
 * character. PatternScreen asks PatternScreenRow for each visible row, which compares the row with
 * the shown pattern's range and hands it to CurrentRow or NeighbourRow. Both take their text from
 * ScreenLineText first and then let Fill size the colour lists to it. The window is only read, so
 * rows can be built in any order.
 */
#include "editor/patternrows.h"

#include "editor/editorwindow.h"
#include "editor/patternlayout.h"
#include "formats/trfuncs.h"

namespace brisko {
namespace {

constexpr std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

enum class TField { Blank, Envelope, Noise, Note, Params, Commands };

// The field a column of the line text belongs to.
TField FieldOfColumn(int t) {
    if (t <= 3) return TField::Envelope;
    if (t == 5 || t == 6) return TField::Noise;
    // Catches the blanks 4 and 7 before the modulo below, where a negative remainder would pass as
    // a note column.
    if (t < FirstBlockStop) return TField::Blank;
    // Offset inside the 14-column block: 0..2 note, 4..7 parameters, 9..12 commands, the rest
    // blank. Column 26 gives (26 - 8) % 14 = 4, so parameters.
    const int o = (t - FirstBlockStop) % BlockWidth;
    if (o <= 2) return TField::Note;
    if (o >= 4 && o <= 7) return TField::Params;
    if (o >= 9 && o <= 12) return TField::Commands;
    return TField::Blank;
}

TColorRole FieldRole(TField f, bool centre) {
    switch (f) {
        case TField::Envelope: return centre ? TColorRole::SelEnvelope : TColorRole::Envelope;
        case TField::Noise: return centre ? TColorRole::SelNoise : TColorRole::Noise;
        case TField::Note: return centre ? TColorRole::SelNote : TColorRole::Note;
        case TField::Params: return centre ? TColorRole::SelNoteParams : TColorRole::NoteParams;
        case TField::Commands: return centre ? TColorRole::SelNoteCommands : TColorRole::NoteCommands;
        default: return centre ? TColorRole::SelLineText : TColorRole::Text;
    }
}

// NoHighlight switches highlighting off, and the test for a positive step guards the modulo.
// Number 0 is highlighted with any other positive step.
bool Highlighted(int n, int step) { return step != NoHighlight && step > 0 && n % step == 0; }

// Blanks are supplied only when there is no text yet, so the text must be set before the call.
// Sizing both lists from it keeps one role per character.
void Fill(TScreenRow& r, int width, TColorRole fore, TColorRole back) {
    if (r.Text.empty()) r.Text.assign(Idx(width), ' ');
    r.Fore.assign(r.Text.size(), fore);
    r.Back.assign(r.Text.size(), back);
}

// A neighbour pattern's line, greyed.
TScreenRow NeighbourRow(const TEditorWindow& w, TRowKind kind, const TPattern* p, int line, int distance) {
    const TTracks& t = w.Tracks;
    TScreenRow r;
    r.Kind = kind;
    // An absent pattern or a line outside it still yields a row of the given kind, but blank and
    // with Line left at -1.
    if (p && line >= 0 && line < p->Length) {
        r.Line = line;
        r.Highlight = Highlighted(distance, t.HLStep);
        r.Text = ScreenLineText(p->Items[Idx(line)], w.Settings, w.Module.NoteTable, line);
    }
    Fill(r, t.LineChars(), TColorRole::OutText, r.Highlight ? TColorRole::OutHlBackground : TColorRole::OutBackground);
    return r;
}

// Colours go on in layers, later ones overriding earlier ones: the base for the whole row, the
// line number, the filled fields, then the muted channels. The centre row takes precedence over
// highlighting in each choice of base colours.
TScreenRow CurrentRow(const TEditorWindow& w, const TPattern& p, int line, int row) {
    const TTracks& t = w.Tracks;
    TScreenRow r;
    r.Kind = TRowKind::Current;
    r.Line = line;
    r.Centre = row == t.CenterRow;
    r.Highlight = Highlighted(line, t.HLStep);
    r.Text = ScreenLineText(p.Items[Idx(line)], w.Settings, w.Module.NoteTable, line);
    const bool c = r.Centre;
    const bool hl = r.Highlight;
    const TColorRole back = c ? TColorRole::SelLineBackground : hl ? TColorRole::HighlBackground : TColorRole::Background;
    const TColorRole dots = c ? TColorRole::SelLineText : hl ? TColorRole::HighlText : TColorRole::Text;
    const TColorRole number = c ? TColorRole::SelLineNum : hl ? TColorRole::HighlLineNum : TColorRole::LineNum;
    const TColorRole mutedFore = c ? TColorRole::SelLineText : TColorRole::OutText;
    const TColorRole mutedBack = c ? TColorRole::SelLineBackground : hl ? TColorRole::OutHlBackground : TColorRole::OutBackground;
    Fill(r, t.LineChars(), dots, back);
    const int prefix = t.PrefixWidth();
    // The last prefix character is the blank after the number and keeps the base colour.
    for (int i = 0; i < prefix - 1; ++i) r.Fore[Idx(i)] = number;

    const auto& muted = t.ChannelMuted;
    // With all three channels muted, everything after the prefix is greyed, envelope and noise
    // included. With fewer muted, those two fields keep their colours.
    if (muted[0] && muted[1] && muted[2]) {
        for (std::size_t i = Idx(prefix); i < r.Text.size(); ++i) {
            r.Fore[i] = mutedFore;
            r.Back[i] = mutedBack;
        }
        return r;
    }
    for (int col = 0; col <= LastStop; ++col) {
        const TField f = FieldOfColumn(col);
        const std::size_t i = Idx(prefix + col);
        if (f == TField::Blank) continue;
        const char ch = r.Text[i];
        bool filled = ch != '.' && ch != ' ';
        if (f == TField::Note) {
            const int start = prefix + col - (col - FirstBlockStop) % BlockWidth;
            // A note is judged by its three characters together, since "---" means empty although
            // none of them is a dot or a blank. For column 24 the start is column 22 plus the
            // prefix.
            filled = r.Text.compare(Idx(start), 3, "---") != 0;
        }
        if (filled) r.Fore[i] = FieldRole(f, c);
    }
    for (int k = 0; k < 3; ++k) {
        // k is a place on screen, so it is mapped through the channel order before the mute flag
        // is looked up.
        if (!muted[Idx(t.ChannelOfBlock(k))]) continue;
        // The blank before the block, the block, and the blank after it.
        const int first = prefix + NoteStop(k) - 1;
        // The last block has no blank after it. With prefix 3, block 0 covers characters 10..24
        // and block 2 covers 38..51, the end of the 52-character line.
        const int last = prefix + NoteStop(k) + (k < 2 ? BlockWidth - 1 : BlockWidth - 2);
        for (int i = first; i <= last && Idx(i) < r.Text.size(); ++i) {
            r.Fore[Idx(i)] = mutedFore;
            r.Back[Idx(i)] = mutedBack;
        }
    }
    return r;
}

}  // namespace

std::string ScreenLineText(const TPatternLine& line, const TEditorSettings& settings, int noteTable, int lineNumber) {
    TPatternLineFormat fmt;
    fmt.DecimalNoise = settings.DecBaseNoise;
    fmt.EnvelopeAsNote = settings.EnvelopeAsNote;
    fmt.EnvelopeNoteInPlace = true;
    fmt.NoteTable = noteTable;
    fmt.LineNumber = lineNumber;
    // Must follow the same setting as TTracks::PrefixWidth, or the colours would be shifted
    // against the text.
    fmt.DecimalLineNumber = settings.DecBaseLines;
    fmt.Separator = ' ';
    fmt.ChannelOrder = settings.ChannelOrder();
    return FormatPatternLine(line, fmt);
}

TScreenRow PatternScreenRow(const TEditorWindow& w, int row) {
    const TTracks& t = w.Tracks;
    const TPattern* p = t.ShownPattern();
    TScreenRow empty;
    Fill(empty, t.LineChars(), TColorRole::Text, TColorRole::Background);
    if (!p || row < 0 || row >= t.VisibleRows) return empty;

    const TPositionList& pl = w.Module.Positions;
    const int top = t.RowOfLine(0);
    const int line = row - top;
    const int length = p->Length;
    const int position = w.PositionNumber;
    // A position equal to the list length, just past the last entry, still has a previous one.
    const bool hasPrevious = position >= 1 && position <= pl.Length;
    const bool hasNext = position < pl.Length - 1;
    const TPattern* prev = hasPrevious ? w.Module.Patterns.find(pl.Value[Idx(position - 1)]) : nullptr;
    const TPattern* next = hasNext ? w.Module.Patterns.find(pl.Value[Idx(position + 1)]) : nullptr;

    TScreenRow r;
    if (line >= 0 && line < length) {
        r = CurrentRow(w, *p, line, row);
        if (line == 0 && !hasPrevious) r.RuleAbove = true;
        if (line == length - 1 && (!hasNext || row == t.VisibleRows - 1)) r.RuleBelow = true;
    } else if (line < 0) {
        if (!hasPrevious) return empty;
        const int d = -line;
        // With length 0 for an absent pattern, the line passed on is negative and the row comes
        // out blank.
        const int prevLength = prev ? prev->Length : 0;
        r = NeighbourRow(w, TRowKind::PreviousPattern, prev, prevLength - d, d);
        // The outer end of the tail.
        if (r.Line == 0 && row > 0) r.RuleAbove = true;
    } else {
        if (!hasNext) return empty;
        const int i = line - length;
        r = NeighbourRow(w, TRowKind::NextPattern, next, i, i);
        if (next && r.Line == next->Length - 1 && row < t.VisibleRows - 1) r.RuleBelow = true;
    }
    return r;
}

std::vector<TScreenRow> PatternScreen(const TEditorWindow& w) {
    std::vector<TScreenRow> rows;
    rows.reserve(Idx(w.Tracks.VisibleRows));
    for (int r = 0; r < w.Tracks.VisibleRows; ++r) rows.push_back(PatternScreenRow(w, r));
    return rows;
}

// Each x lies near the middle of a blank column. With 8-pixel characters and hexadecimal numbers
// the result is 20, 60, 83, 195 and 307; the last two steps are one block, 14 * 8 = 112 pixels.
// Decimal numbers shift everything by one character.
std::array<int, 5> SeparatorX(int charWidth, bool decimalLines) {
    const int e = decimalLines ? 1 : 0;
    const int half = charWidth / 2;
    return {half + (2 + e) * charWidth, half + (7 + e) * charWidth, half + (10 + e) * charWidth - 1,
            half + (10 + e + 14) * charWidth - 1, half + (10 + e + 28) * charWidth - 1};
}

}  // namespace brisko
