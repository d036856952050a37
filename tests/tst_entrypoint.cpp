// Runs the program's real entry point, closes its window as a user would and
// checks the start-up state, the exit code and the order of destruction.
#include "about/PopupAbout.h"
#include "app/MainWindow.h"
#include "base/Version.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QTimer>

#include <cstdio>

// Declared by hand, so the parameter list must match the definition; a different one would show up
// only when linking.
int vantrelMain(int argc, char **argv);

namespace {

// Each flag starts false, so a step that is never reached counts as a failure.
struct Observations {
    bool windowSeen = false;
    bool titleAndSize = false;
    bool iconSet = false;
    bool argumentsPassed = false;
    bool oneVersion = false; // the program's, the About dialog's and the command line's
    bool destroyedBeforeApplication = false;
} seen;

void closeMainWindowWhenShown()
{
    // The startup function runs inside the application's constructor, before the main window can
    // be found. The zero timer puts the work off until the event loop runs.
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<MainWindow *>(widget);
            if (!window)
                continue;
            seen.windowSeen = window->isVisible();
            seen.titleAndSize = window->windowTitle() == QLatin1String("Vantrel") && window->size() == QSize(960, 720)
                && !window->isMaximized() && !window->isFullScreen();
            seen.iconSet = !QApplication::windowIcon().isNull() && !window->windowIcon().isNull();
            seen.argumentsPassed = QCoreApplication::arguments().contains(QLatin1String("extra-argument"));
            const PopupAbout about(window);
            seen.oneVersion = QCoreApplication::applicationVersion() == QLatin1String(Version::text)
                && about.findChild<QLabel *>(QStringLiteral("lbl_version"))->text()
                       == QStringLiteral("Version %1").arg(QCoreApplication::applicationVersion());
            // Connected before the close, so the window's destructor can record whether the
            // application object still exists at that moment.
            QObject::connect(window, &QObject::destroyed,
                             [] { seen.destroyedBeforeApplication = QCoreApplication::instance() != nullptr; });
            window->close();
        }
    });
}

} // namespace

// Registered during static initialisation, which lets the hook run within vantrelMain without a
// change to the program.
Q_COREAPP_STARTUP_FUNCTION(closeMainWindowWhenShown)

int main(int argc, char **argv)
{
    const int exitCode = vantrelMain(argc, argv);
    // By now vantrelMain has returned, so a null instance shows that the application object was
    // destroyed too. The observations outlive it because they are static.
    const bool ok = exitCode == 0 && seen.windowSeen && seen.titleAndSize && seen.iconSet && seen.argumentsPassed
        && seen.oneVersion && seen.destroyedBeforeApplication && QCoreApplication::instance() == nullptr;
    std::printf("exit code %d, window shown %d, title and size %d, icon %d, arguments %d, one version %d, "
                "destroyed first %d\n",
                exitCode, seen.windowSeen, seen.titleAndSize, seen.iconSet, seen.argumentsPassed, seen.oneVersion,
                seen.destroyedBeforeApplication);
    return ok ? 0 : 1;
}
