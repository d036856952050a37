#include "core/Interleaver.h"

#include "base/ImageAllocator.h"
#include "base/Parallel.h"
#include "core/ComponentReader.h"
#include "core/SlotPlanes.h"

#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr int kComponentCount = ComponentReader::kComponentCount;

// The pixels of the texture's rows being composed, taken once before the threads start:
// texture row y is the image's row y - first.
struct TextureRows {
    uchar *bits;
    qsizetype stride;
    int first;

    TextureRows(QImage &image, int firstRow) : bits(image.bits()), stride(image.bytesPerLine()), first(firstRow) {}
    uchar *row(int y) const { return bits + (y - first) * stride; }
};

// How the packer reads one slot straight into the texture: a constant, or the component
// of a source already at the output size in a format read directly, texture row y being
// row y - top of `source`.
struct DirectSlot {
    const QImage *source = nullptr; // null: the constant `value`
    int top = 0;
    int component = 0;
    bool inverted = false;
    uchar value = 0;

    int sourceRow(int y) const { return y - top; }
};

bool isConstant(const SlotWindow &window)
{
    return SlotPlanes::isEmptySlot(*window.state) || SlotPlanes::isOnePixel(window.sourceSize);
}

bool directSlot(const SlotWindow &window, const QSize &size, DirectSlot &slot)
{
    const ChannelState &state = *window.state;
    const int component = static_cast<int>(state.sourceChannel);
    if (isConstant(window)) {
        const QImage pixel = SlotPlanes::planeRows8(window, QSize(1, 1), 0, 1);
        if (pixel.isNull())
            return false;
        slot.value = pixel.constScanLine(0)[0];
        return true;
    }
    if (window.sourceSize != size || !ComponentReader::readsInPlace(state.image.format()) || component < 0
        || component >= kComponentCount)
        return false;
    slot.source = &state.image;
    slot.top = window.top;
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
    const int from = ComponentReader::wordShift(*slot.source, slot.component);
    const int row = slot.sourceRow(y);
    if (from >= 0)
        return {reinterpret_cast<const quint32 *>(slot.source->constScanLine(row)), from, flip};
    ComponentReader::readRows(*slot.source, {scratch.bytes.data(), width, row, row + 1}, slot.component);
    std::copy(scratch.bytes.begin(), scratch.bytes.end(), scratch.words.begin());
    return {scratch.words.data(), 0, flip};
}

// One texture row composed from the four states' words: one pass, each pixel stored whole in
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
void packRgbaRows(const std::array<DirectSlot, kComponentCount> &sources, const TextureRows &packed, int width,
                  int first, int end)
{
    std::array<SlotScratch, kComponentCount> scratch;
    for (SlotScratch &s : scratch) {
        s.bytes.resize(size_t(width));
        s.words.resize(size_t(width));
    }
    for (int y = first; y < end; ++y) {
        std::array<WordRow, kComponentCount> in;
        for (size_t c = 0; c < in.size(); ++c)
            in[c] = slotRow(sources[c], y, y == first, scratch[c], width);
        composeRgbaRow(in, reinterpret_cast<quint32 *>(packed.row(y)), width);
    }
}

// Packs sources already at the output size without a plane at full size, on every core: an
// RGBA texture row by row in 32-bit pixels, an RGB one a few rows of small planes at a time.
// Texture row y is row y - y0 of `image`.
void packDirectly(const std::array<DirectSlot, kComponentCount> &sources, QImage &image, int y0)
{
    const int width = image.width();
    const int channels = image.format() == QImage::Format_RGBA8888 ? 4 : 3;
    const TextureRows packed(image, y0);
    Parallel::forEachRowBand(image.height(), image.width(), [&](int firstRow, int endRow) {
        const int first = y0 + firstRow;
        const int end = y0 + endRow;
        if (channels == 4) {
            packRgbaRows(sources, packed, width, first, end);
            return;
        }
        std::vector<uchar> chunk(size_t(kComponentCount) * size_t(kPackChunkRows) * size_t(width));
        for (int top = first; top < end; top += kPackChunkRows) {
            const int bottom = std::min(end, top + kPackChunkRows);
            std::array<const uchar *, kComponentCount> planeRows = {};
            for (int c = 0; c < channels; ++c) {
                uchar *plane = chunk.data() + size_t(c) * size_t(kPackChunkRows) * size_t(width);
                const DirectSlot &slot = sources[size_t(c)];
                const ComponentReader::PlaneRows rows = {plane, width, slot.sourceRow(top), slot.sourceRow(bottom)};
                if (!slot.source) {
                    ComponentReader::fillRows(rows, width, slot.value);
                } else {
                    ComponentReader::readRows(*slot.source, rows, slot.component);
                    if (slot.inverted)
                        SlotPlanes::invertRows(rows, width);
                }
                planeRows[size_t(c)] = plane;
            }
            for (int y = top; y < bottom; ++y) {
                const qsizetype offset = qsizetype(y - top) * width;
                interleaveRow({planeRows[0] + offset, planeRows[1] + offset, planeRows[2] + offset,
                               channels == 4 ? planeRows[3] + offset : nullptr},
                              packed.row(y), width, channels);
            }
        }
    });
}

// How the 16-bit packer reads one slot: a constant, or 16-bit values every `step` samples
// along the rows of `image` from sample `offset`, XORed with `flip` (65535 - v is v ^ 65535),
// texture row y being row y - top of `image`.
struct Slot16 {
    QImage image; // null: the constant `value`
    int top = 0;
    int step = 1;
    int offset = 0;
    quint16 flip = 0;
    quint16 value = 0;
};

// Reads a source at the output size in place, a constant directly, and anything else from
// its scaled plane's rows [y0, y1). False when memory runs out.
bool slot16(const SlotWindow &window, const QSize &size, int y0, int y1, Slot16 &slot)
{
    const ChannelState &state = *window.state;
    if (isConstant(window)) {
        const QImage pixel = SlotPlanes::planeRows16(window, QSize(1, 1), 0, 1);
        if (pixel.isNull())
            return false;
        slot.value = reinterpret_cast<const quint16 *>(pixel.constScanLine(0))[0];
        return true;
    }
    const quint16 flip = state.inverted ? 0xffff : 0;
    if (window.sourceSize == size) {
        if (const int component = ComponentReader::component64(state.image, state.sourceChannel); component >= 0) {
            slot = {state.image, window.top, kComponentCount, component, flip, 0};
            return true;
        }
        if (SlotPlanes::readsGray16(state)) {
            slot = {state.image, window.top, 1, 0, flip, 0};
            return true;
        }
        const QImage::Format format = state.image.format();
        if (state.sourceChannel == TextureChannel::Alpha
            && (format == QImage::Format_Grayscale16 || format == QImage::Format_RGBX64)) {
            slot.value = quint16(65535 ^ flip); // opaque by definition
            return true;
        }
    }
    slot.image = SlotPlanes::planeRows16(window, size, y0, y1);
    slot.top = y0;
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
    const quint16 *row = reinterpret_cast<const quint16 *>(slot.image.constScanLine(y - slot.top)) + slot.offset;
    if (slot.step == 1)
        return row;
    const size_t step = size_t(slot.step);
    for (size_t x = 0; x < scratch.size(); ++x)
        scratch[x] = row[x * step];
    return scratch.data();
}

// One 64-bit texture row composed from the four states' values: one pass, each pixel stored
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

// Packs the 64-bit texture's rows from the states, a band of rows per core; texture row y is
// row y - y0 of `image`.
void pack16(const std::array<Slot16, kComponentCount> &inputs, QImage &image, int y0)
{
    const int width = image.width();
    const TextureRows packed(image, y0);
    std::array<quint16, kComponentCount> flip;
    for (size_t c = 0; c < flip.size(); ++c)
        flip[c] = inputs[c].flip;
    Parallel::forEachRowBand(image.height(), image.width(), [&](int firstRow, int endRow) {
        const int first = y0 + firstRow;
        const int end = y0 + endRow;
        std::array<std::vector<quint16>, kComponentCount> scratch;
        for (std::vector<quint16> &row : scratch)
            row.resize(size_t(width));
        for (int y = first; y < end; ++y) {
            std::array<const quint16 *, kComponentCount> in;
            for (size_t c = 0; c < in.size(); ++c)
                in[c] = slotRow16(inputs[c], y, y == first, scratch[c]);
            composeRgba64Row(in, flip, reinterpret_cast<quint64 *>(packed.row(y)), width);
        }
    });
}

// Each state's window of all of its image.
Interleaver::Windows wholeWindows(const Interleaver::Slots &states)
{
    return {SlotPlanes::wholeWindow(*states[0]), SlotPlanes::wholeWindow(*states[1]),
            SlotPlanes::wholeWindow(*states[2]), SlotPlanes::wholeWindow(*states[3])};
}

} // namespace

void Interleaver::interleavePlanes(const std::array<const QImage *, 4> &planes, QImage &packed)
{
    const int channels = packed.format() == QImage::Format_RGBA8888 ? 4 : 3;
    const int width = packed.width();
    uchar *bits = packed.bits();
    const qsizetype stride = packed.bytesPerLine();
    Parallel::forEachRowBand(packed.height(), packed.width(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            interleaveRow({planes[0]->constScanLine(y), planes[1]->constScanLine(y), planes[2]->constScanLine(y),
                           channels == 4 ? planes[3]->constScanLine(y) : nullptr},
                          bits + y * stride, width, channels);
        }
    });
}

QImage Interleaver::packed8(const Slots &states, const QSize &size, bool useAlpha)
{
    return packedRows8(wholeWindows(states), size, useAlpha, 0, size.height());
}

QImage Interleaver::packedRows8(const Windows &windows, const QSize &size, bool useAlpha, int y0, int y1)
{
    const QImage::Format format = useAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const QSize rows(size.width(), y1 - y0);
    std::array<DirectSlot, kComponentCount> direct;
    const bool packsDirectly = directSlot(windows[0], size, direct[0]) && directSlot(windows[1], size, direct[1])
        && directSlot(windows[2], size, direct[2]) && (!useAlpha || directSlot(windows[3], size, direct[3]));
    if (packsDirectly) {
        QImage packed = ImageAllocator::allocate(rows, format);
        if (!packed.isNull())
            packDirectly(direct, packed, y0);
        return packed;
    }
    const int planeCount = useAlpha ? kComponentCount : kComponentCount - 1;
    QImage planes[kComponentCount];
    for (int c = 0; c < planeCount; ++c)
        planes[c] = SlotPlanes::planeRows8(windows[size_t(c)], size, y0, y1);
    QImage packed = ImageAllocator::allocate(rows, format);
    // Out of memory: no texture rather than a partial one.
    if (packed.isNull()
        || std::any_of(std::begin(planes), std::begin(planes) + planeCount, [](const QImage &p) { return p.isNull(); }))
        return QImage();
    // An RGB texture never reads the alpha plane.
    interleavePlanes({&planes[0], &planes[1], &planes[2], &planes[planeCount - 1]}, packed);
    return packed;
}

QImage Interleaver::packed16(const Slots &states, const QSize &size, bool useAlpha)
{
    return packedRows16(wholeWindows(states), size, useAlpha, 0, size.height());
}

QImage Interleaver::packedRows16(const Windows &windows, const QSize &size, bool useAlpha, int y0, int y1)
{
    std::array<Slot16, kComponentCount> inputs;
    // RGBX64 holds 65535 in its unused component.
    inputs[3].value = 65535;
    if (!slot16(windows[0], size, y0, y1, inputs[0]) || !slot16(windows[1], size, y0, y1, inputs[1])
        || !slot16(windows[2], size, y0, y1, inputs[2]) || (useAlpha && !slot16(windows[3], size, y0, y1, inputs[3])))
        return QImage(); // out of memory
    const QImage::Format format = useAlpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    QImage packed = ImageAllocator::allocate(QSize(size.width(), y1 - y0), format);
    if (!packed.isNull())
        pack16(inputs, packed, y0);
    return packed;
}
