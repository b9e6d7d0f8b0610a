#ifndef BRIMLOCK_WEB_IMPORTEXPORTFILE_H
#define BRIMLOCK_WEB_IMPORTEXPORTFILE_H

// The CSV and TXT files of the import and the export: one record per line, cells split by one
// separator character. No window is needed: the dialog, the tests and the fuzzer call these directly.
//
// Reading: a byte-order mark selects UTF-8, UTF-16 or UTF-32 (either byte order); without one the
// bytes are UTF-8 when they are valid UTF-8, otherwise ISO-8859-1. LF, CR LF and CR end a line; an
// empty line takes no row; every separator splits, so empty cells keep their places. A cell that
// starts with a double quote and whose closing quote is followed by the separator or the end of a line
// is one quoted cell: it may hold the separator and line ends, and "" in it stands for one quote.
// Any other cell is taken literally, so a stray quote never swallows the lines after it.
//
// Writing: UTF-8 without byte-order mark, CR LF after every line, cells joined by the separator. A
// cell is put in double quotes (its quotes doubled) only when it holds the separator, a double quote,
// CR or LF, so that it reads back as one cell; every other cell is written as it is, including cells
// that begin with = + - or @ (phone numbers and passwords must survive a round trip).

#include <cstddef>

#include <wx/string.h>

#include "web/exchange/celltable.h"
#include "web/exchange/wipingstorage.h"

// What reading refuses before a grid is filled: files larger than this, lines of more cells, and
// files of more cells in all (each cell costs memory even when empty).
struct ImportFileLimits {
    size_t maxBytes = 64u << 20;
    size_t maxCellsPerLine = 1024;
    size_t maxCells = 4000000;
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
        TooManyCellsInLine,
        TooManyCells,
        BadEncoding      // bytes that its byte-order mark's encoding cannot decode (an odd UTF-16 length)
    };

    struct Outcome {
        Result result = Read;
        size_t line = 0;  // the 1-based file line a cell limit was passed on, or the broken bytes stand on
        bool tabDetected = false;
        int error = 0;    // the system's error number, for CannotOpen
    };

    // Reads and splits the file at path into cells (cleared first). separator 0 (or a line end) keeps
    // each line whole. With detectTab, a TAB in the first line makes TAB the separator (tabDetected).
    static Outcome ReadFile(const wxString& path, wchar_t separator, bool detectTab, CellTable& cells,
                            const Limits& limits = Limits());
    // The same on bytes already in memory.
    static Outcome ReadBytes(const unsigned char* bytes, size_t length, wchar_t separator, bool detectTab,
                             CellTable& cells, const Limits& limits = Limits());

    // The text of bytes, byte-order mark dropped (see above for the encodings). Sequences that do not
    // decode in the encoding a byte-order mark declares (a lone surrogate, an odd last byte of UTF-16,
    // a damaged UTF-8 sequence) become U+FFFD, and the 1-based line of the first one is given; 0 when
    // every byte decoded. (Without a mark nothing is broken: bytes that are not UTF-8 are ISO-8859-1.)
    static size_t Decode(const unsigned char* bytes, size_t length, WipingText& text);
    // Splits text into cells (appended to cells).
    static Outcome Split(const wchar_t* text, size_t length, wchar_t separator, bool detectTab, CellTable& cells,
                         const Limits& limits = Limits());

    // Appends the UTF-8 lines of the rows from firstRow on, cells joined by separator (none when 0).
    static void Format(const CellTable& cells, size_t firstRow, wchar_t separator, WipingBytes& out);
    // Writes them to path, replacing it whole (see AtomicFileWriter), readable by its owner only.
    // False when the file could not be written; it is then as it was.
    static bool WriteFile(const wxString& path, const CellTable& cells, size_t firstRow, wchar_t separator);
};

#endif
