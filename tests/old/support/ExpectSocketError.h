#pragma once

#include "IdException.h"

#include <gtest/gtest.h>
#include <string>

// Runs action and checks that it raises EIdSocketError with that number (and text).
template <typename Action>
void ExpectSocketError(Action action, int number, const std::string& text = {}) {
    try {
        action();
        ADD_FAILURE() << "no socket error " << number;
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.ErrorNumber(), number);
        if (!text.empty()) {
            EXPECT_EQ(e.Message(), text);
        }
    }
}
