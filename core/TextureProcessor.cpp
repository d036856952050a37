#include "core/TextureProcessor.h"

#include "base/ImageAllocator.h"
#include "base/MemoryBudget.h"
#include "base/Parallel.h"
#include "core/PlaneScaler.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr int kComponentCount = 4;

bool isEmptySlot(const ChannelState &state)
{
    return !state.hasTexture || state.image.isNull();
}

// Rounds a 16-bit component to 8 bits the way the toolkit's conversions do.
inline uchar to8Bit(quint16 value)
{
    return static_cast<uchar>((value + 128) / 257);
}

// Rows [first, end) of a plane being written: source row y lands at out + (y - first) * stride.
struct PlaneRows {
    uchar *out;
    qsizetype stride;
    int first;
    int end;

    uchar *row(int y) const { return out + (y - first) * stride; }
};

// Runs `pick(row, x)` for every pixel of the source rows and stores the byte in `rows`.
template <typename Pick>
void fillPlane(const QImage &source, const PlaneRows &rows, Pick pick)
{
    const int width = source.width();
    for (int y = rows.first; y < rows.end; ++y) {
        const uchar *in = source.constScanLine(y);
        uchar *out = rows.row(y);
        for (int x = 0; x < width; ++x)
            out[x] = pick(in, x);
    }
}

void fillRows(const PlaneRows &rows, int width, uchar value)
{
    for (int y = rows.first; y < rows.end; ++y)
        std::memset(rows.row(y), value, size_t(width));
}

template <typename Pixel>
const Pixel *pixels(const uchar *row)
{
    return reinterpret_cast<const Pixel *>(row);
}

void pickFromBytes(const QImage &source, const PlaneRows &rows, int bytesPerPixel, int offset)
{
    fillPlane(source, rows, [=](const uchar *row, int x) { return row[x * bytesPerPixel + offset]; });
}

void pickFromIndexed(const QImage &source, const PlaneRows &rows, int component)
{
    // Indices past the colour table convert to black: transparent when the table
    // has alpha, opaque when it has none.
    uchar lookup[256] = {};
    if (component == 3 && !source.hasAlphaChannel())
        std::fill(std::begin(lookup), std::end(lookup), uchar(255));
    const QList<QRgb> table = source.colorTable();
    for (int i = 0; i < table.size() && i < 256; ++i) {
        const QRgb c = table.at(i);
        const int values[kComponentCount] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
        lookup[i] = static_cast<uchar>(values[component]);
    }
    fillPlane(source, rows, [&lookup](const uchar *row, int x) { return lookup[row[x]]; });
}

// Whether pickDirectly reads `format` itself: formats whose layout is known and whose
// conversion to RGBA8888 is exact per component.
bool isDirectlyPicked(QImage::Format format)
{
    switch (format) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
        return true;
    default:
        return false;
    }
}

// Reads the component of the source rows straight from a format isDirectlyPicked accepts.
void pickDirectly(const QImage &source, const PlaneRows &rows, int component)
{
    const bool alpha = component == 3;
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
        // Opaque formats: their conversion sets alpha to 255.
        if (alpha) {
            fillRows(rows, source.width(), 255);
            return;
        }
        break;
    default:
        break;
    }
    switch (source.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32: {
        const int shift = alpha ? 24 : 16 - 8 * component;
        fillPlane(source, rows, [shift](const uchar *row, int x) {
            return static_cast<uchar>(pixels<quint32>(row)[x] >> shift);
        });
        return;
    }
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
        pickFromBytes(source, rows, 4, component);
        return;
    case QImage::Format_RGB888:
        pickFromBytes(source, rows, 3, component);
        return;
    case QImage::Format_BGR888:
        pickFromBytes(source, rows, 3, 2 - component);
        return;
    case QImage::Format_Grayscale8:
        pickFromBytes(source, rows, 1, 0);
        return;
    case QImage::Format_Indexed8:
        pickFromIndexed(source, rows, component);
        return;
    case QImage::Format_Grayscale16:
        fillPlane(source, rows, [](const uchar *row, int x) { return to8Bit(pixels<quint16>(row)[x]); });
        return;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
        fillPlane(source, rows, [component](const uchar *row, int x) {
            return to8Bit(pixels<quint16>(row)[x * 4 + component]);
        });
        return;
    default:
        return;
    }
}

// Where `component` sits in each 32-bit pixel of `source`, or -1 where it is not read from
// the pixel's word (other formats, and RGB32's alpha, which is 255 by definition).
int wordShift(const QImage &source, int component)
{
    const QImage::Format format = source.format();
    if (component < 0 || component >= kComponentCount
        || (format != QImage::Format_ARGB32 && (format != QImage::Format_RGB32 || component == 3)))
        return -1;
    return component == 3 ? 24 : 16 - 8 * component;
}

// What scaling one pixel of `value` to `size` gives, filled directly: a constant slot's
// plane, many times faster than the smooth scale.
QImage flatPlane(const QSize &size, uchar value)
{
    QImage plane = ImageAllocator::allocate(size, QImage::Format_Grayscale8);
    if (!plane.isNull())
        plane.fill(value);
    return plane;
}

// The chosen component of every source pixel, at the source's own size, read on every core.
QImage extractPlane(const QImage &source, TextureChannel sourceChannel)
{
    const int component = static_cast<int>(sourceChannel);
    QImage plane = ImageAllocator::allocate(source.size(), QImage::Format_Grayscale8);
    if (plane.isNull())
        return plane; // out of memory
    if (component < 0 || component >= kComponentCount) {
        plane.fill(0);
        return plane;
    }
    QImage converted;
    if (!isDirectlyPicked(source.format())) {
        converted = source.convertToFormat(QImage::Format_RGBA8888);
        if (converted.isNull())
            return QImage(); // out of memory
    }
    const QImage &readable = converted.isNull() ? source : converted;
    uchar *bits = plane.bits();
    const qsizetype stride = plane.bytesPerLine();
    Parallel::forEachRowBand(plane.height(), [&](int first, int end) {
        pickDirectly(readable, {bits + first * stride, stride, first, end}, component);
    });
    return plane;
}

// v becomes 255 - v, in a loop the compiler vectorises; a row's padding is never read.
void invertRow(uchar *row, int width)
{
    for (int x = 0; x < width; ++x)
        row[x] = uchar(~row[x]);
}

void invertRows(const PlaneRows &rows, int width)
{
    for (int y = rows.first; y < rows.end; ++y)
        invertRow(rows.row(y), width);
}

// How the packer reads one slot straight into the texture: a constant, or the component
// of a source already at the output size in a format read directly.
struct DirectSlot {
    const QImage *source = nullptr; // null: the constant `value`
    int component = 0;
    bool inverted = false;
    uchar value = 0;
};

bool directSlot(const ChannelState &state, const QSize &size, DirectSlot &slot)
{
    const int component = static_cast<int>(state.sourceChannel);
    if (isEmptySlot(state) || state.image.size() == QSize(1, 1)) {
        const QImage pixel = TextureProcessor::getImageFromChannelData(state, QSize(1, 1));
        if (pixel.isNull())
            return false;
        slot.value = pixel.constScanLine(0)[0];
        return true;
    }
    if (state.image.size() != size || !isDirectlyPicked(state.image.format()) || component < 0
        || component >= kComponentCount)
        return false;
    slot.source = &state.image;
    slot.component = component;
    slot.inverted = state.inverted;
    return true;
}

// Interleaves one row of the planes, red to alpha (no alpha when `channels` is 3).
void interleaveRow(const std::array<const uchar *, kComponentCount> &in, uchar *out, int width, int channels)
{
    if (channels == 4) {
        // Whole pixels composed in a register: the loop vectorises, byte stores would not.
        for (int x = 0; x < width; ++x) {
            const quint32 pixel = quint32(in[0][x]) | quint32(in[1][x]) << 8 | quint32(in[2][x]) << 16
                | quint32(in[3][x]) << 24;
            qToLittleEndian(pixel, out + 4 * x);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        out[3 * x] = in[0][x];
        out[3 * x + 1] = in[1][x];
        out[3 * x + 2] = in[2][x];
    }
}

// Rows the packer takes from the sources at a time: their planes stay in the cache.
constexpr int kPackChunkRows = 8;

// One slot's source row as 32-bit words, its byte at bit `from` of each, XORed with `flip`.
struct WordRow {
    const quint32 *words;
    int from;
    quint32 flip;
};

// A slot's scratch rows for formats not read in place: its bytes, then those bytes as words.
struct SlotScratch {
    std::vector<uchar> bytes;
    std::vector<quint32> words;
};

// Source row `y` of one slot as words: 32-bit sources in place, constants and other formats
// through `scratch` (a constant's row is filled once, on the band's first row).
WordRow slotRow(const DirectSlot &slot, int y, bool firstRow, SlotScratch &scratch, int width)
{
    if (!slot.source) {
        if (firstRow)
            std::fill(scratch.words.begin(), scratch.words.end(), quint32(slot.value));
        return {scratch.words.data(), 0, 0};
    }
    const quint32 flip = slot.inverted ? 0xffu : 0;
    const int from = wordShift(*slot.source, slot.component);
    if (from >= 0)
        return {reinterpret_cast<const quint32 *>(slot.source->constScanLine(y)), from, flip};
    pickDirectly(*slot.source, {scratch.bytes.data(), width, y, y + 1}, slot.component);
    std::copy(scratch.bytes.begin(), scratch.bytes.end(), scratch.words.begin());
    return {scratch.words.data(), 0, flip};
}

// One texture row composed from the four slots' words: one pass, each pixel stored whole in
// byte order (texture rows are 32-bit aligned). Plain locals let the loop vectorise.
void composeRgbaRow(const std::array<WordRow, kComponentCount> &in, quint32 *out, int width)
{
    const quint32 *r = in[0].words, *g = in[1].words, *b = in[2].words, *a = in[3].words;
    const int fr = in[0].from, fg = in[1].from, fb = in[2].from, fa = in[3].from;
    const quint32 ir = in[0].flip, ig = in[1].flip, ib = in[2].flip, ia = in[3].flip;
    for (int x = 0; x < width; ++x) {
        const quint32 pixel = (((r[x] >> fr) & 0xffu) ^ ir) | (((g[x] >> fg) & 0xffu) ^ ig) << 8
            | (((b[x] >> fb) & 0xffu) ^ ib) << 16 | (((a[x] >> fa) & 0xffu) ^ ia) << 24;
        out[x] = qToLittleEndian(pixel);
    }
}

// Packs RGBA texture rows [first, end) from sources at the output size, row by row.
void packRgbaRows(const std::array<DirectSlot, kComponentCount> &sources, QImage &packed, int first, int end)
{
    const int width = packed.width();
    std::array<SlotScratch, kComponentCount> scratch;
    for (SlotScratch &s : scratch) {
        s.bytes.resize(size_t(width));
        s.words.resize(size_t(width));
    }
    uchar *bits = packed.bits();
    const qsizetype stride = packed.bytesPerLine();
    for (int y = first; y < end; ++y) {
        std::array<WordRow, kComponentCount> in;
        for (size_t c = 0; c < in.size(); ++c)
            in[c] = slotRow(sources[c], y, y == first, scratch[c], width);
        composeRgbaRow(in, reinterpret_cast<quint32 *>(bits + y * stride), width);
    }
}

// Packs sources already at the output size without a plane at full size, on every core: an
// RGBA texture row by row in 32-bit pixels, an RGB one a few rows of small planes at a time.
void packDirectly(const std::array<DirectSlot, kComponentCount> &sources, QImage &packed)
{
    const int width = packed.width();
    const int channels = packed.format() == QImage::Format_RGBA8888 ? 4 : 3;
    uchar *bits = packed.bits();
    const qsizetype stride = packed.bytesPerLine();
    Parallel::forEachRowBand(packed.height(), [&](int first, int end) {
        if (channels == 4) {
            packRgbaRows(sources, packed, first, end);
            return;
        }
        std::vector<uchar> chunk(size_t(kComponentCount) * size_t(kPackChunkRows) * size_t(width));
        for (int top = first; top < end; top += kPackChunkRows) {
            const int bottom = std::min(end, top + kPackChunkRows);
            std::array<const uchar *, kComponentCount> planeRows = {};
            for (int c = 0; c < channels; ++c) {
                uchar *plane = chunk.data() + size_t(c) * size_t(kPackChunkRows) * size_t(width);
                const PlaneRows rows = {plane, width, top, bottom};
                const DirectSlot &slot = sources[size_t(c)];
                if (!slot.source) {
                    fillRows(rows, width, slot.value);
                } else {
                    pickDirectly(*slot.source, rows, slot.component);
                    if (slot.inverted)
                        invertRows(rows, width);
                }
                planeRows[size_t(c)] = plane;
            }
            for (int y = top; y < bottom; ++y) {
                const qsizetype offset = qsizetype(y - top) * width;
                interleaveRow({planeRows[0] + offset, planeRows[1] + offset, planeRows[2] + offset,
                               channels == 4 ? planeRows[3] + offset : nullptr},
                              bits + y * stride, width, channels);
            }
        }
    });
}

bool isSixteenBitFormat(QImage::Format format)
{
    return format == QImage::Format_Grayscale16 || format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64
        || format == QImage::Format_RGBA64_Premultiplied;
}

// The empty fill at 16 bits: 0 stays 0, 255 becomes 65535.
quint16 emptyFill16(const ChannelState &state)
{
    return quint16(TextureProcessor::emptyFill(state.channel) * 257);
}

QImage flatPlane16(const QSize &size, quint16 value)
{
    QImage plane = ImageAllocator::allocate(size, QImage::Format_Grayscale16);
    for (int y = 0; y < plane.height(); ++y) {
        quint16 *row = reinterpret_cast<quint16 *>(plane.scanLine(y));
        std::fill(row, row + plane.width(), value);
    }
    return plane;
}

// Runs `pick(row, x)` for every pixel of `source` and stores the value in the 16-bit `plane`.
template <typename Pick>
void fillPlane16(const QImage &source, QImage &plane, Pick pick)
{
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const uchar *in = source.constScanLine(y);
        quint16 *out = reinterpret_cast<quint16 *>(plane.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = pick(in, x);
    }
}

// An 8-bit plane at 16 bits: v * 257 maps 0..255 exactly onto 0..65535.
QImage widened(const QImage &plane8)
{
    QImage plane = ImageAllocator::allocate(plane8.size(), QImage::Format_Grayscale16);
    if (plane.isNull())
        return plane; // out of memory
    fillPlane16(plane8, plane, [](const uchar *row, int x) { return quint16(row[x] * 257); });
    return plane;
}

// The chosen component of every source pixel at 16 bits, at the source's own size.
QImage extractPlane16(const QImage &source, TextureChannel sourceChannel)
{
    const int component = static_cast<int>(sourceChannel);
    if (!isSixteenBitFormat(source.format()) || component < 0 || component >= kComponentCount)
        return widened(extractPlane(source, sourceChannel));
    const bool opaque = source.format() == QImage::Format_Grayscale16 || source.format() == QImage::Format_RGBX64;
    if (component == 3 && opaque)
        return flatPlane16(source.size(), 65535);
    QImage plane = ImageAllocator::allocate(source.size(), QImage::Format_Grayscale16);
    if (plane.isNull())
        return plane; // out of memory
    if (source.format() == QImage::Format_Grayscale16) {
        fillPlane16(source, plane, [](const uchar *row, int x) { return pixels<quint16>(row)[x]; });
        return plane;
    }
    const QImage working = source.format() == QImage::Format_RGBA64_Premultiplied
        ? source.convertToFormat(QImage::Format_RGBA64)
        : source;
    if (working.isNull())
        return QImage(); // out of memory
    fillPlane16(working, plane, [component](const uchar *row, int x) { return pixels<quint16>(row)[x * 4 + component]; });
    return plane;
}

void invert16(QImage &plane)
{
    for (int y = 0; y < plane.height(); ++y) {
        quint16 *row = reinterpret_cast<quint16 *>(plane.scanLine(y));
        for (int x = 0; x < plane.width(); ++x)
            row[x] = quint16(65535 - row[x]);
    }
}

// Which 16-bit component of each 64-bit pixel of `source` the slot reads in place, or -1
// where it is not read from the pixel (other formats, and RGBX64's alpha, 65535 by definition).
int component64(const QImage &source, TextureChannel sourceChannel)
{
    const int component = static_cast<int>(sourceChannel);
    const QImage::Format format = source.format();
    if (component < 0 || component >= kComponentCount
        || (format != QImage::Format_RGBA64 && (format != QImage::Format_RGBX64 || component == 3)))
        return -1;
    return component;
}

// Whether the slot's colour component is the gray of a 16-bit gray source, read as it is.
bool readsGray16(const ChannelState &state)
{
    const int component = static_cast<int>(state.sourceChannel);
    return state.image.format() == QImage::Format_Grayscale16 && component >= 0 && component < 3
        && state.image.size() != QSize(1, 1);
}

// How the 16-bit packer reads one slot: a constant, or 16-bit values every `step` samples
// along the rows of `image` from sample `offset`, XORed with `flip` (65535 - v is v ^ 65535).
struct Slot16 {
    QImage image; // null: the constant `value`
    int step = 1;
    int offset = 0;
    quint16 flip = 0;
    quint16 value = 0;
};

// Reads a source at the output size in place, a constant directly, and anything else from
// its scaled plane. False when memory runs out.
bool slot16(const ChannelState &state, const QSize &size, Slot16 &slot)
{
    if (isEmptySlot(state) || state.image.size() == QSize(1, 1)) {
        const QImage pixel = TextureProcessor::getPlane16(state, QSize(1, 1));
        if (pixel.isNull())
            return false;
        slot.value = reinterpret_cast<const quint16 *>(pixel.constScanLine(0))[0];
        return true;
    }
    const quint16 flip = state.inverted ? 0xffff : 0;
    if (state.image.size() == size) {
        if (const int component = component64(state.image, state.sourceChannel); component >= 0) {
            slot = {state.image, kComponentCount, component, flip, 0};
            return true;
        }
        if (readsGray16(state)) {
            slot = {state.image, 1, 0, flip, 0};
            return true;
        }
        const QImage::Format format = state.image.format();
        if (state.sourceChannel == TextureChannel::Alpha
            && (format == QImage::Format_Grayscale16 || format == QImage::Format_RGBX64)) {
            slot.value = quint16(65535 ^ flip); // opaque by definition
            return true;
        }
    }
    slot.image = TextureProcessor::getPlane16(state, size);
    return !slot.image.isNull();
}

// One slot's row `y` as contiguous values: a plane's row in place, others through `scratch`
// (a constant's row is filled once, on the band's first row).
const quint16 *slotRow16(const Slot16 &slot, int y, bool firstRow, std::vector<quint16> &scratch)
{
    if (slot.image.isNull()) {
        if (firstRow)
            std::fill(scratch.begin(), scratch.end(), slot.value);
        return scratch.data();
    }
    const quint16 *row = reinterpret_cast<const quint16 *>(slot.image.constScanLine(y)) + slot.offset;
    if (slot.step == 1)
        return row;
    const size_t step = size_t(slot.step);
    for (size_t x = 0; x < scratch.size(); ++x)
        scratch[x] = row[x * step];
    return scratch.data();
}

// One 64-bit texture row composed from the four slots' values: one pass, each pixel stored
// whole in component order. Plain locals let the loop vectorise.
void composeRgba64Row(const std::array<const quint16 *, kComponentCount> &in, const std::array<quint16, kComponentCount> &flip,
                      quint64 *out, int width)
{
    const quint16 *r = in[0], *g = in[1], *b = in[2], *a = in[3];
    const quint16 fr = flip[0], fg = flip[1], fb = flip[2], fa = flip[3];
    for (int x = 0; x < width; ++x) {
        const quint64 pixel = quint64(quint16(r[x] ^ fr)) | quint64(quint16(g[x] ^ fg)) << 16
            | quint64(quint16(b[x] ^ fb)) << 32 | quint64(quint16(a[x] ^ fa)) << 48;
        out[x] = qToLittleEndian(pixel);
    }
}

// Packs the 64-bit texture from the slots, a band of rows per core.
void pack16(const std::array<Slot16, kComponentCount> &inputs, QImage &packed)
{
    const int width = packed.width();
    uchar *bits = packed.bits();
    const qsizetype stride = packed.bytesPerLine();
    std::array<quint16, kComponentCount> flip;
    for (size_t c = 0; c < flip.size(); ++c)
        flip[c] = inputs[c].flip;
    Parallel::forEachRowBand(packed.height(), [&](int first, int end) {
        std::array<std::vector<quint16>, kComponentCount> scratch;
        for (std::vector<quint16> &row : scratch)
            row.resize(size_t(width));
        for (int y = first; y < end; ++y) {
            std::array<const quint16 *, kComponentCount> in;
            for (size_t c = 0; c < in.size(); ++c)
                in[c] = slotRow16(inputs[c], y, y == first, scratch[c]);
            composeRgba64Row(in, flip, reinterpret_cast<quint64 *>(bits + y * stride), width);
        }
    });
}

} // namespace

QImage TextureProcessor::flatImage16(quint16 value)
{
    return flatPlane16(QSize(1, 1), value);
}

bool TextureProcessor::hasSixteenBits(const QImage &image)
{
    return isSixteenBitFormat(image.format());
}

QImage TextureProcessor::getPlane16(const ChannelState &state, const QSize &size)
{
    QImage plane;
    if (isEmptySlot(state)) {
        plane = flatPlane16(size, emptyFill16(state));
    } else if (const int component = component64(state.image, state.sourceChannel);
               component >= 0 && state.image.size() != size) {
        // Scaled straight from the pixels: no full-size plane made only to be resampled.
        plane = PlaneScaler::scaledComponent16(state.image, component, size);
    } else if (readsGray16(state)) {
        // A 16-bit gray source is its own plane for every colour component.
        plane = PlaneScaler::scaled16(state.image, size);
    } else {
        plane = extractPlane16(state.image, state.sourceChannel);
        if (plane.size() == QSize(1, 1) && size != plane.size())
            plane = flatPlane16(size, reinterpret_cast<const quint16 *>(plane.constScanLine(0))[0]);
        else if (!plane.isNull() && plane.size() != size)
            plane = PlaneScaler::scaled16(plane, size);
    }
    if (state.inverted && !plane.isNull())
        invert16(plane);
    return plane;
}

qint64 TextureProcessor::scalingBytes16(const QSize &source, const QSize &output)
{
    constexpr int kPlaneBytes = 1 + 2; // the 8-bit plane and its 16-bit copy
    return source == output ? 0 : MemoryBudget::imageBytes(source, kPlaneBytes);
}

QImage TextureProcessor::buildPackedTexture16(const ChannelState &red, const ChannelState &green,
                                              const ChannelState &blue, const ChannelState &alpha,
                                              const QSize &size, bool useAlpha)
{
    std::array<Slot16, kComponentCount> inputs;
    // RGBX64 holds 65535 in its unused component.
    inputs[3].value = 65535;
    if (!slot16(red, size, inputs[0]) || !slot16(green, size, inputs[1]) || !slot16(blue, size, inputs[2])
        || (useAlpha && !slot16(alpha, size, inputs[3])))
        return QImage(); // out of memory
    QImage packed = ImageAllocator::allocate(size, useAlpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    if (packed.isNull())
        return QImage(); // out of memory
    pack16(inputs, packed);
    stampDensity(packed);
    return packed;
}

void TextureProcessor::stampDensity(QImage &image)
{
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
}

QImage TextureProcessor::flatImage(uchar value)
{
    QImage image(1, 1, QImage::Format_Grayscale8);
    image.fill(value);
    return image;
}

bool TextureProcessor::isValidSourceImage(const QImage &image)
{
    return !image.isNull();
}

bool TextureProcessor::isSquareTexture(const QImage &image)
{
    return image.width() == image.height();
}

QImage TextureProcessor::getImageFromChannelData(const ChannelState &state, const QSize &size)
{
    QImage plane;
    if (isEmptySlot(state)) {
        plane = flatPlane(size, TextureProcessor::emptyFill(state.channel));
    } else if (const int shift = wordShift(state.image, int(state.sourceChannel));
               shift >= 0 && state.image.size() != size && PlaneScaler::resamplesByArea(state.image.size(), size)) {
        // Scaled straight from the pixels: no full-size plane made only to be resampled.
        plane = PlaneScaler::scaledComponent(state.image, shift, size);
    } else if (state.image.format() == QImage::Format_Grayscale8 && int(state.sourceChannel) >= 0
               && int(state.sourceChannel) < 3 && state.image.size() != QSize(1, 1)) {
        // A gray source is its own plane for every colour component.
        plane = PlaneScaler::scaled(state.image, size);
    } else {
        plane = extractPlane(state.image, state.sourceChannel);
        if (plane.size() == QSize(1, 1) && size != plane.size())
            plane = flatPlane(size, plane.constScanLine(0)[0]);
        else if (plane.size() != size)
            plane = PlaneScaler::scaled(plane, size);
    }
    if (state.inverted)
        invertPlane(plane);
    return plane;
}

void TextureProcessor::invertPlane(QImage &plane)
{
    for (int y = 0; y < plane.height(); ++y)
        invertRow(plane.scanLine(y), plane.width());
}

QImage TextureProcessor::buildIsolatedPreview(const ChannelState &state, const QSize &size)
{
    const QImage plane = getImageFromChannelData(state, size);
    QImage preview = ImageAllocator::allocate(size, QImage::Format_RGB888);
    if (plane.isNull() || preview.isNull())
        return QImage(); // out of memory
    for (int y = 0; y < size.height(); ++y) {
        const uchar *in = plane.constScanLine(y);
        uchar *out = preview.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
    return preview;
}

QImage TextureProcessor::buildPackedTexture(const ChannelState &red, const ChannelState &green,
                                            const ChannelState &blue, const ChannelState &alpha,
                                            const QSize &size, bool useAlpha)
{
    const QImage::Format format = useAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    std::array<DirectSlot, kComponentCount> direct;
    const bool packsDirectly = directSlot(red, size, direct[0]) && directSlot(green, size, direct[1])
        && directSlot(blue, size, direct[2]) && (!useAlpha || directSlot(alpha, size, direct[3]));
    QImage packed;
    if (packsDirectly) {
        packed = ImageAllocator::allocate(size, format);
        if (packed.isNull())
            return QImage(); // out of memory
        packDirectly(direct, packed);
    } else {
        const QImage planes[kComponentCount] = {
            getImageFromChannelData(red, size), getImageFromChannelData(green, size),
            getImageFromChannelData(blue, size), getImageFromChannelData(alpha, size)};
        packed = ImageAllocator::allocate(size, format);
        // Out of memory: no texture rather than a partial one.
        if (packed.isNull()
            || std::any_of(std::begin(planes), std::end(planes), [](const QImage &p) { return p.isNull(); }))
            return QImage();
        interleavePlanes({&planes[0], &planes[1], &planes[2], &planes[3]}, packed);
    }
    stampDensity(packed);
    return packed;
}

void TextureProcessor::interleavePlanes(const std::array<const QImage *, 4> &planes, QImage &packed)
{
    const int channels = packed.format() == QImage::Format_RGBA8888 ? 4 : 3;
    const int width = packed.width();
    uchar *bits = packed.bits();
    const qsizetype stride = packed.bytesPerLine();
    Parallel::forEachRowBand(packed.height(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            interleaveRow({planes[0]->constScanLine(y), planes[1]->constScanLine(y), planes[2]->constScanLine(y),
                           channels == 4 ? planes[3]->constScanLine(y) : nullptr},
                          bits + y * stride, width, channels);
        }
    });
}
