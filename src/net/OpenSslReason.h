#pragma once

#include <string>

namespace serienmail::net {

// OpenSSL's reason for the most recent failure of this thread; the error queue is emptied.
std::string openSslReason();

} // namespace serienmail::net
