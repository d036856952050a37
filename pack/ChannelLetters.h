#pragma once

#include <QChar>

#include <cstring>

// The letters the command line, manifests, presets and split's file names give the
// channels: r, g, b and a, in the order of TextureChannel.
namespace ChannelLetters {

constexpr char kLetters[] = "rgba";

inline QChar of(int channel)
{
    return QChar::fromLatin1(kLetters[channel]);
}

// The channel a letter names; -1 if it names none.
inline int indexOf(QChar letter)
{
    const char *at = letter.unicode() < 128 ? std::strchr(kLetters, letter.toLatin1()) : nullptr;
    return at && *at ? int(at - kLetters) : -1;
}

} // namespace ChannelLetters
