/*
 * Forwards each event to the stored function and returns its answer.
 */
#include "app/EventFilter.h"

EventFilter::EventFilter(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler)) {}

bool EventFilter::eventFilter(QObject *watched, QEvent *event)
{
    return m_handler(watched, event);
}
