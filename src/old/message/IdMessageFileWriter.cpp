#include "IdMessageFileWriter.h"

std::string TIdMessageFileWriter::MessageText(TIdMessage& message) {
    text_.clear();
    atLineStart_ = true;
    EmitMessage(message);
    std::string text;
    text.swap(text_);
    return text;
}

// The writer doubled every dot that begins a line (a line begins after CR or LF); the first
// of the two goes again, as the receiving server drops it.
void TIdMessageFileWriter::WriteText(const std::string& text) {
    text_.reserve(text_.size() + text.size());
    for (char c : text) {
        if (atLineStart_ && c == '.') {
            atLineStart_ = false;
            continue;
        }
        text_ += c;
        atLineStart_ = c == '\r' || c == '\n';
    }
}
