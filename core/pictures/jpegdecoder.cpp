#include "core/pictures/jpegdecoder.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

// jpeglib.h first: it names the library's build options that jerror.h reads.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>

namespace {

struct Context {
    jpeg_error_mgr error;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    DecodeBudget* budget = nullptr;
    bool reading = true;   // scans are read (the rows given out are counted by the caller)
    bool damaged = false;  // a warning that data is missing or wrong
};

Context& ContextOf(j_common_ptr info) { return *static_cast<Context*>(info->client_data); }

// The library's errors end the decode here instead of ending the process.
[[noreturn]] void OnError(j_common_ptr info) { std::longjmp(ContextOf(info).jump, 1); }

// Warnings that data is missing or wrong: the library would go on and fill the rest in grey.
void OnMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;  // trace messages
    switch (info->err->msg_code) {
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        ContextOf(info).damaged = true;
        break;
    default:
        break;  // an unknown revision or transform, stray bytes before a marker: the picture is whole
    }
}

// Called for every row of blocks of every scan while the file is read: a scan costs its blocks,
// however few bytes it takes.
void OnProgress(j_common_ptr info)
{
    Context& context = ContextOf(info);
    long long units = 0;
    if (context.reading) {
        const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
        units = 8LL * std::max<long long>(1, static_cast<long long>(decompress->MCUs_per_row) *
                                                 decompress->blocks_in_MCU);
    }
    if (!context.budget->Spend(units))
        std::longjmp(context.jump, 2);
}

// Everything touched after setjmp lives in the caller's frame or behind pointers, never in this
// function's own registers.
bool DecodeWith(Context& context, jpeg_decompress_struct& info, const unsigned char* data, size_t length,
                RawPicture& picture, std::vector<unsigned char>& row)
{
    if (setjmp(context.jump) != 0)
        return false;
    jpeg_create_decompress(&info);
    info.progress = &context.progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // A progressive file is read whole here, scan by scan.
    if (!jpeg_start_decompress(&info) || context.damaged)
        return false;
    context.reading = false;
    const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    const int channels = info.output_components;
    if (width <= 0 || height <= 0 || channels != (cmyk ? 4 : 3))
        return false;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    row.resize(static_cast<size_t>(width) * channels);
    while (info.output_scanline < info.output_height) {
        if (!context.budget->Spend(width))
            return false;
        const size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1 || context.damaged)
            return false;
        unsigned char* out = picture.rgb.data() + y * static_cast<size_t>(width) * 3;
        if (!cmyk) {
            std::copy(row.begin(), row.end(), out);
            continue;
        }
        // Adobe's CMYK files, the common kind, store the inks inverted.
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &row[static_cast<size_t>(x) * 4];
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = static_cast<unsigned char>(p[c] * p[3] / 255);
        }
    }
    picture.width = width;
    picture.height = height;
    return !context.damaged;
}

}  // namespace

bool JpegDecoder::Decode(const unsigned char* data, size_t length, DecodeBudget& budget, RawPicture& picture)
{
    picture.Clear();
    if (data == nullptr || length < 4 || !budget.Check())
        return false;
    Context context;
    context.budget = &budget;
    // Zeroed, so that it can be destroyed whatever point an error came from; creating it keeps the
    // error manager and the client data.
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&context.error);
    info.client_data = &context;
    context.error.error_exit = OnError;
    context.error.emit_message = OnMessage;
    context.progress.progress_monitor = OnProgress;
    std::vector<unsigned char> row;
    const bool decoded = DecodeWith(context, info, data, length, picture, row);
    // Also after an error: the library frees what it allocated. The rest of the file (after the
    // rows) is never read.
    jpeg_destroy_decompress(&info);
    if (!decoded)
        picture.Clear();
    return decoded;
}
