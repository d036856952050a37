#include "imageio/DecoderWarnings.h"

#include <QRegularExpression>

#include <cstdio>
#include <mutex>

namespace {

thread_local DecoderWarnings *t_collector = nullptr;
QtMessageHandler g_previous = nullptr;

} // namespace

DecoderWarnings::DecoderWarnings() : m_outer(t_collector)
{
    static std::once_flag installed;
    std::call_once(installed, [] { g_previous = qInstallMessageHandler(&DecoderWarnings::handle); });
    t_collector = this;
}

DecoderWarnings::~DecoderWarnings()
{
    t_collector = m_outer;
}

QString DecoderWarnings::damage() const
{
    // The words libjpeg, libpng and the toolkit's own decoders use for a damaged file.
    static const QRegularExpression damaged(
        QStringLiteral("premature end|corrupt|truncat|unexpected end|crc error|incomplete|not enough data|"
                       "invalid|extraneous bytes|bad huffman|read error"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &message : m_messages) {
        if (message.contains(damaged))
            return message.trimmed();
    }
    return QString();
}

void DecoderWarnings::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_collector)
        t_collector->m_messages.append(message);
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
