// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace moonform::testing {

// A TCP connection to 127.0.0.1:`port` from the loopback address `source`
// (127.0.0.0/8 holds many: a server sees each as a client address of its
// own), or -1 when it can't be made. The caller closes it.
int ConnectFrom(const std::string& source, int port);

}  // namespace moonform::testing
