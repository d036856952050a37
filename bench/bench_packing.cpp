// Packing, preview and export speed, each beside the literal reference algorithm
// measured in the same run.  Run: build/bench/vantrel_bench
#include "ReferenceProcessor.h"
#include "TestData.h"
#include "app/PreviewPicture.h"
#include "app/WindowDocument.h"
#include "cli/CommandLine.h"
#include "core/PlaneScaler.h"
#include "core/TextureCache.h"
#include "core/TextureProcessor.h"
#include "export/ExportService.h"
#include "gputex/GpuTextureEncoder.h"
#include "imageio/PngWriter.h"
#include "imageio/RowReader.h"
#include "imageio/SourceImageReader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QTextStream>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kLarge = 4096;
const QSize kLabel(470, 560);

QImage noise(int side, quint32 seed)
{
    return TestData::noise(QSize(side, side), QImage::Format_ARGB32, seed);
}

ChannelState slotFor(TextureChannel channel, const QImage &image, TextureChannel component)
{
    ChannelState state(channel);
    state.image = image;
    state.filePath = QStringLiteral("bench.png");
    state.hasTexture = true;
    state.sourceChannel = component;
    return state;
}

struct Slots {
    ChannelState red, green, blue, alpha;
};

Slots distinctSources(int side)
{
    return {slotFor(TextureChannel::Red, noise(side, 1), TextureChannel::Red),
            slotFor(TextureChannel::Green, noise(side, 2), TextureChannel::Red),
            slotFor(TextureChannel::Blue, noise(side, 3), TextureChannel::Red),
            slotFor(TextureChannel::Alpha, noise(side, 4), TextureChannel::Red)};
}

Slots sharedSource(int side)
{
    const QImage packed = noise(side, 5);
    return {slotFor(TextureChannel::Red, packed, TextureChannel::Red),
            slotFor(TextureChannel::Green, packed, TextureChannel::Green),
            slotFor(TextureChannel::Blue, packed, TextureChannel::Blue),
            slotFor(TextureChannel::Alpha, packed, TextureChannel::Alpha)};
}

template <bool Reference>
QImage pack(const Slots &s, const QSize &size, bool alpha)
{
    if constexpr (Reference)
        return ReferenceProcessor::buildPackedTexture(s.red, s.green, s.blue, s.alpha, size, alpha);
    else
        return TextureProcessor::buildPackedTexture(s.red, s.green, s.blue, s.alpha, size, alpha);
}

template <bool Reference>
void BM_PackDistinct4096(benchmark::State &state)
{
    const Slots s = distinctSources(kLarge);
    for (auto _ : state)
        benchmark::DoNotOptimize(pack<Reference>(s, QSize(kLarge, kLarge), true));
}

template <bool Reference>
void BM_PackShared4096(benchmark::State &state)
{
    const Slots s = sharedSource(kLarge);
    for (auto _ : state)
        benchmark::DoNotOptimize(pack<Reference>(s, QSize(kLarge, kLarge), true));
}

template <bool Reference>
void BM_PackStretched2048To4096(benchmark::State &state)
{
    const Slots s = distinctSources(2048);
    for (auto _ : state)
        benchmark::DoNotOptimize(pack<Reference>(s, QSize(kLarge, kLarge), true));
}

template <bool Reference>
void BM_FourThumbnailsFrom4096(benchmark::State &state)
{
    const Slots s = distinctSources(kLarge);
    const QSize size(64, 64);
    for (auto _ : state) {
        for (const ChannelState *slot : {&s.red, &s.green, &s.blue, &s.alpha}) {
            if constexpr (Reference)
                benchmark::DoNotOptimize(ReferenceProcessor::getImageFromChannelData(*slot, size));
            else
                benchmark::DoNotOptimize(TextureProcessor::getImageFromChannelData(*slot, size));
        }
    }
}

// The thumbnails as they were made before planes had a scaler of their own: each slot's
// full-size plane, then the toolkit's smooth scale of it.
void BM_FourThumbnailsToolkitScale4096(benchmark::State &state)
{
    const Slots s = distinctSources(kLarge);
    for (auto _ : state) {
        for (const ChannelState *slot : {&s.red, &s.green, &s.blue, &s.alpha}) {
            const QImage plane = TextureProcessor::getImageFromChannelData(*slot, QSize(kLarge, kLarge));
            benchmark::DoNotOptimize(plane.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
}

// One gray plane smoothly scaled: ours beside the toolkit's, which widens the plane to
// 32-bit pixels, resamples four identical channels and narrows the result again.
void BM_ScalePlane(benchmark::State &state, QSize from, QSize to, bool toolkit)
{
    const QImage plane = TestData::noise(from, QImage::Format_Grayscale8, 11);
    for (auto _ : state) {
        benchmark::DoNotOptimize(toolkit ? plane.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                         : PlaneScaler::scaled(plane, to));
    }
}

// One 16-bit gray plane smoothly scaled: ours, which keeps every level, beside the toolkit's,
// which widens the plane to premultiplied 64-bit pixels on one thread and converts the result
// back to gray, losing most levels.
void BM_ScalePlane16(benchmark::State &state, QSize from, QSize to, bool toolkit)
{
    const QImage plane = TestData::noise(from, QImage::Format_Grayscale16, 12);
    for (auto _ : state) {
        benchmark::DoNotOptimize(toolkit ? plane.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                         : PlaneScaler::scaled16(plane, to));
    }
}

// One refresh of the large preview: pack at the output size, then the label's scaled pixmap.
template <bool Reference>
void BM_PreviewRefresh4096(benchmark::State &state)
{
    const Slots s = distinctSources(kLarge);
    for (auto _ : state) {
        const QPixmap shown = QPixmap::fromImage(pack<Reference>(s, QSize(kLarge, kLarge), true))
                                  .scaled(kLabel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(shown);
    }
}

void BM_Export4096(benchmark::State &state, const char *suffix)
{
    const Slots s = distinctSources(kLarge);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packed.") + suffix);
    for (auto _ : state) {
        if (!ExportService::writeImage(path, pack<false>(s, QSize(kLarge, kLarge), true)))
            state.SkipWithError("export failed");
    }
}

// Reading a 4096 x 4096 RGBA image as our writer leaves it, a 32-bit TGA or a PNG: the
// source reader beside the toolkit's own reader of the format.
void BM_Read4096(benchmark::State &state, const char *suffix, bool toolkit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packed.") + QLatin1String(suffix));
    if (!ExportService::writeImage(path, noise(kLarge, 7)))
        state.SkipWithError("export failed");
    for (auto _ : state) {
        QImage image = toolkit ? QImageReader(path).read() : QImage();
        if (!toolkit)
            SourceImageReader::read(path, &image);
        if (image.size() != QSize(kLarge, kLarge) || !image.hasAlphaChannel())
            state.SkipWithError("read failed");
    }
}

// A slot filled with one value (a one-pixel image) brought to the output size.
template <bool Reference>
void BM_ConstantPlane4096(benchmark::State &state)
{
    const ChannelState slot = slotFor(TextureChannel::Green, TextureProcessor::flatImage(128), TextureChannel::Red);
    for (auto _ : state) {
        if constexpr (Reference)
            benchmark::DoNotOptimize(ReferenceProcessor::getImageFromChannelData(slot, QSize(kLarge, kLarge)));
        else
            benchmark::DoNotOptimize(TextureProcessor::getImageFromChannelData(slot, QSize(kLarge, kLarge)));
    }
}

// The floor of a preview refresh: one smooth scale of the 4096 x 4096 picture's pixmap to
// the label.
void BM_SmoothScaleFloor4096(benchmark::State &state)
{
    const QPixmap pixmap = QPixmap::fromImage(noise(kLarge, 9));
    for (auto _ : state)
        benchmark::DoNotOptimize(pixmap.scaled(kLabel, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The window's steps for one refresh with four distinct 4096 x 4096 sources, alpha on:
// the kept planes, the preview picture brought up to date, scaled to the label.
struct KeptPreview {
    Slots s = distinctSources(kLarge);
    TextureCache cache;
    PreviewPicture picture;

    QPixmap refresh(const QSize &label)
    {
        PreviewPicture::Content content;
        content.planes = cache.planes({&s.red, &s.green, &s.blue, &s.alpha}, QSize(kLarge, kLarge));
        content.useAlpha = true;
        picture.show(content);
        return picture.scaledTo(label);
    }
};

// The window's steps after an output-size change, with four distinct 4096 x 4096 maps: the
// kept planes brought to the new size, the thumbnails (unchanged), the picture. The width
// goes from 4096 to 1024 and back; each direction is measured apart.
void BM_OutputSizeChange4096(benchmark::State &state, int fromWidth, int toWidth)
{
    KeptPreview preview;
    const auto slotsOf = [&] { return TextureCache::Slots{&preview.s.red, &preview.s.green, &preview.s.blue,
                                                          &preview.s.alpha}; };
    const auto refreshAt = [&](int width) {
        for (const ChannelState *slot : slotsOf())
            benchmark::DoNotOptimize(preview.cache.thumbnail(*slot));
        PreviewPicture::Content content;
        content.planes = preview.cache.planes(slotsOf(), QSize(width, kLarge));
        content.useAlpha = true;
        preview.picture.show(content);
        return preview.picture.scaledTo(kLabel);
    };
    for (auto _ : state) {
        state.PauseTiming();
        refreshAt(fromWidth);
        state.ResumeTiming();
        benchmark::DoNotOptimize(refreshAt(toWidth));
    }
}

// The window's steps after a Load at 1024 x 1024 output, the file already decoded: the
// slot's thumbnail and plane, the picture, with the other three slots kept.
void BM_LoadRefresh1024(benchmark::State &state)
{
    KeptPreview preview;
    const QSize output(1024, 1024);
    const TextureCache::Slots all = {&preview.s.red, &preview.s.green, &preview.s.blue, &preview.s.alpha};
    const QImage loaded[] = {noise(kLarge, 21), noise(kLarge, 22)};
    int next = 0;
    const auto refresh = [&] {
        benchmark::DoNotOptimize(preview.cache.thumbnail(preview.s.green));
        PreviewPicture::Content content;
        content.planes = preview.cache.planes(all, output);
        content.useAlpha = true;
        preview.picture.show(content);
        return preview.picture.scaledTo(kLabel);
    };
    for (const ChannelState *slot : all)
        preview.cache.thumbnail(*slot);
    refresh();
    for (auto _ : state) {
        preview.s.green.image = loaded[next++ % 2];
        benchmark::DoNotOptimize(refresh());
    }
}

// The floor of packing four distinct 4096 x 4096 ARGB32 sources: every byte of the four
// sources read, and the texture written, by memcpy. Each source is copied whole over the
// texture, so the copy writes four textures' worth where the packer writes one.
void BM_PackCopyFloor4096(benchmark::State &state)
{
    const Slots s = distinctSources(kLarge);
    QImage texture(kLarge, kLarge, QImage::Format_RGBA8888);
    texture.fill(0);
    for (auto _ : state) {
        for (const ChannelState *slot : {&s.red, &s.green, &s.blue, &s.alpha})
            std::memcpy(texture.bits(), slot->image.constBits(), size_t(texture.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

// A window resize: nothing is repacked, the kept picture is scaled to the new label size.
void BM_ResizeRefit4096(benchmark::State &state)
{
    KeptPreview preview;
    preview.refresh(kLabel);
    int step = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(preview.refresh(kLabel + QSize(0, ++step % 2)));
}

// One Invert click: the slot's plane and thumbnail flipped, the picture rewritten, rescaled.
void BM_InvertClick4096(benchmark::State &state)
{
    KeptPreview preview;
    preview.refresh(kLabel);
    for (auto _ : state) {
        preview.s.green.inverted = !preview.s.green.inverted;
        benchmark::DoNotOptimize(preview.cache.thumbnail(preview.s.green));
        benchmark::DoNotOptimize(preview.refresh(kLabel));
    }
}

// Undoing that Invert and redoing it, as the window's undo stack does: the document before or
// after taken back (images shared, no pixels copied), the thumbnail and the picture refreshed.
// Beside BM_InvertClick4096: an undo costs what the edit cost.
void BM_InvertUndo4096(benchmark::State &state)
{
    KeptPreview preview;
    preview.refresh(kLabel);
    WindowDocument before;
    before.channels[1] = preview.s.green;
    WindowDocument after = before;
    after.channels[1].inverted = true;
    DocumentEdit edit(QStringLiteral("Invert green"), before, after, [&preview](const WindowDocument &taken) {
        preview.s.green = taken.channels[1];
        benchmark::DoNotOptimize(preview.cache.thumbnail(preview.s.green));
        benchmark::DoNotOptimize(preview.refresh(kLabel));
    });
    edit.redo(); // the edit itself, made before it was pushed
    bool undone = false;
    for (auto _ : state) {
        if (undone)
            edit.redo();
        else
            edit.undo();
        undone = !undone;
    }
}

// A texture as artists pack them: smooth gradients with fine noise in every channel.
QImage smoothTexture(int side)
{
    QImage image(side, side, QImage::Format_RGBA8888);
    quint32 state = 12345;
    for (int y = 0; y < side; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < side * 4; ++x) {
            state = state * 1664525u + 1013904223u;
            const int gradient = ((x / 4) * (x % 4 + 1) + y * (4 - x % 4)) * 255 / (side * 5);
            row[x] = uchar(qBound(0, gradient + int(state >> 29) - 4, 255));
        }
    }
    return image;
}

// PNG encoding alone of a 4096 x 4096 RGBA texture: our writer at its default setting
// beside the toolkit's own PNG writer (zlib's default level, one core).
void BM_EncodePng4096(benchmark::State &state, bool toolkit)
{
    const QImage image = smoothTexture(kLarge);
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const bool ok = toolkit ? QImageWriter(&buffer, "png").write(image)
                                : PngWriter::write(&buffer, image, PngWriter::Compression::Default).ok();
        if (!ok)
            state.SkipWithError("encoding failed");
        bytes = buffer.size();
    }
    state.counters["output_MB"] = double(bytes) / (1024.0 * 1024.0);
}

long procStatusKB(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// A whole read of `path`, or a read of it band by band.
void readRows4096(benchmark::State &state, const QString &path, const SourceDescription &description, bool rows)
{
    if (!rows) {
        QImage image;
        if (!SourceImageReader::read(path, &image, {}, description))
            state.SkipWithError("read failed");
        return;
    }
    std::unique_ptr<RowReader> reader;
    if (!RowReader::open(path, description, {}, &reader)) {
        state.SkipWithError("open failed");
        return;
    }
    QImage band;
    while (reader->rowsRead() < kLarge) {
        if (!reader->read(64, &band)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(band.constBits());
    }
}

// Reading a 4096 x 4096 source band by band (64 rows a band, each band dropped once read),
// beside the whole read of the same file: a gray PNG, as a packed map comes, and an RGBA PNG,
// TGA and TIFF as our writer leaves them; with the peak resident memory each read adds.
void BM_ReadRows4096(benchmark::State &state, const char *suffix, bool gray, bool rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("source.") + QLatin1String(suffix));
    {
        const QImage source = gray ? noise(kLarge, 8).convertToFormat(QImage::Format_Grayscale8) : noise(kLarge, 7);
        if (!ExportService::writeImage(path, source))
            state.SkipWithError("export failed");
    }
    const SourceDescription description = SourceImageReader::describe(path);
    double peakMB = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
        const long before = procStatusKB("VmRSS");
        readRows4096(state, path, description, rows);
        peakMB = std::max(peakMB, double(procStatusKB("VmHWM") - before) / 1024.0);
    }
    state.counters["peak_extra_MB"] = peakMB;
}

// What the kept planes, packed texture and picture hold at 4096 x 4096 with alpha, after the
// first refresh and export and again after many edits: it must not grow.
void BM_KeptMemory4096(benchmark::State &state)
{
    for (auto _ : state) {
        const long before = procStatusKB("VmRSS");
        KeptPreview preview;
        const long sources = procStatusKB("VmRSS");
        preview.refresh(kLabel);
        benchmark::DoNotOptimize(preview.cache.packedTexture({&preview.s.red, &preview.s.green, &preview.s.blue,
                                                              &preview.s.alpha}, QSize(kLarge, kLarge), true));
        const long first = procStatusKB("VmRSS");
        for (int edit = 0; edit < 40; ++edit) {
            ChannelState &slot = edit % 2 ? preview.s.red : preview.s.blue;
            slot.inverted = !slot.inverted;
            std::swap(preview.s.green.image, preview.s.alpha.image);
            preview.refresh(kLabel + QSize(edit % 3, 0));
            benchmark::DoNotOptimize(preview.cache.packedTexture(
                {&preview.s.red, &preview.s.green, &preview.s.blue, &preview.s.alpha}, QSize(kLarge, kLarge), true));
        }
        state.counters["kept_MB"] = double(first - sources) / 1024.0;
        state.counters["after_40_edits_MB"] = double(procStatusKB("VmRSS") - sources) / 1024.0;
        state.counters["sources_MB"] = double(sources - before) / 1024.0;
    }
}

// Peak resident memory a 4096 x 4096 pack adds on top of its four sources.
template <bool Reference>
void BM_PackPeakMemory4096(benchmark::State &state)
{
    const Slots s = distinctSources(kLarge);
    double peakMB = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
        const long before = procStatusKB("VmRSS");
        {
            const QImage packed = pack<Reference>(s, QSize(kLarge, kLarge), true);
            benchmark::DoNotOptimize(packed);
        }
        peakMB = double(procStatusKB("VmHWM") - before) / 1024.0;
    }
    state.counters["peak_extra_MB"] = peakMB;
}

// Four 16-bit gray sources at 2048 packed into 4096 x 4096 RGBA: at 16 bits, beside the
// same pack at 8 bits, which rounds them first.
Slots sixteenBitSources(int side)
{
    const auto deep = [side](quint32 seed) {
        QImage image(side, side, QImage::Format_Grayscale16);
        for (int y = 0; y < side; ++y) {
            quint16 *row = reinterpret_cast<quint16 *>(image.scanLine(y));
            for (int x = 0; x < side; ++x, seed = seed * 1664525u + 1013904223u)
                row[x] = quint16(seed >> 16);
        }
        return image;
    };
    return {slotFor(TextureChannel::Red, deep(1), TextureChannel::Red),
            slotFor(TextureChannel::Green, deep(2), TextureChannel::Red),
            slotFor(TextureChannel::Blue, deep(3), TextureChannel::Red),
            slotFor(TextureChannel::Alpha, deep(4), TextureChannel::Red)};
}

template <int Depth>
void BM_PackDepth2048To4096(benchmark::State &state)
{
    const Slots s = sixteenBitSources(2048);
    const QSize size(kLarge, kLarge);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Depth == 16 ? TextureProcessor::buildPackedTexture16(s.red, s.green, s.blue, s.alpha, size, true)
                                             : TextureProcessor::buildPackedTexture(s.red, s.green, s.blue, s.alpha, size, true));
    }
}

// The same 16-bit pack the toolkit's way: each slot's plane through its smooth scaling, which
// keeps some 2,900 levels, then interleaved.
QImage toolkitPack16(const Slots &s, const QSize &size)
{
    QImage packed(size, QImage::Format_RGBA64);
    const ChannelState *sources[] = {&s.red, &s.green, &s.blue, &s.alpha};
    for (int c = 0; c < 4; ++c) {
        const QImage plane = TextureProcessor::getPlane16(*sources[c], sources[c]->image.size())
                                 .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < size.height(); ++y) {
            const quint16 *in = reinterpret_cast<const quint16 *>(plane.constScanLine(y));
            quint16 *out = reinterpret_cast<quint16 *>(packed.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                out[4 * x + c] = in[x];
        }
    }
    return packed;
}

void BM_PackDepth2048To4096Toolkit16(benchmark::State &state)
{
    const Slots s = sixteenBitSources(2048);
    const QSize size(kLarge, kLarge);
    for (auto _ : state)
        benchmark::DoNotOptimize(toolkitPack16(s, size));
}

// Four 16-bit gray sources at 4096 packed into 4096 x 4096 RGBA without scaling: at 16 bits,
// beside the same pack at 8 bits.
template <int Depth>
void BM_PackDepth4096(benchmark::State &state)
{
    const Slots s = sixteenBitSources(kLarge);
    const QSize size(kLarge, kLarge);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Depth == 16 ? TextureProcessor::buildPackedTexture16(s.red, s.green, s.blue, s.alpha, size, true)
                                             : TextureProcessor::buildPackedTexture(s.red, s.green, s.blue, s.alpha, size, true));
    }
}

// A folder of eight sets of three 1024 x 1024 maps through `batch-dir` in this process, and
// how often each map's header was read on the way (planning, checks, memory gate, decode): 1.
void BM_BatchDir1024(benchmark::State &state, bool dryRun)
{
    constexpr int kSets = 8;
    QTemporaryDir dir;
    for (int set = 0; set < kSets; ++set) {
        for (const char *role : {"ao", "roughness", "metallic"})
            TestData::noise(QSize(1024, 1024), QImage::Format_Grayscale8, quint32(set * 3 + role[0]))
                .save(dir.filePath(QStringLiteral("set%1_%2.png").arg(set).arg(QLatin1String(role))));
    }
    QStringList arguments{"vantrel-cli", "batch-dir", dir.path(), "--preset", "gltf-orm", "-o", dir.filePath("out")};
    if (dryRun)
        arguments.append("--dry-run");
    qint64 reads = 0;
    for (auto _ : state) {
        QString out;
        QTextStream stream(&out);
        const qint64 before = SourceImageReader::headerReads();
        CommandLine(stream, stream).run(arguments);
        reads += SourceImageReader::headerReads() - before;
    }
    state.counters["header reads per source"] = double(reads) / double(state.iterations() * kSets * 3);
}

// Our PNG writer on a 4096 x 4096 RGBA texture at 16 bits, beside the same at 8.
template <int Depth>
void BM_EncodePngDepth4096(benchmark::State &state)
{
    const QImage image = TestData::noise(QSize(kLarge, kLarge), QImage::Format_RGBA8888, 9)
                             .convertToFormat(Depth == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        benchmark::DoNotOptimize(PngWriter::write(&buffer, image, PngWriter::Compression::Default));
    }
}

// Four smooth, grainy, unrelated masks in one RGBA texture: each channel a slow wave of its own
// direction with a little noise on it, as packed occlusion, roughness, metallic and height are.
QImage smoothGrainyMasks(int side)
{
    QImage packed(side, side, QImage::Format_RGBA8888);
    const QImage grain = TestData::noise(QSize(side, side), QImage::Format_RGBA8888, 11);
    for (int y = 0; y < side; ++y) {
        uchar *out = packed.scanLine(y);
        const uchar *noise = grain.constScanLine(y);
        for (int x = 0; x < side; ++x) {
            for (int c = 0; c < 4; ++c) {
                const double wave = std::sin((x * (c + 1) + y * (4 - c)) * 0.01 + c);
                const int value = 128 + int(100 * wave) + (noise[4 * x + c] % 17) - 8;
                out[4 * x + c] = uchar(std::clamp(value, 0, 255));
            }
        }
    }
    return packed;
}

// BC7 at each quality on one 2048 x 2048 texture, in process: the encoder alone, without the
// reading and packing a whole `vantrel-cli` run adds to every quality alike.
void BM_EncodeBc7_2048(benchmark::State &state, GpuTextureOptions::Quality quality)
{
    const QImage packed = smoothGrainyMasks(2048);
    GpuTextureOptions options;
    options.encoding = GpuTextureOptions::Encoding::Bc7;
    options.quality = quality;
    for (auto _ : state) {
        GpuTexture texture;
        if (!GpuTextureEncoder::encode(packed, options, &texture))
            state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(texture);
    }
}

#define VANTREL_PAIR(name)                                                                                       \
    BENCHMARK(name<false>)->Name(#name "/fast")->Unit(benchmark::kMillisecond)->Iterations(3);                  \
    BENCHMARK(name<true>)->Name(#name "/reference")->Unit(benchmark::kMillisecond)->Iterations(2)

VANTREL_PAIR(BM_PackDistinct4096);
VANTREL_PAIR(BM_PackShared4096);
VANTREL_PAIR(BM_PackStretched2048To4096);
VANTREL_PAIR(BM_FourThumbnailsFrom4096);
BENCHMARK(BM_FourThumbnailsToolkitScale4096)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
VANTREL_PAIR(BM_PreviewRefresh4096);
VANTREL_PAIR(BM_PackPeakMemory4096);
VANTREL_PAIR(BM_ConstantPlane4096);
#define VANTREL_SCALE_PAIR(name, from, to)                                                                    \
    BENCHMARK_CAPTURE(BM_ScalePlane, name/ours, from, to, false)                                                  \
        ->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime(); \
    BENCHMARK_CAPTURE(BM_ScalePlane, name/toolkit, from, to, true)                                                \
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime()

VANTREL_SCALE_PAIR(4096_to_1024, QSize(kLarge, kLarge), QSize(1024, 1024));
VANTREL_SCALE_PAIR(4096_to_4096x1024, QSize(kLarge, kLarge), QSize(kLarge, 1024));
VANTREL_SCALE_PAIR(4096_to_64, QSize(kLarge, kLarge), QSize(64, 64));
VANTREL_SCALE_PAIR(2048_to_4096, QSize(2048, 2048), QSize(kLarge, kLarge));
BENCHMARK_CAPTURE(BM_OutputSizeChange4096, 4096_to_1024, kLarge, 1024)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_OutputSizeChange4096, 1024_to_4096, 1024, kLarge)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK(BM_LoadRefresh1024)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly()
    ->UseRealTime();
BENCHMARK(BM_PackCopyFloor4096)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly()
    ->UseRealTime();
#define VANTREL_DEPTH_PAIR(name)                                                                                  \
    BENCHMARK(name<16>)->Name(#name "/16")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)       \
        ->ReportAggregatesOnly()->UseRealTime();                                                                \
    BENCHMARK(name<8>)->Name(#name "/8")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)         \
        ->ReportAggregatesOnly()->UseRealTime()

VANTREL_DEPTH_PAIR(BM_PackDepth2048To4096);
BENCHMARK(BM_PackDepth2048To4096Toolkit16)->Name("BM_PackDepth2048To4096/16/toolkit")->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly()->UseRealTime();
VANTREL_DEPTH_PAIR(BM_PackDepth4096);
BENCHMARK_CAPTURE(BM_ScalePlane16, 2048_to_4096/ours, QSize(2048, 2048), QSize(kLarge, kLarge), false)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ScalePlane16, 2048_to_4096/toolkit, QSize(2048, 2048), QSize(kLarge, kLarge), true)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ScalePlane16, 4096_to_1024/ours, QSize(kLarge, kLarge), QSize(1024, 1024), false)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ScalePlane16, 4096_to_1024/toolkit, QSize(kLarge, kLarge), QSize(1024, 1024), true)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK(BM_EncodePngDepth4096<16>)->Name("BM_EncodePngDepth4096/16")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_EncodePngDepth4096<8>)->Name("BM_EncodePngDepth4096/8")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodeBc7_2048, fast, GpuTextureOptions::Quality::Fast)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodeBc7_2048, default, GpuTextureOptions::Quality::Default)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_BatchDir1024, pack, false)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_BatchDir1024, dry_run, true)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SmoothScaleFloor4096)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ResizeRefit4096)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_InvertClick4096)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_InvertUndo4096)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_KeptMemory4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Export4096, png, "png")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Export4096, tga, "tga")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Export4096, bmp, "bmp")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_EncodePng4096, ours, false)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodePng4096, toolkit, true)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_Read4096, tga/ours, "tga", false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Read4096, tga/toolkit, "tga", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Read4096, png/ours, "png", false)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_Read4096, png/toolkit, "png", true)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadRows4096, gray_png/whole, "png", true, false)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadRows4096, gray_png/rows, "png", true, true)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadRows4096, png/whole, "png", false, false)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadRows4096, png/rows, "png", false, true)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadRows4096, tga/whole, "tga", false, false)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadRows4096, tga/rows, "tga", false, true)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadRows4096, tif/whole, "tif", false, false)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadRows4096, tif/rows, "tif", false, true)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
