#pragma once

#include <QStringList>

// Collects what the toolkit's image decoders report on this thread while it lives: they
// hand back what they could read of a truncated or corrupt file and say so only in a
// warning. The warnings still reach the message handler installed before.
class DecoderWarnings
{
public:
    DecoderWarnings();
    ~DecoderWarnings();
    DecoderWarnings(const DecoderWarnings &) = delete;
    DecoderWarnings &operator=(const DecoderWarnings &) = delete;

    // The first warning that reports a damaged file, or an empty string.
    QString damage() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList m_messages;
    DecoderWarnings *m_outer;
};
