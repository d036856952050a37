/*
 * Turns the text of a batch manifest into rows that hold either a pack request or the reason the
 * row failed. The bytes are split into lines and the lines into cells; the first line that is not
 * blank must be the header, and it fixes how many cells the later rows need. RowReader then fills
 * a request from the cells and has PackArguments check it as a whole. A hash from output file to
 * line number is built up row by row, in file order, so the search for rows that read another
 * row's output has to wait until the last row is in.
 */
#include "cli/Manifest.h"

#include "base/RegularFile.h"
#include "cli/PackArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <optional>

namespace {

// The order must match enum Column below: the same index picks a cell from a row and the column's
// name for an error message.
const QStringList kColumns = {"out", "r", "g", "b", "a", "alpha", "invert", "size", "depth"};
enum Column { Out, Red, Green, Blue, Alpha, UseAlpha, Invert, Size, Depth };
// The depth column may be left out.
constexpr int kRequiredColumns = Depth;

// The first `columns` names as one line: headerOf(8) ends with "size", as depth has index 8.
QString headerOf(int columns)
{
    return kColumns.mid(0, columns).join(QLatin1Char(','));
}

// Splits one CSV line; quoted cells may hold commas and doubled quotes.
bool splitCells(const QString &line, QStringList *cells)
{
    QStringList result;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // This test must come before the one for a single quote, which would close and reopen the
        // cell and lose the character. With it, "a""b" in the file is read as a"b.
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
            cell += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            // Trimming happens after the quotes are gone, so blanks at the ends of a quoted cell
            // are dropped too.
            result.append(cell.trimmed());
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell has no comma after it to end it. A line ending in a comma therefore gives one
    // more, empty cell.
    result.append(cell.trimmed());
    *cells = result;
    // The caller has already cut the text at line ends, so a quoted cell cannot run over several
    // lines: its first line counts as unbalanced.
    return !quoted;
}

// Whether `cells` name the columns, with or without the optional depth: cell by cell, as a
// quoted header cell holding commas is one column, not many.
bool isHeader(const QStringList &cells)
{
    QStringList names;
    for (const QString &cell : cells)
        names.append(cell.toLower());
    // Number and order of the names must both match, as the rows are read by index; only capitals
    // are ignored.
    return names == kColumns.mid(0, kRequiredColumns) || names == kColumns;
}

Result parseFlag(const QString &text, bool *flag)
{
    // Lowered only for the comparison; the message quotes the cell as it was given.
    const QString value = text.toLower();
    if (value.isEmpty() || value == QLatin1String("0") || value == QLatin1String("no") || value == QLatin1String("false")) {
        *flag = false;
        return Result();
    }
    if (value == QLatin1String("1") || value == QLatin1String("yes") || value == QLatin1String("true")) {
        *flag = true;
        return Result();
    }
    return Result::failure(QStringLiteral("'%1' is not yes or no").arg(text));
}

// Holds what the rows have in common: the folder for relative paths, the number of cells and the
// depth to use where a row names none.
class RowReader
{
public:
    RowReader(const QDir &folder, int columns, int depth) : m_folder(folder), m_columns(columns), m_depth(depth) {}

    ManifestRow read(int line, const QStringList &cells) const
    {
        ManifestRow row;
        row.line = line;
        // Must come first: the indexing below relies on it. The header check lets only 8 or 9
        // columns through.
        if (cells.size() != m_columns) {
            row.error = QStringLiteral("%1 cells where the header has %2").arg(cells.size()).arg(m_columns);
            return row;
        }
        PackRequest &request = row.request;
        // Set before the depth column is looked at, so that an empty or absent cell leaves the
        // default in place.
        request.depth = m_depth;
        request.output = resolved(cells[Out]);
        for (int column = Red; column <= Alpha; ++column) {
            if (cells[column].isEmpty())
                continue;
            // The columns r to a have indexes 1 to 4 and the slots 0 to 3, hence the subtraction.
            if (const Result read = parseSourceCell(cells[column], &request.sources[column - Red]); !read)
                return failed(row, column, read);
        }
        if (const Result read = parseFlag(cells[UseAlpha], &request.useAlpha); !read)
            return failed(row, UseAlpha, read);
        if (const Result read = PackArguments::parseChannels(cells[Invert], &request.inverted); !read)
            return failed(row, Invert, read);
        if (!cells[Size].isEmpty()) {
            if (const Result read = PackArguments::parseSize(cells[Size], &request.size); !read)
                return failed(row, Size, read);
        }
        // With the short header m_columns is 8 and there is no cells[8]; the first half of the
        // test keeps the index in range.
        if (m_columns > Depth && !cells[Depth].isEmpty()) {
            if (const Result read = PackArguments::parseDepth(cells[Depth], &request.depth); !read)
                return failed(row, Depth, read);
        }
        // Needs the finished request, since it weighs fields against each other. An empty reason
        // leaves the row without an error.
        row.error = PackArguments::checkConsistent(request).reason();
        return row;
    }

private:
    QString resolved(const QString &file) const
    {
        // Not cleaned as text: "link/../a.png" is where the link's folder has a.png, as the
        // system resolves it.
        return file.isEmpty() ? file : m_folder.filePath(file);
    }

    Result parseSourceCell(const QString &text, SlotSource *source) const
    {
        const Result read = PackArguments::parseSource(text, source);
        // A constant such as =255 names no file. resolved() keeps the empty name empty, so the
        // slot does not end up pointing at the manifest's folder.
        source->file = resolved(source->file);
        return read;
    }

    static ManifestRow &failed(ManifestRow &row, int column, const Result &read)
    {
        row.error = read.prefixed(QStringLiteral("column '%1': ").arg(kColumns[column])).reason();
        return row;
    }

    QDir m_folder;
    int m_columns;
    int m_depth;
};

// Two sets writing one file would race, and one of them would be lost unseen: the
// later row fails instead.
void claimOutput(ManifestRow &row, QHash<QString, int> *outputLines)
{
    // A failed row claims nothing, so a later row may still have the same output.
    if (!row.error.isEmpty())
        return;
    // Keyed by the file's identity rather than the text of its path.
    const QString identity = RegularFile::identity(row.request.output);
    const auto claimed = outputLines->constFind(identity);
    if (claimed != outputLines->constEnd())
        row.error = QStringLiteral("'%1': already the output of line %2").arg(row.request.output).arg(*claimed);
    else
        outputLines->insert(identity, row.line);
}

// Sets run in any order, on several threads: a set reading what another writes would read
// the old file or the new one by chance, so it fails instead.
void refuseReadsOfOutputs(QList<ManifestRow> *rows, const QHash<QString, int> &outputLines)
{
    for (ManifestRow &row : *rows) {
        for (const SlotSource &source : row.request.sources) {
            if (!row.error.isEmpty() || source.file.isEmpty())
                continue;
            // The row's own line is the fallback, so a file that no row writes passes, and so does
            // a row's own output. A row refused here keeps its claim: others that read its output
            // are refused as well.
            const int writer = outputLines.value(RegularFile::identity(source.file), row.line);
            if (writer != row.line)
                row.error = QStringLiteral("'%1': reads the output of line %2, which may not be written yet")
                                .arg(source.file)
                                .arg(writer);
        }
    }
}

} // namespace

Result Manifest::read(const QString &path, QList<ManifestRow> *rows, int depth)
{
    // About a hundred thousand rows; a bound keeps a wrong file from filling the memory.
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    QByteArray bytes;
    // On failure `rows` keeps what it held, as only parse() clears it.
    if (const Result read = RegularFile::read(path, kMaxBytes, &bytes); !read)
        return read.prefixed(QStringLiteral("'%1': cannot be read: ").arg(path));
    return parse(bytes, path, rows, depth);
}

Result Manifest::parse(const QByteArray &bytes, const QString &path, QList<ManifestRow> *rows, int depth)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::optional<RowReader> reader;
    bool headerSeen = false;
    QHash<QString, int> outputLines;
    rows->clear();
    for (int index = 0; index < lines.size(); ++index) {
        // Files with CRLF line ends leave a carriage return behind after the split at the line
        // feed.
        const QString line = lines[index].endsWith(QLatin1Char('\r')) ? lines[index].chopped(1) : lines[index];
        // Blank lines are skipped but still counted by `index`, so the line numbers in messages
        // match the file.
        if (line.trimmed().isEmpty())
            continue;
        QStringList cells;
        const bool balanced = splitCells(line, &cells);
        if (!headerSeen) {
            if (!balanced || !isHeader(cells))
                return Result::failure(QStringLiteral("'%1': line %2: the header must be %3 (and optionally ,depth)")
                                           .arg(path)
                                           .arg(index + 1)
                                           .arg(headerOf(kRequiredColumns)));
            // From here on the header's 8 or 9 cells are the width that the rows must have.
            reader.emplace(QFileInfo(path).absoluteDir(), int(cells.size()), depth);
            headerSeen = true;
            continue;
        }
        ManifestRow row = balanced ? reader->read(index + 1, cells)
                                   : ManifestRow{index + 1, {}, QStringLiteral("a quote is not closed")};
        // Called in file order, which is what makes the earlier of two lines keep the output.
        claimOutput(row, &outputLines);
        rows->append(row);
    }
    // A row may read what a later line writes, so this needs the complete table of outputs.
    refuseReadsOfOutputs(rows, outputLines);
    if (!headerSeen)
        return Result::failure(QStringLiteral("'%1': empty manifest, no header %2").arg(path, headerOf(kRequiredColumns)));
    return Result();
}
