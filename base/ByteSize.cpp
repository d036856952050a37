#include "base/ByteSize.h"

QString ByteSize::megabyteFigure(qint64 bytes)
{
    return QString::number(double(bytes) / double(kMiB), 'f', 2);
}

QString ByteSize::fileSize(qint64 bytes)
{
    if (bytes >= kMiB)
        return QStringLiteral("%1 MB").arg(megabyteFigure(bytes));
    return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / double(kKiB), 'f', 1));
}

QString ByteSize::wholeMegabytes(qint64 bytes)
{
    // Rounded up, without overflowing for the largest sizes a header can claim.
    return QStringLiteral("%1 MB").arg(bytes / kMiB + (bytes % kMiB > 0 ? 1 : 0));
}
