#pragma once

#include "base/Result.h"
#include "pack/PackRequest.h"

// What can be known of a pack from its sources' headers alone, without decoding or hashing
// a map: each file exists and has a header a reader understands, and the texture they make
// fits the largest side and the memory budget. A dry run reports it; a batch hashes no map
// of a set that fails it.
namespace SetCheck {

Result beforeReading(const PackRequest &request);

} // namespace SetCheck
