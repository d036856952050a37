#pragma once

#include <QObject>
#include <QString>

class QStatusBar;

// Keeps the status bar's messages whole: the bar cuts a message wider than itself, and a
// summary's advice comes last. The bar's tool tip holds the latest message in full, and keeps
// it after the message times out, so what was said can still be read.
class StatusMessages : public QObject
{
    Q_OBJECT

public:
    explicit StatusMessages(QStatusBar *bar);

    QString latest() const { return m_latest; }

private:
    void keep(const QString &message);

    QStatusBar *m_bar;
    QString m_latest;
};
