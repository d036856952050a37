/*
 * Reads the stored sample values of PNG and TIFF files, splits samples and 16-bit images into
 * planes, and writes OpenEXR sources. read() picks a reader by suffix, and the reader fills one
 * Samples16 with its channels interleaved. A file that cannot be opened or decoded gives a default
 * Samples16, whose empty values make isNull() true. channel() and component() both return a plane
 * row by row, so a file's samples and an image's pixels can be compared element by element.
 */
#include "Samples16.h"

#include <QFile>
#include <QFileInfo>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <half.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <exception>

namespace {

Samples16 readPng(const QString &path)
{
    Samples16 samples;
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return samples;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error in a later call by jumping back here. The structs and the file are
    // then released by hand and the rows read so far are dropped, so a damaged file gives null
    // rather than part of an image.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Samples16();
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    samples.bitDepth = png_get_bit_depth(png, info);
    samples.channels = png_get_channels(png, info);
    samples.size = QSize(width, height);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int i = 0; i < width * samples.channels; ++i) {
            // PNG stores 16-bit samples high byte first: bytes 0x12 and 0x34 give 0x1234. An 8-bit
            // sample is widened but not scaled, so 255 stays 255.
            samples.values.push_back(samples.bitDepth == 16 ? quint16(row[size_t(2 * i)] << 8 | row[size_t(2 * i + 1)])
                                                            : quint16(row[size_t(i)]));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return samples;
}

Samples16 readTiff(const QString &path)
{
    Samples16 samples;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return samples;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t channels = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted getter supplies TIFF's own default of 1 when the file leaves the tag out.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
    samples.size = QSize(int(width), int(height));
    samples.bitDepth = bits;
    samples.channels = channels;
    std::vector<uchar> row(size_t(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) {
            TIFFClose(tiff);
            return Samples16();
        }
        // libtiff has already put 16-bit samples in the machine's byte order, so unlike the PNG
        // bytes they are read as whole numbers.
        for (size_t i = 0; i < size_t(width) * channels; ++i)
            samples.values.push_back(bits == 16 ? reinterpret_cast<const quint16 *>(row.data())[i] : quint16(row[i]));
    }
    TIFFClose(tiff);
    return samples;
}

} // namespace

Samples16 Samples16::read(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return readPng(path);
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return readTiff(path);
    return Samples16();
}

std::vector<quint16> Samples16::component(const QImage &image, int channel)
{
    std::vector<quint16> plane;
    // A gray image has one value per pixel and `channel` is ignored; the other formats have four,
    // so component 1 of pixel 2 is at 2 * 4 + 1 = 9.
    const int stride = image.format() == QImage::Format_Grayscale16 ? 1 : 4;
    for (int y = 0; y < image.height(); ++y) {
        // QImage pads its scan lines to 4 bytes (three gray pixels take 6 bytes of 8), so each row
        // is fetched by itself.
        const quint16 *row = reinterpret_cast<const quint16 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            plane.push_back(row[x * stride + (stride == 1 ? 0 : channel)]);
    }
    return plane;
}

std::vector<quint16> Samples16::channel(int index) const
{
    std::vector<quint16> plane;
    // `index` must be below `channels`: index 1 of three channels takes values 1, 4, 7 and so on.
    for (size_t i = size_t(index); i < values.size(); i += size_t(channels))
        plane.push_back(values[i]);
    return plane;
}

bool Samples16::writeExr(const QString &path, const QSize &size, const std::vector<std::string> &channels,
                         const std::vector<float> &values, bool half)
{
    try {
        Imf::Header header(size.width(), size.height());
        for (const std::string &name : channels)
            header.channels().insert(name, Imf::Channel(half ? Imf::HALF : Imf::FLOAT));
        Imf::OutputFile file(QFile::encodeName(path).constData(), header);
        const size_t count = channels.size();
        std::vector<float> floats(values);
        // The parameter `half` hides the type of that name, hence `::half`. Both vectors must
        // outlive writePixels(), because the slices point into them.
        std::vector<::half> halves(values.begin(), values.end());
        Imf::FrameBuffer frame;
        for (size_t c = 0; c < count; ++c) {
            char *base = half ? reinterpret_cast<char *>(halves.data() + c) : reinterpret_cast<char *>(floats.data() + c);
            const size_t sample = half ? sizeof(::half) : sizeof(float);
            // Each slice starts at its own channel's first sample and steps over the others: four
            // half channels at width 3 give 8 bytes between pixels and 24 between rows.
            frame.insert(channels[c], Imf::Slice(half ? Imf::HALF : Imf::FLOAT, base, sample * count,
                                                 sample * count * size_t(size.width())));
        }
        file.setFrameBuffer(frame);
        file.writePixels(size.height());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
