#pragma once

// The four channels of a packed texture, in the byte order of an output pixel.
enum class TextureChannel : int {
    Red = 0,
    Green = 1,
    Blue = 2,
    Alpha = 3,
};

// The swap combo boxes carry the target channel's value plus one; 0 means "no swap".
constexpr int swapTargetCode(TextureChannel target)
{
    return static_cast<int>(target) + 1;
}
