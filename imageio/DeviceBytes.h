#pragma once

#include <QByteArray>
#include <QIODevice>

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

} // namespace DeviceBytes
