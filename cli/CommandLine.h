#pragma once

#include "base/Result.h"
#include "cli/BatchSession.h"
#include "cli/Shard.h"
#include "pack/JobResult.h"
#include "cli/Manifest.h"
#include "pack/PackRequest.h"
#include "imageio/PngWriter.h"

#include <QList>
#include <QStringList>

class PresetLibrary;
class QCommandLineParser;
class QTextStream;
struct CommonOptions;
struct FolderPlan;
struct Preset;

// The headless command line: pack, split, batch, batch-dir, presets, verify and info. Usage errors exit with 2, failed
// work with 1, success with 0; on success nothing is printed but what --verbose asks
// for (and the batch summary, on the error stream).
class CommandLine
{
public:
    enum ExitCode { Success = 0, Failed = 1, UsageError = 2 };

    CommandLine(QTextStream &out, QTextStream &err);

    // One command: its name, its synopses (after the name), what it does, and what runs it.
    struct Command {
        QString name;
        QStringList usage;
        QString summary;
        int (CommandLine::*run)(const QStringList &arguments);
        QStringList examples; // command lines after "vantrel-cli", for the manual page
    };
    // Every command, in the order help lists them: dispatch and help come from here.
    static const QList<Command> &commands();

    int run(const QStringList &arguments);
    // Keeps the toolkit's own warnings off the error stream unless --verbose is given.
    static void routeToolkitMessages();

private:
    static const Command *findCommand(const QString &name);
    // "pack, split, ... or info".
    static QString commandNames();
    // The command's synopsis lines, as help lists them.
    static QString synopsis(const Command &command);
    // The options every command takes, and the command's name and summary as its help lists them.
    CommonOptions commandOptions(QCommandLineParser &parser) const;
    // The general help, or the command's own once one is named.
    QString helpDescription() const;
    // The readers below fail with a usage error's reason; parse() is cancelled when --help
    // or --version was answered, and the command stops there with success.
    Result parse(QCommandLineParser &parser, const CommonOptions &common, const QStringList &arguments);
    // Refuses a long option given with one dash.
    static Result checkDashes(const QCommandLineParser &parser, const QStringList &arguments);
    // Whether the command got exactly `expected` arguments of its own.
    Result checkArguments(const QCommandLineParser &parser, int expected, const QString &whenMissing);
    // Reads --compression where it is given.
    Result readCompression(const QCommandLineParser &parser, PngWriter::Compression *compression);
    Result readMaxMemory(const QCommandLineParser &parser);
    // Reads --depth where it is given, leaving `depth` as it is otherwise.
    Result readDepth(const QCommandLineParser &parser, int *depth);
    // parse(), checkArguments(), readCompression() and readMaxMemory(), in that order.
    Result readCommon(QCommandLineParser &parser, const CommonOptions &common, const QStringList &arguments,
                      int expected, const QString &whenMissing, PngWriter::Compression *compression);
    Result readJobs(const QCommandLineParser &parser, int *workers);
    Result readPresetFile(const QCommandLineParser &parser, PresetLibrary *library);
    Result readPreset(const QCommandLineParser &parser, PresetLibrary *library, const Preset **preset);
    int pack(const QStringList &arguments);
    int packWithPreset(const QStringList &arguments);
    int runPack(const QCommandLineParser &parser, PackRequest *request);
    int split(const QStringList &arguments);
    int batch(const QStringList &arguments);
    int batchDir(const QStringList &arguments);
    int presets(const QStringList &arguments);
    int verify(const QStringList &arguments);
    int info(const QStringList &arguments);
    // commandOptions(), and for verify the packed file and the tolerance.
    CommonOptions packOptions(QCommandLineParser &parser) const;
    // Reads --tolerance, in levels of `depth` bits.
    Result readTolerance(const QCommandLineParser &parser, int depth, int *tolerance);
    // Packs in memory and compares the texture with `target`, at the pack's depth.
    int verifyPack(const QString &target, const PackRequest &request, int tolerance);

    // How a batch is shared out and reported: its part, its workers, --report and --progress.
    struct Sharing {
        Shard shard;
        BatchSession::Options session;
        QString report;
    };
    Result readSharing(const QCommandLineParser &parser, Sharing *sharing);
    // The dry run of one part of a folder's plan; `taken` are the positions of `items` in it.
    int describePlan(const FolderPlan &plan, const QList<int> &taken, const QList<BatchItem> &items,
                     const Shard &shard, const Preset &preset);
    int runSession(const QString &command, const Sharing &sharing, BatchSession &session);
    int finish(const JobResult &result);
    // The summary line ("2 packed, 1 failed, 1 unchanged"), then each failure after its label.
    int summarize(const QList<BatchItem> &items);
    // The exit code of a command stopped while reading its arguments.
    int stop(const Result &result);
    int usageError(const QString &reason);
    int failure(const QString &reason);
    void printNotes(const QStringList &notes);

    QTextStream &m_out;
    QTextStream &m_err;
    bool m_verbose = false;
    // Set while `verify` runs a pack's parsing.
    bool m_verifying = false;
    const Command *m_command = nullptr;
};
