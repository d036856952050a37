#pragma once

#include "cli/BatchItem.h"

#include <QByteArrayList>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// The options and small pieces the commands share, each defined once.
namespace CommandOptions {

QCommandLineOption valueOption(const QString &name, const QString &description, const QString &valueName);
QCommandLineOption maxMemoryOption();
QCommandLineOption presetOption();
QCommandLineOption presetFileOption();
QCommandLineOption jobsOption(const QString &what);
QCommandLineOption sizeOption();
QCommandLineOption outputOption(const QString &description, const QString &valueName);
// Whether the arguments name a preset: the pack then takes maps by role, not by channel.
bool namesPreset(const QStringList &arguments);
// One option per spelling of each role; --alpha stays the RGBA switch, so "alpha" is not
// among them. Only the roles' own names are listed in the help.
QList<QCommandLineOption> roleOptions();
QCommandLineOption depthOption();
QCommandLineOption compressionOption();
QByteArrayList outputsOf(const QList<BatchItem> &items);
QList<BatchItem> pick(const QList<BatchItem> &items, const QList<int> &taken);
// How a batch is shared out over processes and how it tells what it did.
QList<QCommandLineOption> sharingOptions();
QString verifyNeedsTarget();

} // namespace CommandOptions

// The options every command takes.
struct CommonOptions
{
    CommonOptions(QCommandLineParser &parser, const QString &description)
        : help(parser.addHelpOption()), version(parser.addVersionOption()),
          verbose(QStringLiteral("verbose"), QStringLiteral("Report what is written, and notes."))
    {
        parser.setApplicationDescription(description);
        parser.addOption(verbose);
    }

    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption verbose;
};
