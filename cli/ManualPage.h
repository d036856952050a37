#pragma once

#include <QString>

// The manual page of vantrel-cli, in roff, made from its command table and each command's
// own --help, so that the page and the program never disagree: a section per command with
// its synopsis, options, examples and exit status, and the environment a batch reads.
namespace ManualPage {

QString render(const QString &version);

} // namespace ManualPage
