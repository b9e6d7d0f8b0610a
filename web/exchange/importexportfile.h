#ifndef BRIMLOCK_WEB_IMPORTEXPORTFILE_H
#define BRIMLOCK_WEB_IMPORTEXPORTFILE_H

// The CSV and TXT files of the import and the export: one record per line, cells split by one
// separator character. No window is needed: the dialog, the tests and the fuzzer call these directly.
//
// Reading streams the file: it is read a megabyte at a time, decoded and split row by row into the
// cell table, so that besides the cells only a few megabytes are held, whatever the file's size.
//
// A byte-order mark selects UTF-8, UTF-16 or UTF-32 (either byte order). Without one, a file with no
// NUL byte in its start is UTF-8 when it is valid UTF-8, otherwise ISO-8859-1. A file whose start holds
// NUL bytes (which no UTF-8 or ISO-8859-1 text holds) is UTF-16 or UTF-32 of the byte order in which
// it decodes as mostly characters of real text (Latin or Cyrillic as much as Chinese or Japanese),
// as some programs write it, and only when it shows what a stray NUL byte cannot: rows whose line ends
// and separators are characters of that encoding, most of them with the same number of one separator;
// or, for Latin text, a NUL byte in most characters. Any other file with NUL bytes is refused, as no
// text (NotText) or as one whose encoding cannot be told (DoubtfulEncoding), naming the line of its
// first NUL byte: read in an encoding it is not in, it would arrive as garbage. LF, CR LF and CR end
// a line; an empty line takes no row; every separator splits, so
// empty cells keep their places. A cell that starts with a double quote and whose closing quote is
// followed by the separator or the end of a line is one quoted cell: it may hold the separator and
// line ends, and "" in it stands for one quote. Any other cell is taken literally, so a stray quote
// never swallows the lines after it; a quote that opens a cell and is not closed on its line (nor by
// a closing quote on a later one) is counted and its line given, so the user can be asked.
//
// Writing: UTF-8 without byte-order mark, CR LF after every line, cells joined by the separator. A
// cell is put in double quotes (its quotes doubled) only when it holds the separator, a double quote,
// CR or LF, so that it reads back as one cell; every other cell is written as it is, including cells
// that begin with = + - or @ (phone numbers and passwords must survive a round trip).

#include <cstddef>
#include <functional>

#include <wx/string.h>

#include "web/exchange/celltable.h"
#include "web/exchange/wipingstorage.h"

// What reading refuses. None of these is reached by a file of records, however many: they stop what
// is plainly no such file before it takes the memory it would need.
struct ImportFileLimits {
    // A file larger than the largest database: whatever it holds, it could never be stored.
    unsigned long long maxBytes = 0x7fffffffULL;
    // A line of more cells: a file split at the wrong separator, or no table at all.
    size_t maxCellsPerLine = 1024;
    // A row (a line, or the lines a quoted cell joins) of more characters: a record holds at most
    // 4096 bytes, so such a row is no record. It also bounds how far a quote looks for its end.
    size_t maxRowLength = 4u << 20;
    // How many bytes are read, decoded and split at a time (the tests and the fuzzer make it small,
    // so that rows, characters and line ends fall across the pieces).
    size_t chunkBytes = 1u << 20;
};

class ImportExportFile {
public:
    ImportExportFile() = delete;

    using Limits = ImportFileLimits;

    enum Result {
        Read = 0,
        NotFound,        // nothing of that name
        CannotOpen,      // it exists but cannot be opened or read
        NotRegularFile,  // a folder, a pipe, a device: opening a pipe would block
        TooLarge,        // more bytes than Limits::maxBytes
        NotText,         // it holds NUL characters: a picture or another binary file chosen by mistake
        // It holds NUL bytes, but too few of its line ends and separators read as UTF-16 or UTF-32:
        // text with a stray NUL byte, a damaged file, or such text of too few rows to tell.
        DoubtfulEncoding,
        TooManyCellsInLine,
        RowTooLong,      // a row of more characters than Limits::maxRowLength
        BadEncoding,     // bytes that its encoding cannot decode (an odd UTF-16 length, a lone surrogate)
        Cancelled        // the progress callback said stop
    };

    enum Encoding { Utf8, Latin1, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

    struct Outcome {
        Result result = Read;
        // The 1-based file line a limit was passed on, the broken bytes stand on, or (NotText and
        // DoubtfulEncoding when a file without byte-order mark is refused) the first NUL byte stands on.
        size_t line = 0;
        bool tabDetected = false;
        wchar_t separator = 0;  // the separator the file was split at
        int error = 0;          // the system's error number, for CannotOpen
        Encoding encoding = Utf8;
        bool byteOrderMark = false;  // the encoding was given by a byte-order mark
        // Quotes that open a cell and are never closed (see above): how many, and the first one's line.
        size_t unclosedQuotes = 0;
        size_t unclosedQuoteLine = 0;
    };

    // Told how many of the file's bytes were read so far, and how many it has; false stops the read.
    using Progress = std::function<bool(unsigned long long done, unsigned long long total)>;

    // Reads and splits the file at path into cells (cleared first). separator 0 (or a line end) keeps
    // each line whole. With detectSeparator the file's start chooses: TAB when its first line holds
    // one (tabDetected); else comma or semicolon, the one that stands outside quotes equally often on
    // each of the first lines, or the more frequent on the first line; else the given separator when
    // the first line holds it; else comma. On any result but Read the cells are empty.
    static Outcome ReadFile(const wxString& path, wchar_t separator, bool detectSeparator, CellTable& cells,
                            const Limits& limits = Limits(), const Progress& progress = Progress());
    // The same on bytes already in memory.
    static Outcome ReadBytes(const unsigned char* bytes, size_t length, wchar_t separator, bool detectSeparator,
                             CellTable& cells, const Limits& limits = Limits());

    // The text of bytes, byte-order mark dropped (see above for the encodings). Sequences that do not
    // decode in the encoding a byte-order mark declares (a lone surrogate, an odd last byte of UTF-16,
    // a damaged UTF-8 sequence) become U+FFFD, and the 1-based line of the first one is given; 0 when
    // every byte decoded. (Without a mark only UTF-16 and UTF-32 can be broken: other bytes that
    // are not UTF-8 are ISO-8859-1.)
    static size_t Decode(const unsigned char* bytes, size_t length, WipingText& text);
    // Splits text into cells (appended to cells).
    static Outcome Split(const wchar_t* text, size_t length, wchar_t separator, bool detectSeparator,
                         CellTable& cells, const Limits& limits = Limits());

    // Told how many rows were written so far, and how many there are; false stops the writing.
    using RowProgress = std::function<bool(size_t done, size_t total)>;
    // Appends the UTF-8 lines of the rows from firstRow on, cells joined by separator (none when 0).
    // False when progress stopped it (out then holds part of the lines).
    static bool Format(const CellTable& cells, size_t firstRow, wchar_t separator, WipingBytes& out,
                       const RowProgress& progress = RowProgress());
    // Writes them to path, replacing it whole (see AtomicFileWriter), readable by its owner only.
    // False when the file could not be written or progress stopped it; it is then as it was.
    static bool WriteFile(const wxString& path, const CellTable& cells, size_t firstRow, wchar_t separator,
                          const RowProgress& progress = RowProgress());
};

#endif
