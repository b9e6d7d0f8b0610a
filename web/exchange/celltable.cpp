/*
 * Stores grid text as UTF-8 in large heap blocks. Each row is a pointer to its first byte, and
 * each cell is a 32-bit end offset counted from that byte, so a cell spans from the previous end
 * in its row to its own. Rows are only appended. AddCell writes into the last block, and when that
 * block is full MakeRoom moves just the current row into a new block, which leaves earlier rows'
 * pointers valid.
 */
#include "web/exchange/celltable.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/crypto/bytearray.h"

namespace {

const unsigned long ReplacementCharacter = 0xFFFD;

// Widens through the unsigned type so that a signed wchar_t cannot sign-extend; values past
// U+10FFFF and surrogate halves become U+FFFD.
unsigned long CodePoint(wchar_t ch)
{
    const unsigned long c = static_cast<unsigned long>(static_cast<std::make_unsigned<wchar_t>::type>(ch));
    return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? ReplacementCharacter : c;
}

// The byte count of the UTF-8 form: U+00E9 takes 2, U+20AC takes 3, U+1F600 takes 4.
size_t Utf8Length(unsigned long c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

unsigned char* PutUtf8(unsigned long c, unsigned char* out)
{
    if (c < 0x80) {
        *out++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

CellTable::Block::Block(size_t capacity) : bytes(new unsigned char[capacity]), capacity(capacity) {}

CellTable::Block::~Block()
{
    // Bytes past used hold nothing unwiped, because MakeRoom zeroes what it moves out and lowers
    // used.
    if (bytes != nullptr)
        CryptoHelper::SecureZero(bytes.get(), used);
}

void CellTable::Clear()
{
    blocks.clear();  // each block wipes what it held
    rows.clear();
    rows.shrink_to_fit();
    std::deque<uint32_t>().swap(cellEnd);
    columnCount = 0;
}

void CellTable::Swap(CellTable& other)
{
    blocks.swap(other.blocks);
    rows.swap(other.rows);
    cellEnd.swap(other.cellEnd);
    std::swap(columnCount, other.columnCount);
}

void CellTable::BeginRow(size_t line)
{
    const unsigned char* at = blocks.empty() ? nullptr : blocks.back().bytes.get() + blocks.back().used;
    // The row starts at the last block's next free byte, or nullptr before any block exists;
    // firstCell is where its cells will be appended in cellEnd.
    rows.push_back(Row{at, cellEnd.size(), line});
}

void CellTable::Block::Prepare(size_t end)
{
    // The pages a block is about to fill are asked for a stretch at a time rather than met one fault
    // at a time (the table touches megabytes of new memory when a file is read).
    const size_t stretch = 64u << 10;
    if (end <= prepared)
        return;
    // For a first write ending at byte 100, pages up to byte 65,636 are asked for, and later
    // writes below that skip the call; the range never goes past capacity.
    const size_t to = std::min(capacity, end + stretch);
    PreparePages(bytes.get() + prepared, to - prepared);
    prepared = to;
}

unsigned char* CellTable::MakeRoom(size_t bytes)
{
    Row& row = rows.back();
    if (!blocks.empty() && blocks.back().capacity - blocks.back().used >= bytes) {
        blocks.back().Prepare(blocks.back().used + bytes);
        return blocks.back().bytes.get() + blocks.back().used;
    }
    // The last row so far moves into a new block with room for it and the new bytes; its old bytes
    // are wiped.
    size_t rowBytes = 0;
    if (!blocks.empty() && row.text != nullptr)
        rowBytes = static_cast<size_t>(blocks.back().bytes.get() + blocks.back().used - row.text);
    // Twice the need keeps a long row from moving on every cell: a row of 900 KiB wanting 200 KiB
    // more gets a block of 2,200 KiB.
    Block block(std::max(BlockSize, 2 * (rowBytes + bytes)));
    if (rowBytes > 0) {
        Block& old = blocks.back();
        std::memcpy(block.bytes.get(), row.text, rowBytes);
        CryptoHelper::SecureZero(const_cast<unsigned char*>(row.text), rowBytes);
        // The moved bytes leave the old block's count. Cell ends are relative to the row's first
        // byte, so none of them needs changing.
        old.used -= rowBytes;
        block.used = rowBytes;
    }
    row.text = block.bytes.get();
    blocks.push_back(std::move(block));
    blocks.back().Prepare(blocks.back().used + bytes);
    return blocks.back().bytes.get() + blocks.back().used;
}

void CellTable::AddCell(const wchar_t* cell, size_t length)
{
    if (rows.empty())
        BeginRow();
    // Most cells are ASCII: one byte each, copied without a look at each character's length.
    uint32_t any = 0;
    // OR-ing every unit shows in one pass whether any is 0x80 or above.
    for (size_t i = 0; i < length; ++i)
        any |= static_cast<uint32_t>(cell[i]);
    const bool ascii = any < 0x80;
    size_t bytes = length;
    if (!ascii) {
        bytes = 0;
        for (size_t i = 0; i < length; ++i)
            bytes += Utf8Length(CodePoint(cell[i]));
    }
    Row& row = rows.back();
    size_t rowBytes = 0;
    if (row.text != nullptr && !blocks.empty())
        rowBytes = static_cast<size_t>(blocks.back().bytes.get() + blocks.back().used - row.text);
    // Cell ends are 32-bit offsets from the row's start; past that limit the cell is stored empty.
    if (rowBytes + bytes > UINT32_MAX) {
        // A row of 4 GiB never comes from a file the reader takes; keep the table consistent anyway.
        bytes = 0;
        length = 0;
    }
    if (bytes > 0) {
        unsigned char* out = MakeRoom(bytes);
        if (ascii) {
            for (size_t i = 0; i < length; ++i)
                out[i] = static_cast<unsigned char>(cell[i]);
        } else {
            for (size_t i = 0; i < length; ++i)
                out = PutUtf8(CodePoint(cell[i]), out);
        }
        blocks.back().used += bytes;
        rowBytes += bytes;
    }
    // An empty cell still gets an end, equal to the previous one, so it keeps its column.
    cellEnd.push_back(static_cast<uint32_t>(rowBytes));
    const size_t cells = cellEnd.size() - row.firstCell;
    if (cells > columnCount)
        columnCount = cells;
}

size_t CellTable::GetCellCount(size_t row) const
{
    if (row >= rows.size())
        return 0;
    // A row's cells end where the next row's cells begin, or at the last cell for the final row.
    const size_t end = row + 1 < rows.size() ? rows[row + 1].firstCell : cellEnd.size();
    return end - rows[row].firstCell;
}

std::string_view CellTable::GetCellUtf8(size_t row, size_t column) const
{
    if (column >= GetCellCount(row))
        return std::string_view();
    const size_t index = rows[row].firstCell + column;
    // A cell starts where the previous cell of the same row ended; column 0 starts at the row's
    // first byte.
    const size_t begin = column > 0 ? cellEnd[index - 1] : 0;
    return std::string_view(reinterpret_cast<const char*>(rows[row].text) + begin, cellEnd[index] - begin);
}

void CellTable::GetCellText(size_t row, size_t column, WipingText& text) const
{
    WipeAndClear(text);
    const std::string_view cell = GetCellUtf8(row, column);
    text.reserve(cell.size());
    // The bytes were written by AddCell: always whole UTF-8 characters.
    for (size_t i = 0; i < cell.size();) {
        const unsigned char b = static_cast<unsigned char>(cell[i]);
        unsigned long c;
        size_t more;
        if (b < 0x80)
            c = b, more = 0;
        else if ((b & 0xE0) == 0xC0)
            c = b & 0x1F, more = 1;
        else if ((b & 0xF0) == 0xE0)
            c = b & 0x0F, more = 2;
        else
            c = b & 0x07, more = 3;
        // A sequence that would run past the cell's end yields U+FFFD and ends the decoding.
        if (i + more >= cell.size()) {
            text.push_back(static_cast<wchar_t>(ReplacementCharacter));
            break;
        }
        for (size_t k = 1; k <= more; ++k)
            c = (c << 6) | (static_cast<unsigned char>(cell[i + k]) & 0x3F);
        text.push_back(static_cast<wchar_t>(c));
        i += more + 1;
    }
}

wxString CellTable::GetCellString(size_t row, size_t column) const
{
    WipingText text;
    GetCellText(row, column, text);
    wxString s(text.data(), text.size());
    WipeAndClear(text);
    return s;
}

size_t CellTable::GetMemoryBytes() const
{
    size_t bytes = rows.capacity() * sizeof(Row) + cellEnd.size() * sizeof(uint32_t);
    for (const Block& block : blocks)
        bytes += block.capacity;
    return bytes;
}
