#pragma once

#include "base/Result.h"
#include "imageio/FloatPlanes.h"
#include "imageio/SourceDescription.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// Reads a source file from top to bottom a band of rows at a time, each band holding exactly
// the rows SourceImageReader::read() gives for the whole file, in the same format: a pack can
// then hold a window of a source's rows instead of all of it. Non-interlaced PNG, TGA, TIFF
// in strips or tiles and OpenEXR scanlines read so; other files are read whole.
class RowReader
{
public:
    virtual ~RowReader();

    // Why the file described cannot be read band by band with `range`, in a few words ("an
    // interlaced PNG"); empty if it can. Decided from the header alone, before decoding.
    static QString wholeOnly(const SourceDescription &description, const FloatRange &range);
    // Opens `path`, which `description` describes and wholeOnly() accepts. A failure is the
    // reader's own reason, as SourceImageReader::read() gives it.
    static Result open(const QString &path, const SourceDescription &description, const FloatRange &range,
                       std::unique_ptr<RowReader> *reader);

    QSize size() const { return m_size; }
    QImage::Format format() const { return m_format; }
    // The rows read so far.
    int rowsRead() const { return m_rowsRead; }
    // The next `count` rows (at most those left) into `rows`, an image `count` high of format();
    // a truncated or damaged file fails as a whole read of it would.
    Result read(int count, QImage *rows);
    // What the whole image carries as its text `key` (a floating-point source's mapping),
    // known once every row is read.
    virtual QString text(const QString &key) const;

protected:
    RowReader(const QSize &size, QImage::Format format);
    virtual Result readRows(int count, QImage *rows) = 0;

private:
    QSize m_size;
    QImage::Format m_format;
    int m_rowsRead = 0;
};
