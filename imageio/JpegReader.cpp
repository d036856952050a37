#include "imageio/JpegReader.h"

#include <QIODevice>

#include <csetjmp>
#include <cstdio>
#include <new>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg reports errors by a jump out of the decoder: nothing in between may own memory.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char warning[JMSG_LENGTH_MAX] = {};
};

void failed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

// Warnings (level -1) are damage: the first is kept as the reason; traces are dropped.
void message(j_common_ptr info, int level)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    if (level < 0 && errors->warning[0] == 0)
        info->err->format_message(info, errors->warning);
}

// The bytes are in memory; past their end the decoder is given an end-of-image marker without
// a warning of its own, so a cut file is reported by what the decoder then meets.
void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    static const JOCTET kEnd[] = {0xFF, JPEG_EOI};
    info->src->next_input_byte = kEnd;
    info->src->bytes_in_buffer = sizeof(kEnd);
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    if (size_t(count) > info->src->bytes_in_buffer) {
        fillInput(info);
        return;
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

struct Decoder {
    jpeg_decompress_struct info = {};
    ErrorManager errors;
    jpeg_source_mgr source = {};
    QByteArray bytes;

    explicit Decoder(QByteArray data) : bytes(std::move(data))
    {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = failed;
        errors.base.emit_message = message;
        jpeg_create_decompress(&info);
        source.init_source = initSource;
        source.fill_input_buffer = fillInput;
        source.skip_input_data = skipInput;
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = termSource;
        source.next_input_byte = reinterpret_cast<const JOCTET *>(bytes.constData());
        source.bytes_in_buffer = size_t(bytes.size());
        info.src = &source;
    }
    ~Decoder() { jpeg_destroy_decompress(&info); }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    QString reason()
    {
        char text[JMSG_LENGTH_MAX] = {};
        errors.base.format_message(reinterpret_cast<j_common_ptr>(&info), text);
        return QString::fromLocal8Bit(text);
    }
};

// The output format and the colour space libjpeg is asked for, by the file's components.
bool chooseOutput(jpeg_decompress_struct *info, QImage::Format *format)
{
    switch (info->out_color_space) {
    case JCS_GRAYSCALE:
        *format = QImage::Format_Grayscale8;
        return true;
    case JCS_RGB:
        info->out_color_space = JCS_EXT_BGRX;
        *format = QImage::Format_RGB32;
        return true;
    case JCS_CMYK:
        *format = QImage::Format_RGB32;
        return true;
    default:
        return false;
    }
}

// CMYK as Adobe writes it, inverted: each colour times black, as the toolkit does.
void cmykToRgb(const JSAMPLE *cmyk, QRgb *rgb, int width)
{
    for (int x = 0; x < width; ++x, cmyk += 4) {
        const int k = cmyk[3];
        rgb[x] = qRgb(k * cmyk[0] / 255, k * cmyk[1] / 255, k * cmyk[2] / 255);
    }
}

// Decodes into `image`; returns false after a jump, with the reason in the decoder. Only
// plain data lives here, as the jump skips destructors.
bool decode(Decoder *decoder, QImage *image, QByteArray *cmykRow)
{
    jpeg_decompress_struct *info = &decoder->info;
    if (setjmp(decoder->errors.jump))
        return false;
    jpeg_read_header(info, TRUE);
    QImage::Format format = QImage::Format_Invalid;
    if (!chooseOutput(info, &format))
        ERREXIT(info, JERR_CONVERSION_NOTIMPL);
    info->dct_method = JDCT_ISLOW;
    info->do_fancy_upsampling = TRUE;
    jpeg_start_decompress(info);
    *image = QImage(int(info->output_width), int(info->output_height), format);
    if (image->isNull())
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    const bool cmyk = info->out_color_space == JCS_CMYK;
    if (cmyk)
        cmykRow->resize(qsizetype(info->output_width) * 4);
    while (info->output_scanline < info->output_height) {
        const int y = int(info->output_scanline);
        JSAMPROW row = cmyk ? reinterpret_cast<JSAMPROW>(cmykRow->data()) : image->scanLine(y);
        jpeg_read_scanlines(info, &row, 1);
        if (cmyk)
            cmykToRgb(row, reinterpret_cast<QRgb *>(image->scanLine(y)), int(info->output_width));
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

namespace JpegReader {

bool canDecode(QIODevice *device)
{
    return device->peek(3) == QByteArray("\xFF\xD8\xFF", 3);
}

QSize size(QIODevice *device)
{
    const qint64 start = device->pos();
    Decoder decoder(device->readAll());
    device->seek(start);
    if (setjmp(decoder.errors.jump))
        return QSize();
    jpeg_read_header(&decoder.info, TRUE);
    return QSize(int(decoder.info.image_width), int(decoder.info.image_height));
}

Result read(QIODevice *device, QImage *image)
{
    try {
        Decoder decoder(device->readAll());
        QImage decoded;
        QByteArray cmykRow;
        if (!decode(&decoder, &decoded, &cmykRow))
            return Result::failure(decoder.reason());
        if (decoder.errors.warning[0] != 0)
            return Result::failure(QString::fromLocal8Bit(decoder.errors.warning));
        *image = std::move(decoded);
        return Result();
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to decode it"));
    }
}

} // namespace JpegReader
