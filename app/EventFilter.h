#pragma once

#include <QObject>

#include <functional>

class QEvent;

// Hands the events of the objects it is installed on to a function first, so the window can
// react to its children's events without overriding event handlers of its own.
class EventFilter : public QObject
{
    Q_OBJECT

public:
    // Returns true to stop the event there.
    using Handler = std::function<bool(QObject *watched, QEvent *event)>;

    EventFilter(Handler handler, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
};
