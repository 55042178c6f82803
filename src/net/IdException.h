#pragma once

#include <stdexcept>
#include <string>

// Root of the errors of the network and message libraries. The message is German text in
// the system code page and is what the application's error box shows.
class EIdException : public std::runtime_error {
public:
    explicit EIdException(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};
