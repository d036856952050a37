#pragma once

#include "imageio/RowProgress.h"
#include "imageio/RowWriter.h"

#include <QByteArray>

// A format whose rows lie in the file bottom-up, each the same length, between a header and
// an optional trailer: each band goes where its rows lie, its rows reversed, so the device
// is sought unless the whole image comes as one band.
class BottomUpRowWriter : public RowWriter
{
public:
    int bandRows() const override;
    Result write(const QImage &rows) override;
    Result finish() override;

protected:
    // The header is written already, `headerBytes` long.
    BottomUpRowWriter(QIODevice *device, const RowLayout &layout, qint64 headerBytes, qint64 rowBytes,
                      const Progress &progress);

    // The band in the pixel format encodeRow() reads; null when memory runs out.
    virtual QImage converted(const QImage &rows) const = 0;
    // Row `y` of `pixels` as the file stores it, into `out` (the row's length).
    virtual void encodeRow(const QImage &pixels, int y, char *out) const = 0;
    // What follows the last row.
    virtual QByteArray trailer() const;

private:
    Result writeAt(qint64 offset, const QByteArray &bytes);

    QIODevice *m_device;
    int m_width;
    int m_height;
    qint64 m_headerBytes;
    qint64 m_rowBytes;
    qint64 m_position; // where the device is: sequential devices say 0
    RowProgress m_rows;
};
