#include "imageio/ImageFormatPlugins.h"

#include <QtPlugin>

// Defined by moc for each plug-in class compiled with QT_STATICPLUGIN.
extern const QStaticPlugin qt_static_plugin_TgaImagePlugin();

void ImageFormatPlugins::ensureRegistered()
{
    static const bool registered = [] {
        qRegisterStaticPluginFunction(qt_static_plugin_TgaImagePlugin());
        return true;
    }();
    Q_UNUSED(registered);
}
