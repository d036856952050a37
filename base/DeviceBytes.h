#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

namespace DeviceBytes {

// Reads `count` bytes at `at` and goes back to where the device was: headers are looked at
// before a decoder reads the device from its start.
inline QByteArray at(QIODevice *device, qint64 at, qint64 count)
{
    const qint64 position = device->pos();
    const QByteArray bytes = device->seek(at) ? device->read(count) : QByteArray();
    device->seek(position);
    return bytes;
}

// The little-endian field at `at` of bytes read from a header; past their end it reads as 0.
// Callers check a header's size before they read it, and this keeps every read in bounds
// whatever they do.
template <typename Field>
Field littleEndianAt(const QByteArray &bytes, qint64 at)
{
    if (bytes.isNull() || at < 0 || at + qint64(sizeof(Field)) > bytes.size())
        return 0;
    return qFromLittleEndian<Field>(bytes.constData() + at);
}

// Reads forward through a device a block at a time, for walks over chunks or elements: a file
// of millions of small ones costs one read a block, not one each. The device is left where it
// was after each read.
class Forward
{
public:
    explicit Forward(QIODevice *device) : m_device(device) {}

    // Up to `count` bytes at `at`, fewer at the end of the device.
    QByteArray at(qint64 at, qint64 count)
    {
        if (at < m_blockAt || at + count > m_blockAt + m_block.size()) {
            m_block = DeviceBytes::at(m_device, at, count > kBlock ? count : kBlock);
            m_blockAt = at;
        }
        return m_block.mid(at - m_blockAt, count);
    }

private:
    static constexpr qint64 kBlock = 64 * 1024;
    QIODevice *m_device;
    QByteArray m_block;
    qint64 m_blockAt = 0;
};

} // namespace DeviceBytes
