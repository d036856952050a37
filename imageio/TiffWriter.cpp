/*
 * Encodes a whole image as a TIFF in memory and then hands the bytes to the device in a single
 * write. write() brings the image into a sample layout TIFF can hold, opens libtiff on a QBuffer
 * through the callbacks, and has setTags() describe the layout before writeRows() feeds the
 * scanlines. The handle is closed before the buffer is read. A failure or a cancel on the way
 * returns before the device is touched.
 */
#include "imageio/TiffWriter.h"

#include "imageio/LibraryMessages.h"
#include "imageio/SampleLayout.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>

#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// libtiff writes through these into a buffer: it seeks back to patch offsets, which a
// file written through a temporary name need not allow.
QBuffer *bufferOf(thandle_t handle)
{
    return static_cast<QBuffer *>(handle);
}

tmsize_t readBytes(thandle_t handle, void *data, tmsize_t size)
{
    return tmsize_t(bufferOf(handle)->read(static_cast<char *>(data), qint64(size)));
}

tmsize_t writeBytes(thandle_t handle, void *data, tmsize_t size)
{
    return tmsize_t(bufferOf(handle)->write(static_cast<const char *>(data), qint64(size)));
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    QBuffer *buffer = bufferOf(handle);
    // The base follows whence: the current position, the end, or 0 for an offset from the start.
    // At position 40, SEEK_CUR with an offset of 10 gives 50.
    const qint64 base = whence == SEEK_CUR ? buffer->pos() : whence == SEEK_END ? buffer->size() : 0;
    const qint64 target = base + qint64(offset);
    // Seeking past the end extends the buffer with zeros, as a file would.
    if (target > buffer->size())
        buffer->buffer().resize(target, '\0');
    return buffer->seek(target) ? toff_t(target) : toff_t(-1);
}

int closeNothing(thandle_t)
{
    // Nothing to release: the buffer is a local of write(), which still needs its bytes after
    // libtiff is done.
    return 0;
}

toff_t sizeOf(thandle_t handle)
{
    return toff_t(bufferOf(handle)->size());
}

int mapNothing(thandle_t, void **, toff_t *)
{
    // Declining to map makes libtiff use the read callback.
    return 0;
}

void unmapNothing(thandle_t, void *, toff_t) {}

// Lets a unique_ptr own the handle, so each return from write() closes it, early ones included.
struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

void setTags(TIFF *tiff, const SampleLayout &layout, PngWriter::Compression compression)
{
    // Size and density are taken from the layout's image, the one whose rows get written, rather
    // than from the image passed to write().
    const QImage &image = layout.image;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bitsPerSample));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    // The fourth sample has to be declared, since RGB accounts for only three; unassociated means
    // the colours are not multiplied by alpha.
    if (layout.channels == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // Level and predictor belong to the deflate codec, so libtiff accepts them only after this
    // tag.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, PngWriter::zlibLevel(compression));
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(image.dotsPerMeterX() / 100.0));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(image.dotsPerMeterY() / 100.0));
    }
}

// The image's rows as TIFF samples, each copied first: libtiff's predictor rewrites the
// row it is given, and RGBX64 pixels lose their unused fourth component.
Result writeRows(TIFF *tiff, const SampleLayout &layout, const Progress &progress, const QString &noMemory)
{
    const QImage &image = layout.image;
    const int bytesPerSample = layout.bitsPerSample / 8;
    // Sized by channels, not by stride: 100 pixels of RGBX64 need 100 * 3 * 2 = 600 bytes here,
    // though they take 800 in the image.
    std::vector<uchar> row(size_t(image.width()) * size_t(layout.channels) * size_t(bytesPerSample));
    for (int y = 0; y < image.height(); ++y) {
        // Asked before each row with the number already encoded, and once more after the loop:
        // three rows give 0, 1, 2 and 3 of 3. An empty callback is skipped, and a false answer
        // cancels at any of these calls, the last included.
        if (progress && !progress(y, image.height()))
            return Result::cancelled();
        const uchar *in = image.constScanLine(y);
        if (layout.stride == layout.channels) {
            std::copy(in, in + row.size(), row.begin());
        } else {
            // Packs the samples that count next to each other: at a stride of 4 and 3 channels,
            // pixel 1 is read from indexes 4 to 6 and lands at 3 to 5.
            const quint16 *samples = reinterpret_cast<const quint16 *>(in);
            quint16 *out = reinterpret_cast<quint16 *>(row.data());
            for (int x = 0; x < image.width(); ++x) {
                for (int c = 0; c < layout.channels; ++c)
                    out[x * layout.channels + c] = samples[x * layout.stride + c];
            }
        }
        // Rows go in ascending order, as a compressed strip cannot be filled at random. The final
        // 0 is the sample plane, which contiguous data does not use.
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1)
            return Result::failure(noMemory);
    }
    if (progress && !progress(image.height(), image.height()))
        return Result::cancelled();
    return Result();
}

} // namespace

Result TiffWriter::write(QIODevice *device, const QImage &image, PngWriter::Compression compression,
                         const Progress &progress)
{
    if (image.isNull())
        return Result::failure(QStringLiteral("there is no image to write"));
    const SampleLayout layout = SampleLayout::of(image);
    const QString noMemory = QStringLiteral("not enough memory to encode a %1 x %2 TIFF").arg(image.width()).arg(image.height());
    if (layout.image.isNull())
        return Result::failure(noMemory);
    // libtiff's own complaints stay off the error stream: failures are reported through the
    // return values.
    LibraryMessages::route();
    // Declared outside the block below so that it outlives the handle, whose closing may still
    // write into it.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        // The block ends the handle's life before the bytes are taken, so whatever closing flushes
        // is already in the buffer.
        std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("image", "w", &buffer, readBytes, writeBytes, seekTo,
                                                              closeNothing, sizeOf, mapNothing, unmapNothing));
        if (!tiff)
            return Result::failure(noMemory);
        setTags(tiff.get(), layout, compression);
        if (const Result rows = writeRows(tiff.get(), layout, progress, noMemory); !rows)
            return rows;
        if (!TIFFWriteDirectory(tiff.get()))
            return Result::failure(noMemory);
    }
    const QByteArray &bytes = buffer.data();
    // A short write counts as a failure too, reported in the device's words.
    return device->write(bytes) == bytes.size() ? Result() : Result::failure(device->errorString());
}
