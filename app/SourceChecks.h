#pragma once

#include "base/Result.h"

#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QStatusBar;
class QWidget;

// The checks every source the window loads gets, chosen in the dialog or dropped: refused with
// the reader's reason if it does not decode, a warning if it is not square, and hints in the
// status bar where the output loses some of it.
class SourceChecks
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // `outputSize` gives the output size in force.
    SourceChecks(QWidget *window, QStatusBar *statusBar, std::function<QSize()> outputSize);

    // Asks for a file and reads it; false if none was chosen or it did not read (the user
    // was told why).
    bool choose(const QString &caption, QString &path, QImage &image);
    // Reads a chosen or dropped file; false if it did not read (the user was told why).
    bool read(const QString &path, QImage &image);
    // The file's image, or the reader's reason for refusing it.
    static Result decode(const QString &path, QImage *image);
    void warnIfNotSquare(const QImage &image);
    bool exceedsOutput(const QImage &image) const;
    // What the output loses of a loaded image: alpha not exported (for a whole texture while
    // `useAlpha` is off) and pixels beyond the output size.
    void showLoadHint(const QImage &image, bool wholeTexture, bool useAlpha);
    // A floating-point source says how its values were mapped, as the packer's notes do.
    void showMappingNote(const QString &path, const QImage &image);

private:
    QWidget *m_window;
    QStatusBar *m_statusBar;
    std::function<QSize()> m_outputSize;
};
