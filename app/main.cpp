#include "app/MainWindow.h"
#include "base/Version.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Where the settings (the folder last used in the file dialogs) are kept.
    QApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QLatin1String(Version::text));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/icon_app.png")));
    MainWindow window;
    window.show();
    return app.exec();
}
