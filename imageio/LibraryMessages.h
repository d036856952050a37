#pragma once

// Some decoder libraries print their complaints on the error stream themselves, besides what
// the toolkit makes of them. Where a library lets its printing be replaced, its lines go to
// the message handler instead, like the toolkit's own warnings: collected as a decoder's
// warnings, and shown or not as the program chooses.
namespace LibraryMessages {

// Takes libtiff's errors and warnings; safe to call more than once.
void route();

} // namespace LibraryMessages
