#pragma once

#include "core/TextureChannel.h"

#include <QImage>
#include <QString>

// One channel slot of the packer. The content fields (image, filePath, hasTexture,
// inverted, sourceChannel, fromPackedTexture) travel with the image on a swap; the
// slot fields (channel, isolated, previewVisible) belong to the slot's position.
struct ChannelState {
    explicit ChannelState(TextureChannel slotChannel = TextureChannel::Red)
        : channel(slotChannel)
    {
    }

    TextureChannel channel;
    TextureChannel sourceChannel = TextureChannel::Red;
    QImage image;
    QString filePath;
    bool hasTexture = false;
    bool inverted = false;
    bool isolated = false;
    bool previewVisible = true;
    bool fromPackedTexture = false;
};
