// Reading an import file: its bytes streamed from the file (or memory) a piece at a time, its encoding
// told, decoded and split into the cell table; the limits and the progress checked between pieces.
// The encoding is told in importexportfile_encoding.cpp, the bytes decoded in
// importexportfile_decoding.cpp, the text split in importexportfile_splitting.cpp; the export's writing
// is in importexportfile_writing.cpp.
#include "web/exchange/importexportfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "web/exchange/importexportfile_internal.h"

using namespace ImportExportFileInternal;

namespace {

// How many bytes of a piece are decoded and split at a time when nothing in them can fail to decode.
const size_t DecodeSlice = 1u << 16;

// Where the bytes come from: a file or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes read into to (at most n); 0 at the end; -1 on an error (error tells which).
    virtual long long Read(unsigned char* to, size_t n) = 0;
    // Starts again from the first byte; false when that fails.
    virtual bool Rewind() = 0;
    int error = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const unsigned char* bytes, size_t length) : bytes(bytes), length(length) {}
    long long Read(unsigned char* to, size_t n) override
    {
        n = std::min(n, length - at);
        if (n > 0)
            std::memcpy(to, bytes + at, n);
        at += n;
        return static_cast<long long>(n);
    }
    bool Rewind() override
    {
        at = 0;
        return true;
    }

private:
    const unsigned char* bytes;
    size_t length;
    size_t at = 0;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(int fd) : fd(fd) {}
    ~FileSource() override { ::close(fd); }
    long long Read(unsigned char* to, size_t n) override
    {
        for (;;) {
            const ssize_t got = ::read(fd, to, n);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                error = errno;
            return got;
        }
    }
    bool Rewind() override
    {
        if (::lseek(fd, 0, SEEK_SET) == 0)
            return true;
        error = errno;
        return false;
    }

private:
    int fd;
};

// The 1-based line of the byte at offset in source, its bytes before it read as lines of text (LF,
// CR LF and CR end one); 0 when the source cannot be read again that far. Only a refused file asks.
size_t LineOfOffset(ByteSource& source, unsigned long long offset)
{
    if (!source.Rewind())
        return 0;
    unsigned char bytes[1 << 14];
    size_t line = 1;
    bool afterCr = false;
    for (unsigned long long at = 0; at < offset;) {
        const size_t want = static_cast<size_t>(std::min<unsigned long long>(sizeof bytes, offset - at));
        const long long got = source.Read(bytes, want);
        if (got <= 0) {
            line = 0;
            break;
        }
        for (long long i = 0; i < got; ++i) {
            line += (bytes[i] == '\r') + (bytes[i] == '\n' && !afterCr);
            afterCr = bytes[i] == '\r';
        }
        at += static_cast<unsigned long long>(got);
    }
    CryptoHelper::SecureZero(bytes, sizeof bytes);  // an import file's passwords are in the clear
    return line;
}

// Reads, decodes and splits the bytes of source (total of them, for the progress) into cells.
Outcome ReadStream(ByteSource& source, unsigned long long total, wchar_t separator, bool detectSeparator,
                   CellTable& cells, const ImportFileLimits& limits, const ImportExportFile::Progress& progress)
{
    cells.Clear();
    Outcome outcome;
    const size_t chunk = std::max<size_t>(limits.chunkBytes, 1);
    // The first piece is large enough to tell UTF-16 from other text; raw has room for it and the
    // start of a character left from the piece before. Only the pages the file's bytes fill are touched.
    const size_t first = std::max(chunk, EncodingSample);
    WipingBuffer<unsigned char> raw;
    raw.reserve(first + 4);
    WipingBuffer<wchar_t> window;
    unsigned long long read = 0;
    unsigned long long front = 0;  // where in the source raw's first byte stands
    bool end = false;
    auto fail = [&](ImportExportFile::Result result, size_t line = 0) {
        outcome.result = result;
        outcome.line = line;
        raw.Release();
        window.Release();
        cells.Clear();
        return outcome;
    };
    // Reads until raw holds size bytes or the source ends; false on an error.
    auto fill = [&](size_t size) -> bool {
        while (raw.size() < size && !end) {
            const size_t had = raw.size();
            raw.reserve(size);  // read into the room, so that only what the file fills is used
            const unsigned long long left = total > read ? total - read : 0;
            PreparePages(raw.data() + had, static_cast<size_t>(std::min<unsigned long long>(size - had, left)));
            const long long got = source.Read(raw.data() + had, size - had);
            raw.resize(had + static_cast<size_t>(got > 0 ? got : 0));
            if (got < 0)
                return false;
            end = got == 0;
            read += static_cast<unsigned long long>(got);
        }
        return true;
    };

    if (!fill(first))
        return outcome.error = source.error, fail(ImportExportFile::CannotOpen);
    const EncodingGuess guess = GuessEncoding(raw.data(), raw.size(), end || read >= total);
    if (guess.refused != ImportExportFile::Read)
        return fail(guess.refused, LineOfOffset(source, guess.firstNul));
    outcome.encoding = guess.encoding;
    outcome.byteOrderMark = guess.byteOrderMark;
    size_t skip = guess.skip;
    for (;;) {  // once more as ISO-8859-1 when a file without mark turns out to be no UTF-8
        if (read > limits.maxBytes)
            return fail(ImportExportFile::TooLarge);
        const bool strict = outcome.encoding == ImportExportFile::Utf8 && !outcome.byteOrderMark;
        Decoder decoder(outcome.encoding, strict);
        bool chosen = !detectSeparator;
        outcome.separator = IsLineEnd(separator) ? 0 : separator;
        Splitter* splitter = nullptr;
        std::unique_ptr<Splitter> owner;
        size_t pos = 0;
        bool restart = false;
        raw.DropFront(skip);
        front += skip;
        size_t pending = 0;  // bytes the decoder left for the next piece (the start of a character)
        for (;;) {
            // A piece at a time, so that the window stays a piece long whatever was read ahead.
            const size_t piece = std::min(raw.size(), pending + chunk);
            const bool pieceEnd = end && piece == raw.size();
            // UTF-8 without mark and ISO-8859-1 decode a slice at a time, so that the text in hand
            // stays small enough for the processor's cache and the pages it needs are few. What
            // refuses a piece (bytes that are no UTF-8, a NUL) is found in its bytes first, so the
            // outcome is the one of the piece decoded whole. Other encodings can meet a broken
            // sequence only while decoding: their pieces are decoded whole.
            size_t slice = piece;
            if (strict || outcome.encoding == ImportExportFile::Latin1) {
                if (strict && !IsStrictUtf8(raw.data(), piece, pieceEnd)) {
                    restart = true;
                    break;
                }
                // A NUL byte after a start that read as text: a stray byte, or a damaged file.
                const void* nul = piece > 0 ? std::memchr(raw.data(), 0, piece) : nullptr;
                if (nul != nullptr)
                    return fail(ImportExportFile::DoubtfulEncoding,
                                LineOfOffset(source, front + static_cast<size_t>(
                                                                 static_cast<const unsigned char*>(nul) - raw.data())));
                slice = DecodeSlice;
            }
            size_t at = 0;
            bool last = false;
            for (;;) {
                const size_t n = std::min(piece - at, slice);
                const bool sliceEnd = at + n == piece;
                const size_t before = window.size();
                bool invalid = false;
                at += decoder.Decode(raw.data() + at, n, pieceEnd && sliceEnd, window, invalid);
                if (invalid) {
                    restart = true;
                    break;
                }
                if (decoder.FaultLine() != 0)
                    return fail(ImportExportFile::BadEncoding, decoder.FaultLine());
                if (slice == piece &&
                    std::find(window.data() + before, window.data() + window.size(), L'\0') !=
                        window.data() + window.size())
                    return fail(ImportExportFile::NotText);
                last = pieceEnd && sliceEnd;
                if (!chosen) {
                    // Chosen once the lines looked at have ended (or the text has, or the sample is
                    // full): the choice is the one the whole text would give.
                    bool tab = false, complete = false;
                    const wchar_t chosenSeparator =
                        ChooseSeparator(window.data(), window.size(), separator, tab, complete);
                    if (complete || last || window.size() >= SeparatorSample) {
                        outcome.separator = chosenSeparator;
                        outcome.tabDetected = tab;
                        chosen = true;
                    }
                }
                if (chosen) {
                    if (splitter == nullptr) {
                        owner = std::make_unique<Splitter>(outcome.separator, cells, limits, outcome);
                        splitter = owner.get();
                    }
                    if (!splitter->Feed(window.data(), window.size(), last, pos))
                        return fail(outcome.result, outcome.line);
                    window.DropFront(pos);
                    pos = 0;
                }
                if (sliceEnd)
                    break;
            }
            if (restart)
                break;
            pending = piece - at;
            raw.DropFront(at);
            front += at;
            if (last)
                break;
            if (progress && !progress(read, total))
                return fail(ImportExportFile::Cancelled);
            if (!fill(pending + chunk))
                return outcome.error = source.error, fail(ImportExportFile::CannotOpen);
            if (read > limits.maxBytes)
                return fail(ImportExportFile::TooLarge);
        }
        if (!restart)
            break;
        // Not UTF-8: every byte is its ISO-8859-1 character, from the first one on.
        owner.reset();
        cells.Clear();
        outcome = Outcome();
        window.Release();
        raw.Release();
        raw.reserve(first + 4);
        read = 0;
        front = 0;
        end = false;
        if (!source.Rewind() || !fill(first))
            return outcome.error = source.error, fail(ImportExportFile::CannotOpen);
        outcome.encoding = ImportExportFile::Latin1;
        skip = 0;
    }
    raw.Release();
    window.Release();
    if (progress && !progress(read, total))
        return fail(ImportExportFile::Cancelled);
    return outcome;
}

}  // namespace

size_t ImportExportFile::Decode(const unsigned char* bytes, size_t length, WipingText& text)
{
    const size_t start = text.size();
    // A file the reader refuses for its NUL bytes is decoded as UTF-8 (or ISO-8859-1), NUL bytes and all.
    const EncodingGuess guess = GuessEncoding(bytes, length, true);
    Decoder decoder(guess.encoding, guess.encoding == Utf8 && !guess.byteOrderMark);
    bool invalid = false;
    decoder.Decode(bytes + guess.skip, length - guess.skip, true, text, invalid);
    if (invalid) {
        // Not UTF-8: every byte is its ISO-8859-1 character.
        CryptoHelper::SecureZero(text.data() + start, (text.size() - start) * sizeof(wchar_t));
        text.resize(start);
        Decoder latin(Latin1, false);
        latin.Decode(bytes, length, true, text, invalid);
        return 0;
    }
    return decoder.FaultLine();
}

ImportExportFile::Outcome ImportExportFile::Split(const wchar_t* text, size_t length, wchar_t separator,
                                                  bool detectSeparator, CellTable& cells, const Limits& limits)
{
    Outcome outcome;
    outcome.separator = IsLineEnd(separator) ? 0 : separator;
    if (detectSeparator) {
        bool complete = false;
        outcome.separator = ChooseSeparator(text, length, separator, outcome.tabDetected, complete);
    }
    Splitter splitter(outcome.separator, cells, limits, outcome);
    size_t pos = 0;
    splitter.Feed(text, length, true, pos);
    return outcome;
}

ImportExportFile::Outcome ImportExportFile::ReadBytes(const unsigned char* bytes, size_t length, wchar_t separator,
                                                      bool detectSeparator, CellTable& cells, const Limits& limits)
{
    if (length > limits.maxBytes) {
        cells.Clear();
        Outcome outcome;
        outcome.result = TooLarge;
        return outcome;
    }
    MemorySource source(bytes, length);
    return ReadStream(source, length, separator, detectSeparator, cells, limits, Progress());
}

ImportExportFile::Outcome ImportExportFile::ReadFile(const wxString& path, wchar_t separator, bool detectSeparator,
                                                     CellTable& cells, const Limits& limits, const Progress& progress)
{
    cells.Clear();
    Outcome outcome;
    // Not blocking: opening a pipe for reading would wait for a writer inside the modal loop.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        outcome.error = errno;
        outcome.result = errno == ENOENT || errno == ENOTDIR ? NotFound : CannotOpen;
        return outcome;
    }
    FileSource source(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        outcome.error = errno;
        outcome.result = CannotOpen;
        return outcome;
    }
    if (!S_ISREG(st.st_mode)) {
        outcome.result = NotRegularFile;
        return outcome;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limits.maxBytes) {
        outcome.result = TooLarge;
        return outcome;
    }
    // The file is read from start to end once (twice when it turns out to be no UTF-8).
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return ReadStream(source, static_cast<unsigned long long>(st.st_size), separator, detectSeparator, cells,
                      limits, progress);
}
