// Draws the program's artwork and writes it into the source tree:
//   generate_artwork <project-root>
// Regenerates resources/*.png, icons/*.png, the Windows icon resources/windows/vantrel.ico,
// and the installed icons: the hicolor theme's PNGs and the macOS vantrel.icns.
#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <utility>

namespace {

// Layer colours from the bottom of the stack to the top, in the order drawLogo paints them;
// kViolet is also the colour of the banner's text.
const QColor kVioletDark(74, 28, 160);
const QColor kViolet(116, 48, 241);
const QColor kVioletLight(171, 131, 255);

QImage transparentCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the parts nobody paints would
    // show garbage.
    image.fill(Qt::transparent);
    return image;
}

// A rounded square seen at an angle: a flattened diamond centred on `centre`.
QPainterPath layerPath(QPointF centre, qreal halfWidth)
{
    const qreal halfHeight = halfWidth * 0.55;
    const QPointF corners[4] = {centre + QPointF(0, -halfHeight), centre + QPointF(halfWidth, 0),
                                centre + QPointF(0, halfHeight), centre + QPointF(-halfWidth, 0)};
    // Share of each edge given up to the curve at either end; it must stay below 0.5 or the curves
    // of neighbouring corners would overlap. With halfWidth 100 the top corner (0, -55) is entered
    // at (-18, -45.1) and left at (18, -45.1).
    const qreal rounding = 0.18;
    QPainterPath path;
    for (int i = 0; i < 4; ++i) {
        // Adding 3 steps back one corner without a negative index: for i = 0 it gives corner 3.
        const QPointF previous = corners[(i + 3) % 4];
        const QPointF corner = corners[i];
        const QPointF next = corners[(i + 1) % 4];
        const QPointF entry = corner + (previous - corner) * rounding;
        const QPointF exit = corner + (next - corner) * rounding;
        if (i == 0)
            path.moveTo(entry);
        else
            path.lineTo(entry);
        path.quadTo(corner, exit);
    }
    // Draws the last straight edge, from the left corner's exit back to the top corner's entry.
    path.closeSubpath();
    return path;
}

void drawLogo(QPainter &painter, QRectF box)
{
    const qreal halfWidth = box.width() * 0.44;
    // In a square box the outer layers reach 0.17 + 0.44 * 0.55 = 0.412 of its height from the
    // centre, which leaves room for the outline inside the box.
    const qreal step = box.height() * 0.17;
    const QPointF centre = box.center();
    const QColor fills[3] = {kVioletDark, kViolet, kVioletLight};
    painter.setRenderHint(QPainter::Antialiasing);
    for (int layer = 0; layer < 3; ++layer) {
        // y grows downwards, so layer 0 lies one step below the centre and layer 2 one step above.
        // Painting in this order lets each layer cover part of the one beneath it.
        const QPointF at = centre + QPointF(0, (1 - layer) * step);
        painter.setPen(QPen(QColor(255, 255, 255, 90), box.width() * 0.012));
        painter.setBrush(fills[layer]);
        painter.drawPath(layerPath(at, halfWidth));
    }
}

QImage logo(int side)
{
    QImage image = transparentCanvas(side, side);
    QPainter painter(&image);
    drawLogo(painter, QRectF(0, 0, side, side));
    return image;
}

QImage banner()
{
    QImage image = transparentCanvas(1188, 321);
    QPainter painter(&image);
    drawLogo(painter, QRectF(10, 10, 301, 301));
    QFont font("DejaVu Sans");
    // Sized in pixels, not points, so the text fits the fixed canvas whatever the screen's
    // resolution.
    font.setPixelSize(190);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(kViolet);
    painter.drawText(QRectF(340, 0, 840, 321), Qt::AlignVCenter | Qt::AlignLeft, "Vantrel");
    return image;
}

QImage disc(const QColor &fill)
{
    QImage image = transparentCanvas(64, 64);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the outline by 2 pixels each way, so the ring spans 2 to 62 and is not cut
    // off by the 64-pixel canvas.
    painter.setPen(QPen(QColor(235, 235, 235), 4));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    return image;
}

QImage helpIcon()
{
    QImage image = transparentCanvas(64, 64);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, "?");
    return image;
}

QImage scaledIcon(const QImage &source, int side)
{
    // The aspect ratio is kept, so only a square source gives the side x side result that the icon
    // writers count on.
    return source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// One icon entry as an uncompressed 32-bit DIB: bottom-up BGRA rows, then an all-clear AND mask.
QByteArray iconBitmap(const QImage &image)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const int side = image.width();
    // The mask has one bit per pixel, each row padded to 32 bits: side 48 gives 79 / 32 = 2 words,
    // 8 bytes.
    const int maskRowBytes = ((side + 31) / 32) * 4;
    // The header's height is doubled because it counts the colour rows and the mask rows together.
    // For side 48 the data size is 9216 + 8 * 48 = 9600 bytes.
    out << quint32(40) << qint32(side) << qint32(side * 2) << quint16(1) << quint16(32)
        << quint32(0) << quint32(side * side * 4 + maskRowBytes * side) << qint32(0) << qint32(0)
        << quint32(0) << quint32(0);
    for (int y = side - 1; y >= 0; --y) {
        // Reading the row as QRgb needs 32-bit pixels with plain, not premultiplied, alpha;
        // windowsIcon converts to that format first.
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < side; ++x)
            out << quint8(qBlue(row[x])) << quint8(qGreen(row[x])) << quint8(qRed(row[x])) << quint8(qAlpha(row[x]));
    }
    // Appended behind the stream's back, so its write position stays before the mask; anything
    // streamed after this would overwrite it.
    bytes.append(QByteArray(maskRowBytes * side, '\0'));
    return bytes;
}

QByteArray windowsIcon(const QImage &source)
{
    const int sides[] = {256, 128, 64, 48, 32, 16};
    const int count = int(std::size(sides));
    QList<QByteArray> bitmaps;
    for (int side : sides) {
        const QImage scaled = scaledIcon(source, side).convertToFormat(QImage::Format_ARGB32);
        bitmaps.append(iconBitmap(scaled));
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(count);
    // Image data starts after the 6-byte header and the 16-byte entries: 6 + 16 * 6 = 102 for the
    // first bitmap.
    quint32 offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        // The size fields are single bytes, and 256 is stored as 0, which the remainder yields;
        // smaller sides pass unchanged.
        out << quint8(sides[i] % 256) << quint8(sides[i] % 256) << quint8(0) << quint8(0) << quint16(1)
            << quint16(32) << quint32(bitmaps[i].size()) << quint32(offset);
        offset += bitmaps[i].size();
    }
    // Must follow the order of the entries, since their offsets were summed that way.
    for (const QByteArray &bitmap : bitmaps)
        bytes.append(bitmap);
    return bytes;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension to tell it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// An Apple icon family: big-endian 'icns' header, then one PNG entry per type code.
QByteArray macIcon(const QImage &source)
{
    // Sides that occur twice hold the same picture under two type codes.
    const std::pair<const char *, int> entries[] = {{"icp4", 16},  {"icp5", 32},  {"ic11", 32},
                                                    {"icp6", 64},  {"ic12", 64},  {"ic07", 128},
                                                    {"ic08", 256}, {"ic13", 256}, {"ic09", 512},
                                                    {"ic14", 512}, {"ic10", 1024}};
    QByteArray body;
    for (const auto &[type, side] : entries) {
        const QByteArray png = pngBytes(scaledIcon(source, side));
        // QDataStream is big-endian by default, as this format requires, so no byte order is set
        // here or below.
        QDataStream out(&body, QIODevice::Append);
        // Raw writing keeps out the length prefix that streaming a string or byte array would add.
        out.writeRawData(type, 4);
        // The length includes the 8 bytes of type and length themselves, as does the total in the
        // file header.
        out << quint32(8 + png.size());
        out.writeRawData(png.constData(), int(png.size()));
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.writeRawData("icns", 4);
    out << quint32(8 + body.size());
    bytes.append(body);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure too. Opening creates or truncates the file but not its
    // folder, which must exist.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool savePng(const QString &path, const QImage &image)
{
    return image.save(path, "PNG");
}

bool saveThemeIcons(const QDir &root, const QImage &source)
{
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        // One arg() call replaces both %1 marks: 48 gives 48x48.
        const QString folder = QStringLiteral("packaging/icons/hicolor/%1x%1/apps").arg(side);
        // mkpath also succeeds when the folder is already there, so the tool can be run again.
        if (!root.mkpath(folder)
            || !savePng(root.filePath(folder + QStringLiteral("/app.vantrel.Vantrel.png")), scaledIcon(source, side)))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text needs the application object. It also removes the Qt options it knows from
    // argc, so the count is checked afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_artwork <project-root>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Larger than the biggest icon entry, 1024, so every icon is scaled down from it.
    const QImage appIcon = logo(1254);
    // The chain stops at the first failure and leaves the files already written. Only the theme
    // folders and packaging/macos are created; the other folders must exist under the root.
    const bool ok = savePng(root.filePath("resources/icon_app.png"), appIcon)
        && savePng(root.filePath("resources/banner_app.png"), banner())
        && savePng(root.filePath("icons/red.png"), disc(QColor(222, 52, 52)))
        && savePng(root.filePath("icons/green.png"), disc(QColor(60, 190, 80)))
        && savePng(root.filePath("icons/blue.png"), disc(QColor(50, 110, 230)))
        && savePng(root.filePath("icons/alpha.png"), disc(QColor(140, 140, 140)))
        && savePng(root.filePath("icons/resources/icon_help.png"), helpIcon())
        && writeFile(root.filePath("resources/windows/vantrel.ico"), windowsIcon(appIcon))
        && saveThemeIcons(root, appIcon)
        && root.mkpath("packaging/macos")
        && writeFile(root.filePath("packaging/macos/vantrel.icns"), macIcon(appIcon));
    if (!ok)
        std::fprintf(stderr, "generate_artwork: could not write the artwork\n");
    return ok ? 0 : 1;
}
