/*
 * Decides whether a described file can be read in bands, opens it if so, and hands out its rows in
 * order. wholeOnly() gathers reasons against it from the description and the range; open() goes on
 * only when there are none and lets the format's openRows make the reader. After that, read()
 * allocates each band and has the derived class's readRows() fill it, while m_rowsRead marks where
 * the next band starts. Running out of memory on the way becomes a failed Result instead of an
 * exception.
 */
#include "imageio/RowReader.h"

#include "base/ImageAllocator.h"
#include "base/RegularFile.h"
#include "imageio/ImageFormat.h"

#include <QFile>

#include <algorithm>
#include <new>

namespace {

using Reader = SourceDescription::Reader;

// Why a file read as described is read whole whatever its header says, or empty.
QString wholeByReader(const SourceDescription &description)
{
    if (description.reader == Reader::Toolkit)
        return QStringLiteral("a format the toolkit reads");
    if (description.reader != Reader::Format || !description.format)
        return QStringLiteral("a file no reader has described");
    const ImageFormat &format = *description.format;
    // Having openRows is what lets a format pass; readWhole only words the reason for one without
    // it.
    if (format.openRows)
        return QString();
    return format.readWhole.isEmpty() ? QStringLiteral("a %1 file").arg(format.name) : format.readWhole;
}

// Why the rows as the header says they are stored cannot be read from the top a band at a time.
QString wholeByStorage(const SourceDescription &description, const FloatRange &range)
{
    const SourceDescription::RowStorage &rows = description.rows;
    if (rows.interlaced)
        return QStringLiteral("an interlaced PNG");
    // Stored bottom-up, the image's top row comes last, and run-length rows vary in length, so its
    // offset is unknown until the rows before it are decoded.
    if (rows.bottomUp && rows.runLength)
        return QStringLiteral("a bottom-up run-length TGA");
    if (rows.wholeImageOnly)
        return QStringLiteral("a TIFF layout libtiff decodes only whole");
    // Without a range, mapping takes the whole image's minimum and maximum.
    if (description.floatingPoint && !range.isSet())
        return QStringLiteral("a floating-point source without a range");
    return QString();
}

} // namespace

RowReader::RowReader(const QSize &size, QImage::Format format) : m_size(size), m_format(format) {}

RowReader::~RowReader() = default;

QString RowReader::wholeOnly(const SourceDescription &description, const FloatRange &range)
{
    if (const QString reader = wholeByReader(description); !reader.isEmpty())
        return reader;
    // The description's own refusal goes ahead of the storage reasons, so it is the one reported
    // when both apply.
    if (!description.refusal.isEmpty())
        return description.refusal;
    return wholeByStorage(description, range);
}

Result RowReader::open(const QString &path, const SourceDescription &description, const FloatRange &range,
                       std::unique_ptr<RowReader> *reader)
{
    // Besides refusing the file, this guarantees that description.format and its openRows are set
    // for the call below, since wholeOnly() gives a reason when either is missing.
    if (!wholeOnly(description, range).isEmpty())
        return Result::failure(QStringLiteral("the file can only be read whole"));
    try {
        auto file = std::make_unique<QFile>();
        if (const Result opened = RegularFile::open(path, file.get()); !opened)
            return opened;
        // Said plainly, as a whole read says it.
        if (file->size() == 0)
            return Result::failure(QStringLiteral("The file is empty (0 bytes)"));
        // The open file is moved into openRows, so this function no longer owns it.
        return description.format->openRows(std::move(file), range, reader);
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to read it"));
    }
}

Result RowReader::read(int count, QImage *rows)
{
    // With 8 of 10 rows read, a count of 4 gives 2; a negative count, or one after the last row,
    // gives 0.
    const int height = std::clamp(count, 0, m_size.height() - m_rowsRead);
    QImage band = ImageAllocator::allocate(QSize(m_size.width(), height), m_format);
    // A null image means failure only when rows were wanted; a band of no rows may be null.
    if (band.isNull() && height > 0)
        return Result::failure(
            QStringLiteral("not enough memory for %1 rows of a %2 x %3 image").arg(height).arg(m_size.width()).arg(m_size.height()));
    try {
        if (height > 0) {
            if (const Result read = readRows(height, &band); !read)
                return read;
        }
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to read it"));
    }
    // Reached only on success: a failed read leaves both the count and the caller's image as they
    // were.
    m_rowsRead += height;
    *rows = band;
    return Result();
}

QString RowReader::text(const QString &) const
{
    return QString();
}
