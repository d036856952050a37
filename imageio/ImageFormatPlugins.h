#pragma once

// The image format plug-ins compiled into Vantrel. They live in a static library, where
// a registration run by a static initialiser would be dropped by the linker unless
// something named it, so the reader and the writer register them explicitly before
// their first use. Safe to call from any thread, any number of times.
namespace ImageFormatPlugins {

void ensureRegistered();

} // namespace ImageFormatPlugins
