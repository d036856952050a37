#pragma once

#include "imageio/FloatPlanes.h"
#include "imageio/RowReader.h"

#include <QFile>

#include <memory>

// The rows of a file a library decodes a block of rows at a time (libtiff's strips and tiles,
// OpenEXR's scanlines), through `Rows`: TiffReader::Rows or ExrReader::Rows.
template <typename Rows>
class LibraryRowReader : public RowReader
{
public:
    static Result open(std::unique_ptr<QFile> file, const FloatRange &range, std::unique_ptr<RowReader> *reader)
    {
        auto rows = std::make_unique<Rows>();
        if (const Result opened = rows->open(file.get(), file->fileName(), range); !opened)
            return opened;
        reader->reset(new LibraryRowReader(std::move(file), std::move(rows)));
        return Result();
    }

    QString text(const QString &key) const override
    {
        const bool whole = rowsRead() == size().height();
        return whole && key == QLatin1String(FloatPlanes::kMappingKey) ? m_rows->mapping() : QString();
    }

private:
    LibraryRowReader(std::unique_ptr<QFile> file, std::unique_ptr<Rows> rows)
        : RowReader(rows->size(), rows->format()), m_file(std::move(file)), m_rows(std::move(rows))
    {
    }

    Result readRows(int, QImage *rows) override { return m_rows->read(rows); }

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<Rows> m_rows;
};
