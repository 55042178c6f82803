#pragma once

#include <stdexcept>
#include <string>

namespace serienmail {

// Root of every error the program reports. what() is the German text, UTF-8, that the error
// box shows as it stands.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace serienmail
