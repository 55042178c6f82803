/*
 * Holds helpers for the header tests. parseHeadersWithPython runs message_headers.py on a header
 * block and splits each output line at its first tab into a name and a value. latin1 turns UTF-8
 * text whose characters all lie below U+0100 into single bytes.
 */
#include "HeaderTestSupport.h"

#include "PythonRunner.h"

#include <gtest/gtest.h>
#include <sstream>

std::vector<std::pair<std::string, std::string>> parseHeadersWithPython(const std::string& block) {
    const PythonResult result = runPythonScript("message_headers.py", block);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::pair<std::string, std::string>> headers;
    std::istringstream lines(result.out);
    // An output line with no tab becomes a name with an empty value.
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        headers.emplace_back(line.substr(0, tab),
                             tab == std::string::npos ? std::string() : line.substr(tab + 1));
    }
    return headers;
}

std::string latin1(const std::string& utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Lead bytes C2 and C3 start the two-byte forms of U+0080 to U+00FF. The low two lead bits
        // shifted by 6, plus the low six trail bits, give the code point: C3 BC becomes 0xFC.
        // Every other byte, including a lead with no following byte, is copied unchanged.
        if (lead >= 0xC2 && lead <= 0xC3 && i + 1 < utf8.size()) {
            const auto trail = static_cast<unsigned char>(utf8[++i]);
            bytes += static_cast<char>(((lead & 0x03) << 6) | (trail & 0x3F));
        } else {
            bytes += static_cast<char>(lead);
        }
    }
    return bytes;
}
