#pragma once

#include "core/TextureChannel.h"

#include <QCoreApplication>
#include <QSize>
#include <QString>
#include <QStringList>

// What a drop on the preview did, file by file: the status bar's summary of it, and the
// files that could not be loaded with their readers' reasons.
class DropReport
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    void addPlaced(const QString &name, TextureChannel channel);
    void addRefused(const QString &name, const QString &reason);
    void addLarger(const QString &name);

    // The summary: what went where, what found no channel (`left`), what was not loaded and
    // what is larger than the `output` size.
    QString summary(const QStringList &left, const QSize &output) const;
    bool anyRefused() const { return !m_refusals.isEmpty(); }
    // The warning's text and its details, a line for each refused file.
    QString refusalText() const;
    QString refusalDetails() const;

private:
    QStringList m_placed;
    QStringList m_refusedNames;
    QStringList m_refusals;
    QStringList m_larger;
};
