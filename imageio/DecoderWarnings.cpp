#include "imageio/DecoderWarnings.h"

#include <QRegularExpression>

Result DecoderWarnings::undamaged() const
{
    // The words libjpeg, libpng and the toolkit's own decoders use for a damaged file.
    static const QRegularExpression damaged(
        QStringLiteral("premature end|corrupt|truncat|unexpected end|crc error|incomplete|not enough data|"
                       "invalid|extraneous bytes|bad huffman|read error"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &message : m_collector.messages()) {
        if (message.contains(damaged))
            return Result::failure(message.trimmed());
    }
    return Result();
}
