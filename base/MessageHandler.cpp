/*
 * Routes each Qt message to the innermost collector of the sending thread, then to the sink, the
 * earlier handler or stderr. Both setSink and a Collector install the handler, which happens once
 * per process.
 */
#include "base/MessageHandler.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace MessageHandler {

void deliver(QtMsgType type, const QMessageLogContext &context, const QString &message);

namespace {

thread_local Collector *t_collector = nullptr;
std::atomic<Sink> g_sink{nullptr};
QtMessageHandler g_previous = nullptr;

void install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { g_previous = qInstallMessageHandler(&deliver); });
}

} // namespace

void deliver(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_collector)
        t_collector->m_messages.append(message);
    if (const Sink sink = g_sink.load())
        sink(type, context, message);
    else if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void setSink(Sink sink)
{
    install();
    g_sink = sink;
}

Collector::Collector() : m_outer(t_collector)
{
    install();
    t_collector = this;
}

Collector::~Collector()
{
    // Collectors must end in reverse order of creation, on their own thread, or t_collector would
    // point to a dead one.
    t_collector = m_outer;
}

} // namespace MessageHandler
