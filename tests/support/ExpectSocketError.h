#pragma once

#include "net/SocketError.h"

#include <gtest/gtest.h>
#include <string>

// Runs action and checks that it raises net::SocketError with that number (and text).
// Header only: for suites that link serienmail_net.
template <typename Action>
void expectSocketError(Action action, int number, const std::string& text = {}) {
    try {
        action();
        ADD_FAILURE() << "no socket error " << number;
    } catch (const serienmail::net::SocketError& e) {
        EXPECT_EQ(e.number(), number);
        if (!text.empty()) {
            EXPECT_EQ(e.what(), text);
        }
    }
}
