#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace serienmail::mime {

// Header lines "Name: value", one entry per physical line; long values are folded onto
// continuation lines that begin with a blank.
class HeaderFields {
public:
    static constexpr std::size_t kFoldLength = 78;

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    const std::string& operator[](std::size_t index) const { return lines_.at(index); }
    const std::vector<std::string>& lines() const { return lines_; }
    std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
    std::vector<std::string>::const_iterator end() const { return lines_.end(); }

    // Raw line access: nothing is looked up, folded or checked.
    void add(const std::string& line) { lines_.push_back(line); }
    void insert(std::size_t index, const std::string& line);
    void erase(std::size_t index);
    void clear() { lines_.clear(); }
    void setLines(std::vector<std::string> lines) { lines_ = std::move(lines); }

    // Names compare without regard to ASCII case unless this is set.
    void setCaseSensitive(bool on) { caseSensitive_ = on; }
    // Reading joins continuation lines to their header unless this is off.
    void setUnfoldLines(bool on) { unfoldLines_ = on; }
    // Setting a value folds it at kFoldLength unless this is off.
    void setFoldLines(bool on) { foldLines_ = on; }

    // The header name of a line: the text before its first ":" (empty without one).
    std::string nameAt(std::size_t index) const;
    // Index of the first line with this name.
    std::optional<std::size_t> indexOfName(const std::string& name) const;
    // The value of the first header with this name, continuation lines joined; "" if absent.
    std::string value(const std::string& name) const;
    // Sets (folding it) or, with an empty value, removes the header; an existing header
    // keeps its position.
    void setValue(const std::string& name, const std::string& value);
    void remove(const std::string& name) { setValue(name, {}); }

    // Every line followed by CR LF.
    std::string text() const;

private:
    // Deletes the lines after `index` that begin with a blank or a tab.
    void eraseContinuationLines(std::size_t index);

    std::vector<std::string> lines_;
    bool caseSensitive_ = false;
    bool unfoldLines_ = true;
    bool foldLines_ = true;
};

// Inserts `breakText` after the last blank before column `foldLength` wherever the line is
// longer; blanks inside double quotes are never used, and an existing break (also CR LF
// followed by a blank or tab) starts a new line.
std::string wrapHeaderLine(const std::string& line, const std::string& breakText,
                           const std::string& blanks, std::size_t foldLength);

} // namespace serienmail::mime
