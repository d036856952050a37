/*
 * Encodes a TIFF band by band straight onto a device, so the whole image is never held here.
 * start() opens libtiff on the device through the callbacks, sets the tags and sizes the row
 * buffer; write() takes the bands from the top down and hands libtiff one scanline at a time;
 * finish() adds the directory. The open handle belongs to the writer, whose destructor closes it
 * through the same callbacks, so the device must outlive the writer.
 */
#include "imageio/TiffRowWriter.h"

#include "imageio/LibraryMessages.h"
#include "imageio/SampleLayout.h"

#include <QIODevice>
#include <QImage>

#include <tiffio.h>

#include <algorithm>
#include <new>

namespace {

// Rows a band holds: libtiff encodes a strip at a time on one core, so a band need only be
// a few strips.
constexpr int kBandRows = 64;

// libtiff reads and writes the device through these.
QIODevice *deviceOf(thandle_t handle)
{
    return static_cast<QIODevice *>(handle);
}

tmsize_t readBytes(thandle_t handle, void *data, tmsize_t size)
{
    return tmsize_t(deviceOf(handle)->read(static_cast<char *>(data), qint64(size)));
}

tmsize_t writeBytes(thandle_t handle, void *data, tmsize_t size)
{
    return tmsize_t(deviceOf(handle)->write(static_cast<const char *>(data), qint64(size)));
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    QIODevice *device = deviceOf(handle);
    // libtiff's offset is unsigned, and the cast to qint64 turns a wrapped value back into a
    // negative step. With 100 bytes on the device, SEEK_END and an offset of 8 give 108, so eight
    // zeros are appended before the final seek.
    const qint64 base = whence == SEEK_CUR ? device->pos() : whence == SEEK_END ? device->size() : 0;
    const qint64 target = base + qint64(offset);
    // Seeking past the end extends the file with zeros.
    if (target > device->size()) {
        const QByteArray zeros(target - device->size(), '\0');
        if (!device->seek(device->size()) || device->write(zeros) != zeros.size())
            return toff_t(-1);
    }
    return device->seek(target) ? toff_t(target) : toff_t(-1);
}

int closeNothing(thandle_t)
{
    // The device stays the caller's to close; 0 reports success.
    return 0;
}

toff_t sizeOf(thandle_t handle)
{
    return toff_t(deviceOf(handle)->size());
}

int mapNothing(thandle_t, void **, toff_t *)
{
    // 0 tells libtiff that nothing was mapped, so it goes through readBytes instead.
    return 0;
}

void unmapNothing(thandle_t, void *, toff_t) {}

void setTags(TIFF *tiff, const RowLayout &layout, const SampleLayout &samples, PngWriter::Compression compression)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(layout.size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(layout.size.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples.channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(samples.bitsPerSample));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (samples.channels == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // The codec comes before its level and predictor: libtiff knows those two tags only once a
    // compression that has them is set.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, PngWriter::zlibLevel(compression));
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default strip size is worked out from the bytes in a scanline, so width, channels and
    // bits must be set by now.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    // TIFF has no unit of metres, so the density goes in per centimetre: 2835 dots per metre
    // become 28.35. Without a positive value on both axes the tags are left out.
    if (layout.dotsPerMeterX > 0 && layout.dotsPerMeterY > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(layout.dotsPerMeterX / 100.0));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(layout.dotsPerMeterY / 100.0));
    }
}

} // namespace

TiffRowWriter::TiffRowWriter(tiff *file, const RowLayout &layout, const Progress &progress)
    : m_tiff(file), m_size(layout.size), m_rows(progress, layout)
{
}

TiffRowWriter::~TiffRowWriter()
{
    // Closing flushes what libtiff still holds, which can write to the device even when finish()
    // was not reached.
    TIFFClose(m_tiff);
}

Result TiffRowWriter::start(QIODevice *device, const RowLayout &layout, PngWriter::Compression compression,
                            const Progress &progress, std::unique_ptr<RowWriter> *writer)
{
    const SampleLayout samples = SampleLayout::ofFormat(layout.format);
    // libtiff's own complaints stay off the error stream: failures are reported through the
    // return values.
    LibraryMessages::route();
    TIFF *file = TIFFClientOpen("image", "w", device, readBytes, writeBytes, seekTo, closeNothing, sizeOf, mapNothing,
                                unmapNothing);
    if (!file)
        return Result::failure(device->errorString().isEmpty() ? QStringLiteral("the TIFF could not be begun")
                                                               : device->errorString());
    // Until the writer exists the handle has to be closed by hand; from here on its destructor
    // does so on every early return.
    std::unique_ptr<TiffRowWriter> started(new (std::nothrow) TiffRowWriter(file, layout, progress));
    if (!started) {
        TIFFClose(file);
        return Result::failure(QStringLiteral("not enough memory to begin a TIFF"));
    }
    setTags(file, layout, samples, compression);
    try {
        started->m_row.resize(size_t(layout.size.width()) * size_t(samples.bytesPerPixel()));
    } catch (const std::bad_alloc &) {
        return started->failure();
    }
    *writer = std::move(started);
    return Result();
}

int TiffRowWriter::bandRows() const
{
    // A 10-row image gives 10 and a 1000-row one 64. The inner max keeps the upper bound from
    // falling below 1, which std::clamp requires.
    return std::clamp(kBandRows, 1, std::max(1, m_size.height()));
}

Result TiffRowWriter::failure() const
{
    return Result::failure(QStringLiteral("not enough memory to encode a %1 x %2 TIFF").arg(m_size.width()).arg(m_size.height()));
}

// Each row copied first: libtiff's predictor rewrites the row it is given, and RGBX64
// pixels lose their unused fourth component.
Result TiffRowWriter::write(const QImage &rows)
{
    // Read before take() counts this band, so it is the image row of the band's first line: 64 for
    // the second band when the first held 64 rows.
    int row = m_rows.taken();
    if (const Result taken = m_rows.take(rows); !taken)
        return taken;
    const SampleLayout samples = SampleLayout::of(rows);
    if (samples.image.isNull())
        return failure();
    const QImage &image = samples.image;
    for (int y = 0; y < image.height(); ++y, ++row) {
        const uchar *in = image.constScanLine(y);
        if (samples.stride == samples.channels) {
            // Copies the pixels only, by m_row's size, because a QImage scanline may end in
            // padding bytes.
            std::copy(in, in + m_row.size(), m_row.begin());
        } else {
            // Three of every four 16-bit samples are kept: with 3 channels and a stride of 4,
            // pixel 2's second sample moves from index 9 to index 7.
            const quint16 *from = reinterpret_cast<const quint16 *>(in);
            quint16 *out = reinterpret_cast<quint16 *>(m_row.data());
            for (int x = 0; x < image.width(); ++x) {
                for (int c = 0; c < samples.channels; ++c)
                    out[x * samples.channels + c] = from[x * samples.stride + c];
            }
        }
        if (TIFFWriteScanline(m_tiff, m_row.data(), uint32_t(row), 0) != 1)
            return failure();
    }
    return Result();
}

Result TiffRowWriter::finish()
{
    if (const Result ended = m_rows.end(); !ended)
        return ended;
    // The directory comes last because it records where each strip landed and how long it is,
    // known only once the rows are encoded.
    return TIFFWriteDirectory(m_tiff) ? Result() : failure();
}
