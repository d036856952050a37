/*
 * Lets tests look into a live MainWindow and call a few of its operations, while pinning down the
 * types of the members they depend on. The accessors forward to the window at the moment of the
 * call and cache nothing, so a test sees the state its last action left. The assertions below cost
 * nothing at run time: they are checked wherever this header is included. Access to the window's
 * private members requires MainWindow to name this class as a friend.
 */
#pragma once

#include "app/MainWindow.h"

#include <QLabel>
#include <QResizeEvent>

#include <type_traits>

// Read access to the window's state, and the few private operations the tests
// call directly.
class MainWindowInspector
{
public:
    // Keeps only a reference, so the window must outlive the inspector.
    explicit MainWindowInspector(MainWindow &window)
        : m_window(window)
    {
    }

    // Returns the window's own state, not a copy: a reference held across an action shows the
    // changes.
    const ChannelState &slot(TextureChannel channel) const
    {
        const ChannelState *all[] = {&m_window.redChannel, &m_window.greenChannel, &m_window.blueChannel,
                                       &m_window.alphaChannel};
        // The enum's number is the index, so the array must list the slots in the order of
        // TextureChannel's values, and `channel` must be one of these four.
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
    // The window's members and operations with the exact types other code uses them with:
    // a change of one stops every window test compiling.
    using W = MainWindow;
    // decltype does not evaluate the member, so no window is needed. The match is exact: even a
    // type that converts implicitly fails.
    static_assert(std::is_same_v<decltype(W::ui), Ui::MainWindow *>);
    static_assert(std::is_same_v<decltype(W::redChannel), ChannelState>
                  && std::is_same_v<decltype(W::greenChannel), ChannelState>
                  && std::is_same_v<decltype(W::blueChannel), ChannelState>
                  && std::is_same_v<decltype(W::alphaChannel), ChannelState>);
    static_assert(std::is_same_v<decltype(W::outputWidth), int> && std::is_same_v<decltype(W::outputHeight), int>);
    static_assert(std::is_same_v<decltype(W::lastExportCurrent), bool>);
    static_assert(std::is_same_v<decltype(W::sourceImage), QImage>);
    static_assert(std::is_same_v<decltype(W::sourceFilePath), QString>
                  && std::is_same_v<decltype(W::lastExportPath), QString>);
    // Taking the address without a target type also fails to compile if the function gains an
    // overload.
    static_assert(std::is_same_v<decltype(&W::resizeEvent), void (W::*)(QResizeEvent *)>);
    static_assert(std::is_same_v<decltype(&W::setupOutputSizes), void (W::*)()>);
    static_assert(std::is_same_v<decltype(&W::initializeChannels), void (W::*)()>);
    static_assert(std::is_same_v<decltype(&W::setupConnections), void (W::*)()>);
    static_assert(std::is_same_v<decltype(&W::textureInfo_update), void (W::*)()>);
    // The trailing const is part of the type, so dropping it from the function breaks this line.
    static_assert(std::is_same_v<decltype(&W::textureInfo_formatByteSize), QString (W::*)(qint64) const>);
    static_assert(std::is_same_v<decltype(&W::textureInfo_markExportOutdated), void (W::*)()>);
    static_assert(std::is_same_v<decltype(&W::updatePreview), void (W::*)()>);
    static_assert(std::is_same_v<decltype(&W::updateChannelThumbnail), void (W::*)(const ChannelState &, QLabel *)>);
    static_assert(std::is_same_v<decltype(&W::helperUpdateAllThumbnails), void (W::*)()>);
    static_assert(std::is_same_v<decltype(&W::helperCopyChannelData), void (W::*)(ChannelState &, ChannelState &)>);
    // Initialising a typed pointer, where the other checks compare types, picks the matching
    // signature even among several overloads.
    static constexpr void (W::*kStyledMessage)(QMessageBox::Icon, const QString &, const QString &) =
        &W::helperShowStyledMessage;
    static_assert(std::is_same_v<decltype(&W::loadChannelsFromTexture), void (W::*)()>);
    static_assert(std::is_same_v<decltype(&W::loadChannelTexture), void (W::*)(ChannelState &)>);
    static_assert(std::is_same_v<decltype(&W::removeChannelTexture), void (W::*)(ChannelState &)>);
    static_assert(std::is_same_v<decltype(&W::swapChannel), void (W::*)(ChannelState &, int)>);
    static_assert(std::is_same_v<decltype(&W::setIsolatedChannel), void (W::*)(TextureChannel, bool)>);
    static_assert(std::is_same_v<decltype(&W::isolatedChannel), const ChannelState *(W::*)() const>);
    static_assert(std::is_same_v<decltype(&W::buildCurrentPackedTexture), QImage (W::*)() const>);

    MainWindow &m_window;
};
