/*
 * Builds the manual page as roff text from the command table. render() writes the fixed head, then
 * goes through the table twice, first for a list of summaries and then for a section per command.
 * The options in a section are cut out of what the command itself prints for --help, run inside
 * this process. Text from the table and the help goes through escaped() before it is put among the
 * roff requests, while the literals here are written already escaped.
 */
#include "cli/ManualPage.h"

#include "cli/CommandLine.h"
#include "cli/Shard.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Text as roff shows it literally: backslashes escaped, no line taken for a request.
QString escaped(QString text)
{
    // Backslashes go first, or the ones added before hyphens would be escaped again: a\b-c becomes
    // a\eb\-c.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e")).replace(QLatin1Char('-'), QStringLiteral("\\-"));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // A dot or an apostrophe at the start of a line marks a request; the zero-width \& in
        // front makes it plain text. It is added after the replacements so that its own backslash
        // stays single.
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QStringLiteral("\\&"));
    }
    return lines.join(QLatin1Char('\n'));
}

// The command's options as its --help lists them.
QString optionsOf(const QString &command)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // The list is laid out like a program's arguments, with the program's name first. Both streams
    // write into strings, so nothing reaches the terminal.
    CommandLine(outStream, errStream).run({QCoreApplication::applicationName(), command, QStringLiteral("--help")});
    outStream.flush();
    const qsizetype from = out.indexOf(QStringLiteral("Options:\n"));
    if (from < 0)
        return QString();
    const qsizetype to = out.indexOf(QStringLiteral("\n\nArguments:"), from);
    // 9 is the length of "Options:\n". With the heading at 40 and the arguments at 100, 51
    // characters from 49 on are taken; without an arguments part, -1 takes the rest.
    return out.mid(from + 9, to < 0 ? -1 : to - from - 9);
}

QString commandSection(const CommandLine::Command &command)
{
    QStringList page{QStringLiteral(".SH \"COMMAND: %1\"").arg(command.name.toUpper()), escaped(command.summary)};
    page.append(QStringLiteral(".SS Synopsis"));
    for (const QString &usage : command.usage)
        page.append(QStringLiteral(".PP\n.B vantrel\\-cli %1\n%2").arg(escaped(command.name), escaped(usage)));
    const QString options = optionsOf(command.name);
    // Between .nf and .fi roff keeps the line breaks, and so the help's own layout of the options.
    page.append(QStringLiteral(".SS Options\n.nf\n%1\n.fi").arg(escaped(options)));
    page.append(QStringLiteral(".SS Examples\n.nf"));
    for (const QString &example : command.examples)
        page.append(escaped(QStringLiteral("vantrel-cli ") + example));
    page.append(QStringLiteral(".fi"));
    page.append(QStringLiteral(".SS \"Exit status\"\n0 done; 1 the work failed%1; 2 the command line is wrong.")
                    .arg(command.name == QLatin1String("verify") ? QStringLiteral(" or the file differs") : QString()));
    // Searches the unescaped help: after escaped() the hyphens would have backslashes before them
    // and the name would not be found.
    if (options.contains(QLatin1String("--shard"))) {
        page.append(QStringLiteral(".SS Environment"));
        for (const auto &[name, meaning] : Shard::environmentVariables())
            page.append(QStringLiteral(".TP\n.B %1\n%2").arg(escaped(name), escaped(meaning)));
    }
    return page.join(QLatin1Char('\n'));
}

} // namespace

QString ManualPage::render(const QString &version)
{
    QStringList page{
        QStringLiteral(".TH VANTREL\\-CLI 1 \"\" \"vantrel\\-cli %1\" \"User Commands\"").arg(escaped(version)),
        QStringLiteral(".SH NAME\nvantrel\\-cli \\- pack grayscale maps into the channels of one texture"),
        QStringLiteral(".SH SYNOPSIS\n.B vantrel\\-cli\n.I COMMAND\n[\\fIOPTIONS\\fR]"),
        QStringLiteral(".SH DESCRIPTION\nPacks grayscale maps into the channels of one texture, splits packed "
                       "textures and packs many texture sets in one go, exactly as the Vantrel desktop program "
                       "does. The commands:")};
    for (const CommandLine::Command &command : CommandLine::commands())
        page.append(QStringLiteral(".TP\n.B %1\n%2").arg(escaped(command.name), escaped(command.summary)));
    for (const CommandLine::Command &command : CommandLine::commands())
        page.append(commandSection(command));
    page.append(QStringLiteral(".SH \"EXIT STATUS\"\n0 success, silent unless \\-\\-verbose; 1 the work failed; "
                               "2 the command line is wrong, with one line saying what."));
    // join() puts nothing after the last line, so the closing line feed is added here.
    return page.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
