#pragma once

#include "IdStrings.h"

#include <cstddef>
#include <string>

// Header lines "Name: value", one entry per physical line; long values are folded onto
// continuation lines that begin with a blank.
class TIdHeaderList {
public:
    static constexpr int kDefaultFoldLength = 78;

    std::string NameValueSeparator = ": ";
    bool CaseSensitive = false;
    bool UnfoldLines = true;
    bool FoldLines = true;
    int FoldLength = kDefaultFoldLength;

    std::size_t Count() const { return lines_.size(); }
    const std::string& operator[](std::size_t index) const { return lines_.at(index); }
    const TStringList& Lines() const { return lines_; }

    // Raw line access: nothing is looked up, folded or checked.
    void Add(const std::string& line) { lines_.push_back(line); }
    void Insert(std::size_t index, const std::string& line);
    void Delete(std::size_t index);
    void Clear() { lines_.clear(); }
    // Copies the lines only; the settings of this list stay.
    void Assign(const TIdHeaderList& source) { lines_ = source.lines_; }
    void SetLines(const TStringList& lines) { lines_ = lines; }

    // The header name of a line: the text before its first ":" (empty without one).
    std::string Names(std::size_t index) const;
    // Index of the first line with this name, or -1.
    int IndexOfName(const std::string& name) const;
    // The value of the first header with this name, continuation lines joined; "" if absent.
    std::string Value(const std::string& name) const;
    // Sets (folding it) or, with an empty value, removes the header; an existing header
    // keeps its position.
    void SetValue(const std::string& name, const std::string& value);
    void Remove(const std::string& name) { SetValue(name, {}); }

    // Every line followed by CR LF.
    std::string Text() const;

    TStringList::const_iterator begin() const { return lines_.begin(); }
    TStringList::const_iterator end() const { return lines_.end(); }

private:
    // Deletes the lines after `index` that begin with a blank or a tab.
    void DeleteContinuationLines(std::size_t index);

    TStringList lines_;
};

// Inserts `breakText` after the last blank before column `foldLength` wherever the line is
// longer; blanks inside double quotes are never used, and an existing break (also CR LF
// followed by a blank or tab) starts a new line.
std::string WrapHeaderLine(const std::string& line, const std::string& breakText,
                           const std::string& blanks, int foldLength);
