/*
 * Places bands that arrive from the top down at their mirrored places in a bottom-up file. write()
 * has m_rows take the band, encodes its rows in reverse into one buffer and hands that to
 * writeAt(), which seeks only when the device stands elsewhere. finish() puts the trailer behind
 * the last row.
 */
#include "imageio/BottomUpRowWriter.h"

#include <QIODevice>

#include <algorithm>

namespace {

// Bands of about this many bytes: few seeks, little memory.
constexpr qint64 kBandBytes = 4 * 1024 * 1024;

} // namespace

BottomUpRowWriter::BottomUpRowWriter(QIODevice *device, const RowLayout &layout, qint64 headerBytes, qint64 rowBytes,
                                     const Progress &progress)
    : m_device(device), m_width(layout.size.width()), m_height(layout.size.height()), m_headerBytes(headerBytes),
      m_rowBytes(rowBytes), m_position(headerBytes), m_rows(progress, layout)
{
}

int BottomUpRowWriter::bandRows() const
{
    // At least one row, however long, and at most the image: rows of 3000 bytes give bands of
    // 1398.
    return int(std::clamp<qint64>(kBandBytes / m_rowBytes, 1, std::max(1, m_height)));
}

Result BottomUpRowWriter::write(const QImage &rows)
{
    const int first = m_rows.taken();
    if (const Result taken = m_rows.take(rows); !taken)
        return taken;
    const QImage pixels = converted(rows);
    QByteArray bytes(qsizetype(m_rowBytes * rows.height()), Qt::Uninitialized);
    if (pixels.isNull() || bytes.isNull())
        return Result::failure(QStringLiteral("not enough memory for a band of %1 x %2").arg(m_width).arg(rows.height()));
    for (int y = 0; y < rows.height(); ++y)
        encodeRow(pixels, y, bytes.data() + m_rowBytes * (rows.height() - 1 - y));
    // The band's bottom row lies first in the file.
    const qint64 offset = m_headerBytes + m_rowBytes * (m_height - first - rows.height());
    // With 100 rows in bands of 40, the first band starts at file row 60, the second at 20 and the
    // last 20 rows at 0.
    return writeAt(offset, bytes);
}

Result BottomUpRowWriter::finish()
{
    if (const Result ended = m_rows.end(); !ended)
        return ended;
    // After several bands the device stands behind the image's bottom rows, near the file's start,
    // hence an offset counted from the header.
    return writeAt(m_headerBytes + m_rowBytes * m_height, trailer());
}

QByteArray BottomUpRowWriter::trailer() const
{
    return QByteArray();
}

Result BottomUpRowWriter::writeAt(qint64 offset, const QByteArray &bytes)
{
    // A sequential device takes the whole image as one band, which needs no seek.
    if (m_position != offset && !m_device->seek(offset))
        return Result::failure(QStringLiteral("the file cannot be sought: %1").arg(m_device->errorString()));
    if (m_device->write(bytes) != bytes.size())
        return Result::failure(m_device->errorString());
    m_position = offset + bytes.size();
    return Result();
}
