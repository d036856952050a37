#pragma once

#include "imageio/ImageFormat.h"

// What the DDS and KTX2 rows share: a GPU texture read as a source by its top level, and a
// packed texture written as one, encoded as the GPU texture options say; uncompressed without
// mipmaps it is written band by band. Each row adds its container's own parts.
namespace GpuTextureFormat {

ImageFormat shared();

} // namespace GpuTextureFormat
