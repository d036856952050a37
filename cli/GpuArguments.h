#pragma once

#include "base/Result.h"
#include "gputex/GpuTextureOptions.h"

#include <QList>

class QCommandLineOption;
class QCommandLineParser;
struct PackRequest;
struct Preset;

// The command line's options for .dds and .ktx2 outputs: --encoding, --quality, --mips,
// --no-mips, --mip-filter, --mip-edge, --alpha-coverage, --dds-header and --supercompression.
namespace GpuArguments {

QList<QCommandLineOption> options();
// Reads the options that are given into `options`, leaving the others as they are.
Result read(const QCommandLineParser &parser, GpuTextureOptions *options);
// What the request's GPU options cannot do with its output, depth and slots: the options
// with another format, a block encoding at 16 bits, and a map in a channel that BC4 (red
// alone) or BC5 (red and green) does not store.
Result checkRequest(const PackRequest &request);
// Gives a batch's request the GPU options; fails where the request cannot take them.
Result applyToRow(const GpuTextureOptions &options, PackRequest *request);

// A preset's GPU options as a .dds or .ktx2 output of `depth` bits starts from them: at 16
// bits, where no block encoding fits, uncompressed.
GpuTextureOptions presetDefaults(const Preset &preset, int depth);

// batch-dir's --format: a format written (OutputFormats::names()), the suffix its outputs take.
QCommandLineOption formatOption();
// Reads --format where it is given, leaving `suffix` as it is otherwise.
Result readFormat(const QCommandLineParser &parser, QString *suffix);
// `output` with its suffix replaced by `suffix`.
QString withSuffix(const QString &output, const QString &suffix);

} // namespace GpuArguments
