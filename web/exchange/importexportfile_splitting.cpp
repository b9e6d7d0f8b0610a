// Splitting an import file's text into rows and cells: the separator its first lines choose, and the
// rows taken as the text comes, quoted cells, empty lines and the limits that stop a row.
#include <algorithm>

#include "web/exchange/importexportfile_internal.h"

namespace ImportExportFileInternal {

// The separator the start of a file chooses (see the header): a TAB in its first line; else comma or
// semicolon, the one that stands outside quotes the same number of times on each of the first lines
// (a header "Provider;Id (user name, email)" holds a comma too), the more frequent on the first line
// when both or neither do; else the given separator when the first line holds it; else comma.
// complete tells whether the lines looked at all ended within the text.
wchar_t ChooseSeparator(const wchar_t* text, size_t length, wchar_t given, bool& tab, bool& complete)
{
    length = std::min(length, SeparatorSample);
    tab = false;
    complete = false;
    size_t firstEnd = 0;
    while (firstEnd < length && !IsLineEnd(text[firstEnd]))
        ++firstEnd;
    if (std::find(text, text + firstEnd, L'\t') != text + firstEnd) {
        tab = true;
        complete = firstEnd < length;
        return L'\t';
    }
    const wchar_t candidates[2] = {L',', L';'};
    size_t first[2] = {0, 0};
    bool same[2] = {true, true};
    size_t current[2] = {0, 0};
    size_t lines = 0;
    bool quoted = false, cut = false;
    for (size_t i = 0; i <= length && lines < SeparatorLines; ++i) {
        // The end of the text ends the last line, which may go on in text not given yet.
        cut = i == length;
        const wchar_t c = i < length ? text[i] : L'\n';
        if (c == L'"')
            quoted = !quoted;
        if (IsLineEnd(c) && !quoted) {
            if (i > 0 && !IsLineEnd(text[i - 1])) {  // empty lines do not count
                for (int k = 0; k < 2; ++k) {
                    if (lines == 0)
                        first[k] = current[k];
                    else if (current[k] != first[k])
                        same[k] = false;
                    current[k] = 0;
                }
                ++lines;
            }
            continue;
        }
        for (int k = 0; k < 2; ++k)
            if (!quoted && c == candidates[k])
                ++current[k];
    }
    complete = lines == SeparatorLines && !cut;
    const bool steady[2] = {same[0] && first[0] > 0, same[1] && first[1] > 0};
    if (steady[0] != steady[1])
        return steady[0] ? L',' : L';';
    if (first[0] > 0 || first[1] > 0)
        return first[0] >= first[1] ? L',' : L';';
    const bool givenSeen = given != 0 && std::find(text, text + firstEnd, given) != text + firstEnd;
    return givenSeen && given != L'"' ? given : L',';
}

// Splits text into rows as it comes: each call takes the rows that end within the text it is given
// (every row at the end of the file) and leaves the start of an unfinished row for the next call,

Splitter::Splitter(wchar_t separator, CellTable& cells, const ImportFileLimits& limits, Outcome& outcome)
    : separator(IsLineEnd(separator) ? 0 : separator),
      // With a quote as the separator every quote splits: there is no quoting.
      quoting(separator != L'"'),
      cells(cells),
      limits(limits),
      outcome(outcome)
{
}

Splitter::~Splitter()
{
    WipeAndClear(rowText);
}

bool Splitter::Feed(const wchar_t* text, size_t length, bool eof, size_t& pos)
{
    while (pos < length) {
        if (IsLineEnd(text[pos])) {  // an empty line takes no row
            if (text[pos] == L'\r' && pos + 1 == length && !eof)
                return true;  // an LF may follow
            pos = SkipLineEnd(text, length, pos);
            ++line;
            continue;
        }
        const Step step = Row(text, length, eof, pos);
        if (step == More)
            return true;
        if (step == Stop)
            return false;
    }
    return true;
}

size_t Splitter::SkipLineEnd(const wchar_t* text, size_t length, size_t pos)
{
    if (text[pos] == L'\r' && pos + 1 < length && text[pos + 1] == L'\n')
        return pos + 2;
    return pos + 1;
}

Splitter::Quote Splitter::FindClosingQuote(const wchar_t* text, size_t length, size_t from, bool eof, size_t end,
                                           size_t& close, bool& nextLine) const
{
    nextLine = false;
    for (size_t i = from;; ++i) {
        if (i >= end)
            return nextLine = true, NotClosed;
        if (i >= length)
            return eof ? (nextLine = true, NotClosed) : NeedText;
        if (text[i] != L'"') {
            nextLine = nextLine || IsLineEnd(text[i]);
            continue;
        }
        if (i + 1 >= length && !eof)
            return NeedText;
        if (i + 1 < length && text[i + 1] == L'"') {
            ++i;
            continue;
        }
        const size_t next = i + 1;
        if (next == length || IsLineEnd(text[next]) || (separator != 0 && text[next] == separator)) {
            close = i;
            return Closed;
        }
        return NotClosed;
    }
}

Splitter::Step Splitter::Row(const wchar_t* text, size_t length, bool eof, size_t& pos)
{
    const size_t rowLine = line;
    size_t at = pos, lineAt = line;
    const size_t end = pos + std::min(limits.maxRowLength, static_cast<size_t>(-1) - pos - 1) + 1;
    size_t unclosed = 0, unclosedLine = 0;
    WipeAndClear(rowText);
    spans.clear();
    for (;;) {
        if (spans.size() >= limits.maxCellsPerLine) {
            outcome.result = ImportExportFile::TooManyCellsInLine;
            outcome.line = rowLine;
            return Stop;
        }
        bool taken = false;
        if (quoting && at < length && text[at] == L'"') {
            size_t close = 0;
            bool nextLine = false;
            const Quote quote = FindClosingQuote(text, length, at + 1, eof, end, close, nextLine);
            if (quote == NeedText)
                return More;
            if (quote == Closed) {
                // The text between the quotes, each "" made one quote, into rowText; a cell
                // without "" is taken from text where it stands.
                const wchar_t* const from = text + at + 1;
                const wchar_t* const to = text + close;
                lineAt += CountLineEnds(from, to);
                const wchar_t* quote = std::find(from, to, L'"');
                if (quote == to) {
                    spans.push_back(Span{from, static_cast<size_t>(to - from)});
                } else {
                    const size_t begin = rowText.size();
                    for (const wchar_t* run = from;;) {
                        rowText.insert(rowText.end(), run, quote == to ? to : quote + 1);
                        if (quote == to)
                            break;
                        run = quote + 2;  // "" is one quote
                        quote = std::find(run, to, L'"');
                    }
                    spans.push_back(Span{nullptr, rowText.size() - begin, begin});
                }
                at = close + 1;
                taken = true;
                if (at >= end) {
                    outcome.result = ImportExportFile::RowTooLong;
                    outcome.line = rowLine;
                    return Stop;
                }
            } else if (nextLine) {
                // A quote that opens a cell and is not closed on its line, nor later: the cell
                // is taken literally, and the user is told.
                if (unclosed++ == 0)
                    unclosedLine = lineAt;
            }
        }
        if (!taken) {
            size_t stop = at;
            while (stop < length && stop < end && !IsLineEnd(text[stop]) &&
                   !(separator != 0 && text[stop] == separator))
                ++stop;
            if (stop >= end) {
                outcome.result = ImportExportFile::RowTooLong;
                outcome.line = rowLine;
                return Stop;
            }
            if (stop == length && !eof)
                return More;
            spans.push_back(Span{text + at, stop - at});
            at = stop;
        }
        if (at < length && separator != 0 && text[at] == separator) {
            ++at;  // a separator at the very end still opens an empty last cell
            continue;
        }
        if (at < length) {
            if (text[at] == L'\r' && at + 1 == length && !eof)
                return More;
            at = SkipLineEnd(text, length, at);
            ++lineAt;
        }
        break;
    }
    cells.BeginRow(rowLine);
    for (const Span& span : spans)
        cells.AddCell(span.text != nullptr ? span.text : rowText.data() + span.offset, span.length);
    if (unclosed > 0 && outcome.unclosedQuotes == 0)
        outcome.unclosedQuoteLine = unclosedLine;
    outcome.unclosedQuotes += unclosed;
    pos = at;
    line = lineAt;
    return Done;
}

}  // namespace ImportExportFileInternal
