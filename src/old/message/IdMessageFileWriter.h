#pragma once

#include "IdMessageClient.h"

#include <string>

// Produces a message as a mail program keeps it in a file (.eml): the very text the writer
// puts on a connection after the data command, with the transparency dots that a server
// removes taken out again. No connection is opened.
class TIdMessageFileWriter : public TIdMessageClient {
public:
    // The message text; the message changes as in a send (part defaults).
    std::string MessageText(TIdMessage& message);

    // Collects instead of sending.
    void WriteText(const std::string& text) override;

private:
    std::string text_;
    // Whether the next byte begins a line, where a transparency dot may stand.
    bool atLineStart_ = true;
};
