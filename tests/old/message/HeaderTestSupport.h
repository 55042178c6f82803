#pragma once

#include "IdGlobal.h"
#include "IdHeaderCoder.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Fixes the locale, the time zone and (optionally) the clock that header building reads, and
// gives the process's own back when it goes away.
class ScopedHeaderEnvironment {
public:
    explicit ScopedHeaderEnvironment(const TLocaleInfo& locale = {"de", "DE", "UTF-8"},
                                     TUtcOffsetMinutes offset = 60,
                                     std::optional<TDateTime> now = std::nullopt);
    ~ScopedHeaderEnvironment();
    ScopedHeaderEnvironment(const ScopedHeaderEnvironment&) = delete;
    ScopedHeaderEnvironment& operator=(const ScopedHeaderEnvironment&) = delete;

    void SetNow(TDateTime now);
};

// Name and decoded value of each header, as Python's email package reads a header block
// (CR LF line ends). Address headers give "display name|address" per address, joined by " ; ".
// Defects the parser found come as entries named "DEFECT".
std::vector<std::pair<std::string, std::string>> ParseHeadersWithPython(const std::string& block);

// Latin-1 bytes of a UTF-8 literal (test data for the ISO-8859-1 setting).
std::string Latin1(const std::string& utf8);
