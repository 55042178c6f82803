/*
 * Records the commands queued for one write and matches each reply to its command by position,
 * keeping the first refusal's error for the whole envelope.
 */
#include "smtp/PipelinedEnvelope.h"

#include "smtp/SmtpError.h"

#include <utility>

namespace serienmail::smtp {

void PipelinedEnvelope::add(std::string line, int accepted) {
    commands_.push_back({std::move(line), accepted});
}

std::vector<std::string> PipelinedEnvelope::lines() const {
    std::vector<std::string> lines;
    for (const Command& command : commands_)
        lines.push_back(command.line);
    return lines;
}

void PipelinedEnvelope::take(const SmtpReply& reply) {
    // at() raises std::out_of_range when more replies arrive than commands were added.
    const Command& command = commands_.at(answered_++);
    closing_ = reply.code == SmtpReply::kServiceClosing;
    lastAccepted_ = !closing_ && (command.accepted == kAnyCode || reply.code == command.accepted);
    // Only the first refusal is kept; a later 421 still sets closing_.
    if (!lastAccepted_ && !error_)
        error_ = std::make_exception_ptr(ReplyError(command.line, reply));
}

bool PipelinedEnvelope::awaitsData() const {
    return !commands_.empty() && answered_ == commands_.size() && lastAccepted_;
}

} // namespace serienmail::smtp
