#pragma once

#include "app/MainWindow.h"

// Read access to the window's state, and the few private operations the tests
// call directly.
class MainWindowInspector
{
public:
    explicit MainWindowInspector(MainWindow &window)
        : m_window(window)
    {
    }

    const ChannelState &slot(TextureChannel channel) const
    {
        const ChannelState *all[] = {&m_window.redChannel, &m_window.greenChannel, &m_window.blueChannel,
                                       &m_window.alphaChannel};
        return *all[static_cast<int>(channel)];
    }
    QSize outputSize() const { return QSize(m_window.outputWidth, m_window.outputHeight); }
    bool lastExportCurrent() const { return m_window.lastExportCurrent; }
    QString lastExportPath() const { return m_window.lastExportPath; }
    QImage sourceImage() const { return m_window.sourceImage; }
    QString sourceFilePath() const { return m_window.sourceFilePath; }
    QString formatByteSize(qint64 bytes) const { return m_window.textureInfo_formatByteSize(bytes); }
    QImage packedTexture() const { return m_window.buildCurrentPackedTexture(); }
    const ChannelState *isolatedChannel() const { return m_window.isolatedChannel(); }
    void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text)
    {
        m_window.helperShowStyledMessage(icon, title, text);
    }

private:
    MainWindow &m_window;
};
