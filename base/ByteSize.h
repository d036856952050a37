#pragma once

#include <QString>
#include <QtGlobal>

// How byte counts are written for people, in the window and on the command line.
namespace ByteSize {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;

// "12.34": megabytes with two decimals, the number alone.
QString megabyteFigure(qint64 bytes);
// "1.23 MB" from one megabyte up, "456.7 KB" below: a file's size.
QString fileSize(qint64 bytes);
// "1234 MB", rounded up: what a budget allows or a pack needs.
QString wholeMegabytes(qint64 bytes);

} // namespace ByteSize
