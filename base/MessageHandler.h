#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The one owner of the process-wide message handler. Every toolkit message first reaches
// the collectors living on the thread that sent it (a decoder's warnings are the only word
// of a damaged file), then the sink the program chose: by default whatever handler was
// installed before, or the error stream.
namespace MessageHandler {

using Sink = void (*)(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Where messages go once the collectors have seen them; null restores the default.
void setSink(Sink sink);

// Gathers the messages sent on its thread for as long as it lives; collectors nest.
class Collector
{
public:
    Collector();
    ~Collector();
    Collector(const Collector &) = delete;
    Collector &operator=(const Collector &) = delete;

    const QStringList &messages() const { return m_messages; }

private:
    friend void deliver(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList m_messages;
    Collector *m_outer;
};

} // namespace MessageHandler
